// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquojinglepayloadtype.h"

#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

// Checks the building blocks of a Jingle RTP description: payload types with their parameters and
// feedback, SRTP encryption, header extensions and SDP parameters. Most tests parse a literal,
// compare the getters and write the object again. Several tables hold the expected output beside
// the input, because the two differ on purpose: defaults are left out, unusable values are
// replaced and attributes get a fixed order. Equality of payload types is tested on objects filled
// through setters instead. No test depends on another, so they can run in any order.
class tst_LoquoJinglePayloadType : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void payloadTypeWithFeedback();
    void payloadTypeNumbers_data();
    void payloadTypeNumbers();
    void ptimeDefault();
    void parameters();
    void equality_data();
    void equality();
    void feedbackProperty_data();
    void feedbackProperty();
    void feedbackInterval();
    void encryption();
    void encryptionRequired_data();
    void encryptionRequired();
    void cryptoElementNeedsSuiteAndKey();
    void headerExtension_data();
    void headerExtension();
    void headerExtensionIgnoresOtherElements();
    void sdpParameter();
};

void tst_LoquoJinglePayloadType::payloadTypeWithFeedback()
{
    // A payload type with its own RTCP feedback, as in the RTP feedback negotiation examples.
    const auto xml = QStringLiteral(
        "<payload-type id='96' name='speex' clockrate='16000'>"
        "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack' subtype='pli'/>"
        "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='ccm' subtype='fir'/>"
        "<rtcp-fb-trr-int xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' value='100'/>"
        "</payload-type>");
    const auto payloadType = LoquoTest::parsedFromXml<LoquoJinglePayloadType>(xml);
    QCOMPARE(payloadType.id(), 96);
    QCOMPARE(payloadType.name(), u"speex"_s);
    QCOMPARE(payloadType.clockrate(), 16000u);
    // The input has no channels attribute, so this is the default of one channel and not a parsed
    // value.
    QCOMPARE(payloadType.channels(), 1);
    // The size is compared before at(1) is used, since at() requires a valid index and a failing
    // QCOMPARE leaves the test first.
    QCOMPARE(payloadType.rtpFeedbackProperties().size(), 2);
    // Looking at the second entry shows that the feedback elements keep their document order, with
    // nack before ccm.
    QCOMPARE(payloadType.rtpFeedbackProperties().at(1).type(), u"ccm"_s);
    QCOMPARE(payloadType.rtpFeedbackProperties().at(1).subtype(), u"fir"_s);
    QCOMPARE(payloadType.rtpFeedbackIntervals().size(), 1);
    QCOMPARE(payloadType.rtpFeedbackIntervals().at(0).value(), 100u);

    QString difference;
    // Compared as a tree, because the input is written with single quotes and its text could not
    // match the output.
    QVERIFY2(LoquoTest::isEquivalent(LoquoTest::xmlToDom(LoquoTest::writtenXml(payloadType)), LoquoTest::xmlToDom(xml), &difference),
             qPrintable(difference));
}

