// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoserver.h"

#include "loquocrypto_p.h"
#include "loquodialback.h"
#include "loquoincomingclient.h"
#include "loquoincomingserver.h"
#include "loquoiq.h"
#include "loquologgable_p.h"
#include "loquologger.h"
#include "loquooutgoingserver.h"
#include "loquoserverextension.h"
#include "loquoserverplugin.h"
#include "loquoserverstream_p.h"
#include "loquosslserver.h"
#include "loquoutils.h"
#include "loquoutils_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QPluginLoader>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <QtCore/QXmlStreamWriter>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslSocket>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

class LoquoServerPrivate
{
public:
    explicit LoquoServerPrivate(LoquoServer *q);

    void log(LoquoLogger::MessageType type, const QString &text) const;
    void loadExtensions();
    void startExtensions();
    void stopExtensions();
    bool routeData(const QString &to, const QByteArray &data);
    void handleServerElement(const QDomElement &element);
    bool isServedDomain(const QString &jidDomain) const;
    void bounce(const QDomElement &element, QStringView condition);
    bool listen(const QHostAddress &address, quint16 port, bool clients);
    void answerRequest(const QDomElement &element, const QString &from, LoquoStanza::Error::Condition condition);

    QString domain;
    QList<LoquoServerExtension *> extensions;
    QPointer<LoquoLogger> logger;
    LoquoPasswordChecker *passwordChecker = nullptr;
    QSet<LoquoIncomingClient *> incomingClients;
    QHash<QString, LoquoIncomingClient *> clientsByJid;
    QHash<QString, QSet<LoquoIncomingClient *>> clientsByBareJid;
    QSet<LoquoSslServer *> clientServers;
    QSet<LoquoIncomingServer *> incomingServers;
    QSet<LoquoOutgoingServer *> outgoingServers;
    QSet<LoquoSslServer *> serverServers;
    QList<QSslCertificate> caCertificates;
    QSslCertificate localCertificate;
    QSslKey privateKey;
    bool loaded = false;
    bool started = false;
    bool insecureDigestMd5Allowed = false;
    LoquoServer *const q;
};

LoquoServerPrivate::LoquoServerPrivate(LoquoServer *q)
    : q(q)
{
}

// The server's own set-up lines go straight to the logger and are lost without one.
void LoquoServerPrivate::log(LoquoLogger::MessageType type, const QString &text) const
{
    if (logger)
        logger->log(type, text);
}

void LoquoServerPrivate::loadExtensions()
{
    if (loaded)
        return;
    const auto instances = QPluginLoader::staticInstances();
    for (QObject *instance : instances) {
        auto *plugin = qobject_cast<LoquoServerPlugin *>(instance);
        if (!plugin)
            continue;
        const auto keys = plugin->extensionKeys();
        for (const QString &key : keys)
            q->addExtension(plugin->createExtension(key));
    }
    loaded = true;
}

void LoquoServerPrivate::startExtensions()
{
    if (started)
        return;
    const auto list = extensions;
    for (auto *extension : list) {
        if (!extension->start())
            log(LoquoLogger::WarningMessage, u"Could not start extension %1"_s.arg(extension->extensionName()));
    }
    started = true;
}

void LoquoServerPrivate::stopExtensions()
{
    if (!started)
        return;
    const auto list = extensions;
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        (*it)->stop();
    started = false;
}

