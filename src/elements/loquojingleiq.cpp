// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquojingleiq.h"

#include "loquoenums_p.h"
#include "loquojingle_p.h"
#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

#include <array>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {

// Converts Jingle requests between XML and implicitly shared value objects. LoquoJingleIq reads
// the "jingle" child and lets Content::parse() read each "content" child, which in turn passes
// payload types, candidates, encryption and header extensions to their own classes; writing takes
// the same path through toXmlElementFromChild() and Content::toXml(). The name tables are indexed
// with enum values when writing, so their order has to match the enums. Whether a description or
// transport is written depends on its namespace and its list, which the list setters keep in step.
constexpr std::array<QStringView, 15> jingleActions = {
    u"content-accept",
    u"content-add",
    u"content-modify",
    u"content-reject",
    u"content-remove",
    u"description-info",
    u"security-info",
    u"session-accept",
    u"session-info",
    u"session-initiate",
    u"session-terminate",
    u"transport-accept",
    u"transport-info",
    u"transport-reject",
    u"transport-replace",
};

// Indexed with the Creator value of a mute or unmute notice when writing and searched when
// reading, so the order must match that enum. The creator of a Content is a plain string and does
// not pass through this table.
constexpr std::array<QStringView, 2> jingleCreators = {
    u"initiator",
    u"responder",
};

} // namespace

// The text "AB:0C" gives the two bytes 0xAB and 0x0C, and lower case digits read the same. Text
// without a hex digit gives an empty array, which Content::toXml() treats as no fingerprint.
QByteArray Loquo::Private::parseFingerprint(QStringView text)
{
    // fromHex() skips whatever is no hex digit, the colons included.
    return QByteArray::fromHex(text.toUtf8());
}

QString Loquo::Private::formatFingerprint(const QByteArray &fingerprint)
{
    // The separator goes between bytes and not after the last one: 0xAB and 0x0C become "ab:0c"
    // and then "AB:0C". An empty fingerprint gives an empty string.
    return QString::fromLatin1(fingerprint.toHex(':').toUpper());
}

//
// LoquoJingleIq::Content
//

class LoquoJingleIqContentPrivate : public QSharedData
{
public:
    QString creator;
    // Carried from parse() to toXml() as it is, so a received value survives when the content is
    // written again.
    QString disposition;
    QString name;
    QString senders;

    // Holds the media, SSRC, namespace and payload types. Content reads and writes the element
    // itself instead of calling parse() and toXml() of this object, because the same element also
    // carries the RTP properties below, which LoquoJingleDescription has no fields for.
    LoquoJingleDescription description;
    bool isRtpMultiplexingSupported = false;
    // Without a value, no encryption element is written.
    std::optional<LoquoJingleRtpEncryption> rtpEncryption;
    QList<LoquoJingleRtpFeedbackProperty> rtpFeedbackProperties;
    QList<LoquoJingleRtpFeedbackInterval> rtpFeedbackIntervals;
    QList<LoquoJingleRtpHeaderExtensionProperty> rtpHeaderExtensionProperties;
    bool isRtpHeaderExtensionMixingAllowed = false;

    // The namespace of the transport element. While it and the candidate list are both empty,
    // toXml() writes no transport, and the credentials and the fingerprint are left out with it.
    QString transportType;
    QString transportUser;
    QString transportPassword;
    QList<LoquoJingleCandidate> transportCandidates;
    // Raw bytes, not the text with colons. They are written only together with a non-empty
    // transportFingerprintHash.
    QByteArray transportFingerprint;
    QString transportFingerprintHash;
    QString transportFingerprintSetup;
};

/*!
    \class LoquoJingleIq::Content
    One content of a Jingle session: its creator, name and senders, an RTP application
    description with its properties, and an ICE-UDP transport with credentials, candidates and a
    DTLS fingerprint. It converts to and from one SDP media section with toSdp() and parseSdp().
*/

LoquoJingleIq::Content::Content()
    : d(new LoquoJingleIqContentPrivate)
{
}

// Copies share one private object until a non-const access through d detaches it. A moved-from
// content has no private object left, so it may only be assigned to or destroyed.
LoquoJingleIq::Content::Content(const Content &) = default;
LoquoJingleIq::Content::Content(Content &&) noexcept = default;
LoquoJingleIq::Content &LoquoJingleIq::Content::operator=(const Content &) = default;
LoquoJingleIq::Content &LoquoJingleIq::Content::operator=(Content &&) noexcept = default;
LoquoJingleIq::Content::~Content() = default;