void tst_LoquoJinglePayloadType::payloadTypeNumbers_data()
{
    // The id and the channels are plain int columns, and the test casts the getters to int,
    // because QCOMPARE wants the same type on both sides.
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("channels");
    QTest::addColumn<quint32>("clockrate");
    QTest::addColumn<QString>("written");

    // Zero is a valid payload type number, so the id is written even when it is 0, unlike a clock
    // rate of 0 in the next rows.
    QTest::newRow("id-zero") << QStringLiteral("<payload-type id='0' name='PCMU' clockrate='8000'/>") << 0 << 1 << 8000u
                             << QStringLiteral("<payload-type id=\"0\" name=\"PCMU\" clockrate=\"8000\"/>");
    // 300 exceeds the 8-bit maximum of 255. The expected id is 0 and not 44, which is what cutting
    // off the upper bits would leave (300 - 256). The name is still read.
    QTest::newRow("id-out-of-range") << QStringLiteral("<payload-type id='300' name='x'/>") << 0 << 1 << 0u
                                     << QStringLiteral("<payload-type id=\"0\" name=\"x\"/>");
    // Text that is not a number gives the default of 1, and a channel count of 1 is not written.
    QTest::newRow("channels-not-a-number") << QStringLiteral("<payload-type id='97' channels='two'/>") << 97 << 1 << 0u
                                           << QStringLiteral("<payload-type id=\"97\"/>");
    // Here the attribute is a valid number, so the getter gives 0 and not the default. Zero is not
    // written either, so after writing and parsing again the count would be 1.
    QTest::newRow("channels-zero") << QStringLiteral("<payload-type id='97' channels='0'/>") << 97 << 0 << 0u
                                   << QStringLiteral("<payload-type id=\"97\"/>");
    // 4294967296 is 2^32, one more than a quint32 can hold. The value becomes 0 instead of
    // wrapping silently to some other rate, and the attribute disappears from the output.
    QTest::newRow("clockrate-beyond-32-bits") << QStringLiteral("<payload-type id='97' clockrate='4294967296'/>") << 97 << 1 << 0u
                                              << QStringLiteral("<payload-type id=\"97\"/>");
    // The input has clockrate before channels and maxptime before ptime. The output moves channels
    // ahead of clockrate, so the writer follows its own order and not that of the input.
    QTest::newRow("all-numbers") << QStringLiteral("<payload-type id='111' name='opus' clockrate='48000' channels='2' maxptime='120' ptime='40'/>")
                                 << 111 << 2 << 48000u
                                 << QStringLiteral("<payload-type id=\"111\" name=\"opus\" channels=\"2\" clockrate=\"48000\" maxptime=\"120\" ptime=\"40\"/>");
}

void tst_LoquoJinglePayloadType::payloadTypeNumbers()
{
    QFETCH(QString, xml);
    QFETCH(int, id);
    QFETCH(int, channels);
    QFETCH(quint32, clockrate);
    QFETCH(QString, written);

    const auto payloadType = LoquoTest::parsedFromXml<LoquoJinglePayloadType>(xml);
    QCOMPARE(int(payloadType.id()), id);
    QCOMPARE(int(payloadType.channels()), channels);
    QCOMPARE(payloadType.clockrate(), clockrate);
    QCOMPARE(LoquoTest::writtenXml(payloadType), written);
}

void tst_LoquoJinglePayloadType::ptimeDefault()
{
    LoquoJinglePayloadType payloadType;
    // The default of 20 is seen only through the getter. The written element carries no ptime, so
    // a default that nobody set does not reach the other side.
    QCOMPARE(payloadType.ptime(), 20u);
    QCOMPARE(LoquoTest::writtenXml(payloadType), QStringLiteral("<payload-type id=\"0\"/>"));
    payloadType.setPtime(30);
    QCOMPARE(payloadType.ptime(), 30u);
}

void tst_LoquoJinglePayloadType::parameters()
{
    // Parameters are kept by name: written in name order, a repeated name keeps the later value.
    const auto payloadType = LoquoTest::parsedFromXml<LoquoJinglePayloadType>(QStringLiteral(
        "<payload-type id='96' name='speex' clockrate='16000'>"
        "<parameter name='vbr' value='on'/><parameter name='cng' value='off'/><parameter name='vbr' value='off'/>"
        "</payload-type>"));
    // A map holds one value per key, so three parameter children leave two entries: vbr goes from
    // on to off, and cng sorts ahead of it.
    const QMap<QString, QString> expected = {{u"cng"_s, u"off"_s}, {u"vbr"_s, u"off"_s}};
    QCOMPARE(payloadType.parameters(), expected);
    QCOMPARE(LoquoTest::writtenXml(payloadType),
             QStringLiteral("<payload-type id=\"96\" name=\"speex\" clockrate=\"16000\">"
                               "<parameter name=\"cng\" value=\"off\"/><parameter name=\"vbr\" value=\"off\"/></payload-type>"));
}

