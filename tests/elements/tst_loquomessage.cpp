// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoelement.h"
#include "loquomessage.h"
#include "loquostanza.h"
#include "xmltesting.h"

#include <QtCore/QXmlStreamWriter>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

namespace {
// Starts from a default message each time, so what the tests see comes from the XML. The mode
// decides which payloads are read into fields and which stay behind as extensions.
LoquoMessage parsedMessage(const QString &xml, Loquo::SceMode mode)
{
    LoquoMessage message;
    message.parse(xmlToDom(xml), mode);
    return message;
}

// The writer produces UTF-8 when it writes to a byte array, so the bytes are decoded as such. The
// emoji rows depend on this.
QString writtenMessage(const LoquoMessage &message, Loquo::SceMode mode)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    message.toXml(&writer, mode);
    return QString::fromUtf8(bytes);
}

// The sensitive part as stanza content encryption writes it: inside an envelope, in jabber:client.
QString writtenSensitivePart(const LoquoMessage &message)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.writeStartElement(u"content"_s);
    writer.writeDefaultNamespace(u"urn:xmpp:sce:1"_s);
    // The envelope sets its own default namespace, so the namespace is passed along for elements
    // such as body, subject and thread. They come out as <body xmlns="jabber:client">; without it
    // a reader would take them for children in urn:xmpp:sce:1.
    message.serializeExtensions(&writer, Loquo::SceSensitive, u"jabber:client"_s);
    writer.writeEndElement();
    return QString::fromUtf8(bytes);
}

// Builds a marker with one range in the body. The end is exclusive and positions count from 0: 6
// and 8 select "67" from "0123456789".
LoquoFallback fallback(const QString &forNamespace, std::uint32_t start, std::uint32_t end)
{
    return LoquoFallback(forNamespace, {LoquoFallback::Reference {LoquoFallback::Body, LoquoFallback::Range {start, end}}});
}
} // namespace

// Most of these tests take one path: XML is parsed into fields, elements that no field takes are
// kept as extensions, and the message is written again and compared as text. The mode given to
// both directions is full, public (the outer stanza) or sensitive (the encrypted content). Since
// comparisons are textual, the expected strings also fix the order of attributes and elements, and
// a change in the writer's order breaks them.
class tst_LoquoMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void reaction();
    void roundTripAll_data();
    void roundTripAll();
    void unknownAfterKnown();
    void publicAndSensitive();
    void sensitiveOnlyElements_data();
    void sensitiveOnlyElements();
    void callSignallingSurvivesEncryption_data();
    void callSignallingSurvivesEncryption();
    void readValues();
    void delays_data();
    void delays();
    void xhtml();
    void xhtmlInjection_data();
    void xhtmlInjection();
    void receipts();
    void sensitiveNamespace();
    void setters();
    void stanzaIds();
    void encryption_data();
    void encryption();
    void slashMe_data();
    void slashMe();
    void fallbackText();
    void fallbackRemovedNested_data();
    void fallbackRemovedNested();
    void subclassExtensions();
    void copyOnWrite();
};

// Fixes what a message is before anything is set. Parsing and writing rely on it, because a
// payload left at its default must leave no trace in the XML.
void tst_LoquoMessage::defaults()
{
    LoquoMessage message;
    QCOMPARE(message.type(), LoquoMessage::Chat);
    QCOMPARE(message.state(), LoquoMessage::None);
    QCOMPARE(message.marker(), LoquoMessage::NoMarker);
    QVERIFY(!message.hasHint(LoquoMessage::NoPermanentStore));
    QVERIFY(!message.hasHint(LoquoMessage::NoStore));
    QVERIFY(!message.hasHint(LoquoMessage::NoCopy));
    QVERIFY(!message.hasHint(LoquoMessage::Store));
    QVERIFY(!message.stamp().isValid());
    QVERIFY(!message.isReceiptRequested());
    QVERIFY(!message.isAttentionRequested());
    QVERIFY(!message.isPrivate());
    QVERIFY(!message.isCarbonForwarded());
    QVERIFY(!message.isMarkable());
    QVERIFY(!message.isSpoiler());
    QVERIFY(!message.isFallback());
    QVERIFY(message.body().isEmpty());
    QVERIFY(message.stanzaIds().isEmpty());
    QVERIFY(message.bitsOfBinaryData().isEmpty());
    QVERIFY(!message.omemoElement());
    QVERIFY(!message.reaction());
    QVERIFY(!message.reply());
    QVERIFY(!message.jingleMessageInitiationElement());
    QVERIFY(!message.callInviteElement());
    QVERIFY(message.isXmppStanza());
    // Of all the fields, the type alone is written for an untouched message, and it is written
    // even though it has its default value.
    QCOMPARE(writtenXml(message), u"<message type=\"chat\"/>"_s);

    // The constructor takes the sender first and the recipient second, whereas the writer puts
    // "to" before "from". Swapped arguments would show up here.
    const LoquoMessage built(u"a@b/c"_s, u"d@e"_s, u"hello"_s, u"t1"_s);
    QCOMPARE(writtenXml(built), u"<message to=\"d@e\" from=\"a@b/c\" type=\"chat\"><body>hello</body><thread>t1</thread></message>"_s);
}

void tst_LoquoMessage::reaction()
{
    LoquoMessage message;
    message.setId(u"m1"_s);
    message.setTo(u"romeo@montague.lit"_s);
    LoquoMessageReaction reaction;
    reaction.setMessageId(u"744f6e18-a57a-11e9-a656-4889e7820c76"_s);
    // The emojis must be written in the order given. The reaction row in roundTripAll_data() has
    // the same two the other way round, so a sorted list would fail one of the two tests.
    reaction.setEmojis({u"👋"_s, u"🐢"_s});
    message.setReaction(reaction);

    QCOMPARE(writtenXml(message),
             u"<message id=\"m1\" to=\"romeo@montague.lit\" type=\"chat\"><reactions xmlns=\"urn:xmpp:reactions:0\" "
             "id=\"744f6e18-a57a-11e9-a656-4889e7820c76\"><reaction>👋</reaction><reaction>🐢</reaction></reactions></message>"_s);
}

