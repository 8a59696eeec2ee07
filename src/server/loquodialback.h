// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUODIALBACK_H
#define LOQUODIALBACK_H

#include <loquo_export.h>

#include "loquostanza.h"

#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>

class LoquoDialbackPrivate;

// A server dialback element (XEP-0220) in "jabber:server:dialback": db:result or db:verify. It
// is written with the prefix "db", which the server stream header declares.
class LOQUO_EXPORT LoquoDialback : public LoquoStanza
{
    Q_GADGET
public:
    enum Command {
        Result = 0,
        Verify = 1,
    };
    Q_ENUM(Command)

    LoquoDialback();
    LoquoDialback(const LoquoDialback &other);
    LoquoDialback(LoquoDialback &&other) noexcept;
    ~LoquoDialback() override;

    LoquoDialback &operator=(const LoquoDialback &other);
    LoquoDialback &operator=(LoquoDialback &&other) noexcept;

    Command command() const;
    void setCommand(Command command);

    QString key() const;
    void setKey(const QString &key);

    QString type() const;
    void setType(const QString &type);

    static bool isDialback(const QDomElement &element);

    void parse(const QDomElement &element) override;
    void toXml(QXmlStreamWriter *writer) const override;

private:
    QSharedDataPointer<LoquoDialbackPrivate> d;
};

Q_DECLARE_METATYPE(LoquoDialback)

#endif // LOQUODIALBACK_H
