// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoincomingclient.h"

#include "loquobindiq.h"
#include "loquopasswordchecker.h"
#include "loquosasl_p.h"
#include "loquosaslserver_p.h"
#include "loquoserverstream_p.h"
#include "loquostreamelements_p.h"
#include "loquostreamfeatures.h"
#include "loquoutils.h"
#include "loquoutils_p.h"
#include "loquoxmppsocket_p.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtNetwork/QSslSocket>
#include <QtXml/QDomElement>

#include <optional>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

using SaslCondition = Sasl::ErrorCondition;

// Drives the server's half of a client stream as a state machine fed by the signals of the XML
// socket. Stream headers go to handleStream, which answers with a header and the features for the
// current state; other elements go through handleStanza to authentication or to the client element
// handler. Authentication runs a SASL mechanism, asks the password checker asynchronously, and
// resumes in the reply slots of the public class. Progress is held in two strings: jid is filled
// on login and resource on binding, and neither is cleared afterwards. Elements that pass the
// sender checks leave through elementReceived.
class LoquoIncomingClientPrivate
{
public:
    explicit LoquoIncomingClientPrivate(LoquoIncomingClient *q);

    QString origin() const;
    bool isEncrypted() const;
    bool isStarttlsOffered() const;
    // Whether a mechanism may run on this stream: no PLAIN without TLS, DIGEST-MD5 without TLS only
    // when the application allows it.
    bool isMechanismAllowed(const QString &mechanism) const;
    bool isAuthenticationBusy() const;

    void handleStream(const QDomElement &header);
    void handleStanza(const QDomElement &element);
    void handleAuthentication(const QDomElement &element, bool isSasl2);
    void handleClientElement(QDomElement element);

    void sendStreamFeatures();
    void sendFailure(SaslCondition condition);
    void sendChallenge(const QByteArray &challenge);
    void failAndClose(SaslCondition condition);
    void authenticated();
    void onSasl2Authenticated();
    void checkCredentials(const QByteArray &raw);
    void dropAuthentication();
    LoquoPasswordReply *takeReply(QObject *sender);

    template<typename Element>
    void send(const Element &element)
    {
        socket->sendData(serializeXml(element));
    }

    // An interval of 0 means that no timeout is set. The stream and stanza handlers use the
    // pointer without a null check, so the timer must exist before the first element is handled.
    QTimer *idleTimer = nullptr;
    XmppSocket *socket;
    QString domain;
    // Doubles as the login flag: empty before authentication, user@domain after it,
    // user@domain/resource once bound.
    QString jid;
    // Not empty means bound, which stops both the bind offer and a second binding.
    QString resource;
    LoquoPasswordChecker *passwordChecker = nullptr;
    // Lives across the round trips of one exchange. Its user name is needed for log texts, so
    // those are built before failAndClose destroys it.
    std::unique_ptr<LoquoSaslServer> mechanism;
    // The SASL dialect of the exchange. Failures, challenges and success are wrapped according to
    // it, so it has to be set before any of them is sent.
    bool sasl2 = false;
    // Kept until success because the bind request arrives in the opening element, while the answer
    // to it goes out after the credentials are checked.
    std::optional<Sasl2::Authenticate> pendingSasl2Request;
    // The check that the current mechanism started; a reply of any other is stale.
    QPointer<LoquoPasswordReply> pendingReply;
    bool insecureDigestMd5Allowed = false;
    LoquoIncomingClient *const q;
};

LoquoIncomingClientPrivate::LoquoIncomingClientPrivate(LoquoIncomingClient *q)
    : socket(new XmppSocket(q)),
      q(q)
{
}

QString LoquoIncomingClientPrivate::origin() const
{
    return peerDescription(socket->socket());
}

// A missing socket counts as unencrypted, which gives the stricter answer in isMechanismAllowed.
bool LoquoIncomingClientPrivate::isEncrypted() const
{
    return socket->socket() && socket->socket()->isEncrypted();
}

bool LoquoIncomingClientPrivate::isStarttlsOffered() const
{
    return canStartServerTls(socket->socket());
}

// Used twice: to choose what is offered and to check what the client then asks for, since a client
// may name a mechanism that was not offered. Without TLS and with the default setting, both PLAIN
// and DIGEST-MD5 are refused, so no mechanism is advertised.
bool LoquoIncomingClientPrivate::isMechanismAllowed(const QString &name) const
{
    if (isEncrypted())
        return true;
    if (name == u"PLAIN")
        return false;
    if (name == u"DIGEST-MD5")
        return insecureDigestMd5Allowed;
    return true;
}

