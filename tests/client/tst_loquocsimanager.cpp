// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquocsimanager_p.h"
#include "loquosasl_p.h"
#include "loquostreamfeatures.h"
#include "loquoxmppsocket_p.h"
#include "recordingsocket.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::RecordingSocket;

namespace {

// The exact text expected on the socket. The two constants share their names with the states,
// which the tests therefore write as CsiManager::Inactive and CsiManager::Active.
const QString Inactive = u"<inactive xmlns=\"urn:xmpp:csi:0\"/>"_s;
const QString Active = u"<active xmlns=\"urn:xmpp:csi:0\"/>"_s;

// Members are initialized in the order of declaration, and the manager is built from the socket
// and a callback that reads the flag, so it has to stay last. The callback captures this, so a
// Fixture must not be copied or moved.
struct Fixture {
    // Runs after all members exist and announces the stream features, as a server would before any
    // state is sent.
    explicit Fixture(bool offered = true)
    {
        LoquoStreamFeatures features;
        features.setClientStateIndicationMode(offered ? LoquoStreamFeatures::Offered : LoquoStreamFeatures::NotOffered);
        manager.onStreamFeatures(features);
    }

    RecordingSocket socket;
    // Read anew at each call of the callback, so a test can change it in the middle of a session.
    bool authenticated = true;
    CsiManager manager{socket, [this] {
        return authenticated;
    }};
};

} // namespace

// Drives the manager by hand through the events of a connection and compares what reaches a
// recording socket. Two things are watched throughout: the text sent, and isSynced(), which tells
// whether the server knows the current state. The state can reach the server as a stanza of its
// own or as a flag in the Bind 2 request, and the tests check that it is told once and not twice.
class tst_LoquoCsiManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setStateWhileConnected_data();
    void setStateWhileConnected();
    void sameStateSendsNothing();
    void unwrittenStateIsNotSynced();
    void notAuthenticated();
    void bind2Request_data();
    void bind2Request();
    void sessionOpened_data();
    void sessionOpened();
};

void tst_LoquoCsiManager::setStateWhileConnected_data()
{
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("offered") << true << QStringList{Inactive};
    QTest::newRow("not-offered") << false << QStringList();
}

void tst_LoquoCsiManager::setStateWhileConnected()
{
    QFETCH(bool, offered);
    QFETCH(QStringList, sent);

    Fixture f(offered);
    f.manager.setState(CsiManager::Inactive);
    // The state is remembered even if the server does not offer the feature; only sending and
    // syncing depend on that.
    QCOMPARE(f.manager.state(), CsiManager::Inactive);
    QCOMPARE(f.socket.sentText(), sent);
    QCOMPARE(f.manager.isSynced(), offered);

    // Clears the record so that the next check sees only the second change.
    f.socket.sent.clear();
    f.manager.setState(CsiManager::Active);
    QCOMPARE(f.socket.sentText(), offered ? QStringList{Active} : QStringList());
}

// A new manager is already active and in sync, so setting that state again is no change and sends
// nothing.
void tst_LoquoCsiManager::sameStateSendsNothing()
{
    Fixture f;
    f.manager.setState(CsiManager::Active);
    QVERIFY(f.socket.sent.isEmpty());
    QVERIFY(f.manager.isSynced());
}

void tst_LoquoCsiManager::unwrittenStateIsNotSynced()
{
    Fixture f;
    // The socket still records the text but reports the write as failed, which is why the stanza
    // shows up below while the manager must not count it as delivered.
    f.socket.writable = false;
    f.manager.setState(CsiManager::Inactive);
    QCOMPARE(f.socket.sentText(), QStringList{Inactive});
    QVERIFY(!f.manager.isSynced());

    // A resumed session sends what the server missed.
    f.socket.writable = true;
    f.socket.sent.clear();
    f.manager.onSessionOpened(true, false);
    QCOMPARE(f.socket.sentText(), QStringList{Inactive});
    QVERIFY(f.manager.isSynced());
}

