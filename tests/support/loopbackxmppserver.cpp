// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loopbackxmppserver.h"

#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>
#include <QtTest/QTest>

namespace LoquoTest {

// Accepts loopback connections and keeps one current peer, whose incoming bytes collect in a
// buffer that tests search. The waiting methods run the event loop, which is also what accepts
// connections and fills the buffer. For TLS, the certificate is set first, then encryption is
// started on the connected peer and waited for.
LoopbackXmppServer::LoopbackXmppServer(QObject *parent)
    : QTcpServer(parent)
{
}

LoopbackXmppServer::~LoopbackXmppServer()
{
    if (m_peer)
        m_peer->abort();
}

bool LoopbackXmppServer::listen()
{
    return QTcpServer::listen(QHostAddress::LocalHost, 0);
}

void LoopbackXmppServer::setCertificate(const QSslCertificate &certificate, const QSslKey &key)
{
    m_certificate = certificate;
    m_key = key;
}

bool LoopbackXmppServer::isPeerConnected() const
{
    return m_peer && m_peer->state() == QAbstractSocket::ConnectedState;
}

bool LoopbackXmppServer::waitForConnection(int count, int timeout)
{
    // The count is a running total of accepted connections, not of open ones, so a caller
    // expecting a new connection passes the current total plus one.
    return QTest::qWaitFor([&] { return m_connectionCount >= count && isPeerConnected(); }, timeout);
}

bool LoopbackXmppServer::waitForDisconnection(int timeout)
{
    // Also true at once when no peer has ever connected.
    return QTest::qWaitFor([&] { return !isPeerConnected(); }, timeout);
}

bool LoopbackXmppServer::waitForReceived(QByteArrayView needle, int timeout)
{
    // Searches everything received on the current connection, so text that arrived before the call
    // matches immediately.
    return QTest::qWaitFor([&] { return m_received.contains(needle); }, timeout);
}

void LoopbackXmppServer::send(const QByteArray &data)
{
    if (m_peer) {
        m_peer->write(data);
        m_peer->flush();
    }
}

void LoopbackXmppServer::startServerEncryption()
{
    if (!m_peer)
        return;
    m_peer->setLocalCertificate(m_certificate);
    m_peer->setPrivateKey(m_key);
    // This only begins the handshake; it completes while the event loop runs, for instance in
    // waitForEncrypted().
    m_peer->startServerEncryption();
}

bool LoopbackXmppServer::waitForEncrypted(int timeout)
{
    return QTest::qWaitFor([&] { return m_peer && m_peer->isEncrypted(); }, timeout);
}

void LoopbackXmppServer::closeConnection()
{
    if (m_peer)
        m_peer->disconnectFromHost();
}

void LoopbackXmppServer::incomingConnection(qintptr descriptor)
{
    // A new connection displaces the old peer, which is deleted later because its own signal
    // handlers may still be running.
    if (m_peer) {
        m_peer->abort();
        m_peer->deleteLater();
    }
    auto *peer = new QSslSocket(this);
    if (!peer->setSocketDescriptor(descriptor)) {
        delete peer;
        return;
    }
    m_peer = peer;
    // Starting empty keeps text from an earlier connection from satisfying a wait on this one.
    m_received.clear();
    ++m_connectionCount;
    connect(peer, &QIODevice::readyRead, this, [this, peer] {
        // A displaced peer lives on until its deferred deletion, and its late data must not mix
        // into the new buffer.
        if (peer == m_peer)
            m_received += peer->readAll();
    });
}

} // namespace LoquoTest
