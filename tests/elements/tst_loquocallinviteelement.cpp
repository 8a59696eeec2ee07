// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquocallinviteelement.h"

#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

using Invite = LoquoCallInviteElement;

// Most tests go through XML text: they parse it, look at the accessors and write it again.
// Attributes in the expected output are in the writer's order, because the texts are compared
// character by character.
class tst_LoquoCallInviteElement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainInvite();
    void isCallInviteElement_data();
    void isCallInviteElement();
    void inviteMedia_data();
    void inviteMedia();
    void acceptIgnoresMedia();
    void repliesCarryNoCallAddress();
    void jinglePart_data();
    void jinglePart();
    void externals();
    void unknownElementChangesNothing();
    void noneIsNotWritten();
    void typeNames();
    void copiesAreIndependent();
};

void tst_LoquoCallInviteElement::plainInvite()
{
    // The text is input and expected output at once, so it has to be in the writer's form, with
    // double quotes and a self-closing tag.
    const auto xml = QStringLiteral("<invite xmlns=\"urn:xmpp:call-invites:0\"/>");
    const auto dom = LoquoTest::xmlToDom(xml);
    QVERIFY(Invite::isCallInviteElement(dom));

    Invite element;
    element.parse(dom);
    QCOMPARE(element.type(), Invite::Type::Invite);
    QVERIFY(element.id().isEmpty());
    // Without attributes an invite counts as a call with audio and without video. The writer
    // relies on the same defaults when it leaves the attributes out.
    QVERIFY(element.audio());
    QVERIFY(!element.video());
    QVERIFY(!element.jingle());
    QVERIFY(!element.external());
    QCOMPARE(LoquoTest::writtenXml(element), xml);
}

// An invite is accepted without an id, but the replies tested here need one, since it tells which
// invite they belong to.
void tst_LoquoCallInviteElement::isCallInviteElement_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("expected");

    QTest::newRow("invite-without-id") << QStringLiteral("<invite xmlns='urn:xmpp:call-invites:0'/>") << true;
    QTest::newRow("accept-with-id") << QStringLiteral("<accept xmlns='urn:xmpp:call-invites:0' id='a'/>") << true;
    QTest::newRow("accept-without-id") << QStringLiteral("<accept xmlns='urn:xmpp:call-invites:0'/>") << false;
    QTest::newRow("left-with-id") << QStringLiteral("<left xmlns='urn:xmpp:call-invites:0' id='a'/>") << true;
    QTest::newRow("retract-without-id") << QStringLiteral("<retract xmlns='urn:xmpp:call-invites:0'/>") << false;
    QTest::newRow("other-namespace") << QStringLiteral("<invite xmlns='urn:xmpp:jingle-message:0'/>") << false;
    // Element names are compared case-sensitively.
    QTest::newRow("capitalised") << QStringLiteral("<Invite xmlns='urn:xmpp:call-invites:0'/>") << false;
    // An id and the right namespace are not enough; the name must be one of the known types.
    QTest::newRow("unknown-name") << QStringLiteral("<propose xmlns='urn:xmpp:call-invites:0' id='a'/>") << false;
}

void tst_LoquoCallInviteElement::isCallInviteElement()
{
    QFETCH(QString, xml);
    QFETCH(bool, expected);
    QCOMPARE(Invite::isCallInviteElement(LoquoTest::xmlToDom(xml)), expected);
}

void tst_LoquoCallInviteElement::inviteMedia_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("written");

    // Both values differ from the defaults, audio on and video off, so both attributes are
    // written.
    QTest::newRow("video-call") << QStringLiteral("<invite xmlns='urn:xmpp:call-invites:0' audio='false' video='true'/>")
                                << false << true
                                << QStringLiteral("<invite xmlns=\"urn:xmpp:call-invites:0\" audio=\"false\" video=\"true\"/>");
    // Attributes that only repeat the defaults are read but not written again.
    QTest::newRow("defaults-spelled-out") << QStringLiteral("<invite xmlns='urn:xmpp:call-invites:0' audio='true' video='false'/>")
                                          << true << false << QStringLiteral("<invite xmlns=\"urn:xmpp:call-invites:0\"/>");
    // Only the exact text "true" switches a medium on.
    QTest::newRow("audio-other-text") << QStringLiteral("<invite xmlns='urn:xmpp:call-invites:0' audio='yes'/>")
                                      << false << false
                                      << QStringLiteral("<invite xmlns=\"urn:xmpp:call-invites:0\" audio=\"false\"/>");
    // "True" is not the exact text, so video is off. That is the default and nothing is written,
    // whereas audio="yes" above turns off a medium that is on by default and gives audio="false".
    QTest::newRow("video-capitalised") << QStringLiteral("<invite xmlns='urn:xmpp:call-invites:0' video='True'/>")
                                       << true << false << QStringLiteral("<invite xmlns=\"urn:xmpp:call-invites:0\"/>");
}

