// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOJINGLEMESSAGEINITIATIONELEMENT_H
#define LOQUOJINGLEMESSAGEINITIATIONELEMENT_H

#include <loquo_export.h>

#include "loquojingledescription.h"
#include "loquojinglereason.h"

#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

#include <optional>

// Declares a shared value object for one Jingle message initiation element. A received element is
// normally tested with isJingleMessageInitiationElement(), then read with parse() into a
// default-constructed object; toXml() writes it back. The type decides the element name and which
// children parse() looks at.
class QDomElement;
class QXmlStreamWriter;
class LoquoJingleMessageInitiationElementPrivate;

class LOQUO_EXPORT LoquoJingleMessageInitiationElement
{
    Q_GADGET
public:
    // The values index the table of element names in the source file, so both must keep the same
    // order: Propose is 1 and so is "propose". None is 0 and has an empty name.
    enum class Type {
        None,
        Propose,
        Ringing,
        Proceed,
        Reject,
        Retract,
        Finish,
    };
    Q_ENUM(Type)

    LoquoJingleMessageInitiationElement();
    LoquoJingleMessageInitiationElement(const LoquoJingleMessageInitiationElement &other);
    LoquoJingleMessageInitiationElement(LoquoJingleMessageInitiationElement &&other) noexcept;
    LoquoJingleMessageInitiationElement &operator=(const LoquoJingleMessageInitiationElement &other);
    LoquoJingleMessageInitiationElement &operator=(LoquoJingleMessageInitiationElement &&other) noexcept;
    ~LoquoJingleMessageInitiationElement();

    void swap(LoquoJingleMessageInitiationElement &other) noexcept { d.swap(other.d); }

    Type type() const;
    void setType(Type type);

    QString id() const;
    void setId(const QString &id);

    std::optional<LoquoJingleDescription> description() const;
    void setDescription(const std::optional<LoquoJingleDescription> &description);

    std::optional<LoquoJingleReason> reason() const;
    void setReason(const std::optional<LoquoJingleReason> &reason);

    bool containsTieBreak() const;
    void setContainsTieBreak(bool containsTieBreak);

    QString migratedTo() const;
    void setMigratedTo(const QString &migratedTo);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    static bool isJingleMessageInitiationElement(const QDomElement &element);
    // Inverse of jmiElementTypeToString(), except that an empty name gives no value rather than
    // None.
    static std::optional<Type> stringToJmiElementType(const QString &typeStr);
    static QString jmiElementTypeToString(Type type);

private:
    // Null after the object has been moved from; such an object may only be assigned to or
    // destroyed.
    QSharedDataPointer<LoquoJingleMessageInitiationElementPrivate> d;
};

Q_DECLARE_SHARED(LoquoJingleMessageInitiationElement)

#endif // LOQUOJINGLEMESSAGEINITIATIONELEMENT_H
