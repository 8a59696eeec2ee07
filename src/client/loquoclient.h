// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCLIENT_H
#define LOQUOCLIENT_H

#include <loquo_export.h>

#include "loquoclientextension.h"
#include "loquoerror.h"
#include "loquoglobal.h"
#include "loquoiq.h"
#include "loquologgable.h"
#include "loquopacket.h"
#include "loquopresence.h"
#include "loquosendstanzaparams.h"
#include "loquostanza.h"
#include "loquotask.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QSslError>
#include <QtXml/QDomElement>

#include <memory>
#include <optional>
#include <variant>

class LoquoClientPrivate;
class LoquoConfiguration;
class LoquoE2eeExtension;
class LoquoLogger;
class LoquoMessage;
class LoquoNonza;
class LoquoOutgoingClient;

namespace Loquo::Private {
// Declared only by name, which is enough for the slot that takes it by const reference; the
// definition stays out of this public header.
struct SessionBegin;
}

// The extensions form one ordered list, and that order decides both who sees a received element
// first and what extensionByType() finds. An element is offered down the list until one extension
// takes it, so later ones don't see it. The list and the remaining state live in
// LoquoClientPrivate, which keeps them out of the public class layout.
class LOQUO_EXPORT LoquoClient : public LoquoLoggable
{
    Q_OBJECT
    Q_PROPERTY(LoquoLogger *logger READ logger WRITE setLogger NOTIFY loggerChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum State {
        DisconnectedState = 0,
        ConnectingState = 1,
        ConnectedState = 2,
    };
    Q_ENUM(State)

    enum Error {
        NoError = 0,
        SocketError = 1,
        KeepAliveError = 2,
        XmppStreamError = 3,
    };
    Q_ENUM(Error)

    enum InitialExtensions {
        WithoutExtensions = 0,
        WithDefaultExtensions = 1,
    };
    Q_ENUM(InitialExtensions)

    enum StreamManagementState {
        WithoutStreamManagement = 0,
        NewManagedStream = 1,
        ResumedManagedStream = 2,
    };
    Q_ENUM(StreamManagementState)

    using IqResult = std::variant<QDomElement, LoquoError>;
    using EmptyResult = std::variant<Loquo::Success, LoquoError>;

    explicit LoquoClient(InitialExtensions initialExtensions, QObject *parent = nullptr);
    explicit LoquoClient(QObject *parent = nullptr);
    // Has to be defined where LoquoClientPrivate is complete, because destroying the unique_ptr
    // deletes it; an inline default here would not compile for code that sees only the forward
    // declaration.
    ~LoquoClient() override;

    bool addExtension(LoquoClientExtension *extension);
    // The position sets precedence: with A and B registered, inserting X at index 1 gives A, X, B,
    // so X is offered elements before B does.
    bool insertExtension(int index, LoquoClientExtension *extension);
    bool removeExtension(LoquoClientExtension *extension);
    QList<LoquoClientExtension *> extensions() const;

    // The first registered extension of class T, or null.
    template<typename T>
    T *extensionByType() const
    {
        // Returns the earliest match, and subclasses of T match too: if a subclass of T precedes a
        // plain T, the subclass instance is returned. An extension looking up another from
        // onRegistered() gets null for one that is registered later, so callers must check the
        // result.
        for (LoquoClientExtension *extension : extensionList()) {
            if (auto *typed = qobject_cast<T *>(extension))
                return typed;
        }
        return nullptr;
    }

    LoquoE2eeExtension *encryptionExtension() const;
    void setEncryptionExtension(LoquoE2eeExtension *extension);

    bool isAuthenticated() const;
    bool isConnected() const;
    State state() const;
    StreamManagementState streamManagementState() const;

    bool isActive() const;
    void setActive(bool active);

    LoquoPresence clientPresence() const;
    void setClientPresence(const LoquoPresence &presence);

    LoquoConfiguration &configuration();

    LoquoLogger *logger() const;
    void setLogger(LoquoLogger *logger);

    QAbstractSocket::SocketError socketError();
    QString socketErrorString() const;
    int xmppStreamError();
    void setIgnoredStreamErrors(const QList<Loquo::StreamError> &errors);

    LoquoOutgoingClient *stream() const;

    LoquoTask<LoquoSendResult> send(LoquoStanza &&stanza, const std::optional<LoquoSendStanzaParams> &params = {});
    LoquoTask<LoquoSendResult> sendSensitive(LoquoStanza &&stanza,
                                             const std::optional<LoquoSendStanzaParams> &params = {});
    // The metadata has no default, so a caller without any must pass std::nullopt explicitly.
    LoquoTask<LoquoSendResult> reply(LoquoStanza &&stanza, const std::optional<LoquoE2eeMetadata> &e2eeMetadata,
                                     const std::optional<LoquoSendStanzaParams> &params = {});
    // The task yields either the response element or a LoquoError; test which alternative is held
    // before std::get, which throws on the wrong one.
    LoquoTask<IqResult> sendIq(LoquoIq &&iq, const std::optional<LoquoSendStanzaParams> &params = {});
    LoquoTask<IqResult> sendSensitiveIq(LoquoIq &&iq, const std::optional<LoquoSendStanzaParams> &params = {});
    LoquoTask<EmptyResult> sendGenericIq(LoquoIq &&iq, const std::optional<LoquoSendStanzaParams> &params = {});

    // An element passed with metadata reaches only the two-argument handleStanza(); the
    // element-only form is tried just when the optional is empty.
    void injectIq(const QDomElement &element, const std::optional<LoquoE2eeMetadata> &e2eeMetadata);
    void injectMessage(LoquoMessage &&message);

Q_SIGNALS:
    void connected();
    void disconnected();
    void error(LoquoClient::Error error);
    void errorOccurred(const LoquoError &error);
    void loggerChanged(LoquoLogger *logger);
    void messageReceived(const LoquoMessage &message);
    void presenceReceived(const LoquoPresence &presence);
    void iqReceived(const LoquoIq &iq);
    void sslErrors(const QList<QSslError> &errors);
    // The enum is written with its class name because moc records parameter types as text, and
    // string-based connections compare that text.
    void stateChanged(LoquoClient::State state);
    void credentialsChanged();

public Q_SLOTS:
    void connectToServer(const LoquoConfiguration &configuration, const LoquoPresence &initialPresence);
    void connectToServer(const LoquoConfiguration &configuration);
    void connectToServer(const QString &jid, const QString &password);
    void disconnectFromServer();
    bool sendPacket(const LoquoNonza &nonza);
    void sendMessage(const QString &bareJid, const QString &message);

private Q_SLOTS:
    // The result travels back through the reference, so this slot needs a direct connection; a
    // queued call could not answer the emitter.
    void _q_elementReceived(const QDomElement &element, bool &handled);
    void _q_reconnect();
    void _q_socketStateChanged(QAbstractSocket::SocketState state);
    void _q_streamConnected(const Loquo::Private::SessionBegin &session);
    void _q_streamDisconnected();

private:
    // Lets the extensionByType() template read the list from this header, where LoquoClientPrivate
    // is incomplete and its members can't be reached.
    const QList<LoquoClientExtension *> &extensionList() const;

    friend class LoquoClientPrivate;
    // The const fixes the pointer, not the object behind it, so const methods can still modify the
    // private state.
    const std::unique_ptr<LoquoClientPrivate> d;
};

#endif // LOQUOCLIENT_H
