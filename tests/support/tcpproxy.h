// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef TCPPROXY_H
#define TCPPROXY_H

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace LoquoTest {

// A loopback TCP proxy between a client and a server on 127.0.0.1 that can cut or stall the
// connections it carries, to play a bad network in a test.
class TcpProxy : public QObject
{
    Q_OBJECT
public:
    // Which directions are carried; what arrives in a stalled direction is thrown away, as a
    // network that lost its route would.
    enum Flow {
        Forward = 0,
        StallToServer = 1,
        StallToClient = 2,
        StallBoth = StallToServer | StallToClient,
    };
    Q_ENUM(Flow)

    explicit TcpProxy(QObject *parent = nullptr);
    ~TcpProxy() override;

    bool listen(quint16 targetPort);
    quint16 port() const { return m_server.serverPort(); }

    Flow flow() const { return m_flow; }
    void setFlow(Flow flow) { m_flow = flow; }

    // Aborts every connection carried now, both ends at once.
    void dropConnections();

    // Connections accepted so far, and carried now.
    int acceptedCount() const { return m_accepted; }
    int openCount() const;
    // Bytes thrown away in a stalled direction so far.
    qint64 discardedBytes() const { return m_discarded; }

Q_SIGNALS:
    void connectionAccepted();

private:
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> server;
        QByteArray pendingToServer; // what the client sent before the server side connected
    };

    void handleNewConnection();
    void forward(Pair *pair, bool toServer);
    void close(Pair *pair);

    QTcpServer m_server;
    quint16 m_targetPort = 0;
    Flow m_flow = Forward;
    int m_accepted = 0;
    qint64 m_discarded = 0;
    QList<Pair *> m_pairs;
};

} // namespace LoquoTest

#endif // TCPPROXY_H
