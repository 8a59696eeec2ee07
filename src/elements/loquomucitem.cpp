// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquomucitem.h"

#include "loquoenums_p.h"
#include "loquoutils_p.h"

#include <QtXml/QDomElement>
#include <QtCore/QXmlStreamWriter>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {
// Converts the "item" element of multi-user chat from and to a plain value object. Two name tables
// drive both directions: parse() searches them for the attribute text, and toXml() indexes them
// with the enum value. Text that is not in a table becomes the unspecified value, and an enum
// value outside the table becomes an empty name, so neither direction fails. parse() and toXml()
// leave the element's identity and namespace to the caller.
constexpr std::array<QStringView, 6> affiliationNames = {
    u"", u"outcast", u"none", u"member", u"admin", u"owner",
};
// The position in the table is the enum value, so names and enumerators must change together:
// "visitor" at index 2 is VisitorRole. Index 0 is the empty name of the unspecified role, which
// differs from "none" at index 1.
constexpr std::array<QStringView, 5> roleNames = {
    u"", u"none", u"visitor", u"participant", u"moderator",
};

template<typename Enum, std::size_t N>
QStringView nameOrEmpty(const std::array<QStringView, N> &table, Enum value)
{
    // Checks the range before the table is indexed. For affiliations N is 6, so OwnerAffiliation
    // (5) gives "owner", while a cast value of 6 gives an empty view.
    return std::size_t(value) < N ? enumToString(table, value) : QStringView();
}
} // namespace

/*!
    \class LoquoMucItem
    \brief The "item" of multi-user chat (XEP-0045): affiliation, role, JID, nick, actor and reason.

    It declares no namespace of its own; the enclosing element does.
*/

LoquoMucItem::LoquoMucItem() = default;

LoquoMucItem::Affiliation LoquoMucItem::affiliationFromString(const QString &affiliation)
{
    // An unknown name is not reported; it ends up the same as a missing attribute.
    return enumFromString<Affiliation>(affiliationNames, affiliation).value_or(UnspecifiedAffiliation);
}

QString LoquoMucItem::affiliationToString(Affiliation affiliation)
{
    return nameOrEmpty(affiliationNames, affiliation).toString();
}

LoquoMucItem::Role LoquoMucItem::roleFromString(const QString &role)
{
    return enumFromString<Role>(roleNames, role).value_or(UnspecifiedRole);
}

QString LoquoMucItem::roleToString(Role role)
{
    return nameOrEmpty(roleNames, role).toString();
}

void LoquoMucItem::setActor(const QString &actor)
{
    m_actor = actor;
}

void LoquoMucItem::setAffiliation(Affiliation affiliation)
{
    m_affiliation = affiliation;
}

void LoquoMucItem::setJid(const QString &jid)
{
    m_jid = jid;
}

void LoquoMucItem::setNick(const QString &nick)
{
    m_nick = nick;
}

void LoquoMucItem::setReason(const QString &reason)
{
    m_reason = reason;
}

void LoquoMucItem::setRole(Role role)
{
    m_role = role;
}

bool LoquoMucItem::isNull() const
{
    // NoAffiliation and NoRole count as content here, because "none" is an explicit statement and
    // not an absent one.
    return m_actor.isEmpty() && m_affiliation == UnspecifiedAffiliation && m_jid.isEmpty()
        && m_nick.isEmpty() && m_reason.isEmpty() && m_role == UnspecifiedRole;
}

// Every field is assigned, so a null element resets the item.
void LoquoMucItem::parse(const QDomElement &element)
{
    // Lower-cased first because the table holds lower-case names, so "Owner" is read as
    // OwnerAffiliation.
    m_affiliation = affiliationFromString(element.attribute(u"affiliation"_s).toLower());
    m_jid = element.attribute(u"jid"_s);
    m_nick = element.attribute(u"nick"_s);
    m_role = roleFromString(element.attribute(u"role"_s).toLower());
    m_actor = firstChildElement(element, u"actor").attribute(u"jid"_s);
    m_reason = firstChildElement(element, u"reason").text();
}

void LoquoMucItem::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"item"_s);
    writeOptionalXmlAttribute(writer, u"affiliation", nameOrEmpty(affiliationNames, m_affiliation));
    writeOptionalXmlAttribute(writer, u"jid", m_jid);
    writeOptionalXmlAttribute(writer, u"nick", m_nick);
    writeOptionalXmlAttribute(writer, u"role", nameOrEmpty(roleNames, m_role));
    // The actor is kept as a JID alone, so without one there is nothing to put in the element and
    // it is left out.
    if (!m_actor.isEmpty()) {
        writer->writeStartElement(u"actor"_s);
        writer->writeAttribute(u"jid"_s, m_actor);
        writer->writeEndElement();
    }
    if (!m_reason.isEmpty())
        writer->writeTextElement(u"reason"_s, m_reason);
    writer->writeEndElement();
}
