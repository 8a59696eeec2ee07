// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOFILESHARE_H
#define LOQUOFILESHARE_H

#include <loquo_export.h>

#include "loquofilemetadata.h"
#include "loquoglobal.h"
#include "loquohash.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <any>
#include <functional>
#include <optional>

class QDomElement;
class QXmlStreamWriter;
class LoquoEncryptedFileSourcePrivate;
class LoquoFileSharePrivate;
class LoquoFileSourcesAttachmentPrivate;

// A plain HTTP(S) place to fetch a file from (XEP-0103 "url-data").
class LOQUO_EXPORT LoquoHttpFileSource
{
public:
    LoquoHttpFileSource() = default;
    explicit LoquoHttpFileSource(QUrl url)
        : m_url(std::move(url))
    {
    }

    QUrl url() const { return m_url; }
    void setUrl(QUrl url) { m_url = std::move(url); }

    bool parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QUrl m_url;
};

Q_DECLARE_METATYPE(LoquoHttpFileSource)

// An encrypted file: the cipher with its key and IV, the hashes of the encrypted data and the
// HTTP sources it is fetched from (XEP-0448).
class LOQUO_EXPORT LoquoEncryptedFileSource
{
public:
    LoquoEncryptedFileSource();
    LoquoEncryptedFileSource(const LoquoEncryptedFileSource &other);
    LoquoEncryptedFileSource(LoquoEncryptedFileSource &&other) noexcept;
    LoquoEncryptedFileSource &operator=(const LoquoEncryptedFileSource &other);
    LoquoEncryptedFileSource &operator=(LoquoEncryptedFileSource &&other) noexcept;
    ~LoquoEncryptedFileSource();
    void swap(LoquoEncryptedFileSource &other) noexcept { d.swap(other.d); }

    Loquo::Cipher cipher() const;
    void setCipher(Loquo::Cipher cipher);

    const QByteArray &key() const;
    void setKey(const QByteArray &key);

    const QByteArray &iv() const;
    void setIv(const QByteArray &iv);

    const QList<LoquoHash> &hashes() const;
    void setHashes(const QList<LoquoHash> &hashes);

    const QList<LoquoHttpFileSource> &httpSources() const;
    void setHttpSources(const QList<LoquoHttpFileSource> &httpSources);

    bool parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoEncryptedFileSourcePrivate> d;
};

Q_DECLARE_SHARED(LoquoEncryptedFileSource)
Q_DECLARE_METATYPE(LoquoEncryptedFileSource)

// A file shared in a message: its metadata and the places it can be fetched from (XEP-0447).
class LOQUO_EXPORT LoquoFileShare
{
    Q_GADGET
public:
    enum Disposition {
        Inline,
        Attachment,
    };
    Q_ENUM(Disposition)

    LoquoFileShare();
    LoquoFileShare(const LoquoFileShare &other);
    LoquoFileShare(LoquoFileShare &&other) noexcept;
    LoquoFileShare &operator=(const LoquoFileShare &other);
    LoquoFileShare &operator=(LoquoFileShare &&other) noexcept;
    ~LoquoFileShare();
    void swap(LoquoFileShare &other) noexcept { d.swap(other.d); }

    Disposition disposition() const;
    void setDisposition(Disposition disposition);

    const QString &id() const;
    void setId(const QString &id);

    const LoquoFileMetadata &metadata() const;
    void setMetadata(const LoquoFileMetadata &metadata);

    const QList<LoquoHttpFileSource> &httpSources() const;
    void setHttpSources(const QList<LoquoHttpFileSource> &httpSources);

    const QList<LoquoEncryptedFileSource> &encryptedSources() const;
    void setEncryptedSourecs(const QList<LoquoEncryptedFileSource> &encryptedSources);

    // Offers each source (a LoquoHttpFileSource, then a LoquoEncryptedFileSource, in std::any)
    // until the visitor returns true.
    void visitSources(std::function<bool(const std::any &)> &&visitor) const;
    // Appends a LoquoHttpFileSource or LoquoEncryptedFileSource held in the std::any; ignores anything else.
    void addSource(const std::any &source);

    bool parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoFileSharePrivate> d;
};

Q_DECLARE_SHARED(LoquoFileShare)

// Further sources for a file share sent earlier under the same id.
class LOQUO_EXPORT LoquoFileSourcesAttachment
{
public:
    LoquoFileSourcesAttachment();
    LoquoFileSourcesAttachment(const LoquoFileSourcesAttachment &other);
    LoquoFileSourcesAttachment(LoquoFileSourcesAttachment &&other) noexcept;
    LoquoFileSourcesAttachment &operator=(const LoquoFileSourcesAttachment &other);
    LoquoFileSourcesAttachment &operator=(LoquoFileSourcesAttachment &&other) noexcept;
    ~LoquoFileSourcesAttachment();
    void swap(LoquoFileSourcesAttachment &other) noexcept { d.swap(other.d); }

    const QString &id() const;
    void setId(const QString &id);

    const QList<LoquoHttpFileSource> &httpSources() const;
    void setHttpSources(const QList<LoquoHttpFileSource> &httpSources);

    const QList<LoquoEncryptedFileSource> &encryptedSources() const;
    void setEncryptedSources(const QList<LoquoEncryptedFileSource> &encryptedSources);

    static std::optional<LoquoFileSourcesAttachment> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoFileSourcesAttachmentPrivate> d;
};

Q_DECLARE_SHARED(LoquoFileSourcesAttachment)
Q_DECLARE_METATYPE(LoquoFileSourcesAttachment)

#endif // LOQUOFILESHARE_H
