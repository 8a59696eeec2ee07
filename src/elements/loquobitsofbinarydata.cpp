// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquobitsofbinarydata.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QMimeDatabase>
#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Holds small payloads together with their content id, type and caching time, and converts them to
// and from "data" elements. fromByteArray() derives the id from the bytes, while the setters and
// the parser store each value as given without comparing id and bytes. The list class picks the
// matching children out of a parent element, lets each item parse itself, and writes them back in
// the same order.
class LoquoBitsOfBinaryDataPrivate : public QSharedData
{
public:
    LoquoBitsOfBinaryContentId cid;
    // Negative means not given, and toXmlElementFromChild() then leaves the attribute out; 0 is a
    // real value and is written.
    int maxAge = -1;
    QMimeType contentType;
    QByteArray data;
};

LoquoBitsOfBinaryData::LoquoBitsOfBinaryData()
    : d(new LoquoBitsOfBinaryDataPrivate)
{
}

LoquoBitsOfBinaryData::LoquoBitsOfBinaryData(const LoquoBitsOfBinaryData &) = default;
LoquoBitsOfBinaryData::LoquoBitsOfBinaryData(LoquoBitsOfBinaryData &&) noexcept = default;
LoquoBitsOfBinaryData &LoquoBitsOfBinaryData::operator=(const LoquoBitsOfBinaryData &) = default;
LoquoBitsOfBinaryData &LoquoBitsOfBinaryData::operator=(LoquoBitsOfBinaryData &&) noexcept = default;
LoquoBitsOfBinaryData::~LoquoBitsOfBinaryData() = default;

LoquoBitsOfBinaryData LoquoBitsOfBinaryData::fromByteArray(QByteArray data)
{
    LoquoBitsOfBinaryContentId cid;
    cid.setAlgorithm(QCryptographicHash::Sha1);
    // Hash before the bytes are moved into the item below, since the parameter no longer holds
    // them afterwards.
    cid.setHash(QCryptographicHash::hash(data, QCryptographicHash::Sha1));

    LoquoBitsOfBinaryData item;
    item.d->cid = cid;
    item.d->data = std::move(data);
    return item;
}

LoquoBitsOfBinaryContentId LoquoBitsOfBinaryData::cid() const
{
    return d->cid;
}

// Does not check the id against the stored bytes; keeping the two in step is up to the caller.
void LoquoBitsOfBinaryData::setCid(const LoquoBitsOfBinaryContentId &cid)
{
    d->cid = cid;
}

int LoquoBitsOfBinaryData::maxAge() const
{
    return d->maxAge;
}

void LoquoBitsOfBinaryData::setMaxAge(int maxAge)
{
    d->maxAge = maxAge;
}

QMimeType LoquoBitsOfBinaryData::contentType() const
{
    return d->contentType;
}

void LoquoBitsOfBinaryData::setContentType(const QMimeType &contentType)
{
    d->contentType = contentType;
}

QByteArray LoquoBitsOfBinaryData::data() const
{
    return d->data;
}

void LoquoBitsOfBinaryData::setData(const QByteArray &data)
{
    d->data = data;
}

bool LoquoBitsOfBinaryData::isBitsOfBinaryData(const QDomElement &element)
{
    return element.tagName() == u"data" && element.namespaceURI() == nsBitsOfBinary;
}

// Overwrites all four values, so nothing of an earlier parse remains. The caller checks the
// element with isBitsOfBinaryData() or an equivalent lookup first, because name and namespace are
// not tested here.
void LoquoBitsOfBinaryData::parseElementFromChild(const QDomElement &dataElement)
{
    // A missing or malformed id becomes an invalid one, for which toContentId() returns an empty
    // string.
    d->cid = LoquoBitsOfBinaryContentId::fromContentId(dataElement.attribute(u"cid"_s));
    // Missing: -1 (not given); text that is no 32-bit number reads as 0.
    d->maxAge = dataElement.attribute(u"max-age"_s, u"-1"_s).toInt();
    // A name that the MIME database does not know gives an invalid QMimeType, so the original text
    // of the attribute is not kept.
    d->contentType = QMimeDatabase().mimeTypeForName(dataElement.attribute(u"type"_s));
    // Text that parseBase64() gives no value for ends as empty data, the same as an element
    // without text.
    d->data = parseBase64(dataElement.text()).value_or(QByteArray());
}

void LoquoBitsOfBinaryData::toXmlElementFromChild(QXmlStreamWriter *writer) const
{
    // The attributes have to be written before the text, because QXmlStreamWriter closes the start
    // tag at the first characters.
    writer->writeStartElement(u"data"_s);
    writeDefaultNamespace(writer, nsBitsOfBinary);
    writeOptionalXmlAttribute(writer, u"cid", d->cid.toContentId());
    if (d->maxAge >= 0)
        writer->writeAttribute(u"max-age"_s, QString::number(d->maxAge));
    writeOptionalXmlAttribute(writer, u"type", d->contentType.name());
    writer->writeCharacters(QString::fromLatin1(d->data.toBase64()));
    writer->writeEndElement();
}

bool LoquoBitsOfBinaryData::isEqual(const LoquoBitsOfBinaryData &other) const
{
    return d->cid == other.d->cid && d->maxAge == other.d->maxAge && d->contentType == other.d->contentType
        && d->data == other.d->data;
}

void LoquoBitsOfBinaryDataList::parse(const QDomElement &element)
{
    // Parsing replaces the list instead of adding to it, so a parent without matching children
    // leaves it empty.
    clear();
    for (const auto &child : DomChildElements(element)) {
        if (LoquoBitsOfBinaryData::isBitsOfBinaryData(child)) {
            LoquoBitsOfBinaryData item;
            item.parseElementFromChild(child);
            append(item);
        }
    }
}

void LoquoBitsOfBinaryDataList::toXml(QXmlStreamWriter *writer) const
{
    for (const auto &item : *this)
        item.toXmlElementFromChild(writer);
}
