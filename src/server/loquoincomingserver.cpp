// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoincomingserver.h"

#include "loquodialback.h"
#include "loquooutgoingserver.h"
#include "loquoserverstream_p.h"
#include "loquostreamelements_p.h"
#include "loquostreamfeatures.h"
#include "loquoutils.h"
#include "loquoutils_p.h"
#include "loquoxmppsocket_p.h"

#include <QtCore/QSet>
#include <QtNetwork/QSslSocket>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Accepts a stream from a remote server and decides which of its elements may pass upward. The
// XmppSocket hands headers to handleStream, which replies with a fresh id and the features, and
// elements to handleStanza, which tries STARTTLS, then dialback, then ordinary stanzas. A dialback
// result opens a LoquoOutgoingServer to the claimed domain, and its answer comes back to
// slotDialbackResponseReceived, the one place that adds to verifiedDomains. The id in
// localStreamId ties the two streams together, so a header must have been handled before a
// verification can succeed.
class LoquoIncomingServerPrivate
{
public:
    explicit LoquoIncomingServerPrivate(LoquoIncomingServer *q);

    QString origin() const;
    void handleStream(const QDomElement &header);
    void handleStanza(const QDomElement &element);

    XmppSocket *socket;
    QSet<QString> verifiedDomains;
    QString localDomain;
    // Replaced at each stream header, so a verify answer that names an earlier id no longer
    // matches.
    QString localStreamId;
    LoquoIncomingServer *const q;
};

LoquoIncomingServerPrivate::LoquoIncomingServerPrivate(LoquoIncomingServer *q)
    : socket(new XmppSocket(q)),
      q(q)
{
}

QString LoquoIncomingServerPrivate::origin() const
{
    return peerDescription(socket->socket());
}

void LoquoIncomingServerPrivate::handleStream(const QDomElement &header)
{
    // The name in the header is only logged; which domains the peer may send for is settled by
    // dialback.
    const QString from = header.attribute(u"from"_s);
    if (!from.isEmpty()) {
        Q_EMIT q->logMessage(LoquoLogger::InformationMessage,
                             u"Incoming server stream from %1 on %2"_s.arg(from, origin()));
    }

    // The id is stored before the header goes out because verification streams quote it and their
    // answers are compared with it.
    localStreamId = LoquoUtils::generateStanzaHash(36);
    const QString opening = u"<?xml version='1.0'?><stream:stream xmlns='%1' xmlns:db='%2' xmlns:stream='%3' id='%4' version=\"1.0\">"_s
                                .arg(nsServer, nsDialback, nsStream, localStreamId);
    q->sendData(opening.toUtf8());

    LoquoStreamFeatures features;
    if (canStartServerTls(socket->socket()))
        features.setTlsMode(LoquoStreamFeatures::Offered);
    q->sendData(serializeXml(features));
}

void LoquoIncomingServerPrivate::handleStanza(const QDomElement &element)
{
    // White space alone is the peer's keep-alive, a sign of life and nothing else.
    if (element.isNull())
        return;

    if (StarttlsRequest::fromDom(element)) {
        q->sendData(serializeXml(StarttlsProceed {}));
        if (auto *tcp = socket->socket()) {
            // The proceed element must leave in plain text, since the peer starts its handshake
            // only after reading it.
            tcp->flush();
            tcp->startServerEncryption();
        }
        return;
    }

    if (LoquoDialback::isDialback(element)) {
        LoquoDialback request;
        request.parse(element);
        // A request carries no type, as a type marks an answer. It must also name its sender, give
        // a key and be addressed to localDomain: if that is 'a.example', a request to 'b.example'
        // is logged and dropped while the stream stays open.
        if (!request.type().isEmpty() || request.from().isEmpty() || request.to() != localDomain
            || request.key().isEmpty()) {
            Q_EMIT q->logMessage(LoquoLogger::WarningMessage, u"Invalid dialback received on %1"_s.arg(origin()));
            return;
        }
        if (request.command() == LoquoDialback::Result) {
            Q_EMIT q->logMessage(LoquoLogger::DebugMessage,
                                 u"Received a dialback result from '%1' on %2"_s.arg(request.from(), origin()));
            // The key is checked over a separate connection to the claimed domain, not on this
            // one. Being a child of q, the stream is destroyed with q at the latest.
            auto *verification = new LoquoOutgoingServer(localDomain, q);
            QObject::connect(verification, &LoquoOutgoingServer::dialbackResponseReceived, q,
                             &LoquoIncomingServer::slotDialbackResponseReceived);
            // Id and key must be in place before the verification stream sends its dialback; with
            // either one empty it would send nothing.
            verification->setVerify(localStreamId, request.key());
            verification->connectToHost(request.from());
        } else {
            Q_EMIT q->logMessage(LoquoLogger::DebugMessage,
                                 u"Received a dialback verify from '%1' on %2"_s.arg(request.from(), origin()));
            Q_EMIT q->dialbackRequestReceived(request);
        }
        return;
    }

    const QString domain = LoquoUtils::jidToDomain(element.attribute(u"from"_s));
    // Checked for each element, since one stream can carry several domains. With only 'a.example'
    // verified, a stanza from a user at 'b.example' closes the whole stream.
    if (verifiedDomains.contains(domain)) {
        Q_EMIT q->elementReceived(element);
        return;
    }
    Q_EMIT q->logMessage(LoquoLogger::WarningMessage,
                         u"Received an element from unverified domain '%1' on %2"_s.arg(domain, origin()));
    q->disconnectFromHost();
}

