// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquojinglepayloadtype.h"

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

// Converts the codec level of a Jingle RTP description between XML and value objects: payload
// types, their parameters and RTCP feedback, SRTP crypto offers and RTP header extensions. When
// reading, a parent walks its child elements, lets a fresh object parse each match and appends it
// to a list; when writing, it opens its own element, writes its attributes and then has the
// children write themselves. List members are appended to rather than replaced, so parse() expects
// a default-constructed object. Numbers that are missing or unreadable fall back to defaults, and
// several defaults are left out again on writing.
constexpr std::array<QStringView, 3> headerExtensionSenders = {
    u"both",
    u"initiator",
    u"responder",
};

// Payload type ids up to this one are assigned statically (RFC 3551).
constexpr quint8 lastStaticPayloadTypeId = 95;

// Keeps document order and repeated names, unlike the parameter map of a payload type. The result
// is empty when the element has no parameters.
QList<LoquoSdpParameter> parseSdpParameters(const QDomElement &element)
{
    QList<LoquoSdpParameter> parameters;
    for (const auto &child : DomChildElements(element, u"parameter")) {
        LoquoSdpParameter parameter;
        parameter.parse(child);
        parameters.append(parameter);
    }
    return parameters;
}

// Call this after the parent's own attributes are written: once a child element starts,
// QXmlStreamWriter can no longer add attributes to the parent.
void writeSdpParameters(QXmlStreamWriter *writer, const QList<LoquoSdpParameter> &parameters)
{
    for (const auto &parameter : parameters)
        parameter.toXml(writer);
}

// An attribute that parseInt() rejects reads as 0, so callers can't tell it from an explicit 0.
quint32 parseUint32Attribute(const QDomElement &element, const QString &name)
{
    return parseInt<quint32>(element.attribute(name)).value_or(0);
}

} // namespace

// Sorts the feedback children of a parent into two lists, appending to whatever they already hold.
// Order is kept within each list but not between them: property A, interval, property B becomes A
// and B in one list and the interval in the other.
void Loquo::Private::parseRtpFeedback(const QDomElement &parent, QList<LoquoJingleRtpFeedbackProperty> &properties,
                                      QList<LoquoJingleRtpFeedbackInterval> &intervals)
{
    // Walks the children without a name filter, since two element names are wanted. Others, such
    // as the "parameter" children of a payload type, match neither test and are skipped.
    for (const auto &child : DomChildElements(parent)) {
        if (LoquoJingleRtpFeedbackProperty::isJingleRtpFeedbackProperty(child)) {
            LoquoJingleRtpFeedbackProperty property;
            property.parse(child);
            properties.append(property);
        } else if (LoquoJingleRtpFeedbackInterval::isJingleRtpFeedbackInterval(child)) {
            LoquoJingleRtpFeedbackInterval interval;
            interval.parse(child);
            intervals.append(interval);
        }
    }
}

// Writes all properties before all intervals, whatever order they were read in. The parent element
// must still be open and its attributes complete.
void Loquo::Private::writeRtpFeedback(QXmlStreamWriter *writer, const QList<LoquoJingleRtpFeedbackProperty> &properties,
                                      const QList<LoquoJingleRtpFeedbackInterval> &intervals)
{
    for (const auto &property : properties)
        property.toXml(writer);
    for (const auto &interval : intervals)
        interval.toXml(writer);
}

//
// LoquoSdpParameter
//

class LoquoSdpParameterPrivate : public QSharedData
{
public:
    QString name;
    QString value;
};

/*!
    \class LoquoSdpParameter
    A name and value pair, written as a "parameter" element.
*/

LoquoSdpParameter::LoquoSdpParameter()
    : d(new LoquoSdpParameterPrivate)
{
}

