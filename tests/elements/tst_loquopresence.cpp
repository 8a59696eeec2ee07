// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoelement.h"
#include "loquopresence.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

// Checks that a presence stanza, with its core fields and the extensions it knows, survives
// reading and writing, and pins down what happens to odd input. Apart from the tests of defaults
// and copies, the tests go from an XML string through parsedFromXml() to the getters, to
// writtenXml() or to both, and written text is compared as an exact string. Known children fill
// typed fields, while unrecognised ones stay in extensions(). Each test makes its own objects, so
// the order of the slots is free.
class tst_LoquoPresence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void roundTrip_data();
    void roundTrip();
    void capabilities();
    void coreValues_data();
    void coreValues();
    void vCardUpdate_data();
    void vCardUpdate();
    void mucUser();
    void muji();
    void stanzaChildrenNotKept();
    void copyOnWrite();
};

void tst_LoquoPresence::defaults()
{
    LoquoPresence presence;
    QCOMPARE(presence.type(), LoquoPresence::Available);
    QCOMPARE(presence.availableStatusType(), LoquoPresence::Online);
    QCOMPARE(presence.priority(), 0);
    QVERIFY(presence.mucItem().isNull());
    QCOMPARE(presence.vCardUpdateType(), LoquoPresence::VCardUpdateNone);
    QVERIFY(!presence.isPreparingMujiSession());
    QVERIFY(presence.mujiContents().isEmpty());
    QVERIFY(!presence.lastUserInteraction().isValid());
    QVERIFY(presence.isXmppStanza());
    // Default values are left out on writing, and no id is made up, so the bare element remains.
    QCOMPARE(writtenXml(presence), u"<presence/>"_s);
    QCOMPARE(LoquoPresence(LoquoPresence::Unavailable).type(), LoquoPresence::Unavailable);
}

