// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSESSIONIQ_H
#define LOQUOSESSIONIQ_H

#include <loquo_export.h>

#include "loquoiq.h"

class LOQUO_EXPORT LoquoSessionIq : public LoquoIq
{
public:
    using LoquoIq::LoquoIq;

    static bool isSessionIq(const QDomElement &element);

    void toXmlElementFromChild(QXmlStreamWriter *writer) const override;
};

#endif // LOQUOSESSIONIQ_H