LoquoSdpParameter::LoquoSdpParameter(const LoquoSdpParameter &) = default;
// Moving leaves the source with a null data pointer. Its getters and setters would dereference
// that, so a moved-from object may only be assigned to or destroyed. The same holds for the other
// classes here that use a private class.
LoquoSdpParameter::LoquoSdpParameter(LoquoSdpParameter &&) noexcept = default;
LoquoSdpParameter &LoquoSdpParameter::operator=(const LoquoSdpParameter &) = default;
LoquoSdpParameter &LoquoSdpParameter::operator=(LoquoSdpParameter &&) noexcept = default;
// Defaulted here and not in the class body because destroying the shared pointer needs the
// complete private class.
LoquoSdpParameter::~LoquoSdpParameter() = default;

QString LoquoSdpParameter::name() const
{
    return d->name;
}

void LoquoSdpParameter::setName(const QString &name)
{
    // Non-const access through d makes a private copy of the data if it is shared, so objects
    // copied earlier keep their old name. All setters that write through d rely on this.
    d->name = name;
}

QString LoquoSdpParameter::value() const
{
    return d->value;
}

void LoquoSdpParameter::setValue(const QString &value)
{
    d->value = value;
}

// Overwrites both members; a missing attribute becomes an empty string.
void LoquoSdpParameter::parse(const QDomElement &element)
{
    d->name = element.attribute(u"name"_s);
    d->value = element.attribute(u"value"_s);
}

void LoquoSdpParameter::toXml(QXmlStreamWriter *writer) const
{
    // An empty element takes the attributes that follow and closes itself. A writeEndElement()
    // here would close the parent instead.
    writer->writeEmptyElement(u"parameter"_s);
    writeOptionalXmlAttribute(writer, u"name", d->name);
    writeOptionalXmlAttribute(writer, u"value", d->value);
}

/*! True for a "parameter" element in any namespace. */
bool LoquoSdpParameter::isSdpParameter(const QDomElement &element)
{
    return element.tagName() == u"parameter";
}

//
// LoquoJingleRtpCryptoElement
//

class LoquoJingleRtpCryptoElementPrivate : public QSharedData
{
public:
    // Identifies the offer among its siblings; nothing here checks that tags are unique.
    quint32 tag = 0;
    QString cryptoSuite;
    QString keyParams;
    QString sessionParams;
};

/*!
    \class LoquoJingleRtpCryptoElement
    One SRTP "crypto" offer of an RTP "encryption" element.
*/

LoquoJingleRtpCryptoElement::LoquoJingleRtpCryptoElement()
    : d(new LoquoJingleRtpCryptoElementPrivate)
{
}

LoquoJingleRtpCryptoElement::LoquoJingleRtpCryptoElement(const LoquoJingleRtpCryptoElement &) = default;
LoquoJingleRtpCryptoElement::LoquoJingleRtpCryptoElement(LoquoJingleRtpCryptoElement &&) noexcept = default;
LoquoJingleRtpCryptoElement &LoquoJingleRtpCryptoElement::operator=(const LoquoJingleRtpCryptoElement &) = default;
LoquoJingleRtpCryptoElement &LoquoJingleRtpCryptoElement::operator=(LoquoJingleRtpCryptoElement &&) noexcept = default;
LoquoJingleRtpCryptoElement::~LoquoJingleRtpCryptoElement() = default;

quint32 LoquoJingleRtpCryptoElement::tag() const
{
    return d->tag;
}

void LoquoJingleRtpCryptoElement::setTag(quint32 tag)
{
    d->tag = tag;
}

QString LoquoJingleRtpCryptoElement::cryptoSuite() const
{
    return d->cryptoSuite;
}

void LoquoJingleRtpCryptoElement::setCryptoSuite(const QString &cryptoSuite)
{
    d->cryptoSuite = cryptoSuite;
}

QString LoquoJingleRtpCryptoElement::keyParams() const
{
    return d->keyParams;
}

void LoquoJingleRtpCryptoElement::setKeyParams(const QString &keyParams)
{
    d->keyParams = keyParams;
}

