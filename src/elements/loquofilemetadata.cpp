// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquofilemetadata.h"

#include "loquohash_p.h"
#include "loquonamespaces_p.h"
#include "loquoutils.h"
#include "loquoutils_p.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Holds the description of one file, filled from a QFileInfo, through setters or by parse(), and
// written by toXml() as a file element. The single-valued fields are optionals, so an unset field
// differs from one that is zero or empty, and only set fields reach the XML. parse() works on the
// existing object: a field without a matching child keeps its value, the hash list is replaced,
// and thumbnails are added to those already there. The data is implicitly shared between copies
// until one of them is modified.
class LoquoFileMetadataPrivate : public QSharedData
{
public:
    std::optional<QDateTime> lastModified;
    std::optional<QString> description;
    QList<LoquoHash> hashes;
    std::optional<std::uint32_t> height;
    std::optional<std::uint32_t> length;
    std::optional<QMimeType> mediaType;
    std::optional<QString> filename;
    std::optional<std::uint64_t> size;
    QList<LoquoThumbnail> thumbnails;
    std::optional<std::uint32_t> width;
};

// Allocates the data at once, because the accessors dereference d without a null check.
LoquoFileMetadata::LoquoFileMetadata()
    : d(new LoquoFileMetadataPrivate)
{
}

LoquoFileMetadata::LoquoFileMetadata(const LoquoFileMetadata &) = default;
// Moving leaves the source with a null d, so a moved-from object may only be assigned to or
// destroyed.
LoquoFileMetadata::LoquoFileMetadata(LoquoFileMetadata &&) noexcept = default;
LoquoFileMetadata &LoquoFileMetadata::operator=(const LoquoFileMetadata &) = default;
LoquoFileMetadata &LoquoFileMetadata::operator=(LoquoFileMetadata &&) noexcept = default;
LoquoFileMetadata::~LoquoFileMetadata() = default;

// Fills just the four fields the file system can supply; hashes, dimensions, length, description
// and thumbnails stay unset for the caller to add.
LoquoFileMetadata LoquoFileMetadata::fromFileInfo(const QFileInfo &info)
{
    LoquoFileMetadata metadata;
    metadata.d->filename = info.fileName();
    // QFileInfo reports 0 for a file that does not exist, so the size is then set to 0 and not
    // left empty.
    metadata.d->size = std::uint64_t(info.size());
    // The default match mode looks at the content as well as the name, so this call may open the
    // file. An unrecognised file gets the generic application/octet-stream type, not an invalid
    // one.
    metadata.d->mediaType = QMimeDatabase().mimeTypeForFile(info);
    metadata.d->lastModified = info.lastModified();
    return metadata;
}

// The reference points into the shared data, so it must not be kept past a change to this object
// or its destruction.
const std::optional<QDateTime> &LoquoFileMetadata::lastModified() const
{
    return d->lastModified;
}

void LoquoFileMetadata::setLastModified(const std::optional<QDateTime> &lastModified)
{
    d->lastModified = lastModified;
}

const std::optional<QString> &LoquoFileMetadata::description() const
{
    return d->description;
}

void LoquoFileMetadata::setDescription(const std::optional<QString> &description)
{
    d->description = description;
}

const QList<LoquoHash> &LoquoFileMetadata::hashes() const
{
    return d->hashes;
}

void LoquoFileMetadata::setHashes(const QList<LoquoHash> &hashes)
{
    d->hashes = hashes;
}

std::optional<std::uint32_t> LoquoFileMetadata::height() const
{
    return d->height;
}

void LoquoFileMetadata::setHeight(std::optional<std::uint32_t> height)
{
    d->height = height;
}

std::optional<std::uint32_t> LoquoFileMetadata::length() const
{
    return d->length;
}

void LoquoFileMetadata::setLength(std::optional<std::uint32_t> length)
{
    d->length = length;
}

const std::optional<QMimeType> &LoquoFileMetadata::mediaType() const
{
    return d->mediaType;
}

void LoquoFileMetadata::setMediaType(const std::optional<QMimeType> &mediaType)
{
    d->mediaType = mediaType;
}

const std::optional<QString> &LoquoFileMetadata::filename() const
{
    return d->filename;
}

void LoquoFileMetadata::setFilename(const std::optional<QString> &filename)
{
    d->filename = filename;
}