void tst_LoquoJinglePayloadType::equality_data()
{
    QTest::addColumn<int>("idA");
    QTest::addColumn<QString>("nameA");
    QTest::addColumn<int>("channelsA");
    QTest::addColumn<quint32>("clockrateA");
    QTest::addColumn<int>("idB");
    QTest::addColumn<QString>("nameB");
    QTest::addColumn<int>("channelsB");
    QTest::addColumn<quint32>("clockrateB");
    QTest::addColumn<bool>("equal");

    // For two dynamic ids the numbers do not count: 96 and 97 are equal because the name, compared
    // without case, the channels and the clock rate agree.
    QTest::newRow("dynamic-name-case") << 96 << u"OPUS"_s << 2 << 48000u << 97 << u"opus"_s << 2 << 48000u << true;
    // The opposite case: both ids are 96, but 2 channels against 1 make the payload types
    // different.
    QTest::newRow("dynamic-other-channels") << 96 << u"opus"_s << 2 << 48000u << 96 << u"opus"_s << 1 << 48000u << false;
    QTest::newRow("dynamic-other-clockrate") << 96 << u"speex"_s << 1 << 16000u << 96 << u"speex"_s << 1 << 8000u << false;
    // For two static ids the number and the clock rate decide. The names differ and so do the
    // channels, 1 against 2, yet the result is equal.
    QTest::newRow("static-other-names") << 0 << u"PCMU"_s << 1 << 8000u << 0 << u"something"_s << 2 << 8000u << true;
    // With static ids a shared name does not help: 0 and 8 are different payload types.
    QTest::newRow("static-other-id") << 0 << u"PCMU"_s << 1 << 8000u << 8 << u"PCMU"_s << 1 << 8000u << false;
    // The clock rate is compared for static ids too, so the same id 0 with 8000 and 16000 is not
    // equal.
    QTest::newRow("static-other-clockrate") << 0 << u"PCMU"_s << 1 << 8000u << 0 << u"PCMU"_s << 1 << 16000u << false;
    // 95 is the last id treated as static, so the names a and b are ignored. With 96 on both sides
    // the same names would make the two different.
    QTest::newRow("highest-static") << 95 << u"a"_s << 1 << 8000u << 95 << u"b"_s << 1 << 8000u << true;
    // One static and one dynamic id: compared by codec, the same in both directions.
    QTest::newRow("static-and-dynamic-same-codec") << 0 << u"PCMU"_s << 1 << 8000u << 96 << u"pcmu"_s << 1 << 8000u << true;
    // Channels and clock rate agree in this row, so the name alone makes the difference once one
    // of the ids is dynamic.
    QTest::newRow("static-and-dynamic-other-codec") << 0 << u"PCMU"_s << 1 << 8000u << 96 << u"opus"_s << 1 << 8000u << false;
}

void tst_LoquoJinglePayloadType::equality()
{
    QFETCH(int, idA);
    QFETCH(QString, nameA);
    QFETCH(int, channelsA);
    QFETCH(quint32, clockrateA);
    QFETCH(int, idB);
    QFETCH(QString, nameB);
    QFETCH(int, channelsB);
    QFETCH(quint32, clockrateB);
    QFETCH(bool, equal);

    LoquoJinglePayloadType a;
    // The columns are int and get narrowed to 8 bits here. A row with a value above 255 would wrap
    // without notice and test another id than the one it shows.
    a.setId(quint8(idA));
    a.setName(nameA);
    a.setChannels(quint8(channelsA));
    a.setClockrate(clockrateA);
    // Only one side gets a parameter. The rows that expect equality still have to pass, which
    // shows that parameters take no part in the comparison.
    a.setParameters({{u"only-in-a"_s, u"1"_s}});
    LoquoJinglePayloadType b;
    b.setId(quint8(idB));
    b.setName(nameB);
    b.setChannels(quint8(channelsB));
    b.setClockrate(clockrateB);

    QCOMPARE(a == b, equal);
    // Comparing in both directions matters most for the rows that mix a static and a dynamic id,
    // where a rule looking only at the left side would give two different answers.
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

void tst_LoquoJinglePayloadType::feedbackProperty_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("written");

    QTest::newRow("subtype") << QStringLiteral("<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack' subtype='sli'/>")
                             << QStringLiteral("<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"nack\" subtype=\"sli\"/>");
    // One parameter has only a name and the other only a value. The missing half is left out on
    // writing and not turned into an empty attribute.
    QTest::newRow("parameters")
        << QStringLiteral("<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='ack'><parameter name='rpsi'/><parameter value='x'/></rtcp-fb>")
        << QStringLiteral("<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"ack\"><parameter name=\"rpsi\"/><parameter value=\"x\"/></rtcp-fb>");
    // A subtype is written instead of the parameters.
    QTest::newRow("subtype-and-parameters")
        << QStringLiteral("<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack' subtype='pli'><parameter name='a'/></rtcp-fb>")
        << QStringLiteral("<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"nack\" subtype=\"pli\"/>");
}