// Presences that are written back byte for byte.
void tst_LoquoPresence::roundTrip_data()
{
    // One column serves as both input and expected output. A row therefore has to use the writer's
    // order of attributes and children, and must leave out default values.
    QTest::addColumn<QString>("xml");

    // RFC 6121 (initial presence with show, status and priority)
    QTest::newRow("rfc6121-away")
        << u"<presence xml:lang=\"en\" id=\"pres1\" from=\"juliet@example.com/balcony\"><show>away</show><status>be right back</status><priority>1</priority></presence>"_s;
    QTest::newRow("negative-priority") << u"<presence><show>dnd</show><priority>-1</priority></presence>"_s;
    // XMPP limits priority to -128 to 127, but 1000 passes through here unclamped, both on reading
    // and on writing.
    QTest::newRow("large-priority") << u"<presence><priority>1000</priority></presence>"_s;
    QTest::newRow("unavailable") << u"<presence to=\"romeo@example.net\" type=\"unavailable\"/>"_s;
    QTest::newRow("subscribe") << u"<presence id=\"xk3h1v69\" to=\"juliet@example.com\" type=\"subscribe\"/>"_s;
    QTest::newRow("probe") << u"<presence type=\"probe\"/>"_s;
    // XEP-0045 (entering a room with a password)
    QTest::newRow("muc-join")
        << u"<presence to=\"darkcave@chat.shakespeare.lit/thirdwitch\"><x xmlns=\"http://jabber.org/protocol/muc\"><password>cauldronburn</password></x></presence>"_s;
    QTest::newRow("muc-join-no-password") << u"<presence><x xmlns=\"http://jabber.org/protocol/muc\"/></presence>"_s;
    // XEP-0045 (self-presence with status codes)
    QTest::newRow("muc-user")
        << u"<presence from=\"coven@chat.shakespeare.lit/thirdwitch\"><x xmlns=\"http://jabber.org/protocol/muc#user\"><item affiliation=\"member\" role=\"participant\"/><status code=\"110\"/><status code=\"210\"/></x></presence>"_s;
    // Status codes are a list, not a set: 110 appears twice and is kept twice. They also suffice
    // to write the element when there is no item.
    QTest::newRow("muc-codes-only") << u"<presence><x xmlns=\"http://jabber.org/protocol/muc#user\"><status code=\"110\"/><status code=\"110\"/></x></presence>"_s;
    // XEP-0115 (presence with capabilities)
    QTest::newRow("caps")
        << u"<presence from=\"romeo@montague.lit/orchard\"><c xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" node=\"http://code.google.com/p/exodus\" ver=\"QgayPKawpkPSDYmwT/WM94uAlu0=\"/></presence>"_s;
    // XEP-0153 (advertising an avatar)
    QTest::newRow("vcard-photo")
        << u"<presence><x xmlns=\"vcard-temp:x:update\"><photo>01b87fcd030b72895ff8e88db57ec525450f000d</photo></x></presence>"_s;
    // An empty photo and, in the next row, a missing photo are different states, so the writer
    // must keep them apart.
    QTest::newRow("vcard-no-photo") << u"<presence><x xmlns=\"vcard-temp:x:update\"><photo/></x></presence>"_s;
    QTest::newRow("vcard-not-ready") << u"<presence><x xmlns=\"vcard-temp:x:update\"/></presence>"_s;
    // XEP-0283 (announcing a move)
    QTest::newRow("moved")
        << u"<presence type=\"subscribe\"><moved xmlns=\"urn:xmpp:moved:1\"><old-jid>user@example.com</old-jid></moved></presence>"_s;
    // XEP-0319 (last user interaction)
    QTest::newRow("idle") << u"<presence><idle xmlns=\"urn:xmpp:idle:1\" since=\"1969-07-21T02:56:15Z\"/></presence>"_s;
    // XEP-0272 (preparing a conference)
    QTest::newRow("muji")
        << u"<presence to=\"coven@chat.shakespeare.lit/thirdwitch\"><x xmlns=\"http://jabber.org/protocol/muc\"/><muji xmlns=\"urn:xmpp:jingle:muji:0\"><preparing/>"
           "<content creator=\"initiator\" name=\"voice\"><description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"audio\"/></content>"
           "<content creator=\"initiator\" name=\"video\"><description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"video\"/></content></muji></presence>"_s;
    QTest::newRow("muji-preparing") << u"<presence><muji xmlns=\"urn:xmpp:jingle:muji:0\"><preparing/></muji></presence>"_s;
    QTest::newRow("mix") << u"<presence><mix xmlns=\"urn:xmpp:presence:0\"><jid>a@b</jid><nick>thirdwitch</nick></mix></presence>"_s;
    QTest::newRow("mix-nick-only") << u"<presence><mix xmlns=\"urn:xmpp:presence:0\"><nick>thirdwitch</nick></mix></presence>"_s;
    QTest::newRow("unknown-extension")
        << u"<presence><show>chat</show><x xmlns=\"jabber:x:signed\">abc</x><nick xmlns=\"http://jabber.org/protocol/nick\">Romeo</nick></presence>"_s;
    // This row fixes the full order of the writer: the core fields, then error, both MUC elements,
    // caps, vCard update, moved, idle, mix, addresses and last the unknown child. Support for
    // another known child means choosing its place here. The idle time keeps its milliseconds,
    // .007, while the whole second in the idle row above is written without any.
    QTest::newRow("everything")
        << u"<presence id=\"p1\" to=\"room@muc/nick\" from=\"a@b/c\" type=\"error\"><show>xa</show><status>gone</status><priority>5</priority>"
           "<error type=\"cancel\"><conflict xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error>"
           "<x xmlns=\"http://jabber.org/protocol/muc\"/><x xmlns=\"http://jabber.org/protocol/muc#user\"><item nick=\"n\"/></x>"
           "<c xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" node=\"n\" ver=\"AAEC\"/><x xmlns=\"vcard-temp:x:update\"><photo>ab</photo></x>"
           "<moved xmlns=\"urn:xmpp:moved:1\"><old-jid>o@p</old-jid></moved><idle xmlns=\"urn:xmpp:idle:1\" since=\"2024-01-02T03:04:05.007Z\"/>"
           "<mix xmlns=\"urn:xmpp:presence:0\"><jid>j@k</jid></mix>"
           "<addresses xmlns=\"http://jabber.org/protocol/address\"><address jid=\"x@y\" type=\"to\"/></addresses>"
           "<unknown xmlns=\"urn:example\"/></presence>"_s;
}

void tst_LoquoPresence::roundTrip()
{
    QFETCH(QString, xml);
    QCOMPARE(writtenXml(parsedFromXml<LoquoPresence>(xml)), xml);
}

