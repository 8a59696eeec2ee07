// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquomixinvitation.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

// Checks that LoquoMixInvitation reads, writes and recognises a MIX invitation element. One table
// drives both directions: each row's XML is parsed and written back, and the same XML must also
// result from an object built with the setters. Further tests show that parsing clears what the
// object held before, and that a copy does not follow later changes to its source.
class tst_LoquoMixInvitation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void parseReplacesEveryField();
    void isMixInvitation_data();
    void isMixInvitation();
    void copies();
};

// The values are listed as inviter, invitee, channel, token. roundTrip() reads them by index from
// 0 to 3, so a row needs all four, with an empty string for each field that its XML lacks.
void tst_LoquoMixInvitation::roundTrip_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("values");

    // XEP-0407, an invitation as the channel hands it to the inviter.
    QTest::newRow("xep0407")
        << u"<invitation xmlns=\"urn:xmpp:mix:misc:0\"><inviter>hag66@shakespeare.example</inviter>"
           "<invitee>cat@shakespeare.example</invitee><channel>coven@mix.shakespeare.example</channel>"
           "<token>ABCDEF</token></invitation>"_s
        << QStringList({u"hag66@shakespeare.example"_s, u"cat@shakespeare.example"_s, u"coven@mix.shakespeare.example"_s, u"ABCDEF"_s});
    // Empty fields must be left out when writing; an empty inviter or token element would break
    // the comparison with this XML.
    QTest::newRow("channel-only")
        << u"<invitation xmlns=\"urn:xmpp:mix:misc:0\"><channel>coven@mix.shakespeare.example</channel></invitation>"_s
        << QStringList({QString(), QString(), u"coven@mix.shakespeare.example"_s, QString()});
    QTest::newRow("empty") << u"<invitation xmlns=\"urn:xmpp:mix:misc:0\"/>"_s
                           << QStringList({QString(), QString(), QString(), QString()});
}

void tst_LoquoMixInvitation::roundTrip()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, values);

    const auto invitation = parsedFromXml<LoquoMixInvitation>(xml);
    QCOMPARE(QStringList({invitation.inviterJid(), invitation.inviteeJid(), invitation.channelJid(), invitation.token()}),
             values);
    // The text is compared exactly, so the rows must use the writer's own form: double quotes, no
    // whitespace between elements and children in the order inviter, invitee, channel, token.
    QCOMPARE(writtenXml(invitation), xml);

    // Building the object without the parser catches a setter that fills the wrong field, which
    // parsing and writing alone would not show.
    LoquoMixInvitation built;
    built.setInviterJid(values[0]);
    built.setInviteeJid(values[1]);
    built.setChannelJid(values[2]);
    built.setToken(values[3]);
    QCOMPARE(writtenXml(built), xml);
}

// Fields absent from the parsed element are emptied, not kept: the old token and inviter must be
// gone afterwards. The channel is found although it has a foreign namespace, so children are
// matched without regard to their namespace.
void tst_LoquoMixInvitation::parseReplacesEveryField()
{
    LoquoMixInvitation invitation;
    invitation.setToken(u"old"_s);
    invitation.setInviterJid(u"old@example"_s);
    invitation.parse(xmlToDom(u"<invitation xmlns='urn:xmpp:mix:misc:0'><channel xmlns='urn:other'>c@mix</channel></invitation>"_s));
    QVERIFY(invitation.token().isEmpty());
    QVERIFY(invitation.inviterJid().isEmpty());
    QCOMPARE(invitation.channelJid(), u"c@mix"_s);
}

void tst_LoquoMixInvitation::isMixInvitation_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("isInvitation");

    QTest::newRow("invitation") << u"<invitation xmlns='urn:xmpp:mix:misc:0'/>"_s << true;
    // Another MIX namespace is not enough, even with the right tag name.
    QTest::newRow("other-namespace") << u"<invitation xmlns='urn:xmpp:mix:core:1'/>"_s << false;
    QTest::newRow("other-name") << u"<invite xmlns='urn:xmpp:mix:misc:0'/>"_s << false;
}

void tst_LoquoMixInvitation::isMixInvitation()
{
    QFETCH(QString, xml);
    QFETCH(bool, isInvitation);
    QCOMPARE(LoquoMixInvitation::isMixInvitation(xmlToDom(xml)), isInvitation);
}

void tst_LoquoMixInvitation::copies()
{
    LoquoMixInvitation invitation;
    invitation.setToken(u"a"_s);
    // Changing the source after this point must leave the copy's token at "a".
    const auto copy = invitation;
    invitation.setToken(u"b"_s);
    QCOMPARE(copy.token(), u"a"_s);
}

QTEST_GUILESS_MAIN(tst_LoquoMixInvitation)
#include "tst_loquomixinvitation.moc"