// Every payload the message reads, each written back unchanged in the full mode.
void tst_LoquoMessage::roundTripAll_data()
{
    QTest::addColumn<QString>("xml");

    // Wraps a payload in one fixed stanza. The attributes stand in the order in which the writer
    // emits them, as roundTripAll() compares the whole text and not the document tree.
    const auto row = [](const char *name, const QString &payload) {
        QTest::newRow(name) << u"<message id=\"m1\" to=\"juliet@example.com\" from=\"romeo@example.net/orchard\" type=\"chat\">"_s + payload
                + u"</message>"_s;
    };
    // With several payloads in a row, their order is part of the expectation: subject, body,
    // thread.
    row("body-subject-thread", u"<subject>I implore you!</subject><body>Wherefore art thou, Romeo?</body><thread parent=\"e0ffe42b28561960c6b12b944a092794b9683a38\">0e3141cd80894871a68e6fe6b1ec56fa</thread>"_s);
    row("private", u"<private xmlns=\"urn:xmpp:carbons:2\"/>"_s);
    row("hints", u"<no-permanent-store xmlns=\"urn:xmpp:hints\"/><no-store xmlns=\"urn:xmpp:hints\"/><no-copy xmlns=\"urn:xmpp:hints\"/><store xmlns=\"urn:xmpp:hints\"/>"_s);
    // The second id is empty and has no "by". It must come back with an empty id attribute and
    // without the other one, so the two attributes are treated differently when they are empty.
    row("stanza-ids", u"<stanza-id xmlns=\"urn:xmpp:sid:0\" id=\"de305d54-75b4-431b-adb2-eb6b9e546013\" by=\"room@muc.example.com\"/><stanza-id xmlns=\"urn:xmpp:sid:0\" id=\"\"/>"_s);
    row("origin-id", u"<origin-id xmlns=\"urn:xmpp:sid:0\" id=\"de305d54-75b4-431b-adb2-eb6b9e546013\"/>"_s);
    row("mix", u"<mix xmlns=\"urn:xmpp:mix:core:1\"><jid>hag66@shakespeare.example</jid><nick>thirdwitch</nick></mix>"_s);
    // The jid element is expected even when it is empty, so a mix element with just a nick still
    // has both children.
    row("mix-nick-only", u"<mix xmlns=\"urn:xmpp:mix:core:1\"><jid/><nick>thirdwitch</nick></mix>"_s);
    row("encryption", u"<encryption xmlns=\"urn:xmpp:eme:0\" namespace=\"urn:xmpp:omemo:2\" name=\"OMEMO 2\"/>"_s);
    // For a namespace without a known name, the name attribute is left out and not written empty.
    row("encryption-unknown", u"<encryption xmlns=\"urn:xmpp:eme:0\" namespace=\"urn:example:crypto\"/>"_s);
    row("omemo", u"<encrypted xmlns=\"urn:xmpp:omemo:2\"><header sid=\"27183\"><keys jid=\"juliet@capulet.lit\"><key rid=\"31415\">AAEC</key></keys></header><payload>AwQF</payload></encrypted>"_s);
    row("oob", u"<x xmlns=\"jabber:x:oob\"><url>http://www.jabber.org/images/psa-license.jpg</url><desc>A license to Jabber!</desc></x><x xmlns=\"jabber:x:oob\"><url>https://example.org/b.png</url></x>"_s);
    row("xhtml", u"<html xmlns=\"http://jabber.org/protocol/xhtml-im\"><body xmlns=\"http://www.w3.org/1999/xhtml\"><p style=\"font-weight:bold\">hi!</p></body></html>"_s);
    row("chat-state", u"<composing xmlns=\"http://jabber.org/protocol/chatstates\"/>"_s);
    row("delay", u"<delay xmlns=\"urn:xmpp:delay\" stamp=\"2002-09-10T23:08:25Z\"/>"_s);
    // A stamp that was read in the old format has to be written in the old format again, so the
    // message must remember which of the two it came from.
    row("legacy-delay", u"<x xmlns=\"jabber:x:delay\" stamp=\"20020910T23:08:25\"/>"_s);
    row("receipt-request", u"<request xmlns=\"urn:xmpp:receipts\"/>"_s);
    row("receipt", u"<received xmlns=\"urn:xmpp:receipts\" id=\"richard2-4.1.247\"/>"_s);
    row("attention", u"<attention xmlns=\"urn:xmpp:attention:0\"/>"_s);
    row("muc-invitation", u"<x xmlns=\"jabber:x:conference\" jid=\"darkcave@macbeth.shakespeare.lit\" password=\"cauldronburn\" reason=\"Hey Hecate, this is the place for all good witches!\"/>"_s);
    row("bob", u"<data xmlns=\"urn:xmpp:bob\" cid=\"sha1+8f35fef110ffc5df08d579a50083ff9308fb6242@bob.xmpp.org\" max-age=\"86400\" type=\"image/png\">iVBORw0KGgo=</data>"_s);
    row("correction", u"<replace xmlns=\"urn:xmpp:message-correct:0\" id=\"bad1\"/>"_s);
    row("markable", u"<markable xmlns=\"urn:xmpp:chat-markers:0\"/>"_s);
    row("marker", u"<displayed xmlns=\"urn:xmpp:chat-markers:0\" id=\"message-1\" thread=\"sleeping\"/>"_s);
    // A marker with an empty id is still a marker and keeps its id attribute. The thread attribute
    // is left out when there is none.
    row("marker-empty-id", u"<received xmlns=\"urn:xmpp:chat-markers:0\" id=\"\"/>"_s);
    row("jingle-message-initiation", u"<proceed xmlns=\"urn:xmpp:jingle-message:0\" id=\"ca3cf894-5325-482f-a412-a6e9f832298d\"/>"_s);
    row("attach-to", u"<attach-to xmlns=\"urn:xmpp:message-attaching:1\" id=\"288f8fdf-9e15-4c0a-b89c-7ebf5fc8b8b2\"/>"_s);
    row("spoiler", u"<spoiler xmlns=\"urn:xmpp:spoiler:0\">Love story end</spoiler>"_s);
    row("spoiler-without-hint", u"<spoiler xmlns=\"urn:xmpp:spoiler:0\"/>"_s);
    row("mix-invitation", u"<invitation xmlns=\"urn:xmpp:mix:misc:0\"><inviter>hag66@shakespeare.example</inviter><invitee>cat@shakespeare.example</invitee><channel>coven@mix.shakespeare.example</channel><token>ABCDEF</token></invitation>"_s);
    row("trust-message", u"<trust-message xmlns=\"urn:xmpp:tm:1\" usage=\"urn:xmpp:atm:1\" encryption=\"urn:xmpp:omemo:2\"><key-owner jid=\"alice@example.org\"><trust>AAEC</trust><distrust>AwQF</distrust></key-owner></trust-message>"_s);
    row("reaction", u"<reactions xmlns=\"urn:xmpp:reactions:0\" id=\"744f6e18-a57a-11e9-a656-4889e7820c76\"><reaction>🐢</reaction><reaction>👋</reaction></reactions>"_s);
    row("file-sharing", u"<file-sharing xmlns=\"urn:xmpp:sfs:0\" disposition=\"inline\" id=\"file1\"><file xmlns=\"urn:xmpp:file:metadata:0\"><media-type>image/jpeg</media-type><name>summit.jpg</name><size>3032449</size></file><sources><url-data xmlns=\"http://jabber.org/protocol/url-data\" target=\"https://download.montague.lit/4a771ac1-f0b2-4a4a-9700-f2a26fa2bb67/summit.jpg\"/></sources></file-sharing>"_s);
    row("file-sources", u"<sources xmlns=\"urn:xmpp:sfs:0\" id=\"file1\"><url-data xmlns=\"http://jabber.org/protocol/url-data\" target=\"https://download.montague.lit/summit.jpg\"/></sources>"_s);
    row("reply", u"<reply xmlns=\"urn:xmpp:reply:0\" to=\"anna@example.com/laptop\" id=\"message-id1\"/>"_s);
    row("reply-without-to", u"<reply xmlns=\"urn:xmpp:reply:0\" id=\"message-id1\"/>"_s);
    row("call-invite", u"<invite xmlns=\"urn:xmpp:call-invites:0\" video=\"true\"><jingle sid=\"a73sjjvkla37jfea\" jid=\"room@conference.example.org\"/></invite>"_s);
    row("fallback", u"<body>&gt; Anna wrote:\n&gt; Hi\nHello</body><reply xmlns=\"urn:xmpp:reply:0\" to=\"anna@example.com/laptop\" id=\"message-id1\"/><fallback xmlns=\"urn:xmpp:fallback:0\" for=\"urn:xmpp:reply:0\"><body start=\"0\" end=\"20\"/></fallback>"_s);
    // Holds many payloads at once to fix their relative order in the full mode. It also covers
    // milliseconds in a stamp, and a marker with one reference without a range beside one with a
    // range.
    row("everything-in-order",
        u"<private xmlns=\"urn:xmpp:carbons:2\"/><store xmlns=\"urn:xmpp:hints\"/><stanza-id xmlns=\"urn:xmpp:sid:0\" id=\"s1\" by=\"a@b\"/>"
        "<origin-id xmlns=\"urn:xmpp:sid:0\" id=\"o1\"/><body>Hi</body><active xmlns=\"http://jabber.org/protocol/chatstates\"/>"
        "<delay xmlns=\"urn:xmpp:delay\" stamp=\"2002-09-10T23:08:25.123Z\"/><request xmlns=\"urn:xmpp:receipts\"/>"
        "<replace xmlns=\"urn:xmpp:message-correct:0\" id=\"r1\"/><markable xmlns=\"urn:xmpp:chat-markers:0\"/>"
        "<fallback xmlns=\"urn:xmpp:fallback:0\"><body/><subject start=\"1\" end=\"2\"/></fallback>"_s);
}

