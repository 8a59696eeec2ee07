// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquostarttlspacket.h"

#include "loquoenums_p.h"
#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtXml/QDomElement>

#include <array>

namespace {

constexpr std::array<QStringView, 3> StartTlsTypes = {u"starttls", u"proceed", u"failure"};

} // namespace

/*!
    \class LoquoStartTlsPacket
    \brief The three STARTTLS elements of RFC 6120 section 5 ("starttls", "proceed" and
    "failure") as one nonza with a type.
*/

/*!
    A packet of the type; the default is a STARTTLS request.
*/
LoquoStartTlsPacket::LoquoStartTlsPacket(Type type)
    : m_type(type)
{
}

LoquoStartTlsPacket::~LoquoStartTlsPacket() = default;

LoquoStartTlsPacket::Type LoquoStartTlsPacket::type() const
{
    return m_type;
}

void LoquoStartTlsPacket::setType(Type type)
{
    m_type = type;
}

/*!
    Returns whether the element is one of the three STARTTLS elements in
    "urn:ietf:params:xml:ns:xmpp-tls".
*/
bool LoquoStartTlsPacket::isStartTlsPacket(const QDomElement &element)
{
    return element.namespaceURI() == Loquo::Private::nsTls
        && Loquo::Private::enumFromString<Type>(StartTlsTypes, element.tagName()).has_value();
}

/*!
    Returns whether the element is the STARTTLS element of the type. Throws std::out_of_range for
    \c Invalid.
*/
bool LoquoStartTlsPacket::isStartTlsPacket(const QDomElement &element, Type type)
{
    const QStringView name = Loquo::Private::enumToString(StartTlsTypes, type);
    return Loquo::Private::isElement(element, name, Loquo::Private::nsTls);
}

/*!
    Takes the type from a STARTTLS element; any other element leaves the type as it was.
*/
void LoquoStartTlsPacket::parse(const QDomElement &element)
{
    if (!isStartTlsPacket(element))
        return;
    m_type = *Loquo::Private::enumFromString<Type>(StartTlsTypes, element.tagName());
}

/*!
    Writes the empty element of the type; an \c Invalid packet writes nothing.
*/
void LoquoStartTlsPacket::toXml(QXmlStreamWriter *writer) const
{
    if (m_type == Type::Invalid)
        return;
    Loquo::Private::writeEmptyElement(writer, Loquo::Private::enumToString(StartTlsTypes, m_type),
                                      Loquo::Private::nsTls);
}
