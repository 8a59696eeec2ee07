// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoclient.h"
#include "loquoconfiguration.h"
#include "loquomessage.h"
#include "loquooutgoingclient.h"
#include "loquopingiq.h"
#include "loquostreammanagement_p.h"
#include "sentlog.h"
#include "tcpproxy.h"
#include "testprosody.h"

#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using LoquoTest::SentLog;
using LoquoTest::TcpProxy;
using IqResult = LoquoClient::IqResult;

namespace {

const QString Host = u"loquo.test"_s;
// Second domain on the same server. initTestCase() disables the client state modules here, so one
// Prosody offers the feature on one host and lacks it on the other.
const QString NoCsiHost = u"nocsi.loquo.test"_s;
// A reconnection after a socket error waits this long at first.
constexpr int ReconnectWait = 30000;

// An empty result means the continuation of send() has not run yet. This lets a test tell "still
// pending" from "finished with an error".
struct SendOutcome {
    std::optional<LoquoSendResult> result;

    // Can be polled at any time: it is false while no result is there, false for an error, and
    // false for a success that the peer has not acknowledged.
    bool isAcknowledged() const
    {
        const auto *success = result ? std::get_if<Loquo::SendSuccess>(&*result) : nullptr;
        return success && success->acknowledged;
    }
};

// Counterpart of SendOutcome for requests: empty while pending, then either the answer's element
// or a LoquoError.
struct IqOutcome {
    std::optional<IqResult> result;
};

// The password rule "pass-" plus user must match the one used when initTestCase() registers the
// users. The port is a separate argument so that a client can be sent through a TcpProxy while its
// JID still names the real domain.
LoquoConfiguration account(const TestProsody &prosody, const QString &user, quint16 port, const QString &domain = Host)
{
    LoquoConfiguration config;
    config.setJid(user + u'@' + domain);
    config.setPassword(u"pass-"_s + user);
    config.setHost(u"127.0.0.1"_s);
    config.setPort(port);
    config.setStreamSecurityMode(LoquoConfiguration::TlsRequired);
    config.setCaCertificates(prosody.caCertificates());
    return config;
}

// The spy exists before the connection starts, so the signal cannot be missed. Returns false if
// connected() does not come within 20 seconds.
bool connectAndWait(LoquoClient &client, const LoquoConfiguration &config)
{
    QSignalSpy connected(&client, &LoquoClient::connected);
    client.connectToServer(config);
    return connected.wait(20000);
}

// The timer is found by type only, among the direct children of the client. Timers belonging to
// nested objects are left out, so an active result speaks for the client's own reconnection.
QTimer *reconnectTimer(LoquoClient &client)
{
    return client.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
}

// Accepts a QSignalSpy on messageReceived() directly, since a spy is a list of argument lists. The
// message is the first argument of each emission.
int countBodies(const QList<QList<QVariant>> &messages, const QString &body)
{
    return int(std::count_if(messages.begin(), messages.end(), [&body](const QList<QVariant> &arguments) {
        return arguments.constFirst().value<LoquoMessage>().body() == body;
    }));
}

} // namespace

// Runs real clients against one Prosody that is started once and shared by the test functions.
// Where a connection must fail, the client under test goes through a TcpProxy that can swallow
// traffic in one or both directions or cut the connection, while the server stays reachable for
// others. failedResumptionStartsFreshSession() restarts the server, so the tests after it run
// against the restarted one.
class tst_LoquoClientResilience : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void resumption_data();
    void resumption();
    void failedResumptionStartsFreshSession();
    void keepAliveTimeoutReconnects();
    void conflictStopsReconnection();
    void clientStateIndication_data();
    void clientStateIndication();

private:
    TestProsody m_prosody;
};

void tst_LoquoClientResilience::initTestCase()
{
    m_prosody.addHost({Host, u"SHA-256"_s, {}, {}});
    // The fourth field is extra configuration text for this host alone.
    m_prosody.addHost({NoCsiHost, u"SHA-256"_s, {}, u"  modules_disabled = { \"csi_simple\", \"csi\" }"_s});
    for (const QString &user : {u"alice"_s, u"bob"_s, u"carol"_s, u"dave"_s, u"erin"_s})
        m_prosody.addUser(user, Host, u"pass-"_s + user);
    m_prosody.addUser(u"frank"_s, NoCsiHost, u"pass-frank"_s);
    LOQUO_START_PROSODY(m_prosody);
}