void tst_LoquoMessage::roundTripAll()
{
    QFETCH(QString, xml);
    const auto message = parsedMessage(xml, Loquo::SceAll);
    // This check gives the test its value. A payload that no field took would be kept as an
    // extension and written back unchanged, so the text comparison alone would pass for it too.
    QCOMPARE(message.extensions().size(), 0);
    QCOMPARE(writtenMessage(message, Loquo::SceAll), xml);
}

void tst_LoquoMessage::unknownAfterKnown()
{
    const auto message = parsedMessage(
        u"<message type=\"normal\"><x xmlns=\"jabber:x:signed\">sig</x><body>Hi</body><nick xmlns=\"http://jabber.org/protocol/nick\">Romeo</nick>"
        "<x xmlns=\"urn:example:unknown\"/><store xmlns=\"urn:xmpp:hints\"/><other xmlns=\"urn:xmpp:hints\"/><fallback xmlns=\"urn:xmpp:fallback:1\"/></message>"_s,
        Loquo::SceAll);
    QCOMPARE(message.type(), LoquoMessage::Normal);
    // The five are the signed x, the nick, the unknown x, the unknown hint and the fallback
    // element with version 1 of its namespace. A known namespace with an unknown tag, or the other
    // way round, is therefore not enough for an element to be taken.
    QCOMPARE(message.extensions().size(), 5);
    // Known payloads are written first in the writer's own order, so store moves in front of body.
    // The extensions follow in the order in which they were read.
    QCOMPARE(writtenMessage(message, Loquo::SceAll),
             u"<message type=\"normal\"><store xmlns=\"urn:xmpp:hints\"/><body>Hi</body>"
             "<x xmlns=\"jabber:x:signed\">sig</x><nick xmlns=\"http://jabber.org/protocol/nick\">Romeo</nick>"
             "<x xmlns=\"urn:example:unknown\"/><other xmlns=\"urn:xmpp:hints\"/><fallback xmlns=\"urn:xmpp:fallback:1\"/></message>"_s);

    // Earlier unknown extensions are replaced on every parse.
    LoquoMessage again = message;
    // Parses into a copy that already holds five extensions. If parsing merely added to the list,
    // they would still be there afterwards.
    again.parse(xmlToDom(u"<message><body>x</body></message>"_s));
    QVERIFY(again.extensions().isEmpty());
    // The message that was copied must not notice that its copy was parsed again.
    QCOMPARE(message.extensions().size(), 5);
}

// Follows one message through encryption: it is split into an outer stanza and an encrypted
// content, and the receiver puts the two together again. The real body must appear in the content
// alone, while the outer stanza carries the replacement body.
void tst_LoquoMessage::publicAndSensitive()
{
    LoquoMessage message(u"romeo@montague.lit/orchard"_s, u"juliet@capulet.lit"_s, u"The secret plan"_s);
    message.setId(u"m2"_s);
    message.setE2eeFallbackBody(u"This message is encrypted."_s);
    message.addHint(LoquoMessage::Store);
    message.setEncryptionMethod(Loquo::Omemo2);
    message.setState(LoquoMessage::Active);
    message.setOriginId(u"o2"_s);
    // Fallback markers belong to both parts, because each part can have a body they refer to. The
    // marker is therefore expected in the outer stanza and again in the content.
    message.setFallbackMarkers({LoquoFallback(u"urn:xmpp:omemo:2"_s, {LoquoFallback::Reference {LoquoFallback::Body, std::nullopt}})});
    LoquoOmemoElement omemo;
    omemo.setSenderDeviceId(27183);
    omemo.setPayload(QByteArray::fromBase64("AwQF"));
    message.setOmemoElement(omemo);

    const QString outer = writtenMessage(message, Loquo::ScePublic);
    QCOMPARE(outer,
             u"<message id=\"m2\" to=\"juliet@capulet.lit\" from=\"romeo@montague.lit/orchard\" type=\"chat\">"
             "<body>This message is encrypted.</body><store xmlns=\"urn:xmpp:hints\"/><origin-id xmlns=\"urn:xmpp:sid:0\" id=\"o2\"/>"
             "<encryption xmlns=\"urn:xmpp:eme:0\" namespace=\"urn:xmpp:omemo:2\" name=\"OMEMO 2\"/>"
             "<encrypted xmlns=\"urn:xmpp:omemo:2\"><header sid=\"27183\"/><payload>AwQF</payload></encrypted>"
             "<fallback xmlns=\"urn:xmpp:fallback:0\" for=\"urn:xmpp:omemo:2\"><body/></fallback></message>"_s);
    // The exact comparison above already implies this. It states separately the property that must
    // survive when the expected text is changed.
    QVERIFY(!outer.contains(u"secret"_s));

    // The receiver reads the outer stanza in the public mode ...
    const auto received = parsedMessage(outer, Loquo::ScePublic);
    // In the public mode the body element fills the fallback body and leaves body() empty, so the
    // replacement text can't be mistaken for the message itself.
    QCOMPARE(received.e2eeFallbackBody(), u"This message is encrypted."_s);
    QVERIFY(received.body().isEmpty());
    QVERIFY(received.omemoElement());
    QCOMPARE(received.encryptionMethod(), Loquo::Omemo2);
    QVERIFY(received.extensions().isEmpty());

    // ... and the decrypted content in the sensitive mode.
    const QString content = writtenSensitivePart(message);
    // The store hint, the origin id and the encryption data are absent here, as they belong to the
    // outer stanza. The chat state goes the opposite way and is found in the content alone.
    QCOMPARE(content,
             u"<content xmlns=\"urn:xmpp:sce:1\"><body xmlns=\"jabber:client\">The secret plan</body>"
             "<active xmlns=\"http://jabber.org/protocol/chatstates\"/>"
             "<fallback xmlns=\"urn:xmpp:fallback:0\" for=\"urn:xmpp:omemo:2\"><body/></fallback></content>"_s);
    // Decryption continues on the message read from the outer stanza. parseExtensions() adds to
    // the fields that are already set, which is why the fallback body is still there next to the
    // real one below.
    LoquoMessage decrypted = received;
    decrypted.parseExtensions(xmlToDom(content), Loquo::SceSensitive);
    QCOMPARE(decrypted.body(), u"The secret plan"_s);
    QCOMPARE(decrypted.state(), LoquoMessage::Active);
    QCOMPARE(decrypted.e2eeFallbackBody(), u"This message is encrypted."_s);
    QVERIFY(decrypted.extensions().isEmpty());

    // Without a fallback body the public part has no body at all.
    message.setE2eeFallbackBody(QString());
    QVERIFY(!writtenMessage(message, Loquo::ScePublic).contains(u"<body>"_s));
    // A body read in the full mode is the body.
    QCOMPARE(parsedMessage(outer, Loquo::SceAll).body(), u"This message is encrypted."_s);
}