bool LoquoServerPrivate::routeData(const QString &to, const QByteArray &data)
{
    const QString toDomain = LoquoUtils::jidToDomain(to);
    if (to.isEmpty() || to == domain || toDomain.endsWith(u'.' + domain))
        return false;

    if (toDomain == domain) {
        QList<LoquoIncomingClient *> targets;
        if (!LoquoUtils::jidToResource(to).isEmpty()) {
            if (auto *client = clientsByJid.value(to))
                targets << client;
        } else {
            const auto set = clientsByBareJid.value(to);
            targets = QList<LoquoIncomingClient *>(set.cbegin(), set.cend());
        }
        for (auto *client : std::as_const(targets))
            QMetaObject::invokeMethod(client, "sendData", Qt::AutoConnection, Q_ARG(QByteArray, data));
        return !targets.isEmpty();
    }

    if (serverServers.isEmpty())
        return false;

    for (auto *stream : std::as_const(outgoingServers)) {
        if (stream->remoteDomain() == toDomain) {
            QMetaObject::invokeMethod(stream, "queueData", Qt::AutoConnection, Q_ARG(QByteArray, data));
            return true;
        }
    }

    auto *stream = new LoquoOutgoingServer(domain);
    stream->setLocalStreamKey(LoquoUtils::generateStanzaHash(36));
    stream->moveToThread(q->thread());
    stream->setParent(q);
    QObject::connect(stream, &LoquoOutgoingServer::disconnected, q, &LoquoServer::_q_outgoingServerDisconnected);
    outgoingServers.insert(stream);
    Q_EMIT q->setGauge(u"outgoing-server.count"_s, outgoingServers.size());
    QMetaObject::invokeMethod(stream, "queueData", Qt::AutoConnection, Q_ARG(QByteArray, data));
    QMetaObject::invokeMethod(stream, "connectToHost", Qt::AutoConnection, Q_ARG(QString, toDomain));
    return true;
}

// A domain the server answers for on server-to-server streams: its own, or a sub-domain that an
// extension lists among its items.
bool LoquoServerPrivate::isServedDomain(const QString &jidDomain) const
{
    if (jidDomain == domain)
        return true;
    if (!jidDomain.endsWith(u'.' + domain))
        return false;
    return std::any_of(extensions.cbegin(), extensions.cend(), [&](const LoquoServerExtension *extension) {
        return extension->discoveryItems().contains(jidDomain);
    });
}

// Stanzas from remote servers are for this server's domains only: the server relays nothing to
// a third domain or to a local account's name at another domain.
void LoquoServerPrivate::handleServerElement(const QDomElement &element)
{
    if (isServedDomain(LoquoUtils::jidToDomain(element.attribute(u"to"_s)))) {
        q->handleElement(element);
        return;
    }
    bounce(element, u"not-allowed");
}

// Sends the stanza back to its sender as an error of type cancel; errors are never answered.
void LoquoServerPrivate::bounce(const QDomElement &element, QStringView condition)
{
    const QString tag = element.tagName();
    if ((tag != u"iq" && tag != u"message" && tag != u"presence") || element.attribute(u"type"_s) == u"error")
        return;
    if (tag == u"iq" && element.attribute(u"type"_s) == u"result")
        return;

    QDomElement answer = element.cloneNode(true).toElement();
    const QString from = element.attribute(u"from"_s);
    const QString to = element.attribute(u"to"_s);
    answer.setAttribute(u"from"_s, to);
    answer.setAttribute(u"to"_s, from);
    if (to.isEmpty())
        answer.removeAttribute(u"from"_s);
    answer.setAttribute(u"type"_s, u"error"_s);
    QDomDocument document = answer.ownerDocument();
    QDomElement error = document.createElementNS(element.namespaceURI(), u"error"_s);
    error.setAttribute(u"type"_s, u"cancel"_s);
    error.appendChild(document.createElementNS(nsStanzaErrors.toString(), condition.toString()));
    answer.appendChild(error);
    q->sendElement(answer);
}

// Answers an IQ request with an error of type cancel, routed like any stanza.
void LoquoServerPrivate::answerRequest(const QDomElement &element, const QString &from,
                                       LoquoStanza::Error::Condition condition)
{
    LoquoIq request;
    request.parse(element);
    LoquoIq answer(LoquoIq::Type::Error);
    answer.setId(request.id());
    answer.setFrom(from);
    answer.setTo(request.from());
    answer.setError(LoquoStanza::Error(LoquoStanza::Error::Type::Cancel, condition));
    q->sendPacket(answer);
}

