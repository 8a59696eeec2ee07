// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquojingleiq.h"

#include "xmltesting.h"

#include <QtNetwork/QHostAddress>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

using Action = LoquoJingleIq::Action;
using Content = LoquoJingleIq::Content;

namespace {

// An RTP session-initiate offering audio over ICE-UDP with a host and a server-reflexive
// candidate and a DTLS fingerprint.
const auto sessionInitiate = uR"(<iq from='romeo@montague.lit/orchard' id='ih28sx61' to='juliet@capulet.lit/balcony' type='set'>
  <jingle xmlns='urn:xmpp:jingle:1' action='session-initiate' initiator='romeo@montague.lit/orchard' sid='a73sjjvkla37jfea'>
    <content creator='initiator' name='voice'>
      <description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'>
        <payload-type id='96' name='speex' clockrate='16000'/>
        <payload-type id='97' name='speex' clockrate='8000'/>
        <payload-type id='18' name='G729'/>
        <payload-type id='0' name='PCMU' />
        <payload-type id='103' name='L16' clockrate='16000' channels='2'/>
        <payload-type id='98' name='x-ISAC' clockrate='8000'/>
      </description>
      <transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='asd88fgpdd777uzjYhagZg' ufrag='8hhy'>
        <candidate component='1' foundation='1' generation='0' id='el0747fg11' ip='10.0.1.1' network='1'
                   port='8998' priority='2130706431' protocol='udp' type='host'/>
        <candidate component='1' foundation='2' generation='0' id='y3s2b30v3r' ip='192.0.2.3' network='1'
                   port='45664' priority='1694498815' protocol='udp' rel-addr='10.0.1.1' rel-port='8998' type='srflx'/>
        <fingerprint xmlns='urn:xmpp:jingle:apps:dtls:0' hash='sha-256' setup='actpass'>
          02:1A:CC:54:27:AB:EB:9C:53:3F:3E:4B:65:2E:7D:46:3F:54:42:CD:54:F1:7A:03:A2:7D:F9:B0:7F:46:19:B2
        </fingerprint>
      </transport>
    </content>
  </jingle>
</iq>)"_s;

// Wraps the given attributes and children in a minimal IQ with id "j1" and no addresses, which is
// why the expected output in the tests has just an id and a type. Both values go into one arg()
// call, so a "%" sequence inside the first is not taken for a placeholder of the second.
QString jingleIqXml(const QString &jingleAttributes, const QString &children = {})
{
    return u"<iq id='j1' type='set'><jingle xmlns='urn:xmpp:jingle:1' %1>%2</jingle></iq>"_s.arg(jingleAttributes, children);
}

// Builds the smallest content that the writer puts out: creator and name are both required, as
// contentNeedsCreatorAndName() shows. Tests add one part to it and see what that part alone
// changes in the XML.
Content namedContent()
{
    Content content;
    content.setCreator(u"initiator"_s);
    content.setName(u"voice"_s);
    return content;
}

// Writes the content without an IQ around it. The result is an empty string when the content lacks
// its creator or name.
QString contentXml(const Content &content)
{
    return LoquoTest::writtenXml(content);
}

} // namespace

// Checks reading and writing of Jingle IQs and of the contents inside them. A slot ending in _data
// fills the table for the slot of the same name without that ending, which Qt Test then runs once
// per row. There are no fields, so nothing carries over from one slot or row to the next.
class tst_LoquoJingleIq : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionInitiateExample();
    void sessionTerminateExample();
    void isJingleIq_data();
    void isJingleIq();
    void actions_data();
    void actions();
    void invalidAction_data();
    void invalidAction();
    void readRtpSessionState_data();
    void readRtpSessionState();
    void writeRtpSessionState_data();
    void writeRtpSessionState();
    void rtpSessionStateSetters();
    void muji();
    void reasonIsChangedInPlace();
    void rereadingReplacesContents();

    // From here on a content is read and written by itself, without an IQ around it.
    void contentNeedsCreatorAndName();
    void contentDescriptionPart();
    void contentReadsRtpNamespaceWithPayloadTypes();
    void contentKeepsFirstEncryption();
    void contentRtpProperties();
    void contentTransportPart();
    void contentFingerprint_data();
    void contentFingerprint();
    void contentCopiesAreIndependent();
};

