// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquomucitem.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

// Checks LoquoMucItem, which holds the affiliation, role, JID, nick, actor and reason of a
// multi-user chat item. Some XML comes back from parsing and writing unchanged, while other input
// is normalised, so the two cases have separate tables. The static conversions between enum values
// and text are tested directly, since they are stricter about case than parse(). The state of an
// empty item is checked both for a new object and after parsing a null element.
class tst_LoquoMucItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void roundTrip_data();
    void roundTrip();
    void parseValues_data();
    void parseValues();
    void stringConversions_data();
    void stringConversions();
    void parseNullResets();
};

void tst_LoquoMucItem::defaults()
{
    LoquoMucItem item;
    // A new item is null, and its unspecified affiliation and role are left out of the XML
    // altogether.
    QVERIFY(item.isNull());
    QCOMPARE(item.affiliation(), LoquoMucItem::UnspecifiedAffiliation);
    QCOMPARE(item.role(), LoquoMucItem::UnspecifiedRole);
    QCOMPARE(writtenXml(item), u"<item/>"_s);

    // A reason alone is enough to make the item non-null, even with affiliation and role still
    // unspecified.
    item.setReason(u"Spam"_s);
    QVERIFY(!item.isNull());
    QCOMPARE(writtenXml(item), u"<item><reason>Spam</reason></item>"_s);
}

// Elements that are written back unchanged.
void tst_LoquoMucItem::roundTrip_data()
{
    QTest::addColumn<QString>("xml");

    // XEP-0045 (the item of an occupant's presence)
    QTest::newRow("occupant") << u"<item affiliation=\"member\" jid=\"hag66@shakespeare.lit/pda\" role=\"participant\"/>"_s;
    // XEP-0045 (kicking an occupant, as the room reports it)
    QTest::newRow("kicked")
        << u"<item affiliation=\"none\" role=\"none\"><actor jid=\"fluellen@shakespeare.lit\"/><reason>Avaunt, you cullion!</reason></item>"_s;
    // The role "none" is a real value and must be written, unlike an unspecified role, which
    // leaves the attribute out. Treating the two alike would turn this element into an empty item.
    QTest::newRow("role-none") << u"<item role=\"none\"/>"_s;
    QTest::newRow("nick-only") << u"<item nick=\"thirdwitch\"/>"_s;
    QTest::newRow("owner") << u"<item affiliation=\"owner\" jid=\"crone1@shakespeare.lit\"/>"_s;
}

void tst_LoquoMucItem::roundTrip()
{
    QFETCH(QString, xml);
    // The comparison is by exact text, so attribute order matters: the rows give affiliation, jid
    // and role in the order they are written.
    QCOMPARE(writtenXml(parsedFromXml<LoquoMucItem>(xml)), xml);
}

// Rows whose output differs from their input, or whose parsed values deserve a check of their own.
// The last column holds the XML expected after writing the parsed item.
void tst_LoquoMucItem::parseValues_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<LoquoMucItem::Affiliation>("affiliation");
    QTest::addColumn<LoquoMucItem::Role>("role");
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("written");

    // Parsing accepts any mix of capitals, and writing gives the lower-case names.
    QTest::newRow("capitals") << u"<item affiliation=\"MEMBER\" role=\"Moderator\"/>"_s
                              << LoquoMucItem::MemberAffiliation << LoquoMucItem::ModeratorRole << QString()
                              << u"<item affiliation=\"member\" role=\"moderator\"/>"_s;
    // A word that is valid only as a role is unknown as an affiliation. It becomes unspecified, so
    // the attribute disappears on writing.
    QTest::newRow("role-name-as-affiliation") << u"<item affiliation=\"moderator\"/>"_s
                                              << LoquoMucItem::UnspecifiedAffiliation << LoquoMucItem::UnspecifiedRole
                                              << QString() << u"<item/>"_s;
    // Only the actor's jid is read. Without one the actor stays empty, and the whole actor
    // element, including its nick, is missing from the output.
    QTest::newRow("actor-without-jid") << u"<item role=\"visitor\"><actor nick=\"x\"/></item>"_s
                                       << LoquoMucItem::UnspecifiedAffiliation << LoquoMucItem::VisitorRole << QString()
                                       << u"<item role=\"visitor\"/>"_s;
    QTest::newRow("outcast") << u"<item affiliation=\"outcast\" jid=\"earlofcambridge@shakespeare.lit\"/>"_s
                             << LoquoMucItem::OutcastAffiliation << LoquoMucItem::UnspecifiedRole << QString()
                             << u"<item affiliation=\"outcast\" jid=\"earlofcambridge@shakespeare.lit\"/>"_s;
    // The actor is found whatever its namespace. Neither its namespace nor that of the item is
    // written back.
    QTest::newRow("actor-any-namespace")
        << u"<item xmlns=\"http://jabber.org/protocol/muc#admin\" affiliation=\"admin\"><actor xmlns=\"urn:other\" jid=\"a@b\"/></item>"_s
        << LoquoMucItem::AdminAffiliation << LoquoMucItem::UnspecifiedRole << u"a@b"_s
        << u"<item affiliation=\"admin\"><actor jid=\"a@b\"/></item>"_s;
}

