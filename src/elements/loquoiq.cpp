// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoiq.h"

#include "loquoelement.h"
#include "loquoenums_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

#include <array>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {

constexpr std::array<QStringView, 4> iqTypes = {
    u"error",
    u"get",
    u"set",
    u"result",
};

} // namespace

class LoquoIqPrivate : public QSharedData
{
public:
    LoquoIq::Type type = LoquoIq::Type::Get;
};

/*!
    \class LoquoIq
    \brief The info/query stanza (RFC 6120) and the base of every request and answer class.

    Subclasses supply their payload by overriding parseElementFromChild() and
    toXmlElementFromChild(); parse() and toXml() handle the rest.
*/

/*!
    Makes an IQ of the given type with a fresh id ("loquo" and a process-wide counter) and no
    sender or recipient.
*/
LoquoIq::LoquoIq(Type type)
    : d(new LoquoIqPrivate)
{
    d->type = type;
    generateAndSetNextId();
}

LoquoIq::LoquoIq(const LoquoIq &) = default;
LoquoIq::LoquoIq(LoquoIq &&) noexcept = default;
LoquoIq::~LoquoIq() = default;
LoquoIq &LoquoIq::operator=(const LoquoIq &) = default;
LoquoIq &LoquoIq::operator=(LoquoIq &&) noexcept = default;

LoquoIq::Type LoquoIq::type() const
{
    return d->type;
}

void LoquoIq::setType(Type type)
{
    d->type = type;
}

bool LoquoIq::isXmppStanza() const
{
    return true;
}

/*!
    Reads the common stanza fields, the type (a missing or unknown type reads as get) and then
    the payload through parseElementFromChild().
*/
void LoquoIq::parse(const QDomElement &element)
{
    LoquoStanza::parse(element);
    d->type = enumFromString<Type>(iqTypes, element.attribute(u"type"_s)).value_or(Type::Get);
    parseElementFromChild(element);
}

/*!
    Writes the iq element: id, to, from, type, then the payload through toXmlElementFromChild(),
    then the stanza error.
*/
void LoquoIq::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"iq"_s);
    writeOptionalXmlAttribute(writer, u"id", id());
    writeOptionalXmlAttribute(writer, u"to", to());
    writeOptionalXmlAttribute(writer, u"from", from());
    writer->writeAttribute(u"type"_s, enumToString(iqTypes, d->type).toString());
    toXmlElementFromChild(writer);
    error().toXml(writer);
    writer->writeEndElement();
}

/*!
    Keeps every child element of the iq as an unknown extension, in document order. The element
    read as the stanza error is left out: toXml() writes the error itself, and keeping it too
    would write it twice.
*/
void LoquoIq::parseElementFromChild(const QDomElement &element)
{
    const auto errorElement = firstChildElement(element, u"error", {});

    QList<LoquoElement> extensions;
    for (const auto &child : DomChildElements(element, {}, {})) {
        if (child != errorElement)
            extensions.append(LoquoElement(child));
    }
    setExtensions(extensions);
}

/*!
    Writes the payload inside the iq element; the default writes the kept extension elements.
*/
void LoquoIq::toXmlElementFromChild(QXmlStreamWriter *writer) const
{
    for (const auto &extension : extensions())
        extension.toXml(writer);
}
