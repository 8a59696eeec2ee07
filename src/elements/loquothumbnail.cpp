// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquothumbnail.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QMimeDatabase>
#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Holds the data of a thumbnail reference and converts it to and from an XML element. Copies share
// one block until a non-const method writes through d, which first detaches the writer's copy.
// parse() stores values as it goes, so its result must be checked before the object is used;
// toXml() leaves out whatever is not set, except the uri.
class LoquoThumbnailPrivate : public QSharedData
{
public:
    QString uri;
    QMimeType mediaType;
    // An optional keeps an absent size apart from 0: a width of 0 is stored and written back as 0.
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
};

LoquoThumbnail::LoquoThumbnail()
    : d(new LoquoThumbnailPrivate)
{
}

LoquoThumbnail::LoquoThumbnail(const LoquoThumbnail &) = default;
// A moved-from thumbnail has a null d; assign to it or destroy it, but do not call its accessors.
LoquoThumbnail::LoquoThumbnail(LoquoThumbnail &&) noexcept = default;
LoquoThumbnail &LoquoThumbnail::operator=(const LoquoThumbnail &) = default;
LoquoThumbnail &LoquoThumbnail::operator=(LoquoThumbnail &&) noexcept = default;
LoquoThumbnail::~LoquoThumbnail() = default;

QString LoquoThumbnail::uri() const
{
    return d->uri;
}

void LoquoThumbnail::setUri(const QString &uri)
{
    d->uri = uri;
}

QMimeType LoquoThumbnail::mediaType() const
{
    return d->mediaType;
}

void LoquoThumbnail::setMediaType(const QMimeType &mediaType)
{
    d->mediaType = mediaType;
}

std::optional<std::uint32_t> LoquoThumbnail::width() const
{
    return d->width;
}

void LoquoThumbnail::setWidth(std::optional<std::uint32_t> width)
{
    d->width = width;
}

std::optional<std::uint32_t> LoquoThumbnail::height() const
{
    return d->height;
}

void LoquoThumbnail::setHeight(std::optional<std::uint32_t> height)
{
    d->height = height;
}

// An absent or empty attribute leaves the size alone; anything else must be a 32-bit number.
static bool parseSize(const QDomElement &element, const QString &name, std::optional<std::uint32_t> &size)
{
    const auto text = element.attribute(name);
    if (text.isEmpty())
        return true;
    const auto value = parseInt<std::uint32_t>(text);
    if (!value)
        return false;
    size = value;
    return true;
}

bool LoquoThumbnail::parse(const QDomElement &element)
{
    if (element.tagName() != u"thumbnail" || element.namespaceURI() != nsThumbnails)
        return false;
    if (!element.hasAttribute(u"uri"_s))
        return false;

    d->uri = element.attribute(u"uri"_s);
    // A name the MIME database does not know yields an invalid type, which toXml() then omits.
    // Without the attribute, a reused object keeps its earlier type.
    if (element.hasAttribute(u"media-type"_s))
        d->mediaType = QMimeDatabase().mimeTypeForName(element.attribute(u"media-type"_s));
    // Evaluation stops at the first failure: after a bad width the height is not read; with width
    // 128 and a bad height, 128 stays stored although the result is false.
    return parseSize(element, u"width"_s, d->width) && parseSize(element, u"height"_s, d->height);
}

void LoquoThumbnail::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"thumbnail"_s);
    writeDefaultNamespace(writer, nsThumbnails);
    // Written even when empty, because parse() requires the attribute to be present.
    writer->writeAttribute(u"uri"_s, d->uri);
    if (d->mediaType.isValid())
        writer->writeAttribute(u"media-type"_s, d->mediaType.name());
    if (d->width)
        writer->writeAttribute(u"width"_s, QString::number(*d->width));
    if (d->height)
        writer->writeAttribute(u"height"_s, QString::number(*d->height));
    writer->writeEndElement();
}
