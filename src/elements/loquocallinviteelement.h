// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCALLINVITEELEMENT_H
#define LOQUOCALLINVITEELEMENT_H

#include <loquo_export.h>

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

#include <optional>

// Declares the value type for call invitation messages, whose type decides both the element name
// and which other values are read and written. A received element is tested with
// isCallInviteElement() and then given to parse() on a fresh object. For sending, the setters fill
// the object and toXml() writes it, which produces nothing while the type is None.
class QDomElement;
class QXmlStreamWriter;
class LoquoCallInviteElementPrivate;

class LOQUO_EXPORT LoquoCallInviteElement
{
    Q_GADGET
public:
    // The values index the table of element names in the source file, so both must keep the same
    // order and None must stay 0.
    enum class Type {
        None,
        Invite,
        Retract,
        Accept,
        Reject,
        Left,
    };
    Q_ENUM(Type)

    // The Jingle session that carries the call.
    struct LOQUO_EXPORT Jingle
    {
        void parse(const QDomElement &element);
        void toXml(QXmlStreamWriter *writer) const;

        QString sid;
        // Without a value the attribute is not written; parse() sets it only if the attribute is
        // present.
        std::optional<QString> jid;
    };

    // An external address of the call.
    struct LOQUO_EXPORT External
    {
        void toXml(QXmlStreamWriter *writer) const;

        QString uri;
    };

    LoquoCallInviteElement();
    LoquoCallInviteElement(const LoquoCallInviteElement &other);
    LoquoCallInviteElement(LoquoCallInviteElement &&other) noexcept;
    LoquoCallInviteElement &operator=(const LoquoCallInviteElement &other);
    LoquoCallInviteElement &operator=(LoquoCallInviteElement &&other) noexcept;
    ~LoquoCallInviteElement();

    void swap(LoquoCallInviteElement &other) noexcept { d.swap(other.d); }

    Type type() const;
    void setType(Type type);

    QString id() const;
    void setId(const QString &id);

    std::optional<Jingle> jingle() const;
    void setJingle(const std::optional<Jingle> &jingle);

    // After parse() this is either unset or a list with at least one entry, never an empty list.
    std::optional<QList<External>> external() const;
    void setExternal(const std::optional<QList<External>> &external);

    bool audio() const;
    void setAudio(bool audio);

    bool video() const;
    void setVideo(bool video);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    static bool isCallInviteElement(const QDomElement &element);
    // Matches the element name only; the namespace is tested in isCallInviteElement().
    static std::optional<Type> stringToCallInviteElementType(const QString &typeStr);
    static QString callInviteElementTypeToString(Type type);

private:
    QSharedDataPointer<LoquoCallInviteElementPrivate> d;
};

Q_DECLARE_SHARED(LoquoCallInviteElement)

#endif // LOQUOCALLINVITEELEMENT_H
