// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquopingiq.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

// Checks the ping request: the ids it is given, how it is recognised in XML and how it is written
// after parsing. The id counter is static and shared by the whole process, so the order of the
// test slots matters for the first test alone. The others work on ids from their XML or need none.
class tst_LoquoPingIq : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Must stay first: it sees the first ids of the process.
    void firstIdsOfProcess();
    void isPingIq_data();
    void isPingIq();
    void parsedPingWritesOnePing();
};

void tst_LoquoPingIq::firstIdsOfProcess()
{
    // Construction takes the next number, so the order of these two declarations decides that
    // first gets loquo1 and second loquo2.
    const LoquoPingIq first;
    const LoquoPingIq second;
    QCOMPARE(writtenXml(first), u"<iq id=\"loquo1\" type=\"get\"><ping xmlns=\"urn:xmpp:ping\"/></iq>"_s);
    QCOMPARE(writtenXml(second), u"<iq id=\"loquo2\" type=\"get\"><ping xmlns=\"urn:xmpp:ping\"/></iq>"_s);
    QCOMPARE(LoquoStanza::s_uniqeIdNo, 2u);
    QVERIFY(first.isXmppStanza());
}

void tst_LoquoPingIq::isPingIq_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("isPing");

    // XEP-0199 (client-to-server ping)
    QTest::newRow("xep-0199") << u"<iq from=\"juliet@capulet.lit/balcony\" to=\"capulet.lit\" id=\"c2s1\" type=\"get\"><ping xmlns=\"urn:xmpp:ping\"/></iq>"_s
                              << true;
    QTest::newRow("type-set") << u"<iq id=\"c2s1\" type=\"set\"><ping xmlns=\"urn:xmpp:ping\"/></iq>"_s << false;
    QTest::newRow("type-result") << u"<iq id=\"c2s1\" type=\"result\"/>"_s << false;
    QTest::newRow("type-missing") << u"<iq id=\"c2s1\"><ping xmlns=\"urn:xmpp:ping\"/></iq>"_s << false;
    // The ping has to be the first child; behind a query it does not count.
    QTest::newRow("other-first-child")
        << u"<iq type=\"get\"><query xmlns=\"jabber:iq:version\"/><ping xmlns=\"urn:xmpp:ping\"/></iq>"_s << false;
    // The namespace is compared in full, so the added ":1" is enough to refuse it.
    QTest::newRow("other-namespace") << u"<iq type=\"get\"><ping xmlns=\"urn:xmpp:ping:1\"/></iq>"_s << false;
}

void tst_LoquoPingIq::isPingIq()
{
    QFETCH(QString, xml);
    QFETCH(bool, isPing);
    QCOMPARE(LoquoPingIq::isPingIq(xmlToDom(xml)), isPing);
}

void tst_LoquoPingIq::parsedPingWritesOnePing()
{
    const auto ping = parsedFromXml<LoquoPingIq>(
        u"<iq from=\"capulet.lit\" to=\"juliet@capulet.lit/balcony\" id=\"s2c1\" type=\"get\"><ping xmlns=\"urn:xmpp:ping\"/></iq>"_s);
    QCOMPARE(ping.id(), u"s2c1"_s);
    QCOMPARE(ping.type(), LoquoIq::Type::Get);
    QCOMPARE(ping.extensions().size(), 1);
    QCOMPARE(ping.extensions().first().tagName(), u"ping"_s);
    // The parsed ping child sits among the extensions, and the writer must not add another of its
    // own. The attributes come out as id, to, from, type, although they were read in a different
    // order.
    QCOMPARE(writtenXml(ping),
             u"<iq id=\"s2c1\" to=\"juliet@capulet.lit/balcony\" from=\"capulet.lit\" type=\"get\"><ping xmlns=\"urn:xmpp:ping\"/></iq>"_s);
}

QTEST_GUILESS_MAIN(tst_LoquoPingIq)
#include "tst_loquopingiq.moc"