void tst_LoquoJingleIq::sessionInitiateExample()
{
    // The same DOM serves both the check of the element and the parsing, in the order a receiver
    // would do them.
    const auto dom = LoquoTest::xmlToDom(sessionInitiate);
    QVERIFY(LoquoJingleIq::isJingleIq(dom));

    LoquoJingleIq iq;
    iq.parse(dom);
    QCOMPARE(iq.type(), LoquoIq::Type::Set);
    QCOMPARE(iq.action(), Action::SessionInitiate);
    QCOMPARE(iq.initiator(), u"romeo@montague.lit/orchard"_s);
    QVERIFY(iq.responder().isEmpty());
    QCOMPARE(iq.sid(), u"a73sjjvkla37jfea"_s);
    // The XML has no reason element, which reads as type None, just as the missing responder reads
    // as empty.
    QCOMPARE(iq.reason().type(), LoquoJingleReason::Type::None);
    QVERIFY(!iq.rtpSessionState());
    QCOMPARE(iq.contents().size(), 1);

    const auto content = iq.contents().constFirst();
    QCOMPARE(content.creator(), u"initiator"_s);
    QCOMPARE(content.name(), u"voice"_s);
    QCOMPARE(content.descriptionMedia(), u"audio"_s);
    // The payload types are read through the content, which hands on what its description holds.
    QCOMPARE(content.payloadTypes().size(), 6);
    QCOMPARE(content.payloadTypes().at(5).name(), u"x-ISAC"_s);
    QCOMPARE(content.transportUser(), u"8hhy"_s);
    QCOMPARE(content.transportPassword(), u"asd88fgpdd777uzjYhagZg"_s);
    QCOMPARE(content.transportCandidates().size(), 2);
    const auto srflx = content.transportCandidates().at(1);
    QCOMPARE(srflx.type(), LoquoJingleCandidate::ServerReflexiveType);
    QCOMPARE(srflx.host(), QHostAddress(u"192.0.2.3"_s));
    QCOMPARE(srflx.port(), 45664);
    // 1694498815 still fits a signed 32-bit int, whose maximum is 2147483647, and so does the host
    // candidate's 2130706431.
    QCOMPARE(srflx.priority(), 1694498815);
    QCOMPARE(content.transportFingerprintHash(), u"sha-256"_s);
    QCOMPARE(content.transportFingerprintSetup(), u"actpass"_s);
    // The element text has line breaks and indentation around the digits and colons between them.
    // None of that may end up in the result, which is the bare 32 bytes of a SHA-256 digest.
    QCOMPARE(content.transportFingerprint(),
             QByteArray::fromHex("021ACC5427ABEB9C533F3E4B652E7D463F5442CD54F17A03A27DF9B07F4619B2"));

    // Written back it is the same element, but for the related address of the reflexive
    // candidate, which the candidate does not keep.
    auto expected = LoquoTest::xmlToDom(sessionInitiate);
    // The path goes from the IQ to jingle, content and transport, then to the first candidate and
    // on to its sibling, the srflx one. It relies on the order of the elements in the example
    // above.
    auto srflxElement = expected.firstChildElement().firstChildElement().firstChildElement(u"transport"_s).firstChildElement().nextSiblingElement();
    // QDomElement is a handle to a shared node, so removing the attributes here changes the tree
    // that "expected" refers to.
    srflxElement.removeAttribute(u"rel-addr"_s);
    srflxElement.removeAttribute(u"rel-port"_s);
    QString difference;
    // DOM trees are compared since the example is indented, uses single quotes and orders its
    // attributes differently from the writer.
    QVERIFY2(LoquoTest::isEquivalent(LoquoTest::xmlToDom(LoquoTest::writtenXml(iq)), expected, &difference), qPrintable(difference));
}

void tst_LoquoJingleIq::sessionTerminateExample()
{
    const auto xml = uR"(<iq from='juliet@capulet.lit/balcony' id='le71fa63' to='romeo@montague.lit/orchard' type='set'>
  <jingle xmlns='urn:xmpp:jingle:1' action='session-terminate' sid='a73sjjvkla37jfea'>
    <reason><success/><text>Sorry, gotta go!</text></reason>
  </jingle>
</iq>)"_s;
    const auto iq = LoquoTest::parsedFromXml<LoquoJingleIq>(xml);
    QCOMPARE(iq.action(), Action::SessionTerminate);
    // The condition is given by the name of the child element, here "success", and the text by a
    // separate sibling.
    QCOMPARE(iq.reason().type(), LoquoJingleReason::Type::Success);
    QCOMPARE(iq.reason().text(), u"Sorry, gotta go!"_s);
    QVERIFY(iq.contents().isEmpty());

    // The writer puts the text before the condition; the order of the two does not matter.
    QCOMPARE(LoquoTest::writtenXml(iq),
             u"<iq id=\"le71fa63\" to=\"romeo@montague.lit/orchard\" from=\"juliet@capulet.lit/balcony\" type=\"set\">"
             "<jingle xmlns=\"urn:xmpp:jingle:1\" action=\"session-terminate\" sid=\"a73sjjvkla37jfea\">"
             "<reason xmlns=\"urn:xmpp:jingle:1\"><text>Sorry, gotta go!</text><success/></reason></jingle></iq>"_s);
}

