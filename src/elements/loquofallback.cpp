// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquofallback.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Converts fallback markers between their XML form and an implicitly shared value. fromDom()
// checks the element, gathers one reference for each body or subject child and passes them to the
// public constructor; toXml() writes the same structure back. Copies share one
// LoquoFallbackPrivate until a setter is called on one of them.
class LoquoFallbackPrivate : public QSharedData
{
public:
    QString forNamespace;
    QList<LoquoFallback::Reference> references;
};

LoquoFallback::LoquoFallback(const QString &forNamespace, const QList<Reference> &references)
    : d(new LoquoFallbackPrivate)
{
    d->forNamespace = forNamespace;
    d->references = references;
}

// Defaulted here and not in the header because QSharedDataPointer needs the complete private class
// to copy or delete it.
LoquoFallback::LoquoFallback(const LoquoFallback &) = default;
LoquoFallback::LoquoFallback(LoquoFallback &&) noexcept = default;
LoquoFallback &LoquoFallback::operator=(const LoquoFallback &) = default;
LoquoFallback &LoquoFallback::operator=(LoquoFallback &&) noexcept = default;
LoquoFallback::~LoquoFallback() = default;

const QString &LoquoFallback::forNamespace() const
{
    return d->forNamespace;
}

void LoquoFallback::setForNamespace(const QString &forNamespace)
{
    // Non-const access through d detaches first, so other copies keep their old namespace.
    d->forNamespace = forNamespace;
}

const QList<LoquoFallback::Reference> &LoquoFallback::references() const
{
    return d->references;
}

void LoquoFallback::setReferences(const QList<Reference> &references)
{
    d->references = references;
}

std::optional<LoquoFallback> LoquoFallback::fromDom(const QDomElement &element)
{
    if (element.tagName() != u"fallback" || element.namespaceURI() != nsFallback)
        return std::nullopt;

    QList<Reference> references;
    for (const auto &child : DomChildElements(element, {}, nsFallback)) {
        std::optional<Range> range;
        const auto start = parseInt<std::uint32_t>(child.attribute(u"start"_s));
        const auto end = parseInt<std::uint32_t>(child.attribute(u"end"_s));
        // A range needs both bounds: start 0 and end 12 give Range {0, 12}, while a bound that
        // does not parse leaves the range empty, and the reference then covers the whole text.
        if (start && end)
            range = Range {*start, *end};

        // Children with other names are skipped and do not make the parse fail.
        if (child.tagName() == u"body")
            references.append(Reference {Body, range});
        else if (child.tagName() == u"subject")
            references.append(Reference {Subject, range});
    }

    return LoquoFallback(element.attribute(u"for"_s), references);
}

void LoquoFallback::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"fallback"_s);
    writeDefaultNamespace(writer, nsFallback);
    writeOptionalXmlAttribute(writer, u"for", d->forNamespace);
    for (const auto &reference : std::as_const(d->references)) {
        writer->writeStartElement(reference.element == Subject ? u"subject"_s : u"body"_s);
        // Without a range neither attribute is written, which fromDom() reads back as the whole
        // text.
        if (reference.range) {
            writer->writeAttribute(u"start"_s, QString::number(reference.range->start));
            writer->writeAttribute(u"end"_s, QString::number(reference.range->end));
        }
        writer->writeEndElement();
    }
    writer->writeEndElement();
}
