// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

// Conversion of a Jingle RTP content to and from one SDP media section.

#include "loquojingleiq.h"

#include "loquojingle_p.h"
#include "loquoutils_p.h"

#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtNetwork/QHostAddress>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {

constexpr QStringView telephoneEvent = u"telephone-event";

template<typename Int>
Int numberOr(QStringView text, Int fallback)
{
    return parseInt<Int>(text).value_or(fallback);
}

bool parseCandidate(QStringView value, LoquoJingleCandidate &candidate)
{
    const auto pieces = value.split(u' ');
    if (pieces.size() < 6)
        return false;

    candidate.setFoundation(pieces[0].toString());
    candidate.setComponent(numberOr<int>(pieces[1], 0));
    candidate.setProtocol(pieces[2].toString().toLower());
    candidate.setPriority(numberOr<int>(pieces[3], 0));
    candidate.setHost(QHostAddress(pieces[4].toString()));
    // A port beyond 16 bits is invalid (0), not cut to its low bits.
    candidate.setPort(numberOr<quint16>(pieces[5], 0));

    // Key and value pairs follow. Media engines add raddr and rport to reflexive and relayed
    // candidates and extensions such as tcptype, ufrag, network-id and network-cost; the
    // candidate keeps none of them, so they are skipped.
    for (qsizetype i = 6; i + 1 < pieces.size(); i += 2) {
        const auto key = pieces[i];
        const auto keyValue = pieces[i + 1];
        if (key == u"typ") {
            bool ok = false;
            candidate.setType(LoquoJingleCandidate::typeFromString(keyValue.toString(), &ok));
            if (!ok)
                return false;
        } else if (key == u"generation") {
            candidate.setGeneration(numberOr<int>(keyValue, 0));
        }
    }
    return true;
}

QMap<QString, QString> parseFormatParameters(const LoquoJinglePayloadType &payloadType, QStringView text)
{
    QMap<QString, QString> parameters;
    if (payloadType.name() == telephoneEvent) {
        parameters.insert(u"events"_s, text.toString());
        return parameters;
    }

    static thread_local const QRegularExpression separator(u";\\s*"_s);
    for (const auto piece : text.split(separator)) {
        const auto parts = piece.split(u'=');
        if (parts.size() == 2)
            parameters.insert(parts[0].toString(), parts[1].toString());
    }
    return parameters;
}

// Whether a value from the peer can go into an SDP line: a line break would end the line and
// let the rest of the value add lines of its own, so a value holding one (or a NUL) is left out.
bool fitsSdpLine(QStringView value, const char *what)
{
    if (!value.contains(u'\r') && !value.contains(u'\n') && !value.contains(QChar(u'\0')))
        return true;
    qWarning("Leaving out %s for SDP: it holds a line break or NUL", what);
    return false;
}

} // namespace

bool Loquo::Private::sdpCandidateOrder(const LoquoJingleCandidate &a, const LoquoJingleCandidate &b)
{
    // Server-reflexive first, then higher priority. The remaining fields only break ties, so
    // that equal-looking candidates still have one fixed order.
    const auto key = [](const LoquoJingleCandidate &candidate) {
        return std::make_tuple(candidate.type() != LoquoJingleCandidate::ServerReflexiveType, -qint64(candidate.priority()),
                               int(candidate.type()), candidate.component(), candidate.foundation(), candidate.host().toString(),
                               candidate.port(), candidate.protocol(), candidate.generation(), candidate.network(), candidate.id());
    };
    return key(a) < key(b);
}

