// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquooutgoingclient.h"
#include "loquooutgoingclient_p.h"

#include "loquoconfiguration.h"
#include "loquoiq.h"
#include "loquomessage.h"
#include "loquopresence.h"
#include "loquostreamelements_p.h"
#include "loquostreamfeatures.h"
#include "loquoutils_p.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtNetwork/QDnsLookup>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {

// Drives one client connection from the choice of an address to an open session and down again.
// Once the socket starts, a stream header goes out, and handlePacketReceived() passes each
// received element to the exchange in elementHandler, or to handleElement() when there is none.
// Stream features pick the next exchange, be it STARTTLS, a login, resumption, binding or stream
// management, and the continuation of its task leads on until openSession(). Errors are reported
// through setError(), while socketDisconnected() decides between another address, a redirect and
// the end of the session.
constexpr QStringView NsStreams = u"http://etherx.jabber.org/streams";
constexpr QStringView NsClient = u"jabber:client";
constexpr quint16 DirectTlsPort = 5223;
constexpr quint16 ClientPort = 5222;

} // namespace

namespace Loquo::Private {

// Accepts nothing but the server's proceed. Any other element is rejected, which makes
// handlePacketReceived() report an error and end the stream instead of going on unencrypted.
HandleElementResult StarttlsManager::handleElement(const QDomElement &element)
{
    if (!StarttlsProceed::fromDom(element))
        return HandleElementResult::Rejected;
    // Copied first: the continuation starts the handshake, which may replace this handler.
    auto promise = m_promise;
    promise.finish();
    return HandleElementResult::Finished;
}

// Used when the SRV lookup fails or finds nothing. The order matters, as connectToAddressList()
// starts at the front: the domain on 5223 with TLS from the first byte, then the domain on 5222.
std::vector<ServerAddress> fallbackServerAddresses(const QString &domain)
{
    return { { ServerAddress::DirectTls, domain, DirectTlsPort }, { ServerAddress::PlainTcp, domain, ClientPort } };
}

// Works on its input alone and starts nothing, going from the most specific source to the least:
// resumption address, configured host, domain, SRV records. The alternative held by the result
// tells chooseAndConnect() what to do next: connect to one address, walk a list, run a lookup or
// report an error.
AddressChoice chooseServerAddress(const AddressChoiceInput &input)
{
    // In direct-TLS mode every address is reached with TLS, the resumption address too.
    if (input.resumption.canResume && input.resumption.hasAddress()) {
        return ServerAddress { input.directTls ? ServerAddress::DirectTls : ServerAddress::PlainTcp,
                               input.resumption.host, input.resumption.port };
    }

    // Host and port count only together: a host with port 0 is passed over and the choice goes on
    // with the domain.
    if (!input.host.isEmpty() && input.port != 0) {
        // Tested before the cast to quint16 below, which would wrap around: 65537 would silently
        // become port 1.
        if (input.port < 0 || input.port > 65535) {
            return AddressChoiceError { u"The configured port %1 is out of range."_s.arg(input.port),
                                        QAbstractSocket::UnsupportedSocketOperationError };
        }
        return ServerAddress { input.directTls ? ServerAddress::DirectTls : ServerAddress::PlainTcp, input.host,
                               quint16(input.port) };
    }

    if (input.directTls) {
        if (!input.tlsAvailable) {
            return AddressChoiceError { u"Direct TLS is configured, but TLS support is not available locally"_s,
                                        QAbstractSocket::SslInternalError };
        }
        // Port 5222 is tried with TLS from the first byte as well, so this list holds no address
        // that would start in the clear.
        return std::vector<ServerAddress> { { ServerAddress::DirectTls, input.domain, DirectTlsPort },
                                            { ServerAddress::DirectTls, input.domain, ClientPort } };
    }

    // Without local TLS support the xmpps-client lookup could only yield unusable addresses, so
    // the flag leaves it out.
    return SrvLookupNeeded { input.tlsAvailable };
}

// Turns the finished signal of a QDnsLookup into a task. The lambda keeps a copy of the promise,
// which lets the task end after this function has returned. The context is both the parent of the
// lookup and the receiver of the signal, so once it is destroyed the lambda does not run any more.
LoquoTask<SrvLookupResult> lookupSrvWithDns(const QString &name, QObject *context)
{
    LoquoPromise<SrvLookupResult> promise;
    auto *lookup = new QDnsLookup(QDnsLookup::SRV, name, context);
    QObject::connect(lookup, &QDnsLookup::finished, context, [lookup, promise]() mutable {
        if (lookup->error() != QDnsLookup::NoError) {
            promise.finish(LoquoError { lookup->errorString(), lookup->error() });
            return;
        }
        std::vector<SrvRecord> records;
        const auto serviceRecords = lookup->serviceRecords();
        records.reserve(serviceRecords.size());
        for (const auto &record : serviceRecords)
            records.push_back({ record.target(), record.port() });
        promise.finish(std::move(records));
    });
    lookup->lookup();
    return promise.task();
}

// Direct-TLS addresses are placed before the plain ones and are therefore tried first. A single
// failed lookup is ignored, and two failures give the error of the plain TCP lookup. One failure
// beside an empty answer gives an empty list, which lookUpAndConnect() treats like a domain
// without records.
AddressLookupResult combineSrvResults(AddressLookupResult &&directTls, AddressLookupResult &&tcp)
{
    if (std::holds_alternative<LoquoError>(directTls) && std::holds_alternative<LoquoError>(tcp))
        return std::move(tcp);

    std::vector<ServerAddress> addresses;
    if (auto *list = std::get_if<std::vector<ServerAddress>>(&directTls))
        addresses = std::move(*list);
    if (auto *list = std::get_if<std::vector<ServerAddress>>(&tcp))
        addresses.insert(addresses.end(), list->begin(), list->end());
    return addresses;
}

} // namespace Loquo::Private

// The managers share this object's socket, streamAckManager and configuration. The lambdas read
// the login state and the keep-alive settings each time they are called, so a change made to the
// configuration after construction still counts.
LoquoOutgoingClientPrivate::LoquoOutgoingClientPrivate(LoquoOutgoingClient *q)
    : socket(q)
    , streamAckManager(socket)
    , iqManager(q, streamAckManager)
    , c2sStreamManager(streamAckManager, socket, q)
    , fastTokenManager(configuration)
    , csiManager(socket, [this] { return authenticated; })
    , pingManager(
          streamAckManager,
          [this] {
              return PingManager::Settings { configuration.keepAliveInterval(), configuration.keepAliveTimeout(),
                                             configuration.domain() };
          },
          [this] { throwKeepAliveError(); })
    , q(q)
{
    // The requests of a session the server forgot end before the queue goes out again, so that
    // none of them reaches the server after its caller was told it was cancelled.
    c2sStreamManager.setResumptionFailedHandler([this] { iqManager.cancelAll(); });
}

