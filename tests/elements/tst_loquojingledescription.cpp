// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquojingledescription.h"

#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

// Checks how LoquoJingleDescription reads, changes and writes the description element of a Jingle
// content. Most of the checks turn an XML string into an object, look at its getters and then
// write it out again for comparison; the setter checks start from an empty object instead. The
// class has no fields and each slot builds its own descriptions, so the slots do not depend on
// their order. Qt Test pairs ssrc_data() with ssrc() by name and runs the latter once per row.
class tst_LoquoJingleDescription : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rtpDescription();
    void ssrc_data();
    void ssrc();
    void otherNamespaceIsKept();
    void payloadTypeSettersSetNamespace();
    void writesNoContentProperties();
};

void tst_LoquoJingleDescription::rtpDescription()
{
    // The audio description of the RTP session-initiate example.
    const auto xml = QStringLiteral(
        "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'>"
        "<payload-type id='96' name='speex' clockrate='16000'/>"
        "<payload-type id='97' name='speex' clockrate='8000'/>"
        "<payload-type id='18' name='G729'/>"
        "<payload-type id='0' name='PCMU' />"
        "<payload-type id='103' name='L16' clockrate='16000' channels='2'/>"
        "<payload-type id='98' name='x-ISAC' clockrate='8000'/>"
        "</description>");
    const auto description = LoquoTest::parsedFromXml<LoquoJingleDescription>(xml);
    QCOMPARE(description.type(), u"urn:xmpp:jingle:apps:rtp:1"_s);
    QCOMPARE(description.media(), u"audio"_s);
    // The XML has no ssrc attribute, and 0 is the value that stands for "none".
    QCOMPARE(description.ssrc(), 0u);
    QCOMPARE(description.payloadTypes().size(), 6);
    // Index 4 is the fifth element of the XML, so this also checks that document order is kept. It
    // is the one entry that has both a clock rate and a channel count.
    QCOMPARE(description.payloadTypes().at(4).id(), 103);
    QCOMPARE(description.payloadTypes().at(4).name(), u"L16"_s);
    QCOMPARE(description.payloadTypes().at(4).channels(), 2);
    QCOMPARE(description.payloadTypes().at(4).clockrate(), 16000u);

    QString difference;
    // The comparison is made on DOM trees because the text differs: the source uses single quotes
    // and puts clockrate before channels, while the writer does the opposite on both counts.
    QVERIFY2(LoquoTest::isEquivalent(LoquoTest::xmlToDom(LoquoTest::writtenXml(description)), LoquoTest::xmlToDom(xml), &difference),
             qPrintable(difference));
}

void tst_LoquoJingleDescription::ssrc_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<quint32>("ssrc");

    QTest::newRow("number") << u"ssrc='3996291052'"_s << 3996291052u;
    // 4294967295 is 2^32 - 1, the largest value a quint32 can hold, so it must still be accepted.
    QTest::newRow("largest") << u"ssrc='4294967295'"_s << 4294967295u;
    // A number beyond 32 bits is not an SSRC: it reads as none rather than its low bits.
    QTest::newRow("beyond-32-bits") << u"ssrc='4294967297'"_s << 0u;
    QTest::newRow("not-a-number") << u"ssrc='abc'"_s << 0u;
    // Wrapped to 32 bits, -1 would become 4294967295 and look like the valid row above.
    QTest::newRow("negative") << u"ssrc='-1'"_s << 0u;
    QTest::newRow("missing") << QString() << 0u;
}

void tst_LoquoJingleDescription::ssrc()
{
    QFETCH(QString, attribute);
    QFETCH(quint32, ssrc);

    // A row supplies the whole attribute, not just its value, so that the "missing" row can leave
    // it out altogether.
    const auto xml = u"<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='video' %1/>"_s.arg(attribute);
    QCOMPARE(LoquoTest::parsedFromXml<LoquoJingleDescription>(xml).ssrc(), ssrc);
}

void tst_LoquoJingleDescription::otherNamespaceIsKept()
{
    const auto description = LoquoTest::parsedFromXml<LoquoJingleDescription>(
        QStringLiteral("<description xmlns='urn:example:app' media='audio'><payload-type id='8' name='PCMA'/></description>"));
    // Reading payload types leaves the parsed namespace alone, unlike adding them through the
    // setters.
    QCOMPARE(description.type(), u"urn:example:app"_s);
    QCOMPARE(description.payloadTypes().size(), 1);
    QCOMPARE(LoquoTest::writtenXml(description),
             QStringLiteral("<description xmlns=\"urn:example:app\" media=\"audio\"><payload-type id=\"8\" name=\"PCMA\"/></description>"));
}

void tst_LoquoJingleDescription::payloadTypeSettersSetNamespace()
{
    LoquoJingleDescription description;
    description.setType(u"urn:example:app"_s);
    // Adding even a default payload type replaces the namespace set just before with the RTP one.
    description.addPayloadType(LoquoJinglePayloadType());
    QCOMPARE(description.type(), u"urn:xmpp:jingle:apps:rtp:1"_s);

    // An empty list clears the namespace as well as the payload types.
    description.setPayloadTypes({});
    QVERIFY(description.type().isEmpty());
    QVERIFY(description.payloadTypes().isEmpty());

    description.setPayloadTypes({LoquoJinglePayloadType(), LoquoJinglePayloadType()});
    QCOMPARE(description.type(), u"urn:xmpp:jingle:apps:rtp:1"_s);
    QCOMPARE(description.payloadTypes().size(), 2);
}

void tst_LoquoJingleDescription::writesNoContentProperties()
{
    LoquoJingleDescription description;
    description.setMedia(u"audio"_s);
    description.setSsrc(1234);
    LoquoJinglePayloadType opus;
    opus.setId(111);
    opus.setName(u"opus"_s);
    opus.setClockrate(48000);
    opus.setChannels(2);
    description.addPayloadType(opus);
    // setType() is never called here, so the xmlns comes from addPayloadType(). The exact string
    // also fixes the attribute order: channels comes before clockrate although it was set after
    // it.
    QCOMPARE(LoquoTest::writtenXml(description),
             QStringLiteral("<description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"audio\" ssrc=\"1234\">"
                               "<payload-type id=\"111\" name=\"opus\" channels=\"2\" clockrate=\"48000\"/></description>"));
}

QTEST_GUILESS_MAIN(tst_LoquoJingleDescription)
#include "tst_loquojingledescription.moc"
