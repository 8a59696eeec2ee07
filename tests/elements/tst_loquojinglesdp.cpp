// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquojingle_p.h"
#include "loquojingleiq.h"

#include <QtNetwork/QHostAddress>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

using Content = LoquoJingleIq::Content;

namespace {

using Parameters = QMap<QString, QString>;

// The raw 32 bytes, the form the fingerprint setter takes and the getter returns. The SDP texts
// below spell the same bytes as upper-case hex pairs joined by colons, so a change here has to be
// repeated in each of them.
const auto fingerprintSha256 = QByteArray::fromHex("021ACC5427ABEB9C533F3E4B652E7D463F5442CD54F17A03A27DF9B07F4619B2");

// Builds a UDP candidate from the values that matter to a test. The generation is left at its
// default, which the SDP writer prints as "generation 0".
LoquoJingleCandidate makeCandidate(LoquoJingleCandidate::Type type, int priority, const QString &host, quint16 port, int component = 1)
{
    LoquoJingleCandidate candidate;
    // The foundation follows from the priority: 2130706431 gives "431" and 1000 gives "0". Tests
    // that compare whole candidate lines therefore set their own foundation afterwards.
    candidate.setFoundation(QString::number(priority % 1000));
    candidate.setComponent(component);
    candidate.setProtocol(u"udp"_s);
    candidate.setPriority(priority);
    // QHostAddress parses literal addresses only and looks up no names, so a host that is not an
    // IPv4 or IPv6 literal would give a null address.
    candidate.setHost(QHostAddress(host));
    candidate.setPort(port);
    candidate.setType(type);
    return candidate;
}

// The smallest starting point: only the media is set, so a test that adds candidates or payload
// types sees nothing else in the SDP but the m= and c= lines.
Content audioContent()
{
    Content content;
    content.setDescriptionMedia(u"audio"_s);
    return content;
}

// Puts a text from the peer into one field of a content.
using Inject = std::function<void(Content &, const QString &)>;

// One Opus payload type, one host candidate and the ICE and DTLS values, as in a browser's offer.
Content opusContent()
{
    auto content = audioContent();
    LoquoJinglePayloadType opus;
    opus.setId(111);
    opus.setName(u"opus"_s);
    opus.setClockrate(48000);
    opus.setChannels(2);
    // Parameters is a QMap, which iterates in key order. The fmtp line therefore reads
    // "minptime=10; useinbandfec=1" although useinbandfec is listed first here.
    opus.setParameters({{u"useinbandfec"_s, u"1"_s}, {u"minptime"_s, u"10"_s}});
    content.addPayloadType(opus);
    auto candidate = makeCandidate(LoquoJingleCandidate::HostType, 2130706431, u"192.0.2.1"_s, 50000);
    // Replaces the "431" that makeCandidate derived from the priority, so that the line starts
    // with "a=candidate:1".
    candidate.setFoundation(u"1"_s);
    content.addTransportCandidate(candidate);
    content.setTransportUser(u"8hhy"_s);
    content.setTransportPassword(u"asd88fgpdd777uzjYhagZg"_s);
    content.setTransportFingerprintHash(u"sha-256"_s);
    content.setTransportFingerprint(fingerprintSha256);
    content.setTransportFingerprintSetup(u"actpass"_s);
    return content;
}

// Every field that reaches an SDP line as text: the Opus content with telephone events and a
// second candidate; fullContentLines are the lines it gives.
Content fullContent()
{
    auto content = opusContent();
    LoquoJinglePayloadType events;
    events.setId(101);
    events.setName(u"telephone-event"_s);
    events.setClockrate(8000);
    // For telephone-event the value under the key "events" is written bare, as "a=fmtp:101 0-15",
    // not as a key=value pair.
    events.setParameters({{u"events"_s, u"0-15"_s}});
    content.addPayloadType(events);
    // Its priority of 1000 is far below the first candidate's 2130706431, so the m= and c= lines
    // normally name the first one. When the first is left out, this one takes over with port 50002
    // and 192.0.2.2.
    auto second = makeCandidate(LoquoJingleCandidate::HostType, 1000, u"192.0.2.2"_s, 50002);
    second.setFoundation(u"2"_s);
    content.addTransportCandidate(second);
    return content;
}

// The positions matter: lineBreaksLeftOut_data() replaces or drops lines by their index here, from
// 0 for the m= line to 11 for the setup line. Adding or moving a line means adjusting those
// indexes.
const QStringList fullContentLines = {
    u"m=audio 50000 RTP/AVP 111 101"_s,
    u"c=IN IP4 192.0.2.1"_s,
    u"a=rtpmap:111 opus/48000/2"_s,
    u"a=fmtp:111 minptime=10; useinbandfec=1"_s,
    u"a=rtpmap:101 telephone-event/8000"_s,
    u"a=fmtp:101 0-15"_s,
    u"a=candidate:1 1 udp 2130706431 192.0.2.1 50000 typ host generation 0"_s,
    u"a=candidate:2 1 udp 1000 192.0.2.2 50002 typ host generation 0"_s,
    u"a=ice-ufrag:8hhy"_s,
    u"a=ice-pwd:asd88fgpdd777uzjYhagZg"_s,
    u"a=fingerprint:sha-256 02:1A:CC:54:27:AB:EB:9C:53:3F:3E:4B:65:2E:7D:46:3F:54:42:CD:54:F1:7A:03:A2:7D:F9:B0:7F:46:19:B2"_s,
    u"a=setup:actpass"_s,
};

} // namespace

