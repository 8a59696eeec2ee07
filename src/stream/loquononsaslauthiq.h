// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUONONSASLAUTHIQ_H
#define LOQUONONSASLAUTHIQ_H

#include <loquo_export.h>

#include "loquoiq.h"

#include <QtCore/QByteArray>

// Carries a legacy login between four fields and XML: the setters fill the fields,
// toXmlElementFromChild writes them inside a query element, and parseElementFromChild overwrites
// all four from a received one. Setting a digest leaves a stored password in place and the
// reverse, so one object can hold both.
class LOQUO_EXPORT LoquoNonSASLAuthIq : public LoquoIq
{
public:
    LoquoNonSASLAuthIq();

    static bool isNonSASLAuthIq(const QDomElement &element);

    QString username() const;
    void setUsername(const QString &username);

    QByteArray digest() const;
    void setDigest(const QString &streamId, const QString &password);

    QString password() const;
    void setPassword(const QString &password);

    QString resource() const;
    void setResource(const QString &resource);

    void parseElementFromChild(const QDomElement &element) override;
    void toXmlElementFromChild(QXmlStreamWriter *writer) const override;

private:
    QString m_username;
    QByteArray m_digest;
    QString m_password;
    QString m_resource;
};

#endif // LOQUONONSASLAUTHIQ_H
