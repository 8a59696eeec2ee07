// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loopbackstream.h"

#include "loquoxmppsocket_p.h"

#include <QtCore/QDeadlineTimer>
#include <QtTest/QSignalSpy>

using namespace Qt::StringLiterals;

namespace LoquoTest {

// Joins an XmppSocket to a plain TCP peer and reads the raw bytes it sends. Opening must succeed
// before either read method is called, because it sets the peer they use. The reads wait on the
// sockets directly in short slices, with a five second limit.
bool LoopbackStream::open(Loquo::Private::XmppSocket &xmpp)
{
    if (!server.listen(QHostAddress::LocalHost))
        return false;
    xmpp.setSocket(&client);
    QSignalSpy started(&xmpp, &Loquo::Private::XmppSocket::started);
    xmpp.connectToHost({Loquo::Private::ServerAddress::PlainTcp, u"127.0.0.1"_s, server.serverPort()});
    if (!server.waitForNewConnection(5000))
        return false;
    peer = server.nextPendingConnection();
    // The signal may already have fired during the steps above, and waiting for another one would
    // then time out.
    return started.count() == 1 || started.wait();
}

QByteArray LoopbackStream::read(qsizetype minimum)
{
    QByteArray data = peer->readAll();
    const QDeadlineTimer deadline(5000);
    while (data.size() < minimum && !deadline.hasExpired()) {
        // Waiting on the peer does not run the event loop, so bytes still buffered in the client
        // have to be pushed out by hand.
        client.flush();
        peer->waitForReadyRead(100);
        data += peer->readAll();
    }
    return data;
}

QByteArray LoopbackStream::readUntilDisconnected()
{
    QByteArray data;
    const QDeadlineTimer deadline(5000);
    while (peer->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        peer->waitForReadyRead(100);
        data += peer->readAll();
    }
    // If the peer was already disconnected on entry, the loop never ran and this read alone
    // fetches the buffered bytes.
    data += peer->readAll();
    return data;
}

} // namespace LoquoTest