void tst_LoquoMucItem::parseValues()
{
    QFETCH(QString, xml);
    QFETCH(LoquoMucItem::Affiliation, affiliation);
    QFETCH(LoquoMucItem::Role, role);
    QFETCH(QString, actor);
    QFETCH(QString, written);

    LoquoMucItem item;
    item.parse(xmlToDom(xml));
    QCOMPARE(item.affiliation(), affiliation);
    QCOMPARE(item.role(), role);
    QCOMPARE(item.actor(), actor);
    QCOMPARE(writtenXml(item), written);
}

// Each text is passed to both conversions, so a row also shows that a name from one enum is not
// accepted by the other.
void tst_LoquoMucItem::stringConversions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<LoquoMucItem::Affiliation>("affiliation");
    QTest::addColumn<LoquoMucItem::Role>("role");

    QTest::newRow("empty") << QString() << LoquoMucItem::UnspecifiedAffiliation << LoquoMucItem::UnspecifiedRole;
    // The one text here that both enums know. It maps to a value distinct from the unspecified one
    // that an empty text gives.
    QTest::newRow("none") << u"none"_s << LoquoMucItem::NoAffiliation << LoquoMucItem::NoRole;
    QTest::newRow("owner") << u"owner"_s << LoquoMucItem::OwnerAffiliation << LoquoMucItem::UnspecifiedRole;
    QTest::newRow("admin") << u"admin"_s << LoquoMucItem::AdminAffiliation << LoquoMucItem::UnspecifiedRole;
    QTest::newRow("member") << u"member"_s << LoquoMucItem::MemberAffiliation << LoquoMucItem::UnspecifiedRole;
    QTest::newRow("outcast") << u"outcast"_s << LoquoMucItem::OutcastAffiliation << LoquoMucItem::UnspecifiedRole;
    QTest::newRow("visitor") << u"visitor"_s << LoquoMucItem::UnspecifiedAffiliation << LoquoMucItem::VisitorRole;
    QTest::newRow("participant") << u"participant"_s << LoquoMucItem::UnspecifiedAffiliation << LoquoMucItem::ParticipantRole;
    QTest::newRow("moderator") << u"moderator"_s << LoquoMucItem::UnspecifiedAffiliation << LoquoMucItem::ModeratorRole;
    // The static conversions compare exactly; only parse() lowers the case.
    QTest::newRow("capitals") << u"Member"_s << LoquoMucItem::UnspecifiedAffiliation << LoquoMucItem::UnspecifiedRole;
}

void tst_LoquoMucItem::stringConversions()
{
    QFETCH(QString, text);
    QFETCH(LoquoMucItem::Affiliation, affiliation);
    QFETCH(LoquoMucItem::Role, role);

    QCOMPARE(LoquoMucItem::affiliationFromString(text), affiliation);
    QCOMPARE(LoquoMucItem::roleFromString(text), role);
    // The way back is checked only for recognised texts. For "moderator" the affiliation is
    // unspecified, and converting that gives an empty string, not the original text.
    if (affiliation != LoquoMucItem::UnspecifiedAffiliation)
        QCOMPARE(LoquoMucItem::affiliationToString(affiliation), text);
    if (role != LoquoMucItem::UnspecifiedRole)
        QCOMPARE(LoquoMucItem::roleToString(role), text);
    QVERIFY(LoquoMucItem::affiliationToString(LoquoMucItem::UnspecifiedAffiliation).isEmpty());
    // A number outside the named roles must also convert to an empty string.
    QVERIFY(LoquoMucItem::roleToString(LoquoMucItem::Role(42)).isEmpty());
}

// Fills every field first and confirms the values, so that the null state at the end can only come
// from the second parse() and not from a first one that read nothing.
void tst_LoquoMucItem::parseNullResets()
{
    LoquoMucItem item;
    item.parse(xmlToDom(
        u"<item affiliation=\"admin\" jid=\"a@b/c\" nick=\"n\" role=\"moderator\"><actor jid=\"x@y\"/><reason>r</reason></item>"_s));
    QCOMPARE(item.jid(), u"a@b/c"_s);
    QCOMPARE(item.nick(), u"n"_s);
    QCOMPARE(item.reason(), u"r"_s);
    QCOMPARE(item.actor(), u"x@y"_s);
    QVERIFY(!item.isNull());

    // A null element is accepted as input and clears the item, rather than leaving the earlier
    // values in place.
    item.parse(QDomElement());
    QVERIFY(item.isNull());
}

QTEST_GUILESS_MAIN(tst_LoquoMucItem)
#include "tst_loquomucitem.moc"
