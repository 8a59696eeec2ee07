// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoclient.h"

#include "loquoclient_p.h"
#include "loquoclientextension.h"
#include "loquoconfiguration.h"
#include "loquoe2eeextension.h"
#include "loquologgable_p.h"
#include "loquologger.h"
#include "loquomessage.h"
#include "loquomessagehandler.h"
#include "loquooutgoingclient.h"
#include "loquoc2sstreammanager_p.h"
#include "loquooutgoingclient_p.h"
#include "loquocsimanager_p.h"
#include "loquoreconnection_p.h"
#include "loquostreammanagement_p.h"

#include "loquoasync_p.h"
#include "loquoutils_p.h"

#include <QtNetwork/QSslSocket>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;

namespace {

// Serialises a message with only its public part, as an encrypted message goes on the wire.
QByteArray serializePublicPart(const LoquoMessage &message)
{
    return Loquo::Private::serializeXml(&message, [](const void *object, QXmlStreamWriter *writer) {
        static_cast<const LoquoMessage *>(object)->toXml(writer, Loquo::ScePublic);
    });
}

LoquoError encryptionStepError(const QString &description)
{
    return LoquoError { description, Loquo::SendError::EncryptionError };
}

} // namespace

LoquoClientPrivate::LoquoClientPrivate(LoquoClient *q)
    : q(q)
{
}

QStringList LoquoClientPrivate::discoveryFeatures()
{
    return {
        u"jabber:x:data"_s,
        u"http://jabber.org/protocol/rsm"_s,
        u"jabber:x:oob"_s,
        u"http://jabber.org/protocol/xhtml-im"_s,
        u"http://jabber.org/protocol/chatstates"_s,
        u"http://jabber.org/protocol/caps"_s,
        u"jabber:x:conference"_s,
        u"urn:xmpp:message-correct:0"_s,
        u"urn:xmpp:chat-markers:0"_s,
        u"urn:xmpp:hints"_s,
        u"urn:xmpp:sid:0"_s,
        u"urn:xmpp:message-attaching:1"_s,
        u"urn:xmpp:eme:0"_s,
        u"urn:xmpp:spoiler:0"_s,
        u"urn:xmpp:fallback:0"_s,
        u"urn:xmpp:reactions:0"_s,
    };
}

void LoquoClientPrivate::onErrorOccurred(const QString &text, const LoquoOutgoingClient::ConnectionError &details,
                                         LoquoClient::Error oldError)
{
    if (const auto *streamError = std::get_if<Loquo::StreamError>(&details);
        streamError && ignoredStreamErrors.contains(*streamError)) {
        return;
    }

    // The timer starts before the signals, so a handler that disconnects stops it again.
    if (stream->configuration().autoReconnectionEnabled()) {
        switch (oldError) {
        case LoquoClient::SocketError:
            if (!receivedConflict)
                reconnectionTimer->start(getNextReconnectTime());
            break;
        case LoquoClient::KeepAliveError:
            reconnectionTimer->start(Loquo::Private::KeepAliveReconnectDelay);
            break;
        case LoquoClient::XmppStreamError:
            if (stream->xmppStreamError() == int(LoquoStanza::Error::Condition::Conflict))
                receivedConflict = true;
            break;
        case LoquoClient::NoError:
            break;
        }
    }

    Q_EMIT q->error(oldError);
    // The payload is the error itself, as its own type.
    std::any payload = std::visit([](const auto &value) { return std::any(value); }, details);
    Q_EMIT q->errorOccurred(LoquoError { text, std::move(payload) });
}

int LoquoClientPrivate::getNextReconnectTime() const
{
    return int(Loquo::Private::reconnectDelay(reconnectionTries).count());
}

bool LoquoClientPrivate::sendPresence()
{
    return q->sendPacket(clientPresence);
}