LoquoOutgoingClientPrivate::~LoquoOutgoingClientPrivate() = default;

void LoquoOutgoingClientPrivate::log(LoquoLogger::MessageType type, const QString &text)
{
    Q_EMIT q->logMessage(type, text);
}

// Addresses and connection

void LoquoOutgoingClientPrivate::connectToHost(const ServerAddress &address)
{
    auto *sslSocket = q->socket();
    // A socket still busy with an earlier attempt cannot start another one.
    if (sslSocket->state() != QAbstractSocket::UnconnectedState)
        sslSocket->abort();

    // Built afresh from the default for each attempt, so nothing set for an earlier connection
    // lingers. An empty list of CA certificates leaves the default ones in place.
    auto tls = QSslConfiguration::defaultConfiguration();
    if (const auto caCertificates = configuration.caCertificates(); !caCertificates.isEmpty())
        tls.setCaCertificates(caCertificates);
    // The ALPN name of XMPP client connections, by which a server can tell them from other
    // protocols on the same TLS port.
    tls.setAllowedNextProtocols({ QByteArrayLiteral("xmpp-client") });
    sslSocket->setSslConfiguration(tls);
    sslSocket->setProxy(configuration.networkProxy());
    // The certificate must name the account's domain and not the host actually contacted, since an
    // SRV record or a redirect may have led to a host with a different name.
    sslSocket->setPeerVerifyName(configuration.domain());

    directTlsAddress = address.type == ServerAddress::DirectTls;
    socket.connectToHost(address);
}

// Starts a walk over the list: the front is tried now and the index already names the second
// entry. The list must not be empty, which is asserted in debug builds only; the callers pass a
// fixed list or put the fallback in place of an empty lookup result.
void LoquoOutgoingClientPrivate::connectToAddressList(std::vector<ServerAddress> &&addresses)
{
    Q_ASSERT(!addresses.empty());
    serverAddresses = std::move(addresses);
    nextServerAddressIndex = 1;
    // Calls off a move within the previous list: a timer still queued for it finds the flag false
    // and does nothing.
    connectNextOnDisconnect = false;
    connectToHost(serverAddresses.front());
}

// Clears the flag before anything else. One failure can queue two timers, one from socketError()
// and one from socketDisconnected(), and the second must not skip an address. Past the end of the
// list nothing is started.
void LoquoOutgoingClientPrivate::connectToNextAddress()
{
    connectNextOnDisconnect = false;
    if (nextServerAddressIndex >= serverAddresses.size())
        return;
    connectToHost(serverAddresses.at(nextServerAddressIndex++));
}

// Builds the query name from the service and the configured domain: "xmpp-client" becomes
// "_xmpp-client._tcp." followed by the domain. Each record turns into an address of the given
// type, in the order the resolver returned them; an error is passed on unchanged.
LoquoTask<AddressLookupResult> LoquoOutgoingClientPrivate::lookupSrvRecords(const QString &service,
                                                                             ServerAddress::Kind type)
{
    LoquoPromise<AddressLookupResult> promise;
    const QString name = u'_' + service + u"._tcp."_s + configuration.domain();
    srvResolver(name, q).then(q, [promise, type](SrvLookupResult &&result) mutable {
        if (auto *error = std::get_if<LoquoError>(&result)) {
            promise.finish(std::move(*error));
            return;
        }
        std::vector<ServerAddress> addresses;
        for (const auto &record : std::get<std::vector<SrvRecord>>(result))
            addresses.push_back({ type, record.target, record.port });
        promise.finish(std::move(addresses));
    });
    return promise.task();
}

void LoquoOutgoingClientPrivate::lookUpAndConnect(bool withDirectTls)
{
    // Captured by value below, so that the messages and the fallback addresses keep to the name
    // that was looked up even if the configuration changes meanwhile.
    const QString domain = configuration.domain();
    log(LoquoLogger::DebugMessage, u"Looking up service records for domain %1"_s.arg(domain));

    // A failed lookup and an empty answer both end in the fallback list, so connectToAddressList()
    // gets at least one address in either case.
    auto handleResult = [this, domain](AddressLookupResult &&result) {
        if (auto *error = std::get_if<LoquoError>(&result)) {
            log(LoquoLogger::WarningMessage, u"Lookup for domain %1 failed: %2"_s.arg(domain, error->description));
            connectToAddressList(fallbackServerAddresses(domain));
            return;
        }
        auto &addresses = std::get<std::vector<ServerAddress>>(result);
        if (addresses.empty()) {
            log(LoquoLogger::WarningMessage, u"'%1' has no xmpp-client service records."_s.arg(domain));
            connectToAddressList(fallbackServerAddresses(domain));
            return;
        }
        connectToAddressList(std::move(addresses));
    };

    if (!withDirectTls) {
        lookupSrvRecords(u"xmpp-client"_s, ServerAddress::PlainTcp).then(q, std::move(handleResult));
        return;
    }

    // Both look-ups run at once; the result waits for the first, then for the second.
    auto tlsTask = lookupSrvRecords(u"xmpps-client"_s, ServerAddress::DirectTls);
    auto tcpTask = lookupSrvRecords(u"xmpp-client"_s, ServerAddress::PlainTcp);
    LoquoPromise<AddressLookupResult> joined;
    joined.task().then(q, std::move(handleResult));
    tlsTask.then(q, [this, tcpTask, joined](AddressLookupResult &&tls) mutable {
        tcpTask.then(q, [tls = std::move(tls), joined](AddressLookupResult &&tcp) mutable {
            joined.finish(combineSrvResults(std::move(tls), std::move(tcp)));
        });
    });
}

