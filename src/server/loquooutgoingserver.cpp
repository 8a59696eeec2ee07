// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquooutgoingserver.h"
#include "loquooutgoingserver_p.h"

#include "loquodialback.h"
#include "loquoserverstream_p.h"
#include "loquostreamelements_p.h"
#include "loquostreamfeatures.h"
#include "loquoutils_p.h"
#include "loquoxmppsocket_p.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QDnsLookup>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslSocket>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Opens a stream to a remote domain, runs dialback over it and holds queued data until the peer
// accepts the stream. connectToHost finds the host, by look-up if needed, and connectTo opens the
// socket. The XmppSocket then drives handleStart, handleStream and handleStanza: header out,
// header in, then features, possibly STARTTLS, and the dialback. One class does two jobs, chosen
// in sendDialback by what was set beforehand: a stream key asks the peer to accept this stream,
// while a verify id and key ask it about another one. These values must therefore be set before
// the dialback goes out.
static constexpr quint16 fallbackPort = 5269;

class LoquoOutgoingServerPrivate
{
public:
    explicit LoquoOutgoingServerPrivate(LoquoOutgoingServer *q);

    void handleStart();
    void handleStream(const QDomElement &header);
    void handleStanza(const QDomElement &element);
    void connectTo(const QString &host, quint16 port);
    void handleLookupResult(const QString &name, const ServiceLookupResult &result);

    // These let the functions in Loquo::Private reach the state, which the private member d would
    // otherwise keep from them.
    static LoquoOutgoingServerPrivate *get(LoquoOutgoingServer *stream) { return stream->d.get(); }
    static const LoquoOutgoingServerPrivate *get(const LoquoOutgoingServer *stream) { return stream->d.get(); }

    XmppSocket *socket;
    // Filled by queueData and written out in order when the peer's 'valid' result arrives.
    QList<QByteArray> dataQueue;
    QDnsLookup *dns;
    QString localDomain;
    QString localStreamKey;
    QString remoteDomain;
    QString remoteStreamId;
    QString verifyId;
    QString verifyKey;
    QTimer *dialbackTimer;
    bool ready = false;
    // Whether the current stream carried this stream's dialback, which goes out once per stream
    // whether the features or the timer come first.
    bool dialbackSent = false;
    ServiceLookup serviceLookup;
    LoquoOutgoingServer *const q;
};

LoquoOutgoingServerPrivate::LoquoOutgoingServerPrivate(LoquoOutgoingServer *q)
    : socket(new XmppSocket(q)),
      dns(new QDnsLookup(q)),
      dialbackTimer(new QTimer(q)),
      q(q)
{
    dialbackTimer->setSingleShot(true);
    dialbackTimer->setInterval(5000);
}

void LoquoOutgoingServerPrivate::connectTo(const QString &host, quint16 port)
{
    auto *tcp = socket->socket();
    // The host may be an SRV target with a different name, so TLS is given the requested domain as
    // the name to match.
    tcp->setPeerVerifyName(remoteDomain);
    Q_EMIT q->logMessage(LoquoLogger::InformationMessage, u"Connecting to %1:%2"_s.arg(host, QString::number(port)));
    socket->connectToHost(ServerAddress { ServerAddress::PlainTcp, host, port });
}

void LoquoOutgoingServerPrivate::handleStart()
{
    // The domains are escaped because they are put into the XML as text. Passing all values in a
    // single arg call also keeps a '%1' inside one of them from being replaced.
    const QString header = u"<?xml version='1.0'?><stream:stream xmlns='%1' xmlns:db='%2' xmlns:stream='%3' version='1.0' from='%4' to='%5'>"_s
                               .arg(nsServer, nsDialback, nsStream, localDomain.toHtmlEscaped(), remoteDomain.toHtmlEscaped());
    q->sendData(header.toUtf8());
}

void LoquoOutgoingServerPrivate::handleStream(const QDomElement &header)
{
    // The id names this stream in the remote server's verify requests.
    remoteStreamId = header.attribute(u"id"_s);
    // A new header means a new stream, as after STARTTLS, so a dialback is due again. Starting the
    // timer also restarts one still running from the previous header.
    dialbackSent = false;
    dialbackTimer->start();
}