/*!
    Reads one SDP media section (the "m=", "rtpmap", "fmtp", "candidate", "ice-ufrag",
    "ice-pwd", "fingerprint", "setup" and "ssrc" lines) into this new content. Lines may end in
    "\r\n" or "\n"; other lines are ignored.

    Returns false, with a warning, at the first line that cannot be read; what earlier lines set
    stays set, but the payload types are then not set.
*/
bool LoquoJingleIq::Content::parseSdp(const QString &sdp)
{
    QList<LoquoJinglePayloadType> payloadTypes;

    const auto forPayloadType = [&payloadTypes](int id, const auto &change) {
        for (auto &payloadType : payloadTypes) {
            if (payloadType.id() == id)
                change(payloadType);
        }
    };

    for (auto line : QStringView(sdp).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);

        if (line.startsWith(u"m=")) {
            const auto pieces = line.mid(2).split(u' ');
            if (pieces.size() < 3) {
                qWarning() << "Could not parse media" << line.toString();
                return false;
            }
            setDescriptionMedia(pieces[0].toString());
            for (qsizetype i = 3; i < pieces.size(); ++i) {
                // RTP payload type numbers have 7 bits; anything else is not a payload type.
                if (const auto id = parseInt<quint8>(pieces[i])) {
                    LoquoJinglePayloadType payloadType;
                    payloadType.setId(*id);
                    payloadTypes.append(payloadType);
                }
            }
            continue;
        }

        if (!line.startsWith(u"a="))
            continue;

        const auto attribute = line.mid(2);
        const auto colon = attribute.indexOf(u':');
        const auto name = colon < 0 ? attribute : attribute.left(colon);
        const auto value = colon < 0 ? QStringView() : attribute.mid(colon + 1);

        if (name == u"candidate") {
            LoquoJingleCandidate candidate;
            if (colon < 0 || !parseCandidate(value, candidate)) {
                qWarning() << "Could not parse candidate" << line.toString();
                return false;
            }
            addTransportCandidate(candidate);
        } else if (name == u"fingerprint") {
            const auto pieces = value.split(u' ');
            if (pieces.size() >= 2) {
                setTransportFingerprintHash(pieces[0].toString());
                setTransportFingerprint(parseFingerprint(pieces[1]));
            }
        } else if (name == u"fmtp") {
            const auto space = value.indexOf(u' ');
            if (space < 0) {
                qWarning() << "Could not parse payload parameters" << line.toString();
                return false;
            }
            const auto parameterText = value.mid(space + 1);
            forPayloadType(numberOr<int>(value.left(space), 0), [parameterText](LoquoJinglePayloadType &payloadType) {
                payloadType.setParameters(parseFormatParameters(payloadType, parameterText));
            });
        } else if (name == u"rtpmap") {
            const auto pieces = value.split(u' ');
            const auto id = pieces.size() == 2 ? parseInt<int>(pieces[0]) : std::nullopt;
            if (!id)
                continue;
            const auto codec = pieces[1].split(u'/');
            forPayloadType(*id, [&codec](LoquoJinglePayloadType &payloadType) {
                payloadType.setName(codec[0].toString());
                if (codec.size() > 1)
                    payloadType.setClockrate(numberOr<quint32>(codec[1], 0));
                if (codec.size() > 2)
                    payloadType.setChannels(numberOr<quint8>(codec[2], 0));
            });
        } else if (name == u"ice-ufrag") {
            setTransportUser(value.toString());
        } else if (name == u"ice-pwd") {
            setTransportPassword(value.toString());
        } else if (name == u"setup") {
            setTransportFingerprintSetup(value.toString());
        } else if (name == u"ssrc") {
            // An SSRC beyond 32 bits is invalid (0), not cut to its low bits.
            setDescriptionSsrc(numberOr<quint32>(value.left(value.indexOf(u' ')), 0));
        }
    }

    setPayloadTypes(payloadTypes);
    return true;
}