QString LoquoJingleRtpCryptoElement::sessionParams() const
{
    return d->sessionParams;
}

void LoquoJingleRtpCryptoElement::setSessionParams(const QString &sessionParams)
{
    d->sessionParams = sessionParams;
}

// Accepts incomplete offers: one without a suite or key parameters is still stored, and toXml() is
// where it gets dropped.
void LoquoJingleRtpCryptoElement::parse(const QDomElement &element)
{
    d->tag = parseUint32Attribute(element, u"tag"_s);
    d->cryptoSuite = element.attribute(u"crypto-suite"_s);
    d->keyParams = element.attribute(u"key-params"_s);
    d->sessionParams = element.attribute(u"session-params"_s);
}

/*! Writes the offer; nothing when the crypto suite or the key parameters are empty. */
void LoquoJingleRtpCryptoElement::toXml(QXmlStreamWriter *writer) const
{
    // Tested before anything is written, so no half-filled element can appear. Empty session
    // parameters don't suppress the offer, nor does a tag of 0.
    if (d->cryptoSuite.isEmpty() || d->keyParams.isEmpty())
        return;

    writer->writeEmptyElement(u"crypto"_s);
    // Written even when 0, because 0 is an ordinary value here and not a sign for "unset".
    writer->writeAttribute(u"tag"_s, QString::number(d->tag));
    writer->writeAttribute(u"crypto-suite"_s, d->cryptoSuite);
    writer->writeAttribute(u"key-params"_s, d->keyParams);
    writeOptionalXmlAttribute(writer, u"session-params", d->sessionParams);
}

/*! True for a "crypto" element in any namespace. */
bool LoquoJingleRtpCryptoElement::isJingleRtpCryptoElement(const QDomElement &element)
{
    return element.tagName() == u"crypto";
}

//
// LoquoJingleRtpEncryption
//

class LoquoJingleRtpEncryptionPrivate : public QSharedData
{
public:
    bool isRequired = false;
    // Kept in the order read or set, which is also the order written.
    QList<LoquoJingleRtpCryptoElement> cryptoElements;
};

/*!
    \class LoquoJingleRtpEncryption
    The "encryption" element of an RTP description: the SRTP offers and whether encryption is
    required.
*/

LoquoJingleRtpEncryption::LoquoJingleRtpEncryption()
    : d(new LoquoJingleRtpEncryptionPrivate)
{
}

LoquoJingleRtpEncryption::LoquoJingleRtpEncryption(const LoquoJingleRtpEncryption &) = default;
LoquoJingleRtpEncryption::LoquoJingleRtpEncryption(LoquoJingleRtpEncryption &&) noexcept = default;
LoquoJingleRtpEncryption &LoquoJingleRtpEncryption::operator=(const LoquoJingleRtpEncryption &) = default;
LoquoJingleRtpEncryption &LoquoJingleRtpEncryption::operator=(LoquoJingleRtpEncryption &&) noexcept = default;
LoquoJingleRtpEncryption::~LoquoJingleRtpEncryption() = default;

bool LoquoJingleRtpEncryption::isRequired() const
{
    return d->isRequired;
}

void LoquoJingleRtpEncryption::setRequired(bool isRequired)
{
    d->isRequired = isRequired;
}

QList<LoquoJingleRtpCryptoElement> LoquoJingleRtpEncryption::cryptoElements() const
{
    return d->cryptoElements;
}

void LoquoJingleRtpEncryption::setCryptoElements(const QList<LoquoJingleRtpCryptoElement> &cryptoElements)
{
    d->cryptoElements = cryptoElements;
}

void LoquoJingleRtpEncryption::parse(const QDomElement &element)
{
    const auto required = element.attribute(u"required"_s);
    // Both XML spellings of a true boolean count. The comparison is case-sensitive, so "TRUE",
    // like a missing attribute, gives false.
    d->isRequired = required == u"true" || required == u"1";

    for (const auto &child : DomChildElements(element, u"crypto")) {
        LoquoJingleRtpCryptoElement cryptoElement;
        cryptoElement.parse(child);
        // Appends to the existing list, so parsing into a used object would mix old and new
        // offers.
        d->cryptoElements.append(cryptoElement);
    }
}