/*!
    \class LoquoIncomingServer
    \brief A server-to-server stream from a remote server; it verifies each domain the remote
    claims by dialback and hands up elements only from verified domains.
*/

LoquoIncomingServer::LoquoIncomingServer(QSslSocket *socket, const QString &localDomain, QObject *parent)
    : LoquoLoggable(parent),
      d(std::make_unique<LoquoIncomingServerPrivate>(this))
{
    forwardMaskedSocketLog(d->socket, this);
    // The handlers and localDomain are in place before the socket is handed over, so nothing it
    // delivers finds them missing.
    connect(d->socket, &XmppSocket::stanzaReceived, this, [this](const QDomElement &element) {
        d->handleStanza(element);
    });
    connect(d->socket, &XmppSocket::streamReceived, this, [this](const QDomElement &header) {
        d->handleStream(header);
    });
    connect(d->socket, &XmppSocket::streamClosed, this, &LoquoIncomingServer::disconnectFromHost);
    d->localDomain = localDomain;
    if (socket) {
        connect(socket, &QAbstractSocket::disconnected, this, &LoquoIncomingServer::slotSocketDisconnected);
        d->socket->setSocket(socket);
    }
    Q_EMIT logMessage(LoquoLogger::InformationMessage, u"Incoming server connection from %1"_s.arg(d->origin()));
}

LoquoIncomingServer::~LoquoIncomingServer() = default;

/*!
    True while the socket is connected and at least one domain is verified.
*/
bool LoquoIncomingServer::isConnected() const
{
    return d->socket->isConnected() && !d->verifiedDomains.isEmpty();
}

/*!
    The id of the stream header this stream sent last.
*/
QString LoquoIncomingServer::localStreamId() const
{
    return d->localStreamId;
}

bool LoquoIncomingServer::sendPacket(const LoquoNonza &packet)
{
    return d->socket->sendData(serializeXml(packet));
}

bool LoquoIncomingServer::sendData(const QByteArray &data)
{
    return d->socket->sendData(data);
}

void LoquoIncomingServer::disconnectFromHost()
{
    d->socket->disconnectFromHost();
}

void LoquoIncomingServer::slotDialbackResponseReceived(const LoquoDialback &answer)
{
    // sender() is set only while a signal is being delivered, so a direct call ends at the check
    // below. An answer counts only if it quotes the current stream id and names the domain that
    // this verification stream connected to.
    auto *verification = qobject_cast<LoquoOutgoingServer *>(sender());
    if (!verification || answer.command() != LoquoDialback::Verify || answer.id() != d->localStreamId
        || answer.from() != verification->remoteDomain())
        return;

    const QString domain = answer.from();
    LoquoDialback result;
    result.setCommand(LoquoDialback::Result);
    result.setTo(domain);
    result.setFrom(d->localDomain);
    // The verdict is passed on as received, and ahead of the disconnect below, so that the peer
    // can learn of a failure.
    result.setType(answer.type());
    sendPacket(result);

    if (answer.type() == u"valid") {
        Q_EMIT logMessage(LoquoLogger::InformationMessage, u"Verified incoming domain '%1' on %2"_s.arg(domain, d->origin()));
        // Read before the insert, because connected() marks the first domain only: 'a.example'
        // verified first emits it, 'b.example' verified later is added without it.
        const bool first = d->verifiedDomains.isEmpty();
        d->verifiedDomains.insert(domain);
        if (first)
            Q_EMIT connected();
    } else {
        Q_EMIT logMessage(LoquoLogger::WarningMessage,
                          u"Failed to verify incoming domain '%1' on %2"_s.arg(domain, d->origin()));
        // One failed domain ends the stream for the domains already verified too.
        disconnectFromHost();
    }
    verification->disconnectFromHost();
    // The verification stream is still emitting the signal that led here, so it must not be
    // deleted directly.
    verification->deleteLater();
}

void LoquoIncomingServer::slotSocketDisconnected()
{
    Q_EMIT logMessage(LoquoLogger::InformationMessage, u"Socket disconnected from %1"_s.arg(d->origin()));
    Q_EMIT disconnected();
}
