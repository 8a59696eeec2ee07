// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOOUTGOINGCLIENT_P_H
#define LOQUOOUTGOINGCLIENT_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquooutgoingclient.h"

#include "loquobindmanager_p.h"
#include "loquoc2sstreammanager_p.h"
#include "loquocarbonmanager_p.h"
#include "loquocsimanager_p.h"
#include "loquofasttokenmanager_p.h"
#include "loquopingmanager_p.h"
#include "loquosasl2manager_p.h"
#include "loquoconfiguration.h"
#include "loquoelementhandler_p.h"
#include "loquooutgoingiqmanager_p.h"
#include "loquosaslmanager_p.h"
#include "loquostreammanagement_p.h"
#include "loquoxmppsocket_p.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QDomElement;
class LoquoStreamFeatures;

namespace Loquo::Private {

struct StreamErrorElement;

struct SessionBegin {
    bool smEnabled = false;
    bool smResumed = false;
    bool bind2Used = false;
    bool fastTokenChanged = false;
    int authenticationMethod = 1; // 0 jabber:iq:auth, 1 SASL, 2 SASL 2
};

struct SessionEnd {
    bool smCanResume = false;
};

// Waits for the server's "proceed" to a STARTTLS request.
class LOQUO_AUTOTEST_EXPORT StarttlsManager
{
public:
    LoquoTask<void> task() const { return m_promise.task(); }
    HandleElementResult handleElement(const QDomElement &element);

private:
    LoquoPromise<void> m_promise;
};

// Where a resumable stream can be resumed.
struct StreamResumption {
    bool canResume = false;
    QString host;
    quint16 port = 0;

    bool hasAddress() const { return !host.isEmpty() && port != 0; }
};

// Address choice without side effects.
struct AddressChoiceInput {
    StreamResumption resumption;
    QString host;
    int port = 0;
    QString domain;
    bool directTls = false;
    bool tlsAvailable = true;
};

struct SrvLookupNeeded {
    bool withDirectTls; // also ask for "xmpps-client"
};

struct AddressChoiceError {
    QString text;
    QAbstractSocket::SocketError error;
};

using AddressChoice = std::variant<ServerAddress, std::vector<ServerAddress>, SrvLookupNeeded, AddressChoiceError>;

LOQUO_AUTOTEST_EXPORT AddressChoice chooseServerAddress(const AddressChoiceInput &input);
// Domain on 5223 with TLS, then 5222 with TCP.
LOQUO_AUTOTEST_EXPORT std::vector<ServerAddress> fallbackServerAddresses(const QString &domain);

// One SRV record as the resolver gives it.
struct SrvRecord {
    QString target;
    quint16 port = 0;
};

using SrvLookupResult = std::variant<std::vector<SrvRecord>, LoquoError>;
using AddressLookupResult = std::variant<std::vector<ServerAddress>, LoquoError>;

// Answers one SRV query for the full name ("_xmpp-client._tcp.example.org"); objects it creates
// are children of context. The default one asks the system resolver through QDnsLookup.
using SrvResolver = std::function<LoquoTask<SrvLookupResult>(const QString &name, QObject *context)>;

LOQUO_AUTOTEST_EXPORT LoquoTask<SrvLookupResult> lookupSrvWithDns(const QString &name, QObject *context);

// The "xmpps-client" addresses (TLS) before the "xmpp-client" ones (TCP); the error of the
// "xmpp-client" look-up when both failed.
LOQUO_AUTOTEST_EXPORT AddressLookupResult combineSrvResults(AddressLookupResult &&directTls, AddressLookupResult &&tcp);

} // namespace Loquo::Private

class LOQUO_AUTOTEST_EXPORT LoquoOutgoingClientPrivate
{
public:
    using ElementHandler = std::variant<std::monostate,
                                        std::unique_ptr<Loquo::Private::StarttlsManager>,
                                        std::unique_ptr<Loquo::Private::NonSaslAuthManager>,
                                        std::unique_ptr<Loquo::Private::SaslManager>,
                                        std::unique_ptr<Loquo::Private::Sasl2Manager>,
                                        Loquo::Private::C2sStreamManager *,
                                        std::unique_ptr<Loquo::Private::BindManager>>;

    struct LastError {
        QString text;
        LoquoOutgoingClient::ConnectionError details;
        std::variant<QAbstractSocket::SocketError, Loquo::TimeoutError, LoquoStanza::Error::Condition> legacyError;
    };

    struct Redirect {
        QString host;
        quint16 port = 0;
    };

    explicit LoquoOutgoingClientPrivate(LoquoOutgoingClient *q);
    ~LoquoOutgoingClientPrivate();

