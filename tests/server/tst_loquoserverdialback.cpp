// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "fakeremoteserver.h"
#include "loquologger.h"
#include "loquoserver.h"
#include "loquoserverstream_p.h"
#include "serverclienttesting.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace Qt::StringLiterals;
using LoquoTest::FakeRemoteServer;
using LoquoTest::ServerTestClient;

// Exercises the server-to-server side of a LoquoServer on a loopback address: the masking of
// dialback keys in text, the answer to a verify request, and the path of an incoming stream from
// its key to a refused relay. Each test gets a new server and logger from init(), while
// FakeRemoteServer and ServerTestClient objects local to the test play the other end. Logged text
// gathers in m_log, so that a test can assert that a key did not reach it.
class tst_LoquoServerDialback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void maskKeys_data();
    void maskKeys();
    void verifyRequest_data();
    void verifyRequest();
    void incomingStream();

private:
    // Opens the server's outgoing stream to the fake remote and returns the key of its result.
    QString outgoingKey(FakeRemoteServer &remote, const QString &streamId);

    QString m_domain;
    QString m_remoteDomain;
    QString m_thirdDomain;
    std::unique_ptr<LoquoLogger> m_logger;
    std::unique_ptr<LoquoServer> m_server;
    QString m_log;
};

void tst_LoquoServerDialback::init()
{
    const QString prefix = LoquoTest::randomLoopbackPrefix();
    // The upper bound is exclusive, so this is 1 to 252 and last + 2 is at most 254. That keeps
    // the three domains distinct and their last octet off 0 and 255.
    const int last = QRandomGenerator::global()->bounded(1, 253);
    m_domain = prefix + QString::number(last);
    m_remoteDomain = prefix + QString::number(last + 1);
    m_thirdDomain = prefix + QString::number(last + 2);

    // Qt Test calls init() for each data row on the same object, so the text of the previous row
    // has to go.
    m_log.clear();
    m_logger = std::make_unique<LoquoLogger>();
    m_logger->setLoggingType(LoquoLogger::SignalLogging);
    // With fewer message types the checks that a key is absent from m_log could pass just because
    // the text was filtered out.
    m_logger->setMessageTypes(LoquoLogger::AnyMessage);
    connect(m_logger.get(), &LoquoLogger::message, this, [this](LoquoLogger::MessageType, const QString &text) {
        m_log += text + u'\n';
    });
    m_server = std::make_unique<LoquoServer>();
    m_server->setDomain(m_domain);
    m_server->setLogger(m_logger.get());
    QVERIFY(m_server->listenForServers(QHostAddress(m_domain), 5269));
}

void tst_LoquoServerDialback::cleanup()
{
    // The server was given a plain pointer to the logger, so it has to go first.
    m_server.reset();
    m_logger.reset();
}

void tst_LoquoServerDialback::maskKeys_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("masked");

    QTest::newRow("result") << u"<db:result from='a' to='b'>k3y</db:result>"_s << u"<db:result from='a' to='b'>***</db:result>"_s;
    // The neighbours of the element must come through untouched; only its text is replaced.
    QTest::newRow("verify") << u"<x/><db:verify id='1'>k3y</db:verify><y/>"_s << u"<x/><db:verify id='1'>***</db:verify><y/>"_s;
    // An answer carries a type and no key, so there is nothing to mask.
    QTest::newRow("answer") << u"<db:verify id='1' type='valid'/>"_s << u"<db:verify id='1' type='valid'/>"_s;
    // The namespace may be declared without the db prefix, so looking for "<db:" alone would miss
    // this key.
    QTest::newRow("default-namespace") << u"<result xmlns='jabber:server:dialback'>k3y</result>"_s
                                       << u"<result xmlns='jabber:server:dialback'>***</result>"_s;
    // The same local name in another namespace is ordinary content and keeps its text.
    QTest::newRow("other-result") << u"<result xmlns='urn:xmpp:mam:2'>text</result>"_s
                                  << u"<result xmlns='urn:xmpp:mam:2'>text</result>"_s;
    // Without an end tag everything after the start tag counts as key: even the partial "k3"
    // becomes "***".
    QTest::newRow("cut-short") << u"<db:result from='a'>k3"_s << u"<db:result from='a'>***"_s;
}

