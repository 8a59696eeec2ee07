// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOBITSOFBINARYIQ_H
#define LOQUOBITSOFBINARYIQ_H

#include <loquo_export.h>

#include "loquobitsofbinarydata.h"
#include "loquoiq.h"

// An IQ that requests or answers one Bits of Binary payload by its content id.
class LOQUO_EXPORT LoquoBitsOfBinaryIq : public LoquoIq, public LoquoBitsOfBinaryData
{
public:
    LoquoBitsOfBinaryIq();
    ~LoquoBitsOfBinaryIq() override;

    static bool isBitsOfBinaryIq(const QDomElement &element);

    void parseElementFromChild(const QDomElement &element) override;
    void toXmlElementFromChild(QXmlStreamWriter *writer) const override;
};

Q_DECLARE_METATYPE(LoquoBitsOfBinaryIq)

#endif // LOQUOBITSOFBINARYIQ_H