    static LoquoOutgoingClientPrivate *get(LoquoOutgoingClient *client) { return client->d.get(); }

    // Addresses and connection
    void connectToHost(const Loquo::Private::ServerAddress &address);
    void connectToAddressList(std::vector<Loquo::Private::ServerAddress> &&addresses);
    void connectToNextAddress();
    void lookUpAndConnect(bool withDirectTls);
    LoquoTask<Loquo::Private::AddressLookupResult> lookupSrvRecords(const QString &service,
                                                                     Loquo::Private::ServerAddress::Kind type);
    void socketDisconnected();
    void socketError(QAbstractSocket::SocketError error);
    void socketSslErrors(const QList<QSslError> &errors);
    void closeSession();

    // Negotiation and routing
    void handleStart();
    void handleStream(const QDomElement &stream);
    void handlePacketReceived(const QDomElement &element);
    Loquo::Private::HandleElementResult handleElement(const QDomElement &element);
    void handleStreamFeatures(const LoquoStreamFeatures &features);
    bool handleStarttls(const LoquoStreamFeatures &features);
    void handleStreamError(const Loquo::Private::StreamErrorElement &error);
    bool handleStanza(const QDomElement &element);
    void handleAuthenticationResult(std::variant<Loquo::Success, Loquo::Private::AuthenticationFailure> &&result);
    void startNonSaslAuth();
    void startResourceBinding();
    void startSasl2Auth(const Loquo::Private::Sasl2::StreamFeature &feature);
    void handleSasl2Result(Loquo::Private::Sasl2Manager::Result &&result, const Loquo::Private::Sasl2::StreamFeature &feature,
                           bool usedFastToken);
    void startSmResume();
    void startSmEnable();
    void throwKeepAliveError();
    void chooseAndConnect(bool useResumeAddress);
    void openSession();
    void setError(const QString &text, const LoquoOutgoingClient::ConnectionError &details,
                  std::optional<LoquoClient::Error> oldError = std::nullopt);
    void giveUpResumption();
    void closeStream();
    // Gives up resumption and closes the stream.
    void endStream();
    void failStream(const QString &warning);
    bool isStreamEncrypted() const;
    bool requiresTls() const;
    bool requiresDirectTls() const;

    template<typename Handler>
    Handler &setElementHandler(std::unique_ptr<Handler> &&handler)
    {
        auto &stored = *handler;
        replaceElementHandler(ElementHandler(std::move(handler)));
        return stored;
    }
    void resetElementHandler() { replaceElementHandler(ElementHandler()); }
    void replaceElementHandler(ElementHandler &&handler);

    void log(LoquoLogger::MessageType type, const QString &text);

    LoquoConfiguration configuration;
    std::optional<LastError> lastError;
    Loquo::Private::XmppSocket socket;
    Loquo::Private::StreamAckManager streamAckManager;
    Loquo::Private::OutgoingIqManager iqManager;

    std::vector<Loquo::Private::ServerAddress> serverAddresses;
    std::size_t nextServerAddressIndex = 0;
    bool connectNextOnDisconnect = false;
    // Whether the address being connected is direct TLS.
    bool directTlsAddress = false;

    QString streamId;
    QString streamFrom;
    QString streamVersion;

    std::optional<Redirect> redirect;

    bool authenticated = false;
    bool bindAvailable = false;
    bool sessionStarted = false;
    int authenticationMethod = 1;

    ElementHandler elementHandler;
    // Handlers replaced while an element is being handled: their handleElement may still be on
    // the stack, so they die once it returns.
    std::vector<ElementHandler> retiredHandlers;
    int handlingDepth = 0;
    quint64 handlerGeneration = 0;

    // Enables and resumes stream management and keeps whether and where the stream can be resumed.
    Loquo::Private::C2sStreamManager c2sStreamManager;
    // The Bind 2 result of the last SASL 2 success, until the session opens.
    std::optional<Loquo::Private::Bind2Bound> bind2Bound;
    Loquo::Private::FastTokenManager fastTokenManager;
    Loquo::Private::CarbonManager carbonManager;
    Loquo::Private::CsiManager csiManager;
    Loquo::Private::PingManager pingManager;
    // The attempt under way goes to the resume address; when it fails the normal choice follows.
    bool connectingToResumeAddress = false;
    // The refusal of a FAST token while the password login that followed it on the same stream
    // runs: reported when the stream ends before that login finishes.
    std::optional<Loquo::Private::AuthenticationFailure> refusedTokenFailure;

    Loquo::Private::SrvResolver srvResolver = &Loquo::Private::lookupSrvWithDns;

    LoquoOutgoingClient *const q;
};

#endif // LOQUOOUTGOINGCLIENT_P_H