// Decides what follows a disconnection, in this order: the next address of the list, a redirect,
// or the end of the session. Only the last case emits disconnected(), so a move to another address
// or host does not look like a lost session to the application.
void LoquoOutgoingClientPrivate::socketDisconnected()
{
    log(LoquoLogger::DebugMessage, u"Socket disconnected"_s);
    authenticated = false;

    // The next attempt starts from the event loop: the disconnection may have come from inside
    // the handling of received data that the old stream has not finished delivering.
    if (connectNextOnDisconnect) {
        QTimer::singleShot(0, q, [this] {
            if (connectNextOnDisconnect)
                connectToNextAddress();
        });
    } else if (redirect) {
        // In direct-TLS mode a redirect is followed with TLS too: no silent downgrade.
        const ServerAddress address { requiresDirectTls() ? ServerAddress::DirectTls : ServerAddress::PlainTcp,
                                      redirect->host, redirect->port };
        // Cleared once the target is copied, or the next disconnection would follow the same
        // redirect again. The address list and its index stay untouched, so when the target cannot
        // be reached, socketError() goes on with the entries that are left.
        redirect.reset();
        QTimer::singleShot(0, q, [this, address] { connectToHost(address); });
    } else {
        // The server gave up on the login before the password was answered: the application
        // hears why, and a reconnection (when enabled) logs in with the password, as the token
        // is gone. Classed as a lost connection so that the client reconnects.
        if (auto failure = std::exchange(refusedTokenFailure, std::nullopt))
            setError(failure->first, std::move(failure->second), LoquoClient::SocketError);
        closeSession();
    }
}

// Also runs when no session was ever opened, for example after a failed login, so disconnected()
// can arrive without a connected() before it. The flag is cleared first, which makes isConnected()
// false for everyone told below. Whether the stream can be resumed is read once, so that iqManager
// and the listeners get the same answer.
void LoquoOutgoingClientPrivate::closeSession()
{
    sessionStarted = false;
    const SessionEnd session { c2sStreamManager.canResume() };
    streamAckManager.onSessionClosed();
    iqManager.onSessionClosed(session);
    Q_EMIT q->disconnected(session);
}

// Chooses between a silent retry and a report. A failed resumption address starts the choice over
// without it, an error in an open session or on the last address is reported, and any other error
// moves on to the next address.
void LoquoOutgoingClientPrivate::socketError(QAbstractSocket::SocketError error)
{
    // The resume address may be gone for good; the usual addresses may still reach the session.
    if (std::exchange(connectingToResumeAddress, false) && !sessionStarted) {
        log(LoquoLogger::DebugMessage, u"The resume address cannot be reached: "_s + q->socket()->errorString());
        QTimer::singleShot(0, q, [this] { chooseAndConnect(false); });
        return;
    }

    // With two addresses the index is 1 while the first is tried, so its error leads to the
    // second. It is 2 during the second, whose error is reported.
    if (sessionStarted || nextServerAddressIndex >= serverAddresses.size()) {
        // The refusal of the token is reported in place of the socket's own error, as it explains
        // why the login ended. It is taken out of the member first, because setError() clears that
        // member while it still needs the text.
        if (auto failure = std::exchange(refusedTokenFailure, std::nullopt))
            setError(failure->first, std::move(failure->second), LoquoClient::SocketError);
        else
            setError(q->socket()->errorString(), error);
        return;
    }

    connectNextOnDisconnect = true;
    // A socket that is still connected is left alone here: its disconnection is yet to come, and
    // socketDisconnected() then moves on.
    if (q->socket()->state() != QAbstractSocket::ConnectedState) {
        // The socket may not take a new attempt from inside its own error signal.
        QTimer::singleShot(0, q, [this] {
            if (connectNextOnDisconnect)
                connectToNextAddress();
        });
    }
}

void LoquoOutgoingClientPrivate::socketSslErrors(const QList<QSslError> &errors)
{
    log(LoquoLogger::WarningMessage, u"SSL errors"_s);
    for (const auto &error : errors)
        log(LoquoLogger::WarningMessage, error.errorString());

    // Emitted before the setting is read, so a directly connected listener may still change it.
    // The socket accepts ignoreSslErrors() only while its own signal is being delivered, so
    // nothing here may be postponed to the event loop.
    Q_EMIT q->sslErrors(errors);

    if (configuration.ignoreSslErrors())
        q->socket()->ignoreSslErrors();
}

// Negotiation and routing

bool LoquoOutgoingClientPrivate::isStreamEncrypted() const
{
    return q->socket()->isEncrypted();
}

bool LoquoOutgoingClientPrivate::requiresDirectTls() const
{
    return configuration.streamSecurityMode() == LoquoConfiguration::StreamSecurityMode::DirectTls;
}

bool LoquoOutgoingClientPrivate::requiresTls() const
{
    const auto mode = configuration.streamSecurityMode();
    return mode == LoquoConfiguration::StreamSecurityMode::TlsRequired
        || mode == LoquoConfiguration::StreamSecurityMode::DirectTls;
}

// Swaps the current exchange and advances the generation, by which handlePacketReceived() notices
// the change. While an element is being handled, the old handler moves to retiredHandlers instead
// of being destroyed, because its own handleElement() may still be on the stack.
void LoquoOutgoingClientPrivate::replaceElementHandler(ElementHandler &&handler)
{
    ++handlerGeneration;
    auto old = std::exchange(elementHandler, std::move(handler));
    if (handlingDepth > 0)
        retiredHandlers.push_back(std::move(old));
}

void LoquoOutgoingClientPrivate::handleStart()
{
    // Runs when the socket reports a start, and is called directly after a SASL login, which
    // restarts the stream on the same connection. The three attributes must be emptied because
    // handleStream() fills only empty ones, and a stale id would spoil the Non-SASL digest.
    streamId.clear();
    streamFrom.clear();
    streamVersion.clear();
    resetElementHandler();
    // The address has been reached, so a later socket error no longer means that the resumption
    // address is dead.
    connectingToResumeAddress = false;
    bind2Bound.reset();
    refusedTokenFailure.reset();
    c2sStreamManager.onStreamStart();

    // The account's address goes only into an encrypted stream (RFC 6120 section 4.7.1).
    const QString from = !configuration.user().isEmpty() && isStreamEncrypted() ? configuration.jidBare() : QString();
    socket.sendData(serializeXml(StreamOpen { configuration.domain(), from, NsClient }));
}

// Takes the attributes of the server's stream header. A server that states a version sends its
// features as a separate element, and negotiation goes on from there. One without a version
// predates stream features, which leaves the Non-SASL login, started here if the configuration
// allows it.
void LoquoOutgoingClientPrivate::handleStream(const QDomElement &stream)
{
    if (streamId.isEmpty())
        streamId = stream.attribute(u"id"_s);
    if (streamFrom.isEmpty())
        streamFrom = stream.attribute(u"from"_s);
    if (streamVersion.isEmpty()) {
        streamVersion = stream.attribute(u"version"_s);

        // A server without stream features: no STARTTLS is possible on this stream.
        if (streamVersion.isEmpty()) {
            if (requiresTls() && !isStreamEncrypted()) {
                failStream(u"Server does not support TLS"_s);
                return;
            }
            if (configuration.useNonSASLAuthentication())
                startNonSaslAuth();
        }
    }
}