// A second exchange may not start while a check runs or once the stream is authenticated, so a
// login always ends in the check of the credentials that started it.
bool LoquoIncomingClientPrivate::isAuthenticationBusy() const
{
    return !jid.isEmpty() || pendingReply;
}

// Runs for the first header and again for each restart, such as after STARTTLS or a SASL success.
// The jid and resource survive the restart; that is how the header after a login leads to the bind
// offer instead of the mechanisms.
void LoquoIncomingClientPrivate::handleStream(const QDomElement &header)
{
    // Starting a timer with interval 0 would fire it at once and close the stream, so a timeout
    // that is off must not be started.
    if (idleTimer->interval() != 0)
        idleTimer->start();

    // A new stream forgets any exchange in progress, including a pending check.
    dropAuthentication();

    const QString streamId = LoquoUtils::generateStanzaHash(36);
    // Built as text because the stream tag stays open for the life of the stream, whereas the
    // element serializer writes finished elements. The arg call with several values replaces the
    // markers in one pass, so a "%1" inside a value is left alone.
    const QString opening = u"<?xml version='1.0'?><stream:stream xmlns=\"%1\" xmlns:stream=\"%2\" id=\"%3\" from=\"%4\" version=\"1.0\" xml:lang=\"en\">"_s
                                .arg(nsClient, nsStream, streamId, domain.toHtmlEscaped());
    // The header goes out before the host is checked, because a stream error has to stand inside
    // an open stream.
    q->sendData(opening.toUtf8());

    const QString to = header.attribute(u"to"_s);
    // The comparison is exact and case-sensitive: for the domain "example.org", both "Example.org"
    // and a missing attribute are refused.
    if (to != domain) {
        // The name comes from the peer: escape it before it goes into our XML.
        const QString error = u"<stream:error><host-unknown xmlns=\"%1\"/><text xmlns=\"%1\">This server does not serve %2</text></stream:error>"_s
                                  .arg(nsStreamErrors, to.toHtmlEscaped());
        q->sendData(error.toUtf8());
        q->disconnectFromHost();
        return;
    }
    sendStreamFeatures();
}

// The offer depends on the state. Before login it holds the allowed mechanisms, provided there is
// a checker; after login it holds binding and session; once bound, the session alone. STARTTLS is
// added independently of these.
void LoquoIncomingClientPrivate::sendStreamFeatures()
{
    LoquoStreamFeatures features;
    if (isStarttlsOffered())
        features.setTlsMode(LoquoStreamFeatures::Offered);

    if (!jid.isEmpty()) {
        // After a Bind 2 login the resource is already set, so the features that follow the
        // success do not ask for a second binding.
        if (resource.isEmpty())
            features.setBindMode(LoquoStreamFeatures::Required);
        features.setSessionMode(LoquoStreamFeatures::Offered);
    } else if (passwordChecker) {
        QList<QString> mechanisms;
        if (isMechanismAllowed(u"PLAIN"_s))
            mechanisms << u"PLAIN"_s;
        // DIGEST-MD5 is verified against a digest that the checker has to supply, so a checker
        // without that ability gets PLAIN at most.
        if (passwordChecker->hasGetPassword() && isMechanismAllowed(u"DIGEST-MD5"_s))
            mechanisms << u"DIGEST-MD5"_s;
        // With nothing allowed, both SASL features are left out rather than sent with an empty
        // list.
        if (!mechanisms.isEmpty()) {
            features.setAuthMechanisms(mechanisms);
            Sasl2::StreamFeature sasl2Feature;
            sasl2Feature.mechanisms = mechanisms;
            if (resource.isEmpty())
                sasl2Feature.bind2Feature = Bind2Feature {};
            features.setSasl2Feature(sasl2Feature);
        }
    }
    send(features);
}

