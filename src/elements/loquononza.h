// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUONONZA_H
#define LOQUONONZA_H

#include <loquo_export.h>

class QDomElement;
class QXmlStreamWriter;

class LOQUO_EXPORT LoquoNonza
{
public:
    virtual ~LoquoNonza();

    virtual bool isXmppStanza() const;

    virtual void parse(const QDomElement &element) = 0;
    virtual void toXml(QXmlStreamWriter *writer) const = 0;
};

#endif // LOQUONONZA_H