void tst_LoquoJingleIq::isJingleIq_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("expected");

    QTest::newRow("jingle") << jingleIqXml(u"action='session-info'"_s) << true;
    // Other children in front of the jingle element do not matter, and neither does its missing
    // action: the check goes by tag name and namespace.
    QTest::newRow("after-other-child") << u"<iq type='set'><x xmlns='urn:example'/><jingle xmlns='urn:xmpp:jingle:1'/></iq>"_s << true;
    // The version at the end of the namespace is part of the match, so "jingle:0" is refused.
    QTest::newRow("other-namespace") << u"<iq type='set'><jingle xmlns='urn:xmpp:jingle:0'/></iq>"_s << false;
    // Only the first "jingle" child counts.
    QTest::newRow("second-jingle") << u"<iq type='set'><jingle xmlns='urn:example'/><jingle xmlns='urn:xmpp:jingle:1'/></iq>"_s << false;
    QTest::newRow("no-jingle") << u"<iq type='get'><ping xmlns='urn:xmpp:ping'/></iq>"_s << false;
}

void tst_LoquoJingleIq::isJingleIq()
{
    QFETCH(QString, xml);
    QFETCH(bool, expected);
    QCOMPARE(LoquoJingleIq::isJingleIq(LoquoTest::xmlToDom(xml)), expected);
}

void tst_LoquoJingleIq::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Action>("action");

    // One table gives both the XML name and the enum value, so that reading and writing are
    // checked against the same pairs.
    const QList<std::pair<QString, Action>> actions = {
        {u"content-accept"_s, Action::ContentAccept},       {u"content-add"_s, Action::ContentAdd},
        {u"content-modify"_s, Action::ContentModify},       {u"content-reject"_s, Action::ContentReject},
        {u"content-remove"_s, Action::ContentRemove},       {u"description-info"_s, Action::DescriptionInfo},
        {u"security-info"_s, Action::SecurityInfo},         {u"session-accept"_s, Action::SessionAccept},
        {u"session-info"_s, Action::SessionInfo},           {u"session-initiate"_s, Action::SessionInitiate},
        {u"session-terminate"_s, Action::SessionTerminate}, {u"transport-accept"_s, Action::TransportAccept},
        {u"transport-info"_s, Action::TransportInfo},       {u"transport-reject"_s, Action::TransportReject},
        {u"transport-replace"_s, Action::TransportReplace},
    };
    // The name is used as the row label too, so a failure shows which action it concerns.
    for (const auto &[name, action] : actions)
        QTest::newRow(qPrintable(name)) << name << action;
}

void tst_LoquoJingleIq::actions()
{
    QFETCH(QString, name);
    QFETCH(Action, action);

    // Each name makes the full trip: it is read into the enum value and must be written back as
    // the same string.
    const auto iq = LoquoTest::parsedFromXml<LoquoJingleIq>(jingleIqXml(u"action='%1'"_s.arg(name)));
    QCOMPARE(iq.action(), action);
    QCOMPARE(LoquoTest::writtenXml(iq),
             u"<iq id=\"j1\" type=\"set\"><jingle xmlns=\"urn:xmpp:jingle:1\" action=\"%1\"/></iq>"_s.arg(name));
}

void tst_LoquoJingleIq::invalidAction_data()
{
    QTest::addColumn<QString>("attributes");

    // Each row carries a sid so that the test can tell that the rest of the element is still read
    // when the action is not usable.
    QTest::newRow("missing") << u"sid='s'"_s;
    QTest::newRow("empty") << u"action='' sid='s'"_s;
    // Action names are compared with case, so this is not session-initiate.
    QTest::newRow("capitalised") << u"action='Session-Initiate' sid='s'"_s;
    QTest::newRow("unknown") << u"action='session-reboot' sid='s'"_s;
}

void tst_LoquoJingleIq::invalidAction()
{
    QFETCH(QString, attributes);

    // Not taken for any real action (content-accept included), so that the receiver can
    // answer with bad-request.
    const auto iq = LoquoTest::parsedFromXml<LoquoJingleIq>(jingleIqXml(attributes));
    QCOMPARE(iq.action(), Action::Invalid);
    // A bad action does not stop the parsing, and the sid stays available for an answer.
    QCOMPARE(iq.sid(), u"s"_s);
    // An invalid action is written as no attribute at all, so the unknown name that was read is
    // not passed on.
    QCOMPARE(LoquoTest::writtenXml(iq), u"<iq id=\"j1\" type=\"set\"><jingle xmlns=\"urn:xmpp:jingle:1\" sid=\"s\"/></iq>"_s);

    // A new IQ still starts as content-accept.
    QCOMPARE(LoquoJingleIq().action(), Action::ContentAccept);
}