/*! Which party created the content: "initiator" or "responder". */
QString LoquoJingleIq::Content::creator() const
{
    return d->creator;
}

void LoquoJingleIq::Content::setCreator(const QString &creator)
{
    d->creator = creator;
}

/*! The content's name, unique within the session. */
QString LoquoJingleIq::Content::name() const
{
    return d->name;
}

void LoquoJingleIq::Content::setName(const QString &name)
{
    d->name = name;
}

/*! Which parties send media: "both", "initiator", "responder" or "none". */
QString LoquoJingleIq::Content::senders() const
{
    return d->senders;
}

// The string is stored unchecked and written as given, so callers have to pass one of the values
// above.
void LoquoJingleIq::Content::setSenders(const QString &senders)
{
    d->senders = senders;
}

// Returns a copy, so changing it leaves the content as it was; pass it back through
// setDescription() or use the setters below.
LoquoJingleDescription LoquoJingleIq::Content::description() const
{
    return d->description;
}

// Replaces the media, SSRC, namespace and payload types together. The namespace is taken as it
// stands: a description with neither a namespace nor payload types is not written by toXml().
void LoquoJingleIq::Content::setDescription(const LoquoJingleDescription &description)
{
    d->description = description;
}

QString LoquoJingleIq::Content::descriptionMedia() const
{
    return d->description.media();
}

// Leaves the namespace alone. On a new content, the media appears in the XML only once a payload
// type or a description with a namespace has been set too.
void LoquoJingleIq::Content::setDescriptionMedia(const QString &media)
{
    d->description.setMedia(media);
}

quint32 LoquoJingleIq::Content::descriptionSsrc() const
{
    return d->description.ssrc();
}

// With 0, toXml() leaves the attribute out.
void LoquoJingleIq::Content::setDescriptionSsrc(quint32 ssrc)
{
    d->description.setSsrc(ssrc);
}

QList<LoquoJinglePayloadType> LoquoJingleIq::Content::payloadTypes() const
{
    return d->description.payloadTypes();
}

/*! Appends a payload type; the description becomes an RTP description. */
void LoquoJingleIq::Content::addPayloadType(const LoquoJinglePayloadType &payloadType)
{
    // Two levels of sharing are resolved here: the access through d detaches this content, and the
    // call then detaches the description's own data. Copies of either keep their old list.
    d->description.addPayloadType(payloadType);
}

/*! Replaces the payload types, with the namespace rule of LoquoJingleDescription::setPayloadTypes(). */
void LoquoJingleIq::Content::setPayloadTypes(const QList<LoquoJinglePayloadType> &payloadTypes)
{
    d->description.setPayloadTypes(payloadTypes);
}

/*! Whether RTP and RTCP may share one port ("rtcp-mux"). */
bool LoquoJingleIq::Content::isRtpMultiplexingSupported() const
{
    return d->isRtpMultiplexingSupported;
}

void LoquoJingleIq::Content::setRtpMultiplexingSupported(bool isRtpMultiplexingSupported)
{
    d->isRtpMultiplexingSupported = isRtpMultiplexingSupported;
}

std::optional<LoquoJingleRtpEncryption> LoquoJingleIq::Content::rtpEncryption() const
{
    return d->rtpEncryption;
}

// Pass an empty optional to remove the encryption again.
void LoquoJingleIq::Content::setRtpEncryption(const std::optional<LoquoJingleRtpEncryption> &rtpEncryption)
{
    d->rtpEncryption = rtpEncryption;
}

/*! RTCP feedback that applies to all payload types. */
QList<LoquoJingleRtpFeedbackProperty> LoquoJingleIq::Content::rtpFeedbackProperties() const
{
    return d->rtpFeedbackProperties;
}

void LoquoJingleIq::Content::setRtpFeedbackProperties(const QList<LoquoJingleRtpFeedbackProperty> &rtpFeedbackProperties)
{
    d->rtpFeedbackProperties = rtpFeedbackProperties;
}

QList<LoquoJingleRtpFeedbackInterval> LoquoJingleIq::Content::rtpFeedbackIntervals() const
{
    return d->rtpFeedbackIntervals;
}