// Public elements are not read in the sensitive mode, and the other way round: they stay
// unknown extensions and are written back unchanged after the known ones.
void tst_LoquoMessage::sensitiveOnlyElements_data()
{
    // The mode is a column because the same XML is known or unknown depending on it. Each payload
    // here is one that the full mode would take into a field.
    QTest::addColumn<Loquo::SceMode>("mode");
    QTest::addColumn<QString>("payload");

    QTest::newRow("private-in-sensitive") << Loquo::SceSensitive << u"<private xmlns=\"urn:xmpp:carbons:2\"/>"_s;
    QTest::newRow("stanza-id-in-sensitive") << Loquo::SceSensitive << u"<stanza-id xmlns=\"urn:xmpp:sid:0\" id=\"a\"/>"_s;
    QTest::newRow("subject-in-public") << Loquo::ScePublic << u"<subject>x</subject>"_s;
    QTest::newRow("chat-state-in-public") << Loquo::ScePublic << u"<active xmlns=\"http://jabber.org/protocol/chatstates\"/>"_s;
    QTest::newRow("reaction-in-public") << Loquo::ScePublic << u"<reactions xmlns=\"urn:xmpp:reactions:0\" id=\"a\"><reaction>x</reaction></reactions>"_s;
    // This mode is neither public nor sensitive nor full. The store hint and the body are both
    // expected to stay unread in it, so an unexpected mode value loses nothing.
    QTest::newRow("hint-in-other-mode") << Loquo::SceMode(3) << u"<store xmlns=\"urn:xmpp:hints\"/>"_s;
    QTest::newRow("body-in-other-mode") << Loquo::SceMode(3) << u"<body>x</body>"_s;
}

void tst_LoquoMessage::sensitiveOnlyElements()
{
    QFETCH(Loquo::SceMode, mode);
    QFETCH(QString, payload);

    const QString xml = u"<message type=\"chat\">"_s + payload + u"</message>"_s;
    const auto message = parsedMessage(xml, mode);
    // One extension shows that the element was kept and not dropped. The text comparison then
    // shows that it is written once, not a second time from a field.
    QCOMPARE(message.extensions().size(), 1);
    QCOMPARE(writtenMessage(message, mode), xml);
}

void tst_LoquoMessage::callSignallingSurvivesEncryption_data()
{
    // Payloads are written exactly as the message would write them, since the test searches for
    // them as plain text in the encrypted content.
    QTest::addColumn<QString>("payload");

    // XEP-0353 (proposing a call)
    QTest::newRow("propose")
        << u"<propose xmlns=\"urn:xmpp:jingle-message:0\" id=\"ca3cf894-5325-482f-a412-a6e9f832298d\"><description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"audio\"/></propose>"_s;
    QTest::newRow("retract") << u"<retract xmlns=\"urn:xmpp:jingle-message:0\" id=\"ca3cf894\"/>"_s;
    QTest::newRow("call-invite") << u"<invite xmlns=\"urn:xmpp:call-invites:0\"><jingle sid=\"s1\"/></invite>"_s;
    QTest::newRow("call-accept") << u"<accept xmlns=\"urn:xmpp:call-invites:0\" id=\"i1\"><jingle sid=\"s1\"/></accept>"_s;
}

void tst_LoquoMessage::callSignallingSurvivesEncryption()
{
    QFETCH(QString, payload);

    const auto original = parsedMessage(u"<message type=\"chat\">"_s + payload + u"</message>"_s, Loquo::SceAll);
    // Makes sure that the full mode has read the payload into a field. As an extension it would
    // make the following checks prove nothing about call signalling.
    QVERIFY(original.extensions().isEmpty());
    QVERIFY(original.jingleMessageInitiationElement() || original.callInviteElement());

    // Not in the outer stanza, but in the encrypted content ...
    QVERIFY(!writtenMessage(original, Loquo::ScePublic).contains(payload));
    const QString content = writtenSensitivePart(original);
    // The text of the content is printed on failure, because a bare "contains" check wouldn't show
    // what was written in its place.
    QVERIFY2(content.contains(payload), qPrintable(content));

    // ... which the receiver reads back into the same field, not as an unknown extension.
    LoquoMessage decrypted;
    // Uses an empty message so that the field can come from the content alone and not from an
    // outer stanza read earlier.
    decrypted.parseExtensions(xmlToDom(content), Loquo::SceSensitive);
    QVERIFY(decrypted.extensions().isEmpty());
    // Comparing both fields as booleans makes sure that the payload lands where it was before. An
    // invite, for instance, must not turn up as a Jingle message initiation.
    QCOMPARE(bool(decrypted.jingleMessageInitiationElement()), bool(original.jingleMessageInitiationElement()));
    QCOMPARE(bool(decrypted.callInviteElement()), bool(original.callInviteElement()));
    QVERIFY(writtenSensitivePart(decrypted).contains(payload));
}