// Lets QTest store the function in a data column and QFETCH read it back. The macro specialises a
// Qt template, so it has to stand at global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Inject)

class tst_LoquoJingleSdp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order of declaration. A slot with a partner of the same name
    // plus _data runs once for each row that the partner adds, so the two names must stay in step.
    void opusOffer();
    void lineEnds();
    void mediaLine_data();
    void mediaLine();
    void candidateLines_data();
    void candidateLines();
    void failingLines_data();
    void failingLines();
    void failureKeepsEarlierCandidates();
    void formatParameters_data();
    void formatParameters();
    void rtpmap_data();
    void rtpmap();
    void ssrc_data();
    void ssrc();
    void withoutCandidates();
    void defaultCandidate();
    void payloadTypeLines();
    void candidateOrderIsStrictWeak();
    void lineBreaksLeftOut_data();
    void lineBreaksLeftOut();
};

// Goes round the full circle: write a content, read the text into a fresh content, compare field
// by field, then write again. The field checks show where a value was lost, the final text shows
// that nothing else changed.
void tst_LoquoJingleSdp::opusOffer()
{
    const auto content = opusContent();
    const auto opus = content.payloadTypes().constFirst();

    // Both the expected output and the input of the parser, so a change in the line order or
    // spacing breaks the first comparison before anything is parsed.
    const auto sdp = u"m=audio 50000 RTP/AVP 111\r\n"
                     "c=IN IP4 192.0.2.1\r\n"
                     "a=rtpmap:111 opus/48000/2\r\n"
                     "a=fmtp:111 minptime=10; useinbandfec=1\r\n"
                     "a=candidate:1 1 udp 2130706431 192.0.2.1 50000 typ host generation 0\r\n"
                     "a=ice-ufrag:8hhy\r\n"
                     "a=ice-pwd:asd88fgpdd777uzjYhagZg\r\n"
                     "a=fingerprint:sha-256 02:1A:CC:54:27:AB:EB:9C:53:3F:3E:4B:65:2E:7D:46:3F:54:42:CD:54:F1:7A:03:A2:7D:F9:B0:7F:46:19:B2\r\n"
                     "a=setup:actpass\r\n"_s;
    QCOMPARE(content.toSdp(), sdp);

    Content parsed;
    QVERIFY(parsed.parseSdp(sdp));
    QCOMPARE(parsed.descriptionMedia(), u"audio"_s);
    // The namespace does not occur in the SDP. The parser sets it once it has found payload types;
    // mediaLine() covers the case without them.
    QCOMPARE(parsed.description().type(), u"urn:xmpp:jingle:apps:rtp:1"_s);
    QCOMPARE(parsed.payloadTypes().size(), 1);
    const auto payloadType = parsed.payloadTypes().constFirst();
    QCOMPARE(payloadType.id(), 111);
    QCOMPARE(payloadType.name(), u"opus"_s);
    QCOMPARE(payloadType.clockrate(), 48000u);
    QCOMPARE(payloadType.channels(), 2);
    // Compares maps, so the order of the parameters in the fmtp line plays no part.
    QCOMPARE(payloadType.parameters(), opus.parameters());
    QCOMPARE(parsed.transportCandidates().size(), 1);
    const auto parsedCandidate = parsed.transportCandidates().constFirst();
    QCOMPARE(parsedCandidate.foundation(), u"1"_s);
    QCOMPARE(parsedCandidate.component(), 1);
    QCOMPARE(parsedCandidate.protocol(), u"udp"_s);
    QCOMPARE(parsedCandidate.priority(), 2130706431);
    QCOMPARE(parsedCandidate.host(), QHostAddress(u"192.0.2.1"_s));
    QCOMPARE(parsedCandidate.port(), 50000);
    QCOMPARE(parsedCandidate.type(), LoquoJingleCandidate::HostType);
    QCOMPARE(parsedCandidate.generation(), 0);
    QCOMPARE(parsed.transportUser(), u"8hhy"_s);
    QCOMPARE(parsed.transportPassword(), u"asd88fgpdd777uzjYhagZg"_s);
    QCOMPARE(parsed.transportFingerprintHash(), u"sha-256"_s);
    // The colon-separated hex text has to come back as raw bytes, equal to what was set.
    QCOMPARE(parsed.transportFingerprint(), fingerprintSha256);
    QCOMPARE(parsed.transportFingerprintSetup(), u"actpass"_s);
    QCOMPARE(parsed.toSdp(), sdp);
}

