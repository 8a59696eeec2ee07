// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquojinglereason.h"

#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

using Reason = LoquoJingleReason;

// Checks the reason element of Jingle, which combines one condition, an optional text and an
// optional RTP error. Parsing and writing have separate tables because they are not mirror images:
// the parser takes the children in any order, while the writer uses a fixed order and writes
// nothing without a condition. A loop then sends the conditions through the writer and back
// through the parser, and a last test checks that a copy is not affected by later changes.
class tst_LoquoJingleReason : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void parse_data();
    void parse();
    void toXml_data();
    void toXml();
    void everyConditionRoundTrips();
    void copiesAreIndependent();
};

void tst_LoquoJingleReason::defaults()
{
    const Reason reason;
    QCOMPARE(reason.type(), Reason::Type::None);
    QVERIFY(reason.text().isEmpty());
    QCOMPARE(reason.rtpErrorCondition(), Reason::RtpErrorCondition::NoErrorCondition);
}

void tst_LoquoJingleReason::parse_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<Reason::Type>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Reason::RtpErrorCondition>("rtpError");

    // The reason of the session-terminate example of Jingle.
    QTest::newRow("success-with-text") << QStringLiteral("<reason xmlns='urn:xmpp:jingle:1'><success/><text>Sorry, gotta go!</text></reason>")
                                       << Reason::Type::Success << u"Sorry, gotta go!"_s << Reason::RtpErrorCondition::NoErrorCondition;
    // Only the condition is compared. The session id inside it has no column, so this row says
    // nothing about whether it is kept.
    QTest::newRow("alternative-session")
        << QStringLiteral("<reason xmlns='urn:xmpp:jingle:1'><alternative-session><sid>b84tkkwlmb48kgfb</sid></alternative-session></reason>")
        << Reason::Type::AlternativeSession << QString() << Reason::RtpErrorCondition::NoErrorCondition;
    // Two conditions: the one earlier in the list of conditions wins, not the earlier child.
    QTest::newRow("decline-then-busy") << QStringLiteral("<reason xmlns='urn:xmpp:jingle:1'><decline/><busy/></reason>")
                                       << Reason::Type::Busy << QString() << Reason::RtpErrorCondition::NoErrorCondition;
    // The text is kept although the condition is unknown. Writing such a reason would lose it, as
    // the first row of toXml_data() shows.
    QTest::newRow("no-known-condition") << QStringLiteral("<reason xmlns='urn:xmpp:jingle:1'><text>why</text><sleepy/></reason>")
                                        << Reason::Type::None << u"why"_s << Reason::RtpErrorCondition::NoErrorCondition;
    // The RTP error is a sibling of the condition in a namespace of its own and is read in
    // addition to the type, not instead of it.
    QTest::newRow("crypto-required")
        << QStringLiteral("<reason xmlns='urn:xmpp:jingle:1'><security-error/><crypto-required xmlns='urn:xmpp:jingle:apps:rtp:errors:1'/></reason>")
        << Reason::Type::SecurityError << QString() << Reason::RtpErrorCondition::CryptoRequired;
    QTest::newRow("invalid-crypto")
        << QStringLiteral("<reason xmlns='urn:xmpp:jingle:1'><security-error/><invalid-crypto xmlns='urn:xmpp:jingle:apps:rtp:errors:1'/></reason>")
        << Reason::Type::SecurityError << QString() << Reason::RtpErrorCondition::InvalidCrypto;
    // The same element name inherits the Jingle namespace here and is therefore not taken as an
    // RTP error.
    QTest::newRow("rtp-error-in-jingle-namespace")
        << QStringLiteral("<reason xmlns='urn:xmpp:jingle:1'><security-error/><crypto-required/></reason>")
        << Reason::Type::SecurityError << QString() << Reason::RtpErrorCondition::NoErrorCondition;
    // The reverse case: the namespace is right but the name is unknown. The error is dropped and
    // the condition next to it is still read.
    QTest::newRow("unknown-rtp-error")
        << QStringLiteral("<reason xmlns='urn:xmpp:jingle:1'><media-error/><bad-crypto xmlns='urn:xmpp:jingle:apps:rtp:errors:1'/></reason>")
        << Reason::Type::MediaError << QString() << Reason::RtpErrorCondition::NoErrorCondition;
}