// Writes a DOM element with the namespace declarations it needs below a stream whose content
// namespace is jabber:client or jabber:server.
static void writeDomElement(QXmlStreamWriter &writer, const QDomElement &element, const QStringList &inherited)
{
    const QString name = element.localName().isEmpty() ? element.tagName() : element.localName();
    writer.writeStartElement(name);
    const QString ns = element.namespaceURI();
    if (!ns.isEmpty() && !inherited.contains(ns))
        writer.writeDefaultNamespace(ns);

    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        if (attribute.namespaceURI().isEmpty())
            writer.writeAttribute(attribute.name(), attribute.value());
        else
            writer.writeAttribute(attribute.namespaceURI(), attribute.localName(), attribute.value());
    }

    const QStringList childInherited { ns.isEmpty() && !inherited.isEmpty() ? inherited.first() : ns };
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            writeDomElement(writer, child.toElement(), childInherited);
        else if (child.isText())
            writer.writeCharacters(child.toText().data());
    }
    writer.writeEndElement();
}

/*!
    \class LoquoServer
    \brief A small XMPP server for one domain: it accepts client and server streams, hands every
    stanza to its extensions and routes what none takes to local clients or remote domains.

    Listeners, streams and extensions are children of the server and log through it to its
    logger. The password checker and the logger belong to the application.
*/

/*!
    Constructs a server with \a parent; nothing listens until listenForClients() or
    listenForServers().
*/
LoquoServer::LoquoServer(QObject *parent)
    : LoquoLoggable(parent),
      d(std::make_unique<LoquoServerPrivate>(this))
{
    qRegisterMetaType<QDomElement>("QDomElement");
}

LoquoServer::~LoquoServer()
{
    close();
}

/*!
    Adds \a extension, which becomes a child of the server, in front of the first extension of
    lower priority. A null extension or one already added is ignored.
*/
void LoquoServer::addExtension(LoquoServerExtension *extension)
{
    if (!extension || d->extensions.contains(extension))
        return;
    d->log(LoquoLogger::InformationMessage, u"Added extension %1"_s.arg(extension->extensionName()));
    extension->setParent(this);
    extension->setServer(this);

    const int priority = extension->extensionPriority();
    const auto position = std::find_if(d->extensions.begin(), d->extensions.end(), [priority](auto *other) {
        return other->extensionPriority() < priority;
    });
    d->extensions.insert(position, extension);
}

/*!
    The extensions in the order they are offered stanzas, including those of the static plugins.
*/
QList<LoquoServerExtension *> LoquoServer::extensions()
{
    d->loadExtensions();
    return d->extensions;
}

QString LoquoServer::domain() const
{
    return d->domain;
}

/*!
    Sets the served domain; streams created later use it.
*/
void LoquoServer::setDomain(const QString &domain)
{
    d->domain = domain;
}

LoquoLogger *LoquoServer::logger() const
{
    return d->logger;
}

/*!
    Sends the server's log lines, gauges and counters to \a logger, which stays the
    application's.
*/
void LoquoServer::setLogger(LoquoLogger *logger)
{
    if (logger == d->logger)
        return;
    Loquo::Private::switchLogger(this, d->logger, logger);
    d->logger = logger;
    Q_EMIT loggerChanged(logger);
}

LoquoPasswordChecker *LoquoServer::passwordChecker() const
{
    return d->passwordChecker;
}

/*!
    Sets the checker that client streams added from now on ask; not owned.
*/
void LoquoServer::setPasswordChecker(LoquoPasswordChecker *checker)
{
    d->passwordChecker = checker;
}

bool LoquoServer::isInsecureDigestMd5Allowed() const
{
    return d->insecureDigestMd5Allowed;
}

void LoquoServer::setInsecureDigestMd5Allowed(bool allowed)
{
    d->insecureDigestMd5Allowed = allowed;
}

/*!
    The application version and the numbers of incoming client, incoming server and outgoing
    server streams.
*/
QVariantMap LoquoServer::statistics() const
{
    return {
        { u"version"_s, QCoreApplication::applicationVersion() },
        { u"incoming-clients"_s, d->incomingClients.size() },
        { u"incoming-servers"_s, d->incomingServers.size() },
        { u"outgoing-servers"_s, d->outgoingServers.size() },
    };
}