void tst_LoquoJingleSdp::lineEnds()
{
    // A whole offer as media engines write it: the session lines and unknown attributes are
    // ignored, CRLF and LF read the same.
    const auto sdp = u"v=0\n"
                     "o=- 4611731400430051336 2 IN IP4 127.0.0.1\n"
                     "s=-\n"
                     "t=0 0\n"
                     "\n"
                     "m=audio 9 UDP/TLS/RTP/SAVPF 111 0\n"
                     "c=IN IP4 0.0.0.0\n"
                     "a=rtcp:9 IN IP4 0.0.0.0\n"
                     "a=ice-ufrag:EEtu\n"
                     "a=ice-pwd:x9cml/YzichV2+XlhiMu8g\n"
                     "a=ice-options:trickle\n"
                     "a=fingerprint:sha-256 02:1A:CC:54:27:AB:EB:9C:53:3F:3E:4B:65:2E:7D:46:3F:54:42:CD:54:F1:7A:03:A2:7D:F9:B0:7F:46:19:B2\n"
                     "a=setup:actpass\n"
                     "a=mid:0\n"
                     "a=sendrecv\n"
                     "a=rtcp-mux\n"
                     "a=rtpmap:111 opus/48000/2\n"
                     "a=rtcp-fb:111 transport-cc\n"
                     "a=fmtp:111 minptime=10;useinbandfec=1\n"
                     "a=rtpmap:0 PCMU/8000\n"
                     "a=ssrc:3996291052 cname:Xu1v\n"_s;
    // Deriving the second text from the first keeps the two identical except for the line ends,
    // including the blank line between the session and the media part.
    QString crlf = sdp;
    crlf.replace(u"\n"_s, u"\r\n"_s);

    // A new content for each text, as parsing adds to what a content already holds.
    for (const auto &text : {sdp, crlf}) {
        Content content;
        QVERIFY(content.parseSdp(text));
        QCOMPARE(content.descriptionMedia(), u"audio"_s);
        // This value is above 2147483647, the largest signed 32-bit number, so it only survives if
        // it is read as unsigned.
        QCOMPARE(content.descriptionSsrc(), 3996291052u);
        QCOMPARE(content.transportUser(), u"EEtu"_s);
        QCOMPARE(content.transportPassword(), u"x9cml/YzichV2+XlhiMu8g"_s);
        QCOMPARE(content.transportFingerprint(), fingerprintSha256);
        QCOMPARE(content.payloadTypes().size(), 2);
        // The fmtp line here has no space after the semicolon, while toSdp() writes one; both
        // forms must be read.
        QCOMPARE(content.payloadTypes().at(0).parameters().value(u"useinbandfec"_s), u"1"_s);
        QCOMPARE(content.payloadTypes().at(1).name(), u"PCMU"_s);
        QCOMPARE(content.payloadTypes().at(1).clockrate(), 8000u);
        // "PCMU/8000" names no channel count, which means one channel.
        QCOMPARE(content.payloadTypes().at(1).channels(), 1);
    }
}

// Each row gives the text, the media expected and the payload type numbers in the order of the m=
// line. In the out-of-range row, 352 is 2 * 128 + 96, so keeping only 7 bits would wrongly yield a
// second 96.
void tst_LoquoJingleSdp::mediaLine_data()
{
    QTest::addColumn<QString>("sdp");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QList<int>>("ids");

    // The "x" is no number and is skipped without failing the line; the 8 after it is still read.
    QTest::newRow("profile-not-examined") << u"m=audio 9 UDP/TLS/RTP/SAVPF 111 0 x 8\r\n"_s << u"audio"_s << QList {111, 0, 8};
    // Three fields are enough for an m= line, even with no payload type after the profile. One
    // field fewer fails, see failingLines_data().
    QTest::newRow("no-payload-types") << u"m=video 9 RTP/AVP\r\n"_s << u"video"_s << QList<int>();
    // RTP payload types have 7 bits: larger numbers are no payload types, not their low bits.
    QTest::newRow("out-of-range-ids") << u"m=audio 9 RTP/AVP 96 128 352 -1\r\n"_s << u"audio"_s << QList {96};
    // A content describes one media, so two m= lines share it: the later media name replaces the
    // earlier one, while the payload types of both are collected.
    QTest::newRow("two-media-lines") << u"m=audio 9 RTP/AVP 0\r\nm=video 9 RTP/AVP 96\r\n"_s << u"video"_s << QList {0, 96};
}

void tst_LoquoJingleSdp::mediaLine()
{
    QFETCH(QString, sdp);
    QFETCH(QString, media);
    QFETCH(QList<int>, ids);

    Content content;
    QVERIFY(content.parseSdp(sdp));
    QCOMPARE(content.descriptionMedia(), media);
    QList<int> parsedIds;
    for (const auto &payloadType : content.payloadTypes())
        parsedIds.append(payloadType.id());
    QCOMPARE(parsedIds, ids);
    // Without payload types the description type stays empty, so a bare m= line does not turn the
    // content into an RTP description.
    QCOMPARE(content.description().type(), ids.isEmpty() ? QString() : u"urn:xmpp:jingle:apps:rtp:1"_s);
}

