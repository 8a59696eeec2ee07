// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquojinglemessageinitiationelement.h"

#include "loquoenums_p.h"
#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

#include <array>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {

// Element names; index 0 (no type) has none.
constexpr std::array<QStringView, 7> jmiElementTypes = {
    u"",
    u"propose",
    u"ringing",
    u"proceed",
    u"reject",
    u"retract",
    u"finish",
};

} // namespace

class LoquoJingleMessageInitiationElementPrivate : public QSharedData
{
public:
    LoquoJingleMessageInitiationElement::Type type = LoquoJingleMessageInitiationElement::Type::None;
    QString id;
    std::optional<LoquoJingleDescription> description;
    std::optional<LoquoJingleReason> reason;
    bool containsTieBreak = false;
    QString migratedTo;
};

/*!
    \class LoquoJingleMessageInitiationElement
    The payload of Jingle message initiation: one element of a message that proposes a call, says
    that it rings, accepts (proceed), refuses (reject), withdraws (retract) or ends (finish) it.
*/

LoquoJingleMessageInitiationElement::LoquoJingleMessageInitiationElement()
    : d(new LoquoJingleMessageInitiationElementPrivate)
{
}

LoquoJingleMessageInitiationElement::LoquoJingleMessageInitiationElement(const LoquoJingleMessageInitiationElement &) = default;
LoquoJingleMessageInitiationElement::LoquoJingleMessageInitiationElement(LoquoJingleMessageInitiationElement &&) noexcept = default;
LoquoJingleMessageInitiationElement &
LoquoJingleMessageInitiationElement::operator=(const LoquoJingleMessageInitiationElement &) = default;
LoquoJingleMessageInitiationElement &
LoquoJingleMessageInitiationElement::operator=(LoquoJingleMessageInitiationElement &&) noexcept = default;
LoquoJingleMessageInitiationElement::~LoquoJingleMessageInitiationElement() = default;

/*! Which message this is; it names the element. */
LoquoJingleMessageInitiationElement::Type LoquoJingleMessageInitiationElement::type() const
{
    return d->type;
}

void LoquoJingleMessageInitiationElement::setType(Type type)
{
    d->type = type;
}

/*! The id of the Jingle session the message is about. */
QString LoquoJingleMessageInitiationElement::id() const
{
    return d->id;
}

void LoquoJingleMessageInitiationElement::setId(const QString &id)
{
    d->id = id;
}

/*! The proposed RTP description, used with \c Propose. */
std::optional<LoquoJingleDescription> LoquoJingleMessageInitiationElement::description() const
{
    return d->description;
}

void LoquoJingleMessageInitiationElement::setDescription(const std::optional<LoquoJingleDescription> &description)
{
    d->description = description;
}

/*! Why the call was refused, withdrawn or ended. */
std::optional<LoquoJingleReason> LoquoJingleMessageInitiationElement::reason() const
{
    return d->reason;
}

void LoquoJingleMessageInitiationElement::setReason(const std::optional<LoquoJingleReason> &reason)
{
    d->reason = reason;
}

/*! Whether the message carries a tie-break marker, used with \c Reject and \c Retract. */
bool LoquoJingleMessageInitiationElement::containsTieBreak() const
{
    return d->containsTieBreak;
}

void LoquoJingleMessageInitiationElement::setContainsTieBreak(bool containsTieBreak)
{
    d->containsTieBreak = containsTieBreak;
}

/*! The id of the session that replaces this one, used with \c Finish. */
QString LoquoJingleMessageInitiationElement::migratedTo() const
{
    return d->migratedTo;
}

void LoquoJingleMessageInitiationElement::setMigratedTo(const QString &migratedTo)
{
    d->migratedTo = migratedTo;
}

/*!
    Reads a received element into this default-constructed one: only the children that belong to
    its type are read. An element with an unknown name changes nothing.
*/
void LoquoJingleMessageInitiationElement::parse(const QDomElement &element)
{
    const auto type = stringToJmiElementType(element.tagName());
    if (!type)
        return;

    d->type = *type;
    d->id = element.attribute(u"id"_s);

    const auto readReason = [this, &element] {
        if (const auto reasonElement = firstChildElement(element, u"reason"); !reasonElement.isNull()) {
            LoquoJingleReason reason;
            reason.parse(reasonElement);
            d->reason = reason;
        }
    };

    switch (*type) {
    case Type::Propose:
        if (const auto descriptionElement = firstChildElement(element, u"description"); !descriptionElement.isNull()) {
            LoquoJingleDescription description;
            description.parse(descriptionElement);
            d->description = description;
        }
        break;
    case Type::Reject:
    case Type::Retract:
        d->containsTieBreak = !firstChildElement(element, u"tie-break").isNull();
        readReason();
        break;
    case Type::Finish:
        readReason();
        if (const auto migratedElement = firstChildElement(element, u"migrated"); !migratedElement.isNull())
            d->migratedTo = migratedElement.attribute(u"to"_s);
        break;
    case Type::None:
    case Type::Ringing:
    case Type::Proceed:
        break;
    }
}

/*!
    Writes every member that is set, whatever the type. An element without a type has no name
    and is not written.
*/
void LoquoJingleMessageInitiationElement::toXml(QXmlStreamWriter *writer) const
{
    const auto name = jmiElementTypeToString(d->type);
    if (name.isEmpty())
        return;

    writer->writeStartElement(name);
    writeDefaultNamespace(writer, nsJingleMessage);
    writeOptionalXmlAttribute(writer, u"id", d->id);
    if (d->description)
        d->description->toXml(writer);
    if (d->reason)
        d->reason->toXml(writer);
    if (d->containsTieBreak)
        writer->writeEmptyElement(u"tie-break"_s);
    if (!d->migratedTo.isEmpty()) {
        writer->writeEmptyElement(u"migrated"_s);
        writer->writeAttribute(u"to"_s, d->migratedTo);
    }
    writer->writeEndElement();
}

/*! True for one of the six messages in its namespace with an "id" attribute. */
bool LoquoJingleMessageInitiationElement::isJingleMessageInitiationElement(const QDomElement &element)
{
    return stringToJmiElementType(element.tagName()).has_value() && element.hasAttribute(u"id"_s)
        && element.namespaceURI() == nsJingleMessage;
}

/*! The type named \a typeStr; nothing for any other name. */
std::optional<LoquoJingleMessageInitiationElement::Type> LoquoJingleMessageInitiationElement::stringToJmiElementType(const QString &typeStr)
{
    if (typeStr.isEmpty())
        return std::nullopt;
    return enumFromString<Type>(jmiElementTypes, typeStr);
}

/*! The element name of \a type; empty for \c None and values outside the enumeration. */
QString LoquoJingleMessageInitiationElement::jmiElementTypeToString(Type type)
{
    const auto index = std::size_t(type);
    return index < jmiElementTypes.size() ? jmiElementTypes[index].toString() : QString();
}
