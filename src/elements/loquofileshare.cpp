// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquofileshare.h"
#include "loquofileshare_p.h"

#include "loquoenums_p.h"
#include "loquohash_p.h"
#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Reads and writes shared files together with the places they can be fetched from: plain URLs and
// encrypted copies, which carry a cipher, key and IV and list URLs of their own. LoquoFileShare
// joins such sources with file metadata, LoquoFileSourcesAttachment joins them with an id, and
// both use FileSources to convert the children of a sources element. LoquoHttpFileSource::parse()
// rejects a wrong element before touching its URL, but the parse() methods of
// LoquoEncryptedFileSource and LoquoFileShare store fields as they go, so after false the object
// may be partly filled.
bool LoquoHttpFileSource::parse(const QDomElement &element)
{
    if (element.tagName() != u"url-data" || element.namespaceURI() != nsUrlData)
        return false;
    // Tolerant mode lets QUrl correct common mistakes such as unescaped spaces. An absent target
    // attribute yields an empty URL, and parsing still returns true.
    m_url = QUrl(element.attribute(u"target"_s), QUrl::TolerantMode);
    return true;
}

void LoquoHttpFileSource::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"url-data"_s);
    writeDefaultNamespace(writer, nsUrlData);
    writer->writeAttribute(u"target"_s, m_url.toString());
    writer->writeEndElement();
}

// Key and IV are kept as raw bytes; Base64 is applied only in parse() and toXml().
class LoquoEncryptedFileSourcePrivate : public QSharedData
{
public:
    // A valid default matters because toXml() looks the value up in cipherUris, and enumToString()
    // throws for a value outside its table.
    Loquo::Cipher cipher = Loquo::Cipher::Aes128GcmNoPadding;
    QByteArray key;
    QByteArray iv;
    QList<LoquoHash> hashes;
    QList<LoquoHttpFileSource> httpSources;
};

LoquoEncryptedFileSource::LoquoEncryptedFileSource()
    : d(new LoquoEncryptedFileSourcePrivate)
{
}

LoquoEncryptedFileSource::LoquoEncryptedFileSource(const LoquoEncryptedFileSource &) = default;
LoquoEncryptedFileSource::LoquoEncryptedFileSource(LoquoEncryptedFileSource &&) noexcept = default;
LoquoEncryptedFileSource &LoquoEncryptedFileSource::operator=(const LoquoEncryptedFileSource &) = default;
LoquoEncryptedFileSource &LoquoEncryptedFileSource::operator=(LoquoEncryptedFileSource &&) noexcept = default;
LoquoEncryptedFileSource::~LoquoEncryptedFileSource() = default;

Loquo::Cipher LoquoEncryptedFileSource::cipher() const
{
    return d->cipher;
}

void LoquoEncryptedFileSource::setCipher(Loquo::Cipher cipher)
{
    d->cipher = cipher;
}

const QByteArray &LoquoEncryptedFileSource::key() const
{
    return d->key;
}

void LoquoEncryptedFileSource::setKey(const QByteArray &key)
{
    d->key = key;
}

const QByteArray &LoquoEncryptedFileSource::iv() const
{
    return d->iv;
}

void LoquoEncryptedFileSource::setIv(const QByteArray &iv)
{
    d->iv = iv;
}

const QList<LoquoHash> &LoquoEncryptedFileSource::hashes() const
{
    return d->hashes;
}

void LoquoEncryptedFileSource::setHashes(const QList<LoquoHash> &hashes)
{
    d->hashes = hashes;
}

const QList<LoquoHttpFileSource> &LoquoEncryptedFileSource::httpSources() const
{
    return d->httpSources;
}

void LoquoEncryptedFileSource::setHttpSources(const QList<LoquoHttpFileSource> &httpSources)
{
    d->httpSources = httpSources;
}

