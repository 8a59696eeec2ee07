// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSTARTTLSPACKET_H
#define LOQUOSTARTTLSPACKET_H

#include <loquo_export.h>

#include "loquononza.h"

#include <QtCore/QObject>

// Holds a STARTTLS element as a single type value, which parse() takes from XML and toXml() writes
// back.
class LOQUO_EXPORT LoquoStartTlsPacket : public LoquoNonza
{
    Q_GADGET
public:
    enum class Type {
        // These values index the name table for parsing and writing, so the first three must keep
        // its order and Invalid must stay past its end.
        StartTls = 0,
        Proceed = 1,
        Failure = 2,
        Invalid = 3,
    };
    Q_ENUM(Type)

    explicit LoquoStartTlsPacket(Type type = Type::StartTls);
    ~LoquoStartTlsPacket() override;

    Type type() const;
    void setType(Type type);

    static bool isStartTlsPacket(const QDomElement &element);
    static bool isStartTlsPacket(const QDomElement &element, Type type);

    void parse(const QDomElement &element) override;
    void toXml(QXmlStreamWriter *writer) const override;

private:
    Type m_type;
};

#endif // LOQUOSTARTTLSPACKET_H
