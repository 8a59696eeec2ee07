// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOOUTGOINGCLIENT_H
#define LOQUOOUTGOINGCLIENT_H

#include <loquo_export.h>

#include "loquoclient.h"
#include "loquoerror.h"
#include "loquoglobal.h"
#include "loquologgable.h"
#include "loquostanza.h"
#include "loquotask.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QSslError>

#include <any>
#include <memory>
#include <variant>

class QDomElement;
class QSslSocket;
class LoquoConfiguration;
class LoquoIq;
class LoquoMessage;
class LoquoPresence;
class LoquoOutgoingClientPrivate;

namespace Loquo::Private {
class C2sStreamManager;
class CarbonManager;
class CsiManager;
class OutgoingIqManager;
class StreamAckManager;
class XmppSocket;
struct SessionBegin;
struct SessionEnd;
} // namespace Loquo::Private

namespace Loquo {

// The server stopped answering keep-alive pings in time.
struct TimeoutError {
};

// Why authentication failed.
struct AuthenticationError {
    enum Type {
        NotAuthorized,
        AccountDisabled,
        CredentialsExpired,
        EncryptionRequired,
        NoSupportedMechanism,
        ProcessingError,
        UnsupportedTasks,
    };

    Type type = NotAuthorized;
    // The text of the server's failure, as received.
    QString text;
    // The received failure element value, or nothing.
    std::any details;
};

// The server refused to bind a resource.
struct BindError {
    LoquoStanza::Error stanzaError;
};

} // namespace Loquo

class LOQUO_EXPORT LoquoOutgoingClient : public LoquoLoggable
{
    Q_OBJECT
public:
    using ConnectionError = std::variant<QAbstractSocket::SocketError,
                                         Loquo::TimeoutError,
                                         Loquo::StreamError,
                                         Loquo::AuthenticationError,
                                         Loquo::BindError>;
    using IqResult = std::variant<QDomElement, LoquoError>;

    explicit LoquoOutgoingClient(QObject *parent = nullptr);
    ~LoquoOutgoingClient() override;

    void connectToHost();
    void disconnectFromHost();
    bool isAuthenticated() const;
    bool isConnected() const;

    QSslSocket *socket() const;
    LoquoConfiguration &configuration();

    LoquoTask<IqResult> sendIq(LoquoIq &&iq);
    bool handleIqResponse(const QDomElement &element);

    // The stanza error condition of the last stream error, or -1.
    int xmppStreamError() const;

    Loquo::Private::XmppSocket &xmppSocket() const;
    Loquo::Private::StreamAckManager &streamAckManager() const;
    Loquo::Private::OutgoingIqManager &iqManager() const;
    Loquo::Private::C2sStreamManager &c2sStreamManager() const;
    Loquo::Private::CarbonManager &carbonManager() const;
    Loquo::Private::CsiManager &csiManager() const;

    // Forgets everything that belongs to the current account: a resumable stream, its pending
    // IQ requests and the packets queued for it.
    void resetAccountState();

Q_SIGNALS:
    void connected(const Loquo::Private::SessionBegin &session);
    void disconnected(const Loquo::Private::SessionEnd &session);
    void errorOccurred(const QString &text, const LoquoOutgoingClient::ConnectionError &details,
                       LoquoClient::Error oldError);
    void elementReceived(const QDomElement &element, bool &handled);
    void presenceReceived(const LoquoPresence &presence);
    void messageReceived(const LoquoMessage &message);
    void iqReceived(const LoquoIq &iq);
    void sslErrors(const QList<QSslError> &errors);

private Q_SLOTS:
    void _q_socketDisconnected();
    void socketError(QAbstractSocket::SocketError error);
    void socketSslErrors(const QList<QSslError> &errors);

private:
    friend class LoquoOutgoingClientPrivate;
    const std::unique_ptr<LoquoOutgoingClientPrivate> d;
};

#endif // LOQUOOUTGOINGCLIENT_H