void LoquoOutgoingServerPrivate::handleLookupResult(const QString &name, const ServiceLookupResult &result)
{
    // A look-up that succeeds without records is treated like a failed one: for 'a.example' both
    // lead to 'a.example' itself on port 5269.
    if (result.failed || result.targets.isEmpty()) {
        Q_EMIT q->logMessage(LoquoLogger::WarningMessage, u"Lookup for domain %1 failed: %2"_s.arg(name, result.errorString));
        connectTo(remoteDomain, fallbackPort);
        return;
    }
    // Only the first target is used, so the order of the list decides.
    connectTo(result.targets.first().host, result.targets.first().port);
}

void Loquo::Private::setServiceLookup(LoquoOutgoingServer *stream, ServiceLookup lookup)
{
    LoquoOutgoingServerPrivate::get(stream)->serviceLookup = std::move(lookup);
}

int Loquo::Private::dialbackInterval(const LoquoOutgoingServer *stream)
{
    return LoquoOutgoingServerPrivate::get(stream)->dialbackTimer->interval();
}

void Loquo::Private::setDialbackInterval(LoquoOutgoingServer *stream, int milliseconds)
{
    LoquoOutgoingServerPrivate::get(stream)->dialbackTimer->setInterval(milliseconds);
}

void LoquoOutgoingServerPrivate::handleStanza(const QDomElement &element)
{
    if (element.isNull())
        return;

    if (LoquoStreamFeatures::isStreamFeatures(element)) {
        LoquoStreamFeatures features;
        features.parse(element);
        auto *tcp = socket->socket();
        // Without SSL support, required TLS ends the connection and optional TLS is passed over.
        // With support, an offer of either kind is answered with a STARTTLS request, and the
        // return keeps the dialback from following it on this stream. An encrypted stream skips
        // all this and goes straight to the dialback.
        if (!tcp->isEncrypted()) {
            const bool tlsAvailable = QSslSocket::supportsSsl();
            if (!tlsAvailable && features.tlsMode() == LoquoStreamFeatures::Required) {
                Q_EMIT q->logMessage(LoquoLogger::WarningMessage,
                                     u"Disconnecting as TLS is required, but SSL support is not available"_s);
                q->disconnectFromHost();
                return;
            }
            if (tlsAvailable && features.tlsMode() != LoquoStreamFeatures::NotOffered) {
                q->sendData(serializeXml(StarttlsRequest {}));
                return;
            }
        }
        dialbackTimer->stop();
        q->sendDialback();
        return;
    }

    if (StarttlsProceed::fromDom(element)) {
        Q_EMIT q->logMessage(LoquoLogger::DebugMessage, u"Starting encryption"_s);
        socket->socket()->startClientEncryption();
        return;
    }

    if (LoquoDialback::isDialback(element)) {
        LoquoDialback response;
        response.parse(element);
        // In an answer the roles are swapped, so 'to' has to be this side's domain. A type is
        // required because it tells an answer from a request.
        if (response.from().isEmpty() || response.to() != localDomain || response.type().isEmpty()) {
            Q_EMIT q->logMessage(LoquoLogger::WarningMessage, u"Invalid dialback response received"_s);
            return;
        }
        if (response.command() == LoquoDialback::Result) {
            if (response.type() == u"valid") {
                Q_EMIT q->logMessage(LoquoLogger::InformationMessage,
                                     u"Outgoing server stream to %1 is ready"_s.arg(response.from()));
                // Set before the queue is written, and the queue is written before connected(), so
                // data a listener sends on that signal follows what was queued earlier. Taking the
                // list out first leaves dataQueue empty while the loop runs.
                ready = true;
                const auto queue = std::exchange(dataQueue, {});
                for (const auto &data : queue)
                    q->sendData(data);
                Q_EMIT q->connected();
            }
        } else {
            // The answer to a verify goes to whoever opened this stream, such as a
            // LoquoIncomingServer, which decides about the claimed domain.
            Q_EMIT q->dialbackResponseReceived(response);
        }
    }
}

