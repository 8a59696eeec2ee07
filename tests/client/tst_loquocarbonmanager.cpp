// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquocarbonmanager_p.h"
#include "loquosasl_p.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Carbons are switched on in two steps: onBind2Request() decides whether to ask, and
// onSessionOpened() turns that into the enabled state. The tests feed both by hand.
class tst_LoquoCarbonManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bind2Request_data();
    void bind2Request();
    void sessionOpened();
};

// Carbons are requested only when the user wants them and the server lists the namespace. The
// first row puts it second in the list, so its position must not matter.
void tst_LoquoCarbonManager::bind2Request_data()
{
    QTest::addColumn<bool>("wanted");
    QTest::addColumn<std::vector<QString>>("inlineFeatures");
    QTest::addColumn<bool>("requested");

    QTest::newRow("wanted-offered") << true << std::vector<QString>{u"urn:xmpp:sm:3"_s, u"urn:xmpp:carbons:2"_s} << true;
    QTest::newRow("wanted-not-offered") << true << std::vector<QString>{u"urn:xmpp:sm:3"_s} << false;
    QTest::newRow("not-wanted") << false << std::vector<QString>{u"urn:xmpp:carbons:2"_s} << false;
}

void tst_LoquoCarbonManager::bind2Request()
{
    QFETCH(bool, wanted);
    QFETCH(std::vector<QString>, inlineFeatures);
    QFETCH(bool, requested);

    CarbonManager manager;
    manager.setEnableViaBind2(wanted);
    Bind2Request request;
    manager.onBind2Request(request, inlineFeatures);
    // The request and the manager's own note must agree, because isRequested() is what remains
    // once the request is sent.
    QCOMPARE(request.carbonsEnable, requested);
    QCOMPARE(manager.isRequested(), requested);
}

void tst_LoquoCarbonManager::sessionOpened()
{
    CarbonManager manager;
    manager.setEnableViaBind2(true);
    Bind2Request request;
    manager.onBind2Request(request, {u"urn:xmpp:carbons:2"_s});
    // The first argument tells whether the stream was resumed, the second whether Bind 2 was used.
    manager.onSessionOpened(false, true);
    QVERIFY(manager.isEnabled());

    // A resumption without Bind 2 keeps the session's carbons.
    manager.onSessionOpened(true, false);
    QVERIFY(manager.isEnabled());

    // A new session without Bind 2 starts without them.
    manager.onSessionOpened(false, false);
    QVERIFY(!manager.isEnabled());

    // A Bind 2 login that did not ask for them.
    manager.onBind2Request(request, {});
    // The call before had an empty feature list and so withdrew the earlier request.
    manager.onSessionOpened(false, true);
    QVERIFY(!manager.isEnabled());
}

QTEST_GUILESS_MAIN(tst_LoquoCarbonManager)
#include "tst_loquocarbonmanager.moc"
