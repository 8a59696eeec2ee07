// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOURI_H
#define LOQUOURI_H

#include <loquo_export.h>

#include "loquoerror.h"
#include "loquomessage.h"

#include <QtCore/QList>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

#include <any>
#include <optional>
#include <utility>
#include <variant>

class LoquoUriPrivate;

// The queries of the actions an xmpp: URI can name; each type belongs to one action keyword.
namespace Loquo::Uri {

struct Command {
    QString node;
    QString action;
};

struct Invite {
    QString jid;
    QString password;
};

struct Join {
    QString password;
};

struct Login {
    QString password;
};

struct Message {
    QString subject;
    QString body;
    QString thread;
    QString id;
    QString from;
    std::optional<LoquoMessage::Type> type;
};

struct Register { };

struct Remove { };

struct Roster {
    QString name;
    QString group;
};

struct Subscribe { };

struct TrustMessage {
    QString encryption;
    QList<QString> trust;
    QList<QString> distrust;
};

struct Unregister { };

struct Unsubscribe { };

// An action that has no type of its own: the keyword and every other query item in order.
struct CustomQuery {
    QString query;
    QList<std::pair<QString, QString>> parameters;
};

} // namespace Loquo::Uri

class LOQUO_EXPORT LoquoUri
{
public:
    LoquoUri();
    LoquoUri(const LoquoUri &other);
    LoquoUri(LoquoUri &&other) noexcept;
    ~LoquoUri();

    LoquoUri &operator=(const LoquoUri &other);
    LoquoUri &operator=(LoquoUri &&other) noexcept;

    void swap(LoquoUri &other) noexcept { d.swap(other.d); }

    static std::variant<LoquoUri, LoquoError> fromString(const QString &input);

    QString toString() const;

    QString jid() const;
    void setJid(const QString &jid);

    std::any query() const;
    void setQuery(std::any &&query);

private:
    QSharedDataPointer<LoquoUriPrivate> d;
};

Q_DECLARE_SHARED(LoquoUri)

#endif // LOQUOURI_H
