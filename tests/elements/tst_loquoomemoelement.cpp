// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoomemoelement.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

// Checks how OMEMO elements and their per-device envelopes are built, read from XML, searched and
// written back. Qt Test drives the class: it runs the private slots in turn and calls a slot that
// has a matching _data function once for each row. Elements are built with makeEnvelope() and
// addEnvelope() or read through parsedFromXml(), then compared through their getters or as the
// exact string from writtenXml(). Each test makes its own elements, so the tests share no state
// and need no order.
static LoquoOmemoEnvelope makeEnvelope(std::uint32_t deviceId, const QByteArray &data, bool keyExchange = false)
{
    LoquoOmemoEnvelope envelope;
    envelope.setRecipientDeviceId(deviceId);
    envelope.setData(data);
    envelope.setIsUsedForKeyExchange(keyExchange);
    return envelope;
}

class tst_LoquoOmemoElement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groupedByJid();
    void orderSurvivesRoundTrip();
    void parseXep0384();
    void searchEnvelope_data();
    void searchEnvelope();
    void envelope_data();
    void envelope();
    void withoutPayload();
    void withoutHeader();
    void elementTests_data();
    void elementTests();
};

void tst_LoquoOmemoElement::groupedByJid()
{
    LoquoOmemoElement element;
    element.setSenderDeviceId(27183);
    element.addEnvelope(u"romeo@montague.lit"_s, makeEnvelope(1337, "r1"_ba));
    element.addEnvelope(u"juliet@capulet.lit/balcony"_s, makeEnvelope(31415, "j1"_ba));
    element.addEnvelope(u"romeo@montague.lit"_s, makeEnvelope(12321, "r2"_ba, true));
    element.setPayload("payload"_ba);

    // One "keys" per JID in ascending order; within a JID the newest envelope first.
    QCOMPARE(writtenXml(element),
             u"<encrypted xmlns=\"urn:xmpp:omemo:2\"><header sid=\"27183\">"
             "<keys jid=\"juliet@capulet.lit\"><key rid=\"31415\">ajE=</key></keys>"
             "<keys jid=\"romeo@montague.lit\"><key rid=\"12321\" kex=\"true\">cjI=</key><key rid=\"1337\">cjE=</key></keys>"
             "</header><payload>cGF5bG9hZA==</payload></encrypted>"_s);
}

void tst_LoquoOmemoElement::orderSurvivesRoundTrip()
{
    LoquoOmemoElement element;
    element.addEnvelope(u"b@example"_s, makeEnvelope(1, "1"_ba));
    element.addEnvelope(u"b@example"_s, makeEnvelope(2, "2"_ba));
    element.addEnvelope(u"a@example"_s, makeEnvelope(3, "3"_ba));
    const auto written = writtenXml(element);
    QCOMPARE(written,
             u"<encrypted xmlns=\"urn:xmpp:omemo:2\"><header sid=\"0\">"
             "<keys jid=\"a@example\"><key rid=\"3\">Mw==</key></keys>"
             "<keys jid=\"b@example\"><key rid=\"2\">Mg==</key><key rid=\"1\">MQ==</key></keys>"
             "</header></encrypted>"_s);

    // Reading files each envelope in front again, so a second write restores the order of addition.
    const auto reread = parsedFromXml<LoquoOmemoElement>(written);
    // The first text lists device 2 before 1. Reading files 2, then puts 1 in front of it, so each
    // write and read cycle turns the order within a JID around, while the JIDs stay sorted.
    QCOMPARE(writtenXml(reread),
             u"<encrypted xmlns=\"urn:xmpp:omemo:2\"><header sid=\"0\">"
             "<keys jid=\"a@example\"><key rid=\"3\">Mw==</key></keys>"
             "<keys jid=\"b@example\"><key rid=\"1\">MQ==</key><key rid=\"2\">Mg==</key></keys>"
             "</header></encrypted>"_s);
}