// Hands one element to the current exchange and acts on its verdict. Continuations may run inside
// that call and replace the handler, which is why the generation and the handling depth are
// tracked around it.
void LoquoOutgoingClientPrivate::handlePacketReceived(const QDomElement &element)
{
    // Every element, whitespace too, shows the server is alive.
    pingManager.onDataReceived();
    if (element.isNull())
        return;

    // If the value is 4 here and a continuation calls replaceElementHandler(), it becomes 5. The
    // comparison under Finished then fails and the newly installed exchange is not thrown away.
    const auto generation = handlerGeneration;
    HandleElementResult result;
    // A counter and not a flag, so that an element delivered during the handling of another one
    // does not mark the outer call as done when it returns.
    ++handlingDepth;
    // The variant holds either an exchange, reached through its pointer, or std::monostate, which
    // stands for ordinary traffic with no exchange under way.
    result = std::visit(
        [&](auto &handler) {
            using Handler = std::decay_t<decltype(handler)>;
            if constexpr (std::is_same_v<Handler, std::monostate>)
                return handleElement(element);
            else
                return handler->handleElement(element);
        },
        elementHandler);
    --handlingDepth;

    switch (result) {
    case HandleElementResult::Finished:
        // A continuation may already have installed the next exchange; that one stays.
        if (generation == handlerGeneration)
            resetElementHandler();
        break;
    case HandleElementResult::Rejected:
        // Reported before the stream is ended, so that the application knows the reason by the
        // time the disconnection arrives.
        setError(u"Unexpected element received."_s, Loquo::StreamError::UndefinedCondition);
        endStream();
        break;
    case HandleElementResult::Accepted:
        break;
    }

    // Only the outermost call destroys the retired handlers, as an inner one may still be running
    // beneath code of an outer one.
    if (handlingDepth == 0)
        retiredHandlers.clear();
}

// Routes an element while no exchange is under way. The order matters: streamAckManager looks
// first, then iqManager picks out the answers to tracked requests, which therefore do not show up
// as iqReceived(). Next a listener may claim the element, and only what remains gets the built-in
// handling.
HandleElementResult LoquoOutgoingClientPrivate::handleElement(const QDomElement &element)
{
    if (streamAckManager.handleStanza(element))
        return HandleElementResult::Accepted;
    if (iqManager.handleStanza(element))
        return HandleElementResult::Accepted;

    bool handled = false;
    // A listener claims the element by setting handled, so it has to be connected directly; a
    // queued slot would run after the value has been read.
    Q_EMIT q->elementReceived(element, handled);
    if (handled)
        return HandleElementResult::Accepted;

    if (LoquoStreamFeatures::isStreamFeatures(element)) {
        LoquoStreamFeatures features;
        features.parse(element);
        handleStreamFeatures(features);
        return HandleElementResult::Accepted;
    }

    const QString ns = element.namespaceURI();
    if (ns == NsStreams) {
        if (element.tagName() != u"error")
            return HandleElementResult::Rejected;
        auto parsed = StreamErrorElement::fromDom(element);
        if (auto *error = std::get_if<StreamErrorElement>(&parsed))
            handleStreamError(*error);
        return HandleElementResult::Accepted;
    }

    if (ns == NsClient)
        return handleStanza(element) ? HandleElementResult::Accepted : HandleElementResult::Rejected;

    return HandleElementResult::Rejected;
}

// Takes the next step the server offers and the configuration allows. It runs again for each
// features element, so one connection passes through here several times, for instance before TLS,
// before the login and after it. STARTTLS comes first to keep credentials off a stream that can
// still be encrypted, and the login methods follow from SASL 2 through SASL to Non-SASL.
void LoquoOutgoingClientPrivate::handleStreamFeatures(const LoquoStreamFeatures &features)
{
    if (handleStarttls(features))
        return;

    if (features.sasl2Feature() && configuration.useSasl2Authentication()) {
        startSasl2Auth(*features.sasl2Feature());
        return;
    }

    if (!features.authMechanisms().isEmpty() && configuration.useSASLAuthentication()) {
        auto &sasl = setElementHandler(std::make_unique<SaslManager>(socket));
        sasl.authenticate(configuration, features.authMechanisms(), q)
            .then(q, [this](SaslManager::Result &&result) { handleAuthenticationResult(std::move(result)); });
        return;
    }

    if (features.nonSaslAuthMode() != LoquoStreamFeatures::NotOffered && configuration.useNonSASLAuthentication()) {
        startNonSaslAuth();
        return;
    }

    // Kept in a member because startSmResume() needs it later, when the server has refused to
    // resume the stream.
    bindAvailable = features.bindMode() != LoquoStreamFeatures::NotOffered;
    c2sStreamManager.onStreamFeatures(features);
    csiManager.onStreamFeatures(features);

    // Resumption is tried before binding, as a resumed stream keeps the address it had. Enabling
    // stream management requires a bound address, so when binding is on offer it comes first, and
    // startResourceBinding() then goes on to startSmEnable().
    if (c2sStreamManager.isStreamManagementAvailable() && !c2sStreamManager.isStreamManagementEnabled()) {
        if (c2sStreamManager.canResume())
            startSmResume();
        else if (!bindAvailable)
            startSmEnable();
        else
            startResourceBinding();
    } else if (bindAvailable) {
        startResourceBinding();
    } else {
        openSession();
    }
}