namespace Loquo::Private {

bool StanzaPipeline::process(const QList<LoquoClientExtension *> &extensions, const QDomElement &element,
                             const std::optional<LoquoE2eeMetadata> &e2eeMetadata)
{
    for (LoquoClientExtension *extension : extensions) {
        if (extension->handleStanza(element, e2eeMetadata))
            return true;
        // An element that arrived encrypted only goes to extensions that look at the metadata.
        if (!e2eeMetadata && extension->handleStanza(element))
            return true;
    }
    return false;
}

bool MessagePipeline::process(LoquoClient *, const QList<LoquoClientExtension *> &extensions, LoquoMessage &&message)
{
    for (LoquoClientExtension *extension : extensions) {
        if (auto *handler = dynamic_cast<LoquoMessageHandler *>(extension); handler && handler->handleMessage(message))
            return true;
    }
    return false;
}

bool MessagePipeline::process(LoquoClient *client, const QList<LoquoClientExtension *> &extensions,
                              LoquoE2eeExtension *e2eeExtension, const QDomElement &element)
{
    if (element.tagName() != u"message")
        return false;

    // A message without encrypted content is read in full even when an encryption extension is
    // set: its public elements (stanza ids, hints, call signalling) are all there is.
    const auto mode = e2eeExtension && e2eeExtension->isEncrypted(element) ? Loquo::ScePublic : Loquo::SceAll;
    LoquoMessage message;
    message.parse(element, mode);
    return process(client, extensions, std::move(message));
}

} // namespace Loquo::Private

/*!
    \class LoquoClient

    The object an application creates to be an XMPP client. It owns the connection to the server
    (stream()), the protocol extensions and a reconnect timer. Received stanzas are offered to the
    extensions in registration order; what none takes arrives as messageReceived(),
    presenceReceived() or iqReceived(). Everything runs on the thread that owns the client.
*/

/*!
    Constructs a client with \a parent. With \l WithDefaultExtensions the client adds its default
    extensions; with \l WithoutExtensions it starts with none.
*/
LoquoClient::LoquoClient(InitialExtensions initialExtensions, QObject *parent)
    : LoquoLoggable(parent),
      d(std::make_unique<LoquoClientPrivate>(this))
{
    d->stream = new LoquoOutgoingClient(this);

    connect(d->stream, &LoquoOutgoingClient::elementReceived, this, &LoquoClient::_q_elementReceived);
    connect(d->stream, &LoquoOutgoingClient::messageReceived, this, &LoquoClient::messageReceived);
    connect(d->stream, &LoquoOutgoingClient::presenceReceived, this, &LoquoClient::presenceReceived);
    connect(d->stream, &LoquoOutgoingClient::iqReceived, this, &LoquoClient::iqReceived);
    connect(d->stream, &LoquoOutgoingClient::sslErrors, this, &LoquoClient::sslErrors);
    connect(d->stream->socket(), &QAbstractSocket::stateChanged, this, &LoquoClient::_q_socketStateChanged);
    connect(d->stream, &LoquoOutgoingClient::connected, this, &LoquoClient::_q_streamConnected);
    connect(d->stream, &LoquoOutgoingClient::disconnected, this, &LoquoClient::_q_streamDisconnected);
    connect(d->stream, &LoquoOutgoingClient::errorOccurred, this,
            [this](const QString &text, const LoquoOutgoingClient::ConnectionError &details,
                   LoquoClient::Error oldError) { d->onErrorOccurred(text, details, oldError); });

    d->reconnectionTimer = new QTimer(this);
    d->reconnectionTimer->setSingleShot(true);
    connect(d->reconnectionTimer, &QTimer::timeout, this, &LoquoClient::_q_reconnect);

    setLogger(LoquoLogger::getLogger());

    // The default extensions (roster, vCard, version, entity time, discovery) are not part of
    // the library yet; both choices start without extensions.
    Q_UNUSED(initialExtensions)
}

/*!
    Constructs a client with \a parent and the default extensions.
*/
LoquoClient::LoquoClient(QObject *parent)
    : LoquoClient(WithDefaultExtensions, parent)
{
}

/*!
    Destroys the client with its connection and extensions. The extensions are deleted after the
    client's own state, without their unregistration hook; their destructors must not use the client.
*/
LoquoClient::~LoquoClient() = default;

/*!
    Registers \a extension at the end of the list. Returns false (with a warning) when it is
    registered already. The client takes ownership.
*/
bool LoquoClient::addExtension(LoquoClientExtension *extension)
{
    return insertExtension(int(d->extensions.size()), extension);
}