// The feature is offered and the socket is writable, so the missing authentication is the only
// thing that holds the stanza back.
void tst_LoquoCsiManager::notAuthenticated()
{
    Fixture f;
    f.authenticated = false;
    f.manager.setState(CsiManager::Inactive);
    QVERIFY(f.socket.sent.isEmpty());
    QVERIFY(!f.manager.isSynced());
}

void tst_LoquoCsiManager::bind2Request_data()
{
    QTest::addColumn<bool>("inactive");
    QTest::addColumn<std::vector<QString>>("inlineFeatures");
    QTest::addColumn<bool>("flag");

    QTest::newRow("inactive-offered") << true << std::vector<QString>{u"urn:xmpp:csi:0"_s} << true;
    // Other inline features must not be taken for this one.
    QTest::newRow("inactive-not-offered") << true << std::vector<QString>{u"urn:xmpp:sm:3"_s} << false;
    // A new session starts out active, so there is nothing to tell the server.
    QTest::newRow("active-offered") << false << std::vector<QString>{u"urn:xmpp:csi:0"_s} << false;
}

void tst_LoquoCsiManager::bind2Request()
{
    QFETCH(bool, inactive);
    QFETCH(std::vector<QString>, inlineFeatures);
    QFETCH(bool, flag);

    Fixture f;
    // Keeps setState() from sending, so the state is only remembered until the request is built.
    f.authenticated = false;
    if (inactive)
        f.manager.setState(CsiManager::Inactive);
    Bind2Request request;
    request.csiInactive = !flag; // a stale value is overwritten either way
    f.manager.onBind2Request(request, inlineFeatures);
    QCOMPARE(request.csiInactive, flag);
}

void tst_LoquoCsiManager::sessionOpened_data()
{
    QTest::addColumn<bool>("inactive");
    QTest::addColumn<bool>("bind2Offered");
    QTest::addColumn<bool>("bind2Used");
    QTest::addColumn<bool>("resumed");
    QTest::addColumn<QStringList>("sent");

    // The state was set before connecting, so the server has not heard it yet.
    QTest::newRow("inactive-new-session") << true << false << false << false << QStringList{Inactive};
    // The Bind 2 request carried the state already, so a stanza would repeat it.
    QTest::newRow("inactive-told-in-bind2") << true << true << true << false << QStringList();
    // Bind 2 was used but could not carry the state, so the stanza has to follow.
    QTest::newRow("inactive-bind2-without-csi") << true << false << true << false << QStringList{Inactive};
    QTest::newRow("active-new-session") << false << false << false << false << QStringList();
    QTest::newRow("inactive-resumed-unsynced") << true << false << false << true << QStringList{Inactive};
}

// Follows the order of a login: choose the state, fill the Bind 2 request, authenticate, open the
// session. As nothing can be sent before authentication, the recorded text comes from
// onSessionOpened() alone, and each row must end in sync.
void tst_LoquoCsiManager::sessionOpened()
{
    QFETCH(bool, inactive);
    QFETCH(bool, bind2Offered);
    QFETCH(bool, bind2Used);
    QFETCH(bool, resumed);
    QFETCH(QStringList, sent);

    Fixture f;
    f.authenticated = false;
    if (inactive)
        f.manager.setState(CsiManager::Inactive);
    if (bind2Used) {
        Bind2Request request;
        f.manager.onBind2Request(request, bind2Offered ? std::vector<QString>{u"urn:xmpp:csi:0"_s} : std::vector<QString>());
    }
    f.authenticated = true;
    f.manager.onSessionOpened(resumed, bind2Used);
    QCOMPARE(f.socket.sentText(), sent);
    QVERIFY(f.manager.isSynced());
}

QTEST_GUILESS_MAIN(tst_LoquoCsiManager)
#include "tst_loquocsimanager.moc"