void tst_LoquoPresence::capabilities()
{
    const auto presence = parsedFromXml<LoquoPresence>(
        u"<presence><c xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" node=\"http://code.google.com/p/exodus\" "
        "ver=\"QgayPKawpkPSDYmwT/WM94uAlu0=\" ext=\"voice-v1  video-v1\"/></presence>"_s);
    QCOMPARE(presence.capabilityHash(), u"sha-1"_s);
    QCOMPARE(presence.capabilityNode(), u"http://code.google.com/p/exodus"_s);
    // The 28 base64 characters with one padding sign decode to 7 * 3 - 1 = 20 bytes, the length of
    // a SHA-1 digest.
    QCOMPARE(presence.capabilityVer().size(), 20);
    QCOMPARE(presence.capabilityVer(), QByteArray::fromHex("4206b23ca6b0a643d20d89b04ff58cf78b8096ed"));
    // The ext value is split at spaces, and the empty piece between the two spaces is dropped.
    QCOMPARE(presence.capabilityExt(), (QStringList {u"voice-v1"_s, u"video-v1"_s}));

    // The extension names are read only, never written.
    QVERIFY(!writtenXml(presence).contains(u"ext="_s));

    // Characters outside the base64 alphabet are skipped.
    const auto spaced = parsedFromXml<LoquoPresence>(
        u"<presence><c xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" node=\"n\" ver=\"Qgay PKaw pkPS DYmw T/WM 94uA lu0=\"/></presence>"_s);
    QCOMPARE(spaced.capabilityVer(), presence.capabilityVer());

    // Without a verification string nothing is written.
    const auto noVer = parsedFromXml<LoquoPresence>(
        u"<presence><c xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" node=\"n\" ver=\"\"/></presence>"_s);
    QCOMPARE(noVer.capabilityNode(), u"n"_s);
    // The node was read, yet the whole c element disappears: the empty ver decides that, although
    // hash and node are present.
    QCOMPARE(writtenXml(noVer), u"<presence/>"_s);
}

void tst_LoquoPresence::coreValues_data()
{
    // All five columns are checked for each row, so a row about one field also shows that the
    // others keep their defaults.
    QTest::addColumn<QString>("xml");
    QTest::addColumn<LoquoPresence::Type>("type");
    QTest::addColumn<LoquoPresence::AvailableStatusType>("show");
    QTest::addColumn<int>("priority");
    QTest::addColumn<QString>("status");

    QTest::newRow("no-type") << u"<presence/>"_s << LoquoPresence::Available << LoquoPresence::Online << 0 << QString();
    QTest::newRow("empty-type") << u"<presence type=\"\"/>"_s << LoquoPresence::Available << LoquoPresence::Online << 0 << QString();
    // An available presence has no type attribute in XMPP, so the word is unknown here and falls
    // back to Available like other unknown values.
    QTest::newRow("unknown-type") << u"<presence type=\"available\"/>"_s << LoquoPresence::Available << LoquoPresence::Online << 0 << QString();
    // Types are matched with regard to case, so the capital U makes the value unknown.
    QTest::newRow("type-capitals") << u"<presence type=\"Unavailable\"/>"_s << LoquoPresence::Available << LoquoPresence::Online << 0 << QString();
    QTest::newRow("unsubscribed") << u"<presence type=\"unsubscribed\"/>"_s << LoquoPresence::Unsubscribed << LoquoPresence::Online << 0 << QString();
    // Online is the state without a show element; the word itself, like the empty show in the next
    // row, leads to the same result.
    QTest::newRow("show-online") << u"<presence><show>online</show></presence>"_s << LoquoPresence::Available << LoquoPresence::Online << 0 << QString();
    QTest::newRow("show-empty") << u"<presence><show/></presence>"_s << LoquoPresence::Available << LoquoPresence::Online << 0 << QString();
    QTest::newRow("show-invisible") << u"<presence><show>invisible</show></presence>"_s << LoquoPresence::Available << LoquoPresence::Invisible << 0 << QString();
    QTest::newRow("priority-text") << u"<presence><priority>abc</priority></presence>"_s << LoquoPresence::Available << LoquoPresence::Online << 0 << QString();
    // The number is beyond the int maximum of 2147483647, so the conversion fails and gives 0
    // rather than a wrapped value.
    QTest::newRow("priority-overflow") << u"<presence><priority>99999999999</priority></presence>"_s << LoquoPresence::Available << LoquoPresence::Online << 0 << QString();
    QTest::newRow("priority-negative") << u"<presence><priority>-1</priority></presence>"_s << LoquoPresence::Available << LoquoPresence::Online << -1 << QString();
    // Each status overwrites the one before, so the last in the document stays.
    QTest::newRow("second-status-wins") << u"<presence><status>one</status><status>two</status></presence>"_s << LoquoPresence::Available << LoquoPresence::Online << 0 << u"two"_s;
    // Both children are recognised by tag alone. The foreign namespace does not stop them from
    // giving Away and 3, and neither of them lands in the extensions.
    QTest::newRow("any-namespace") << u"<presence><show xmlns=\"urn:other\">away</show><priority xmlns=\"urn:other\">3</priority></presence>"_s
                                   << LoquoPresence::Available << LoquoPresence::Away << 3 << QString();
}