// The fields after the type are read as key and value pairs. The rows cover unknown keys, a
// missing value, missing optional fields and a port that does not fit.
void tst_LoquoJingleSdp::candidateLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<LoquoJingleCandidate::Type>("type");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("generation");

    // Only "generation" is taken from the pairs; raddr, rport, ufrag and the network keys are
    // passed over wherever they stand.
    QTest::newRow("srflx-with-raddr-rport")
        << u"a=candidate:842163049 1 udp 1677729535 203.0.113.7 54400 typ srflx raddr 192.168.1.2 rport 54400 generation 0 ufrag EEtu network-id 3 network-cost 10"_s
        << LoquoJingleCandidate::ServerReflexiveType << u"udp"_s << u"203.0.113.7"_s << 54400 << 1677729535 << 0;
    // The protocol is written in capitals but expected in lower case. The generation is 2 here, so
    // a parser that just kept the default of 0 would fail.
    QTest::newRow("tcp-with-tcptype")
        << u"a=candidate:1 1 TCP 1518280447 192.168.1.2 9 typ host tcptype active generation 2"_s
        << LoquoJingleCandidate::HostType << u"tcp"_s << u"192.168.1.2"_s << 9 << 1518280447 << 2;
    // An IPv6 host contains colons itself, so the line cannot simply be split at every colon. With
    // no generation given, 0 is expected.
    QTest::newRow("relay-ipv6")
        << u"a=candidate:3 1 udp 41885439 2001:db8::5 3478 typ relay raddr 2001:db8::1 rport 50000"_s
        << LoquoJingleCandidate::RelayedType << u"udp"_s << u"2001:db8::5"_s << 3478 << 41885439 << 0;
    // Six fields are the minimum. Without "typ" the candidate counts as a host candidate.
    QTest::newRow("six-fields") << u"a=candidate:1 1 udp 2130706431 10.0.1.1 8998"_s
                                << LoquoJingleCandidate::HostType << u"udp"_s << u"10.0.1.1"_s << 8998 << 2130706431 << 0;
    // A key at the very end has no value to go with it; it is ignored and the generation stays 0,
    // rather than the line failing or the parser reading past the last field.
    QTest::newRow("trailing-key-without-value") << u"a=candidate:1 2 udp 5 10.0.1.1 8998 typ prflx generation"_s
                                                << LoquoJingleCandidate::PeerReflexiveType << u"udp"_s << u"10.0.1.1"_s << 8998 << 5 << 0;
    // Beyond 16 bits the port is invalid (0), not its low bits.
    QTest::newRow("port-out-of-range") << u"a=candidate:1 1 udp 5 10.0.1.1 74534 typ host"_s
                                       << LoquoJingleCandidate::HostType << u"udp"_s << u"10.0.1.1"_s << 0 << 5 << 0;
}

void tst_LoquoJingleSdp::candidateLines()
{
    QFETCH(QString, line);
    QFETCH(LoquoJingleCandidate::Type, type);
    QFETCH(QString, protocol);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, priority);
    QFETCH(int, generation);

    Content content;
    QVERIFY(content.parseSdp(line + u"\r\n"_s));
    QCOMPARE(content.transportCandidates().size(), 1);
    const auto candidate = content.transportCandidates().constFirst();
    QCOMPARE(candidate.type(), type);
    QCOMPARE(candidate.protocol(), protocol);
    QCOMPARE(candidate.host(), QHostAddress(host));
    // The cast matches the int column. For the out-of-range row, 74534 must give 0; its low 16
    // bits would be 8998 (74534 - 65536), a plausible but wrong port.
    QCOMPARE(int(candidate.port()), port);
    QCOMPARE(candidate.priority(), priority);
    QCOMPARE(candidate.generation(), generation);
    // Each parsed candidate is written back as one line, also the one with port 0 and the one of
    // component 2, although neither is a usual choice for the m= line.
    QCOMPARE(content.toSdp().count(u"a=candidate:"_s), 1);
}

// Each row is one line that makes parseSdp() return false, with the warnings it must log. The
// quoted text in a warning is the whole line without its line end.
void tst_LoquoJingleSdp::failingLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("short-media") << u"m=audio 9"_s << QStringList {u"Could not parse media \"m=audio 9\""_s};
    // Two warnings come from one line: the type is rejected first, then the candidate as a whole.
    // Unlike unknown keys, an unknown type is an error.
    QTest::newRow("unknown-candidate-type")
        << u"a=candidate:1 1 udp 5 10.0.1.1 8998 typ turn"_s
        << QStringList {u"Unknown candidate type \"turn\""_s, u"Could not parse candidate \"a=candidate:1 1 udp 5 10.0.1.1 8998 typ turn\""_s};
    // One field short of the six that candidateLines_data() shows to be enough: the port is
    // missing.
    QTest::newRow("candidate-five-fields") << u"a=candidate:1 1 udp 5 10.0.1.1"_s
                                           << QStringList {u"Could not parse candidate \"a=candidate:1 1 udp 5 10.0.1.1\""_s};
    QTest::newRow("candidate-without-colon") << u"a=candidate"_s << QStringList {u"Could not parse candidate \"a=candidate\""_s};
    QTest::newRow("fmtp-without-space") << u"a=fmtp:111"_s << QStringList {u"Could not parse payload parameters \"a=fmtp:111\""_s};
}

void tst_LoquoJingleSdp::failingLines()
{
    QFETCH(QString, line);
    QFETCH(QStringList, warnings);

    // ignoreMessage() does more than silence the output: the test fails if an announced message
    // does not appear, so this also checks the texts.
    for (const auto &warning : std::as_const(warnings))
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    Content content;
    // The failing line stands between two valid ones. The m= line before it announces payload type
    // 111, and the ufrag after it would set the user to "late" if reading went on.
    QVERIFY(!content.parseSdp(u"m=audio 9 RTP/AVP 111\r\n"_s + line + u"\r\na=ice-ufrag:late\r\n"_s));
    // The payload types are not set, and reading stopped at the failing line.
    QVERIFY(content.payloadTypes().isEmpty());
    QVERIFY(content.transportUser().isEmpty());
}