void tst_LoquoJinglePayloadType::feedbackProperty()
{
    QFETCH(QString, xml);
    QFETCH(QString, written);

    const auto dom = LoquoTest::xmlToDom(xml);
    // The check needs a DOM element while the helper below takes the text, so the same string is
    // parsed twice.
    QVERIFY(LoquoJingleRtpFeedbackProperty::isJingleRtpFeedbackProperty(dom));
    QCOMPARE(LoquoTest::writtenXml(LoquoTest::parsedFromXml<LoquoJingleRtpFeedbackProperty>(xml)), written);
}

void tst_LoquoJinglePayloadType::feedbackInterval()
{
    const auto xml = QStringLiteral("<rtcp-fb-trr-int xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" value=\"100\"/>");
    QVERIFY(LoquoJingleRtpFeedbackInterval::isJingleRtpFeedbackInterval(LoquoTest::xmlToDom(xml)));
    // The element name alone is not enough: without the feedback namespace the same element has to
    // be refused.
    QVERIFY(!LoquoJingleRtpFeedbackInterval::isJingleRtpFeedbackInterval(LoquoTest::xmlToDom(QStringLiteral("<rtcp-fb-trr-int value='1'/>"))));
    // This literal already has the writer's spelling, so it can be compared as text, unlike the
    // single-quoted literals elsewhere.
    QCOMPARE(LoquoTest::writtenXml(LoquoTest::parsedFromXml<LoquoJingleRtpFeedbackInterval>(xml)), xml);
    QCOMPARE(LoquoJingleRtpFeedbackInterval().value(), 0u);
    // A value of 0 is written here, whereas a payload type leaves out a clock rate of 0. A default
    // interval therefore still produces a complete element.
    QCOMPARE(LoquoTest::writtenXml(LoquoJingleRtpFeedbackInterval()),
             QStringLiteral("<rtcp-fb-trr-int xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" value=\"0\"/>"));
}

void tst_LoquoJinglePayloadType::encryption()
{
    // The SRTP offer of the RTP examples.
    const auto xml = QStringLiteral(
        "<encryption xmlns='urn:xmpp:jingle:apps:rtp:1' required='1'>"
        "<crypto crypto-suite='AES_CM_128_HMAC_SHA1_80'"
        " key-params='inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVzcyAoc2VuZGF0YSk=|2^20|1:32'"
        " session-params='KDR=1 UNENCRYPTED_SRTCP' tag='1'/>"
        "</encryption>");
    const auto dom = LoquoTest::xmlToDom(xml);
    QVERIFY(LoquoJingleRtpEncryption::isJingleRtpEncryption(dom));
    // The crypto child has no xmlns of its own and gets the RTP namespace from the surrounding
    // encryption element.
    QVERIFY(LoquoJingleRtpCryptoElement::isJingleRtpCryptoElement(dom.firstChildElement()));

    const auto encryption = LoquoTest::parsedFromXml<LoquoJingleRtpEncryption>(xml);
    QVERIFY(encryption.isRequired());
    // constFirst() must not be called on an empty list, so the size is compared first.
    QCOMPARE(encryption.cryptoElements().size(), 1);
    const auto crypto = encryption.cryptoElements().constFirst();
    QCOMPARE(crypto.tag(), 1u);
    QCOMPARE(crypto.cryptoSuite(), u"AES_CM_128_HMAC_SHA1_80"_s);
    // The key parameters come back as one string, including the parts after the bars. The element
    // does not split or interpret them.
    QCOMPARE(crypto.keyParams(), u"inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVzcyAoc2VuZGF0YSk=|2^20|1:32"_s);
    QCOMPARE(crypto.sessionParams(), u"KDR=1 UNENCRYPTED_SRTCP"_s);

    QString difference;
    // In the input the tag is the last attribute, but the writer puts it first, as
    // cryptoElementNeedsSuiteAndKey() shows. Only a comparison as a tree can ignore that.
    QVERIFY2(LoquoTest::isEquivalent(LoquoTest::xmlToDom(LoquoTest::writtenXml(encryption)), dom, &difference), qPrintable(difference));

    QVERIFY(!LoquoJingleRtpEncryption::isJingleRtpEncryption(LoquoTest::xmlToDom(QStringLiteral("<encryption xmlns='urn:example'/>"))));
}

