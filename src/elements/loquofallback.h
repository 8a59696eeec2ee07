// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOFALLBACK_H
#define LOQUOFALLBACK_H

#include <loquo_export.h>

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

class QDomElement;
class QXmlStreamWriter;
class LoquoFallbackPrivate;

// Marks parts of a message's body or subject as a fallback for clients that do not understand
// an extension (XEP-0428).
class LOQUO_EXPORT LoquoFallback
{
    Q_GADGET
public:
    enum Element : std::uint32_t {
        Body,
        Subject,
    };
    Q_ENUM(Element)

    // Marked characters in UTF-16 code units; end is the character after the last marked one.
    struct Range {
        std::uint32_t start;
        std::uint32_t end;
    };

    struct Reference {
        Element element;
        // No range: the whole text.
        std::optional<Range> range;
    };

    LoquoFallback(const QString &forNamespace, const QList<Reference> &references);
    LoquoFallback(const LoquoFallback &other);
    LoquoFallback(LoquoFallback &&other) noexcept;
    LoquoFallback &operator=(const LoquoFallback &other);
    LoquoFallback &operator=(LoquoFallback &&other) noexcept;
    ~LoquoFallback();
    void swap(LoquoFallback &other) noexcept { d.swap(other.d); }

    const QString &forNamespace() const;
    void setForNamespace(const QString &forNamespace);

    const QList<Reference> &references() const;
    void setReferences(const QList<Reference> &references);

    static std::optional<LoquoFallback> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoFallbackPrivate> d;
};

Q_DECLARE_SHARED(LoquoFallback)

#endif // LOQUOFALLBACK_H