/*! Writes the element; nothing when there is no crypto offer. */
void LoquoJingleRtpEncryption::toXml(QXmlStreamWriter *writer) const
{
    // This applies even when encryption is marked as required: the flag is only sent together with
    // at least one offer in the list.
    if (d->cryptoElements.isEmpty())
        return;

    writer->writeStartElement(u"encryption"_s);
    writeDefaultNamespace(writer, nsJingleRtp);
    // False is expressed by leaving the attribute out, which parse() reads back as false.
    if (d->isRequired)
        writer->writeAttribute(u"required"_s, u"1"_s);
    // An offer without suite or key parameters writes nothing, so of two offers with one
    // incomplete only one child appears.
    for (const auto &cryptoElement : std::as_const(d->cryptoElements))
        cryptoElement.toXml(writer);
    writer->writeEndElement();
}

// Checks the namespace as well as the name, unlike the test for the "crypto" children inside it.
bool LoquoJingleRtpEncryption::isJingleRtpEncryption(const QDomElement &element)
{
    return element.tagName() == u"encryption" && element.namespaceURI() == nsJingleRtp;
}

//
// LoquoJingleRtpFeedbackProperty
//

class LoquoJingleRtpFeedbackPropertyPrivate : public QSharedData
{
public:
    QString type;
    QString subtype;
    // Only written when the subtype is empty.
    QList<LoquoSdpParameter> parameters;
};

/*!
    \class LoquoJingleRtpFeedbackProperty
    An "rtcp-fb" element: one RTCP feedback mechanism with its subtype or parameters.
*/

LoquoJingleRtpFeedbackProperty::LoquoJingleRtpFeedbackProperty()
    : d(new LoquoJingleRtpFeedbackPropertyPrivate)
{
}

LoquoJingleRtpFeedbackProperty::LoquoJingleRtpFeedbackProperty(const LoquoJingleRtpFeedbackProperty &) = default;
LoquoJingleRtpFeedbackProperty::LoquoJingleRtpFeedbackProperty(LoquoJingleRtpFeedbackProperty &&) noexcept = default;
LoquoJingleRtpFeedbackProperty &LoquoJingleRtpFeedbackProperty::operator=(const LoquoJingleRtpFeedbackProperty &) = default;
LoquoJingleRtpFeedbackProperty &LoquoJingleRtpFeedbackProperty::operator=(LoquoJingleRtpFeedbackProperty &&) noexcept = default;
LoquoJingleRtpFeedbackProperty::~LoquoJingleRtpFeedbackProperty() = default;

QString LoquoJingleRtpFeedbackProperty::type() const
{
    return d->type;
}

void LoquoJingleRtpFeedbackProperty::setType(const QString &type)
{
    d->type = type;
}

QString LoquoJingleRtpFeedbackProperty::subtype() const
{
    return d->subtype;
}

void LoquoJingleRtpFeedbackProperty::setSubtype(const QString &subtype)
{
    d->subtype = subtype;
}

QList<LoquoSdpParameter> LoquoJingleRtpFeedbackProperty::parameters() const
{
    return d->parameters;
}

void LoquoJingleRtpFeedbackProperty::setParameters(const QList<LoquoSdpParameter> &parameters)
{
    d->parameters = parameters;
}

// Reads the subtype and the parameters independently, so an object can hold both. Writing such an
// object back yields the subtype alone.
void LoquoJingleRtpFeedbackProperty::parse(const QDomElement &element)
{
    d->type = element.attribute(u"type"_s);
    d->subtype = element.attribute(u"subtype"_s);
    d->parameters.append(parseSdpParameters(element));
}