/*!
    Registers \a extension at position \a index (0 up to the number of extensions), so that it is
    offered received stanzas before those behind it. Returns false (with a warning) when it is
    registered already. The client takes ownership and calls the extension's registration hook.
*/
bool LoquoClient::insertExtension(int index, LoquoClientExtension *extension)
{
    if (d->extensions.contains(extension)) {
        qWarning("Cannot add extension, it has already been added");
        return false;
    }
    extension->setParent(this);
    d->extensions.insert(qBound(0, index, int(d->extensions.size())), extension);
    extension->setClient(this);
    return true;
}

/*!
    Unregisters and deletes \a extension. Returns false (with a warning) when it was never added.
*/
bool LoquoClient::removeExtension(LoquoClientExtension *extension)
{
    if (!d->extensions.contains(extension)) {
        qWarning("Cannot remove extension, it was never added");
        return false;
    }
    d->extensions.removeAll(extension);
    extension->setClient(nullptr);
    delete extension;
    return true;
}

/*!
    Returns the registered extensions in the order they are offered received stanzas.
*/
QList<LoquoClientExtension *> LoquoClient::extensions() const
{
    return d->extensions;
}

const QList<LoquoClientExtension *> &LoquoClient::extensionList() const
{
    return d->extensions;
}

/*!
    Returns the end-to-end encryption extension, or null.
*/
LoquoE2eeExtension *LoquoClient::encryptionExtension() const
{
    return d->encryptionExtension;
}

/*!
    Sets the end-to-end encryption extension to \a extension; null switches encryption off. The
    client does not take ownership.
*/
void LoquoClient::setEncryptionExtension(LoquoE2eeExtension *extension)
{
    d->encryptionExtension = extension;
}

/*!
    Returns whether the stream is authenticated.
*/
bool LoquoClient::isAuthenticated() const
{
    return d->stream->isAuthenticated();
}

/*!
    Returns whether the stream is established.
*/
bool LoquoClient::isConnected() const
{
    return d->stream->isConnected();
}

/*!
    Returns the state of the client.
*/
LoquoClient::State LoquoClient::state() const
{
    if (d->stream->isConnected())
        return ConnectedState;
    const auto socketState = d->stream->socket()->state();
    if (socketState != QAbstractSocket::UnconnectedState && socketState != QAbstractSocket::ClosingState)
        return ConnectingState;
    return DisconnectedState;
}

/*!
    Returns whether stream management is enabled and whether the session resumed the previous one.
*/
LoquoClient::StreamManagementState LoquoClient::streamManagementState() const
{
    const auto &streamManagement = d->stream->c2sStreamManager();
    if (!streamManagement.isStreamManagementEnabled())
        return WithoutStreamManagement;
    return streamManagement.isStreamResumed() ? ResumedManagedStream : NewManagedStream;
}

/*!
    Returns whether the client tells the server that the user is active (client state
    indication); true until setActive() says otherwise.
*/
bool LoquoClient::isActive() const
{
    return d->stream->csiManager().state() == Loquo::Private::CsiManager::Active;
}

/*!
    Tells the server whether the user is active, so that it may hold back unimportant traffic
    while not. The state lasts across reconnections; it is sent when the server supports client
    state indication, at once when connected, else when the next session opens.
*/
void LoquoClient::setActive(bool active)
{
    d->stream->csiManager().setState(active ? Loquo::Private::CsiManager::Active : Loquo::Private::CsiManager::Inactive);
}

/*!
    Returns the presence the client sends after every new session.
*/
LoquoPresence LoquoClient::clientPresence() const
{
    return d->clientPresence;
}

/*!
    Sets the presence of the client to \a presence and sends it when connected. An unavailable
    presence disconnects; an available one while disconnected connects with the current
    configuration.
*/
void LoquoClient::setClientPresence(const LoquoPresence &presence)
{
    d->clientPresence = presence;

    if (presence.type() == LoquoPresence::Unavailable) {
        d->reconnectionTimer->stop();
        if (isConnected())
            d->sendPresence();
        d->stream->disconnectFromHost();
    } else if (isConnected()) {
        d->sendPresence();
    } else {
        connectToServer(configuration(), presence);
    }
}

/*!
    Returns the configuration of the connection. The FAST exchange updates its credentials; read
    them after credentialsChanged().
*/
LoquoConfiguration &LoquoClient::configuration()
{
    return d->stream->configuration();
}