// Returns true when the features are dealt with here, by starting the upgrade or by ending the
// stream, and false when negotiation may go on with the stream as it is.
bool LoquoOutgoingClientPrivate::handleStarttls(const LoquoStreamFeatures &features)
{
    if (isStreamEncrypted())
        return false;

    const auto mode = configuration.streamSecurityMode();
    const auto offered = features.tlsMode();

    // Direct TLS that reached a plain stream (a resumption or a redirect) needs TLS as well.
    if (requiresTls() && offered == LoquoStreamFeatures::NotOffered) {
        failStream(u"Server does not support TLS"_s);
        return true;
    }

    // Missing local TLS support is fatal only if the configuration or the server insists on
    // encryption. Otherwise the next test lets the negotiation go on without it.
    if (!QSslSocket::supportsSsl() && (requiresTls() || offered == LoquoStreamFeatures::Required)) {
        failStream(u"TLS is required to connect but not available locally"_s);
        return true;
    }

    if (!QSslSocket::supportsSsl() || mode == LoquoConfiguration::StreamSecurityMode::TlsDisabled
        || offered == LoquoStreamFeatures::NotOffered)
        return false;

    socket.sendData(serializeXml(StarttlsRequest()));
    auto &starttls = setElementHandler(std::make_unique<StarttlsManager>());
    // The handshake must wait for the server's proceed, since before that the server still expects
    // XML on this connection.
    starttls.task().then(q, [this] { q->socket()->startClientEncryption(); });
    return true;
}

// A see-other-host condition is a change of server and not a failure, so it is not passed to
// setError(). It uses closeStream() and not endStream(), which leaves the ability to resume
// untouched. Any other condition is only reported here; the stream ends when the server closes it.
void LoquoOutgoingClientPrivate::handleStreamError(const StreamErrorElement &error)
{
    if (const auto *seeOtherHost = std::get_if<StreamErrorElement::SeeOtherHost>(&error.condition)) {
        // Stored before the stream is closed, because the disconnection that reads it may come
        // from within closeStream().
        redirect = Redirect { seeOtherHost->host, seeOtherHost->port };
        closeStream();
        log(LoquoLogger::DebugMessage,
            u"Received redirect to '%1:%2'"_s.arg(seeOtherHost->host, QString::number(seeOtherHost->port)));
        return;
    }

    const auto condition = std::get<Loquo::StreamError>(error.condition);
    setError(u"Received stream error (%1): %2"_s.arg(StreamErrorElement::streamErrorToString(condition), error.text),
             condition);
}

// Gets the stanzas that no manager and no listener took. False means an unknown tag or an IQ whose
// type is none of the four defined ones, and makes handlePacketReceived() end the stream.
bool LoquoOutgoingClientPrivate::handleStanza(const QDomElement &element)
{
    const QString tag = element.tagName();
    if (tag == u"iq") {
        const QString type = element.attribute(u"type"_s);
        if (type == u"result" || type == u"error") {
            LoquoIq iq;
            iq.parse(element);
            Q_EMIT q->iqReceived(iq);
            return true;
        }
        // XMPP requires an answer to each get or set, or the sender would wait in vain. A request
        // that nobody claimed therefore gets feature-not-implemented, addressed to its sender with
        // its own id.
        if (type == u"get" || type == u"set") {
            LoquoIq reply(LoquoIq::Type::Error);
            reply.setId(element.attribute(u"id"_s));
            reply.setTo(element.attribute(u"from"_s));
            reply.setError(LoquoStanza::Error(LoquoStanza::Error::Type::Cancel,
                                              LoquoStanza::Error::Condition::FeatureNotImplemented));
            // Nobody waits for the outcome of this answer, so its promise is created on the spot
            // and not kept.
            streamAckManager.send(LoquoPacket(reply, LoquoPromise<LoquoSendResult>()));
            return true;
        }
        return false;
    }
    if (tag == u"presence") {
        LoquoPresence presence;
        presence.parse(element);
        Q_EMIT q->presenceReceived(presence);
        return true;
    }
    if (tag == u"message") {
        LoquoMessage message;
        message.parse(element);
        Q_EMIT q->messageReceived(message);
        return true;
    }
    return false;
}

void LoquoOutgoingClientPrivate::handleAuthenticationResult(std::variant<Loquo::Success, AuthenticationFailure> &&result)
{
    if (auto *failure = std::get_if<AuthenticationFailure>(&result)) {
        setError(failure->first, std::move(failure->second));
        endStream();
        return;
    }

    log(LoquoLogger::DebugMessage, u"Authenticated"_s);
    authenticated = true;
    // The number goes out with SessionBegin: 0 stands for Non-SASL, 1 for SASL and 2 for SASL 2.
    authenticationMethod = 1;
    // A new stream on the same socket, at once.
    handleStart();
}

void LoquoOutgoingClientPrivate::startNonSaslAuth()
{
    // One exchange covers both round trips, the query for the options and the login itself. The
    // continuation uses the manager by reference, so it has to stay installed in between. This
    // login also sets the resource, so success opens the session directly, without a new stream or
    // a binding step.
    auto &manager = setElementHandler(std::make_unique<NonSaslAuthManager>(socket));
    manager.queryOptions(streamFrom, configuration.user())
        .then(q, [this, &manager](NonSaslAuthManager::OptionsResult &&result) {
            if (auto *error = std::get_if<LoquoError>(&result)) {
                failStream(u"Couldn't list Non-SASL Authentication mechanisms: "_s + error->description);
                return;
            }

            const auto options = std::get<NonSaslAuthOptions>(result);
            // The plain password crosses an unencrypted stream only when the application chose
            // plain text explicitly.
            const bool plainAllowed = isStreamEncrypted()
                || configuration.nonSASLAuthMechanism() == LoquoConfiguration::NonSASLAuthMechanism::IqAuthPlain;
            bool plainText;
            // The configured mechanism is a preference, not a demand. If it is IqAuthPlain and the
            // server offers only digest, digest is used. If both are offered on an encrypted
            // stream, plain is used unless IqAuthDigest is configured. If only plain is offered on
            // an unencrypted stream, it takes an explicit IqAuthPlain, or the stream fails.
            if (options.digest && (!options.plain || !plainAllowed
                                   || configuration.nonSASLAuthMechanism()
                                       == LoquoConfiguration::NonSASLAuthMechanism::IqAuthDigest)) {
                plainText = false;
            } else if (options.plain && plainAllowed) {
                plainText = true;
            } else {
                failStream(options.plain
                        ? u"Refusing to send the password in plain text over an unencrypted stream"_s
                        : u"No supported Non-SASL Authentication mechanism available"_s);
                return;
            }

            // The stream id is passed along because the digest is a hash over it and the password,
            // which ties the digest to this stream.
            manager
                .authenticate(plainText, configuration.user(), configuration.password(), configuration.resource(),
                              streamId)
                .then(q, [this](NonSaslAuthManager::AuthResult &&result) {
                    if (auto *error = std::get_if<LoquoError>(&result)) {
                        failStream(u"Could not authenticate using Non-SASL Authentication: "_s + error->description);
                        return;
                    }
                    log(LoquoLogger::DebugMessage, u"Authenticated (Non-SASL)"_s);
                    authenticated = true;
                    authenticationMethod = 0;
                    openSession();
                });
        });
}