void LoquoJingleIq::Content::setRtpFeedbackIntervals(const QList<LoquoJingleRtpFeedbackInterval> &rtpFeedbackIntervals)
{
    d->rtpFeedbackIntervals = rtpFeedbackIntervals;
}

QList<LoquoJingleRtpHeaderExtensionProperty> LoquoJingleIq::Content::rtpHeaderExtensionProperties() const
{
    return d->rtpHeaderExtensionProperties;
}

void LoquoJingleIq::Content::setRtpHeaderExtensionProperties(const QList<LoquoJingleRtpHeaderExtensionProperty> &rtpHeaderExtensionProperties)
{
    d->rtpHeaderExtensionProperties = rtpHeaderExtensionProperties;
}

/*! Whether one- and two-byte RTP header extensions may be mixed. */
bool LoquoJingleIq::Content::isRtpHeaderExtensionMixingAllowed() const
{
    return d->isRtpHeaderExtensionMixingAllowed;
}

void LoquoJingleIq::Content::setRtpHeaderExtensionMixingAllowed(bool isRtpHeaderExtensionMixingAllowed)
{
    d->isRtpHeaderExtensionMixingAllowed = isRtpHeaderExtensionMixingAllowed;
}

/*! The ICE username fragment. */
QString LoquoJingleIq::Content::transportUser() const
{
    return d->transportUser;
}

void LoquoJingleIq::Content::setTransportUser(const QString &user)
{
    d->transportUser = user;
}

/*! The ICE password. */
QString LoquoJingleIq::Content::transportPassword() const
{
    return d->transportPassword;
}

void LoquoJingleIq::Content::setTransportPassword(const QString &password)
{
    d->transportPassword = password;
}

QList<LoquoJingleCandidate> LoquoJingleIq::Content::transportCandidates() const
{
    return d->transportCandidates;
}

/*! Appends a candidate; the transport becomes an ICE-UDP transport. */
void LoquoJingleIq::Content::addTransportCandidate(const LoquoJingleCandidate &candidate)
{
    // Set on each call, so a transport that was read with another namespace becomes ICE-UDP as
    // soon as a candidate is added.
    d->transportType = nsJingleIceUdp.toString();
    d->transportCandidates.append(candidate);
}

/*!
    Replaces the candidates. The transport becomes an ICE-UDP transport, or one without a
    namespace (which is not written) when the list is empty.
*/
void LoquoJingleIq::Content::setTransportCandidates(const QList<LoquoJingleCandidate> &candidates)
{
    d->transportType = candidates.isEmpty() ? QString() : nsJingleIceUdp.toString();
    d->transportCandidates = candidates;
}

/*! The DTLS certificate fingerprint as bytes. */
QByteArray LoquoJingleIq::Content::transportFingerprint() const
{
    return d->transportFingerprint;
}

// Expects the raw digest; toXml() produces the hexadecimal text with formatFingerprint(). Set the
// hash name as well, or no fingerprint is written.
void LoquoJingleIq::Content::setTransportFingerprint(const QByteArray &fingerprint)
{
    d->transportFingerprint = fingerprint;
}

/*! The hash function of the fingerprint, such as "sha-256". */
QString LoquoJingleIq::Content::transportFingerprintHash() const
{
    return d->transportFingerprintHash;
}

void LoquoJingleIq::Content::setTransportFingerprintHash(const QString &hash)
{
    d->transportFingerprintHash = hash;
}

/*! The DTLS role: "active", "passive", "actpass" or "holdconn". */
QString LoquoJingleIq::Content::transportFingerprintSetup() const
{
    return d->transportFingerprintSetup;
}

void LoquoJingleIq::Content::setTransportFingerprintSetup(const QString &setup)
{
    d->transportFingerprintSetup = setup;
}