// STARTTLS is recognised first, then the namespace decides the handler. Elements of other
// namespaces are dropped without an answer, but they still restart the idle timer.
void LoquoIncomingClientPrivate::handleStanza(const QDomElement &element)
{
    if (idleTimer->interval() != 0)
        idleTimer->start();

    // White space alone: a keep-alive.
    if (element.isNull())
        return;

    if (StarttlsRequest::fromDom(element)) {
        // The proceed element must leave in clear text, as the client waits for it before its
        // handshake. It is therefore sent and flushed before encryption starts.
        send(StarttlsProceed {});
        if (auto *tcp = socket->socket()) {
            tcp->flush();
            tcp->startServerEncryption();
        }
        return;
    }

    const QString ns = element.namespaceURI();
    if (ns == nsSasl || ns == nsSasl2) {
        handleAuthentication(element, ns == nsSasl2);
    } else if (ns == nsClient) {
        handleClientElement(element);
    }
}

// Works in two halves. The first reads either SASL dialect into the same few variables; the second
// runs the mechanism without caring about the dialect, apart from the wrapper chosen through
// sasl2.
void LoquoIncomingClientPrivate::handleAuthentication(const QDomElement &element, bool isSasl2)
{
    // Elements that do not read (such as invalid base64) are not answered.
    std::optional<Sasl2::Authenticate> authenticate;
    // Set by an opening element alone, so an empty value marks a follow-up response to a running
    // exchange.
    std::optional<QString> startedMechanism;
    QByteArray data;
    bool recognised = true;
    bool abort = false;
    if (isSasl2) {
        if ((authenticate = Sasl2::Authenticate::fromDom(element))) {
            startedMechanism = authenticate->mechanism;
            data = authenticate->initialResponse;
        } else if (const auto response = Sasl2::Response::fromDom(element)) {
            data = response->value;
        } else {
            abort = Sasl2::Abort::fromDom(element).has_value();
            recognised = abort;
        }
    } else if (const auto auth = Sasl::Auth::fromDom(element)) {
        startedMechanism = auth->mechanism;
        data = auth->value;
    } else if (const auto response = Sasl::Response::fromDom(element)) {
        data = response->value;
    } else {
        recognised = false;
    }

    // Tested ahead of the abort and of unrecognised elements, so without a checker any SASL
    // element ends the stream. The dialect is stored first so that the failure goes out in the
    // namespace the client used.
    if (!passwordChecker) {
        Q_EMIT q->logMessage(LoquoLogger::WarningMessage, u"Cannot perform authentication, no password checker"_s);
        sasl2 = isSasl2;
        failAndClose(SaslCondition::TemporaryAuthFailure);
        return;
    }
    if (abort) {
        // An authenticated stream has nothing to abort.
        if (!jid.isEmpty())
            return;
        // The abort also ends a running check, whose answer must not log the client in later.
        dropAuthentication();
        // Sent directly as SASL 2, because sasl2 may still hold the dialect of an earlier exchange
        // here. The stream stays open and the client may start again.
        send(Sasl2::Failure { SaslCondition::Aborted, {} });
        return;
    }
    if (!recognised)
        return;

    sasl2 = isSasl2;
    if (isAuthenticationBusy()) {
        failAndClose(SaslCondition::NotAuthorized);
        return;
    }

    if (startedMechanism) {
        // For the older dialect this stores an empty value, which also clears a request left from
        // an unfinished SASL 2 exchange.
        pendingSasl2Request = authenticate;
        // An opening element may replace a mechanism that is still waiting for a response, as when
        // a client gives up DIGEST-MD5 after the challenge and sends PLAIN. A running check was
        // already excluded above.
        mechanism = LoquoSaslServer::create(*startedMechanism, q);
        if (!mechanism) {
            failAndClose(SaslCondition::InvalidMechanism);
            return;
        }
        // Tested after creation, so an unknown name yields InvalidMechanism and a known one that
        // needs TLS yields EncryptionRequired.
        if (!isMechanismAllowed(*startedMechanism)) {
            failAndClose(SaslCondition::EncryptionRequired);
            return;
        }
        mechanism->setRealm(domain);
    } else if (!mechanism) {
        Q_EMIT q->logMessage(LoquoLogger::WarningMessage, u"SASL response received, but no mechanism selected"_s);
        failAndClose(isSasl2 ? SaslCondition::Aborted : SaslCondition::NotAuthorized);
        return;
    }

    // The first step may only challenge, a later one only succeed; either may need the checker.
    QByteArray response;
    // PLAIN goes from its opening element to InputNeeded and on to the checker. DIGEST-MD5 first
    // challenges; the client's response then needs the stored digest, onDigestReply sends a second
    // challenge, and the response to that one succeeds here. Results that do not fit the step
    // leave the switch and fail.
    switch (mechanism->respond(data, response)) {
    case LoquoSaslServer::Challenge:
        if (startedMechanism) {
            sendChallenge(response);
            return;
        }
        break;
    case LoquoSaslServer::Succeeded:
        if (!startedMechanism) {
            authenticated();
            return;
        }
        break;
    case LoquoSaslServer::InputNeeded:
        // The raw data goes along because the digest path has to feed it to the mechanism a second
        // time.
        checkCredentials(data);
        return;
    default:
        break;
    }
    failAndClose(SaslCondition::NotAuthorized);
}