void tst_LoquoJingleReason::parse()
{
    QFETCH(QString, xml);
    QFETCH(Reason::Type, type);
    QFETCH(QString, text);
    QFETCH(Reason::RtpErrorCondition, rtpError);

    const auto reason = LoquoTest::parsedFromXml<Reason>(xml);
    QCOMPARE(reason.type(), type);
    QCOMPARE(reason.text(), text);
    QCOMPARE(reason.rtpErrorCondition(), rtpError);
}

void tst_LoquoJingleReason::toXml_data()
{
    QTest::addColumn<Reason::Type>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Reason::RtpErrorCondition>("rtpError");
    QTest::addColumn<QString>("xml");

    // Text and RTP error are both set, yet without a condition the output is empty. A caller has
    // to set a type for either of them to be written.
    QTest::newRow("none-with-text") << Reason::Type::None << u"ignored"_s << Reason::RtpErrorCondition::CryptoRequired << QString();
    // A value without a condition name has to behave like None. If a new condition ever takes the
    // value 18, this row needs a higher number.
    QTest::newRow("out-of-range") << Reason::Type(18) << QString() << Reason::RtpErrorCondition::NoErrorCondition << QString();
    QTest::newRow("decline") << Reason::Type::Decline << QString() << Reason::RtpErrorCondition::NoErrorCondition
                             << QStringLiteral("<reason xmlns=\"urn:xmpp:jingle:1\"><decline/></reason>");
    // The text comes before the condition, although the parse table also accepts it afterwards.
    // The RTP error is written next to busy, so it is not tied to a security error.
    QTest::newRow("text-condition-rtp-error")
        << Reason::Type::Busy << u"In a meeting"_s << Reason::RtpErrorCondition::CryptoRequired
        << QStringLiteral("<reason xmlns=\"urn:xmpp:jingle:1\"><text>In a meeting</text><busy/>"
                             "<crypto-required xmlns=\"urn:xmpp:jingle:apps:rtp:errors:1\"/></reason>");
    QTest::newRow("invalid-crypto") << Reason::Type::SecurityError << QString() << Reason::RtpErrorCondition::InvalidCrypto
                                    << QStringLiteral("<reason xmlns=\"urn:xmpp:jingle:1\"><security-error/>"
                                                         "<invalid-crypto xmlns=\"urn:xmpp:jingle:apps:rtp:errors:1\"/></reason>");
}

void tst_LoquoJingleReason::toXml()
{
    QFETCH(Reason::Type, type);
    QFETCH(QString, text);
    QFETCH(Reason::RtpErrorCondition, rtpError);
    QFETCH(QString, xml);

    Reason reason;
    reason.setType(type);
    // Rows without a text pass an empty string here, and their expected output has no text child.
    reason.setText(text);
    reason.setRtpErrorCondition(rtpError);
    QCOMPARE(LoquoTest::writtenXml(reason), xml);
}

void tst_LoquoJingleReason::everyConditionRoundTrips()
{
    // The loop relies on the conditions having consecutive values. One added before the first or
    // after the last bound is not covered until the bounds are moved. None stays outside, since it
    // writes nothing that could be parsed.
    for (int i = int(Reason::Type::AlternativeSession); i <= int(Reason::Type::UnsupportedTransports); ++i) {
        Reason reason;
        reason.setType(Reason::Type(i));
        // The output goes straight into the parser, so a condition whose name differs between
        // writing and reading comes back with another type and fails below.
        const auto parsed = LoquoTest::parsedFromXml<Reason>(LoquoTest::writtenXml(reason));
        QCOMPARE(parsed.type(), Reason::Type(i));
    }
}

void tst_LoquoJingleReason::copiesAreIndependent()
{
    Reason original;
    original.setType(Reason::Type::Gone);
    const Reason copy = original;
    original.setType(Reason::Type::Timeout);
    // Both the type and the text are changed after copying, so that a copy sharing its data with
    // the original would show up in either field.
    original.setText(u"x"_s);
    QCOMPARE(copy.type(), Reason::Type::Gone);
    QVERIFY(copy.text().isEmpty());
}

QTEST_GUILESS_MAIN(tst_LoquoJingleReason)
#include "tst_loquojinglereason.moc"