void tst_LoquoClientResilience::resumption_data()
{
    QTest::addColumn<int>("flow");

    // The message never reaches the server: the resumed stream must send it again.
    QTest::newRow("lost-on-the-way-to-the-server") << int(TcpProxy::StallToServer);
    // The server has it, but its acknowledgement is lost: it must not be sent twice.
    QTest::newRow("acknowledgement-lost") << int(TcpProxy::StallToClient);
}

// Loses traffic in one direction, cuts the connection and checks that the resumed session delivers
// the message exactly once and still completes the pending request. Only Alice uses the proxy; Bob
// connects directly, so what he receives is not disturbed by the cut.
void tst_LoquoClientResilience::resumption()
{
    QFETCH(int, flow);

    TcpProxy proxy;
    QVERIFY(proxy.listen(m_prosody.c2sPort()));
    LoquoClient alice(LoquoClient::WithoutExtensions);
    LoquoClient bob(LoquoClient::WithoutExtensions);
    SentLog aliceSent(&alice);
    QVERIFY(connectAndWait(alice, account(m_prosody, u"alice"_s, proxy.port())));
    QVERIFY(connectAndWait(bob, account(m_prosody, u"bob"_s, m_prosody.c2sPort())));
    QCOMPARE(alice.streamManagementState(), LoquoClient::NewManagedStream);
    QSignalSpy bobMessages(&bob, &LoquoClient::messageReceived);
    const QString bobJid = bob.configuration().jid();

    // Stalling starts only after both logins, which need traffic in both directions. The byte
    // count taken next is the baseline for detecting that something of Alice's was swallowed.
    proxy.setFlow(TcpProxy::Flow(flow));
    const qint64 discardedBefore = proxy.discardedBytes();
    SendOutcome sent;
    alice.send(LoquoMessage({}, bobJid, u"only once"_s, {})).then(this, [&sent](LoquoSendResult &&result) {
        sent.result = std::move(result);
    });
    IqOutcome ping;
    {
        LoquoPingIq iq;
        iq.setTo(Host);
        alice.sendIq(std::move(iq)).then(this, [&ping](IqResult &&result) {
            ping.result = std::move(result);
        });
    }
    // Waits until the intended loss has really happened. With the way to the client stalled, Bob's
    // copy proves that the server has the message; with the way to the server stalled nobody
    // receives it, so growing discarded bytes are the only sign.
    if (flow == TcpProxy::StallToClient)
        QTRY_COMPARE_WITH_TIMEOUT(countBodies(bobMessages, u"only once"_s), 1, 10000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(proxy.discardedBytes() > discardedBefore, 10000);
    // Neither outcome may be known yet. Otherwise the checks after the resumption would pass
    // without testing it.
    QVERIFY(!sent.result);
    QVERIFY(!ping.result);

    // Cut: Alice notices, reconnects by herself and resumes.
    QSignalSpy aliceConnected(&alice, &LoquoClient::connected);
    QSignalSpy aliceDisconnected(&alice, &LoquoClient::disconnected);
    // A resumed session keeps its presence on the server, so the count must be the same after the
    // reconnection.
    const int presencesBefore = aliceSent.count(u"<presence");
    // The connection is cut while still stalling, so nothing more slips through on the old stream.
    // Forwarding has to be back before the client's next attempt.
    proxy.dropConnections();
    proxy.setFlow(TcpProxy::Forward);
    QVERIFY(aliceDisconnected.wait(10000));
    QVERIFY(reconnectTimer(alice)->isActive());
    QVERIFY(aliceConnected.wait(ReconnectWait));
    QCOMPARE(alice.streamManagementState(), LoquoClient::ResumedManagedStream);
    QCOMPARE(aliceSent.count(u"<presence"), presencesBefore);

    QTRY_VERIFY_WITH_TIMEOUT(sent.isAcknowledged(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(ping.result, 10000);
    QVERIFY2(std::holds_alternative<QDomElement>(*ping.result), "the request kept across the resumption got its answer");

    // A later message passes after the first: had the first come twice, Bob would have it by now.
    alice.sendPacket(LoquoMessage({}, bobJid, u"marker"_s, {}));
    QTRY_COMPARE_WITH_TIMEOUT(countBodies(bobMessages, u"marker"_s), 1, 10000);
    QCOMPARE(countBodies(bobMessages, u"only once"_s), 1);
}

// The opposite case to resumption(): the server no longer knows the session, so the unacknowledged
// message moves to a new one while the pending request is given up.
void tst_LoquoClientResilience::failedResumptionStartsFreshSession()
{
    TcpProxy proxy;
    QVERIFY(proxy.listen(m_prosody.c2sPort()));
    LoquoClient carol(LoquoClient::WithoutExtensions);
    SentLog carolSent(&carol);
    QVERIFY(connectAndWait(carol, account(m_prosody, u"carol"_s, proxy.port())));
    QCOMPARE(carol.streamManagementState(), LoquoClient::NewManagedStream);

    proxy.setFlow(TcpProxy::StallToServer);
    LoquoMessage message({}, u"dave@loquo.test"_s, u"kept for the new session"_s, {});
    // The fixed ids here and on the request are unique strings that can be counted in Carol's log
    // later.
    message.setId(u"kept-message"_s);
    SendOutcome sent;
    carol.send(std::move(message)).then(this, [&sent](LoquoSendResult &&result) {
        sent.result = std::move(result);
    });
    IqOutcome cancelled;
    {
        LoquoPingIq iq;
        iq.setTo(Host);
        iq.setId(u"cancelled-request"_s);
        carol.sendIq(std::move(iq)).then(this, [&cancelled](IqResult &&result) {
            cancelled.result = std::move(result);
        });
    }
    QTRY_VERIFY_WITH_TIMEOUT(proxy.discardedBytes() > 0, 10000);

    // The server forgets every session while the connection is down.
    QSignalSpy connected(&carol, &LoquoClient::connected);
    QSignalSpy disconnected(&carol, &LoquoClient::disconnected);
    QVERIFY(m_prosody.restart());
    proxy.dropConnections();
    proxy.setFlow(TcpProxy::Forward);
    QVERIFY(disconnected.wait(10000));
    // Both stanzas were already written once into the stalled connection. Clearing the log now
    // makes the counts below cover only the new connection.
    carolSent.lines.clear();
    QVERIFY(connected.wait(ReconnectWait));
    QCOMPARE(carol.streamManagementState(), LoquoClient::NewManagedStream);

    // The request was reported cancelled and never went out again; the message was renumbered
    // from one on the new session and sent again.
    QVERIFY(cancelled.result);
    const auto *error = std::get_if<LoquoError>(&*cancelled.result);
    QVERIFY(error);
    QCOMPARE(error->description, u"IQ has been cancelled."_s);
    QCOMPARE(carolSent.count(u"cancelled-request"), 0);
    QCOMPARE(carolSent.count(u"kept-message"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(sent.isAcknowledged(), 10000);
    QCOMPARE(carol.stream()->streamAckManager().lastOutgoingSequenceNumber() >= 1, true);
}

void tst_LoquoClientResilience::keepAliveTimeoutReconnects()
{
    TcpProxy proxy;
    QVERIFY(proxy.listen(m_prosody.c2sPort()));
    LoquoClient dave(LoquoClient::WithoutExtensions);
    auto config = account(m_prosody, u"dave"_s, proxy.port());
    config.setKeepAliveInterval(1);
    config.setKeepAliveTimeout(1);
    QVERIFY(connectAndWait(dave, config));

    QSignalSpy errors(&dave, &LoquoClient::errorOccurred);
    QSignalSpy kinds(&dave, &LoquoClient::error);
    QSignalSpy connected(&dave, &LoquoClient::connected);
    // The TCP connection stays open while nothing passes, so no socket error occurs and only the
    // unanswered ping can reveal the loss.
    proxy.setFlow(TcpProxy::StallBoth);
    QVERIFY(errors.wait(10000));
    const auto error = errors.constFirst().constFirst().value<LoquoError>();
    QCOMPARE(error.description, u"Ping timeout"_s);
    QVERIFY(error.value<Loquo::TimeoutError>());
    QCOMPARE(kinds.constFirst().constFirst().value<LoquoClient::Error>(), LoquoClient::KeepAliveError);
    QVERIFY(reconnectTimer(dave)->isActive());
    // QTimer counts in milliseconds, so the retry is planned after 1 second. That is why 10
    // seconds suffice below instead of ReconnectWait.
    QCOMPARE(reconnectTimer(dave)->interval(), 1000);

    // The client closed the stalled stream itself; the network comes back.
    proxy.setFlow(TcpProxy::Forward);
    QVERIFY(connected.wait(10000));
    QVERIFY(dave.isConnected());
    QCOMPARE(dave.streamManagementState(), LoquoClient::NewManagedStream);
}

void tst_LoquoClientResilience::conflictStopsReconnection()
{
    auto config = account(m_prosody, u"erin"_s, m_prosody.c2sPort());
    // A fixed resource gives both clients the same full JID, which makes the server end the older
    // session with a conflict.
    config.setResource(u"only-one"_s);
    LoquoClient first(LoquoClient::WithoutExtensions);
    QVERIFY(connectAndWait(first, config));
    QSignalSpy firstErrors(&first, &LoquoClient::error);
    QList<int> streamErrorsSeen;
    // Reads the condition while the signal is being emitted, so the test sees what an
    // application's own handler would see.
    connect(&first, &LoquoClient::error, this, [&first, &streamErrorsSeen] {
        streamErrorsSeen << first.xmppStreamError();
    });
    QSignalSpy firstDisconnected(&first, &LoquoClient::disconnected);

    LoquoClient second(LoquoClient::WithoutExtensions);
    QVERIFY(connectAndWait(second, config));
    // The disconnection may already have happened while the second client was connecting. Waiting
    // on the spy would then need another emission, so the size is compared instead.
    QTRY_COMPARE_WITH_TIMEOUT(firstDisconnected.size(), 1, 10000);
    QVERIFY(!firstErrors.isEmpty());
    QCOMPARE(firstErrors.constFirst().constFirst().value<LoquoClient::Error>(), LoquoClient::XmppStreamError);
    QCOMPARE(streamErrorsSeen.constFirst(), int(LoquoStanza::Error::Condition::Conflict));
    // Neither the stream error nor a socket error after it plans a reconnection.
    QVERIFY(!reconnectTimer(first)->isActive());
    QCOMPARE(first.state(), LoquoClient::DisconnectedState);
    QVERIFY(second.isConnected());
}

void tst_LoquoClientResilience::clientStateIndication_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("inactiveSent");

    QTest::newRow("offered") << u"bob"_s << Host << 1;
    QTest::newRow("not-offered") << u"frank"_s << NoCsiHost << 0;
}

void tst_LoquoClientResilience::clientStateIndication()
{
    QFETCH(QString, user);
    QFETCH(QString, domain);
    QFETCH(int, inactiveSent);

    LoquoClient client(LoquoClient::WithoutExtensions);
    SentLog sent(&client);
    QVERIFY(connectAndWait(client, account(m_prosody, user, m_prosody.c2sPort(), domain)));
    QVERIFY(client.isActive());
    // The local state changes even where the server does not offer the feature; only the sending
    // depends on the offer.
    client.setActive(false);
    QVERIFY(!client.isActive());
    // The first count matches the exact element, the second any mention of the namespace. Equal
    // numbers (1 and 1, or 0 and 0) show that nothing else of this protocol was sent.
    QCOMPARE(sent.count(u"<inactive xmlns=\"urn:xmpp:csi:0\"/>"), inactiveSent);
    QCOMPARE(sent.count(u"urn:xmpp:csi:0"), inactiveSent);
    // Setting the same state again must not send a second indication.
    client.setActive(false);
    QCOMPARE(sent.count(u"urn:xmpp:csi:0"), inactiveSent);
}

QTEST_GUILESS_MAIN(tst_LoquoClientResilience)
#include "tst_loquoclientresilience.moc"