// Handles binding and session requests itself, then checks and stamps the rest. QDomElement is a
// shared handle, so the attributes set below change the same node that the caller's element refers
// to, even though the parameter is passed by value.
void LoquoIncomingClientPrivate::handleClientElement(QDomElement element)
{
    if (jid.isEmpty()) {
        q->sendData(u"<stream:error><not-authorized xmlns=\"%1\"/></stream:error>"_s.arg(nsStreamErrors).toUtf8());
        q->disconnectFromHost();
        return;
    }

    const QString tag = element.tagName();
    const QString type = element.attribute(u"type"_s);
    if (tag == u"iq" && type == u"set" && LoquoBindIq::isBindIq(element)) {
        LoquoBindIq request;
        request.parse(element);
        if (!resource.isEmpty()) {
            // One stream holds one binding: the server's tables know this stream by one full JID.
            LoquoIq refusal(LoquoIq::Type::Error);
            refusal.setId(request.id());
            refusal.setError(LoquoStanza::Error(LoquoStanza::Error::Type::Cancel, LoquoStanza::Error::Condition::NotAllowed));
            send(refusal);
            return;
        }
        // A resource of " phone " is bound as "phone"; one that is missing or just white space is
        // replaced with a random one.
        QString newResource = request.resource().trimmed();
        if (newResource.isEmpty())
            newResource = LoquoUtils::generateStanzaHash(36);
        resource = newResource;
        jid = LoquoUtils::jidToBareJid(jid) + u'/' + resource;

        LoquoBindIq answer;
        answer.setType(LoquoIq::Type::Result);
        answer.setId(request.id());
        answer.setJid(jid);
        send(answer);
        Q_EMIT q->connected();
        return;
    }

    // The session request changes no state; a plain result is enough for clients that still send
    // one.
    if (tag == u"iq" && type == u"set" && isIqType(element, u"session", nsSession)) {
        LoquoIq answer(LoquoIq::Type::Result);
        answer.setId(element.attribute(u"id"_s));
        answer.setTo(jid);
        send(answer);
        return;
    }

    const QString from = element.attribute(u"from"_s);
    if (!from.isEmpty() && from != jid && from != LoquoUtils::jidToBareJid(jid)) {
        Q_EMIT q->logMessage(LoquoLogger::WarningMessage, u"Received a stanza from unexpected JID %1"_s.arg(from));
        return;
    }
    if (tag != u"iq" && tag != u"message" && tag != u"presence")
        return;

    if (from.isEmpty()) {
        // A subscription belongs to the account and not to one device, so these two types carry
        // the bare JID.
        if (tag == u"presence" && (type == u"subscribe" || type == u"subscribed"))
            element.setAttribute(u"from"_s, LoquoUtils::jidToBareJid(jid));
        else
            element.setAttribute(u"from"_s, jid);
    }
    // A stanza without an addressee is meant for the server, so receivers of the signal find both
    // addresses filled in.
    if (element.attribute(u"to"_s).isEmpty())
        element.setAttribute(u"to"_s, domain);
    Q_EMIT q->elementReceived(element);
}

void LoquoIncomingClientPrivate::sendFailure(SaslCondition condition)
{
    if (sasl2)
        send(Sasl2::Failure { condition, {} });
    else
        send(Sasl::Failure { condition, {} });
}

void LoquoIncomingClientPrivate::sendChallenge(const QByteArray &challenge)
{
    if (sasl2)
        send(Sasl2::Challenge { challenge });
    else
        send(Sasl::Challenge { challenge });
}