// A failed parse is not rolled back. Candidates are added to the content as their lines are read,
// but payload types only at the end of a successful parse, so a caller that gets false may hold a
// partly filled content.
void tst_LoquoJingleSdp::failureKeepsEarlierCandidates()
{
    QTest::ignoreMessage(QtWarningMsg, "Could not parse media \"m=audio\"");
    Content content;
    QVERIFY(!content.parseSdp(u"m=audio 9 RTP/AVP 0\na=candidate:1 1 udp 5 10.0.1.1 8998 typ host\nm=audio\n"_s));
    QCOMPARE(content.transportCandidates().size(), 1);
    QVERIFY(content.payloadTypes().isEmpty());
}

// An fmtp line is applied to a payload type that the m= line has announced, and how its value is
// read depends on the name known at that point.
void tst_LoquoJingleSdp::formatParameters_data()
{
    QTest::addColumn<QString>("sdp");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Parameters>("parameters");

    // Pairs are separated by a semicolon, with or without a space after it; the space must not end
    // up in the key "profile-level-id".
    QTest::newRow("key-value-pairs") << u"m=video 9 RTP/AVP 102\na=rtpmap:102 H264/90000\na=fmtp:102 level-asymmetry-allowed=1;packetization-mode=1; profile-level-id=42001f\n"_s
                                     << u"H264"_s
                                     << Parameters {{u"level-asymmetry-allowed"_s, u"1"_s}, {u"packetization-mode"_s, u"1"_s}, {u"profile-level-id"_s, u"42001f"_s}};
    // A piece needs exactly one "=": "flag" has none and "b=2=3" has two, so only a=1 remains.
    // With no rtpmap line the name stays empty.
    QTest::newRow("pieces-without-value-skipped") << u"m=audio 9 RTP/AVP 96\na=fmtp:96 a=1;flag;b=2=3\n"_s << QString()
                                                  << Parameters {{u"a"_s, u"1"_s}};
    // Once the name is known to be telephone-event, the whole value "0-15" is stored under the key
    // "events", the reverse of what toSdp() writes.
    QTest::newRow("telephone-event") << u"m=audio 9 RTP/AVP 101\na=rtpmap:101 telephone-event/8000\na=fmtp:101 0-15\n"_s
                                     << u"telephone-event"_s << Parameters {{u"events"_s, u"0-15"_s}};
    // Before its rtpmap line the payload type has no name yet, so the events read as pairs.
    QTest::newRow("telephone-event-fmtp-first") << u"m=audio 9 RTP/AVP 101\na=fmtp:101 0-15\na=rtpmap:101 telephone-event/8000\n"_s
                                                << u"telephone-event"_s << Parameters();
    // The m= line lists only 0, so the parameters for 96 are dropped. The parse still succeeds and
    // no payload type is created for 96.
    QTest::newRow("unannounced-id") << u"m=audio 9 RTP/AVP 0\na=fmtp:96 a=1\n"_s << QString() << Parameters();
}

void tst_LoquoJingleSdp::formatParameters()
{
    QFETCH(QString, sdp);
    QFETCH(QString, name);
    QFETCH(Parameters, parameters);

    Content content;
    QVERIFY(content.parseSdp(sdp));
    QCOMPARE(content.payloadTypes().size(), 1);
    QCOMPARE(content.payloadTypes().constFirst().name(), name);
    QCOMPARE(content.payloadTypes().constFirst().parameters(), parameters);
}

// The value is what follows "a=rtpmap:". A payload type that no valid rtpmap line describes keeps
// its defaults: empty name, clock rate 0 and one channel.
void tst_LoquoJingleSdp::rtpmap_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("clockrate");
    QTest::addColumn<int>("channels");

    QTest::newRow("codec-rate-channels") << u"96 opus/480/2"_s << u"opus"_s << 480u << 2;
    QTest::newRow("codec-rate") << u"96 VP8/90000"_s << u"VP8"_s << 90000u << 1;
    // The clock rate may be missing too; it then reads as 0.
    QTest::newRow("codec-only") << u"96 red"_s << u"red"_s << 0u << 1;
    // A channel count that is present but unreadable gives 0, not the default of 1 that applies
    // when it is absent.
    QTest::newRow("channels-not-a-number") << u"96 opus/48000/stereo"_s << u"opus"_s << 48000u << 0;
    // After the number only one piece may follow. The extra word makes the parser ignore the line
    // as a whole, so even the name stays empty, yet the parse succeeds.
    QTest::newRow("three-pieces-ignored") << u"96 opus/48000/2 extra"_s << QString() << 0u << 1;
    QTest::newRow("id-not-a-number-ignored") << u"x opus/48000/2"_s << QString() << 0u << 1;
}

void tst_LoquoJingleSdp::rtpmap()
{
    QFETCH(QString, value);
    QFETCH(QString, name);
    QFETCH(quint32, clockrate);
    QFETCH(int, channels);

    Content content;
    // The m= line has to come first, as an rtpmap line describes a payload type that is already
    // announced.
    QVERIFY(content.parseSdp(u"m=audio 9 RTP/AVP 96\r\na=rtpmap:%1\r\n"_s.arg(value)));
    const auto payloadType = content.payloadTypes().constFirst();
    QCOMPARE(payloadType.name(), name);
    QCOMPARE(payloadType.clockrate(), clockrate);
    QCOMPARE(int(payloadType.channels()), channels);
}

