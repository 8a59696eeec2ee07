// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoresultset.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtXml/QDomElement>
#include <QtCore/QXmlStreamWriter>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {
// Callers may pass the "set" element itself or its parent; a set in another namespace is ignored.
QDomElement findSetElement(const QDomElement &element)
{
    QDomElement set = element.tagName() == u"set" ? element : firstChildElement(element, u"set");
    if (set.isNull() || set.namespaceURI() != nsResultSet)
        return {};
    return set;
}

// The text of the first child of that name; a null string when there is none, so that an absent
// element stays distinct from an empty one.
QString optionalChildText(const QDomElement &parent, QStringView tag)
{
    const QDomElement child = firstChildElement(parent, tag);
    if (child.isNull())
        return {};
    QString text = child.text();
    if (text.isNull())
        text = u""_s;
    return text;
}

int childInt(const QDomElement &parent, QStringView tag, int fallback)
{
    const QDomElement child = firstChildElement(parent, tag);
    if (child.isNull())
        return fallback;
    return parseInt<int>(child.text()).value_or(fallback);
}

void writeOptionalNumber(QXmlStreamWriter *writer, const QString &name, int value)
{
    if (value >= 0)
        writer->writeTextElement(name, QString::number(value));
}

void writeNonNullText(QXmlStreamWriter *writer, const QString &name, const QString &value)
{
    if (value.isNull())
        return;
    if (value.isEmpty())
        writer->writeEmptyElement(name);
    else
        writer->writeTextElement(name, value);
}
} // namespace

/*!
    \class LoquoResultSetQuery
    \brief The request side of result set management (XEP-0059). Numbers that are not set hold
    -1, texts that are not set are null strings (an empty "before" asks for the last page).
*/

LoquoResultSetQuery::LoquoResultSetQuery() = default;

void LoquoResultSetQuery::setMax(int max)
{
    m_max = max;
}

void LoquoResultSetQuery::setIndex(int index)
{
    m_index = index;
}

void LoquoResultSetQuery::setBefore(const QString &before)
{
    m_before = before;
}

void LoquoResultSetQuery::setAfter(const QString &after)
{
    m_after = after;
}

bool LoquoResultSetQuery::isNull() const
{
    return m_max == -1 && m_index == -1 && m_after.isNull() && m_before.isNull();
}

void LoquoResultSetQuery::parse(const QDomElement &element)
{
    const QDomElement set = findSetElement(element);
    if (set.isNull())
        return;
    m_max = childInt(set, u"max", -1);
    m_after = optionalChildText(set, u"after");
    m_before = optionalChildText(set, u"before");
    m_index = childInt(set, u"index", -1);
}

void LoquoResultSetQuery::toXml(QXmlStreamWriter *writer) const
{
    if (isNull())
        return;
    writer->writeStartElement(u"set"_s);
    writeDefaultNamespace(writer, nsResultSet);
    writeOptionalNumber(writer, u"max"_s, m_max);
    writeNonNullText(writer, u"after"_s, m_after);
    writeNonNullText(writer, u"before"_s, m_before);
    writeOptionalNumber(writer, u"index"_s, m_index);
    writer->writeEndElement();
}

/*!
    \class LoquoResultSetReply
    \brief The answer side of result set management (XEP-0059): first and last id, the index of
    the first item and the total count, each unset (-1 or a null string) when the peer left it out.
*/

LoquoResultSetReply::LoquoResultSetReply() = default;

void LoquoResultSetReply::setFirst(const QString &first)
{
    m_first = first;
}

void LoquoResultSetReply::setLast(const QString &last)
{
    m_last = last;
}

void LoquoResultSetReply::setCount(int count)
{
    m_count = count;
}

void LoquoResultSetReply::setIndex(int index)
{
    m_index = index;
}

bool LoquoResultSetReply::isNull() const
{
    return m_count == -1 && m_index == -1 && m_first.isNull() && m_last.isNull();
}

void LoquoResultSetReply::parse(const QDomElement &element)
{
    const QDomElement set = findSetElement(element);
    if (set.isNull())
        return;
    // An absent count stays unset, so it is not written back as a count of 0; a count the peer
    // sent that is not a number reads as 0.
    const QDomElement count = firstChildElement(set, u"count");
    m_count = count.isNull() ? -1 : parseInt<int>(count.text()).value_or(0);
    const QDomElement first = firstChildElement(set, u"first");
    if (first.isNull()) {
        m_first = QString();
        m_index = -1;
    } else {
        m_first = first.text();
        if (m_first.isNull())
            m_first = u""_s;
        m_index = parseInt<int>(first.attribute(u"index"_s)).value_or(-1);
    }
    m_last = optionalChildText(set, u"last");
}

void LoquoResultSetReply::toXml(QXmlStreamWriter *writer) const
{
    if (isNull())
        return;
    writer->writeStartElement(u"set"_s);
    writeDefaultNamespace(writer, nsResultSet);
    if (!m_first.isNull() || m_index >= 0) {
        writer->writeStartElement(u"first"_s);
        if (m_index >= 0)
            writer->writeAttribute(u"index"_s, QString::number(m_index));
        writer->writeCharacters(m_first);
        writer->writeEndElement();
    }
    writeNonNullText(writer, u"last"_s, m_last);
    writeOptionalNumber(writer, u"count"_s, m_count);
    writer->writeEndElement();
}