void tst_LoquoJingleIq::readRtpSessionState_data()
{
    QTest::addColumn<QString>("children");
    // The position of the alternative in the RtpSessionState variant: 0 active, 1 hold, 2 unhold,
    // 3 muting, 4 ringing. The value -1 stands for no state. Reordering the variant's alternatives
    // would break these rows.
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("isMute");
    QTest::addColumn<LoquoJingleIq::Creator>("creator");
    QTest::addColumn<QString>("name");

    const auto initiator = LoquoJingleIq::Creator::Initiator;
    const auto responder = LoquoJingleIq::Creator::Responder;
    // Rows that are not about muting fill the last three columns with placeholders, which the test
    // does not compare.
    QTest::newRow("none") << QString() << -1 << false << initiator << QString();
    QTest::newRow("active") << u"<active xmlns='urn:xmpp:jingle:apps:rtp:info:1'/>"_s << 0 << false << initiator << QString();
    QTest::newRow("hold") << u"<hold xmlns='urn:xmpp:jingle:apps:rtp:info:1'/>"_s << 1 << false << initiator << QString();
    QTest::newRow("unhold") << u"<unhold xmlns='urn:xmpp:jingle:apps:rtp:info:1'/>"_s << 2 << false << initiator << QString();
    QTest::newRow("ringing") << u"<ringing xmlns='urn:xmpp:jingle:apps:rtp:info:1'/>"_s << 4 << false << initiator << QString();
    // Mute and unmute share alternative 3 and differ in the isMute flag. This row uses the
    // responder because the initiator is also the fallback and would prove less.
    QTest::newRow("mute") << u"<mute xmlns='urn:xmpp:jingle:apps:rtp:info:1' creator='responder' name='voice'/>"_s
                          << 3 << true << responder << u"voice"_s;
    // The name is optional and reads as empty when it is missing.
    QTest::newRow("unmute") << u"<unmute xmlns='urn:xmpp:jingle:apps:rtp:info:1' creator='initiator'/>"_s
                            << 3 << false << initiator << QString();
    // A creator that is neither "initiator" nor "responder" falls back to the initiator, and the
    // mute itself still counts.
    QTest::newRow("mute-unknown-creator") << u"<mute xmlns='urn:xmpp:jingle:apps:rtp:info:1' creator='both'/>"_s
                                          << 3 << true << initiator << QString();
    // An IQ holds one state, so the active element that follows replaces the hold before it.
    QTest::newRow("last-wins") << u"<hold xmlns='urn:xmpp:jingle:apps:rtp:info:1'/><active xmlns='urn:xmpp:jingle:apps:rtp:info:1'/>"_s
                               << 0 << false << initiator << QString();
    // Tag and namespace must both fit. The first child has a known tag in a foreign namespace, the
    // second an unknown tag in the right one, and neither gives a state.
    QTest::newRow("other-namespace-ignored") << u"<mute xmlns='urn:example' creator='responder'/><x xmlns='urn:xmpp:jingle:apps:rtp:info:1'/>"_s
                                             << -1 << false << initiator << QString();
}

void tst_LoquoJingleIq::readRtpSessionState()
{
    QFETCH(QString, children);
    QFETCH(int, index);
    QFETCH(bool, isMute);
    QFETCH(LoquoJingleIq::Creator, creator);
    QFETCH(QString, name);

    const auto iq = LoquoTest::parsedFromXml<LoquoJingleIq>(jingleIqXml(u"action='session-info'"_s, children));
    const auto state = iq.rtpSessionState();
    // The index is unsigned in std::variant, so it is cast to int to let -1 mean that the optional
    // is empty.
    QCOMPARE(state ? int(state->index()) : -1, index);
    // ringing() is derived from the same state: it is true for alternative 4 and false for the
    // others and for no state.
    QCOMPARE(iq.ringing(), index == 4);
    // std::get_if returns null when another alternative is held, so the muting fields are compared
    // just for the mute and unmute rows.
    if (const auto *muting = state ? std::get_if<LoquoJingleIq::RtpSessionStateMuting>(&*state) : nullptr) {
        QCOMPARE(muting->isMute, isMute);
        QCOMPARE(muting->creator, creator);
        QCOMPARE(muting->name, name);
    }
}

