// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquostarttlspacket.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using LoquoTest::writtenXml;
using LoquoTest::xmlToDom;

using Type = LoquoStartTlsPacket::Type;

// Checks the STARTTLS elements in both directions: a packet built from a type is written and
// compared with exact XML, and DOM elements are recognised and parsed back into a type. Qt Test
// runs write() and parse() once for each row of the matching _data slot, while typedTest() covers
// the overload that asks for one particular type. Invalid stands for no element: it writes
// nothing, and a packet that starts with it still has it after parsing an unrecognised element.
class tst_LoquoStartTlsPacket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void write_data();
    void write();
    void parse_data();
    void parse();
    void typedTest();
};

void tst_LoquoStartTlsPacket::write_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<QString>("xml");

    QTest::newRow("starttls") << Type::StartTls << u"<starttls xmlns=\"urn:ietf:params:xml:ns:xmpp-tls\"/>"_s;
    QTest::newRow("proceed") << Type::Proceed << u"<proceed xmlns=\"urn:ietf:params:xml:ns:xmpp-tls\"/>"_s;
    QTest::newRow("failure") << Type::Failure << u"<failure xmlns=\"urn:ietf:params:xml:ns:xmpp-tls\"/>"_s;
    QTest::newRow("invalid") << Type::Invalid << QString();
}

void tst_LoquoStartTlsPacket::write()
{
    QFETCH(Type, type);
    QFETCH(QString, xml);

    const LoquoStartTlsPacket packet(type);
    QCOMPARE(writtenXml(packet), xml);
    QVERIFY(!packet.isXmppStanza());
}

void tst_LoquoStartTlsPacket::parse_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("isPacket");
    QTest::addColumn<Type>("type"); // after parsing into a packet of type Invalid

    // The child element does not matter: the name and namespace of the outer element decide.
    QTest::newRow("starttls-with-required")
        << u"<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"_s << true << Type::StartTls;
    QTest::newRow("proceed") << u"<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"_s << true << Type::Proceed;
    QTest::newRow("failure") << u"<failure xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"_s << true << Type::Failure;
    QTest::newRow("proceed-other-namespace") << u"<proceed xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"_s << false
                                             << Type::Invalid;
    // The namespace is right here, but the name is none of the three, so both have to match.
    QTest::newRow("required") << u"<required xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"_s << false << Type::Invalid;
}

void tst_LoquoStartTlsPacket::parse()
{
    QFETCH(QString, xml);
    QFETCH(bool, isPacket);
    QFETCH(Type, type);

    const QDomElement element = xmlToDom(xml);
    QCOMPARE(LoquoStartTlsPacket::isStartTlsPacket(element), isPacket);
    // Starting from Invalid makes a type that parse() did not find visible as Invalid.
    LoquoStartTlsPacket packet(Type::Invalid);
    packet.parse(element);
    QCOMPARE(packet.type(), type);
}

void tst_LoquoStartTlsPacket::typedTest()
{
    const QDomElement proceed = xmlToDom(u"<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"_s);
    QVERIFY(LoquoStartTlsPacket::isStartTlsPacket(proceed, Type::Proceed));
    QVERIFY(!LoquoStartTlsPacket::isStartTlsPacket(proceed, Type::Failure));
    // Invalid names no element, so asking for it throws instead of returning false.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, LoquoStartTlsPacket::isStartTlsPacket(proceed, Type::Invalid));
}

QTEST_GUILESS_MAIN(tst_LoquoStartTlsPacket)
#include "tst_loquostarttlspacket.moc"