/*!
    \class LoquoOutgoingServer
    \brief A server-to-server stream to a remote domain that queues what the server routes there
    until the remote server has verified it by dialback.

    A domain that is an IP address is connected to directly on port 5269; any other name is looked
    up as the SRV record "_xmpp-server._tcp." plus the domain, with the domain itself on port 5269
    when the look-up fails.
*/

LoquoOutgoingServer::LoquoOutgoingServer(const QString &localDomain, QObject *parent)
    : LoquoLoggable(parent),
      d(std::make_unique<LoquoOutgoingServerPrivate>(this))
{
    auto *tcp = new QSslSocket(this);
    // connectTo and handleStanza use the inner socket without a null check, so it is set right at
    // construction.
    d->socket->setSocket(tcp);
    forwardMaskedSocketLog(d->socket, this);

    // The private class is not a QObject, so lambdas with this as their context forward the
    // signals to it.
    connect(d->socket, &XmppSocket::started, this, [this] {
        d->handleStart();
    });
    connect(d->socket, &XmppSocket::stanzaReceived, this, [this](const QDomElement &element) {
        d->handleStanza(element);
    });
    connect(d->socket, &XmppSocket::streamReceived, this, [this](const QDomElement &header) {
        d->handleStream(header);
    });
    connect(d->socket, &XmppSocket::streamClosed, this, &LoquoOutgoingServer::disconnectFromHost);
    connect(tcp, &QAbstractSocket::disconnected, this, &LoquoOutgoingServer::onSocketDisconnected);
    connect(tcp, &QAbstractSocket::errorOccurred, this, &LoquoOutgoingServer::socketError);
    connect(tcp, &QSslSocket::sslErrors, this, &LoquoOutgoingServer::slotSslErrors);
    connect(d->dns, &QDnsLookup::finished, this, &LoquoOutgoingServer::onDnsLookupFinished);
    connect(d->dialbackTimer, &QTimer::timeout, this, &LoquoOutgoingServer::sendDialback);

    d->localDomain = localDomain;
}

LoquoOutgoingServer::~LoquoOutgoingServer() = default;

/*!
    True once the remote domain accepted this stream.
*/
bool LoquoOutgoingServer::isConnected() const
{
    return d->socket->isConnected() && d->ready;
}

/*!
    The key this stream sends in its dialback result.
*/
QString LoquoOutgoingServer::localStreamKey() const
{
    return d->localStreamKey;
}

// Counts only if set before the dialback goes out; an empty key leaves the choice to the verify
// values.
void LoquoOutgoingServer::setLocalStreamKey(const QString &key)
{
    d->localStreamKey = key;
}

/*!
    Makes this a verification stream: it asks about stream \a id with \a key in a dialback
    verify.
*/
void LoquoOutgoingServer::setVerify(const QString &id, const QString &key)
{
    d->verifyId = id;
    d->verifyKey = key;
}

QString LoquoOutgoingServer::remoteDomain() const
{
    return d->remoteDomain;
}

QString LoquoOutgoingServer::remoteStreamId() const
{
    return d->remoteStreamId;
}

// Writes at once, verified or not, because the handshake depends on it; routed data belongs in
// queueData.
bool LoquoOutgoingServer::sendData(const QByteArray &data)
{
    return d->socket->sendData(data);
}

bool LoquoOutgoingServer::sendPacket(const LoquoNonza &packet)
{
    return d->socket->sendData(serializeXml(packet));
}

void LoquoOutgoingServer::disconnectFromHost()
{
    d->socket->disconnectFromHost();
}