void tst_LoquoJingleIq::writeRtpSessionState_data()
{
    QTest::addColumn<LoquoJingleIq::RtpSessionState>("state");
    QTest::addColumn<QString>("element");

    // The column type is the variant, so each alternative is wrapped explicitly; QFETCH needs the
    // stored type to match exactly.
    QTest::newRow("active") << LoquoJingleIq::RtpSessionState(LoquoJingleIq::RtpSessionStateActive())
                            << u"<active xmlns=\"urn:xmpp:jingle:apps:rtp:info:1\"/>"_s;
    QTest::newRow("hold") << LoquoJingleIq::RtpSessionState(LoquoJingleIq::RtpSessionStateHold())
                          << u"<hold xmlns=\"urn:xmpp:jingle:apps:rtp:info:1\"/>"_s;
    QTest::newRow("unhold") << LoquoJingleIq::RtpSessionState(LoquoJingleIq::RtpSessionStateUnhold())
                            << u"<unhold xmlns=\"urn:xmpp:jingle:apps:rtp:info:1\"/>"_s;
    QTest::newRow("ringing") << LoquoJingleIq::RtpSessionState(LoquoJingleIq::RtpSessionStateRinging())
                             << u"<ringing xmlns=\"urn:xmpp:jingle:apps:rtp:info:1\"/>"_s;
    QTest::newRow("mute") << LoquoJingleIq::RtpSessionState(LoquoJingleIq::RtpSessionStateMuting {true, LoquoJingleIq::Creator::Responder, u"voice"_s})
                          << u"<mute xmlns=\"urn:xmpp:jingle:apps:rtp:info:1\" creator=\"responder\" name=\"voice\"/>"_s;
    // An empty name is left out of the XML instead of being written as an empty attribute.
    QTest::newRow("unmute-unnamed") << LoquoJingleIq::RtpSessionState(LoquoJingleIq::RtpSessionStateMuting {false, LoquoJingleIq::Creator::Initiator, {}})
                                    << u"<unmute xmlns=\"urn:xmpp:jingle:apps:rtp:info:1\" creator=\"initiator\"/>"_s;
    // A value outside the enum has no string, so the creator attribute is dropped while the name
    // is still written.
    QTest::newRow("mute-creator-out-of-range")
        << LoquoJingleIq::RtpSessionState(LoquoJingleIq::RtpSessionStateMuting {true, LoquoJingleIq::Creator(7), u"v"_s})
        << u"<mute xmlns=\"urn:xmpp:jingle:apps:rtp:info:1\" name=\"v\"/>"_s;
}

void tst_LoquoJingleIq::writeRtpSessionState()
{
    QFETCH(LoquoJingleIq::RtpSessionState, state);
    QFETCH(QString, element);

    LoquoJingleIq iq;
    iq.setId(u"j1"_s);
    iq.setType(LoquoIq::Type::Set);
    iq.setSid(u"s"_s);
    // setAction() is not called in this test. Setting the state is what turns the initial
    // content-accept into the session-info expected below.
    iq.setRtpSessionState(state);
    const auto written = LoquoTest::writtenXml(iq);
    QCOMPARE(written,
             u"<iq id=\"j1\" type=\"set\"><jingle xmlns=\"urn:xmpp:jingle:1\" action=\"session-info\" sid=\"s\">%1</jingle></iq>"_s.arg(element));

    const auto reread = LoquoTest::parsedFromXml<LoquoJingleIq>(written);
    QVERIFY(reread.rtpSessionState());
    // Just the alternative is compared. The fields need not survive the trip: a creator of 7 is
    // not written, so it cannot be read back as 7.
    QCOMPARE(reread.rtpSessionState()->index(), state.index());
}

void tst_LoquoJingleIq::rtpSessionStateSetters()
{
    LoquoJingleIq iq;
    iq.setAction(Action::SessionAccept);
    // setRinging() sets the state but leaves the action alone, so session-accept survives.
    // setRtpSessionState() differs in this, as the next step shows.
    iq.setRinging(true);
    QVERIFY(iq.ringing());
    QCOMPARE(iq.action(), Action::SessionAccept);

    // The new state takes the place of "ringing", since there is room for one state, and moves the
    // action to session-info.
    iq.setRtpSessionState(LoquoJingleIq::RtpSessionStateHold());
    QVERIFY(!iq.ringing());
    QCOMPARE(iq.action(), Action::SessionInfo);

    // Clearing "ringing" clears whatever state there is.
    iq.setRinging(false);
    QVERIFY(!iq.rtpSessionState());

    iq.setAction(Action::TransportInfo);
    // Even clearing the state through this setter changes the action: transport-info becomes
    // session-info. Callers that need another action must set it afterwards.
    iq.setRtpSessionState(std::nullopt);
    QVERIFY(!iq.rtpSessionState());
    QCOMPARE(iq.action(), Action::SessionInfo);
}

void tst_LoquoJingleIq::muji()
{
    // The group chat JID comes from the room attribute of the muji child and must be written back
    // in the same form.
    const auto iq = LoquoTest::parsedFromXml<LoquoJingleIq>(
        jingleIqXml(u"action='session-initiate'"_s, u"<muji xmlns='urn:xmpp:jingle:muji:0' room='chat@muc.example'/>"_s));
    QCOMPARE(iq.mujiGroupChatJid(), u"chat@muc.example"_s);
    QCOMPARE(LoquoTest::writtenXml(iq),
             u"<iq id=\"j1\" type=\"set\"><jingle xmlns=\"urn:xmpp:jingle:1\" action=\"session-initiate\">"
             "<muji xmlns=\"urn:xmpp:jingle:muji:0\" room=\"chat@muc.example\"/></jingle></iq>"_s);

    // The same element in a foreign namespace is ignored on reading, and the check on the written
    // XML shows that it is not carried along either.
    const auto other = LoquoTest::parsedFromXml<LoquoJingleIq>(
        jingleIqXml(u"action='session-initiate'"_s, u"<muji xmlns='urn:example' room='chat@muc.example'/>"_s));
    QVERIFY(other.mujiGroupChatJid().isEmpty());
    QVERIFY(!LoquoTest::writtenXml(other).contains(u"muji"));
}

