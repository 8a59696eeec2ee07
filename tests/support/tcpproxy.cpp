// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "tcpproxy.h"

namespace LoquoTest {

// Carries bytes between each accepted client and a connection of its own to the target port on
// 127.0.0.1. The two sockets form a Pair in m_pairs; readyRead on either one runs forward(), which
// passes the data on, queues it or discards it. A disconnect on either side, or an error on the
// server side, runs close(), which ends both.
TcpProxy::TcpProxy(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TcpProxy::handleNewConnection);
}

TcpProxy::~TcpProxy()
{
    dropConnections();
}

bool TcpProxy::listen(quint16 targetPort)
{
    m_targetPort = targetPort;
    // Port 0 lets the system pick a free one, which port() then reports.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

int TcpProxy::openCount() const
{
    return int(m_pairs.size());
}

void TcpProxy::handleNewConnection()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        ++m_accepted;
        auto *pair = new Pair;
        pair->client = client;
        pair->server = new QTcpSocket(this);
        client->setParent(this);
        m_pairs.append(pair);

        connect(client, &QTcpSocket::readyRead, this, [this, pair] {
            forward(pair, true);
        });
        connect(pair->server, &QTcpSocket::readyRead, this, [this, pair] {
            forward(pair, false);
        });
        connect(pair->server, &QTcpSocket::connected, this, [pair] {
            // The exchange empties the queue as it is written, so the early bytes go out once and
            // ahead of later ones.
            pair->server->write(std::exchange(pair->pendingToServer, {}));
        });
        // Either end going away closes the other: the peer sees what a real cut looks like.
        connect(client, &QTcpSocket::disconnected, this, [this, pair] {
            close(pair);
        });
        connect(pair->server, &QTcpSocket::disconnected, this, [this, pair] {
            close(pair);
        });
        connect(pair->server, &QTcpSocket::errorOccurred, this, [this, pair] {
            close(pair);
        });
        pair->server->connectToHost(QHostAddress::LocalHost, m_targetPort);
        Q_EMIT connectionAccepted();
    }
}

void TcpProxy::forward(Pair *pair, bool toServer)
{
    QTcpSocket *from = toServer ? pair->client : pair->server;
    QTcpSocket *to = toServer ? pair->server : pair->client;
    if (!from)
        return;
    // Read even when stalled: bytes left in the socket would be delivered once the stall ends,
    // instead of being lost.
    const QByteArray data = from->readAll();
    if (m_flow & (toServer ? StallToServer : StallToClient)) {
        m_discarded += data.size();
        return;
    }
    if (!to)
        return;
    if (to->state() == QAbstractSocket::ConnectedState)
        to->write(data);
    else if (toServer)
        pair->pendingToServer += data;
}

void TcpProxy::close(Pair *pair)
{
    // Only the first call for a pair gets past this, so the pair is deleted once.
    if (!m_pairs.removeOne(pair))
        return;
    // Deleting later: the signal that brought us here may come from one of these sockets.
    for (QTcpSocket *socket : {pair->client.data(), pair->server.data()}) {
        if (!socket)
            continue;
        // Must come before abort(), which can emit disconnected and enter close() again.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    delete pair;
}

void TcpProxy::dropConnections()
{
    // A copy, because close() removes entries from m_pairs during the loop.
    const auto pairs = m_pairs;
    for (Pair *pair : pairs)
        close(pair);
}

} // namespace LoquoTest