/*! Writes the element; a subtype is written instead of the parameters, never with them. */
void LoquoJingleRtpFeedbackProperty::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"rtcp-fb"_s);
    writeDefaultNamespace(writer, nsJingleRtpFeedback);
    writeOptionalXmlAttribute(writer, u"type", d->type);
    // With type "nack" and subtype "pli" the output has those two attributes and no children, even
    // if parameters are set. To send parameters, the subtype must be empty.
    if (!d->subtype.isEmpty())
        writer->writeAttribute(u"subtype"_s, d->subtype);
    else
        writeSdpParameters(writer, d->parameters);
    writer->writeEndElement();
}

// The name is compared as a whole, so "rtcp-fb-trr-int" doesn't match. That makes the order of the
// two tests in parseRtpFeedback() irrelevant.
bool LoquoJingleRtpFeedbackProperty::isJingleRtpFeedbackProperty(const QDomElement &element)
{
    return element.tagName() == u"rtcp-fb" && element.namespaceURI() == nsJingleRtpFeedback;
}

//
// LoquoJingleRtpFeedbackInterval
//

/*!
    \class LoquoJingleRtpFeedbackInterval
    An "rtcp-fb-trr-int" element: the minimal interval between regular RTCP packets.
*/

void LoquoJingleRtpFeedbackInterval::parse(const QDomElement &element)
{
    // A missing or unreadable value gives 0.
    m_value = parseUint32Attribute(element, u"value"_s);
}

void LoquoJingleRtpFeedbackInterval::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"rtcp-fb-trr-int"_s);
    writeDefaultNamespace(writer, nsJingleRtpFeedback);
    // Written in every case, 0 included, whereas a payload type leaves out its numbers when they
    // are 0.
    writer->writeAttribute(u"value"_s, QString::number(m_value));
    writer->writeEndElement();
}

bool LoquoJingleRtpFeedbackInterval::isJingleRtpFeedbackInterval(const QDomElement &element)
{
    return element.tagName() == u"rtcp-fb-trr-int" && element.namespaceURI() == nsJingleRtpFeedback;
}

//
// LoquoJingleRtpHeaderExtensionProperty
//

class LoquoJingleRtpHeaderExtensionPropertyPrivate : public QSharedData
{
public:
    quint32 id = 0;
    QString uri;
    // The default matters on the wire: Both is what a missing "senders" attribute means to
    // parse(), and toXml() omits it.
    LoquoJingleRtpHeaderExtensionProperty::Senders senders = LoquoJingleRtpHeaderExtensionProperty::Senders::Both;
    QList<LoquoSdpParameter> parameters;
};

/*!
    \class LoquoJingleRtpHeaderExtensionProperty
    An "rtp-hdrext" element: one RTP header extension with its id, URI and senders.
*/

LoquoJingleRtpHeaderExtensionProperty::LoquoJingleRtpHeaderExtensionProperty()
    : d(new LoquoJingleRtpHeaderExtensionPropertyPrivate)
{
}

LoquoJingleRtpHeaderExtensionProperty::LoquoJingleRtpHeaderExtensionProperty(const LoquoJingleRtpHeaderExtensionProperty &) = default;
LoquoJingleRtpHeaderExtensionProperty::LoquoJingleRtpHeaderExtensionProperty(LoquoJingleRtpHeaderExtensionProperty &&) noexcept = default;
LoquoJingleRtpHeaderExtensionProperty &
LoquoJingleRtpHeaderExtensionProperty::operator=(const LoquoJingleRtpHeaderExtensionProperty &) = default;
LoquoJingleRtpHeaderExtensionProperty &
LoquoJingleRtpHeaderExtensionProperty::operator=(LoquoJingleRtpHeaderExtensionProperty &&) noexcept = default;
LoquoJingleRtpHeaderExtensionProperty::~LoquoJingleRtpHeaderExtensionProperty() = default;

quint32 LoquoJingleRtpHeaderExtensionProperty::id() const
{
    return d->id;
}