// Requires a known cipher and the key, iv and sources children, in that order of checking. Hashes
// and URLs are appended to the lists already in the object, so use a new object for each element.
bool LoquoEncryptedFileSource::parse(const QDomElement &element)
{
    // Fields read before a failing step keep their new values.
    const auto cipher = enumFromString<Loquo::Cipher>(cipherUris, element.attribute(u"cipher"_s));
    // The URI must equal a table entry exactly. An unknown cipher stops here, before any field has
    // changed.
    if (!cipher)
        return false;
    d->cipher = *cipher;

    const auto key = firstChildElement(element, u"key");
    if (key.isNull())
        return false;
    // A missing key element fails the parse, but text that does not decode gives an empty key and
    // parsing goes on; the IV is handled the same way.
    d->key = parseBase64(key.text()).value_or(QByteArray());

    const auto iv = firstChildElement(element, u"iv");
    if (iv.isNull())
        return false;
    d->iv = parseBase64(iv.text()).value_or(QByteArray());

    for (const auto &hashElement : DomChildElements(element, u"hash", nsHashes)) {
        LoquoHash hash;
        // One unreadable hash rejects the whole source, unlike in LoquoFileMetadata::parse(),
        // which does not check the result.
        if (!hash.parse(hashElement))
            return false;
        d->hashes.append(hash);
    }

    // The element must be present but may be empty, which gives a source without URLs.
    const auto sources = firstChildElement(element, u"sources");
    if (sources.isNull())
        return false;
    for (const auto &urlData : DomChildElements(sources, u"url-data", nsUrlData)) {
        LoquoHttpFileSource source;
        // The loop already asks for the name and namespace that parse() tests, so the result is
        // not checked.
        source.parse(urlData);
        d->httpSources.append(source);
    }
    return true;
}

void LoquoEncryptedFileSource::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"encrypted"_s);
    writeDefaultNamespace(writer, nsEncryptedFileSharing);
    writer->writeAttribute(u"cipher"_s, enumToString(cipherUris, d->cipher).toString());
    writeXmlTextElement(writer, u"key", QString::fromLatin1(d->key.toBase64()));
    writeXmlTextElement(writer, u"iv", QString::fromLatin1(d->iv.toBase64()));
    for (const auto &hash : std::as_const(d->hashes))
        hash.toXml(writer);
    writer->writeStartElement(u"sources"_s);
    // The sources element belongs to a different namespace from the surrounding encrypted element
    // and would inherit the wrong one without this declaration.
    writeDefaultNamespace(writer, nsStatelessFileSharing);
    for (const auto &source : std::as_const(d->httpSources))
        source.toXml(writer);
    writer->writeEndElement();
    writer->writeEndElement();
}

// Sorts the children into two lists by kind. Order is kept within each list, but how the two kinds
// were interleaved is lost. A source that fails to parse is dropped and the others are kept.
FileSources FileSources::fromSourcesDom(const QDomElement &element)
{
    FileSources sources;
    for (const auto &urlData : DomChildElements(element, u"url-data", nsUrlData)) {
        LoquoHttpFileSource source;
        if (source.parse(urlData))
            sources.httpSources.append(source);
    }
    for (const auto &encrypted : DomChildElements(element, u"encrypted", nsEncryptedFileSharing)) {
        LoquoEncryptedFileSource source;
        if (source.parse(encrypted))
            sources.encryptedSources.append(source);
    }
    return sources;
}

// Writes only the source elements. The caller opens and closes the surrounding sources element,
// because its attributes differ: the attachment adds a namespace declaration and an id, the file
// share neither.
void FileSources::innerToXml(QXmlStreamWriter *writer) const
{
    for (const auto &source : httpSources)
        source.toXml(writer);
    for (const auto &source : encryptedSources)
        source.toXml(writer);
}

class LoquoFileSharePrivate : public QSharedData
{
public:
    LoquoFileMetadata metadata;
    QString id;
    QList<LoquoHttpFileSource> httpSources;
    QList<LoquoEncryptedFileSource> encryptedSources;
    // The same value parse() falls back to when the attribute is missing.
    LoquoFileShare::Disposition disposition = LoquoFileShare::Inline;
};