void tst_LoquoMessage::readValues()
{
    // Mixes many payloads in an order that differs from the writer's, to show that reading doesn't
    // depend on position. Each one has a value that can be told from the defaults.
    const auto message = parsedMessage(
        u"<message xml:lang=\"en\" id=\"i1\" type=\"groupchat\" from=\"coven@mix.shakespeare.example/123456\">"
        "<body xmlns=\"urn:other\">body text</body><subject>topic</subject>"
        "<mix xmlns=\"urn:xmpp:mix:core:1\"><nick>thirdwitch</nick></mix>"
        "<gone xmlns=\"http://jabber.org/protocol/chatstates\"/><x xmlns=\"jabber:x:conference\" jid=\"room@muc\"/>"
        "<acknowledged xmlns=\"urn:xmpp:chat-markers:0\" id=\"m0\"/><unknown xmlns=\"urn:xmpp:chat-markers:0\"/>"
        "<spoiler xmlns=\"urn:xmpp:spoiler:0\"/><attention xmlns=\"urn:xmpp:attention:0\"/>"
        "<no-store xmlns=\"urn:xmpp:hints\"/><no-copy xmlns=\"urn:xmpp:hints\"/>"
        "<error type=\"cancel\"><item-not-found xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error>"
        "<addresses xmlns=\"http://jabber.org/protocol/address\"><address type=\"to\" jid=\"x@y\"/></addresses></message>"_s,
        Loquo::SceAll);
    QCOMPARE(message.lang(), u"en"_s);
    QCOMPARE(message.type(), LoquoMessage::GroupChat);
    // The body element is in a foreign namespace here and is read all the same, so in this mode
    // the tag name decides for it.
    QCOMPARE(message.body(), u"body text"_s);
    QCOMPARE(message.subject(), u"topic"_s);
    QCOMPARE(message.mixUserNick(), u"thirdwitch"_s);
    // The mix element has no jid child, which leaves this empty without harming the nick.
    QVERIFY(message.mixUserJid().isEmpty());
    // The participant id is not an element of its own. It is the resource of the sender address,
    // given out because the message has channel user data; setters() shows the case without such
    // data.
    QCOMPARE(message.mixParticipantId(), u"123456"_s);
    QCOMPARE(message.state(), LoquoMessage::Gone);
    QCOMPARE(message.mucInvitationJid(), u"room@muc"_s);
    QCOMPARE(message.marker(), LoquoMessage::Acknowledged);
    QCOMPARE(message.markedId(), u"m0"_s);
    QVERIFY(message.isSpoiler());
    QVERIFY(message.spoilerHint().isEmpty());
    QVERIFY(message.isAttentionRequested());
    QVERIFY(message.hasHint(LoquoMessage::NoStore));
    QVERIFY(message.hasHint(LoquoMessage::NoCopy));
    QVERIFY(!message.hasHint(LoquoMessage::Store));
    // The error, like the addresses after it, is not one of the payload extensions, yet it must be
    // read from the same children.
    QCOMPARE(message.error().condition(), LoquoStanza::Error::Condition::ItemNotFound);
    QCOMPARE(message.extendedAddresses().size(), 1);
    // The unknown marker and the error and addresses are not kept as extensions.
    QVERIFY(message.extensions().isEmpty());

    // Unknown type names read as normal; a chat state outside the table reads as none.
    const auto other = parsedMessage(
        u"<message type=\"Chat\"><thinking xmlns=\"http://jabber.org/protocol/chatstates\"/></message>"_s, Loquo::SceAll);
    // Type names are compared with case, so "Chat" is not "chat".
    QCOMPARE(other.type(), LoquoMessage::Normal);
    QCOMPARE(other.state(), LoquoMessage::None);
    QVERIFY(other.extensions().isEmpty());
    // A parsed stanza without a type is Normal, whereas a message made in code starts as Chat, as
    // defaults() shows. Code that parses into an existing message can't count on the Chat default.
    QCOMPARE(parsedMessage(u"<message/>"_s, Loquo::SceAll).type(), LoquoMessage::Normal);
}

void tst_LoquoMessage::delays_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QDateTime>("stamp");
    QTest::addColumn<QString>("written");

    const QDateTime current(QDate(2002, 9, 10), QTime(23, 8, 25), Qt::UTC);
    // The seconds are set to 0 here and to 25 in the current stamp, so a result shows which of the
    // two elements it was taken from.
    const QDateTime legacy(QDate(2002, 9, 10), QTime(23, 8, 0), Qt::UTC);
    const QString currentXml = u"<delay xmlns=\"urn:xmpp:delay\" stamp=\"2002-09-10T23:08:25Z\"/>"_s;
    const QString legacyXml = u"<x xmlns=\"jabber:x:delay\" stamp=\"20020910T23:08:00\"/>"_s;

    // With both forms present, the current one wins in either order, and the old one is not
    // written back beside it.
    QTest::newRow("current-then-legacy") << currentXml + legacyXml << current << currentXml;
    QTest::newRow("legacy-then-current") << legacyXml + currentXml << current << currentXml;
    QTest::newRow("legacy-only") << legacyXml << legacy << legacyXml;
    QTest::newRow("offset-converted")
        << u"<delay xmlns=\"urn:xmpp:delay\" stamp=\"2002-09-10T23:08:25-02:00\"/>"_s << current.addSecs(2 * 3600)
        << u"<delay xmlns=\"urn:xmpp:delay\" stamp=\"2002-09-11T01:08:25Z\"/>"_s;
    // A stamp that can't be read gives an invalid time. The element still counts as known, so it
    // leaves neither a stamp nor an extension and vanishes when the message is written.
    QTest::newRow("unparsable") << u"<delay xmlns=\"urn:xmpp:delay\" stamp=\"yesterday\"/>"_s << QDateTime() << QString();
}

void tst_LoquoMessage::delays()
{
    QFETCH(QString, payload);
    QFETCH(QDateTime, stamp);
    QFETCH(QString, written);

    const auto message = parsedMessage(u"<message type=\"chat\">"_s + payload + u"</message>"_s, Loquo::SceAll);
    QCOMPARE(message.stamp(), stamp);
    QVERIFY(message.extensions().isEmpty());
    // An empty "written" column means that no child element is expected, and the message then
    // collapses into a self-closing tag.
    QCOMPARE(writtenMessage(message, Loquo::SceAll),
             written.isEmpty() ? u"<message type=\"chat\"/>"_s : u"<message type=\"chat\">"_s + written + u"</message>"_s);
}

void tst_LoquoMessage::xhtml()
{
    // XEP-0071
    const auto message = parsedMessage(
        u"<message><body>hi!</body><html xmlns=\"http://jabber.org/protocol/xhtml-im\"><body xmlns=\"http://www.w3.org/1999/xhtml\">"
        "<p style=\"font-weight:bold\">hi!</p></body></html></message>"_s,
        Loquo::SceAll);
    // The getter returns the inside of the XHTML body, without the html and body wrappers and
    // without a repeated namespace on the paragraph.
    QCOMPARE(message.xhtml(), u"<p style=\"font-weight:bold\">hi!</p>"_s);

    LoquoMessage built;
    built.setXhtml(u"<p>Hello <em>you</em> &amp; me</p><p xml:lang=\"en\">2</p>"_s);
    // The text is already markup, so it must not be escaped a second time: "&amp;" stays as it is
    // and does not become "&amp;amp;". Two paragraphs in a row show that a single root element
    // isn't required.
    QCOMPARE(writtenXml(built),
             u"<message type=\"chat\"><html xmlns=\"http://jabber.org/protocol/xhtml-im\"><body xmlns=\"http://www.w3.org/1999/xhtml\">"
             "<p>Hello <em>you</em> &amp; me</p><p xml:lang=\"en\">2</p></body></html></message>"_s);

    // An html element without an XHTML body is consumed and gives nothing.
    const auto noBody = parsedMessage(
        u"<message><html xmlns=\"http://jabber.org/protocol/xhtml-im\"><body><p>x</p></body></html></message>"_s, Loquo::SceAll);
    // The inner body inherits the namespace of the html element, so it is no XHTML body. The text
    // inside is dropped and html is not kept as an extension either.
    QVERIFY(noBody.xhtml().isEmpty());
    QVERIFY(noBody.extensions().isEmpty());
}