void LoquoJingleRtpHeaderExtensionProperty::setId(quint32 id)
{
    d->id = id;
}

QString LoquoJingleRtpHeaderExtensionProperty::uri() const
{
    return d->uri;
}

void LoquoJingleRtpHeaderExtensionProperty::setUri(const QString &uri)
{
    d->uri = uri;
}

LoquoJingleRtpHeaderExtensionProperty::Senders LoquoJingleRtpHeaderExtensionProperty::senders() const
{
    return d->senders;
}

void LoquoJingleRtpHeaderExtensionProperty::setSenders(Senders senders)
{
    d->senders = senders;
}

QList<LoquoSdpParameter> LoquoJingleRtpHeaderExtensionProperty::parameters() const
{
    return d->parameters;
}

void LoquoJingleRtpHeaderExtensionProperty::setParameters(const QList<LoquoSdpParameter> &parameters)
{
    d->parameters = parameters;
}

/*! Reads an "rtp-hdrext" element; any other element is left alone. */
void LoquoJingleRtpHeaderExtensionProperty::parse(const QDomElement &element)
{
    // This class tests the element itself, whereas the feedback and crypto classes leave that to
    // the caller. Returning before the first assignment keeps the object unchanged.
    if (!isJingleRtpHeaderExtensionProperty(element))
        return;

    d->id = parseUint32Attribute(element, u"id"_s);
    d->uri = element.attribute(u"uri"_s);
    // The name's position in headerExtensionSenders gives the enum value, so the table and the
    // Senders enumeration must share one order: "responder" is at index 2. A missing or unknown
    // name falls back to Both.
    d->senders = enumFromString<Senders>(headerExtensionSenders, element.attribute(u"senders"_s)).value_or(Senders::Both);
    // Adds to the parameters already present, as the other parse() methods do with their lists.
    d->parameters.append(parseSdpParameters(element));
}

void LoquoJingleRtpHeaderExtensionProperty::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"rtp-hdrext"_s);
    writeDefaultNamespace(writer, nsJingleRtpHeaderExtensions);
    writer->writeAttribute(u"id"_s, QString::number(d->id));
    writeOptionalXmlAttribute(writer, u"uri", d->uri);
    // The cast turns a negative value into a very large index, so the single upper bound below
    // rejects values outside the enumeration on either side.
    const auto sendersIndex = std::size_t(d->senders);
    // Both is implied by leaving the attribute out. An out-of-range value is left out too and
    // would therefore read back as Both.
    if (d->senders != Senders::Both && sendersIndex < headerExtensionSenders.size())
        writer->writeAttribute(u"senders"_s, headerExtensionSenders[sendersIndex].toString());
    // Comes after the last attribute, since the first child closes the start tag.
    writeSdpParameters(writer, d->parameters);
    writer->writeEndElement();
}

bool LoquoJingleRtpHeaderExtensionProperty::isJingleRtpHeaderExtensionProperty(const QDomElement &element)
{
    return element.tagName() == u"rtp-hdrext" && element.namespaceURI() == nsJingleRtpHeaderExtensions;
}

//
// LoquoJinglePayloadType
//

class LoquoJinglePayloadTypePrivate : public QSharedData
{
public:
    // 0 is a valid payload type number, so it can't serve as a sign for "unset".
    quint8 id = 0;
    QString name;
    // 1 is also what parse() assumes when the attribute is missing, and toXml() doesn't write it.
    quint8 channels = 1;
    quint32 clockrate = 0;
    quint32 maxptime = 0;
    // 0 means unset. The getter replaces it with 20, while toXml() looks at this raw value.
    quint32 ptime = 0;
    // A map holds one value per name and iterates sorted by name, so neither duplicates nor the
    // received order survive.
    QMap<QString, QString> parameters;
    QList<LoquoJingleRtpFeedbackProperty> rtpFeedbackProperties;
    QList<LoquoJingleRtpFeedbackInterval> rtpFeedbackIntervals;
};