/*!
    Replaces the CA certificates with those of the PEM file at \a path (none for an empty path)
    and appends them to every listener's list.
*/
void LoquoServer::addCaCertificates(const QString &path)
{
    if (path.isEmpty()) {
        d->caCertificates.clear();
    } else if (QFileInfo(path).isReadable()) {
        d->caCertificates = QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    } else {
        d->log(LoquoLogger::WarningMessage, u"SSL CA certificates are not readable %1"_s.arg(path));
        d->caCertificates.clear();
    }
    for (auto *listener : std::as_const(d->clientServers))
        listener->addCaCertificates(d->caCertificates);
    for (auto *listener : std::as_const(d->serverServers))
        listener->addCaCertificates(d->caCertificates);
}

/*!
    Reads the server's certificate from the PEM file at \a path; an empty path clears it.
*/
void LoquoServer::setLocalCertificate(const QString &path)
{
    QSslCertificate certificate;
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            certificate = QSslCertificate(file.readAll(), QSsl::Pem);
        else
            d->log(LoquoLogger::WarningMessage, u"SSL certificate is not readable %1"_s.arg(path));
    }
    setLocalCertificate(certificate);
}

void LoquoServer::setLocalCertificate(const QSslCertificate &certificate)
{
    d->localCertificate = certificate;
    for (auto *listener : std::as_const(d->clientServers))
        listener->setLocalCertificate(certificate);
    for (auto *listener : std::as_const(d->serverServers))
        listener->setLocalCertificate(certificate);
}

/*!
    Reads the server's private key, unencrypted PEM, from \a path; an empty path clears it.
*/
void LoquoServer::setPrivateKey(const QString &path)
{
    QSslKey key;
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray pem = file.readAll();
            // RSA first; an elliptic-curve key would not read as one.
            key = QSslKey(pem, QSsl::Rsa, QSsl::Pem);
            if (key.isNull())
                key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
        } else {
            d->log(LoquoLogger::WarningMessage, u"SSL key is not readable %1"_s.arg(path));
        }
    }
    setPrivateKey(key);
}

void LoquoServer::setPrivateKey(const QSslKey &key)
{
    d->privateKey = key;
    for (auto *listener : std::as_const(d->clientServers))
        listener->setPrivateKey(key);
    for (auto *listener : std::as_const(d->serverServers))
        listener->setPrivateKey(key);
}

/*!
    Stops listening, stops the extensions in reverse order and asks every stream to close. The
    server may listen again afterwards.
*/
void LoquoServer::close()
{
    for (auto *listener : std::as_const(d->clientServers))
        listener->close();
    for (auto *listener : std::as_const(d->serverServers))
        listener->close();
    qDeleteAll(std::exchange(d->clientServers, {}));
    qDeleteAll(std::exchange(d->serverServers, {}));

    d->stopExtensions();

    const auto clients = d->incomingClients;
    for (auto *stream : clients)
        stream->disconnectFromHost();
    const auto incoming = d->incomingServers;
    for (auto *stream : incoming)
        stream->disconnectFromHost();
    const auto outgoing = d->outgoingServers;
    for (auto *stream : outgoing)
        stream->disconnectFromHost();
}

bool LoquoServerPrivate::listen(const QHostAddress &address, quint16 port, bool clients)
{
    if (domain.isEmpty()) {
        log(LoquoLogger::WarningMessage, u"No domain was specified!"_s);
        return false;
    }

    auto *listener = new LoquoSslServer(q);
    listener->addCaCertificates(caCertificates);
    listener->setLocalCertificate(localCertificate);
    listener->setPrivateKey(privateKey);
    if (clients)
        QObject::connect(listener, &LoquoSslServer::newConnection, q, &LoquoServer::_q_clientConnection);
    else
        QObject::connect(listener, &LoquoSslServer::newConnection, q, &LoquoServer::_q_serverConnection);

    if (!listener->listen(address, port)) {
        log(LoquoLogger::WarningMessage, (clients ? u"Could not start listening for C2S on %1 %2"_s
                                                     : u"Could not start listening for S2S on %1 %2"_s)
                                                .arg(address.toString(), QString::number(port)));
        delete listener;
        return false;
    }
    (clients ? clientServers : serverServers).insert(listener);
    loadExtensions();
    startExtensions();
    return true;
}