void tst_LoquoMessage::xhtmlInjection_data()
{
    // Each text breaks well-formedness in its own way once it stands inside the XHTML body. It may
    // close elements it didn't open, leave one open, use a prefix that isn't declared or name an
    // entity that XML doesn't define.
    QTest::addColumn<QString>("xhtml");

    QTest::newRow("closes-the-message") << u"</body></html></message><iq type='set'/>"_s;
    // This row would give balanced tags after insertion, because the wrapper's own tags close what
    // the text leaves open. The text therefore has to be judged by itself and not by the finished
    // stanza.
    QTest::newRow("second-body") << u"<p>a</p></body><body xmlns=\"http://www.w3.org/1999/xhtml\"><p>b</p>"_s;
    QTest::newRow("unclosed") << u"<p>never closed"_s;
    QTest::newRow("undeclared-prefix") << u"<x:iq type='set'/>"_s;
    QTest::newRow("entity") << u"<p>&unknown;</p>"_s;
}

void tst_LoquoMessage::xhtmlInjection()
{
    QFETCH(QString, xhtml);

    LoquoMessage message(QString(), u"juliet@capulet.lit"_s, u"plain"_s);
    message.setXhtml(xhtml);
    // Has to come before the message is written. It hides the warning and also makes the test fail
    // if exactly this text is not printed.
    QTest::ignoreMessage(QtWarningMsg, "XHTML body is not well-formed XML and is not sent.");
    // Written once and kept in a variable, because one ignoreMessage() call covers one warning. A
    // second writing would print another one.
    const QString written = writtenXml(message);
    // Just the rich text is left out. The plain body and the rest of the message are still sent,
    // and no empty html element remains.
    QCOMPARE(written, u"<message to=\"juliet@capulet.lit\" type=\"chat\"><body>plain</body></message>"_s);
    QVERIFY(!written.contains(u"iq"_s));
}

void tst_LoquoMessage::receipts()
{
    // XEP-0184: a receipt without an id names the message's own id.
    const auto receipt = parsedMessage(u"<message id=\"richard2-4.1.247\"><received xmlns=\"urn:xmpp:receipts\"/></message>"_s, Loquo::SceAll);
    QCOMPARE(receipt.receiptId(), u"richard2-4.1.247"_s);

    LoquoMessage both;
    both.setReceiptId(u"r1"_s);
    both.setReceiptRequested(true);
    // Asking for a receipt gives the message an id if it has none, since the answer has to name
    // one. The generated part differs from run to run, so the test checks the prefix and builds
    // the expected text from id().
    QVERIFY(!both.id().isEmpty());
    QVERIFY(both.id().startsWith(u"loquo"_s));
    // Both fields were set, but the expected stanza holds the received element and no request.
    QCOMPARE(writtenMessage(both, Loquo::SceSensitive),
             u"<message id=\""_s + both.id() + u"\" type=\"chat\"><received xmlns=\"urn:xmpp:receipts\" id=\"r1\"/></message>"_s);

    LoquoMessage withId;
    withId.setId(u"mine"_s);
    withId.setReceiptRequested(true);
    // An id that is already set must not be replaced, or answers to it would no longer match.
    QCOMPARE(withId.id(), u"mine"_s);
    LoquoMessage off;
    off.setReceiptRequested(false);
    // Switching the request off needs no id, so none is generated.
    QVERIFY(off.id().isEmpty());
}

void tst_LoquoMessage::sensitiveNamespace()
{
    LoquoMessage message(QString(), QString(), u"b"_s, u"t"_s);
    message.setSubject(u"s"_s);
    message.setParentThread(u"p"_s);
    // Each of the three elements declares the namespace itself, as their parent is in another one.
    // In the stanza written by toXml() below, the same elements carry none and inherit it from
    // their surroundings.
    QCOMPARE(writtenSensitivePart(message),
             u"<content xmlns=\"urn:xmpp:sce:1\"><subject xmlns=\"jabber:client\">s</subject><body xmlns=\"jabber:client\">b</body>"
             "<thread xmlns=\"jabber:client\" parent=\"p\">t</thread></content>"_s);
    QCOMPARE(writtenMessage(message, Loquo::SceSensitive),
             u"<message type=\"chat\"><subject>s</subject><body>b</body><thread parent=\"p\">t</thread></message>"_s);

    // Extended addresses are written in every mode through toXml.
    message.setExtendedAddresses({parsedFromXml<LoquoExtendedAddress>(u"<address type=\"to\" jid=\"x@y\"/>"_s)});
    // The public mode leaves out the subject, body and thread of this message, but not its
    // addresses.
    QVERIFY(writtenMessage(message, Loquo::ScePublic).contains(u"<addresses"_s));
}

void tst_LoquoMessage::setters()
{
    LoquoMessage message;
    // A null hint must not turn the message into a spoiler, while a hint with text does so without
    // a call to setIsSpoiler().
    message.setSpoilerHint(QString());
    QVERIFY(!message.isSpoiler());
    message.setSpoilerHint(u"hint"_s);
    QVERIFY(message.isSpoiler());
    message.setIsSpoiler(false);
    QVERIFY(!message.isSpoiler());
    // Clearing the flag keeps the hint, so the hint text alone doesn't tell whether the message is
    // a spoiler.
    QCOMPARE(message.spoilerHint(), u"hint"_s);

    LoquoOutOfBandUrl url;
    url.setUrl(u"https://a"_s);
    message.setOutOfBandUrls({url, url, url});
    QCOMPARE(message.outOfBandUrl(), u"https://a"_s);
    // The setter for a single URL replaces the whole list and not just its first entry: three
    // entries become one. The description is unset as well, not an empty text.
    message.setOutOfBandUrl(u"https://b"_s);
    QCOMPARE(message.outOfBandUrls().size(), 1);
    QCOMPARE(message.outOfBandUrl(), u"https://b"_s);
    QVERIFY(!message.outOfBandUrls().constFirst().description());

    message.addHint(LoquoMessage::NoCopy);
    message.addHint(LoquoMessage::Store);
    // Takes away one hint and leaves the other, so hints must be held independently of each other.
    message.removeHint(LoquoMessage::NoCopy);
    QVERIFY(!message.hasHint(LoquoMessage::NoCopy));
    QVERIFY(message.hasHint(LoquoMessage::Store));
    message.removeAllHints();
    QVERIFY(!message.hasHint(LoquoMessage::Store));

    message.setFallbackMarkers({fallback(u"a"_s, 0, 1), fallback(u"b"_s, 0, 1)});
    // Setting the flag discards the two detailed markers and puts one in their place that names no
    // namespace and no range. Callers who need the details must set the markers after the flag, or
    // not use the flag at all.
    message.setIsFallback(true);
    QCOMPARE(message.fallbackMarkers().size(), 1);
    QVERIFY(message.fallbackMarkers().constFirst().forNamespace().isEmpty());
    QVERIFY(message.fallbackMarkers().constFirst().references().isEmpty());
    QVERIFY(message.isFallback());
    message.setIsFallback(false);
    QVERIFY(!message.isFallback());

    // Without a channel participant there is no participant id, whatever the sender.
    message.setFrom(u"coven@mix.shakespeare.example/123456"_s);
    // The resource 123456 could just as well be the nick of someone in an ordinary group chat.
    // Once a channel user jid is set, the same address gives the id.
    QVERIFY(message.mixParticipantId().isEmpty());
    message.setMixUserJid(u"hag66@shakespeare.example"_s);
    QCOMPARE(message.mixParticipantId(), u"123456"_s);

    message.setBitsOfBinaryData({});
    // The non-const getter hands out the list itself, so appending changes the message. Reading
    // through as_const() then picks the other overload and confirms that the entry was stored.
    message.bitsOfBinaryData().append(LoquoBitsOfBinaryData());
    QCOMPARE(std::as_const(message).bitsOfBinaryData().size(), 1);
}