/*!
    \class LoquoJinglePayloadType
    One RTP "payload-type" of a Jingle RTP description: a codec with its clock rate, channels,
    packet times, parameters and its own RTCP feedback.
*/

LoquoJinglePayloadType::LoquoJinglePayloadType()
    : d(new LoquoJinglePayloadTypePrivate)
{
}

LoquoJinglePayloadType::LoquoJinglePayloadType(const LoquoJinglePayloadType &) = default;
LoquoJinglePayloadType::LoquoJinglePayloadType(LoquoJinglePayloadType &&) noexcept = default;
LoquoJinglePayloadType &LoquoJinglePayloadType::operator=(const LoquoJinglePayloadType &) = default;
LoquoJinglePayloadType &LoquoJinglePayloadType::operator=(LoquoJinglePayloadType &&) noexcept = default;
LoquoJinglePayloadType::~LoquoJinglePayloadType() = default;

/*! The RTP payload type number. */
quint8 LoquoJinglePayloadType::id() const
{
    return d->id;
}

// The number also selects the rule isEqual() uses: up to 95 counts as static, 96 and above does
// not.
void LoquoJinglePayloadType::setId(quint8 id)
{
    d->id = id;
}

/*! The codec name. */
QString LoquoJinglePayloadType::name() const
{
    return d->name;
}

void LoquoJinglePayloadType::setName(const QString &name)
{
    d->name = name;
}

/*! The number of channels, 1 unless set. */
quint8 LoquoJinglePayloadType::channels() const
{
    return d->channels;
}

void LoquoJinglePayloadType::setChannels(quint8 channels)
{
    d->channels = channels;
}

/*! The clock rate in Hz. */
quint32 LoquoJinglePayloadType::clockrate() const
{
    return d->clockrate;
}

void LoquoJinglePayloadType::setClockrate(quint32 clockrate)
{
    d->clockrate = clockrate;
}

/*! The maximum packet time in milliseconds, 0 when unset. */
quint32 LoquoJinglePayloadType::maxptime() const
{
    return d->maxptime;
}

void LoquoJinglePayloadType::setMaxptime(quint32 maxptime)
{
    d->maxptime = maxptime;
}

/*! The packet time in milliseconds; 20 when none is set. */
quint32 LoquoJinglePayloadType::ptime() const
{
    // The substitute is made only here and never stored, so an unset packet time isn't sent as if
    // it had been chosen. Copying with setPtime(other.ptime()) would turn unset into an explicit
    // 20.
    return d->ptime ? d->ptime : 20;
}

// Passing 0 clears the value: ptime() then reports 20 and toXml() writes no attribute.
void LoquoJinglePayloadType::setPtime(quint32 ptime)
{
    d->ptime = ptime;
}

/*! The codec parameters by name. */
QMap<QString, QString> LoquoJinglePayloadType::parameters() const
{
    return d->parameters;
}

void LoquoJinglePayloadType::setParameters(const QMap<QString, QString> &parameters)
{
    d->parameters = parameters;
}

QList<LoquoJingleRtpFeedbackProperty> LoquoJinglePayloadType::rtpFeedbackProperties() const
{
    return d->rtpFeedbackProperties;
}

// Replaces the whole list, while parse() appends to it.
void LoquoJinglePayloadType::setRtpFeedbackProperties(const QList<LoquoJingleRtpFeedbackProperty> &rtpFeedbackProperties)
{
    d->rtpFeedbackProperties = rtpFeedbackProperties;
}

QList<LoquoJingleRtpFeedbackInterval> LoquoJinglePayloadType::rtpFeedbackIntervals() const
{
    return d->rtpFeedbackIntervals;
}

void LoquoJinglePayloadType::setRtpFeedbackIntervals(const QList<LoquoJingleRtpFeedbackInterval> &rtpFeedbackIntervals)
{
    d->rtpFeedbackIntervals = rtpFeedbackIntervals;
}

