// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOTHUMBNAIL_H
#define LOQUOTHUMBNAIL_H

#include <loquo_export.h>

#include <QtCore/QMetaType>
#include <QtCore/QMimeType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

// Declares a copy-on-write value class for a thumbnail's address, media type and optional size,
// which reads itself from one XML element and writes itself back.
class QDomElement;
class QXmlStreamWriter;
class LoquoThumbnailPrivate;

// A reference to a thumbnail of a file (XEP-0264).
class LOQUO_EXPORT LoquoThumbnail
{
public:
    LoquoThumbnail();
    LoquoThumbnail(const LoquoThumbnail &other);
    LoquoThumbnail(LoquoThumbnail &&other) noexcept;
    LoquoThumbnail &operator=(const LoquoThumbnail &other);
    LoquoThumbnail &operator=(LoquoThumbnail &&other) noexcept;
    ~LoquoThumbnail();
    // Exchanges only the pointers, so it needs no complete private class and works on a moved-from
    // object too.
    void swap(LoquoThumbnail &other) noexcept { d.swap(other.d); }

    QString uri() const;
    void setUri(const QString &uri);

    QMimeType mediaType() const;
    void setMediaType(const QMimeType &mediaType);

    std::optional<std::uint32_t> width() const;
    void setWidth(std::optional<std::uint32_t> width);

    std::optional<std::uint32_t> height() const;
    void setHeight(std::optional<std::uint32_t> height);

    // False means that the element was refused or a size was malformed; in the second case the
    // fields read so far have already been overwritten.
    bool parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoThumbnailPrivate> d;
};

Q_DECLARE_SHARED(LoquoThumbnail)
Q_DECLARE_METATYPE(LoquoThumbnail)

#endif // LOQUOTHUMBNAIL_H