void tst_LoquoJinglePayloadType::encryptionRequired_data()
{
    QTest::addColumn<QString>("required");
    QTest::addColumn<bool>("expected");

    // The spellings 1 and true count as required. Any other text in this table, including yes and
    // the upper-case TRUE, gives false and no error.
    QTest::newRow("one") << u"1"_s << true;
    QTest::newRow("true") << u"true"_s << true;
    QTest::newRow("zero") << u"0"_s << false;
    QTest::newRow("yes") << u"yes"_s << false;
    QTest::newRow("capitalised") << u"TRUE"_s << false;
}

void tst_LoquoJinglePayloadType::encryptionRequired()
{
    QFETCH(QString, required);
    QFETCH(bool, expected);

    // The value is inserted without escaping, so a new row must not contain an apostrophe, an
    // ampersand or a less-than sign.
    const auto xml = u"<encryption xmlns='urn:xmpp:jingle:apps:rtp:1' required='%1'/>"_s.arg(required);
    const auto encryption = LoquoTest::parsedFromXml<LoquoJingleRtpEncryption>(xml);
    QCOMPARE(encryption.isRequired(), expected);
    // Without a crypto offer nothing is written, required or not.
    QVERIFY(LoquoTest::writtenXml(encryption).isEmpty());
}

void tst_LoquoJinglePayloadType::cryptoElementNeedsSuiteAndKey()
{
    LoquoJingleRtpCryptoElement crypto;
    crypto.setCryptoSuite(u"AES_CM_128_HMAC_SHA1_32"_s);
    // A suite without a key gives no output at all, not an element that lacks an attribute.
    QVERIFY(LoquoTest::writtenXml(crypto).isEmpty());
    crypto.setKeyParams(u"inline:abc"_s);
    // The tag was never set and is still written as 0, so it is not among the conditions for
    // writing the element.
    QCOMPARE(LoquoTest::writtenXml(crypto),
             QStringLiteral("<crypto tag=\"0\" crypto-suite=\"AES_CM_128_HMAC_SHA1_32\" key-params=\"inline:abc\"/>"));
    // Now the key is present and the suite is gone, which covers the other half: either one
    // missing suppresses the element.
    crypto.setCryptoSuite(QString());
    QVERIFY(LoquoTest::writtenXml(crypto).isEmpty());
}