// The exchange is dropped first, so a reply that arrives later is stale, and the failure is
// written before the socket closes. Dropping leaves sasl2 alone, which sendFailure still needs.
void LoquoIncomingClientPrivate::failAndClose(SaslCondition condition)
{
    dropAuthentication();
    sendFailure(condition);
    q->disconnectFromHost();
}

// Needs a live mechanism, as the user name comes from it. With the older dialect the client now
// opens a new stream and gets its features there; SASL 2 has no restart, so that branch sends them
// itself.
void LoquoIncomingClientPrivate::authenticated()
{
    jid = mechanism->username() + u'@' + domain;
    pendingReply = nullptr;
    Q_EMIT q->logMessage(LoquoLogger::InformationMessage,
                         u"Authentication succeeded for '%1' from %2"_s.arg(jid, origin()));
    Q_EMIT q->updateCounter(u"incoming-client.auth.success"_s, 1);
    if (sasl2)
        onSasl2Authenticated();
    else
        send(Sasl::Success {});
}

// Finishes the login and, when the client asked for it, the binding in one step. The order on the
// wire is success, then features.
void LoquoIncomingClientPrivate::onSasl2Authenticated()
{
    const QString bareJid = jid;
    Sasl2::Success success;
    if (pendingSasl2Request && pendingSasl2Request->bindRequest) {
        const QString tag = pendingSasl2Request->bindRequest->tag;
        const QString suffix = LoquoUtils::generateStanzaHash(8);
        // The client's tag stays readable while the suffix keeps its streams apart: tag "phone"
        // gives "phone." plus the suffix, and an empty tag gives the suffix alone.
        resource = tag.isEmpty() ? suffix : tag + u'.' + suffix;
        jid = bareJid + u'/' + resource;
        success.authorizationIdentifier = jid;
        success.bound = Bind2Bound {};
        pendingSasl2Request.reset();
        send(success);
        Q_EMIT q->connected();
    } else {
        // Without a bind request the client learns its bare JID here, and the features sent below
        // ask it to bind.
        success.authorizationIdentifier = bareJid;
        pendingSasl2Request.reset();
        send(success);
    }
    sendStreamFeatures();
}

// Local parts may not hold these (RFC 7622); a name with them would make a JID of another form.
static bool isValidLocalpart(const QString &username)
{
    if (username.isEmpty())
        return false;
    return std::none_of(username.begin(), username.end(), [](QChar c) {
        return c.isSpace() || QStringView(u"\"&'/:<>@").contains(c);
    });
}

// Turns the mechanism's InputNeeded into a question to the checker and returns at once; the
// exchange goes on in onPasswordReply or onDigestReply. Names that cannot form a JID are refused
// before the checker is asked.
void LoquoIncomingClientPrivate::checkCredentials(const QByteArray &raw)
{
    if (!isValidLocalpart(mechanism->username())) {
        Q_EMIT q->logMessage(LoquoLogger::WarningMessage,
                             u"Authentication failed for '%1' from %2"_s.arg(mechanism->username(), origin()));
        Q_EMIT q->updateCounter(u"incoming-client.auth.not-authorized"_s, 1);
        failAndClose(SaslCondition::NotAuthorized);
        return;
    }

    LoquoPasswordRequest request;
    request.setDomain(domain);
    request.setUsername(mechanism->username());

    const QString name = mechanism->mechanism();
    LoquoPasswordReply *reply = nullptr;
    if (name == u"PLAIN") {
        request.setPassword(mechanism->password());
        reply = passwordChecker->checkPassword(request);
    } else if (name == u"DIGEST-MD5") {
        reply = passwordChecker->getDigest(request);
    } else {
        return;
    }
    // A checker that returns no reply counts as a temporary failure, not as wrong credentials.
    if (!reply) {
        failAndClose(SaslCondition::TemporaryAuthFailure);
        return;
    }

    // As a child of the stream, an unanswered reply is deleted together with it.
    reply->setParent(q);
    // The client's response is kept on the reply because the mechanism can verify it once the
    // digest is known; onDigestReply reads it back.
    reply->setProperty("__sasl_raw", raw);
    // takeReply accepts no other reply than this one. The signal is connected just after, so a
    // checker has to finish its reply later and not inside the call that returned it.
    pendingReply = reply;
    if (name == u"PLAIN")
        QObject::connect(reply, &LoquoPasswordReply::finished, q, &LoquoIncomingClient::onPasswordReply);
    else
        QObject::connect(reply, &LoquoPasswordReply::finished, q, &LoquoIncomingClient::onDigestReply);
}

