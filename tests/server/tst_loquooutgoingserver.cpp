// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "fakeremoteserver.h"
#include "loquooutgoingserver.h"
#include "loquooutgoingserver_p.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::FakeRemoteServer;
using LoquoTest::ServerTestClient;

namespace {

// Every line a stream logs, in order.
class LogLines : public QObject
{
public:
    // Only lines logged after construction are kept, so the object has to exist before
    // connectToHost() is called. Passing this as the context ends the connection when either side
    // is destroyed, whichever goes first.
    explicit LogLines(LoquoLoggable *loggable)
    {
        connect(loggable, &LoquoLoggable::logMessage, this, [this](LoquoLogger::MessageType type, const QString &text) {
            lines.append({ type, text });
        });
    }
    // Both the type and the whole text must match; a line that merely contains the text does not
    // count.
    bool contains(LoquoLogger::MessageType type, const QString &text) const
    {
        return std::any_of(lines.cbegin(), lines.cend(), [&](const auto &line) {
            return line.first == type && line.second == text;
        });
    }

    QList<std::pair<LoquoLogger::MessageType, QString>> lines;
};

} // namespace

// Each test points a stream at peers on loopback addresses. Where a domain name is used,
// setServiceLookup() puts a lambda in place of the DNS query, and that lambda decides whether the
// answer comes at once, later or not at all. Progress is then read from the peer's received
// elements and from the stream's log.
class tst_LoquoOutgoingServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void firstServiceRecord_data();
    void firstServiceRecord();
    void lookupFallback_data();
    void lookupFallback();
    void addressSkipsLookup();
    void answerAfterStreamGone();
    void dialbackOnce_data();
    void dialbackOnce();

private:
    QString m_localDomain;
    QString m_prefix;
    // Last number of the local address. Tests add 1 or 2 to it for their peers, so a peer never
    // shares the stream's own address.
    int m_last = 0;
};

void tst_LoquoOutgoingServer::init()
{
    m_prefix = LoquoTest::randomLoopbackPrefix();
    // The upper bound is exclusive, so the value is 1 to 251. The highest peer address, m_last +
    // 2, therefore ends in 253 at most and stays a valid octet.
    m_last = QRandomGenerator::global()->bounded(1, 252);
    m_localDomain = m_prefix + QString::number(m_last);
}

void tst_LoquoOutgoingServer::firstServiceRecord_data()
{
    QTest::addColumn<QList<int>>("order");

    // Indices of the two listening targets in the order the resolver returns them.
    QTest::newRow("first-listed") << QList<int> { 0, 1 };
    // Here targets[1] must be chosen, which shows that the resolver's order counts and not the
    // order in which the servers were made.
    QTest::newRow("second-listed-first") << QList<int> { 1, 0 };
    // targets[0] listens as well but is missing from the answer, so it must see no connection.
    QTest::newRow("single") << QList<int> { 1 };
}

void tst_LoquoOutgoingServer::firstServiceRecord()
{
    QFETCH(QList<int>, order);

    std::array<std::unique_ptr<FakeRemoteServer>, 2> targets;
    for (int i = 0; i < 2; ++i) {
        targets[i] = std::make_unique<FakeRemoteServer>(m_prefix + QString::number(m_last + 1 + i));
        // Port 0 lets the system pick a free port. The stream can learn it only from the record
        // built below.
        QVERIFY(targets[i]->listen(0));
    }
    ServiceLookupResult result;
    for (int index : std::as_const(order))
        result.targets.append({ targets[index]->domain, targets[index]->port() });

    LoquoOutgoingServer stream(m_localDomain);
    LogLines log(&stream);
    QStringList names;
    // The answer is given inside the call, so the look-up is over when connectToHost() returns and
    // names can be compared without waiting.
    setServiceLookup(&stream, [&](const QString &name, const auto &answer) {
        names << name;
        answer(result);
    });
    stream.connectToHost(u"capulet.example"_s);
    QCOMPARE(names, QStringList { u"_xmpp-server._tcp.capulet.example"_s });

    auto &chosen = *targets[order.first()];
    auto *accepted = chosen.nextAccepted();
    QVERIFY(accepted);
    QTRY_COMPARE(accepted->headerCount(), 1);
    // The header names the domain, not the host the record pointed to.
    QCOMPARE(accepted->lastHeader().attribute(u"to"_s), u"capulet.example"_s);
    QCOMPARE(accepted->lastHeader().attribute(u"from"_s), m_localDomain);
    QVERIFY(log.contains(LoquoLogger::InformationMessage,
                         u"Connecting to %1:%2"_s.arg(chosen.domain, QString::number(chosen.port()))));
    // Only the first target may be contacted. With order { 1, 0 } this checks that targets[0]
    // accepted nothing.
    for (const auto &target : targets) {
        if (target.get() != &chosen)
            QVERIFY(target->accepted.empty());
    }
}

void tst_LoquoOutgoingServer::lookupFallback_data()
{
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("errorString");

    QTest::newRow("failed") << true << u"Host capulet not found"_s;
    // The look-up succeeds but lists no target. The same fallback is expected, and with an empty
    // error string the warning ends right after "failed: ".
    QTest::newRow("no-records") << false << QString();
}