/*! Reads a "content" element into this new content; lists are appended to. */
void LoquoJingleIq::Content::parse(const QDomElement &element)
{
    d->creator = element.attribute(u"creator"_s);
    d->disposition = element.attribute(u"disposition"_s);
    d->name = element.attribute(u"name"_s);
    d->senders = element.attribute(u"senders"_s);

    // When the element is missing, this is a null element whose namespace and attributes read as
    // empty strings. The type and media then become empty and the SSRC 0, with no separate check.
    const auto description = firstChildElement(element, u"description");
    d->description.setType(description.namespaceURI());
    d->description.setMedia(description.attribute(u"media"_s));
    // The text "1234" reads as 1234, while a missing attribute, "abc" or 4294967296, which is one
    // more than 32 bits can hold, reads as 0 and so as no SSRC.
    d->description.setSsrc(parseInt<quint32>(description.attribute(u"ssrc"_s)).value_or(0));
    // The element has no value to read; its presence is the flag.
    d->isRtpMultiplexingSupported = !firstChildElement(description, u"rtcp-mux").isNull();

    for (const auto &child : DomChildElements(description)) {
        // The first encryption element is taken and the break leaves later ones unread. If there
        // is none, the content keeps the value it had, which is empty for a new one.
        if (LoquoJingleRtpEncryption::isJingleRtpEncryption(child)) {
            LoquoJingleRtpEncryption encryption;
            encryption.parse(child);
            d->rtpEncryption = encryption;
            break;
        }
    }

    parseRtpFeedback(description, d->rtpFeedbackProperties, d->rtpFeedbackIntervals);

    // Collects the extensions in document order and looks for the mixing flag in the same pass.
    // The flag is only ever set here, so a missing element leaves it as it was, which is false in
    // a new content.
    for (const auto &child : DomChildElements(description)) {
        if (LoquoJingleRtpHeaderExtensionProperty::isJingleRtpHeaderExtensionProperty(child)) {
            LoquoJingleRtpHeaderExtensionProperty property;
            property.parse(child);
            d->rtpHeaderExtensionProperties.append(property);
        } else if (child.tagName() == u"extmap-allow-mixed" && child.namespaceURI() == nsJingleRtpHeaderExtensions) {
            d->isRtpHeaderExtensionMixingAllowed = true;
        }
    }

    for (const auto &child : DomChildElements(description, u"payload-type")) {
        LoquoJinglePayloadType payloadType;
        payloadType.parse(child);
        // Also sets the type to the RTP namespace, so the namespace read above remains only when
        // there is no payload type.
        d->description.addPayloadType(payloadType);
    }

    // As with the description, a missing transport gives empty strings for the namespace and the
    // credentials.
    const auto transport = firstChildElement(element, u"transport");
    d->transportType = transport.namespaceURI();
    d->transportUser = transport.attribute(u"ufrag"_s);
    d->transportPassword = transport.attribute(u"pwd"_s);

    for (const auto &child : DomChildElements(transport, u"candidate")) {
        LoquoJingleCandidate candidate;
        candidate.parse(child);
        // Appended directly, because addTransportCandidate() would replace the namespace just read
        // with the ICE-UDP one.
        d->transportCandidates.append(candidate);
    }

    // The bytes, hash and setup come from one element and change together. Without that element
    // all three stay as they were.
    if (const auto fingerprint = firstChildElement(transport, u"fingerprint"); !fingerprint.isNull()) {
        d->transportFingerprint = parseFingerprint(fingerprint.text());
        d->transportFingerprintHash = fingerprint.attribute(u"hash"_s);
        d->transportFingerprintSetup = fingerprint.attribute(u"setup"_s);
    }
}

