// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "fakeremoteserver.h"

#include <QtCore/QRandomGenerator>
#include <QtNetwork/QSslSocket>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

namespace LoquoTest {

// Plays the remote side of server-to-server streams on a loopback address that doubles as the
// domain name. Each accepted socket is wrapped in a test client and queued, and tests take the
// clients in the order of arrival.
QString randomLoopbackPrefix()
{
    auto *random = QRandomGenerator::global();
    // The upper bound is exclusive, so both numbers lie between 1 and 254, as in "127.17.203.".
    return u"127.%1.%2."_s.arg(random->bounded(1, 255)).arg(random->bounded(1, 255));
}

FakeRemoteServer::FakeRemoteServer(const QString &domain)
    : domain(domain)
{
    QObject::connect(&listener, &LoquoSslServer::newConnection, &listener, [this](QSslSocket *socket) {
        accepted.push_back(std::make_unique<ServerTestClient>(this->domain, socket));
    });
}

bool FakeRemoteServer::listen(quint16 port)
{
    return listener.listen(QHostAddress(domain), port);
}

ServerTestClient *FakeRemoteServer::nextAccepted(int timeout)
{
    if (!QTest::qWaitFor([&] { return accepted.size() > taken; }, timeout))
        return nullptr;
    // The vector keeps ownership and taken only moves forward, so each connection is handed out
    // once and its pointer stays valid when the vector grows.
    return accepted.at(taken++).get();
}

QString FakeRemoteServer::header(const QString &to, const QString &id) const
{
    return u"<?xml version='1.0'?><stream:stream xmlns='jabber:server' xmlns:db='jabber:server:dialback' "
           "xmlns:stream='http://etherx.jabber.org/streams' from='%1' to='%2' id='%3' version='1.0'>"_s
        .arg(domain, to, id);
}

} // namespace LoquoTest
