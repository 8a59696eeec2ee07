// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef XMLTESTING_H
#define XMLTESTING_H

#include "loquoutils_p.h"

#include <QtCore/QString>
#include <QtXml/QDomElement>

// Helpers for tests of element classes: DOM from literal XML, and an element's written form.
namespace LoquoTest {

// The document element of the XML text, parsed with namespace processing. Aborts the test
// program when the text is not well-formed: that is a fault of the test itself.
QDomElement xmlToDom(const QString &xml);

template<typename Element>
QString writtenXml(const Element &element)
{
    return QString::fromUtf8(Loquo::Private::serializeXml(element));
}

// An element read from XML text with its parse(const QDomElement &).
template<typename Element>
Element parsedFromXml(const QString &xml)
{
    Element element;
    element.parse(xmlToDom(xml));
    return element;
}

// Whether two elements are the same tree: names, namespaces, attributes in any order, child
// elements in order and their text, where white space around the text does not count. On a
// difference, `difference` tells where it is.
bool isEquivalent(const QDomElement &a, const QDomElement &b, QString *difference = nullptr);

} // namespace LoquoTest

#endif // XMLTESTING_H