/*!
    Returns the logger; the process-wide default logger unless another was set. Not owned.
*/
LoquoLogger *LoquoClient::logger() const
{
    return d->logger;
}

/*!
    Sends the log lines of the client, its connection and its extensions to \a logger (not owned);
    null drops them.
*/
void LoquoClient::setLogger(LoquoLogger *logger)
{
    if (logger == d->logger)
        return;

    Loquo::Private::switchLogger(this, d->logger, logger);
    d->logger = logger;
    Q_EMIT loggerChanged(logger);
}

/*!
    Returns the last error of the socket.
*/
QAbstractSocket::SocketError LoquoClient::socketError()
{
    return d->stream->socket()->error();
}

/*!
    Returns the text of the last error of the socket.
*/
QString LoquoClient::socketErrorString() const
{
    return d->stream->socket()->errorString();
}

/*!
    Returns the stanza error condition of the last stream error, or -1.
*/
int LoquoClient::xmppStreamError()
{
    return d->stream->xmppStreamError();
}

/*!
    Sets the stream errors that are neither reported nor acted on to \a errors.
*/
void LoquoClient::setIgnoredStreamErrors(const QList<Loquo::StreamError> &errors)
{
    d->ignoredStreamErrors = errors;
}

/*!
    Returns the connection to the server; owned by the client.
*/
LoquoOutgoingClient *LoquoClient::stream() const
{
    return d->stream;
}

/*!
    Sends \a stanza unencrypted. The task finishes once the bytes are written, or with stream
    management once the server acknowledged the stanza. \a params is not used.
*/
LoquoTask<LoquoSendResult> LoquoClient::send(LoquoStanza &&stanza, const std::optional<LoquoSendStanzaParams> &params)
{
    Q_UNUSED(params)
    return d->stream->streamAckManager().send(LoquoPacket(stanza, LoquoPromise<LoquoSendResult>()));
}

/*!
    Sends \a stanza end-to-end encrypted by the encryption extension with \a params when it is a
    message or an IQ and an encryption extension is set; otherwise as send() does. When the
    encryption fails, nothing is sent and the task finishes with the extension's error.
*/
LoquoTask<LoquoSendResult> LoquoClient::sendSensitive(LoquoStanza &&stanza,
                                                      const std::optional<LoquoSendStanzaParams> &params)
{
    auto *message = dynamic_cast<LoquoMessage *>(&stanza);
    auto *iq = message ? nullptr : dynamic_cast<LoquoIq *>(&stanza);
    if (!d->encryptionExtension || (!message && !iq))
        return send(std::move(stanza));

    LoquoPromise<LoquoSendResult> promise;
    auto task = promise.task();
    if (message) {
        d->encryptionExtension->encryptMessage(std::move(*message), params)
            .then(this, [this, promise](LoquoE2eeExtension::MessageEncryptResult &&result) mutable {
                if (auto *error = std::get_if<LoquoError>(&result))
                    return promise.finish(std::move(*error));
                const auto &encrypted = *std::get<std::unique_ptr<LoquoMessage>>(result);
                d->stream->streamAckManager().send(
                    LoquoPacket(serializePublicPart(encrypted), true, std::move(promise)));
            });
    } else {
        d->encryptionExtension->encryptIq(std::move(*iq), params)
            .then(this, [this, promise](LoquoE2eeExtension::IqEncryptResult &&result) mutable {
                if (auto *error = std::get_if<LoquoError>(&result))
                    return promise.finish(std::move(*error));
                const auto &encrypted = *std::get<std::unique_ptr<LoquoIq>>(result);
                d->stream->streamAckManager().send(LoquoPacket(encrypted, std::move(promise)));
            });
    }
    return task;
}

/*!
    Sends an answer: encrypted with sendSensitive() when the request arrived encrypted
    (\a e2eeMetadata holds a value), else plainly with send().
*/
LoquoTask<LoquoSendResult> LoquoClient::reply(LoquoStanza &&stanza,
                                              const std::optional<LoquoE2eeMetadata> &e2eeMetadata,
                                              const std::optional<LoquoSendStanzaParams> &params)
{
    if (e2eeMetadata)
        return sendSensitive(std::move(stanza), params);
    return send(std::move(stanza));
}