/*! Writes the content; nothing when it has no creator or no name. */
void LoquoJingleIq::Content::toXml(QXmlStreamWriter *writer) const
{
    // Tested before the first write, so that a skipped content leaves no open element in the
    // writer.
    if (d->creator.isEmpty() || d->name.isEmpty())
        return;

    writer->writeStartElement(u"content"_s);
    writeOptionalXmlAttribute(writer, u"creator", d->creator);
    writeOptionalXmlAttribute(writer, u"disposition", d->disposition);
    writeOptionalXmlAttribute(writer, u"name", d->name);
    writeOptionalXmlAttribute(writer, u"senders", d->senders);

    // Either one is enough: a namespace alone gives a description without payload types. With both
    // empty, the media, SSRC, encryption, feedback and header extensions are left out as well,
    // even if they are set.
    if (!d->description.type().isEmpty() || !d->description.payloadTypes().isEmpty()) {
        writer->writeStartElement(u"description"_s);
        // Has to follow the start tag before any child is written. Children without a namespace of
        // their own, such as "rtcp-mux", belong to this one.
        writer->writeDefaultNamespace(d->description.type());
        writeOptionalXmlAttribute(writer, u"media", d->description.media());
        if (const auto ssrc = d->description.ssrc())
            writer->writeAttribute(u"ssrc"_s, QString::number(ssrc));
        if (d->isRtpMultiplexingSupported)
            writer->writeEmptyElement(u"rtcp-mux"_s);
        if (d->rtpEncryption)
            d->rtpEncryption->toXml(writer);
        writeRtpFeedback(writer, d->rtpFeedbackProperties, d->rtpFeedbackIntervals);
        for (const auto &property : std::as_const(d->rtpHeaderExtensionProperties))
            property.toXml(writer);
        // Written with its own namespace, since parse() accepts the element only in that one.
        if (d->isRtpHeaderExtensionMixingAllowed)
            writeEmptyElement(writer, u"extmap-allow-mixed", nsJingleRtpHeaderExtensions);
        for (const auto &payloadType : d->description.payloadTypes())
            payloadType.toXml(writer);
        writer->writeEndElement();
    }

    // Follows the same rule as the description: user and password alone do not cause a transport
    // to be written.
    if (!d->transportType.isEmpty() || !d->transportCandidates.isEmpty()) {
        writer->writeStartElement(u"transport"_s);
        writer->writeDefaultNamespace(d->transportType);
        writeOptionalXmlAttribute(writer, u"ufrag", d->transportUser);
        writeOptionalXmlAttribute(writer, u"pwd", d->transportPassword);
        for (const auto &candidate : std::as_const(d->transportCandidates))
            candidate.toXml(writer);
        // The digest cannot be checked without knowing its hash function, so both are required.
        // The setup attribute is no condition and is written even when empty.
        if (!d->transportFingerprint.isEmpty() && !d->transportFingerprintHash.isEmpty()) {
            writer->writeStartElement(u"fingerprint"_s);
            writeDefaultNamespace(writer, nsJingleDtls);
            writer->writeAttribute(u"hash"_s, d->transportFingerprintHash);
            writer->writeAttribute(u"setup"_s, d->transportFingerprintSetup);
            // Comes after the attributes, because writing text closes the start tag and no
            // attribute can be added afterwards.
            writer->writeCharacters(formatFingerprint(d->transportFingerprint));
            writer->writeEndElement();
        }
        writer->writeEndElement();
    }

    writer->writeEndElement();
}

//
// LoquoJingleIq
//

class LoquoJingleIqPrivate : public QSharedData
{
public:
    // A new IQ starts with a valid action, not with Invalid, so a sender has to set the action
    // unless it means content-accept.
    LoquoJingleIq::Action action = LoquoJingleIq::Action::ContentAccept;
    QString initiator;
    QString responder;
    QString sid;
    QString mujiGroupChatJid;
    QList<LoquoJingleIq::Content> contents;
    LoquoJingleReason reason;
    // Holds one notice at most; setting another replaces it.
    std::optional<LoquoJingleIq::RtpSessionState> rtpSessionState;
};

/*!
    \class LoquoJingleIq
    The Jingle IQ: an action on a session between an initiator and a responder, with the
    contents being negotiated, an optional reason, a Muji group chat and an RTP session
    information notice. A received request whose action is missing or unknown reads with the
    action \c Invalid.
*/

/*! A Jingle IQ of type get with a fresh id; a request sets the type itself. */
LoquoJingleIq::LoquoJingleIq()
    : LoquoIq(LoquoIq::Type::Get),
      d(new LoquoJingleIqPrivate)
{
}

LoquoJingleIq::LoquoJingleIq(const LoquoJingleIq &) = default;
LoquoJingleIq::LoquoJingleIq(LoquoJingleIq &&) noexcept = default;
LoquoJingleIq::~LoquoJingleIq() = default;
LoquoJingleIq &LoquoJingleIq::operator=(const LoquoJingleIq &) = default;
LoquoJingleIq &LoquoJingleIq::operator=(LoquoJingleIq &&) noexcept = default;

LoquoJingleIq::Action LoquoJingleIq::action() const
{
    return d->action;
}

// Changes nothing else. Contents, reason and notice are written if present, whatever the action
// is, so clear what does not belong to the new action.
void LoquoJingleIq::setAction(Action action)
{
    d->action = action;
}

QString LoquoJingleIq::initiator() const
{
    return d->initiator;
}

void LoquoJingleIq::setInitiator(const QString &initiator)
{
    d->initiator = initiator;
}

QString LoquoJingleIq::responder() const
{
    return d->responder;
}