void tst_LoquoCallInviteElement::inviteMedia()
{
    QFETCH(QString, xml);
    QFETCH(bool, audio);
    QFETCH(bool, video);
    QFETCH(QString, written);

    const auto element = LoquoTest::parsedFromXml<Invite>(xml);
    QCOMPARE(element.audio(), audio);
    QCOMPARE(element.video(), video);
    QCOMPARE(LoquoTest::writtenXml(element), written);
}

// The media attributes belong to the invite alone. This is checked separately for reading and for
// writing, because each side has to hold by itself.
void tst_LoquoCallInviteElement::acceptIgnoresMedia()
{
    const auto element = LoquoTest::parsedFromXml<Invite>(
        QStringLiteral("<accept xmlns='urn:xmpp:call-invites:0' id='a' audio='false' video='true'><jingle sid='s'/></accept>"));
    QCOMPARE(element.type(), Invite::Type::Accept);
    QVERIFY(element.audio());
    QVERIFY(!element.video());
    QVERIFY(element.jingle());

    // Setting the values by hand gets around the parser, so a missing attribute in the output
    // below is the writer's doing.
    Invite built = element;
    built.setAudio(false);
    built.setVideo(true);
    QCOMPARE(LoquoTest::writtenXml(built),
             QStringLiteral("<accept xmlns=\"urn:xmpp:call-invites:0\" id=\"a\"><jingle sid=\"s\"/></accept>"));
}

// Retract, reject and left refer to a call by id alone. Only invite and accept carry the Jingle
// part that says how to join.
void tst_LoquoCallInviteElement::repliesCarryNoCallAddress()
{
    const auto parsed = LoquoTest::parsedFromXml<Invite>(QStringLiteral(
        "<retract xmlns='urn:xmpp:call-invites:0' id='a'><jingle sid='s'/><external uri='tel:+1'/></retract>"));
    QCOMPARE(parsed.type(), Invite::Type::Retract);
    QCOMPARE(parsed.id(), u"a"_s);
    QVERIFY(!parsed.jingle());
    QVERIFY(!parsed.external());

    // All fields are filled in although these types do not use them. The writer must choose by
    // type and leave the rest out, for example <left xmlns="urn:xmpp:call-invites:0" id="a"/>.
    for (const auto type : {Invite::Type::Retract, Invite::Type::Reject, Invite::Type::Left}) {
        Invite element;
        element.setType(type);
        element.setId(u"a"_s);
        element.setJingle(Invite::Jingle {u"s"_s, u"room@muc.example"_s});
        element.setExternal(QList {Invite::External {u"tel:+1"_s}});
        element.setAudio(false);
        const auto name = Invite::callInviteElementTypeToString(type);
        QCOMPARE(LoquoTest::writtenXml(element), u"<%1 xmlns=\"urn:xmpp:call-invites:0\" id=\"a\"/>"_s.arg(name));
    }
}

// "jid" is an optional column, because a missing attribute and an empty one have to be told apart.
void tst_LoquoCallInviteElement::jinglePart_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("sid");
    QTest::addColumn<std::optional<QString>>("jid");
    QTest::addColumn<QString>("written");

    QTest::newRow("sid-and-jid") << QStringLiteral("<invite xmlns='urn:xmpp:call-invites:0'><jingle sid='s' jid='a@b/c'/></invite>")
                                 << u"s"_s << std::optional(u"a@b/c"_s)
                                 << QStringLiteral("<invite xmlns=\"urn:xmpp:call-invites:0\"><jingle sid=\"s\" jid=\"a@b/c\"/></invite>");
    QTest::newRow("without-jid") << QStringLiteral("<invite xmlns='urn:xmpp:call-invites:0'><jingle sid='s'/></invite>")
                                 << u"s"_s << std::optional<QString>()
                                 << QStringLiteral("<invite xmlns=\"urn:xmpp:call-invites:0\"><jingle sid=\"s\"/></invite>");
    // An empty attribute is read as present but empty, and it is not written. The difference to a
    // missing one is therefore lost after one round trip.
    QTest::newRow("empty-jid") << QStringLiteral("<invite xmlns='urn:xmpp:call-invites:0'><jingle sid='s' jid=''/></invite>")
                               << u"s"_s << std::optional(QString())
                               << QStringLiteral("<invite xmlns=\"urn:xmpp:call-invites:0\"><jingle sid=\"s\"/></invite>");
    // The child is found by its name, whatever its namespace, and it is written back without a
    // namespace of its own.
    QTest::newRow("any-namespace") << QStringLiteral("<invite xmlns='urn:xmpp:call-invites:0'><jingle xmlns='urn:example' sid='s'/></invite>")
                                   << u"s"_s << std::optional<QString>()
                                   << QStringLiteral("<invite xmlns=\"urn:xmpp:call-invites:0\"><jingle sid=\"s\"/></invite>");
}

