// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquojinglecandidate.h"

#include "xmltesting.h"

#include <QtNetwork/QHostAddress>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

// Checks a transport candidate as a value type: reading attributes from XML, writing them back,
// converting type names and deciding when a candidate counts as null. The numeric and type tests
// are table driven, with the _data slots supplying attribute text that is inserted into a small
// candidate element. Invalid input doesn't make parsing fail; it leaves a default behind, 0 for
// numbers and the host type for names, and an unknown type name also logs a warning. Being null
// depends on address and port together, which the range tests use as a second check on the port.
class tst_LoquoJingleCandidate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iceUdpCandidate();
    void numbers_data();
    void numbers();
    void types_data();
    void types();
    void unknownType_data();
    void unknownType();
    void nullCandidate();
    void copiesAreIndependent();
};

void tst_LoquoJingleCandidate::iceUdpCandidate()
{
    // A host candidate of the ICE-UDP transport examples.
    const auto xml = QStringLiteral(
        "<candidate component='1' foundation='1' generation='0' id='el0747fg11' ip='10.0.1.1' network='1'"
        " port='8998' priority='2130706431' protocol='udp' type='host'/>");
    // The attributes are in alphabetical order, which is also the writer's order, so the expected
    // text below differs only in its quotes.
    const auto candidate = LoquoTest::parsedFromXml<LoquoJingleCandidate>(xml);
    QCOMPARE(candidate.component(), 1);
    QCOMPARE(candidate.foundation(), u"1"_s);
    QCOMPARE(candidate.generation(), 0);
    QCOMPARE(candidate.id(), u"el0747fg11"_s);
    QCOMPARE(candidate.host(), QHostAddress(u"10.0.1.1"_s));
    QCOMPARE(candidate.network(), 1);
    QCOMPARE(candidate.port(), 8998);
    QCOMPARE(candidate.priority(), 2130706431);
    QCOMPARE(candidate.protocol(), u"udp"_s);
    QCOMPARE(candidate.type(), LoquoJingleCandidate::HostType);
    QVERIFY(!candidate.isNull());

    QCOMPARE(LoquoTest::writtenXml(candidate),
             QStringLiteral("<candidate component=\"1\" foundation=\"1\" generation=\"0\" id=\"el0747fg11\" ip=\"10.0.1.1\""
                               " network=\"1\" port=\"8998\" priority=\"2130706431\" protocol=\"udp\" type=\"host\"/>"));
}

void tst_LoquoJingleCandidate::numbers_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("priority");
    QTest::addColumn<int>("expectedPort");
    QTest::addColumn<int>("expectedPriority");

    // Both limits must be accepted: 65535 is 2^16 - 1 and 2147483647 is 2^31 - 1, the largest
    // signed 32-bit value.
    QTest::newRow("largest") << u"65535"_s << u"2147483647"_s << 65535 << 2147483647;
    // Out of range: the value is invalid (0), not its low bits.
    QTest::newRow("port-above-16-bits") << u"65536"_s << u"1"_s << 0 << 1;
    // Keeping only the low 16 bits would give 74534 - 65536 = 8998, a port that looks perfectly
    // usable; the result has to be 0.
    QTest::newRow("port-far-above") << u"74534"_s << u"1"_s << 0 << 1;
    // One past the signed limit. The port stays valid, which shows that a bad priority resets only
    // itself.
    QTest::newRow("priority-above-int") << u"1"_s << u"2147483648"_s << 1 << 0;
    // The sign matters for the port alone: -1 becomes 0, while a priority of -5 is within the
    // range of int and is kept.
    QTest::newRow("negative-port") << u"-1"_s << u"-5"_s << 0 << -5;
    QTest::newRow("not-numbers") << u"x"_s << u"y"_s << 0 << 0;
}

void tst_LoquoJingleCandidate::numbers()
{
    QFETCH(QString, port);
    QFETCH(QString, priority);
    QFETCH(int, expectedPort);
    QFETCH(int, expectedPriority);

    const auto xml = u"<candidate component='1' ip='192.0.2.3' port='%1' priority='%2' type='srflx'/>"_s.arg(port, priority);
    const auto candidate = LoquoTest::parsedFromXml<LoquoJingleCandidate>(xml);
    QCOMPARE(int(candidate.port()), expectedPort);
    QCOMPARE(candidate.priority(), expectedPriority);
    // The address in the XML is valid for every row, so only the port decides here: a rejected
    // port makes the whole candidate null.
    QCOMPARE(candidate.isNull(), expectedPort == 0);
}