void tst_LoquoOutgoingServer::lookupFallback()
{
    QFETCH(bool, failed);
    QFETCH(QString, errorString);

    // "localhost" comes from the hosts file, so the fallback needs no DNS either.
    auto stream = std::make_unique<LoquoOutgoingServer>(m_localDomain);
    LogLines log(stream.get());
    // Answering at once means that both log lines already exist when connectToHost() returns,
    // before the event loop has run.
    setServiceLookup(stream.get(), [&](const QString &, const auto &answer) {
        answer(ServiceLookupResult { {}, failed, errorString });
    });
    stream->connectToHost(u"localhost"_s);

    QVERIFY(log.contains(LoquoLogger::WarningMessage,
                         u"Lookup for domain _xmpp-server._tcp.localhost failed: "_s + errorString));
    // Without a record the stream takes the domain itself as host and 5269 as port.
    QVERIFY(log.contains(LoquoLogger::InformationMessage, u"Connecting to localhost:5269"_s));
    // Gone before the host look-up ends, so no connection reaches whatever listens there.
    stream.reset();
}

void tst_LoquoOutgoingServer::addressSkipsLookup()
{
    FakeRemoteServer remote(m_prefix + QString::number(m_last + 1));
    QVERIFY(remote.listen());

    LoquoOutgoingServer stream(m_localDomain);
    int lookups = 0;
    // The lambda counts but never answers. A stream that did ask would wait here and not reach the
    // peer, so the test would fail before the count is compared.
    setServiceLookup(&stream, [&](const QString &, const auto &) {
        ++lookups;
    });
    stream.connectToHost(remote.domain);

    auto *accepted = remote.nextAccepted();
    QVERIFY(accepted);
    QTRY_COMPARE(accepted->headerCount(), 1);
    QCOMPARE(accepted->lastHeader().attribute(u"to"_s), remote.domain);
    QCOMPARE(lookups, 0);
}

void tst_LoquoOutgoingServer::answerAfterStreamGone()
{
    // Declared before the stream and holding its own copy of the callback, so it can still be
    // called once the stream is gone.
    std::function<void(const ServiceLookupResult &)> pending;
    auto stream = std::make_unique<LoquoOutgoingServer>(m_localDomain);
    setServiceLookup(stream.get(), [&](const QString &, const auto &answer) {
        pending = answer;
    });
    stream->connectToHost(u"capulet.example"_s);
    // Calling an empty std::function would throw, so make sure the look-up was really started.
    QVERIFY(pending);
    stream.reset();
    // There is no result to compare: the test passes when this late answer returns without
    // touching the deleted stream.
    pending(ServiceLookupResult { { { m_prefix + QString::number(m_last + 1), 5269 } }, false, {} });
}

void tst_LoquoOutgoingServer::dialbackOnce_data()
{
    QTest::addColumn<bool>("featuresFirst");

    // A peer that sends no features gets the result from the timer; features arriving after
    // that must not send it again.
    QTest::newRow("timer-then-features") << false;
    QTest::newRow("features-then-timer") << true;
}

void tst_LoquoOutgoingServer::dialbackOnce()
{
    QFETCH(bool, featuresFirst);

    FakeRemoteServer remote(m_prefix + QString::number(m_last + 1));
    QVERIFY(remote.listen());

    LoquoOutgoingServer stream(m_localDomain);
    QCOMPARE(dialbackInterval(&stream), 5000);
    constexpr int interval = 100;
    // The default of five seconds is checked above, then shortened before connecting so that the
    // timer runs out quickly in both rows.
    setDialbackInterval(&stream, interval);
    stream.setLocalStreamKey(u"k3y"_s);
    // Counted from the log, so a second result is noticed even if the peer has not read it yet.
    int results = 0;
    connect(&stream, &LoquoLoggable::logMessage, this, [&](LoquoLogger::MessageType, const QString &text) {
        if (text == u"Sending dialback result to "_s + remote.domain)
            ++results;
    });
    // Queued before there is a connection. It must stay back until the peer reports the dialback
    // as valid, which makes it the end marker below.
    stream.queueData("<message id='queued'/>");
    stream.connectToHost(remote.domain);

    auto *peer = remote.nextAccepted();
    QVERIFY(peer);
    QTRY_COMPARE(peer->headerCount(), 1);
    QElapsedTimer elapsed;
    // Started before the header is sent, so the measured time cannot be shorter than the wait of a
    // timer that the header starts.
    elapsed.start();
    peer->send(remote.header(m_localDomain, u"S1"_s));
    if (featuresFirst)
        peer->send(u"<stream:features/>"_s);

    const QDomElement result = peer->nextNamed(u"result"_s);
    QCOMPARE(result.text(), u"k3y"_s);
    QCOMPARE(result.attribute(u"to"_s), remote.domain);
    // A result with a type would be an answer to a dialback; this one has to be the request that
    // carries the key.
    QVERIFY(!result.hasAttribute(u"id"_s));
    QVERIFY(!result.hasAttribute(u"type"_s));
    if (featuresFirst) {
        // The features stopped the timer: several of its intervals pass without a second result.
        QVERIFY(!QTest::qWaitFor([&] { return results > 1; }, 5 * interval));
    } else {
        // Only the header came, so the timer sent it (coarse timers may fire a little early).
        QVERIFY(elapsed.elapsed() >= interval * 9 / 10);
        // These features come too late. If they triggered another result, it would be written
        // before the queued message and next() would return it.
        peer->send(u"<stream:features/>"_s);
    }

    peer->send(u"<db:result from='%1' to='%2' type='valid'/>"_s.arg(remote.domain, m_localDomain));
    // The queued stanza is the next thing written: no second result went out before it.
    const QDomElement next = peer->next();
    QCOMPARE(next.tagName(), u"message"_s);
    QCOMPARE(next.attribute(u"id"_s), u"queued"_s);
    QCOMPARE(results, 1);
}

QTEST_GUILESS_MAIN(tst_LoquoOutgoingServer)
#include "tst_loquooutgoingserver.moc"
