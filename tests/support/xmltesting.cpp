// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "xmltesting.h"

#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <QtXml/QDomDocument>
#include <QtXml/QDomNamedNodeMap>

using namespace Qt::StringLiterals;

namespace LoquoTest {

// Parses literal test XML into a DOM tree and compares two such trees depth first, stopping at the
// first mismatch. The comparison goes from the root down: name and namespace, then attributes,
// then direct text, then child elements pairwise. Nothing is shared between calls; the path of the
// current element and the optional output string are passed down the recursion.
QDomElement xmlToDom(const QString &xml)
{
    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    if (!document.setContent(xml, true, &error, &line, &column))
        qFatal("Test XML does not parse (%s at %d:%d): %s", qPrintable(error), line, column, qPrintable(xml));
    return document.documentElement();
}

namespace {

// Joins only the direct text and CDATA children, so where text stands between child elements is
// lost: a<b/>c and ac<b/> both give "ac". White space is trimmed at the ends only.
QString ownText(const QDomElement &element)
{
    QString text;
    for (auto node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isText() || node.isCDATASection())
            text += node.toCharacterData().data();
    }
    return text.trimmed();
}

// Keys look like "namespace|localName", or "|id" without a namespace. The sorted map makes the
// comparison independent of attribute order.
QMap<QString, QString> attributes(const QDomElement &element)
{
    QMap<QString, QString> result;
    const auto map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const auto attribute = map.item(i).toAttr();
        // Namespace declarations are compared through the namespaces of the elements.
        if (attribute.name() == u"xmlns" || attribute.prefix() == u"xmlns")
            continue;
        result.insert(attribute.namespaceURI() + u'|' + attribute.localName(), attribute.value());
    }
    return result;
}

QString path(const QString &parent, const QDomElement &element)
{
    return parent + u'/' + element.tagName();
}

bool compare(const QDomElement &a, const QDomElement &b, const QString &where, QString *difference)
{
    // Always returns false, so callers can report and return in one statement. The output string
    // stays untouched when the trees are equal.
    const auto fail = [difference](const QString &text) {
        if (difference)
            *difference = text;
        return false;
    };

    if (a.tagName() != b.tagName() || a.namespaceURI() != b.namespaceURI())
        return fail(u"%1: element {%2}%3 against {%4}%5"_s.arg(where, a.namespaceURI(), a.tagName(), b.namespaceURI(), b.tagName()));
    if (const auto first = attributes(a), second = attributes(b); first != second) {
        QStringList texts;
        for (const auto *map : {&first, &second}) {
            QStringList pairs;
            for (auto it = map->cbegin(); it != map->cend(); ++it)
                pairs.append(it.key() + u"=\""_s + it.value() + u'"');
            texts.append(pairs.join(u' '));
        }
        return fail(u"%1: attributes [%2] against [%3]"_s.arg(where, texts[0], texts[1]));
    }
    if (ownText(a) != ownText(b))
        return fail(u"%1: text \"%2\" against \"%3\""_s.arg(where, ownText(a), ownText(b)));

    auto childA = a.firstChildElement();
    auto childB = b.firstChildElement();
    while (!childA.isNull() && !childB.isNull()) {
        // The path uses the name from the first tree and no index, so siblings of the same name
        // share one path.
        if (!compare(childA, childB, path(where, childA), difference))
            return false;
        childA = childA.nextSiblingElement();
        childB = childB.nextSiblingElement();
    }
    // At most one side still has a child here, which means the child counts differ.
    if (!childA.isNull() || !childB.isNull()) {
        const auto extra = childA.isNull() ? childB : childA;
        return fail(u"%1: only one side has %2"_s.arg(where, path(where, extra)));
    }
    return true;
}

} // namespace

bool isEquivalent(const QDomElement &a, const QDomElement &b, QString *difference)
{
    return compare(a, b, path(QString(), a), difference);
}

} // namespace LoquoTest
