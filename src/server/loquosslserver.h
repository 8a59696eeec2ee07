// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSSLSERVER_H
#define LOQUOSSLSERVER_H

#include <loquo_export.h>

#include <QtCore/QList>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QTcpServer>

#include <memory>

// Wraps accepted TCP connections in QSslSocket objects and passes them on by signal. The
// certificate, key and CA list are read at the moment of accepting, so a later change does not
// reach sockets already handed out.
class QSslSocket;
class LoquoSslServerPrivate;

class LOQUO_EXPORT LoquoSslServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit LoquoSslServer(QObject *parent = nullptr);
    ~LoquoSslServer() override;

    QList<QSslCertificate> caCertificates() const;
    void addCaCertificates(const QList<QSslCertificate> &certificates);

    QSslCertificate localCertificate() const;
    void setLocalCertificate(const QSslCertificate &certificate);

    QSslKey privateKey() const;
    void setPrivateKey(const QSslKey &key);

Q_SIGNALS:
    // The receiver owns the socket, which has no parent.
    void newConnection(QSslSocket *socket);

protected:
    // A descriptor the socket cannot adopt is dropped without a signal. The CA certificates are
    // applied only when certificate and key are both set.
    void incomingConnection(qintptr socketDescriptor) override;

private:
    Q_DISABLE_COPY_MOVE(LoquoSslServer)
    const std::unique_ptr<LoquoSslServerPrivate> d;
};

#endif // LOQUOSSLSERVER_H