LoquoFileShare::LoquoFileShare()
    : d(new LoquoFileSharePrivate)
{
}

LoquoFileShare::LoquoFileShare(const LoquoFileShare &) = default;
LoquoFileShare::LoquoFileShare(LoquoFileShare &&) noexcept = default;
LoquoFileShare &LoquoFileShare::operator=(const LoquoFileShare &) = default;
LoquoFileShare &LoquoFileShare::operator=(LoquoFileShare &&) noexcept = default;
LoquoFileShare::~LoquoFileShare() = default;

LoquoFileShare::Disposition LoquoFileShare::disposition() const
{
    return d->disposition;
}

void LoquoFileShare::setDisposition(Disposition disposition)
{
    d->disposition = disposition;
}

const QString &LoquoFileShare::id() const
{
    return d->id;
}

void LoquoFileShare::setId(const QString &id)
{
    d->id = id;
}

const LoquoFileMetadata &LoquoFileShare::metadata() const
{
    return d->metadata;
}

void LoquoFileShare::setMetadata(const LoquoFileMetadata &metadata)
{
    d->metadata = metadata;
}

const QList<LoquoHttpFileSource> &LoquoFileShare::httpSources() const
{
    return d->httpSources;
}

void LoquoFileShare::setHttpSources(const QList<LoquoHttpFileSource> &httpSources)
{
    d->httpSources = httpSources;
}

const QList<LoquoEncryptedFileSource> &LoquoFileShare::encryptedSources() const
{
    return d->encryptedSources;
}

void LoquoFileShare::setEncryptedSourecs(const QList<LoquoEncryptedFileSource> &encryptedSources)
{
    d->encryptedSources = encryptedSources;
}

// Offers each source wrapped in a std::any, HTTP sources first, until the visitor returns true.
// With two HTTP sources and one encrypted source, a visitor that returns true on the second call
// never sees the encrypted one.
void LoquoFileShare::visitSources(std::function<bool(const std::any &)> &&visitor) const
{
    for (const auto &source : std::as_const(d->httpSources)) {
        if (visitor(std::any(source)))
            return;
    }
    for (const auto &source : std::as_const(d->encryptedSources)) {
        if (visitor(std::any(source)))
            return;
    }
}

// The pointer form of std::any_cast gives null unless the stored type matches exactly, so an empty
// std::any or any other payload is ignored without notice.
void LoquoFileShare::addSource(const std::any &source)
{
    if (const auto *httpSource = std::any_cast<LoquoHttpFileSource>(&source))
        d->httpSources.append(*httpSource);
    else if (const auto *encryptedSource = std::any_cast<LoquoEncryptedFileSource>(&source))
        d->encryptedSources.append(*encryptedSource);
}

bool LoquoFileShare::parse(const QDomElement &element)
{
    if (element.tagName() != u"file-sharing" || element.namespaceURI() != nsStatelessFileSharing)
        return false;

    // Only the exact text "attachment" selects Attachment; a missing or unknown value counts as
    // inline.
    d->disposition = element.attribute(u"disposition"_s) == u"attachment" ? Attachment : Inline;
    d->id = element.attribute(u"id"_s);

    // LoquoFileMetadata::parse() keeps fields that have no matching child, so without this reset a
    // reused object would mix old and new metadata. It comes before the check for the file
    // element, so a failure there leaves the metadata empty.
    d->metadata = LoquoFileMetadata();
    const auto file = firstChildElement(element, u"file");
    if (file.isNull())
        return false;
    // The result can be ignored, since a null element is all that parse() refuses and that was
    // ruled out above.
    d->metadata.parse(file);

    // Sources are optional. When the element is present both lists are replaced, even by empty
    // ones; when it is absent they keep their previous content.
    if (const auto sourcesElement = firstChildElement(element, u"sources", nsStatelessFileSharing); !sourcesElement.isNull()) {
        auto sources = FileSources::fromSourcesDom(sourcesElement);
        d->httpSources = std::move(sources.httpSources);
        d->encryptedSources = std::move(sources.encryptedSources);
    }
    return true;
}

