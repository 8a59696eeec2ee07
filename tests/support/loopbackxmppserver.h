// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOOPBACKXMPPSERVER_H
#define LOOPBACKXMPPSERVER_H

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QTcpServer>

class QSslSocket;

namespace LoquoTest {

// A scripted server end on 127.0.0.1 for connection tests: the test reads what the client wrote
// and answers by hand. One client connection at a time; a new one replaces the previous.
class LoopbackXmppServer : public QTcpServer
{
public:
    explicit LoopbackXmppServer(QObject *parent = nullptr);
    ~LoopbackXmppServer() override;

    // Listens on a free port of 127.0.0.1.
    bool listen();
    quint16 port() const { return serverPort(); }

    // Certificate and key for startServerEncryption(); without them TLS is not possible.
    void setCertificate(const QSslCertificate &certificate, const QSslKey &key);

    int connectionCount() const { return m_connectionCount; }
    bool isPeerConnected() const;
    bool waitForConnection(int count = 1, int timeout = 10000);
    bool waitForDisconnection(int timeout = 10000);

    // Everything read from the current connection (since the last clearReceived()).
    QByteArray received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    // Waits until the received bytes contain needle.
    bool waitForReceived(QByteArrayView needle, int timeout = 10000);

    void send(const QByteArray &data);
    void send(const char *data) { send(QByteArray(data)); }
    void startServerEncryption();
    bool waitForEncrypted(int timeout = 10000);
    void closeConnection();

    QSslSocket *peer() const { return m_peer; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QPointer<QSslSocket> m_peer;
    QByteArray m_received;
    QSslCertificate m_certificate;
    QSslKey m_key;
    int m_connectionCount = 0;
};

} // namespace LoquoTest

#endif // LOOPBACKXMPPSERVER_H
