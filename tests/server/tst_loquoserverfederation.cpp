// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "fakeremoteserver.h"
#include "loquologger.h"
#include "loquopasswordchecker.h"
#include "loquoserver.h"
#include "serverclienttesting.h"
#include "testcertificates.h"
#include "testprosody.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslSocket>
#include <QtTest/QTest>

#include <memory>

using namespace Qt::StringLiterals;
using LoquoTest::ServerTestClient;

namespace {

// Runs one conversation between a LoquoServer and a real Prosody, each with a client of its own.
// Prosody is configured and started first, then the embedded server opens one port for clients and
// one for servers, and both clients log in over TLS. A message from juliet then crosses to Prosody
// and romeo's reply comes back, after which the server's statistics must show the links. The
// password checker hands out one fixed password, whatever the user name.
class TestChecker : public LoquoPasswordChecker
{
public:
    LoquoPasswordReply::Error getPassword(const LoquoPasswordRequest &, QString &password) override
    {
        password = u"juliet-pass"_s;
        return LoquoPasswordReply::Error::NoError;
    }
};

// In milliseconds. The first message has to wait until streams are open and dialback is done, so
// it gets more time than the steps within one server.
constexpr int FederationTimeout = 30000;

} // namespace

// The embedded server and Debian's Prosody federate by dialback on two loopback addresses that
// are their domains; IP-literal domains are connected to directly, so no DNS query is made.
class tst_LoquoServerFederation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messagesBothWays();
};

void tst_LoquoServerFederation::messagesBothWays()
{
    // Two neighbouring addresses picked at random in 127.0.0.0/8, so parallel runs do not meet.
    const QString prefix = LoquoTest::randomLoopbackPrefix();
    // The upper bound is exclusive: last is 1 to 253, so last + 1 is at most 254.
    const int last = QRandomGenerator::global()->bounded(1, 254);
    const QString ourDomain = prefix + QString::number(last);
    const QString prosodyDomain = prefix + QString::number(last + 1);

    TestProsody prosody;
    TestProsody::Host host;
    host.domain = prosodyDomain;
    prosody.addHost(host);
    prosody.addUser(u"romeo"_s, prosodyDomain, u"romeo-pass"_s);
    prosody.setS2sEnabled(true);
    // Binding Prosody to its own address lets both servers use port 5269 at the same time. With
    // encryption and certificate checks not required, dialback is enough to accept the other
    // domain.
    prosody.setExtraConfig(u"s2s_ports = { 5269 }\ns2s_interfaces = { \"%1\" }\n"
                           "s2s_require_encryption = false\ns2s_secure_auth = false\n"_s.arg(prosodyDomain));
    LOQUO_START_PROSODY(prosody);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TestCertificates certificates;
    QVERIFY2(certificates.create(dir.path(), { ourDomain }), qPrintable(certificates.errorString()));

    // Declared before the server, which keeps a pointer to it, so that it is destroyed after the
    // server.
    TestChecker checker;
    LoquoServer server;
    server.setDomain(ourDomain);
    server.setPasswordChecker(&checker);
    server.setLocalCertificate(certificates.certificatePath());
    server.setPrivateKey(certificates.keyPath());
    const quint16 c2sPort = TestProsody::freePort();
    QVERIFY(server.listenForClients(QHostAddress::LocalHost, c2sPort));
    QVERIFY(server.listenForServers(QHostAddress(ourDomain), 5269));

    ServerTestClient juliet(ourDomain);
    QVERIFY(juliet.connectTo(QHostAddress::LocalHost, c2sPort));
    // This must come before the handshake that startTls() begins, or the errors would end it.
    juliet.socket()->ignoreSslErrors();
    juliet.sendHeader();
    QVERIFY(!juliet.nextNamed(u"features"_s).isNull());
    QVERIFY(!juliet.startTls({ certificates.caCertificate() }).isNull());
    // The full JID with its resource is kept because the reply is addressed to exactly this
    // session.
    const QString julietJid = juliet.login(u"PLAIN"_s, u"juliet"_s, u"juliet-pass"_s, u"balcony"_s);
    QCOMPARE(julietJid, u"juliet@%1/balcony"_s.arg(ourDomain));

    ServerTestClient romeo(prosodyDomain);
    QVERIFY(romeo.connectTo(QHostAddress::LocalHost, prosody.c2sPort()));
    // Prosody's certificate names its domain as a DNS name, which an address does not match.
    romeo.socket()->ignoreSslErrors();
    romeo.sendHeader();
    QVERIFY(!romeo.nextNamed(u"features"_s).isNull());
    QVERIFY(!romeo.startTls(prosody.caCertificates()).isNull());
    const QString romeoJid = romeo.login(u"PLAIN"_s, u"romeo"_s, u"romeo-pass"_s, u"orchard"_s);
    QCOMPARE(romeoJid, u"romeo@%1/orchard"_s.arg(prosodyDomain));
    // Only romeo announces himself; juliet sends no presence and is reached through her full JID.
    romeo.send(u"<presence/>"_s);

    // No "from" is given, so the sender checked at the other end must have been filled in on the
    // way.
    juliet.send(u"<message to='%1' id='to-prosody' type='chat'><body>Wherefore art thou?</body></message>"_s.arg(romeoJid));
    const QDomElement atRomeo = romeo.nextNamed(u"message"_s, FederationTimeout);
    QVERIFY2(!atRomeo.isNull(), qPrintable(u"nothing arrived at Prosody; its log: "_s + prosody.logPath()));
    QCOMPARE(atRomeo.attribute(u"id"_s), u"to-prosody"_s);
    QCOMPARE(atRomeo.attribute(u"from"_s), julietJid);
    QCOMPARE(atRomeo.firstChildElement(u"body"_s).text(), u"Wherefore art thou?"_s);

    // The reply tests the other direction, where Prosody has to get its message accepted by our
    // server.
    romeo.send(u"<message to='%1' id='to-loquo' type='chat'><body>Here.</body></message>"_s.arg(julietJid));
    const QDomElement atJuliet = juliet.nextNamed(u"message"_s, FederationTimeout);
    QVERIFY2(!atJuliet.isNull(), qPrintable(u"nothing arrived from Prosody; its log: "_s + prosody.logPath()));
    QCOMPARE(atJuliet.attribute(u"id"_s), u"to-loquo"_s);
    QCOMPARE(atJuliet.attribute(u"from"_s), romeoJid);
    QCOMPARE(atJuliet.firstChildElement(u"body"_s).text(), u"Here."_s);

    const QVariantMap statistics = server.statistics();
    // Our server must use a single outgoing stream for the one remote domain. How many streams
    // Prosody opens towards us is its own choice, so there only a minimum is checked.
    QCOMPARE(statistics.value(u"outgoing-servers"_s).toInt(), 1);
    QVERIFY(statistics.value(u"incoming-servers"_s).toInt() >= 1);
}

QTEST_GUILESS_MAIN(tst_LoquoServerFederation)
#include "tst_loquoserverfederation.moc"