void tst_LoquoPresence::coreValues()
{
    QFETCH(QString, xml);
    QFETCH(LoquoPresence::Type, type);
    QFETCH(LoquoPresence::AvailableStatusType, show);
    QFETCH(int, priority);
    QFETCH(QString, status);

    const auto presence = parsedFromXml<LoquoPresence>(xml);
    QCOMPARE(presence.type(), type);
    QCOMPARE(presence.availableStatusType(), show);
    QCOMPARE(presence.priority(), priority);
    QCOMPARE(presence.statusText(), status);
    // No row may leave a core child among the extensions, from where it could be written a second
    // time.
    QVERIFY(presence.extensions().isEmpty());
}

void tst_LoquoPresence::vCardUpdate_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<LoquoPresence::VCardUpdateType>("updateType");
    QTest::addColumn<QByteArray>("hash");
    QTest::addColumn<QString>("written");

    QTest::newRow("not-ready") << u"<presence><x xmlns=\"vcard-temp:x:update\"/></presence>"_s
                               << LoquoPresence::VCardUpdateNotReady << QByteArray()
                               << u"<presence><x xmlns=\"vcard-temp:x:update\"/></presence>"_s;
    QTest::newRow("no-photo") << u"<presence><x xmlns=\"vcard-temp:x:update\"><photo/></x></presence>"_s
                              << LoquoPresence::VCardUpdateNoPhoto << QByteArray()
                              << u"<presence><x xmlns=\"vcard-temp:x:update\"><photo/></x></presence>"_s;
    // Letters that are not hex digits are skipped. Nothing is left of xyz, so the hash is empty
    // and the update counts as no photo.
    QTest::newRow("no-hex-digits") << u"<presence><x xmlns=\"vcard-temp:x:update\"><photo>xyz</photo></x></presence>"_s
                                   << LoquoPresence::VCardUpdateNoPhoto << QByteArray()
                                   << u"<presence><x xmlns=\"vcard-temp:x:update\"><photo/></x></presence>"_s;
    // ABCD becomes the two bytes AB and CD. Hex is written in lower case, so the text changes but
    // the hash does not.
    QTest::newRow("upper-case") << u"<presence><x xmlns=\"vcard-temp:x:update\"><photo>ABCD</photo></x></presence>"_s
                                << LoquoPresence::VCardUpdateValidPhoto << QByteArray("\xab\xcd")
                                << u"<presence><x xmlns=\"vcard-temp:x:update\"><photo>abcd</photo></x></presence>"_s;
    // The namespace alone selects the update element. The tag read is not remembered, so it is
    // written as x.
    QTest::newRow("other-tag") << u"<presence><update xmlns=\"vcard-temp:x:update\"><photo>01</photo></update></presence>"_s
                               << LoquoPresence::VCardUpdateValidPhoto << QByteArray("\x01")
                               << u"<presence><x xmlns=\"vcard-temp:x:update\"><photo>01</photo></x></presence>"_s;
}

void tst_LoquoPresence::vCardUpdate()
{
    QFETCH(QString, xml);
    QFETCH(LoquoPresence::VCardUpdateType, updateType);
    QFETCH(QByteArray, hash);
    QFETCH(QString, written);

    const auto presence = parsedFromXml<LoquoPresence>(xml);
    QCOMPARE(presence.vCardUpdateType(), updateType);
    QCOMPARE(presence.photoHash(), hash);
    // QCOMPARE treats a null and an empty QByteArray as equal, so the null hash of the not-ready
    // state needs its own check.
    if (updateType == LoquoPresence::VCardUpdateNotReady)
        QVERIFY(presence.photoHash().isNull());
    QCOMPARE(writtenXml(presence), written);
}