/*!
    Listens for client connections on \a address and \a port.
*/
bool LoquoServer::listenForClients(const QHostAddress &address, quint16 port)
{
    return d->listen(address, port, true);
}

/*!
    Listens for server connections on \a address and \a port; without such a listener nothing is
    routed to remote domains.
*/
bool LoquoServer::listenForServers(const QHostAddress &address, quint16 port)
{
    return d->listen(address, port, false);
}

/*!
    Routes \a element by its "to" attribute; returns whether a stream took it.
*/
bool LoquoServer::sendElement(const QDomElement &element)
{
    QByteArray data;
    QXmlStreamWriter writer(&data);
    writeDomElement(writer, element, { nsClient.toString(), nsServer.toString() });
    return d->routeData(element.attribute(u"to"_s), data);
}

/*!
    Routes \a stanza by its addressee; returns whether a stream took it.
*/
bool LoquoServer::sendPacket(const LoquoStanza &stanza)
{
    return d->routeData(stanza.to(), serializeXml(stanza));
}

/*!
    Registers a client stream: it gets the password checker and its stanzas are routed.
*/
void LoquoServer::addIncomingClient(LoquoIncomingClient *stream)
{
    stream->setPasswordChecker(d->passwordChecker);
    stream->setInsecureDigestMd5Allowed(d->insecureDigestMd5Allowed);
    connect(stream, &LoquoIncomingClient::connected, this, &LoquoServer::_q_clientConnected);
    connect(stream, &LoquoIncomingClient::disconnected, this, &LoquoServer::_q_clientDisconnected);
    connect(stream, &LoquoIncomingClient::elementReceived, this, &LoquoServer::handleElement);
    d->incomingClients.insert(stream);
    Q_EMIT setGauge(u"incoming-client.count"_s, d->incomingClients.size());
}

/*!
    Offers \a element to the extensions, then routes it; IQ requests that cannot be delivered
    are answered with an error.
*/
void LoquoServer::handleElement(const QDomElement &element)
{
    d->loadExtensions();
    const auto list = d->extensions;
    for (auto *extension : list) {
        if (extension->handleStanza(element))
            return;
    }

    const bool isRequest = element.tagName() == u"iq"
        && (element.attribute(u"type"_s) == u"get" || element.attribute(u"type"_s) == u"set");
    const QString to = element.attribute(u"to"_s);
    if (to == d->domain) {
        if (isRequest)
            d->answerRequest(element, d->domain, LoquoStanza::Error::Condition::FeatureNotImplemented);
        return;
    }

    if (!sendElement(element) && isRequest)
        d->answerRequest(element, to, LoquoStanza::Error::Condition::ServiceUnavailable);
}

void LoquoServer::_q_clientConnection(QSslSocket *socket)
{
    if (socket->state() != QAbstractSocket::ConnectedState) {
        delete socket;
        return;
    }
    auto *stream = new LoquoIncomingClient(socket, d->domain, this);
    stream->setInactivityTimeout(120);
    socket->setParent(stream);
    addIncomingClient(stream);
}

void LoquoServer::_q_clientConnected()
{
    auto *stream = qobject_cast<LoquoIncomingClient *>(sender());
    if (!stream)
        return;
    const QString jid = stream->jid();
    if (auto *older = d->clientsByJid.value(jid); older && older != stream) {
        older->sendData(
            u"<stream:error><conflict xmlns='%1'/><text xmlns='%1'>Replaced by new connection</text></stream:error>"_s
                .arg(nsStreamErrors)
                .toUtf8());
        older->disconnectFromHost();
    }
    d->clientsByJid.insert(jid, stream);
    d->clientsByBareJid[LoquoUtils::jidToBareJid(jid)].insert(stream);
    Q_EMIT clientConnected(jid);
}

