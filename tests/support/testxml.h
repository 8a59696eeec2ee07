// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef TESTXML_H
#define TESTXML_H

#include "loquoutils_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtXml/QDomElement>

// XML helpers for element tests.
namespace TestXml {

// The document element of namespace-aware parsed XML; a null element (and a test warning) when
// the text is not well-formed.
QDomElement parse(const QByteArray &xml);

// What the element's toXml writes.
template<typename Element>
QByteArray serialize(const Element &element)
{
    return Loquo::Private::serializeXml(element);
}

// A new value read from the XML with its parse().
template<typename Element>
Element parseAs(const QByteArray &xml)
{
    Element element;
    element.parse(parse(xml));
    return element;
}

// Whether two elements are the same tree: names, namespaces, attributes in any order, child
// elements in order and their text, where text that is only white space does not count. On a
// difference, `difference` tells where it is.
bool isEquivalent(const QDomElement &a, const QDomElement &b, QString *difference = nullptr);

} // namespace TestXml

#endif // TESTXML_H