/*!
    Writes this content as one SDP media section with "\r\n" line ends. The "m=" and "c=" lines
    name the default candidate: the best server-reflexive, else the best other candidate of
    component 1.

    A text holding a line break or NUL is left out, with a warning, so that no value can add
    lines of its own: the line it belongs to, or the whole payload type or candidate it names.
*/
QString LoquoJingleIq::Content::toSdp() const
{
    QList<LoquoJingleCandidate> candidates;
    for (const auto &candidate : transportCandidates()) {
        if (fitsSdpLine(candidate.foundation(), "a candidate (its foundation)")
            && fitsSdpLine(candidate.protocol(), "a candidate (its protocol)"))
            candidates.append(candidate);
    }
    auto ordered = candidates;
    std::sort(ordered.begin(), ordered.end(), sdpCandidateOrder);
    QHostAddress defaultAddress(QHostAddress::Any);
    quint16 defaultPort = 0;
    if (const auto it = std::find_if(ordered.cbegin(), ordered.cend(), [](const auto &c) { return c.component() == 1; });
        it != ordered.cend()) {
        defaultAddress = it->host();
        defaultPort = it->port();
    }

    QString payloadIds;
    QStringList payloadLines;
    for (const auto &payloadType : payloadTypes()) {
        if (!fitsSdpLine(payloadType.name(), "a payload type (its name)"))
            continue;
        const auto id = QString::number(payloadType.id());
        payloadIds += u' ' + id;

        auto rtpmap = u"a=rtpmap:%1 %2/%3"_s.arg(id, payloadType.name(), QString::number(payloadType.clockrate()));
        if (payloadType.channels() > 1)
            rtpmap += u'/' + QString::number(payloadType.channels());
        payloadLines.append(rtpmap);

        QStringList parameters;
        const auto map = payloadType.parameters();
        if (payloadType.name() == telephoneEvent) {
            if (const auto it = map.constFind(u"events"_s); it != map.cend() && fitsSdpLine(*it, "the telephone events"))
                parameters.append(*it);
        } else {
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (fitsSdpLine(it.key(), "a format parameter (its name)") && fitsSdpLine(it.value(), "a format parameter (its value)"))
                    parameters.append(it.key() + u'=' + it.value());
            }
        }
        if (!parameters.isEmpty())
            payloadLines.append(u"a=fmtp:%1 %2"_s.arg(id, parameters.join(u"; "_s)));
    }

    auto media = descriptionMedia();
    if (!fitsSdpLine(media, "the media"))
        media.clear();

    QStringList lines;
    lines.append(u"m=%1 %2 RTP/AVP%3"_s.arg(media, QString::number(defaultPort), payloadIds));
    lines.append(u"c=IN %1 %2"_s.arg(defaultAddress.protocol() == QAbstractSocket::IPv6Protocol ? u"IP6"_s : u"IP4"_s,
                                    defaultAddress.toString()));
    lines.append(payloadLines);

    for (const auto &candidate : std::as_const(candidates)) {
        lines.append(u"a=candidate:%1 %2 %3 %4 %5 %6 typ %7 generation %8"_s.arg(
            candidate.foundation(), QString::number(candidate.component()), candidate.protocol(),
            QString::number(candidate.priority()), candidate.host().toString(), QString::number(candidate.port()),
            LoquoJingleCandidate::typeToString(candidate.type()), QString::number(candidate.generation())));
    }
    if (const auto user = transportUser(); !user.isEmpty() && fitsSdpLine(user, "the ICE user fragment"))
        lines.append(u"a=ice-ufrag:"_s + user);
    if (const auto password = transportPassword(); !password.isEmpty() && fitsSdpLine(password, "the ICE password"))
        lines.append(u"a=ice-pwd:"_s + password);
    const auto fingerprint = transportFingerprint();
    const auto hash = transportFingerprintHash();
    if (!fingerprint.isEmpty() && !hash.isEmpty() && fitsSdpLine(hash, "the fingerprint (its hash name)"))
        lines.append(u"a=fingerprint:%1 %2"_s.arg(hash, formatFingerprint(fingerprint)));
    if (const auto setup = transportFingerprintSetup(); !setup.isEmpty() && fitsSdpLine(setup, "the DTLS setup role"))
        lines.append(u"a=setup:"_s + setup);

    return lines.join(u"\r\n"_s) + u"\r\n"_s;
}