void tst_LoquoCallInviteElement::jinglePart()
{
    QFETCH(QString, xml);
    QFETCH(QString, sid);
    QFETCH(std::optional<QString>, jid);
    QFETCH(QString, written);

    const auto element = LoquoTest::parsedFromXml<Invite>(xml);
    // Has to come first, since the checks below dereference the optional.
    QVERIFY(element.jingle());
    QCOMPARE(element.jingle()->sid, sid);
    // Whether the value exists is compared before its content, so a failure shows which of the two
    // is wrong. In the next line "-" stands for an absent value, which an empty string would not
    // match.
    QCOMPARE(element.jingle()->jid.has_value(), jid.has_value());
    QCOMPARE(element.jingle()->jid.value_or(u"-"_s), jid.value_or(u"-"_s));
    QCOMPARE(LoquoTest::writtenXml(element), written);
}

void tst_LoquoCallInviteElement::externals()
{
    // The Jingle child sits between the two external ones, so the parser has to go on collecting
    // past other elements.
    const auto xml = QStringLiteral("<invite xmlns=\"urn:xmpp:call-invites:0\" id=\"i\">"
                                       "<external uri=\"https://meet.example/a\"/>"
                                       "<jingle sid=\"s\"/>"
                                       "<external uri=\"tel:+15551234\"/>"
                                       "</invite>");
    const auto element = LoquoTest::parsedFromXml<Invite>(xml);
    QVERIFY(element.external());
    // Both addresses are kept in document order, which the writer keeps as well.
    QCOMPARE(element.external()->size(), 2);
    QCOMPARE(element.external()->at(0).uri, u"https://meet.example/a"_s);
    QCOMPARE(element.external()->at(1).uri, u"tel:+15551234"_s);
    QVERIFY(element.jingle());

    // The writer puts the Jingle part first.
    QCOMPARE(LoquoTest::writtenXml(element),
             QStringLiteral("<invite xmlns=\"urn:xmpp:call-invites:0\" id=\"i\"><jingle sid=\"s\"/>"
                               "<external uri=\"https://meet.example/a\"/><external uri=\"tel:+15551234\"/></invite>"));

    // No "external" child leaves the list absent, not empty.
    QVERIFY(!LoquoTest::parsedFromXml<Invite>(QStringLiteral("<invite xmlns='urn:xmpp:call-invites:0'><jingle sid='s'/></invite>")).external());
}

// The id and video are set to values that differ from those in the XML, so any attribute taken
// over from the unknown element would show.
void tst_LoquoCallInviteElement::unknownElementChangesNothing()
{
    Invite element;
    element.setId(u"kept"_s);
    element.setVideo(true);
    element.parse(LoquoTest::xmlToDom(QStringLiteral("<propose xmlns='urn:xmpp:call-invites:0' id='other' video='false'/>")));
    QCOMPARE(element.type(), Invite::Type::None);
    QCOMPARE(element.id(), u"kept"_s);
    QVERIFY(element.video());
}

// A new element has the type None, for which there is no element name, so even with an id set
// nothing is written.
void tst_LoquoCallInviteElement::noneIsNotWritten()
{
    Invite element;
    element.setId(u"a"_s);
    QVERIFY(LoquoTest::writtenXml(element).isEmpty());
}

void tst_LoquoCallInviteElement::typeNames()
{
    // None is left out of the table because it has no name; it is checked on its own below.
    const QList<std::pair<Invite::Type, QString>> names = {
        {Invite::Type::Invite, u"invite"_s}, {Invite::Type::Retract, u"retract"_s}, {Invite::Type::Accept, u"accept"_s},
        {Invite::Type::Reject, u"reject"_s}, {Invite::Type::Left, u"left"_s},
    };
    for (const auto &[type, name] : names) {
        // Both directions are tested with the same pair, so the two conversions have to stay in
        // step when a type is added.
        QCOMPARE(Invite::callInviteElementTypeToString(type), name);
        QCOMPARE(Invite::stringToCallInviteElementType(name), std::optional(type));
    }
    QVERIFY(Invite::callInviteElementTypeToString(Invite::Type::None).isEmpty());
    // A number outside the enumeration gives an empty string as well, not the name of some other
    // type.
    QVERIFY(Invite::callInviteElementTypeToString(Invite::Type(17)).isEmpty());
    // Unknown or empty text gives no value at all instead of Type::None, so callers have to check
    // the optional.
    QCOMPARE(Invite::stringToCallInviteElementType(QString()), std::nullopt);
    // Names are matched exactly in lower case, in line with the "capitalised" row above.
    QCOMPARE(Invite::stringToCallInviteElementType(u"LEFT"_s), std::nullopt);
}

void tst_LoquoCallInviteElement::copiesAreIndependent()
{
    Invite original;
    original.setType(Invite::Type::Invite);
    original.setJingle(Invite::Jingle {u"s"_s, {}});

    // The copy is taken before the changes. Removing the Jingle part and switching video on in the
    // original must not show in it, even if the two share data internally.
    const Invite copy = original;
    original.setJingle(std::nullopt);
    original.setVideo(true);
    QVERIFY(copy.jingle());
    QCOMPARE(copy.jingle()->sid, u"s"_s);
    QVERIFY(!copy.video());
}

// Only Qt Core is needed to run these tests. The moc output is included here because the test
// class has no header of its own.
QTEST_GUILESS_MAIN(tst_LoquoCallInviteElement)
#include "tst_loquocallinviteelement.moc"