void tst_LoquoJingleIq::reasonIsChangedInPlace()
{
    LoquoJingleIq iq;
    iq.setAction(Action::SessionTerminate);
    // The copy is taken before the changes, so it shows whether a later change to the original
    // leaks into it.
    const LoquoJingleIq copy = iq;

    // On a non-const IQ, reason() gives access to the stored reason, so these calls change the IQ
    // itself and no setter is needed to put the reason back.
    iq.reason().setType(LoquoJingleReason::Type::Decline);
    iq.reason().setText(u"No thanks"_s);
    QCOMPARE(iq.reason().type(), LoquoJingleReason::Type::Decline);
    QCOMPARE(iq.reason().text(), u"No thanks"_s);
    // The copy must still have no reason. It is const, so this call reads it without the chance to
    // change anything.
    QCOMPARE(copy.reason().type(), LoquoJingleReason::Type::None);
    QVERIFY(LoquoTest::writtenXml(iq).contains(u"<reason xmlns=\"urn:xmpp:jingle:1\"><text>No thanks</text><decline/></reason>"));
}

void tst_LoquoJingleIq::rereadingReplacesContents()
{
    auto iq = LoquoTest::parsedFromXml<LoquoJingleIq>(sessionInitiate);
    // The parsed content and the added one make two, so that the next parse has both kinds to
    // replace.
    iq.addContent(namedContent());
    QCOMPARE(iq.contents().size(), 2);
    // parse() starts the contents afresh: the one content read here leaves a list of 1, where
    // appending would give 3. This matters when an IQ object is used again.
    iq.parse(LoquoTest::xmlToDom(jingleIqXml(u"action='content-add'"_s, u"<content creator='responder' name='video'/>"_s)));
    QCOMPARE(iq.contents().size(), 1);
    QCOMPARE(iq.contents().constFirst().name(), u"video"_s);
    QCOMPARE(iq.action(), Action::ContentAdd);
}

void tst_LoquoJingleIq::contentNeedsCreatorAndName()
{
    Content content;
    // With a name but no creator, and then with a creator but no name, the writer puts out nothing
    // instead of an incomplete element.
    content.setName(u"voice"_s);
    QVERIFY(contentXml(content).isEmpty());
    content.setName({});
    content.setCreator(u"initiator"_s);
    QVERIFY(contentXml(content).isEmpty());
    QCOMPARE(contentXml(namedContent()), u"<content creator=\"initiator\" name=\"voice\"/>"_s);

    // The input already has its attributes in the writer's order, so apart from the quotes it has
    // to come back unchanged.
    const auto parsed = LoquoTest::parsedFromXml<Content>(u"<content creator='initiator' disposition='early-session' name='a' senders='both'/>"_s);
    QCOMPARE(parsed.senders(), u"both"_s);
    QCOMPARE(contentXml(parsed), u"<content creator=\"initiator\" disposition=\"early-session\" name=\"a\" senders=\"both\"/>"_s);
}

void tst_LoquoJingleIq::contentDescriptionPart()
{
    // A namespace is enough for the description to be written.
    const auto audio = LoquoTest::parsedFromXml<Content>(
        u"<content creator='initiator' name='voice'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'/></content>"_s);
    // There are no payload types here, so the description is written on the strength of its
    // namespace.
    QCOMPARE(contentXml(audio),
             u"<content creator=\"initiator\" name=\"voice\"><description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"audio\"/></content>"_s);

    // An SSRC alone is not.
    auto content = namedContent();
    // These setters do not give the description a namespace, so neither the SSRC nor the media
    // type appears in the XML.
    content.setDescriptionSsrc(1234);
    content.setDescriptionMedia(u"audio"_s);
    QCOMPARE(contentXml(content), u"<content creator=\"initiator\" name=\"voice\"/>"_s);
}