// Requests the configured resource and then either enables stream management or opens the session.
// A failure ends the stream, since a client without a bound address cannot exchange stanzas.
void LoquoOutgoingClientPrivate::startResourceBinding()
{
    auto &bind = setElementHandler(std::make_unique<BindManager>(socket));
    bind.bindAddress(configuration.resource()).then(q, [this](BindManager::Result &&result) {
        if (auto *address = std::get_if<BoundAddress>(&result)) {
            // The server has the last word on the address and may assign another resource than the
            // requested one, so its answer replaces the configured values.
            configuration.setUser(address->user);
            configuration.setDomain(address->domain);
            configuration.setResource(address->resource);
            if (c2sStreamManager.isStreamManagementAvailable() && !c2sStreamManager.isStreamManagementEnabled())
                startSmEnable();
            else
                openSession();
            return;
        }
        if (auto *error = std::get_if<LoquoStanza::Error>(&result)) {
            setError(u"Resource binding failed: "_s + error->text(), Loquo::BindError { *error });
        } else {
            setError(u"Resource binding failed: "_s + std::get<ProtocolError>(result).text,
                     Loquo::StreamError::UndefinedCondition);
        }
        endStream();
    });
}

// Builds a single request that several managers extend in place: first the Bind 2 part, if the
// server offers it, then the request around it. All of them must have had their turn before
// authenticate() takes the request over. Also serves the second attempt after a refused token.
void LoquoOutgoingClientPrivate::startSasl2Auth(const Sasl2::StreamFeature &feature)
{
    Sasl2::Authenticate request;
    if (feature.bind2Feature) {
        Bind2Request bind { configuration.resourcePrefix(), false, false, std::nullopt };
        const auto &inlineFeatures = feature.bind2Feature->features;
        carbonManager.onBind2Request(bind, inlineFeatures);
        csiManager.onBind2Request(bind, inlineFeatures);
        c2sStreamManager.onBind2Request(bind, inlineFeatures);
        request.bindRequest = std::move(bind);
    }
    // Must come before authenticate(), which reads the same configuration: an expired token is
    // removed from the credentials here, so the login does not use it.
    fastTokenManager.onSasl2Authenticate(request, feature);
    c2sStreamManager.onSasl2Authenticate(request, feature);

    auto &sasl2 = setElementHandler(std::make_unique<Sasl2Manager>(socket));
    auto task = sasl2.authenticate(std::move(request), configuration, feature, q);
    // Read now and captured by value, because the exchange behind this reference may have been
    // replaced by the time the result is handled.
    const bool usedFastToken = sasl2.usedFastToken();
    // The features are captured too, as a password login after a refused token starts again from
    // the same offer.
    task.then(q, [this, feature, usedFastToken](Sasl2Manager::Result &&result) {
        handleSasl2Result(std::move(result), feature, usedFastToken);
    });
}

// An account JID as a server may name it: local part and domain, maybe a resource.
static bool isAccountJid(const QString &jid)
{
    // Matches "a@b" and also "a@b/c d", since a resource may contain spaces. It does not match an
    // empty string, "b" without a local part, or "a@" without a domain.
    static const QRegularExpression pattern(u"^[^@/\\s]+@[^@/\\s]+(/.+)?$"_s);
    return pattern.match(jid).hasMatch();
}

// Ends a SASL 2 attempt or starts a second one. A refused token is dropped before the password is
// looked at, so it is gone even when no password can follow. The retry cannot repeat itself: with
// the token dropped, dropToken() returns false the next time and the failure is reported.
void LoquoOutgoingClientPrivate::handleSasl2Result(Sasl2Manager::Result &&result, const Sasl2::StreamFeature &feature,
                                                   bool usedFastToken)
{
    refusedTokenFailure.reset();
    if (auto *failure = std::get_if<AuthenticationFailure>(&result)) {
        // The token is not tried again; the password may still log in on this stream.
        if (usedFastToken && fastTokenManager.dropToken() && !configuration.password().isEmpty()) {
            log(LoquoLogger::DebugMessage, u"FAST token refused, logging in with the password: "_s + failure->first);
            // Held back while the password login runs, as that may still succeed. If the
            // connection is lost before an answer comes, socketDisconnected() or socketError()
            // reports it.
            refusedTokenFailure = *failure;
            startSasl2Auth(feature);
            return;
        }
        setError(failure->first, std::move(failure->second));
        endStream();
        return;
    }

    auto &success = std::get<Sasl2::Success>(result);
    log(LoquoLogger::DebugMessage, u"Authenticated"_s);
    authenticated = true;
    authenticationMethod = 2;
    // A missing or malformed identifier would lose the account's address.
    if (isAccountJid(success.authorizationIdentifier))
        configuration.setJid(success.authorizationIdentifier);
    else
        log(LoquoLogger::WarningMessage,
            u"Ignored the invalid authorization identifier '%1' of the SASL 2 success"_s.arg(success.authorizationIdentifier));
    // Kept until openSession(), which may run only after the next stream features and has to tell
    // the managers that Bind 2 was used.
    bind2Bound = success.bound;
    fastTokenManager.onSasl2Success(success);
    c2sStreamManager.onSasl2Success(success);
    if (success.bound)
        c2sStreamManager.onBind2Bound(*success.bound);
    // A resumed stream already has its address, so nothing is left to negotiate.
    if (success.smResumed)
        openSession();
    // Otherwise the next stream features on this stream lead on.
}

void LoquoOutgoingClientPrivate::startSmResume()
{
    elementHandler = &c2sStreamManager;
    ++handlerGeneration;
    // The task ends whether or not the server resumed the stream, and isStreamResumed() tells the
    // two apart. After a refusal the stream goes on as a new one and needs an address, so binding
    // follows if it was offered.
    c2sStreamManager.requestResume().then(q, [this] {
        if (!c2sStreamManager.isStreamResumed() && bindAvailable)
            startResourceBinding();
        else
            openSession();
    });
}

void LoquoOutgoingClientPrivate::startSmEnable()
{
    elementHandler = &c2sStreamManager;
    ++handlerGeneration;
    // The continuation gets no result: the session opens even if the server declined, and
    // openSession() asks c2sStreamManager for the actual state.
    c2sStreamManager.requestEnable().then(q, [this] { openSession(); });
}

