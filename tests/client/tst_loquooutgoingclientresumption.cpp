// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "connectiontesting.h"
#include "loquoc2sstreammanager_p.h"
#include "loquooutgoingclient.h"
#include "loquostreammanagement_p.h"
#include "testprosody.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::ConnectionFixture;

// Checks which address a client connects to when it holds a resumable stream management session.
// Both tests plant the session through onEnabled and close it through onSessionClosed, and only
// then call connectToHost. The resume address is tried before the configured one, and if it
// refuses the connection the client moves on to the configured server with the session still
// resumable.
class tst_LoquoOutgoingClientResumption : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deadResumeAddressFallsBack();
    void resumeAddressIsTriedFirst();
};

void tst_LoquoOutgoingClientResumption::deadResumeAddressFallsBack()
{
    ConnectionFixture f;
    const quint16 deadPort = TestProsody::freePort();
    f.client.c2sStreamManager().onEnabled({true, u"sm-1"_s, 0, u"127.0.0.1:%1"_s.arg(deadPort)});
    f.client.streamAckManager().onSessionClosed();
    QVERIFY(f.client.c2sStreamManager().canResume());

    f.client.connectToHost();
    // The configured address is reached after the resume address refused the connection, and
    // the session is still resumed there.
    QVERIFY(f.server.waitForConnection());
    QVERIFY(f.server.waitForReceived("<stream:stream"));
    QVERIFY(f.client.c2sStreamManager().canResume());
    f.sendStreamHeader();
    f.server.send("<stream:features><sm xmlns='urn:xmpp:sm:3'/></stream:features>");
    // Nothing was received in the planted session, so the count is h="0", together with the ID
    // given to onEnabled.
    QVERIFY(f.server.waitForReceived("<resume xmlns=\"urn:xmpp:sm:3\" h=\"0\" previd=\"sm-1\"/>"));
    QVERIFY2(f.errors.isEmpty(), "the failed attempt is not reported");
    f.server.send("<resumed xmlns='urn:xmpp:sm:3' h='0' previd='sm-1'/>");
    QTRY_COMPARE(f.connectedCount, 1);
    QVERIFY(f.client.c2sStreamManager().isStreamResumed());
}

void tst_LoquoOutgoingClientResumption::resumeAddressIsTriedFirst()
{
    ConnectionFixture f;
    LoquoTest::LoopbackXmppServer resumeServer;
    QVERIFY(resumeServer.listen());
    f.client.c2sStreamManager().onEnabled({true, u"sm-1"_s, 0, u"127.0.0.1:%1"_s.arg(resumeServer.port())});
    f.client.streamAckManager().onSessionClosed();
    f.client.connectToHost();
    QVERIFY(resumeServer.waitForConnection());
    // The fixture's server is the configured address. A count of zero shows that the client did
    // not contact it first or at the same time.
    QCOMPARE(f.server.connectionCount(), 0);
}

QTEST_GUILESS_MAIN(tst_LoquoOutgoingClientResumption)
#include "tst_loquooutgoingclientresumption.moc"
