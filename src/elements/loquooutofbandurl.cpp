// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquooutofbandurl.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Keeps a URL and an optional description in implicitly shared data and converts them from and to
// the "x" element of out-of-band data. The optional separates no description from an empty one,
// and toXml() preserves that difference. parse() inspects children only, so the caller must
// already know that the element is the right one.
class LoquoOutOfBandUrlPrivate : public QSharedData
{
public:
    QString url;
    std::optional<QString> description;
};

LoquoOutOfBandUrl::LoquoOutOfBandUrl()
    : d(new LoquoOutOfBandUrlPrivate)
{
}

LoquoOutOfBandUrl::LoquoOutOfBandUrl(const LoquoOutOfBandUrl &) = default;
LoquoOutOfBandUrl::LoquoOutOfBandUrl(LoquoOutOfBandUrl &&) noexcept = default;
LoquoOutOfBandUrl &LoquoOutOfBandUrl::operator=(const LoquoOutOfBandUrl &) = default;
LoquoOutOfBandUrl &LoquoOutOfBandUrl::operator=(LoquoOutOfBandUrl &&) noexcept = default;
LoquoOutOfBandUrl::~LoquoOutOfBandUrl() = default;

// The reference points into the shared data, so copy the string if it must outlive this object or
// a later change to it.
const QString &LoquoOutOfBandUrl::url() const
{
    return d->url;
}

void LoquoOutOfBandUrl::setUrl(const QString &url)
{
    d->url = url;
}

const std::optional<QString> &LoquoOutOfBandUrl::description() const
{
    return d->description;
}

void LoquoOutOfBandUrl::setDescription(const std::optional<QString> &description)
{
    d->description = description;
}

bool LoquoOutOfBandUrl::parse(const QDomElement &element)
{
    d->url = firstChildElement(element, u"url").text();
    // Tests for the element and not its text, so an empty "desc" still yields a description,
    // namely an empty string.
    if (const auto desc = firstChildElement(element, u"desc"); !desc.isNull())
        d->description = desc.text();
    return true;
}

void LoquoOutOfBandUrl::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"x"_s);
    writeDefaultNamespace(writer, nsOutOfBandData);
    // Written even when the URL is empty, unlike the description, which depends on being set.
    writeXmlTextElement(writer, u"url", d->url);
    if (d->description)
        writeXmlTextElement(writer, u"desc", *d->description);
    writer->writeEndElement();
}