void tst_LoquoJingleSdp::ssrc_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<quint32>("ssrc");

    QTest::newRow("with-attribute") << u"777 cname:x"_s << 777u;
    // The largest 32-bit value, 2^32 - 1, is still valid. The next row's 4294967297 is 2^32 + 1,
    // whose low bits would give 1.
    QTest::newRow("alone") << u"4294967295"_s << 4294967295u;
    // Beyond 32 bits the SSRC is invalid (none), not its low bits.
    QTest::newRow("beyond-32-bits") << u"4294967297 cname:x"_s << 0u;
    QTest::newRow("not-a-number") << u"abc"_s << 0u;
}

void tst_LoquoJingleSdp::ssrc()
{
    QFETCH(QString, value);
    QFETCH(quint32, ssrc);

    Content content;
    // An ssrc line is read without any m= line before it, and an unreadable value does not fail
    // the parse: it leaves the SSRC at 0.
    QVERIFY(content.parseSdp(u"a=ssrc:%1\r\n"_s.arg(value)));
    QCOMPARE(content.descriptionSsrc(), ssrc);
}

void tst_LoquoJingleSdp::withoutCandidates()
{
    // Taking the text from Qt keeps the test independent of how Qt spells its wildcard address.
    const auto any = QHostAddress(QHostAddress::Any).toString();
    QCOMPARE(audioContent().toSdp(), u"m=audio 0 RTP/AVP\r\nc=IN IP4 %1\r\n"_s.arg(any));

    // Candidates of component 2 only are no default either.
    auto content = audioContent();
    // The candidate has a valid port, but only component 1 can supply the m= and c= lines, so
    // these keep port 0. Its own candidate line follows them, hence the check of the start only.
    content.addTransportCandidate(makeCandidate(LoquoJingleCandidate::HostType, 10, u"10.0.1.1"_s, 8999, 2));
    QVERIFY(content.toSdp().startsWith(u"m=audio 0 RTP/AVP\r\nc=IN IP4 %1\r\n"_s.arg(any)));
}

// The m= and c= lines name a single candidate. It is picked by the order that
// candidateOrderIsStrictWeak() tests, without touching the stored list.
void tst_LoquoJingleSdp::defaultCandidate()
{
    auto content = audioContent();
    content.addTransportCandidate(makeCandidate(LoquoJingleCandidate::HostType, 2130706431, u"10.0.1.1"_s, 8998));
    content.addTransportCandidate(makeCandidate(LoquoJingleCandidate::RelayedType, 41885439, u"198.51.100.9"_s, 3478));
    // Its priority of 1694498815 is lower than the host candidate's 2130706431, so it can only win
    // through its type. Its IPv6 address also has to turn the c= line into "IN IP6".
    content.addTransportCandidate(makeCandidate(LoquoJingleCandidate::ServerReflexiveType, 1694498815, u"2001:db8::7"_s, 45664));

    // The server-reflexive candidate is the default; the candidate lines keep their order.
    const auto sdp = content.toSdp();
    QVERIFY2(sdp.startsWith(u"m=audio 45664 RTP/AVP\r\nc=IN IP6 2001:db8::7\r\n"_s), qPrintable(sdp));
    const auto host = sdp.indexOf(u"10.0.1.1 8998 typ host"_s);
    const auto relay = sdp.indexOf(u"198.51.100.9 3478 typ relay"_s);
    const auto srflx = sdp.indexOf(u"2001:db8::7 45664 typ srflx"_s);
    // indexOf() gives -1 for a missing text. The first check rules that out for the host line, and
    // the rising chain rules it out for the other two.
    QVERIFY(host > 0 && host < relay && relay < srflx);

    // Without one, the candidate of higher priority, whatever its type.
    content.setTransportCandidates({content.transportCandidates().at(1), content.transportCandidates().at(0)});
    QVERIFY(content.toSdp().startsWith(u"m=audio 8998 RTP/AVP\r\nc=IN IP4 10.0.1.1\r\n"_s));
}

void tst_LoquoJingleSdp::payloadTypeLines()
{
    auto content = audioContent();
    LoquoJinglePayloadType pcmu;
    pcmu.setId(0);
    pcmu.setName(u"PCMU"_s);
    pcmu.setClockrate(8000);
    content.addPayloadType(pcmu);
    LoquoJinglePayloadType events;
    events.setId(101);
    events.setName(u"telephone-event"_s);
    events.setClockrate(8000);
    // A telephone-event type without the key "events" gets no fmtp line at all; "other" is not
    // written as a pair.
    events.setParameters({{u"other"_s, u"1"_s}});
    content.addPayloadType(events);
    // The same object is changed and added again. The content keeps its own copy, so the entry
    // with number 101 stays as it was.
    events.setId(102);
    // Only the events are written for 102, as "0-16"; the second parameter is left out.
    events.setParameters({{u"events"_s, u"0-16"_s}, {u"other"_s, u"1"_s}});
    content.addPayloadType(events);

    const auto expected = u"m=audio 0 RTP/AVP 0 101 102\r\n"
                          "c=IN IP4 %1\r\n"
                          "a=rtpmap:0 PCMU/8000\r\n"
                          "a=rtpmap:101 telephone-event/8000\r\n"
                          "a=rtpmap:102 telephone-event/8000\r\n"
                          "a=fmtp:102 0-16\r\n"_s.arg(QHostAddress(QHostAddress::Any).toString());
    QCOMPARE(content.toSdp(), expected);
}

