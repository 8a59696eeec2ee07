// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquobitsofbinaryiq.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtXml/QDomElement>

LoquoBitsOfBinaryIq::LoquoBitsOfBinaryIq()
    : LoquoIq(LoquoIq::Type::Get)
{
}

LoquoBitsOfBinaryIq::~LoquoBitsOfBinaryIq() = default;

bool LoquoBitsOfBinaryIq::isBitsOfBinaryIq(const QDomElement &element)
{
    return Loquo::Private::isIqType(element, u"data", Loquo::Private::nsBitsOfBinary);
}

void LoquoBitsOfBinaryIq::parseElementFromChild(const QDomElement &element)
{
    // Without a data child the data part stays as it was.
    if (const auto data = Loquo::Private::firstChildElement(element, u"data", Loquo::Private::nsBitsOfBinary); !data.isNull())
        LoquoBitsOfBinaryData::parseElementFromChild(data);
}

void LoquoBitsOfBinaryIq::toXmlElementFromChild(QXmlStreamWriter *writer) const
{
    // Also written when empty: a request carries only the content id.
    LoquoBitsOfBinaryData::toXmlElementFromChild(writer);
}