void tst_LoquoJingleIq::contentReadsRtpNamespaceWithPayloadTypes()
{
    const auto content = LoquoTest::parsedFromXml<Content>(
        u"<content creator='initiator' name='voice'><description xmlns='urn:example' media='audio' ssrc='4294967296'>"
        "<payload-type id='0' name='PCMU'/></description></content>"_s);
    // The element said "urn:example", yet the content reports the RTP namespace because payload
    // types were read. A description parsed by itself keeps its own namespace in the same case, so
    // the two ways of reading are not interchangeable.
    QCOMPARE(content.description().type(), u"urn:xmpp:jingle:apps:rtp:1"_s);
    QCOMPARE(content.payloadTypes().size(), 1);
    // Beyond 32 bits: no SSRC rather than its low bits.
    QCOMPARE(content.descriptionSsrc(), 0u);
}

void tst_LoquoJingleIq::contentKeepsFirstEncryption()
{
    // The first encryption element is skipped for its foreign namespace. The other two inherit the
    // RTP namespace from the description, and of these the earlier one wins, so suite "A" is kept
    // and "B" is ignored.
    const auto content = LoquoTest::parsedFromXml<Content>(
        u"<content creator='initiator' name='voice'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'>"
        "<encryption xmlns='urn:example'><crypto crypto-suite='C' key-params='k0' tag='0'/></encryption>"
        "<encryption><crypto crypto-suite='A' key-params='k1' tag='1'/></encryption>"
        "<encryption><crypto crypto-suite='B' key-params='k2' tag='2'/></encryption>"
        "</description></content>"_s);
    QVERIFY(content.rtpEncryption());
    // The crypto elements of several encryption elements are not merged, so the count stays at
    // one.
    QCOMPARE(content.rtpEncryption()->cryptoElements().size(), 1);
    QCOMPARE(content.rtpEncryption()->cryptoElements().constFirst().cryptoSuite(), u"A"_s);
}

void tst_LoquoJingleIq::contentRtpProperties()
{
    // Every RTP property, in the order the writer puts them.
    const auto xml =
        u"<content creator=\"initiator\" name=\"webcam\" senders=\"both\">"
        "<description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"video\" ssrc=\"3996291052\">"
        "<rtcp-mux/>"
        "<encryption xmlns=\"urn:xmpp:jingle:apps:rtp:1\" required=\"1\"><crypto tag=\"1\" crypto-suite=\"AES_CM_128_HMAC_SHA1_80\" key-params=\"inline:abc\"/></encryption>"
        "<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"nack\"/>"
        "<rtcp-fb-trr-int xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" value=\"100\"/>"
        "<rtp-hdrext xmlns=\"urn:xmpp:jingle:apps:rtp:rtp-hdrext:0\" id=\"1\" uri=\"urn:ietf:params:rtp-hdrext:toffset\"/>"
        "<rtp-hdrext xmlns=\"urn:xmpp:jingle:apps:rtp:rtp-hdrext:0\" id=\"2\" uri=\"http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\" senders=\"initiator\"/>"
        "<extmap-allow-mixed xmlns=\"urn:xmpp:jingle:apps:rtp:rtp-hdrext:0\"/>"
        "<payload-type id=\"96\" name=\"VP8\" clockrate=\"90000\">"
        "<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"ccm\" subtype=\"fir\"/>"
        "</payload-type>"
        "</description>"
        "</content>"_s;
    // The input uses the writer's own quoting, spacing and order, which lets the last check
    // compare plain strings instead of DOM trees.
    const auto content = LoquoTest::parsedFromXml<Content>(xml);
    QVERIFY(content.isRtpMultiplexingSupported());
    QVERIFY(content.rtpEncryption());
    // The attribute value "1" counts as true and is also the form that is written.
    QVERIFY(content.rtpEncryption()->isRequired());
    // There are two rtcp-fb elements in the XML, but one sits inside the payload type. The
    // description must count its direct children and not search deeper.
    QCOMPARE(content.rtpFeedbackProperties().size(), 1);
    QCOMPARE(content.rtpFeedbackIntervals().size(), 1);
    QCOMPARE(content.rtpHeaderExtensionProperties().size(), 2);
    // The first extension has no senders attribute. The second has one, so it is the one that
    // shows the value being read.
    QCOMPARE(content.rtpHeaderExtensionProperties().at(1).senders(), LoquoJingleRtpHeaderExtensionProperty::Senders::Initiator);
    QVERIFY(content.isRtpHeaderExtensionMixingAllowed());
    QCOMPARE(content.descriptionSsrc(), 3996291052u);
    // The payload type's own feedback is not the description's.
    QCOMPARE(content.payloadTypes().constFirst().rtpFeedbackProperties().size(), 1);
    // Any change to the order or the namespaces in the writer shows up here, since the strings
    // must match exactly.
    QCOMPARE(contentXml(content), xml);
}

