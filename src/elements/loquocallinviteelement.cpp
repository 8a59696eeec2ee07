// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquocallinviteelement.h"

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
constexpr std::array<QStringView, 6> callInviteElementTypes = {
    u"",
    u"invite",
    u"retract",
    u"accept",
    u"reject",
    u"left",
};

} // namespace

class LoquoCallInviteElementPrivate : public QSharedData
{
public:
    LoquoCallInviteElement::Type type = LoquoCallInviteElement::Type::None;
    QString id;
    std::optional<LoquoCallInviteElement::Jingle> jingle;
    std::optional<QList<LoquoCallInviteElement::External>> external;
    bool audio = true;
    bool video = false;
};

/*!
    \class LoquoCallInviteElement
    The payload of call invitations: invites to a call reached by a Jingle session or external
    addresses, withdraws the invitation (retract), accepts or rejects it, or tells that a
    participant has left.
*/

/*! Reads the "sid" and "jid" attributes that are present; missing ones leave their member. */
void LoquoCallInviteElement::Jingle::parse(const QDomElement &element)
{
    if (element.hasAttribute(u"sid"_s))
        sid = element.attribute(u"sid"_s);
    if (element.hasAttribute(u"jid"_s))
        jid = element.attribute(u"jid"_s);
}

void LoquoCallInviteElement::Jingle::toXml(QXmlStreamWriter *writer) const
{
    writer->writeEmptyElement(u"jingle"_s);
    writeOptionalXmlAttribute(writer, u"sid", sid);
    if (jid)
        writeOptionalXmlAttribute(writer, u"jid", *jid);
}

void LoquoCallInviteElement::External::toXml(QXmlStreamWriter *writer) const
{
    writer->writeEmptyElement(u"external"_s);
    writeOptionalXmlAttribute(writer, u"uri", uri);
}

LoquoCallInviteElement::LoquoCallInviteElement()
    : d(new LoquoCallInviteElementPrivate)
{
}

LoquoCallInviteElement::LoquoCallInviteElement(const LoquoCallInviteElement &) = default;
LoquoCallInviteElement::LoquoCallInviteElement(LoquoCallInviteElement &&) noexcept = default;
LoquoCallInviteElement &LoquoCallInviteElement::operator=(const LoquoCallInviteElement &) = default;
LoquoCallInviteElement &LoquoCallInviteElement::operator=(LoquoCallInviteElement &&) noexcept = default;
LoquoCallInviteElement::~LoquoCallInviteElement() = default;

/*! Which message this is; it names the element. */
LoquoCallInviteElement::Type LoquoCallInviteElement::type() const
{
    return d->type;
}

void LoquoCallInviteElement::setType(Type type)
{
    d->type = type;
}

/*! The id of the invitation that a reply refers to. */
QString LoquoCallInviteElement::id() const
{
    return d->id;
}

void LoquoCallInviteElement::setId(const QString &id)
{
    d->id = id;
}

/*! The Jingle session that carries the call. */
std::optional<LoquoCallInviteElement::Jingle> LoquoCallInviteElement::jingle() const
{
    return d->jingle;
}

void LoquoCallInviteElement::setJingle(const std::optional<Jingle> &jingle)
{
    d->jingle = jingle;
}

/*! The external addresses of the call, in document order. */
std::optional<QList<LoquoCallInviteElement::External>> LoquoCallInviteElement::external() const
{
    return d->external;
}

void LoquoCallInviteElement::setExternal(const std::optional<QList<External>> &external)
{
    d->external = external;
}

/*! Whether the call has audio; true unless set. */
bool LoquoCallInviteElement::audio() const
{
    return d->audio;
}

void LoquoCallInviteElement::setAudio(bool audio)
{
    d->audio = audio;
}

/*! Whether the call has video; false unless set. */
bool LoquoCallInviteElement::video() const
{
    return d->video;
}

void LoquoCallInviteElement::setVideo(bool video)
{
    d->video = video;
}

/*!
    Reads a received element into this default-constructed one. An element with an unknown name
    changes nothing; only an invitation reads "audio" and "video".
*/
void LoquoCallInviteElement::parse(const QDomElement &element)
{
    const auto type = stringToCallInviteElementType(element.tagName());
    if (!type)
        return;

    d->type = *type;
    d->id = element.attribute(u"id"_s);

    switch (*type) {
    case Type::Invite:
        d->audio = element.attribute(u"audio"_s, u"true"_s) == u"true";
        d->video = element.attribute(u"video"_s, u"false"_s) == u"true";
        break;
    case Type::Accept:
        break;
    case Type::None:
    case Type::Retract:
    case Type::Reject:
    case Type::Left:
        return;
    }

    if (const auto jingleElement = firstChildElement(element, u"jingle"); !jingleElement.isNull()) {
        Jingle jingle;
        jingle.parse(jingleElement);
        d->jingle = jingle;
    }

    QList<External> externals;
    for (const auto &externalElement : DomChildElements(element, u"external"))
        externals.append(External { externalElement.attribute(u"uri"_s) });
    if (!externals.isEmpty())
        d->external = externals;
}

/*!
    Writes the element. "audio" and "video" are written only when they differ from their
    defaults, and only for an invitation. An element without a type has no name and is not
    written.
*/
void LoquoCallInviteElement::toXml(QXmlStreamWriter *writer) const
{
    const auto name = callInviteElementTypeToString(d->type);
    if (name.isEmpty())
        return;

    writer->writeStartElement(name);
    writeDefaultNamespace(writer, nsCallInvites);
    writeOptionalXmlAttribute(writer, u"id", d->id);

    switch (d->type) {
    case Type::Invite:
        if (!d->audio)
            writer->writeAttribute(u"audio"_s, u"false"_s);
        if (d->video)
            writer->writeAttribute(u"video"_s, u"true"_s);
        break;
    case Type::Retract:
    case Type::Reject:
    case Type::Left:
        writer->writeEndElement();
        return;
    case Type::None:
    case Type::Accept:
        break;
    }

    if (d->jingle)
        d->jingle->toXml(writer);
    if (d->external) {
        for (const auto &external : std::as_const(*d->external))
            external.toXml(writer);
    }
    writer->writeEndElement();
}

/*! True for one of the five messages in its namespace; every one but "invite" needs an "id". */
bool LoquoCallInviteElement::isCallInviteElement(const QDomElement &element)
{
    const auto type = stringToCallInviteElementType(element.tagName());
    return type && (element.hasAttribute(u"id"_s) || *type == Type::Invite) && element.namespaceURI() == nsCallInvites;
}

/*! The type named \a typeStr; nothing for any other name. */
std::optional<LoquoCallInviteElement::Type> LoquoCallInviteElement::stringToCallInviteElementType(const QString &typeStr)
{
    if (typeStr.isEmpty())
        return std::nullopt;
    return enumFromString<Type>(callInviteElementTypes, typeStr);
}

/*! The element name of \a type; empty for \c None and values outside the enumeration. */
QString LoquoCallInviteElement::callInviteElementTypeToString(Type type)
{
    const auto index = std::size_t(type);
    return index < callInviteElementTypes.size() ? callInviteElementTypes[index].toString() : QString();
}
