// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquopingiq.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;

/*!
    \class LoquoPingIq
    \brief The XEP-0199 ping request: an IQ of type get with an empty "ping" element.

    A parsed ping keeps its "ping" child among the extensions, but writes exactly one "ping"
    element, because its payload writer ignores the extensions.
*/

LoquoPingIq::LoquoPingIq()
    : LoquoIq(LoquoIq::Type::Get)
{
}

/*!
    Returns whether the iq element is a ping request: type "get" and "ping" in "urn:xmpp:ping"
    as its first child element.
*/
bool LoquoPingIq::isPingIq(const QDomElement &element)
{
    return Loquo::Private::isIqType(element, u"ping", Loquo::Private::nsPing) && element.attribute(u"type"_s) == u"get";
}

void LoquoPingIq::toXmlElementFromChild(QXmlStreamWriter *writer) const
{
    Loquo::Private::writeEmptyElement(writer, u"ping", Loquo::Private::nsPing);
}