std::optional<std::uint64_t> LoquoFileMetadata::size() const
{
    return d->size;
}

void LoquoFileMetadata::setSize(std::optional<std::uint64_t> size)
{
    d->size = size;
}

const QList<LoquoThumbnail> &LoquoFileMetadata::thumbnails() const
{
    return d->thumbnails;
}

void LoquoFileMetadata::setThumbnails(const QList<LoquoThumbnail> &thumbnails)
{
    d->thumbnails = thumbnails;
}

std::optional<std::uint32_t> LoquoFileMetadata::width() const
{
    return d->width;
}

void LoquoFileMetadata::setWidth(std::optional<std::uint32_t> width)
{
    d->width = width;
}

bool LoquoFileMetadata::parse(const QDomElement &element)
{
    // A null element is the sole reason for failure. The tag name and namespace are not examined,
    // so the caller has to pick the right element.
    if (element.isNull())
        return false;

    // A child that is present always sets its field; malformed numbers read as 0.
    if (const auto date = firstChildElement(element, u"date"); !date.isNull())
        d->lastModified = LoquoUtils::datetimeFromString(date.text());
    if (const auto desc = firstChildElement(element, u"desc"); !desc.isNull())
        d->description = desc.text();

    // Collected in a local list and then assigned, so an element without hash children leaves the
    // list empty.
    QList<LoquoHash> hashes;
    for (const auto &hashElement : DomChildElements(element, u"hash", nsHashes)) {
        LoquoHash hash;
        hash.parse(hashElement);
        hashes.append(hash);
    }
    d->hashes = hashes;

    if (const auto height = firstChildElement(element, u"height"); !height.isNull())
        d->height = parseInt<std::uint32_t>(height.text()).value_or(0);
    if (const auto length = firstChildElement(element, u"length"); !length.isNull())
        d->length = parseInt<std::uint32_t>(length.text()).value_or(0);
    // Aliases resolve to their main type, whose name toXml() then writes. A name the MIME database
    // does not know gives an invalid QMimeType, so the optional can be set while isValid() is
    // false.
    if (const auto mediaType = firstChildElement(element, u"media-type"); !mediaType.isNull())
        d->mediaType = QMimeDatabase().mimeTypeForName(mediaType.text());
    if (const auto name = firstChildElement(element, u"name"); !name.isNull())
        d->filename = name.text();
    // Read as 64 bits, since a 32-bit value would end at 4294967295 bytes, just under 4 GiB.
    if (const auto size = firstChildElement(element, u"size"); !size.isNull())
        d->size = parseInt<std::uint64_t>(size.text()).value_or(0);

    // A thumbnail that does not parse is left out without failing the whole description.
    for (const auto &thumbnailElement : DomChildElements(element, u"thumbnail")) {
        LoquoThumbnail thumbnail;
        if (thumbnail.parse(thumbnailElement))
            d->thumbnails.append(thumbnail);
    }

    if (const auto width = firstChildElement(element, u"width"); !width.isNull())
        d->width = parseInt<std::uint32_t>(width.text()).value_or(0);
    // Reached even when no known child was found, because every field is optional.
    return true;
}

void LoquoFileMetadata::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"file"_s);
    writeDefaultNamespace(writer, nsFileMetadata);
    // Tests whether the optional is set, not its value: a height of 0 is still written, an unset
    // height is not.
    if (d->lastModified)
        writeXmlTextElement(writer, u"date", LoquoUtils::datetimeToString(*d->lastModified));
    if (d->description)
        writeXmlTextElement(writer, u"desc", *d->description);
    for (const auto &hash : std::as_const(d->hashes))
        hash.toXml(writer);
    if (d->height)
        writeXmlTextElement(writer, u"height", QString::number(*d->height));
    if (d->length)
        writeXmlTextElement(writer, u"length", QString::number(*d->length));
    if (d->mediaType)
        writeXmlTextElement(writer, u"media-type", d->mediaType->name());
    if (d->filename)
        writeXmlTextElement(writer, u"name", *d->filename);
    if (d->size)
        writeXmlTextElement(writer, u"size", QString::number(*d->size));
    for (const auto &thumbnail : std::as_const(d->thumbnails))
        thumbnail.toXml(writer);
    if (d->width)
        writeXmlTextElement(writer, u"width", QString::number(*d->width));
    writer->writeEndElement();
}
