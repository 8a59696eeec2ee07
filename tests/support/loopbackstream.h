// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOOPBACKSTREAM_H
#define LOOPBACKSTREAM_H

#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>

namespace Loquo::Private {
class XmppSocket;
}

namespace LoquoTest {

// An XmppSocket connected over plain TCP to a server on 127.0.0.1, with the accepted peer.
class LoopbackStream
{
public:
    // Connects the XmppSocket and waits for its started signal.
    bool open(Loquo::Private::XmppSocket &xmpp);

    // Everything the peer has received so far, waiting until at least minimum bytes arrived.
    QByteArray read(qsizetype minimum);
    // Everything the peer receives until the XmppSocket closes the connection.
    QByteArray readUntilDisconnected();

    QTcpServer server;
    QSslSocket client;
    QTcpSocket *peer = nullptr;
};

} // namespace LoquoTest

#endif // LOOPBACKSTREAM_H