void LoquoJingleIq::setResponder(const QString &responder)
{
    d->responder = responder;
}

/*! The Jingle session id. */
QString LoquoJingleIq::sid() const
{
    return d->sid;
}

void LoquoJingleIq::setSid(const QString &sid)
{
    d->sid = sid;
}

/*! The group chat of a Muji conference the session belongs to. */
QString LoquoJingleIq::mujiGroupChatJid() const
{
    return d->mujiGroupChatJid;
}

void LoquoJingleIq::setMujiGroupChatJid(const QString &mujiGroupChatJid)
{
    d->mujiGroupChatJid = mujiGroupChatJid;
}

QList<LoquoJingleIq::Content> LoquoJingleIq::contents() const
{
    return d->contents;
}

void LoquoJingleIq::setContents(const QList<Content> &contents)
{
    d->contents = contents;
}

// A content without a creator or a name is accepted here but writes nothing later.
void LoquoJingleIq::addContent(const Content &content)
{
    d->contents.append(content);
}

const LoquoJingleReason &LoquoJingleIq::reason() const
{
    return d->reason;
}

/*! The reason, to be changed in place. */
LoquoJingleReason &LoquoJingleIq::reason()
{
    // The non-const access detaches first, so at this moment the reference belongs to this IQ
    // alone. A copy made later shares the data again, and a change through an old reference would
    // then show in both; call reason() again after copying. On a non-const IQ this overload is
    // chosen for plain reading too.
    return d->reason;
}

/*! The RTP session information notice, if any. */
std::optional<LoquoJingleIq::RtpSessionState> LoquoJingleIq::rtpSessionState() const
{
    return d->rtpSessionState;
}

/*! Sets (or with an empty value clears) the notice and makes this a session-info IQ. */
void LoquoJingleIq::setRtpSessionState(const std::optional<RtpSessionState> &rtpSessionState)
{
    d->rtpSessionState = rtpSessionState;
    d->action = Action::SessionInfo;
}

/*! Whether the notice is "ringing". */
bool LoquoJingleIq::ringing() const
{
    // The optional is tested first, because an empty one must not be dereferenced. Any other
    // notice, such as hold or mute, gives false.
    return d->rtpSessionState && std::holds_alternative<RtpSessionStateRinging>(*d->rtpSessionState);
}

/*!
    With true, sets the notice to "ringing" (the action stays as it is); with false, clears any
    notice.
*/
void LoquoJingleIq::setRinging(bool ringing)
{
    // A previous notice such as hold is replaced. Since the action is not touched, a new IQ also
    // needs setAction() to go out as session-info, which setRtpSessionState() would do by itself.
    if (ringing)
        d->rtpSessionState = RtpSessionStateRinging();
    else if (d->rtpSessionState)
        d->rtpSessionState.reset();
}

/*! True when the first "jingle" child of the IQ element is in the Jingle namespace. */
bool LoquoJingleIq::isJingleIq(const QDomElement &element)
{
    // Tests the same child that parseElementFromChild() picks by its name alone. That method does
    // not check the namespace, so this test belongs before it.
    return firstChildElement(element, u"jingle").namespaceURI() == nsJingle;
}