void tst_LoquoJingleCandidate::types_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<LoquoJingleCandidate::Type>("type");

    QTest::newRow("host") << u"host"_s << LoquoJingleCandidate::HostType;
    QTest::newRow("prflx") << u"prflx"_s << LoquoJingleCandidate::PeerReflexiveType;
    QTest::newRow("srflx") << u"srflx"_s << LoquoJingleCandidate::ServerReflexiveType;
    QTest::newRow("relay") << u"relay"_s << LoquoJingleCandidate::RelayedType;
}

void tst_LoquoJingleCandidate::types()
{
    QFETCH(QString, name);
    QFETCH(LoquoJingleCandidate::Type, type);

    // Starts as false, so typeFromString() has to set it on success; unknownType() starts from
    // true for the opposite reason.
    bool ok = false;
    QCOMPARE(LoquoJingleCandidate::typeFromString(name, &ok), type);
    QVERIFY(ok);
    QCOMPARE(LoquoJingleCandidate::typeToString(type), name);

    const auto xml = u"<candidate component='1' type='%1'/>"_s.arg(name);
    QCOMPARE(LoquoTest::parsedFromXml<LoquoJingleCandidate>(xml).type(), type);
}

void tst_LoquoJingleCandidate::unknownType_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("warning");

    // Type names match by exact case. The warning quotes the name as it was received, so a missing
    // attribute shows as a pair of empty quotes.
    QTest::newRow("upper-case") << QStringLiteral("<candidate type='SRFLX'/>") << u"Unknown candidate type \"SRFLX\""_s;
    QTest::newRow("missing") << QStringLiteral("<candidate/>") << u"Unknown candidate type \"\""_s;
}

void tst_LoquoJingleCandidate::unknownType()
{
    QFETCH(QString, xml);
    QFETCH(QString, warning);

    // Has to be registered before the call that logs. Qt Test also fails the test if the announced
    // message never arrives, so this checks that the warning is given.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QCOMPARE(LoquoTest::parsedFromXml<LoquoJingleCandidate>(xml).type(), LoquoJingleCandidate::HostType);

    bool ok = true;
    QTest::ignoreMessage(QtWarningMsg, "Unknown candidate type \"turn\"");
    QCOMPARE(LoquoJingleCandidate::typeFromString(u"turn"_s, &ok), LoquoJingleCandidate::HostType);
    QVERIFY(!ok);
    // In the other direction an unnamed value gives an empty string and no fallback to "host".
    QVERIFY(LoquoJingleCandidate::typeToString(LoquoJingleCandidate::Type(4)).isEmpty());
}

void tst_LoquoJingleCandidate::nullCandidate()
{
    // Walks through the null rule: neither part set, port only, both set, then the port taken away
    // again. Only the third state is not null.
    LoquoJingleCandidate candidate;
    QVERIFY(candidate.isNull());
    // With just a port set, the text below leaves out the empty foundation, id and protocol, while
    // numbers are written even when they are 0 and the type appears as its default, "host".
    candidate.setPort(5000);
    QVERIFY(candidate.isNull());
    // No address: no "ip" attribute.
    QCOMPARE(LoquoTest::writtenXml(candidate),
             QStringLiteral("<candidate component=\"0\" generation=\"0\" network=\"0\" port=\"5000\" priority=\"0\" type=\"host\"/>"));
    candidate.setHost(QHostAddress(u"2001:db8::1"_s));
    QVERIFY(!candidate.isNull());
    candidate.setPort(0);
    QVERIFY(candidate.isNull());
}

void tst_LoquoJingleCandidate::copiesAreIndependent()
{
    LoquoJingleCandidate original;
    original.setHost(QHostAddress::LocalHost);
    original.setPort(1);
    // Taken between the two rounds of setters, so it must keep port 1 and the default type
    // whatever happens to the original later.
    const LoquoJingleCandidate copy = original;
    original.setPort(2);
    original.setType(LoquoJingleCandidate::RelayedType);
    QCOMPARE(copy.port(), 1);
    QCOMPARE(copy.type(), LoquoJingleCandidate::HostType);
}

QTEST_GUILESS_MAIN(tst_LoquoJingleCandidate)
#include "tst_loquojinglecandidate.moc"
