// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOMUCITEM_H
#define LOQUOMUCITEM_H

#include <loquo_export.h>

#include <QtCore/QMetaType>
#include <QtCore/QString>

// Describes one occupant entry of a multi-user chat as a plain value: strings and two enums held
// directly, without a shared data object. The static functions translate the enums to and from
// their protocol names, and parse() and toXml() are built on the same name tables. A
// default-constructed item is null, and parsing an element without any of the known content makes
// it null again.
class QDomElement;
class QXmlStreamWriter;

class LOQUO_EXPORT LoquoMucItem
{
    // Gives the class a static meta-object without making it a QObject; the Q_ENUM lines below
    // depend on it.
    Q_GADGET
public:
    // The values index the name table in the source file, so a new enumerator needs a name at the
    // same position.
    enum Affiliation {
        UnspecifiedAffiliation,
        OutcastAffiliation,
        NoAffiliation,
        MemberAffiliation,
        AdminAffiliation,
        OwnerAffiliation,
    };
    Q_ENUM(Affiliation)

    enum Role {
        UnspecifiedRole,
        NoRole,
        VisitorRole,
        ParticipantRole,
        ModeratorRole,
    };
    Q_ENUM(Role)

    LoquoMucItem();

    static Affiliation affiliationFromString(const QString &affiliation);
    static QString affiliationToString(Affiliation affiliation);
    static Role roleFromString(const QString &role);
    static QString roleToString(Role role);

    QString actor() const { return m_actor; }
    void setActor(const QString &actor);

    Affiliation affiliation() const { return m_affiliation; }
    void setAffiliation(Affiliation affiliation);

    QString jid() const { return m_jid; }
    void setJid(const QString &jid);

    QString nick() const { return m_nick; }
    void setNick(const QString &nick);

    QString reason() const { return m_reason; }
    void setReason(const QString &reason);

    Role role() const { return m_role; }
    void setRole(Role role);

    bool isNull() const;

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QString m_actor;
    // The default constructor is defaulted, so without this initializer the enum would start
    // indeterminate and isNull() would be unreliable.
    Affiliation m_affiliation = UnspecifiedAffiliation;
    QString m_jid;
    QString m_nick;
    QString m_reason;
    Role m_role = UnspecifiedRole;
};

// Lets Qt containers move items bytewise; a member that points into its own object would break
// this.
Q_DECLARE_TYPEINFO(LoquoMucItem, Q_RELOCATABLE_TYPE);

#endif // LOQUOMUCITEM_H