void LoquoServer::_q_clientDisconnected()
{
    auto *stream = qobject_cast<LoquoIncomingClient *>(sender());
    if (!stream || !d->incomingClients.remove(stream))
        return;

    const QString jid = stream->jid();
    if (!jid.isEmpty()) {
        if (d->clientsByJid.value(jid) == stream)
            d->clientsByJid.remove(jid);
        const QString bareJid = LoquoUtils::jidToBareJid(jid);
        if (auto it = d->clientsByBareJid.find(bareJid); it != d->clientsByBareJid.end()) {
            it->remove(stream);
            if (it->isEmpty())
                d->clientsByBareJid.erase(it);
        }
    }
    stream->deleteLater();
    if (!jid.isEmpty())
        Q_EMIT clientDisconnected(jid);
    Q_EMIT setGauge(u"incoming-client.count"_s, d->incomingClients.size());
}

/*!
    Answers a remote server's question whether a dialback key belongs to one of this server's
    outgoing streams. It is valid only when key, stream id and both domains are those of that
    stream.
*/
void LoquoServer::_q_dialbackRequestReceived(const LoquoDialback &request)
{
    auto *stream = qobject_cast<LoquoIncomingServer *>(sender());
    if (!stream || request.command() != LoquoDialback::Verify)
        return;

    bool known = false;
    bool valid = false;
    for (auto *outgoing : std::as_const(d->outgoingServers)) {
        if (outgoing->remoteDomain() != request.from())
            continue;
        known = true;
        // Every candidate is compared, so the time taken does not tell which part differed.
        const bool keyMatches = Crypto::constantTimeEquals(request.key().toUtf8(), outgoing->localStreamKey().toUtf8());
        const bool streamMatches = !outgoing->remoteStreamId().isEmpty() && outgoing->remoteStreamId() == request.id();
        valid = (keyMatches && streamMatches && request.to() == d->domain) || valid;
    }
    if (!known)
        return;

    LoquoDialback answer;
    answer.setCommand(LoquoDialback::Verify);
    answer.setId(request.id());
    answer.setTo(request.from());
    answer.setFrom(d->domain);
    answer.setType(valid ? u"valid"_s : u"invalid"_s);
    stream->sendPacket(answer);
}

void LoquoServer::_q_outgoingServerDisconnected()
{
    auto *stream = qobject_cast<LoquoOutgoingServer *>(sender());
    if (!stream || !d->outgoingServers.remove(stream))
        return;
    stream->deleteLater();
    Q_EMIT setGauge(u"outgoing-server.count"_s, d->outgoingServers.size());
}

void LoquoServer::_q_serverConnection(QSslSocket *socket)
{
    if (socket->state() != QAbstractSocket::ConnectedState) {
        delete socket;
        return;
    }
    auto *stream = new LoquoIncomingServer(socket, d->domain, this);
    socket->setParent(stream);
    connect(stream, &LoquoIncomingServer::disconnected, this, &LoquoServer::_q_serverDisconnected);
    connect(stream, &LoquoIncomingServer::dialbackRequestReceived, this, &LoquoServer::_q_dialbackRequestReceived);
    connect(stream, &LoquoIncomingServer::elementReceived, this, [this](const QDomElement &element) {
        d->handleServerElement(element);
    });
    d->incomingServers.insert(stream);
    Q_EMIT setGauge(u"incoming-server.count"_s, d->incomingServers.size());
}

void LoquoServer::_q_serverDisconnected()
{
    auto *stream = qobject_cast<LoquoIncomingServer *>(sender());
    if (!stream || !d->incomingServers.remove(stream))
        return;
    stream->deleteLater();
    Q_EMIT setGauge(u"incoming-server.count"_s, d->incomingServers.size());
}