void LoquoFileShare::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"file-sharing"_s);
    writeDefaultNamespace(writer, nsStatelessFileSharing);
    writer->writeAttribute(u"disposition"_s, d->disposition == Inline ? u"inline"_s : u"attachment"_s);
    // Unlike the disposition, the id goes through the helper for optional attributes.
    writeOptionalXmlAttribute(writer, u"id", d->id);
    d->metadata.toXml(writer);
    // Inherits the file-sharing namespace.
    writer->writeStartElement(u"sources"_s);
    // The temporary shares the data of the implicitly shared lists, so no source is deep-copied
    // for writing.
    FileSources {d->httpSources, d->encryptedSources}.innerToXml(writer);
    writer->writeEndElement();
    writer->writeEndElement();
}

// Holds the same two source lists as LoquoFileSharePrivate, but neither metadata nor a
// disposition.
class LoquoFileSourcesAttachmentPrivate : public QSharedData
{
public:
    QString id;
    QList<LoquoHttpFileSource> httpSources;
    QList<LoquoEncryptedFileSource> encryptedSources;
};

LoquoFileSourcesAttachment::LoquoFileSourcesAttachment()
    : d(new LoquoFileSourcesAttachmentPrivate)
{
}

LoquoFileSourcesAttachment::LoquoFileSourcesAttachment(const LoquoFileSourcesAttachment &) = default;
LoquoFileSourcesAttachment::LoquoFileSourcesAttachment(LoquoFileSourcesAttachment &&) noexcept = default;
LoquoFileSourcesAttachment &LoquoFileSourcesAttachment::operator=(const LoquoFileSourcesAttachment &) = default;
LoquoFileSourcesAttachment &LoquoFileSourcesAttachment::operator=(LoquoFileSourcesAttachment &&) noexcept = default;
LoquoFileSourcesAttachment::~LoquoFileSourcesAttachment() = default;

const QString &LoquoFileSourcesAttachment::id() const
{
    return d->id;
}

void LoquoFileSourcesAttachment::setId(const QString &id)
{
    d->id = id;
}

const QList<LoquoHttpFileSource> &LoquoFileSourcesAttachment::httpSources() const
{
    return d->httpSources;
}

void LoquoFileSourcesAttachment::setHttpSources(const QList<LoquoHttpFileSource> &httpSources)
{
    d->httpSources = httpSources;
}

const QList<LoquoEncryptedFileSource> &LoquoFileSourcesAttachment::encryptedSources() const
{
    return d->encryptedSources;
}

void LoquoFileSourcesAttachment::setEncryptedSources(const QList<LoquoEncryptedFileSource> &encryptedSources)
{
    d->encryptedSources = encryptedSources;
}

// Refuses a wrong element with nullopt and otherwise always returns an object, even one with an
// empty id or no usable source, so callers have to check those themselves.
std::optional<LoquoFileSourcesAttachment> LoquoFileSourcesAttachment::fromDom(const QDomElement &element)
{
    if (element.tagName() != u"sources" || element.namespaceURI() != nsStatelessFileSharing)
        return std::nullopt;

    auto sources = FileSources::fromSourcesDom(element);
    LoquoFileSourcesAttachment attachment;
    attachment.d->id = element.attribute(u"id"_s);
    // Moving takes over the lists from the local FileSources, which is not used again.
    attachment.d->httpSources = std::move(sources.httpSources);
    attachment.d->encryptedSources = std::move(sources.encryptedSources);
    return attachment;
}

void LoquoFileSourcesAttachment::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"sources"_s);
    writeDefaultNamespace(writer, nsStatelessFileSharing);
    // Written unconditionally, so an unset id appears as an empty attribute.
    writer->writeAttribute(u"id"_s, d->id);
    FileSources {d->httpSources, d->encryptedSources}.innerToXml(writer);
    writer->writeEndElement();
}
