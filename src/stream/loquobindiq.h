// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOBINDIQ_H
#define LOQUOBINDIQ_H

#include <loquo_export.h>

#include "loquoiq.h"

// Carries both directions of resource binding in one class: a request made by bindAddressIq()
// fills only the resource, and parsing overwrites both fields from the jid and resource children
// of the bind element.
class LOQUO_EXPORT LoquoBindIq : public LoquoIq
{
public:
    LoquoBindIq();

    static LoquoBindIq bindAddressIq(const QString &resource);
    static bool isBindIq(const QDomElement &element);

    QString jid() const;
    void setJid(const QString &jid);

    QString resource() const;
    void setResource(const QString &resource);

    void parseElementFromChild(const QDomElement &element) override;
    void toXmlElementFromChild(QXmlStreamWriter *writer) const override;

private:
    QString m_jid;
    QString m_resource;
};

#endif // LOQUOBINDIQ_H