void tst_LoquoPresence::mucUser()
{
    const auto presence = parsedFromXml<LoquoPresence>(
        u"<presence><x xmlns=\"http://jabber.org/protocol/muc#user\"><status code=\"x\"/><item affiliation=\"owner\" jid=\"a@b/c\"/>"
        "<item affiliation=\"none\"/><status code=\"201\"/></x></presence>"_s);
    // Of the two items the first wins; the second, with affiliation none, is ignored.
    QCOMPARE(presence.mucItem().affiliation(), LoquoMucItem::OwnerAffiliation);
    QCOMPARE(presence.mucItem().jid(), u"a@b/c"_s);
    // The code "x" is not dropped but kept as 0, and the codes stay in document order.
    QCOMPARE(presence.mucStatusCodes(), (QList<int> {0, 201}));
    // The muc#user element does not set this flag, which belongs to the separate muc namespace
    // used when joining.
    QVERIFY(!presence.isMucSupported());

    const auto empty = parsedFromXml<LoquoPresence>(u"<presence><x xmlns=\"http://jabber.org/protocol/muc#user\"/></presence>"_s);
    QVERIFY(empty.mucItem().isNull());
    // With neither item nor codes there is nothing to write, so the empty element is lost in the
    // round trip.
    QCOMPARE(writtenXml(empty), u"<presence/>"_s);
}

void tst_LoquoPresence::muji()
{
    const auto presence = parsedFromXml<LoquoPresence>(
        u"<presence><muji xmlns=\"urn:xmpp:jingle:muji:0\"><content creator=\"initiator\" name=\"voice\"/><preparing xmlns=\"urn:other\"/>"
        "<content creator=\"initiator\" name=\"video\"/></muji></presence>"_s);
    // Within muji, preparing is matched by tag alone, so it counts despite its urn:other
    // namespace. The namespace of the outer element does matter, as the last part of this test
    // shows.
    QVERIFY(presence.isPreparingMujiSession());
    const auto contents = presence.mujiContents();
    QCOMPARE(contents.size(), 2);
    QCOMPARE(contents.at(0).name(), u"voice"_s);
    QCOMPARE(contents.at(1).name(), u"video"_s);
    // Written back, "preparing" comes first.
    QCOMPARE(writtenXml(presence),
             u"<presence><muji xmlns=\"urn:xmpp:jingle:muji:0\"><preparing/><content creator=\"initiator\" name=\"voice\"/>"
             "<content creator=\"initiator\" name=\"video\"/></muji></presence>"_s);

    // A muji element in another namespace is not read.
    const auto foreign = parsedFromXml<LoquoPresence>(u"<presence><muji xmlns=\"urn:other\"><preparing/></muji></presence>"_s);
    QVERIFY(!foreign.isPreparingMujiSession());
    // The foreign element is not lost; it stays as a plain extension.
    QCOMPARE(foreign.extensions().size(), 1);
}

void tst_LoquoPresence::stanzaChildrenNotKept()
{
    const auto presence = parsedFromXml<LoquoPresence>(
        u"<presence><error xmlns=\"urn:other\"/><addresses xmlns=\"http://jabber.org/protocol/address\"/>"
        "<addresses xmlns=\"urn:other\"/><idle xmlns=\"urn:xmpp:idle:1\"/></presence>"_s);
    const auto extensions = presence.extensions();
    // Of the four children one remains. The error is taken out by its tag even in a foreign
    // namespace, addresses only in the address namespace, and idle in its own although it has no
    // since.
    QCOMPARE(extensions.size(), 1);
    QCOMPARE(extensions.constFirst().tagName(), u"addresses"_s);
    QCOMPARE(extensions.constFirst().attribute(u"xmlns"_s), u"urn:other"_s);
    // An idle element without "since" changes nothing.
    QVERIFY(presence.lastUserInteraction().isNull());
}

void tst_LoquoPresence::copyOnWrite()
{
    LoquoPresence presence;
    presence.setStatusText(u"first"_s);
    presence.setPriority(3);
    LoquoPresence copy = presence;
    // The copy was made before these two changes and must not see them. If shared data were
    // changed in place, it would read "second" and Unavailable.
    presence.setStatusText(u"second"_s);
    presence.setType(LoquoPresence::Unavailable);
    QCOMPARE(copy.statusText(), u"first"_s);
    QCOMPARE(copy.type(), LoquoPresence::Available);
    QCOMPARE(copy.priority(), 3);

    // After the move only the new object is read; the state of copy is left open.
    LoquoPresence moved = std::move(copy);
    QCOMPARE(moved.statusText(), u"first"_s);
}

QTEST_GUILESS_MAIN(tst_LoquoPresence)
#include "tst_loquopresence.moc"