void tst_LoquoOmemoElement::parseXep0384()
{
    // In the form of the XEP-0384 example message.
    const auto element = parsedFromXml<LoquoOmemoElement>(uR"(<encrypted xmlns='urn:xmpp:omemo:2'>
  <header sid='27183'>
    <keys jid='juliet@capulet.lit'>
      <key rid='31415'>AQID</key>
    </keys>
    <keys jid='romeo@montague.lit/orchard'>
      <key rid='1337'>BAUG</key>
      <key kex='true' rid='12321'>BwgJ</key>
    </keys>
  </header>
  <payload>
    cGF5
    bG9hZA==
  </payload>
</encrypted>)"_s);

    QCOMPARE(element.senderDeviceId(), 27183u);
    // The line breaks and spaces around and inside the base64 text are skipped, so cGF5 and
    // bG9hZA== join to give the seven bytes of "payload".
    QCOMPARE(element.payload(), "payload"_ba);

    const auto juliet = element.searchEnvelope(u"juliet@capulet.lit"_s, 31415);
    // A failed QVERIFY leaves the test function, so the optional is not dereferenced when the
    // search found nothing.
    QVERIFY(juliet);
    QCOMPARE(juliet->data(), "\x01\x02\x03"_ba);
    QVERIFY(!juliet->isUsedForKeyExchange());

    // Envelopes are filed under the bare JID.
    const auto romeo = element.searchEnvelope(u"romeo@montague.lit"_s, 12321);
    QVERIFY(romeo);
    QVERIFY(romeo->isUsedForKeyExchange());
    QCOMPARE(romeo->data(), "\x07\x08\x09"_ba);
    // The lookup compares the JID as given and does not cut off a resource, so callers have to
    // pass the bare JID.
    QVERIFY(!element.searchEnvelope(u"romeo@montague.lit/orchard"_s, 12321));
}

// The rows refer to the three envelopes that searchEnvelope() adds: devices 1 and 2 end up under
// a@example, device 3 under b@example.
void tst_LoquoOmemoElement::searchEnvelope_data()
{
    QTest::addColumn<QString>("jid");
    QTest::addColumn<uint>("deviceId");
    QTest::addColumn<bool>("found");

    QTest::newRow("bare-jid") << u"a@example"_s << 2u << true;
    QTest::newRow("first-of-group") << u"a@example"_s << 1u << true;
    QTest::newRow("full-jid") << u"a@example/phone"_s << 2u << false;
    QTest::newRow("other-device") << u"a@example"_s << 9u << false;
    QTest::newRow("device-of-other-jid") << u"a@example"_s << 3u << false;
    QTest::newRow("unknown-jid") << u"z@example"_s << 1u << false;
}

void tst_LoquoOmemoElement::searchEnvelope()
{
    QFETCH(QString, jid);
    QFETCH(uint, deviceId);
    QFETCH(bool, found);

    LoquoOmemoElement element;
    element.addEnvelope(u"a@example/phone"_s, makeEnvelope(1, "1"_ba));
    element.addEnvelope(u"a@example"_s, makeEnvelope(2, "2"_ba));
    element.addEnvelope(u"b@example"_s, makeEnvelope(3, "3"_ba));

    const auto result = element.searchEnvelope(jid, deviceId);
    QCOMPARE(result.has_value(), found);
    if (found)
        QCOMPARE(result->recipientDeviceId(), deviceId);
}

void tst_LoquoOmemoElement::envelope_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<uint>("deviceId");
    QTest::addColumn<bool>("keyExchange");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("written");

    // Besides "true", kex accepts "1"; the writer puts out "true" for both.
    QTest::newRow("kex-one") << u"<key xmlns='urn:xmpp:omemo:2' rid='7' kex='1'>AQ==</key>"_s << 7u << true << "\x01"_ba
                             << u"<key rid=\"7\" kex=\"true\">AQ==</key>"_s;
    // False is the default and is left out on writing, so an explicit kex='false' does not come
    // back.
    QTest::newRow("kex-false") << u"<key xmlns='urn:xmpp:omemo:2' rid='7' kex='false'>AQ==</key>"_s << 7u << false
                               << "\x01"_ba << u"<key rid=\"7\">AQ==</key>"_s;
    // Another word counts as false. Empty data gives separate start and end tags, not a
    // self-closing one, which matters for the string comparison.
    QTest::newRow("kex-other") << u"<key xmlns='urn:xmpp:omemo:2' rid='7' kex='yes'/>"_s << 7u << false << QByteArray()
                               << u"<key rid=\"7\"></key>"_s;
    // An id that does not fit an unsigned 32-bit number reads as 0; -1 does not wrap round to
    // 4294967295.
    QTest::newRow("rid-negative") << u"<key xmlns='urn:xmpp:omemo:2' rid='-1'/>"_s << 0u << false << QByteArray()
                                  << u"<key rid=\"0\"></key>"_s;
    QTest::newRow("rid-33-bit") << u"<key xmlns='urn:xmpp:omemo:2' rid='4294967296'/>"_s << 0u << false << QByteArray()
                                << u"<key rid=\"0\"></key>"_s;
    QTest::newRow("rid-largest") << u"<key xmlns='urn:xmpp:omemo:2' rid='4294967295'/>"_s << 4294967295u << false
                                 << QByteArray() << u"<key rid=\"4294967295\"></key>"_s;
    // The asterisk is not in the base64 alphabet and is skipped. A and Q then give the single byte
    // 1, which is written with full padding as AQ==.
    QTest::newRow("no-rid") << u"<key xmlns='urn:xmpp:omemo:2'>A*Q=</key>"_s << 0u << false << "\x01"_ba
                            << u"<key rid=\"0\">AQ==</key>"_s;
}

