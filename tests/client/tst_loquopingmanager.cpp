// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquopingmanager_p.h"
#include "loquostreammanagement_p.h"
#include "loquoxmppsocket_p.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {

// Drives a PingManager by hand over a socket that is not connected and checks when it pings, when
// it waits for an answer and when it reports a keep-alive error. The fixture collects the XML that
// the socket logs as sent, so pings can be counted without a server. Tests play the connection's
// part by calling onConnected, onDataReceived and onDisconnected, while the manager's timers run
// in the event loop during the QTRY waits.
class Fixture : public QObject
{
public:
    Fixture(int interval, int timeout)
        : settings{interval, timeout, u"example.org"_s}
    {
        connect(&socket, &LoquoLoggable::logMessage, this, [this](LoquoLogger::MessageType type, const QString &text) {
            if (type == LoquoLogger::SentMessage)
                sent << text;
        });
    }

    int pings() const
    {
        // Counts both forms of a ping: the IQ used without stream management and the
        // acknowledgement request used with it.
        return int(std::count_if(sent.begin(), sent.end(), [](const QString &xml) {
            return xml.contains(u"urn:xmpp:ping"_s) || xml.contains(u"<r xmlns=\"urn:xmpp:sm:3\"/>"_s);
        }));
    }

    // The order of these members matters: the queue is built on the socket and the manager on the
    // queue.
    XmppSocket socket;
    StreamAckManager queue{socket};
    PingManager::Settings settings;
    int keepAliveErrors = 0;
    PingManager manager{queue, [this] {
        // The manager asks for the settings through this function, so a test can change them
        // between two connections.
        return settings;
    }, [this] {
        ++keepAliveErrors;
    }};
    QStringList sent;
};

} // namespace

class tst_LoquoPingManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pingWithoutStreamManagement();
    void requestWithStreamManagement();
    void answerClearsDeadline();
    void noAnswerIsKeepAliveError_data();
    void noAnswerIsKeepAliveError();
    void intervalZeroSendsNothing();
    void timeoutZeroHasNoDeadline();
    void disconnectStopsEverything();
};

void tst_LoquoPingManager::pingWithoutStreamManagement()
{
    Fixture f(1, 5);
    f.manager.onConnected();
    QVERIFY(f.manager.isPinging());
    QTRY_COMPARE(f.pings(), 1);
    QVERIFY(f.sent.first().startsWith(u"<iq "_s));
    QVERIFY(f.sent.first().contains(u"to=\"example.org\""_s));
    QVERIFY(f.sent.first().contains(u"type=\"get\""_s));
    QVERIFY(f.sent.first().contains(u"<ping xmlns=\"urn:xmpp:ping\"/>"_s));
    QVERIFY(f.manager.isWaitingForAnswer());
    f.manager.onDisconnected();
}

void tst_LoquoPingManager::requestWithStreamManagement()
{
    Fixture f(1, 5);
    // Has to come before onConnected, so that the first ping already takes the form of an
    // acknowledgement request.
    f.queue.enableStreamManagement(true);
    f.manager.onConnected();
    QTRY_COMPARE(f.pings(), 1);
    QCOMPARE(f.sent, QStringList{u"<r xmlns=\"urn:xmpp:sm:3\"/>"_s});
    // The request is no stanza: nothing waits in the queue.
    QCOMPARE(f.queue.queuedCount(), 0);
    f.manager.onDisconnected();
}

void tst_LoquoPingManager::answerClearsDeadline()
{
    Fixture f(1, 1);
    f.manager.onConnected();
    QTRY_COMPARE(f.pings(), 1);
    // Any received data counts as an answer; it need not be the reply to the ping. The deadline is
    // dropped while pinging goes on.
    f.manager.onDataReceived();
    QVERIFY(!f.manager.isWaitingForAnswer());
    QVERIFY(f.manager.isPinging());
    // The next ping is answered too; no error in between.
    QTRY_COMPARE(f.pings(), 2);
    f.manager.onDataReceived();
    QCOMPARE(f.keepAliveErrors, 0);
    f.manager.onDisconnected();
}

void tst_LoquoPingManager::noAnswerIsKeepAliveError_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("timeout");

    // The ping goes out at 2 and the deadline passes at 3, before the next ping would be due at 4.
    QTest::newRow("timeout-below-interval") << 2 << 1;
    // Later pings must not push the deadline of the first unanswered one.
    QTest::newRow("timeout-above-interval") << 1 << 2;
}

void tst_LoquoPingManager::noAnswerIsKeepAliveError()
{
    QFETCH(int, interval);
    QFETCH(int, timeout);

    Fixture f(interval, timeout);
    f.manager.onConnected();
    QTRY_COMPARE(f.pings(), 1);
    // With interval 1 and timeout 2, the ping at 1 sets the deadline to 3 and the one at 2 leaves
    // it there. If each ping restarted it, it would never be reached and this wait would fail.
    QTRY_COMPARE_WITH_TIMEOUT(f.keepAliveErrors, 1, 4000);
    f.manager.onDisconnected();
}

void tst_LoquoPingManager::intervalZeroSendsNothing()
{
    Fixture f(0, 1);
    f.manager.onConnected();
    // An interval of zero turns the manager off, so the timeout of 1 has nothing to watch either.
    QVERIFY(!f.manager.isPinging());
    QVERIFY(!f.manager.isWaitingForAnswer());
}

void tst_LoquoPingManager::timeoutZeroHasNoDeadline()
{
    Fixture f(1, 0);
    f.manager.onConnected();
    QTRY_COMPARE(f.pings(), 1);
    // Pings are still sent, but without a timeout an unanswered one is not treated as an error.
    QVERIFY(!f.manager.isWaitingForAnswer());
    f.manager.onDisconnected();
}

void tst_LoquoPingManager::disconnectStopsEverything()
{
    Fixture f(1, 1);
    f.manager.onConnected();
    QTRY_COMPARE(f.pings(), 1);
    // Called while a ping is unanswered, so both the ping timer and the running deadline have to
    // be stopped.
    f.manager.onDisconnected();
    QVERIFY(!f.manager.isPinging());
    QVERIFY(!f.manager.isWaitingForAnswer());
    // A reconnection reads the settings again.
    f.settings.interval = 0;
    f.manager.onConnected();
    QVERIFY(!f.manager.isPinging());
}

QTEST_GUILESS_MAIN(tst_LoquoPingManager)
#include "tst_loquopingmanager.moc"
