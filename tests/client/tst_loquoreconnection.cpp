// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoreconnection_p.h"

#include <QtTest/QTest>

using namespace std::chrono_literals;

// Checks the reconnect back-off as a step function of the failed attempts: a data row pairs a
// number of tries with the wait in milliseconds that reconnectDelay() has to return for it.
class tst_LoquoReconnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void delay_data();
    void delay();
};

void tst_LoquoReconnection::delay_data()
{
    QTest::addColumn<int>("tries");
    QTest::addColumn<qint64>("milliseconds");

    // tries: reconnection attempts since the last session start
    QTest::newRow("first-connection-failed") << 0 << qint64(10000);
    QTest::newRow("four-attempts-failed") << 4 << qint64(10000);
    // Rows sit on both sides of a step to catch an off-by-one: 4 tries still wait 10 s, 5 wait 20
    // s.
    QTest::newRow("five-attempts-failed") << 5 << qint64(20000);
    QTest::newRow("nine-attempts-failed") << 9 << qint64(20000);
    QTest::newRow("ten-attempts-failed") << 10 << qint64(40000);
    QTest::newRow("fourteen-attempts-failed") << 14 << qint64(40000);
    QTest::newRow("fifteen-attempts-failed") << 15 << qint64(60000);
    QTest::newRow("many-attempts-failed") << 1000 << qint64(60000);
}

void tst_LoquoReconnection::delay()
{
    QFETCH(int, tries);
    QFETCH(qint64, milliseconds);

    QCOMPARE(qint64(Loquo::Private::reconnectDelay(tries).count()), milliseconds);
    // Independent of the row: the keep-alive delay is a fixed second.
    QCOMPARE(qint64(Loquo::Private::KeepAliveReconnectDelay.count()), qint64(1000));
}

QTEST_GUILESS_MAIN(tst_LoquoReconnection)
#include "tst_loquoreconnection.moc"