// The getters and setters for a single id work on the same list as the plural ones. The order of
// calls matters: setStanzaId() starts a new entry, and setStanzaIdBy() completes the one that is
// there.
void tst_LoquoMessage::stanzaIds()
{
    LoquoMessage message;
    message.setStanzaId(u"a"_s);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(message.stanzaIds(), (QList<LoquoStanzaId> {{u"a"_s, QString()}}));
    message.setStanzaIdBy(u"room@muc"_s);
    QCOMPARE(message.stanzaIds(), (QList<LoquoStanzaId> {{u"a"_s, u"room@muc"_s}}));
    message.setStanzaIds({{u"x"_s, u"1"_s}, {u"y"_s, u"2"_s}});
    // With several ids in the list, the single getters read the last one.
    QCOMPARE(message.stanzaId(), u"y"_s);
    QCOMPARE(message.stanzaIdBy(), u"2"_s);
    message.setStanzaId(u"z"_s);
    // Setting a single id drops both former entries together with their "by" values. An assigner
    // set beforehand would be lost, so it has to be set after the id.
    QCOMPARE(message.stanzaIds(), (QList<LoquoStanzaId> {{u"z"_s, QString()}}));
    message.setStanzaIds({});
    message.setStanzaIdBy(u"b"_s);
    // On an empty list the assigner creates an entry whose id is null. When written, that gives an
    // id attribute without content, as the following check shows.
    QCOMPARE(message.stanzaIds(), (QList<LoquoStanzaId> {{QString(), u"b"_s}}));
    QCOMPARE(writtenMessage(message, Loquo::SceAll),
             u"<message type=\"chat\"><stanza-id xmlns=\"urn:xmpp:sid:0\" id=\"\" by=\"b\"/></message>"_s);

    // Several stanza ids are kept in document order.
    const auto parsed = parsedMessage(
        u"<message><stanza-id xmlns=\"urn:xmpp:sid:0\" id=\"1\" by=\"a\"/><stanza-id xmlns=\"urn:xmpp:sid:0\" id=\"2\" by=\"b\"/></message>"_s,
        Loquo::ScePublic);
    QCOMPARE(parsed.stanzaIds(), (QList<LoquoStanzaId> {{u"1"_s, u"a"_s}, {u"2"_s, u"b"_s}}));
}

// The first two columns are what is set, and the last two are what the getters make of it. A known
// namespace supplies a display name when none was set, but a name that was set takes precedence.
void tst_LoquoMessage::encryption_data()
{
    QTest::addColumn<QString>("ns");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Loquo::EncryptionMethod>("method");
    QTest::addColumn<QString>("displayName");

    QTest::newRow("none") << QString() << QString() << Loquo::NoEncryption << QString();
    QTest::newRow("omemo2") << u"urn:xmpp:omemo:2"_s << QString() << Loquo::Omemo2 << u"OMEMO 2"_s;
    QTest::newRow("legacy-omemo") << u"eu.siacs.conversations.axolotl"_s << QString() << Loquo::Omemo0 << u"OMEMO"_s;
    // A namespace that matches no known method is reported as unknown, not as missing, and gets no
    // invented name.
    QTest::newRow("unknown") << u"urn:example"_s << QString() << Loquo::UnknownEncryption << QString();
    QTest::newRow("own-name-wins") << u"urn:xmpp:omemo:2"_s << u"Mine"_s << Loquo::Omemo2 << u"Mine"_s;
}

void tst_LoquoMessage::encryption()
{
    QFETCH(QString, ns);
    QFETCH(QString, name);
    QFETCH(Loquo::EncryptionMethod, method);
    QFETCH(QString, displayName);

    LoquoMessage message;
    message.setEncryptionMethodNs(ns);
    message.setEncryptionName(name);
    QCOMPARE(message.encryptionMethod(), method);
    QCOMPARE(message.encryptionName(), displayName);

    LoquoMessage bySetter;
    bySetter.setEncryptionMethod(method);
    // Unknown stands for any namespace not in the table, so it can't be turned back into a
    // particular one. For the other methods the setter must give the namespace that leads to the
    // same method.
    if (method != Loquo::UnknownEncryption)
        QCOMPARE(bySetter.encryptionMethodNs(), ns);
}

void tst_LoquoMessage::slashMe_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("isCommand");
    QTest::addColumn<QString>("text");

    QTest::newRow("command") << u"/me shrugs"_s << true << u"shrugs"_s;
    // The command is recognised by four characters, "/me" and a space. Nothing after it makes a
    // command with an empty text, whereas the next row lacks the space and is no command.
    QTest::newRow("command-without-text") << u"/me "_s << true << u""_s;
    QTest::newRow("three-characters") << u"/me"_s << false << QString();
    QTest::newRow("letter-follows") << u"/meow"_s << false << QString();
    QTest::newRow("capitals") << u"/ME shrugs"_s << false << QString();
    QTest::newRow("not-at-start") << u" /me shrugs"_s << false << QString();
}

void tst_LoquoMessage::slashMe()
{
    QFETCH(QString, body);
    QFETCH(bool, isCommand);
    QFETCH(QString, text);

    const LoquoMessage message(QString(), QString(), body);
    QCOMPARE(message.isSlashMeCommand(), isCommand);
    // The static form works on any text and must agree with the member, which uses the message's
    // body.
    QCOMPARE(LoquoMessage::isSlashMeCommand(body), isCommand);
    QCOMPARE(message.slashMeCommandText(), text);
    // QCOMPARE treats a null and an empty QString as equal, so this is checked separately. Null
    // means "no command", and empty means a command without text.
    QCOMPARE(message.slashMeCommandText().isNull(), text.isNull());
}

