// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOOUTOFBANDURL_H
#define LOQUOOUTOFBANDURL_H

#include <loquo_export.h>

#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

#include <optional>

// Offers an out-of-band URL as a cheaply copied value type over one shared data object. There is
// no static check for the element as in similar classes, so code that reads a message has to match
// tag and namespace before calling parse().
class QDomElement;
class QXmlStreamWriter;
class LoquoOutOfBandUrlPrivate;

// The address of a resource sent alongside a message (XEP-0066 "jabber:x:oob").
class LOQUO_EXPORT LoquoOutOfBandUrl
{
public:
    LoquoOutOfBandUrl();
    LoquoOutOfBandUrl(const LoquoOutOfBandUrl &other);
    LoquoOutOfBandUrl(LoquoOutOfBandUrl &&other) noexcept;
    LoquoOutOfBandUrl &operator=(const LoquoOutOfBandUrl &other);
    LoquoOutOfBandUrl &operator=(LoquoOutOfBandUrl &&other) noexcept;
    ~LoquoOutOfBandUrl();
    void swap(LoquoOutOfBandUrl &other) noexcept { d.swap(other.d); }

    const QString &url() const;
    void setUrl(const QString &url);

    const std::optional<QString> &description() const;
    // Pass std::nullopt to leave "desc" out of the output; an empty string writes an empty
    // element.
    void setDescription(const std::optional<QString> &description);

    bool parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoOutOfBandUrlPrivate> d;
};

// Needs the member swap() above, from which it makes the free one.
Q_DECLARE_SHARED(LoquoOutOfBandUrl)
Q_DECLARE_METATYPE(LoquoOutOfBandUrl)

#endif // LOQUOOUTOFBANDURL_H