/*!
    Finds the server of \a domain and connects to it.
*/
void LoquoOutgoingServer::connectToHost(const QString &domain)
{
    // Stored first because connectTo, the stream header and the dialback all read it.
    d->remoteDomain = domain;

    // An address needs no look-up, and a name that is an address must not leak into DNS.
    QString literal = domain;
    // Brackets around an IPv6 literal are not part of the address to parse: of 5 characters,
    // mid(1, 3) keeps the inner 3.
    if (literal.startsWith(u'[') && literal.endsWith(u']'))
        literal = literal.mid(1, literal.size() - 2);
    if (QHostAddress address; address.setAddress(literal)) {
        d->connectTo(address.toString(), fallbackPort);
        return;
    }

    Q_EMIT logMessage(LoquoLogger::DebugMessage, u"Looking up server for domain %1"_s.arg(domain));
    const QString name = u"_xmpp-server._tcp."_s + domain;
    if (d->serviceLookup) {
        // A QPointer turns null when the stream is destroyed, which a captured this would not. The
        // name is captured by value so that it outlives this call.
        d->serviceLookup(name, [stream = QPointer(this), name](const ServiceLookupResult &result) {
            if (stream)
                stream->d->handleLookupResult(name, result);
        });
        return;
    }
    d->dns->setType(QDnsLookup::SRV);
    d->dns->setName(name);
    // Returns without waiting; the result arrives through finished() in onDnsLookupFinished.
    d->dns->lookup();
}

/*!
    Writes \a data once the stream is verified, at once when it already is.
*/
void LoquoOutgoingServer::queueData(const QByteArray &data)
{
    // isConnected also needs a live socket, so after a drop data is queued again and waits for the
    // next 'valid' result.
    if (isConnected())
        sendData(data);
    else
        d->dataQueue.append(data);
}

void LoquoOutgoingServer::onDnsLookupFinished()
{
    // Brings the QDnsLookup outcome into the form that a replacement look-up delivers, so that
    // both share handleLookupResult and its fallback.
    ServiceLookupResult result;
    result.failed = d->dns->error() != QDnsLookup::NoError;
    result.errorString = d->dns->errorString();
    const auto records = d->dns->serviceRecords();
    for (const auto &record : records)
        result.targets.append({ record.target(), record.port() });
    d->handleLookupResult(d->dns->name(), result);
}

void LoquoOutgoingServer::onSocketDisconnected()
{
    Q_EMIT logMessage(LoquoLogger::DebugMessage, u"Socket disconnected"_s);
    Q_EMIT disconnected();
}

void LoquoOutgoingServer::sendDialback()
{
    // The timer and the stream features both lead here; the peer gets one dialback per stream.
    if (d->dialbackSent)
        return;
    d->dialbackTimer->stop();
    LoquoDialback dialback;
    dialback.setFrom(d->localDomain);
    dialback.setTo(d->remoteDomain);
    // The stream key is tested first: when it is set, a result goes out even if verify values are
    // present.
    if (!d->localStreamKey.isEmpty()) {
        Q_EMIT logMessage(LoquoLogger::DebugMessage, u"Sending dialback result to %1"_s.arg(d->remoteDomain));
        dialback.setCommand(LoquoDialback::Result);
        dialback.setKey(d->localStreamKey);
    } else if (!d->verifyId.isEmpty() && !d->verifyKey.isEmpty()) {
        Q_EMIT logMessage(LoquoLogger::DebugMessage, u"Sending dialback verify to %1"_s.arg(d->remoteDomain));
        dialback.setCommand(LoquoDialback::Verify);
        dialback.setId(d->verifyId);
        dialback.setKey(d->verifyKey);
    } else {
        // With neither set there is nothing to send, and dialbackSent stays false so that a later
        // call can still send.
        return;
    }
    d->dialbackSent = true;
    sendPacket(dialback);
}

void LoquoOutgoingServer::slotSslErrors(const QList<QSslError> &errors)
{
    Q_EMIT logMessage(LoquoLogger::WarningMessage, u"SSL errors"_s);
    for (const auto &error : errors)
        Q_EMIT logMessage(LoquoLogger::WarningMessage, error.errorString());
    d->socket->socket()->ignoreSslErrors();
}

void LoquoOutgoingServer::socketError(QAbstractSocket::SocketError)
{
    // A connection attempt that fails never reaches the connected state, so the socket's own
    // disconnected() would not report it.
    Q_EMIT disconnected();
}
