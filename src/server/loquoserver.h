// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSERVER_H
#define LOQUOSERVER_H

#include <loquo_export.h>

#include "loquologgable.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtNetwork/QHostAddress>

#include <memory>

// Forms the public face of the XMPP server: one object listens for client and server connections
// and holds the domain, password checker and TLS material for them. Elements to be processed enter
// through handleElement(), outgoing ones leave through sendElement() or sendPacket(), and
// extensions can take a stanza before it is routed. New sockets and stream events arrive at the
// private slots, while the working state sits behind d.
class QDomElement;
class QSslCertificate;
class QSslKey;
class QSslSocket;
class LoquoDialback;
class LoquoIncomingClient;
class LoquoLogger;
class LoquoPasswordChecker;
class LoquoServerExtension;
class LoquoServerPrivate;
class LoquoStanza;

class LOQUO_EXPORT LoquoServer : public LoquoLoggable
{
    Q_OBJECT
    Q_PROPERTY(LoquoLogger *logger READ logger WRITE setLogger NOTIFY loggerChanged)

public:
    explicit LoquoServer(QObject *parent = nullptr);
    // Must be defined where LoquoServerPrivate is complete: d is a unique_ptr to a type that is
    // only declared here, so a destructor generated in this header would not compile.
    ~LoquoServer() override;

    void addExtension(LoquoServerExtension *extension);
    // Not const, because asking for the list can be what first creates the extensions of the
    // static plugins.
    QList<LoquoServerExtension *> extensions();

    QString domain() const;
    void setDomain(const QString &domain);

    LoquoLogger *logger() const;
    void setLogger(LoquoLogger *logger);

    LoquoPasswordChecker *passwordChecker() const;
    void setPasswordChecker(LoquoPasswordChecker *checker);

    // Whether client streams may offer and use DIGEST-MD5 without TLS; off by default. PLAIN
    // is never offered or accepted without TLS.
    bool isInsecureDigestMd5Allowed() const;
    void setInsecureDigestMd5Allowed(bool allowed);

    QVariantMap statistics() const;

    void addCaCertificates(const QString &path);
    void setLocalCertificate(const QString &path);
    void setLocalCertificate(const QSslCertificate &certificate);
    void setPrivateKey(const QString &path);
    void setPrivateKey(const QSslKey &key);

    void close();
    bool listenForClients(const QHostAddress &address = QHostAddress::Any, quint16 port = 5222);
    bool listenForServers(const QHostAddress &address = QHostAddress::Any, quint16 port = 5269);

    bool sendElement(const QDomElement &element);
    bool sendPacket(const LoquoStanza &stanza);

    void addIncomingClient(LoquoIncomingClient *stream);

Q_SIGNALS:
    void clientConnected(const QString &jid);
    void clientDisconnected(const QString &jid);
    void loggerChanged(LoquoLogger *logger);

public Q_SLOTS:
    void handleElement(const QDomElement &element);

private Q_SLOTS:
    // A socket handed out by LoquoSslServer::newConnection() has no parent, so the receiving side
    // must give it an owner.
    void _q_clientConnection(QSslSocket *socket);
    void _q_clientConnected();
    void _q_clientDisconnected();
    void _q_dialbackRequestReceived(const LoquoDialback &dialback);
    void _q_outgoingServerDisconnected();
    void _q_serverConnection(QSslSocket *socket);
    void _q_serverDisconnected();

private:
    friend class LoquoServerPrivate;
    Q_DISABLE_COPY_MOVE(LoquoServer)
    const std::unique_ptr<LoquoServerPrivate> d;
};

#endif // LOQUOSERVER_H
