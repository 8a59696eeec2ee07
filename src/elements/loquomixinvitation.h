// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOMIXINVITATION_H
#define LOQUOMIXINVITATION_H

#include <loquo_export.h>

#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

// Offers a channel invitation as a value type with cheap copies, since the fields live in one
// shared data object that is duplicated on the first change. Incoming elements go through
// isMixInvitation() and then parse(); outgoing ones are filled by the setters and written by
// toXml(). An empty string stands for a missing field, as there is no separate flag for it.
class QDomElement;
class QXmlStreamWriter;
class LoquoMixInvitationPrivate;

// An invitation to a MIX channel with the token the channel issued (XEP-0407).
class LOQUO_EXPORT LoquoMixInvitation
{
public:
    LoquoMixInvitation();
    LoquoMixInvitation(const LoquoMixInvitation &other);
    // Leaves the source without a data object, so the source may be assigned to or destroyed but
    // not read.
    LoquoMixInvitation(LoquoMixInvitation &&other) noexcept;
    LoquoMixInvitation &operator=(const LoquoMixInvitation &other);
    LoquoMixInvitation &operator=(LoquoMixInvitation &&other) noexcept;
    ~LoquoMixInvitation();
    void swap(LoquoMixInvitation &other) noexcept { d.swap(other.d); }

    QString inviterJid() const;
    void setInviterJid(const QString &inviterJid);

    QString inviteeJid() const;
    void setInviteeJid(const QString &inviteeJid);

    QString channelJid() const;
    void setChannelJid(const QString &channelJid);

    QString token() const;
    void setToken(const QString &token);

    static bool isMixInvitation(const QDomElement &element);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoMixInvitationPrivate> d;
};

// Builds the free swap() on the member above and marks the type relocatable, which holds because
// its only member is a shared pointer.
Q_DECLARE_SHARED(LoquoMixInvitation)
Q_DECLARE_METATYPE(LoquoMixInvitation)

#endif // LOQUOMIXINVITATION_H