// Called by pingManager when the server has stayed silent for too long. The TimeoutError is what
// makes setError() report a KeepAliveError in the older classification.
void LoquoOutgoingClientPrivate::throwKeepAliveError()
{
    setError(u"Ping timeout"_s, Loquo::TimeoutError {});
    endStream();
}

// The common end of the negotiation paths. The flag is set and the managers are told before
// connected() is emitted, so that a listener which sends something at once finds isConnected()
// true and the managers ready.
void LoquoOutgoingClientPrivate::openSession()
{
    log(LoquoLogger::InformationMessage, u"Session established"_s);
    sessionStarted = true;

    const bool bind2Used = bind2Bound.has_value();
    // A changed token is reported only after a SASL 2 login. The flag in fastTokenManager is reset
    // by the next SASL 2 attempt, so after another kind of login it could still tell of an earlier
    // one.
    const SessionBegin session { c2sStreamManager.isStreamManagementEnabled(), c2sStreamManager.isStreamResumed(),
                                 bind2Used, authenticationMethod == 2 && fastTokenManager.tokenChanged(),
                                 authenticationMethod };
    // Cleared after it has been read, or a later session on this object would claim Bind 2 without
    // having used it.
    bind2Bound.reset();
    iqManager.onSessionOpened(session);
    carbonManager.onSessionOpened(session.smResumed, bind2Used);
    csiManager.onSessionOpened(session.smResumed, bind2Used);
    Q_EMIT q->connected(session);
}

// Records an error and announces it, but closes nothing: callers end the stream themselves where
// that is needed. Besides the detailed error it derives two older forms, the value behind
// xmppStreamError() and the coarse class passed as the last signal argument.
void LoquoOutgoingClientPrivate::setError(const QString &text, const LoquoOutgoingClient::ConnectionError &details,
                                          std::optional<LoquoClient::Error> oldErrorOverride)
{
    // Any error reported on this connection also answers for a pending refused token.
    refusedTokenFailure.reset();

    using Condition = LoquoStanza::Error::Condition;
    LastError error { text, details, QAbstractSocket::UnknownSocketError };
    // Of the stream errors only Conflict and NotAuthorized have a counterpart here, and the others
    // become UndefinedCondition. Socket and timeout errors are kept as they are, which is why
    // xmppStreamError() gives -1 for them. A bind error passes on the condition the server sent.
    error.legacyError = std::visit(
        [](const auto &value) -> decltype(LastError::legacyError) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, QAbstractSocket::SocketError> || std::is_same_v<T, Loquo::TimeoutError>) {
                return value;
            } else if constexpr (std::is_same_v<T, Loquo::StreamError>) {
                if (value == Loquo::StreamError::Conflict)
                    return Condition::Conflict;
                if (value == Loquo::StreamError::NotAuthorized)
                    return Condition::NotAuthorized;
                return Condition::UndefinedCondition;
            } else if constexpr (std::is_same_v<T, Loquo::AuthenticationError>) {
                return Condition::NotAuthorized;
            } else {
                return value.stanzaError.condition();
            }
        },
        details);

    // An authentication failure would count as XmppStreamError by this rule. A refused token
    // passes SocketError as the override, so that the client treats it like a lost connection.
    LoquoClient::Error oldError = LoquoClient::XmppStreamError;
    if (std::holds_alternative<QAbstractSocket::SocketError>(error.legacyError))
        oldError = LoquoClient::SocketError;
    else if (std::holds_alternative<Loquo::TimeoutError>(error.legacyError))
        oldError = LoquoClient::KeepAliveError;
    if (oldErrorOverride)
        oldError = *oldErrorOverride;

    // Stored before the signal is emitted, so that a slot calling xmppStreamError() sees this
    // error and not the one before.
    lastError = std::move(error);
    log(LoquoLogger::WarningMessage, text);
    Q_EMIT q->errorOccurred(lastError->text, lastError->details, oldError);
}

// Separate from endStream() for the case of a stream error sent by this side, where the connection
// is not closed from here.
void LoquoOutgoingClientPrivate::giveUpResumption()
{
    c2sStreamManager.onStreamClosed();
}

// Leaves resumption possible, unlike endStream(); a redirect relies on this.
void LoquoOutgoingClientPrivate::closeStream()
{
    socket.disconnectFromHost();
}

void LoquoOutgoingClientPrivate::endStream()
{
    // Has to come first: the disconnection may arrive from within closeStream(), and
    // closeSession() would then still find the stream resumable and say so to the application.
    giveUpResumption();
    closeStream();
}

// For negotiation failures found on this side. It logs the reason and ends the stream without
// calling setError(), so no errorOccurred() comes from here.
void LoquoOutgoingClientPrivate::failStream(const QString &warning)
{
    log(LoquoLogger::WarningMessage, warning);
    endStream();
}

// LoquoOutgoingClient

/*!
    \class LoquoOutgoingClient
    \brief The connection of one client to its server: address choice, TLS, stream negotiation,
    authentication, binding and IQ request tracking.

    A LoquoClient owns one; applications reach it through LoquoClient::stream().
*/

LoquoOutgoingClient::LoquoOutgoingClient(QObject *parent)
    : LoquoLoggable(parent)
    , d(std::make_unique<LoquoOutgoingClientPrivate>(this))
{
    auto *sslSocket = new QSslSocket(this);
    d->socket.setSocket(sslSocket);

    connect(sslSocket, &QAbstractSocket::disconnected, this, &LoquoOutgoingClient::_q_socketDisconnected);
    connect(sslSocket, &QSslSocket::sslErrors, this, &LoquoOutgoingClient::socketSslErrors);
    connect(sslSocket, &QAbstractSocket::errorOccurred, this, &LoquoOutgoingClient::socketError);
    connect(&d->socket, &XmppSocket::started, this, [this] { d->handleStart(); });
    connect(&d->socket, &XmppSocket::stanzaReceived, this,
            [this](const QDomElement &element) { d->handlePacketReceived(element); });
    connect(&d->socket, &XmppSocket::streamReceived, this,
            [this](const QDomElement &stream) { d->handleStream(stream); });
    // The server's close keeps a pending token refusal, which the disconnection then reports.
    connect(&d->socket, &XmppSocket::streamClosed, this, [this] { d->endStream(); });
    // Before anyone else hears of the session: the keep-alive runs from its first moment.
    connect(this, &LoquoOutgoingClient::connected, this, [this] { d->pingManager.onConnected(); });
    connect(this, &LoquoOutgoingClient::disconnected, this, [this] { d->pingManager.onDisconnected(); });
    connect(&d->socket, &XmppSocket::streamErrorSent, this, [this](Loquo::StreamError condition, const QString &text) {
        // An error this side sent is reported like a received one. After it the stream cannot be
        // resumed, but closing the connection is not done here.
        d->setError(u"Stream error sent (%1): %2"_s.arg(StreamErrorElement::streamErrorToString(condition), text),
                    condition);
        d->giveUpResumption();
    });
}