/*!
    Writes \a nonza and returns whether the socket took the bytes. With stream management a stanza
    is kept for resending even when this returns false.
*/
bool LoquoClient::sendPacket(const LoquoNonza &nonza)
{
    return d->stream->streamAckManager().sendPacketCompat(LoquoPacket(nonza, LoquoPromise<LoquoSendResult>()));
}

/*!
    Sends the IQ request \a iq unencrypted and returns the task of its answer: the result element,
    or an error (the peer's error answer carries its LoquoStanza::Error). A request ends with
    "IQ has been cancelled." when the session ends without resumption. \a params is not used.
*/
LoquoTask<LoquoClient::IqResult> LoquoClient::sendIq(LoquoIq &&iq, const std::optional<LoquoSendStanzaParams> &params)
{
    Q_UNUSED(params)
    return d->stream->sendIq(std::move(iq));
}

/*!
    Sends the IQ request \a iq encrypted by the encryption extension with \a params, when one is
    set, and decrypts the answer; without one it does what sendIq() does.
*/
LoquoTask<LoquoClient::IqResult> LoquoClient::sendSensitiveIq(LoquoIq &&iq,
                                                              const std::optional<LoquoSendStanzaParams> &params)
{
    if (!d->encryptionExtension)
        return sendIq(std::move(iq));

    LoquoPromise<IqResult> promise;
    auto task = promise.task();
    d->encryptionExtension->encryptIq(std::move(iq), params)
        .then(this, [this, promise](LoquoE2eeExtension::IqEncryptResult &&result) mutable {
            if (auto *error = std::get_if<LoquoError>(&result))
                return promise.finish(std::move(*error));

            d->stream->sendIq(std::move(*std::get<std::unique_ptr<LoquoIq>>(result)))
                .then(this, [this, promise](IqResult &&answer) mutable {
                    if (auto *error = std::get_if<LoquoError>(&answer))
                        return promise.finish(std::move(*error));

                    const QDomElement element = std::get<QDomElement>(answer);
                    const QString type = element.attribute(u"type"_s);
                    if (element.tagName() != u"iq" || (type != u"result" && type != u"error"))
                        return promise.finish(encryptionStepError(u"Invalid IQ response received."_s));
                    // The extension may have been removed while the request was on its way.
                    if (!d->encryptionExtension)
                        return promise.finish(encryptionStepError(u"No decryption extension found."_s));

                    d->encryptionExtension->decryptIq(element).then(
                        this, [promise, element](LoquoE2eeExtension::IqDecryptResult &&decrypted) mutable {
                            if (auto *decryptedElement = std::get_if<QDomElement>(&decrypted))
                                promise.finish(std::move(*decryptedElement));
                            else if (std::holds_alternative<LoquoE2eeExtension::NotEncrypted>(decrypted))
                                promise.finish(element);
                            else
                                promise.finish(std::get<LoquoError>(std::move(decrypted)));
                        });
                });
        });
    return task;
}

/*!
    Sends the IQ request \a iq as sendIq() does and finishes with Loquo::Success for any result
    answer, or with the error. For requests whose answer carries nothing the caller needs.
*/
LoquoTask<LoquoClient::EmptyResult> LoquoClient::sendGenericIq(LoquoIq &&iq,
                                                               const std::optional<LoquoSendStanzaParams> &params)
{
    return Loquo::Private::chainIq<LoquoIq>(sendIq(std::move(iq), params), this,
                                            [](LoquoIq &&) { return Loquo::Success(); });
}

/*!
    Hands the IQ \a element, typically one just decrypted with its \a e2eeMetadata, to the
    extensions. A get or set request that none takes is answered with a feature-not-implemented
    error, encrypted when the request was.
*/
void LoquoClient::injectIq(const QDomElement &element, const std::optional<LoquoE2eeMetadata> &e2eeMetadata)
{
    if (element.tagName() != u"iq")
        return;
    if (Loquo::Private::StanzaPipeline::process(d->extensions, element, e2eeMetadata))
        return;

    const QString type = element.attribute(u"type"_s);
    if (type != u"get" && type != u"set")
        return;

    LoquoIq iq(LoquoIq::Type::Error);
    iq.setTo(element.attribute(u"from"_s));
    iq.setId(element.attribute(u"id"_s));
    const QString text = e2eeMetadata ? u"Feature not implemented or not supported with end-to-end encryption."_s
                                      : u"Feature not implemented."_s;
    iq.setError(LoquoStanza::Error(LoquoStanza::Error::Type::Cancel,
                                   LoquoStanza::Error::Condition::FeatureNotImplemented, text));
    if (e2eeMetadata)
        sendSensitive(std::move(iq));
    else
        send(std::move(iq));
}