// Forgets the running exchange: the mechanism, the SASL 2 request and any pending check.
void LoquoIncomingClientPrivate::dropAuthentication()
{
    mechanism.reset();
    pendingSasl2Request.reset();
    if (pendingReply)
        pendingReply->deleteLater();
    // deleteLater keeps the object alive until the event loop runs, so the guarded pointer would
    // not turn null by itself yet, and isAuthenticationBusy would still report a running check.
    pendingReply = nullptr;
}

// The reply that sent the signal when it answers the pending check; null for a stale one.
LoquoPasswordReply *LoquoIncomingClientPrivate::takeReply(QObject *sender)
{
    auto *reply = qobject_cast<LoquoPasswordReply *>(sender);
    if (!reply)
        return nullptr;
    // Current and stale replies alike are scheduled for deletion here. The object stays valid
    // until control returns to the event loop, so the calling slot can still read its result.
    reply->deleteLater();
    // A reply is also stale when the exchange was dropped or the stream is already logged in.
    if (reply != pendingReply || !mechanism || !jid.isEmpty())
        return nullptr;
    pendingReply = nullptr;
    return reply;
}

/*!
    \class LoquoIncomingClient
    \brief The server side of one client-to-server stream: STARTTLS, SASL or SASL 2 with Bind 2
    through the server's password checker, resource binding, and the client's stanzas checked and
    stamped with its JID.
*/

/*!
    Constructs the stream over \a socket (adopted by the stream socket, which does not emit
    started for it) for \a domain.
*/
LoquoIncomingClient::LoquoIncomingClient(QSslSocket *socket, const QString &domain, QObject *parent)
    : LoquoLoggable(parent),
      d(std::make_unique<LoquoIncomingClientPrivate>(this))
{
    forwardMaskedSocketLog(d->socket, this);
    connect(d->socket, &XmppSocket::stanzaReceived, this, [this](const QDomElement &element) {
        d->handleStanza(element);
    });
    connect(d->socket, &XmppSocket::streamReceived, this, [this](const QDomElement &header) {
        d->handleStream(header);
    });
    connect(d->socket, &XmppSocket::streamClosed, this, &LoquoIncomingClient::disconnectFromHost);
    // The domain is set before the socket is attached, since the stream handler compares against
    // it.
    d->domain = domain;
    if (socket) {
        // Connected before the socket is handed over, so that an early disconnect is not missed.
        connect(socket, &QAbstractSocket::disconnected, this, &LoquoIncomingClient::onSocketDisconnected);
        d->socket->setSocket(socket);
    }
    Q_EMIT logMessage(LoquoLogger::InformationMessage, u"Incoming client connection from %1"_s.arg(d->origin()));

    d->idleTimer = new QTimer(this);
    d->idleTimer->setSingleShot(true);
    d->idleTimer->setInterval(0);
    connect(d->idleTimer, &QTimer::timeout, this, &LoquoIncomingClient::onTimeout);
}

// Defined here because destroying the unique pointer needs the complete private class.
LoquoIncomingClient::~LoquoIncomingClient() = default;

/*!
    True once a resource is bound on a connected socket.
*/
bool LoquoIncomingClient::isConnected() const
{
    return d->socket->isConnected() && !d->jid.isEmpty() && !d->resource.isEmpty();
}

/*!
    The bare JID once authenticated, the full JID once bound; empty before.
*/
QString LoquoIncomingClient::jid() const
{
    return d->jid;
}

/*!
    Closes the stream after \a seconds without incoming data; 0 turns the timeout off.
*/
void LoquoIncomingClient::setInactivityTimeout(int seconds)
{
    // Stopping first lets a value of 0 leave the timer off. The product is an int in milliseconds:
    // 60 becomes 60000, and values above 2147483 do not fit.
    d->idleTimer->stop();
    d->idleTimer->setInterval(seconds * 1000);
    if (d->idleTimer->interval() != 0)
        d->idleTimer->start();
}

/*!
    The checker that answers this stream's password questions; not owned.
*/
void LoquoIncomingClient::setPasswordChecker(LoquoPasswordChecker *checker)
{
    // Read whenever features are sent or a SASL element arrives, so it should be set before the
    // client opens its stream. With null, no mechanisms are offered.
    d->passwordChecker = checker;
}