void tst_LoquoServerDialback::maskKeys()
{
    QFETCH(QString, xml);
    QFETCH(QString, masked);
    QCOMPARE(Loquo::Private::maskDialbackKeys(xml), masked);
}

// Gives an empty string on failure, since QVERIFY cannot be used in a function that returns a
// value. Callers have to check the result before they use it.
QString tst_LoquoServerDialback::outgoingKey(FakeRemoteServer &remote, const QString &streamId)
{
    // Routing to the remote domain opens the outgoing stream; the address needs no DNS.
    QDomDocument document;
    document.setContent(u"<message xmlns='jabber:server' from='%1' to='romeo@%2' id='queued'/>"_s.arg(m_domain, remote.domain));
    m_server->sendElement(document.documentElement());
    auto *stream = remote.nextAccepted();
    // The header must have arrived before the reply is sent. A missing connection ends the test
    // here, before the pointer is used.
    if (!stream || !QTest::qWaitFor([&] { return stream->headerCount() == 1; }, 5000))
        return {};
    // The stream ID sent here is the one the server's key belongs to, so a later verify request
    // has to name it again.
    stream->send(remote.header(m_domain, streamId));
    stream->send(u"<stream:features/>"_s);
    const QDomElement result = stream->nextNamed(u"result"_s);
    // A request for verification has neither id nor type; with a type it would be an answer. A
    // null element also ends here, as its empty "from" differs from our domain.
    if (result.attribute(u"from"_s) != m_domain || !result.attribute(u"id"_s).isEmpty()
        || !result.attribute(u"type"_s).isEmpty())
        return {};
    return result.text();
}

void tst_LoquoServerDialback::verifyRequest_data()
{
    QTest::addColumn<bool>("sameKey");
    QTest::addColumn<bool>("sameStream");
    QTest::addColumn<QString>("type");

    QTest::newRow("all-match") << true << true << u"valid"_s;
    // The key is genuine but was issued for S1, so asking about it under S2 must fail.
    QTest::newRow("other-stream-id") << true << false << u"invalid"_s;
    QTest::newRow("other-key") << false << true << u"invalid"_s;
}

void tst_LoquoServerDialback::verifyRequest()
{
    QFETCH(bool, sameKey);
    QFETCH(bool, sameStream);
    QFETCH(QString, type);

    FakeRemoteServer remote(m_remoteDomain);
    QVERIFY(remote.listen());
    const QString key = outgoingKey(remote, u"S1"_s);
    // An empty key from a failed outgoingKey() stops the test here.
    QCOMPARE(key.size(), 36);

    // The remote server asks back on a stream of its own whether the key is ours.
    ServerTestClient asking(m_domain);
    QVERIFY(asking.connectTo(QHostAddress(m_domain), 5269));
    asking.send(remote.header(m_domain, QString()));
    QVERIFY(!asking.nextNamed(u"features"_s).isNull());
    // Changing the case gives a wrong key of the right length, provided that the key contains a
    // lower-case letter.
    asking.send(u"<db:verify from='%1' to='%2' id='%3'>%4</db:verify>"_s.arg(
        m_remoteDomain, m_domain, sameStream ? u"S1"_s : u"S2"_s, sameKey ? key : key.toUpper()));
    const QDomElement answer = asking.nextNamed(u"verify"_s);
    QCOMPARE(answer.attribute(u"type"_s), type);
    // The answer repeats the ID that was asked about, even when it is the wrong one, and swaps the
    // two domains of the request.
    QCOMPARE(answer.attribute(u"id"_s), sameStream ? u"S1"_s : u"S2"_s);
    QCOMPARE(answer.attribute(u"from"_s), m_domain);
    QCOMPARE(answer.attribute(u"to"_s), m_remoteDomain);
    QVERIFY(!m_log.contains(key));
}