/*!
    Hands \a message, typically one just decrypted or taken out of a carbon copy, to the message
    handlers; when none takes it, messageReceived() is emitted.
*/
void LoquoClient::injectMessage(LoquoMessage &&message)
{
    const LoquoMessage copy = message;
    if (!Loquo::Private::MessagePipeline::process(this, d->extensions, std::move(message)))
        Q_EMIT messageReceived(copy);
}

/*!
    Connects with \a configuration and announces \a initialPresence once the session starts.
    Connecting as another account than before fails whatever was still queued for the previous
    one, forgets its resumable stream and cancels its pending IQ requests.
*/
void LoquoClient::connectToServer(const LoquoConfiguration &configuration, const LoquoPresence &initialPresence)
{
    // Nothing of the previous account may reach the new one: neither its queued stanzas, nor its
    // stream resumed under the new login, nor answers to its requests.
    if (d->stream->configuration().jidBare() != configuration.jidBare())
        d->stream->resetAccountState();

    d->stream->configuration() = configuration;
    d->clientPresence = initialPresence;
    d->stream->connectToHost();
}

/*!
    Connects with \a configuration and an available presence.
*/
void LoquoClient::connectToServer(const LoquoConfiguration &configuration)
{
    connectToServer(configuration, LoquoPresence());
}

/*!
    Connects to the account \a jid with \a password and the default settings.
*/
void LoquoClient::connectToServer(const QString &jid, const QString &password)
{
    LoquoConfiguration configuration;
    configuration.setJid(jid);
    configuration.setPassword(password);
    connectToServer(configuration, LoquoPresence());
}

/*!
    Sends an unavailable presence with the status "Logged out" when connected and closes the
    stream so that it cannot be resumed. No reconnection follows.
*/
void LoquoClient::disconnectFromServer()
{
    d->reconnectionTimer->stop();

    d->clientPresence.setType(LoquoPresence::Unavailable);
    d->clientPresence.setStatusText(u"Logged out"_s);
    if (isConnected())
        d->sendPresence();

    d->stream->disconnectFromHost();
}

/*!
    Sends the chat message \a message to \a bareJid.
*/
void LoquoClient::sendMessage(const QString &bareJid, const QString &message)
{
    sendPacket(LoquoMessage(QString(), bareJid, message, QString()));
}

void LoquoClient::_q_elementReceived(const QDomElement &element, bool &handled)
{
    handled = Loquo::Private::StanzaPipeline::process(d->extensions, element, std::nullopt)
        || Loquo::Private::MessagePipeline::process(this, d->extensions, d->encryptionExtension, element);
}

void LoquoClient::_q_reconnect()
{
    if (!configuration().autoReconnectionEnabled())
        return;
    ++d->reconnectionTries;
    Q_EMIT logMessage(LoquoLogger::DebugMessage, u"Reconnecting to server"_s);
    d->stream->connectToHost();
}

void LoquoClient::_q_socketStateChanged(QAbstractSocket::SocketState)
{
    Q_EMIT stateChanged(state());
}

void LoquoClient::_q_streamConnected(const Loquo::Private::SessionBegin &session)
{
    d->receivedConflict = false;
    d->reconnectionTries = 0;

    if (session.fastTokenChanged)
        Q_EMIT credentialsChanged();

    Q_EMIT connected();
    Q_EMIT stateChanged(ConnectedState);

    if (isAuthenticated() && !(session.smEnabled && session.smResumed))
        d->sendPresence();
}

void LoquoClient::_q_streamDisconnected()
{
    Q_EMIT disconnected();
    Q_EMIT stateChanged(DisconnectedState);
}

#include "moc_loquoclient.cpp"