void LoquoJingleIq::parseElementFromChild(const QDomElement &element)
{
    const auto jingle = firstChildElement(element, u"jingle");

    d->action = enumFromString<Action>(jingleActions, jingle.attribute(u"action"_s)).value_or(Action::Invalid);
    d->initiator = jingle.attribute(u"initiator"_s);
    d->responder = jingle.attribute(u"responder"_s);
    d->sid = jingle.attribute(u"sid"_s);

    // Without a matching element the group chat keeps its earlier value.
    if (const auto muji = firstChildElement(jingle, u"muji"); muji.namespaceURI() == nsJingleMuji)
        d->mujiGroupChatJid = muji.attribute(u"room"_s);

    // Contents of an earlier parse are dropped here, unlike the notice and the group chat, which
    // remain when the new element has none.
    d->contents.clear();
    for (const auto &child : DomChildElements(jingle, u"content")) {
        // Needs to be a new object for each child, because Content::parse() appends to its lists
        // and would otherwise mix candidates and payload types of several contents.
        Content content;
        content.parse(child);
        d->contents.append(content);
    }

    // Called even when there is no "reason" child, so LoquoJingleReason::parse() has to accept a
    // null element.
    d->reason.parse(firstChildElement(jingle, u"reason"));

    // Visits the children in the RTP information namespace whatever their tag. If there are
    // several known ones, the last wins: "hold" followed by "mute" leaves a mute notice. An
    // unknown tag changes nothing.
    for (const auto &child : DomChildElements(jingle, {}, nsJingleRtpInfo)) {
        const auto tag = child.tagName();
        if (tag == u"active") {
            d->rtpSessionState = RtpSessionStateActive();
        } else if (tag == u"hold") {
            d->rtpSessionState = RtpSessionStateHold();
        } else if (tag == u"unhold") {
            d->rtpSessionState = RtpSessionStateUnhold();
        } else if (tag == u"ringing") {
            d->rtpSessionState = RtpSessionStateRinging();
        } else if (tag == u"mute" || tag == u"unmute") {
            RtpSessionStateMuting muting;
            muting.isMute = tag == u"mute";
            // A missing or unknown creator counts as the initiator, so the notice is kept instead
            // of being dropped.
            muting.creator = enumFromString<Creator>(jingleCreators, child.attribute(u"creator"_s)).value_or(Creator::Initiator);
            muting.name = child.attribute(u"name"_s);
            d->rtpSessionState = muting;
        }
    }
}

void LoquoJingleIq::toXmlElementFromChild(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"jingle"_s);
    writeDefaultNamespace(writer, nsJingle);

    // An invalid action has no name and is left out.
    const auto actionIndex = std::size_t(d->action);
    // The table has 15 names, so values 0 to 14 get an attribute; "session-initiate" stands at
    // index 9. Larger values are left out, and a negative one would become very large in the
    // conversion to std::size_t and fail the test too. A new action needs its name at the matching
    // position.
    if (actionIndex < jingleActions.size())
        writer->writeAttribute(u"action"_s, jingleActions[actionIndex].toString());
    writeOptionalXmlAttribute(writer, u"initiator", d->initiator);
    writeOptionalXmlAttribute(writer, u"responder", d->responder);
    writeOptionalXmlAttribute(writer, u"sid", d->sid);

    if (!d->mujiGroupChatJid.isEmpty()) {
        writer->writeStartElement(u"muji"_s);
        writeDefaultNamespace(writer, nsJingleMuji);
        writer->writeAttribute(u"room"_s, d->mujiGroupChatJid);
        writer->writeEndElement();
    }

    // The order of the list is kept. Contents that lack a creator or a name add nothing.
    for (const auto &content : std::as_const(d->contents))
        content.toXml(writer);

    d->reason.toXml(writer);

    if (d->rtpSessionState) {
        // Leaves the element open on purpose: the mute and unmute branch still has attributes to
        // add, and the single writeEndElement() after the visit closes it for every state.
        const auto writeState = [writer](QStringView name) {
            writer->writeStartElement(name.toString());
            writeDefaultNamespace(writer, nsJingleRtpInfo);
        };
        // The branches have to be chosen at compile time. The last one uses isMute, creator and
        // name, and with a plain if it would have to compile for the states without these members
        // too.
        std::visit(
            [&](const auto &state) {
                using State = std::decay_t<decltype(state)>;
                if constexpr (std::is_same_v<State, RtpSessionStateActive>) {
                    writeState(u"active");
                } else if constexpr (std::is_same_v<State, RtpSessionStateHold>) {
                    writeState(u"hold");
                } else if constexpr (std::is_same_v<State, RtpSessionStateUnhold>) {
                    writeState(u"unhold");
                } else if constexpr (std::is_same_v<State, RtpSessionStateRinging>) {
                    writeState(u"ringing");
                } else {
                    // Takes every state not named above, so a further alternative in the variant
                    // needs its own branch before this one.
                    writeState(state.isMute ? u"mute" : u"unmute");
                    const auto creatorIndex = std::size_t(state.creator);
                    // Keeps a value outside the table from being used as an index; the attribute
                    // is then left out, and reading the notice back gives the initiator.
                    if (creatorIndex < jingleCreators.size())
                        writer->writeAttribute(u"creator"_s, jingleCreators[creatorIndex].toString());
                    writeOptionalXmlAttribute(writer, u"name", state.name);
                }
            },
            *d->rtpSessionState);
        writer->writeEndElement();
    }

    writer->writeEndElement();
}