void tst_LoquoServerDialback::incomingStream()
{
    FakeRemoteServer remote(m_remoteDomain);
    QVERIFY(remote.listen());
    // The third domain really listens, so a relayed stanza would show up as an accepted
    // connection.
    FakeRemoteServer third(m_thirdDomain);
    QVERIFY(third.listen());

    ServerTestClient incoming(m_domain);
    QVERIFY(incoming.connectTo(QHostAddress(m_domain), 5269));
    incoming.send(remote.header(m_domain, QString()));
    QVERIFY(!incoming.nextNamed(u"features"_s).isNull());
    // The server chooses this ID in its reply header; the verify request further down has to carry
    // the same one.
    const QString streamId = incoming.lastHeader().attribute(u"id"_s);
    QCOMPARE(streamId.size(), 36);

    // White space is a keep-alive, not an element from an unverified domain.
    incoming.send(u"  \n"_s);
    incoming.send(u"<db:result from='%1' to='%2'>s3cr3tk3y</db:result>"_s.arg(m_remoteDomain, m_domain));

    // The server checks back with the remote domain about the key.
    auto *verification = remote.nextAccepted();
    QVERIFY(verification);
    QTRY_COMPARE(verification->headerCount(), 1);
    verification->send(remote.header(m_domain, u"V1"_s));
    verification->send(u"<stream:features/>"_s);
    const QDomElement verify = verification->nextNamed(u"verify"_s);
    // The remote domain can only judge the key together with the ID of the stream it was sent on,
    // so both must be passed on unchanged.
    QCOMPARE(verify.attribute(u"id"_s), streamId);
    QCOMPARE(verify.text(), u"s3cr3tk3y"_s);
    verification->send(u"<db:verify from='%1' to='%2' id='%3' type='valid'/>"_s.arg(m_remoteDomain, m_domain, streamId));
    const QDomElement result = incoming.nextNamed(u"result"_s);
    QCOMPARE(result.attribute(u"type"_s), u"valid"_s);
    QVERIFY(!incoming.isClosed());

    // A stanza for a third domain is not relayed: its sender gets an error instead.
    incoming.send(u"<message from='romeo@%1/orchard' to='tybalt@%2' id='relay'><body>x</body></message>"_s.arg(
        m_remoteDomain, m_thirdDomain));
    // The error travels on a second connection opened by the server, not back over the incoming
    // stream.
    auto *bounceStream = remote.nextAccepted();
    QVERIFY(bounceStream);
    QTRY_COMPARE(bounceStream->headerCount(), 1);
    bounceStream->send(remote.header(m_domain, u"B1"_s));
    bounceStream->send(u"<stream:features/>"_s);
    // The server has to prove its own domain on this new stream first. The fake remote accepts the
    // key unseen, and the bounce is read after that.
    QVERIFY(!bounceStream->nextNamed(u"result"_s).isNull());
    bounceStream->send(u"<db:result from='%1' to='%2' type='valid'/>"_s.arg(m_remoteDomain, m_domain));
    const QDomElement bounce = bounceStream->nextNamed(u"message"_s);
    QCOMPARE(bounce.attribute(u"id"_s), u"relay"_s);
    QCOMPARE(bounce.attribute(u"type"_s), u"error"_s);
    QCOMPARE(bounce.attribute(u"to"_s), u"romeo@%1/orchard"_s.arg(m_remoteDomain));
    QVERIFY(!bounce.firstChildElement(u"error"_s).firstChildElement(u"not-allowed"_s).isNull());
    // Checked after the bounce has arrived, when the server has already decided about the stanza.
    QCOMPARE(third.accepted.size(), std::size_t(0));
    QVERIFY(!incoming.isClosed());
    QVERIFY(!m_log.contains(u"s3cr3tk3y"_s));
}

QTEST_GUILESS_MAIN(tst_LoquoServerDialback)
#include "tst_loquoserverdialback.moc"
