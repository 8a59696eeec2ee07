// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "xmltesting.h"

#include <QtXml/QDomDocument>

namespace LoquoTest {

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

} // namespace LoquoTest