void tst_LoquoJingleSdp::candidateOrderIsStrictWeak()
{
    using Type = LoquoJingleCandidate;
    // Made to collide: the first three differ only in type, and the last two only in component.
    // The remaining entries mix types and priorities, so that neither alone decides the order.
    const QList<LoquoJingleCandidate> candidates = {
        makeCandidate(Type::HostType, 100, u"10.0.0.1"_s, 1),
        makeCandidate(Type::RelayedType, 100, u"10.0.0.1"_s, 1),
        makeCandidate(Type::PeerReflexiveType, 100, u"10.0.0.1"_s, 1),
        makeCandidate(Type::HostType, 300, u"10.0.0.2"_s, 2),
        makeCandidate(Type::RelayedType, 200, u"10.0.0.3"_s, 3),
        makeCandidate(Type::ServerReflexiveType, 50, u"10.0.0.4"_s, 4),
        makeCandidate(Type::ServerReflexiveType, 60, u"10.0.0.5"_s, 5),
        makeCandidate(Type::HostType, 100, u"10.0.0.6"_s, 6),
        makeCandidate(Type::HostType, 100, u"10.0.0.6"_s, 6, 2),
    };
    // std::sort has undefined behaviour if its comparison is not a strict weak ordering, so the
    // function is checked directly and not only through a sorted result.
    const auto less = Loquo::Private::sdpCandidateOrder;

    // Tries all 729 triples of the nine candidates: nothing comes before itself, no two come
    // before each other, and the order carries over from a to b to c.
    for (const auto &a : candidates) {
        QVERIFY(!less(a, a));
        for (const auto &b : candidates) {
            QVERIFY(!(less(a, b) && less(b, a)));
            for (const auto &c : candidates) {
                if (less(a, b) && less(b, c))
                    QVERIFY(less(a, c));
                // Being unordered must be transitive too: a host and a relayed candidate are
                // still ordered against each other.
                const auto unordered = [&less](const auto &x, const auto &y) { return !less(x, y) && !less(y, x); };
                if (unordered(a, b) && unordered(b, c))
                    QVERIFY(unordered(a, c));
            }
        }
    }

    // Server-reflexive first by priority, then the others by priority.
    auto sorted = candidates;
    // Expected ports are 5 and 4 for the server-reflexive priorities 60 and 50, then 2 and 3 for
    // priorities 300 and 200. The other five share priority 100 and are left to the tie check
    // below.
    std::sort(sorted.begin(), sorted.end(), less);
    QCOMPARE(sorted.at(0).port(), 5);
    QCOMPARE(sorted.at(1).port(), 4);
    QCOMPARE(sorted.at(2).port(), 2);
    QCOMPARE(sorted.at(3).port(), 3);

    // Ties are broken the same whatever the input order.
    auto reversed = candidates;
    // std::sort is not stable, so candidates that compare as equal could change places with the
    // input order. Equal results from both directions need a tie-break on port, type and
    // component.
    std::reverse(reversed.begin(), reversed.end());
    std::sort(reversed.begin(), reversed.end(), less);
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        QCOMPARE(reversed.at(i).port(), sorted.at(i).port());
        QCOMPARE(reversed.at(i).type(), sorted.at(i).type());
        QCOMPARE(reversed.at(i).component(), sorted.at(i).component());
    }
}