void tst_LoquoOmemoElement::envelope()
{
    QFETCH(QString, xml);
    QFETCH(uint, deviceId);
    QFETCH(bool, keyExchange);
    QFETCH(QByteArray, data);
    QFETCH(QString, written);

    const auto parsed = parsedFromXml<LoquoOmemoEnvelope>(xml);
    QCOMPARE(parsed.recipientDeviceId(), deviceId);
    QCOMPARE(parsed.isUsedForKeyExchange(), keyExchange);
    QCOMPARE(parsed.data(), data);
    // The envelope is written without a namespace of its own, although the input declares one;
    // inside a whole element it takes the one declared on encrypted.
    QCOMPARE(writtenXml(parsed), written);
}

void tst_LoquoOmemoElement::withoutPayload()
{
    // A key-transport element carries no payload.
    LoquoOmemoElement element;
    element.setSenderDeviceId(5);
    element.addEnvelope(u"a@example"_s, makeEnvelope(1, "k"_ba));
    const auto written = writtenXml(element);
    QCOMPARE(written,
             u"<encrypted xmlns=\"urn:xmpp:omemo:2\"><header sid=\"5\"><keys jid=\"a@example\"><key rid=\"1\">aw==</key></keys></header></encrypted>"_s);

    auto reread = parsedFromXml<LoquoOmemoElement>(written);
    QVERIFY(reread.payload().isEmpty());

    // Reading replaces a payload held before.
    reread.setPayload("old"_ba);
    // The object still holds "old" here. The text has no payload, so parse() must clear the field
    // rather than leave it.
    reread.parse(xmlToDom(written));
    QVERIFY(reread.payload().isEmpty());
}

void tst_LoquoOmemoElement::withoutHeader()
{
    const auto element = parsedFromXml<LoquoOmemoElement>(
        u"<encrypted xmlns='urn:xmpp:omemo:2'><keys jid='a@b'><key rid='1'/></keys><payload>AQ==</payload></encrypted>"_s);
    QCOMPARE(element.senderDeviceId(), 0u);
    // The keys element stands directly under encrypted, and envelopes are read only inside a
    // header, so device 1 is not found. The payload does not depend on the header.
    QVERIFY(!element.searchEnvelope(u"a@b"_s, 1));
    QCOMPARE(element.payload(), "\x01"_ba);
    QCOMPARE(writtenXml(element), u"<encrypted xmlns=\"urn:xmpp:omemo:2\"><header sid=\"0\"/><payload>AQ==</payload></encrypted>"_s);
}

void tst_LoquoOmemoElement::elementTests_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("isElement");
    QTest::addColumn<bool>("isEnvelope");

    QTest::newRow("encrypted") << u"<encrypted xmlns='urn:xmpp:omemo:2'/>"_s << true << false;
    QTest::newRow("key") << u"<key xmlns='urn:xmpp:omemo:2'/>"_s << false << true;
    // The tag matches but the namespace does not, so both checks must say no.
    QTest::newRow("legacy-namespace") << u"<encrypted xmlns='eu.siacs.conversations.axolotl'/>"_s << false << false;
}

void tst_LoquoOmemoElement::elementTests()
{
    QFETCH(QString, xml);
    QFETCH(bool, isElement);
    QFETCH(bool, isEnvelope);

    const auto dom = xmlToDom(xml);
    QCOMPARE(LoquoOmemoElement::isOmemoElement(dom), isElement);
    QCOMPARE(LoquoOmemoEnvelope::isOmemoEnvelope(dom), isEnvelope);
}

// The macro makes a main() with a QCoreApplication, so no display is needed. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_LoquoOmemoElement)
#include "tst_loquoomemoelement.moc"