bool LoquoIncomingClient::isInsecureDigestMd5Allowed() const
{
    return d->insecureDigestMd5Allowed;
}

void LoquoIncomingClient::setInsecureDigestMd5Allowed(bool allowed)
{
    d->insecureDigestMd5Allowed = allowed;
}

bool LoquoIncomingClient::sendPacket(const LoquoNonza &packet)
{
    return d->socket->sendData(serializeXml(packet));
}

/*!
    Writes \a data to the stream as it is.
*/
bool LoquoIncomingClient::sendData(const QByteArray &data)
{
    return d->socket->sendData(data);
}

/*!
    Writes the closing stream tag and closes the socket.
*/
void LoquoIncomingClient::disconnectFromHost()
{
    d->socket->disconnectFromHost();
}

// Ends a PLAIN exchange. The name for the log is copied before the outcome is handled, because
// failAndClose destroys the mechanism.
void LoquoIncomingClient::onPasswordReply()
{
    auto *reply = d->takeReply(sender());
    if (!reply)
        return;
    const QString user = d->mechanism->username() + u'@' + d->domain;
    switch (reply->error()) {
    case LoquoPasswordReply::Error::NoError:
        d->authenticated();
        break;
    case LoquoPasswordReply::Error::AuthorizationError:
        Q_EMIT logMessage(LoquoLogger::WarningMessage, u"Authentication failed for '%1' from %2"_s.arg(user, d->origin()));
        Q_EMIT updateCounter(u"incoming-client.auth.not-authorized"_s, 1);
        d->failAndClose(SaslCondition::NotAuthorized);
        break;
    case LoquoPasswordReply::Error::TemporaryError:
        Q_EMIT logMessage(LoquoLogger::WarningMessage,
                          u"Temporary authentication failure for '%1' from %2"_s.arg(user, d->origin()));
        Q_EMIT updateCounter(u"incoming-client.auth.temporary-auth-failure"_s, 1);
        d->failAndClose(SaslCondition::TemporaryAuthFailure);
        break;
    }
}

// Resumes a DIGEST-MD5 exchange by giving the mechanism the digest and then repeating the client's
// saved response.
void LoquoIncomingClient::onDigestReply()
{
    auto *reply = d->takeReply(sender());
    if (!reply)
        return;
    const QString user = d->mechanism->username();
    if (reply->error() == LoquoPasswordReply::Error::TemporaryError) {
        Q_EMIT logMessage(LoquoLogger::WarningMessage,
                          u"Temporary authentication failure for '%1' from %2"_s.arg(user, d->origin()));
        Q_EMIT updateCounter(u"incoming-client.auth.temporary-auth-failure"_s, 1);
        d->failAndClose(SaslCondition::TemporaryAuthFailure);
        return;
    }

    d->mechanism->setPasswordDigest(reply->digest());
    QByteArray response;
    // A challenge is the good outcome here: it goes to the client, whose next response completes
    // the login in handleAuthentication. Any other result is a failed login.
    if (d->mechanism->respond(reply->property("__sasl_raw").toByteArray(), response) == LoquoSaslServer::Challenge) {
        d->sendChallenge(response);
        return;
    }
    Q_EMIT logMessage(LoquoLogger::WarningMessage, u"Authentication failed for '%1' from %2"_s.arg(user, d->origin()));
    Q_EMIT updateCounter(u"incoming-client.auth.not-authorized"_s, 1);
    d->failAndClose(SaslCondition::NotAuthorized);
}

void LoquoIncomingClient::onSocketDisconnected()
{
    Q_EMIT logMessage(LoquoLogger::InformationMessage, u"Socket disconnected for '%1' from %2"_s.arg(d->jid, d->origin()));
    Q_EMIT disconnected();
}

// Reports the disconnect by a short timer as well, so listeners hear of it even if the socket does
// not signal its closing. When the socket does, disconnected() can arrive twice, and receivers
// must tolerate that.
void LoquoIncomingClient::onTimeout()
{
    Q_EMIT logMessage(LoquoLogger::WarningMessage, u"Idle timeout for '%1' from %2"_s.arg(d->jid, d->origin()));
    disconnectFromHost();
    // Bound to this object, so the late signal dies with it.
    QTimer::singleShot(30, this, &LoquoIncomingClient::disconnected);
}