// Combines each text field with four kinds of break, 44 rows, plus one untouched row. A value with
// a break must be left out entirely, not cut short or escaped, and the rest of the SDP must stay
// as it was.
void tst_LoquoJingleSdp::lineBreaksLeftOut_data()
{
    QTest::addColumn<Inject>("inject");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QStringList>("expectedLines");

    // Turns a change of one candidate into a change of the content: it takes the list, edits the
    // first entry and sets the list again. The change is captured by value because the returned
    // lambda outlives this call.
    const auto withCandidate = [](const auto &change) {
        return [change](Content &content, const QString &text) {
            auto candidates = content.transportCandidates();
            change(candidates[0], text);
            content.setTransportCandidates(candidates);
        };
    };
    // The same for payload types, where the index picks Opus (0) or the telephone events (1) of
    // fullContent().
    const auto withPayloadType = [](qsizetype index, const auto &change) {
        return [index, change](Content &content, const QString &text) {
            auto payloadTypes = content.payloadTypes();
            change(payloadTypes[index], text);
            content.setPayloadTypes(payloadTypes);
        };
    };
    // Adds one parameter beside the existing ones, so the row can show that only the added one
    // goes missing.
    const auto setParameter = [](LoquoJinglePayloadType &payloadType, const QString &key, const QString &value) {
        auto parameters = payloadType.parameters();
        parameters.insert(key, value);
        payloadType.setParameters(parameters);
    };
    // An empty replacement drops its line. The empty entries are removed only after the loop, as
    // removing them earlier would shift the indexes of later replacements.
    const auto replaced = [](QStringList lines, const QMap<qsizetype, QString> &replacements) {
        for (auto it = replacements.cbegin(); it != replacements.cend(); ++it)
            lines[it.key()] = *it;
        lines.removeAll(QString());
        return lines;
    };

    // The name goes into the row name, and what into the expected warning, so the latter must
    // match the wording of the SDP writer exactly.
    struct Field {
        const char *name;
        Inject inject;
        const char *what;
        QStringList expectedLines;
    };
    // What disappears depends on the field. The m= line is required, so a bad media leaves just
    // its place empty. A bad payload name also removes 111 from the m= line, a bad parameter only
    // itself, and a bad candidate also hands the m= and c= lines to the second one. A bad hash
    // name drops the fingerprint line but not the setup line.
    const Field fields[] = {
        {"media", [](Content &c, const QString &t) { c.setDescriptionMedia(t); }, "the media",
         replaced(fullContentLines, {{0, u"m= 50000 RTP/AVP 111 101"_s}})},
        {"payload-name", withPayloadType(0, [](auto &p, const QString &t) { p.setName(t); }), "a payload type (its name)",
         replaced(fullContentLines, {{0, u"m=audio 50000 RTP/AVP 101"_s}, {2, QString()}, {3, QString()}})},
        {"parameter-name", withPayloadType(0, [setParameter](auto &p, const QString &t) { setParameter(p, t, u"1"_s); }),
         "a format parameter (its name)", fullContentLines},
        {"parameter-value", withPayloadType(0, [setParameter](auto &p, const QString &t) { setParameter(p, u"maxptime"_s, t); }),
         "a format parameter (its value)", fullContentLines},
        {"telephone-events", withPayloadType(1, [](auto &p, const QString &t) { p.setParameters({{u"events"_s, t}}); }),
         "the telephone events", replaced(fullContentLines, {{5, QString()}})},
        {"candidate-foundation", withCandidate([](auto &c, const QString &t) { c.setFoundation(t); }), "a candidate (its foundation)",
         replaced(fullContentLines, {{0, u"m=audio 50002 RTP/AVP 111 101"_s}, {1, u"c=IN IP4 192.0.2.2"_s}, {6, QString()}})},
        {"candidate-protocol", withCandidate([](auto &c, const QString &t) { c.setProtocol(t); }), "a candidate (its protocol)",
         replaced(fullContentLines, {{0, u"m=audio 50002 RTP/AVP 111 101"_s}, {1, u"c=IN IP4 192.0.2.2"_s}, {6, QString()}})},
        {"ice-ufrag", [](Content &c, const QString &t) { c.setTransportUser(t); }, "the ICE user fragment",
         replaced(fullContentLines, {{8, QString()}})},
        {"ice-pwd", [](Content &c, const QString &t) { c.setTransportPassword(t); }, "the ICE password",
         replaced(fullContentLines, {{9, QString()}})},
        {"fingerprint-hash", [](Content &c, const QString &t) { c.setTransportFingerprintHash(t); }, "the fingerprint (its hash name)",
         replaced(fullContentLines, {{10, QString()}})},
        {"setup", [](Content &c, const QString &t) { c.setTransportFingerprintSetup(t); }, "the DTLS setup role",
         replaced(fullContentLines, {{11, QString()}})},
    };
    // Each text would start a new "a=injected" line if it were written as it is. A lone CR or LF
    // counts as well as the pair, since a reader may accept either as a line end.
    const std::pair<const char *, QString> texts[] = {
        {"crlf", u"x\r\na=injected"_s},
        {"lf", u"x\na=injected"_s},
        {"cr", u"x\ra=injected"_s},
        {"nul", u"x"_s + QChar(u'\0') + u"a=injected"_s},
    };

    // The untouched content first: valid values stay as they are.
    QTest::newRow("untouched") << Inject() << QString() << QString() << fullContentLines;
    // Row names join both parts, for example "media-crlf" or "ice-pwd-nul", which allows a single
    // case to be run by name.
    for (const auto &field : fields) {
        for (const auto &[textName, text] : texts) {
            QTest::addRow("%s-%s", field.name, textName)
                << field.inject << text << u"Leaving out %1 for SDP: it holds a line break or NUL"_s.arg(QLatin1StringView(field.what)) << field.expectedLines;
        }
    }
}

void tst_LoquoJingleSdp::lineBreaksLeftOut()
{
    QFETCH(Inject, inject);
    QFETCH(QString, text);
    QFETCH(QString, warning);
    QFETCH(QStringList, expectedLines);

    auto content = fullContent();
    // The untouched row carries an empty function, and calling an empty std::function throws.
    if (inject)
        inject(content, text);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));

    // The warning is logged while the SDP is written, not when the value is set, so it has to be
    // announced before this call.
    const auto sdp = content.toSdp();
    QVERIFY2(!sdp.contains(u"injected"_s), qPrintable(sdp));
    // Compares the whole text, so a lost neighbouring line fails too. join() puts line ends only
    // between the lines; the last one is added by hand.
    QCOMPARE(sdp, expectedLines.join(u"\r\n"_s) + u"\r\n"_s);
}

// The test needs no window system, so the main function creates just a QCoreApplication. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_LoquoJingleSdp)
#include "tst_loquojinglesdp.moc"