// Expects a default-constructed object: the plain attributes are overwritten, but parameters and
// feedback are added to what is already there.
void LoquoJinglePayloadType::parse(const QDomElement &element)
{
    // An id that can't be read as a quint8 becomes 0, which is itself a valid number, so the
    // failure isn't visible to the caller.
    d->id = parseInt<quint8>(element.attribute(u"id"_s)).value_or(0);
    d->name = element.attribute(u"name"_s);
    // Falls back to 1 and not to 0, matching the member's default and the attribute that toXml()
    // leaves out for mono.
    d->channels = parseInt<quint8>(element.attribute(u"channels"_s)).value_or(1);
    d->clockrate = parseUint32Attribute(element, u"clockrate"_s);
    d->maxptime = parseUint32Attribute(element, u"maxptime"_s);
    d->ptime = parseUint32Attribute(element, u"ptime"_s);

    // insert() replaces an existing entry, so when a name is repeated the last value wins.
    for (const auto &child : DomChildElements(element, u"parameter"))
        d->parameters.insert(child.attribute(u"name"_s), child.attribute(u"value"_s));

    // Reads only feedback nested in this payload type. It passes over the "parameter" children
    // handled just above.
    parseRtpFeedback(element, d->rtpFeedbackProperties, d->rtpFeedbackIntervals);
}

void LoquoJinglePayloadType::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"payload-type"_s);
    // Written unconditionally, because a missing id and id 0 would otherwise look the same to the
    // receiver.
    writer->writeAttribute(u"id"_s, QString::number(d->id));
    writeOptionalXmlAttribute(writer, u"name", d->name);
    // One channel is implied by leaving the attribute out, so a stereo codec writes "2" and a mono
    // codec writes nothing.
    if (d->channels > 1)
        writer->writeAttribute(u"channels"_s, QString::number(d->channels));
    // For the clock rate and both packet times 0 stands for unset, and parse() restores 0 when the
    // attribute is missing.
    if (d->clockrate)
        writer->writeAttribute(u"clockrate"_s, QString::number(d->clockrate));
    if (d->maxptime)
        writer->writeAttribute(u"maxptime"_s, QString::number(d->maxptime));
    if (d->ptime)
        writer->writeAttribute(u"ptime"_s, QString::number(d->ptime));

    // Parameters come out sorted by name, so equal maps give the same output whatever order they
    // were filled in.
    for (auto it = d->parameters.cbegin(); it != d->parameters.cend(); ++it) {
        writer->writeEmptyElement(u"parameter"_s);
        writer->writeAttribute(u"name"_s, it.key());
        // Written even when empty, so each parameter element carries both attributes.
        writer->writeAttribute(u"value"_s, it.value());
    }

    // Must come before the end element so that the feedback is nested in this payload type and
    // applies to it alone.
    writeRtpFeedback(writer, d->rtpFeedbackProperties, d->rtpFeedbackIntervals);
    writer->writeEndElement();
}

/*!
    Two static payload types (ids up to 95) are equal when their ids and clock rates are. In any
    other case the ids are not compared: the two are equal when their channels, clock rates and
    case-insensitive names are.
*/
bool LoquoJinglePayloadType::isEqual(const LoquoJinglePayloadType &other) const
{
    // The static rule only when both are static, so that a == b exactly when b == a.
    if (d->id <= lastStaticPayloadTypeId && other.d->id <= lastStaticPayloadTypeId)
        return d->id == other.d->id && d->clockrate == other.d->clockrate;
    // Id 96 "opus" and id 111 "OPUS", both at 48000 Hz with two channels, are equal here, as each
    // side may number a dynamic codec differently. A static id paired with a dynamic one also ends
    // up here and is matched by name. Packet times, parameters and feedback don't count under
    // either rule.
    return d->channels == other.d->channels && d->clockrate == other.d->clockrate
        && d->name.toLower() == other.d->name.toLower();
}