void tst_LoquoJingleIq::contentTransportPart()
{
    auto content = namedContent();
    // The user name is stored but does not set a namespace for the transport.
    content.setTransportUser(u"8hhy"_s);
    // Credentials without a transport namespace or candidates write no transport.
    QCOMPARE(contentXml(content), u"<content creator=\"initiator\" name=\"voice\"/>"_s);

    LoquoJingleCandidate candidate;
    candidate.setComponent(1);
    candidate.setHost(QHostAddress(u"10.0.1.1"_s));
    candidate.setPort(8998);
    // Adding a candidate supplies the ICE-UDP namespace, so the transport is now written and the
    // user name stored earlier comes out with it as ufrag.
    content.addTransportCandidate(candidate);
    // The match ends right after the candidate's tag name, so the candidate's own attributes are
    // not fixed by this test.
    QVERIFY(contentXml(content).contains(u"<transport xmlns=\"urn:xmpp:jingle:transports:ice-udp:1\" ufrag=\"8hhy\"><candidate "));

    // An empty list takes the namespace away again, so the transport disappears although the user
    // name is still set.
    content.setTransportCandidates({});
    QCOMPARE(contentXml(content), u"<content creator=\"initiator\" name=\"voice\"/>"_s);

    // Another transport keeps its namespace.
    const auto other = LoquoTest::parsedFromXml<Content>(
        u"<content creator=\"initiator\" name=\"file\"><transport xmlns=\"urn:xmpp:jingle:transports:ibb:1\"/></content>"_s);
    QCOMPARE(contentXml(other), u"<content creator=\"initiator\" name=\"file\"><transport xmlns=\"urn:xmpp:jingle:transports:ibb:1\"/></content>"_s);
}

void tst_LoquoJingleIq::contentFingerprint_data()
{
    QTest::addColumn<QString>("fingerprint");
    QTest::addColumn<QByteArray>("bytes");
    // The whole transport element expected on writing, since in one row the fingerprint is missing
    // from it.
    QTest::addColumn<QString>("transport");

    // Shared by the rows that write a fingerprint. The last row needs the self-closing form
    // instead.
    const auto header = u"<transport xmlns=\"urn:xmpp:jingle:transports:ice-udp:1\">"_s;
    // Hex digits are read in either case and written in upper case: "0a:Bc:fF" gives the bytes 0A,
    // BC and FF and comes back as "0A:BC:FF".
    QTest::newRow("mixed-case") << u"<fingerprint xmlns='urn:xmpp:jingle:apps:dtls:0' hash='sha-1' setup='active'>0a:Bc:fF</fingerprint>"_s
                                << QByteArray::fromHex("0abcff")
                                << header + u"<fingerprint xmlns=\"urn:xmpp:jingle:apps:dtls:0\" hash=\"sha-1\" setup=\"active\">0A:BC:FF</fingerprint></transport>"_s;
    // A missing setup does not hold the fingerprint back. It is written as an empty attribute.
    QTest::newRow("empty-setup") << u"<fingerprint xmlns='urn:xmpp:jingle:apps:dtls:0' hash='sha-256'>01:02</fingerprint>"_s
                                 << QByteArray::fromHex("0102")
                                 << header + u"<fingerprint xmlns=\"urn:xmpp:jingle:apps:dtls:0\" hash=\"sha-256\" setup=\"\">01:02</fingerprint></transport>"_s;
    // Without a hash name the bytes are still read and can be queried, but the writer leaves the
    // fingerprint out, so this one does not survive a round trip.
    QTest::newRow("without-hash") << u"<fingerprint xmlns='urn:xmpp:jingle:apps:dtls:0' setup='active'>01:02</fingerprint>"_s
                                  << QByteArray::fromHex("0102") << u"<transport xmlns=\"urn:xmpp:jingle:transports:ice-udp:1\"/>"_s;
}

void tst_LoquoJingleIq::contentFingerprint()
{
    QFETCH(QString, fingerprint);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, transport);

    // The transport states its namespace itself, so it is written back even when it has no
    // fingerprint, candidates or credentials.
    const auto content = LoquoTest::parsedFromXml<Content>(
        u"<content creator='initiator' name='voice'><transport xmlns='urn:xmpp:jingle:transports:ice-udp:1'>%1</transport></content>"_s.arg(fingerprint));
    QCOMPARE(content.transportFingerprint(), bytes);
    QCOMPARE(contentXml(content), u"<content creator=\"initiator\" name=\"voice\">%1</content>"_s.arg(transport));
}

void tst_LoquoJingleIq::contentCopiesAreIndependent()
{
    auto original = namedContent();
    original.addPayloadType(LoquoJinglePayloadType());
    // The copy is taken while the original has one payload type and no transport user. The two
    // changes that follow touch the description and the transport, so both parts are checked for
    // independence.
    const auto copy = original;
    original.setPayloadTypes({});
    original.setTransportUser(u"u"_s);
    QCOMPARE(copy.payloadTypes().size(), 1);
    QVERIFY(copy.transportUser().isEmpty());
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below has to
// stay, because the class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_LoquoJingleIq)
#include "tst_loquojingleiq.moc"