LoquoOutgoingClient::~LoquoOutgoingClient()
{
    // Done while the private object and its managers are still whole, so that a continuation run
    // by a cancelled request does not meet half-destroyed members.
    d->streamAckManager.resetCache();
    d->iqManager.cancelAll();
}

/*!
    Chooses where to connect and connects: the address of a resumable stream, else the configured
    host and port, else in direct-TLS mode the domain on 5223 and 5222 with TLS, else the SRV
    records of the domain with a fallback to the domain itself.
*/
void LoquoOutgoingClient::connectToHost()
{
    d->chooseAndConnect(true);
}

// Collects the input for chooseServerAddress() and acts on its answer. socketError() passes false
// after the resumption address failed: the usual addresses are then used, but the ability to
// resume is not given up, so the old session may still be resumed through one of them.
void LoquoOutgoingClientPrivate::chooseAndConnect(bool useResumeAddress)
{
    AddressChoiceInput input;
    if (useResumeAddress) {
        input.resumption = { c2sStreamManager.canResume(), c2sStreamManager.resumeHost(),
                             c2sStreamManager.resumePort() };
    }
    input.host = configuration.host();
    input.port = configuration.port();
    input.domain = configuration.domain();
    input.directTls = requiresDirectTls();
    input.tlsAvailable = QSslSocket::supportsSsl();

    connectingToResumeAddress = false;
    auto choice = chooseServerAddress(input);
    if (auto *address = std::get_if<ServerAddress>(&choice)) {
        // A single address can also be the configured host, so the condition is tested again. Only
        // for the resumption address may socketError() start the choice over.
        connectingToResumeAddress = input.resumption.canResume && input.resumption.hasAddress();
        connectToHost(*address);
    } else if (auto *addresses = std::get_if<std::vector<ServerAddress>>(&choice)) {
        connectToAddressList(std::move(*addresses));
    } else if (auto *lookup = std::get_if<SrvLookupNeeded>(&choice)) {
        lookUpAndConnect(lookup->withDirectTls);
    } else {
        // No connection was started, so this error is not followed by a disconnection.
        const auto &error = std::get<AddressChoiceError>(choice);
        setError(error.text, error.error);
    }
}

/*!
    Closes the stream so that it cannot be resumed; the socket's disconnection ends the session.
*/
void LoquoOutgoingClient::disconnectFromHost()
{
    // Closed on purpose: a login still running is no failure to report.
    d->refusedTokenFailure.reset();
    d->endStream();
}

bool LoquoOutgoingClient::isAuthenticated() const
{
    // Turns true with the successful login, before the session is open, and false when the socket
    // disconnects.
    return d->authenticated;
}

bool LoquoOutgoingClient::isConnected() const
{
    // A socket that is still negotiating does not count as connected; openSession() has to have
    // run as well.
    return d->socket.isConnected() && d->sessionStarted;
}

QSslSocket *LoquoOutgoingClient::socket() const
{
    return d->socket.socket();
}

LoquoConfiguration &LoquoOutgoingClient::configuration()
{
    return d->configuration;
}

/*!
    Sends an IQ request and tracks its answer, which must come from the IQ's addressee (the own
    bare JID when it has none). The task ends with the answer element or an error; a request also
    ends with "IQ has been cancelled." when the stream ends without resumption.
*/
LoquoTask<LoquoOutgoingClient::IqResult> LoquoOutgoingClient::sendIq(LoquoIq &&iq)
{
    // Worked out before the IQ is moved into the call, after which it must not be read any more.
    const QString expectedSender = iq.to().isEmpty() ? d->configuration.jidBare() : iq.to();
    return d->iqManager.sendIq(std::move(iq), expectedSender);
}

bool LoquoOutgoingClient::handleIqResponse(const QDomElement &element)
{
    return d->iqManager.handleStanza(element);
}

// Returns -1 when no error has occurred yet, and also when the last one was a socket or timeout
// error, which has no stanza condition.
int LoquoOutgoingClient::xmppStreamError() const
{
    if (!d->lastError)
        return -1;
    if (const auto *condition = std::get_if<LoquoStanza::Error::Condition>(&d->lastError->legacyError))
        return int(*condition);
    return -1;
}

// Like the accessors below, returns a part owned by the private object; the reference must not
// outlive this client.
XmppSocket &LoquoOutgoingClient::xmppSocket() const
{
    return d->socket;
}

StreamAckManager &LoquoOutgoingClient::streamAckManager() const
{
    return d->streamAckManager;
}

OutgoingIqManager &LoquoOutgoingClient::iqManager() const
{
    return d->iqManager;
}

C2sStreamManager &LoquoOutgoingClient::c2sStreamManager() const
{
    return d->c2sStreamManager;
}

CarbonManager &LoquoOutgoingClient::carbonManager() const
{
    return d->carbonManager;
}

CsiManager &LoquoOutgoingClient::csiManager() const
{
    return d->csiManager;
}

/*!
    Forgets everything that belongs to the current account: whether its stream can be resumed
    and where, its pending IQ requests and the packets still queued for it. The client calls
    this before it connects with another account.
*/
void LoquoOutgoingClient::resetAccountState()
{
    // Makes the old stream impossible to resume, and the next line forgets its address. Otherwise
    // the next connection would be directed to the server of the previous account.
    d->c2sStreamManager.onStreamClosed();
    d->c2sStreamManager.setResumeAddress({});
    // The queue is emptied before the requests are cancelled, so that no request of the old
    // account goes out after its caller was told of the cancellation.
    d->streamAckManager.resetCache();
    d->iqManager.cancelAll();
}

void LoquoOutgoingClient::_q_socketDisconnected()
{
    d->socketDisconnected();
}

void LoquoOutgoingClient::socketError(QAbstractSocket::SocketError error)
{
    d->socketError(error);
}

void LoquoOutgoingClient::socketSslErrors(const QList<QSslError> &errors)
{
    d->socketSslErrors(errors);
}

#include "moc_loquooutgoingclient.cpp"
