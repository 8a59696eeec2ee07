// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosslserver.h"

#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>

class LoquoSslServerPrivate
{
public:
    QList<QSslCertificate> caCertificates;
    QSslCertificate localCertificate;
    QSslKey privateKey;
};

/*!
    \class LoquoSslServer
    \brief TCP listener that hands out every accepted connection as a QSslSocket prepared with
    the server's certificate, key and CA certificates, ready for STARTTLS.

    Accepted sockets go out through newConnection(QSslSocket *) only; they are not queued as
    pending connections.
*/

LoquoSslServer::LoquoSslServer(QObject *parent)
    : QTcpServer(parent),
      d(std::make_unique<LoquoSslServerPrivate>())
{
    // Lets the socket travel through queued connections and signal spies.
    qRegisterMetaType<QSslSocket *>();
}

LoquoSslServer::~LoquoSslServer() = default;

QList<QSslCertificate> LoquoSslServer::caCertificates() const
{
    return d->caCertificates;
}

/*!
    Appends \a certificates to the CA certificates given to sockets accepted from now on.
*/
void LoquoSslServer::addCaCertificates(const QList<QSslCertificate> &certificates)
{
    d->caCertificates += certificates;
}

QSslCertificate LoquoSslServer::localCertificate() const
{
    return d->localCertificate;
}

void LoquoSslServer::setLocalCertificate(const QSslCertificate &certificate)
{
    d->localCertificate = certificate;
}

QSslKey LoquoSslServer::privateKey() const
{
    return d->privateKey;
}

void LoquoSslServer::setPrivateKey(const QSslKey &key)
{
    d->privateKey = key;
}

void LoquoSslServer::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QSslSocket;
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }

    // Without both a certificate and its key no TLS session could be set up, so the socket
    // keeps its defaults and the stream on top offers no STARTTLS.
    if (!d->localCertificate.isNull() && !d->privateKey.isNull()) {
        auto configuration = socket->sslConfiguration();
        configuration.setCaCertificates(configuration.caCertificates() + d->caCertificates);
        socket->setSslConfiguration(configuration);
        socket->setProtocol(QSsl::AnyProtocol);
        socket->setLocalCertificate(d->localCertificate);
        socket->setPrivateKey(d->privateKey);
    }

    Q_EMIT newConnection(socket);
}
