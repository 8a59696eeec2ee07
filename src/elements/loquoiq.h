// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOIQ_H
#define LOQUOIQ_H

#include <loquo_export.h>

#include "loquostanza.h"

#include <QtCore/QSharedDataPointer>

class LoquoIqPrivate;

class LOQUO_EXPORT LoquoIq : public LoquoStanza
{
    Q_GADGET
public:
    enum class Type {
        Error = 0,
        Get = 1,
        Set = 2,
        Result = 3,
    };
    Q_ENUM(Type)

    explicit LoquoIq(Type type = Type::Get);
    LoquoIq(const LoquoIq &other);
    LoquoIq(LoquoIq &&other) noexcept;
    ~LoquoIq() override;

    LoquoIq &operator=(const LoquoIq &other);
    LoquoIq &operator=(LoquoIq &&other) noexcept;

    Type type() const;
    void setType(Type type);

    bool isXmppStanza() const override;
    void parse(const QDomElement &element) override;
    void toXml(QXmlStreamWriter *writer) const override;

    // The payload reader and writer of subclasses. The reader gets the whole iq element.
    virtual void parseElementFromChild(const QDomElement &element);
    virtual void toXmlElementFromChild(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoIqPrivate> d;
};

#endif // LOQUOIQ_H