void tst_LoquoMessage::fallbackText()
{
    const QString quote = u"> Anna wrote:\n>\n> Hi\n"_s;
    LoquoMessage message(QString(), QString(), quote + u"Hello Anna"_s);
    // The quote is 14 + 2 + 5 = 21 characters long, so the range runs from 0 to 21 and "Hello
    // Anna" begins at position 21.
    message.setFallbackMarkers({fallback(u"urn:xmpp:reply:0"_s, 0, quote.size())});

    QCOMPARE(message.readFallbackText(LoquoFallback::Body, u"urn:xmpp:reply:0"), quote);
    // Each line loses its ">" and the space after it. The middle line has just the ">" and becomes
    // an empty line.
    QCOMPARE(message.readReplyQuoteFromBody(), u"Anna wrote:\n\nHi\n"_s);
    QCOMPARE(message.readFallbackRemovedText(LoquoFallback::Body, {u"urn:xmpp:reply:0"_s}), u"Hello Anna"_s);
    // Nothing is removed if no namespace is named. A reader must list the ones it supports, so
    // unsupported fallback text stays visible.
    QCOMPARE(message.readFallbackRemovedText(LoquoFallback::Body, {}), message.body());
    QVERIFY(message.readFallbackText(LoquoFallback::Body, u"urn:other").isEmpty());
    // The marker refers to the body, so asking for the subject finds no range even with the right
    // namespace.
    QVERIFY(message.readFallbackText(LoquoFallback::Subject, u"urn:xmpp:reply:0").isEmpty());

    // A range beyond the text is ignored by both.
    message.setFallbackMarkers({fallback(u"n"_s, 5, 1000)});
    // The body has 31 characters, so the range from 5 to 1000 goes past its end. It is skipped as
    // a whole and not cut to the text, and removal then leaves the body complete.
    QVERIFY(message.readFallbackText(LoquoFallback::Body, u"n").isEmpty());
    QCOMPARE(message.readFallbackRemovedText(LoquoFallback::Body, {u"n"_s}), message.body());

    // A reference without a range covers the whole text.
    message.setFallbackMarkers({LoquoFallback(u"n"_s, {LoquoFallback::Reference {LoquoFallback::Body, std::nullopt}})});
    QCOMPARE(message.readFallbackText(LoquoFallback::Body, u"n"), message.body());
    QVERIFY(message.readFallbackRemovedText(LoquoFallback::Body, {u"n"_s}).isEmpty());

    // Ranges are sorted by their start.
    message.setBody(u"0123456789"_s);
    message.setFallbackMarkers({fallback(u"n"_s, 6, 8), fallback(u"n"_s, 1, 3)});
    // The ranges come from two markers for the same namespace, given in reverse. Sorted, they are
    // 1 to 3 ("12") and 6 to 8 ("67"), which gives "1267", and the remainder is "0", "345" and
    // "89".
    QCOMPARE(message.readFallbackText(LoquoFallback::Body, u"n"), u"1267"_s);
    QCOMPARE(message.readFallbackRemovedText(LoquoFallback::Body, {u"n"_s}), u"034589"_s);
}

void tst_LoquoMessage::fallbackRemovedNested_data()
{
    // Ranges may overlap, so removal can't simply cut one after the other. It has to copy the gaps
    // between them and remember how far it has already skipped.
    QTest::addColumn<QList<LoquoFallback>>("markers");
    QTest::addColumn<QString>("removed");

    // The second range lies inside the first. After skipping to 6, its end at 4 must not pull the
    // position back, or "45" would reappear.
    QTest::newRow("nested") << QList<LoquoFallback> {fallback(u"n"_s, 0, 6), fallback(u"n"_s, 2, 4)} << u"6789"_s;
    // The ranges join into one from 1 to 7, which leaves "0" and "789".
    QTest::newRow("overlapping") << QList<LoquoFallback> {fallback(u"n"_s, 1, 5), fallback(u"n"_s, 3, 7)} << u"0789"_s;
    // The range from 4 to 2 is reversed and must have no effect: the result is what the range from
    // 1 to 5 leaves by itself.
    QTest::newRow("end-before-start") << QList<LoquoFallback> {fallback(u"n"_s, 1, 5), fallback(u"n"_s, 4, 2)} << u"056789"_s;
    // With equal starts the sort may put either range first. The longer one must win in both
    // cases, so everything from 2 up to 9 is gone.
    QTest::newRow("same-start") << QList<LoquoFallback> {fallback(u"n"_s, 2, 9), fallback(u"n"_s, 2, 3)} << u"019"_s;
}

void tst_LoquoMessage::fallbackRemovedNested()
{
    QFETCH(QList<LoquoFallback>, markers);
    QFETCH(QString, removed);

    LoquoMessage message(QString(), QString(), u"0123456789"_s);
    message.setFallbackMarkers(markers);
    QCOMPARE(message.readFallbackRemovedText(LoquoFallback::Body, {u"n"_s}), removed);
}

namespace {
// A message with one payload of its own, as the publish-subscribe event message has.
class EventMessage : public LoquoMessage
{
public:
    QString node;

    // Returning true marks the element as read. Other elements go to the base class, whose result
    // decides in turn whether they fill a field or are kept as extensions; without that call,
    // delay would be lost to this class.
    bool parseExtension(const QDomElement &element, Loquo::SceMode mode) override
    {
        // Both the tag and the namespace are compared, so an "event" element from another protocol
        // isn't taken by mistake.
        if (element.tagName() == u"event" && element.namespaceURI() == u"http://jabber.org/protocol/pubsub#event") {
            // If there is no child, Qt returns a null element whose attribute is empty, so the
            // node ends up empty.
            node = element.firstChildElement().attribute(u"node"_s);
            return true;
        }
        return LoquoMessage::parseExtension(element, mode);
    }

    void serializeExtensions(QXmlStreamWriter *writer, Loquo::SceMode mode, const QString &ns) const override
    {
        // The event element is written before the base class adds its own payloads. This gives the
        // order that the test's XML has, and both elements opened here must be closed before the
        // base class writes.
        writer->writeStartElement(u"event"_s);
        writer->writeDefaultNamespace(u"http://jabber.org/protocol/pubsub#event"_s);
        writer->writeStartElement(u"items"_s);
        writer->writeAttribute(u"node"_s, node);
        writer->writeEndElement();
        writer->writeEndElement();
        LoquoMessage::serializeExtensions(writer, mode, ns);
    }
};
} // namespace

void tst_LoquoMessage::subclassExtensions()
{
    const QString xml = u"<message from=\"pubsub.shakespeare.lit\" type=\"headline\"><event xmlns=\"http://jabber.org/protocol/pubsub#event\">"
                        "<items node=\"princely_musings\"/></event><delay xmlns=\"urn:xmpp:delay\" stamp=\"2003-12-13T23:58:37Z\"/>"
                        "<unknown xmlns=\"urn:example\"/></message>"_s;
    EventMessage message;
    // parse() is inherited and has to reach the override through the virtual call, which is what
    // fills the node.
    message.parse(xmlToDom(xml));
    QCOMPARE(message.node, u"princely_musings"_s);
    QVERIFY(message.stamp().isValid());
    // The event went to the subclass and the delay to the base class, so just the element in
    // urn:example is left.
    QCOMPARE(message.extensions().size(), 1);
    QCOMPARE(writtenXml(message), xml);
}

void tst_LoquoMessage::copyOnWrite()
{
    LoquoMessage message(QString(), QString(), u"first"_s);
    LoquoMessage copy = message;
    // Changes the copy through a setter and through a hint, since either one must separate it from
    // the original before writing to it.
    copy.setBody(u"second"_s);
    copy.addHint(LoquoMessage::Store);
    QCOMPARE(message.body(), u"first"_s);
    QVERIFY(!message.hasHint(LoquoMessage::Store));

    // Parsing a copy leaves the original as it was.
    LoquoMessage parsed = message;
    // Parsing replaces many fields at once and must detach the copy just as a setter does. The
    // type is checked along with the body because it comes from an attribute and not from a
    // payload.
    parsed.parse(xmlToDom(u"<message type=\"headline\"><body>third</body></message>"_s));
    QCOMPARE(message.body(), u"first"_s);
    QCOMPARE(message.type(), LoquoMessage::Chat);
    QCOMPARE(parsed.type(), LoquoMessage::Headline);

    // Only the new object is inspected. The moved-from one is not read again, so the test makes no
    // promise about its state.
    LoquoMessage moved = std::move(copy);
    QCOMPARE(moved.body(), u"second"_s);
}

// Needs no display, as the tests just build, parse and write XML in memory.
QTEST_GUILESS_MAIN(tst_LoquoMessage)
#include "tst_loquomessage.moc"