void tst_LoquoJinglePayloadType::headerExtension_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<quint32>("id");
    QTest::addColumn<LoquoJingleRtpHeaderExtensionProperty::Senders>("senders");
    QTest::addColumn<QString>("written");

    // A missing senders attribute is read as Both, and Both is written by leaving the attribute
    // out, so this form survives a round trip.
    QTest::newRow("toffset") << QStringLiteral("<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='1' uri='urn:ietf:params:rtp-hdrext:toffset'/>")
                             << 1u << LoquoJingleRtpHeaderExtensionProperty::Senders::Both
                             << QStringLiteral("<rtp-hdrext xmlns=\"urn:xmpp:jingle:apps:rtp:rtp-hdrext:0\" id=\"1\" uri=\"urn:ietf:params:rtp-hdrext:toffset\"/>");
    QTest::newRow("initiator") << QStringLiteral("<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='3' uri='urn:example' senders='initiator'><parameter name='p' value='v'/></rtp-hdrext>")
                               << 3u << LoquoJingleRtpHeaderExtensionProperty::Senders::Initiator
                               << QStringLiteral("<rtp-hdrext xmlns=\"urn:xmpp:jingle:apps:rtp:rtp-hdrext:0\" id=\"3\" uri=\"urn:example\" senders=\"initiator\"><parameter name=\"p\" value=\"v\"/></rtp-hdrext>");
    // There is no uri in this row. It is neither required for parsing nor written as an empty
    // attribute.
    QTest::newRow("responder") << QStringLiteral("<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='2' senders='responder'/>")
                               << 2u << LoquoJingleRtpHeaderExtensionProperty::Senders::Responder
                               << QStringLiteral("<rtp-hdrext xmlns=\"urn:xmpp:jingle:apps:rtp:rtp-hdrext:0\" id=\"2\" senders=\"responder\"/>");
    // An unknown value falls back to Both and is lost on writing, while the id of 4 is still read.
    QTest::newRow("unknown-senders") << QStringLiteral("<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='4' senders='nobody'/>")
                                     << 4u << LoquoJingleRtpHeaderExtensionProperty::Senders::Both
                                     << QStringLiteral("<rtp-hdrext xmlns=\"urn:xmpp:jingle:apps:rtp:rtp-hdrext:0\" id=\"4\"/>");
}

void tst_LoquoJinglePayloadType::headerExtension()
{
    QFETCH(QString, xml);
    QFETCH(quint32, id);
    QFETCH(LoquoJingleRtpHeaderExtensionProperty::Senders, senders);
    QFETCH(QString, written);

    // The parser checks the element itself, so an element refused here would leave the object
    // below at its defaults.
    QVERIFY(LoquoJingleRtpHeaderExtensionProperty::isJingleRtpHeaderExtensionProperty(LoquoTest::xmlToDom(xml)));
    const auto property = LoquoTest::parsedFromXml<LoquoJingleRtpHeaderExtensionProperty>(xml);
    QCOMPARE(property.id(), id);
    QCOMPARE(property.senders(), senders);
    QCOMPARE(LoquoTest::writtenXml(property), written);
}

void tst_LoquoJinglePayloadType::headerExtensionIgnoresOtherElements()
{
    // All attributes have usable values and only the namespace is foreign. The id has to stay 0
    // instead of 5, so parse() itself looks at the namespace and does not rely on the caller.
    const auto property = LoquoTest::parsedFromXml<LoquoJingleRtpHeaderExtensionProperty>(
        QStringLiteral("<rtp-hdrext xmlns='urn:example' id='5' uri='urn:x' senders='initiator'/>"));
    QCOMPARE(property.id(), 0u);
    QVERIFY(property.uri().isEmpty());
    QCOMPARE(property.senders(), LoquoJingleRtpHeaderExtensionProperty::Senders::Both);
}

void tst_LoquoJinglePayloadType::sdpParameter()
{
    // Only the tag name counts, whatever the namespace, which fits an element that appears inside
    // payload types, feedback properties and header extensions, each with a namespace of its own.
    QVERIFY(LoquoSdpParameter::isSdpParameter(LoquoTest::xmlToDom(QStringLiteral("<parameter xmlns='urn:example'/>"))));
    QVERIFY(!LoquoSdpParameter::isSdpParameter(LoquoTest::xmlToDom(QStringLiteral("<param/>"))));

    const auto parameter = LoquoTest::parsedFromXml<LoquoSdpParameter>(QStringLiteral("<parameter name='bitrate' value='32000'/>"));
    QCOMPARE(parameter.name(), u"bitrate"_s);
    QCOMPARE(parameter.value(), u"32000"_s);
    QCOMPARE(LoquoTest::writtenXml(parameter), QStringLiteral("<parameter name=\"bitrate\" value=\"32000\"/>"));
    // Empty fields are left out but the element itself is written, unlike a crypto element, which
    // disappears when its required fields are empty.
    QCOMPARE(LoquoTest::writtenXml(LoquoSdpParameter()), QStringLiteral("<parameter/>"));
}

QTEST_GUILESS_MAIN(tst_LoquoJinglePayloadType)
#include "tst_loquojinglepayloadtype.moc"
