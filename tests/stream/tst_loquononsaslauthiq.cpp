// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquononsaslauthiq.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using LoquoTest::parsedFromXml;
using LoquoTest::writtenXml;
using LoquoTest::xmlToDom;

// Checks the jabber:iq:auth query in both directions: how the digest is computed, which child
// elements are written, and what is read back. The digest is held as raw bytes and becomes
// hexadecimal text in the XML, so tests compare either the 20 bytes or the 40 characters. Each
// test builds its own object, and digest() takes its rows from digest_data().
class tst_LoquoNonSASLAuthIq : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void digest_data();
    void digest();
    void writeDigest();
    void writePlain();
    void writeUsernameOnly();
    void parse();
    void parseUpperCaseDigest();
    void isNonSASLAuthIq();
};

void tst_LoquoNonSASLAuthIq::defaults()
{
    const LoquoNonSASLAuthIq iq;
    // The default is "set", the type for sending credentials. A request for the fields has to
    // change it to "get", as writeUsernameOnly() does.
    QCOMPARE(iq.type(), LoquoIq::Type::Set);
    QVERIFY(iq.username().isEmpty());
    QVERIFY(iq.digest().isEmpty());
    QVERIFY(iq.password().isEmpty());
    QVERIFY(iq.resource().isEmpty());
}

void tst_LoquoNonSASLAuthIq::digest_data()
{
    QTest::addColumn<QString>("streamId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("digest");

    // XEP-0078 example 6
    QTest::newRow("xep-0078") << u"3EE948B0"_s << u"Calli0pe"_s << QByteArray("48fc78be9ec8f86d8ce1c39c320c97c21d62334d");
    // SHA-1 of the empty input (FIPS 180)
    QTest::newRow("empty") << QString() << QString() << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // The password is hashed as UTF-8 (the bytes 61 c3 a9, hashed by sha1sum).
    QTest::newRow("non-ascii") << u"a"_s << u"\u00e9"_s << QByteArray("c6324935eb63d2b03c64e9b9e57f98134ef8bea8");
}

void tst_LoquoNonSASLAuthIq::digest()
{
    QFETCH(QString, streamId);
    QFETCH(QString, password);
    QFETCH(QByteArray, digest);

    LoquoNonSASLAuthIq iq;
    // The stream id comes first and the password follows with no separator: "a" and U+00E9 give
    // the three bytes 61 c3 a9 as the input of SHA-1. Swapping the two would change the digest.
    iq.setDigest(streamId, password);
    // SHA-1 gives 20 bytes. A size of 40 would mean that the hexadecimal text was stored, which
    // would then be encoded a second time when written.
    QCOMPARE(iq.digest().size(), 20);
    QCOMPARE(iq.digest().toHex(), digest);
}

void tst_LoquoNonSASLAuthIq::writeDigest()
{
    // XEP-0078 example 6
    LoquoNonSASLAuthIq iq;
    iq.setId(u"auth2"_s);
    iq.setUsername(u"bill"_s);
    iq.setDigest(u"3EE948B0"_s, u"Calli0pe"_s);
    iq.setResource(u"globe"_s);
    // The digest is written in lower case, and no password element appears beside it, since
    // setDigest() does not keep the password for writing.
    QCOMPARE(writtenXml(iq), u"<iq id=\"auth2\" type=\"set\"><query xmlns=\"jabber:iq:auth\"><username>bill</username>"
                             "<digest>48fc78be9ec8f86d8ce1c39c320c97c21d62334d</digest><resource>globe</resource>"
                             "</query></iq>"_s);
}

void tst_LoquoNonSASLAuthIq::writePlain()
{
    // XEP-0078 example 5
    LoquoNonSASLAuthIq iq;
    iq.setId(u"auth2"_s);
    iq.setUsername(u"bill"_s);
    iq.setPassword(u"Calli0pe"_s);
    iq.setResource(u"globe"_s);
    // With a password set and no digest, the digest element is left out rather than written empty.
    QCOMPARE(writtenXml(iq), u"<iq id=\"auth2\" type=\"set\"><query xmlns=\"jabber:iq:auth\"><username>bill</username>"
                             "<password>Calli0pe</password><resource>globe</resource></query></iq>"_s);
}

void tst_LoquoNonSASLAuthIq::writeUsernameOnly()
{
    // XEP-0078 example 1: the request for the fields.
    LoquoNonSASLAuthIq iq;
    iq.setType(LoquoIq::Type::Get);
    iq.setId(u"auth1"_s);
    iq.setTo(u"shakespeare.lit"_s);
    iq.setUsername(u"bill"_s);
    // Fields that were not set leave no element behind. An empty password or resource element
    // would turn the question into something else.
    QCOMPARE(writtenXml(iq), u"<iq id=\"auth1\" to=\"shakespeare.lit\" type=\"get\"><query xmlns=\"jabber:iq:auth\">"
                             "<username>bill</username></query></iq>"_s);
}

void tst_LoquoNonSASLAuthIq::parse()
{
    const auto iq = parsedFromXml<LoquoNonSASLAuthIq>(
        u"<iq type='set' id='auth2'><query xmlns='jabber:iq:auth'><username>bill</username>"
        "<password>Calli0pe</password><resource>globe</resource></query></iq>"_s);
    QCOMPARE(iq.id(), u"auth2"_s);
    QCOMPARE(iq.username(), u"bill"_s);
    QCOMPARE(iq.password(), u"Calli0pe"_s);
    QCOMPARE(iq.resource(), u"globe"_s);
    // Reading a password does not compute a digest from it; that needs the stream id, which the
    // query does not carry.
    QVERIFY(iq.digest().isEmpty());
}

void tst_LoquoNonSASLAuthIq::parseUpperCaseDigest()
{
    const auto iq = parsedFromXml<LoquoNonSASLAuthIq>(
        u"<iq type='set'><query xmlns='jabber:iq:auth'><digest>48FC78BE9EC8F86D8CE1C39C320C97C21D62334D</digest>"
        "</query></iq>"_s);
    LoquoNonSASLAuthIq expected;
    expected.setDigest(u"3EE948B0"_s, u"Calli0pe"_s);
    // Upper and lower case hexadecimal decode to the same bytes, so the digest matches although
    // the text differs from what writeDigest() expects.
    QCOMPARE(iq.digest(), expected.digest());
}

void tst_LoquoNonSASLAuthIq::isNonSASLAuthIq()
{
    QVERIFY(LoquoNonSASLAuthIq::isNonSASLAuthIq(xmlToDom(u"<iq type='get'><query xmlns='jabber:iq:auth'/></iq>"_s)));
    // Another query namespace must be refused, as the element name "query" is shared by many
    // protocols.
    QVERIFY(!LoquoNonSASLAuthIq::isNonSASLAuthIq(xmlToDom(u"<iq type='get'><query xmlns='jabber:iq:register'/></iq>"_s)));
}

QTEST_GUILESS_MAIN(tst_LoquoNonSASLAuthIq)
#include "tst_loquononsaslauthiq.moc"
