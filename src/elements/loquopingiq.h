// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOPINGIQ_H
#define LOQUOPINGIQ_H

#include <loquo_export.h>

#include "loquoiq.h"

class LOQUO_EXPORT LoquoPingIq : public LoquoIq
{
public:
    LoquoPingIq();

    static bool isPingIq(const QDomElement &element);

    void toXmlElementFromChild(QXmlStreamWriter *writer) const override;
};

#endif // LOQUOPINGIQ_H
