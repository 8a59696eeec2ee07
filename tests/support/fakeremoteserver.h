// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef FAKEREMOTESERVER_H
#define FAKEREMOTESERVER_H

#include "loquosslserver.h"
#include "serverclienttesting.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

namespace LoquoTest {

// "127.a.b." with a and b picked at random, so that parallel test runs listen on addresses of
// their own; the caller appends the last byte.
QString randomLoopbackPrefix();

// The side of a remote server, played by the test over raw streams: it accepts the connections
// that the server under test opens to it and lets the test drive each of them.
class FakeRemoteServer
{
public:
    // Listens on the address that the domain, an IPv4 literal, names.
    explicit FakeRemoteServer(const QString &domain);

    // Listens on the domain's address; port 0 lets the system choose.
    bool listen(quint16 port = 5269);
    quint16 port() const { return listener.serverPort(); }

    // The next connection the server under test opened to this one, waiting for it.
    ServerTestClient *nextAccepted(int timeout = 10000);

    // A stream header of this domain to the given one, with the stream id.
    QString header(const QString &to, const QString &id) const;

    QString domain;
    LoquoSslServer listener;
    std::vector<std::unique_ptr<ServerTestClient>> accepted;
    std::size_t taken = 0;
};

} // namespace LoquoTest

#endif // FAKEREMOTESERVER_H
