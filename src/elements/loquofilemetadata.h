// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOFILEMETADATA_H
#define LOQUOFILEMETADATA_H

#include <loquo_export.h>

#include "loquohash.h"
#include "loquothumbnail.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QMimeType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

// Declares an implicitly shared value describing one file. The single-valued properties are
// optionals, so "not given" stays distinct from zero or an empty string, while the two lists use
// emptiness for that. An object is filled by fromFileInfo(), parse() or the setters and written by
// toXml(). The private class is only named here, so the copy, move and destroy operations are
// declared here and defined where it is complete.
class QDomElement;
class QFileInfo;
class QXmlStreamWriter;
class LoquoFileMetadataPrivate;

// The description of one file (XEP-0446).
class LOQUO_EXPORT LoquoFileMetadata
{
public:
    LoquoFileMetadata();
    LoquoFileMetadata(const LoquoFileMetadata &other);
    LoquoFileMetadata(LoquoFileMetadata &&other) noexcept;
    LoquoFileMetadata &operator=(const LoquoFileMetadata &other);
    LoquoFileMetadata &operator=(LoquoFileMetadata &&other) noexcept;
    ~LoquoFileMetadata();
    void swap(LoquoFileMetadata &other) noexcept { d.swap(other.d); }

    static LoquoFileMetadata fromFileInfo(const QFileInfo &info);

    const std::optional<QDateTime> &lastModified() const;
    void setLastModified(const std::optional<QDateTime> &lastModified);

    const std::optional<QString> &description() const;
    void setDescription(const std::optional<QString> &description);

    const QList<LoquoHash> &hashes() const;
    void setHashes(const QList<LoquoHash> &hashes);

    std::optional<std::uint32_t> height() const;
    void setHeight(std::optional<std::uint32_t> height);

    // The media length as XEP-0446 defines it.
    std::optional<std::uint32_t> length() const;
    void setLength(std::optional<std::uint32_t> length);

    // After parse() this may hold a type that is not valid, so check isValid() as well as the
    // optional.
    const std::optional<QMimeType> &mediaType() const;
    void setMediaType(const std::optional<QMimeType> &mediaType);

    const std::optional<QString> &filename() const;
    void setFilename(const std::optional<QString> &filename);

    // In bytes.
    std::optional<std::uint64_t> size() const;
    void setSize(std::optional<std::uint64_t> size);

    const QList<LoquoThumbnail> &thumbnails() const;
    void setThumbnails(const QList<LoquoThumbnail> &thumbnails);

    std::optional<std::uint32_t> width() const;
    void setWidth(std::optional<std::uint32_t> width);

    // Returns false only for a null element. Fields without a matching child are left as they
    // were, so start from a new object to get the element's content alone.
    bool parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    // Const getters read through this pointer without detaching; non-const access copies the data
    // first if another object shares it.
    QSharedDataPointer<LoquoFileMetadataPrivate> d;
};

Q_DECLARE_SHARED(LoquoFileMetadata)
Q_DECLARE_METATYPE(LoquoFileMetadata)

#endif // LOQUOFILEMETADATA_H
