// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOBITSOFBINARYCONTENTID_H
#define LOQUOBITSOFBINARYCONTENTID_H

#include <loquo_export.h>

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

// Declares a value type for the name of a small payload, made of a hash algorithm and a digest.
// Objects come from the two static parsers or from the setters, and the conversions back to text
// give an empty string unless isValid() holds. Copies share their data until one of them is
// changed.
class LoquoBitsOfBinaryContentIdPrivate;

// The hash-based name of a Bits of Binary payload ("sha1+<hex>@bob.xmpp.org").
class LOQUO_EXPORT LoquoBitsOfBinaryContentId
{
public:
    LoquoBitsOfBinaryContentId();
    LoquoBitsOfBinaryContentId(const LoquoBitsOfBinaryContentId &other);
    LoquoBitsOfBinaryContentId(LoquoBitsOfBinaryContentId &&other) noexcept;
    LoquoBitsOfBinaryContentId &operator=(const LoquoBitsOfBinaryContentId &other);
    LoquoBitsOfBinaryContentId &operator=(LoquoBitsOfBinaryContentId &&other) noexcept;
    ~LoquoBitsOfBinaryContentId();
    void swap(LoquoBitsOfBinaryContentId &other) noexcept { d.swap(other.d); }

    // Takes the id without "cid:"; check the result with isValid(), as there is no other sign of
    // failure.
    static LoquoBitsOfBinaryContentId fromContentId(const QString &input);
    static LoquoBitsOfBinaryContentId fromCidUrl(const QString &input);

    QString toContentId() const;
    QString toCidUrl() const;

    QCryptographicHash::Algorithm algorithm() const;
    void setAlgorithm(QCryptographicHash::Algorithm algorithm);

    QByteArray hash() const;
    void setHash(const QByteArray &hash);

    bool isValid() const;

    static bool isBitsOfBinaryContentId(const QString &input, bool checkIsCidUrl);

    friend bool operator==(const LoquoBitsOfBinaryContentId &a, const LoquoBitsOfBinaryContentId &b)
    {
        return a.isEqual(b);
    }
    friend bool operator!=(const LoquoBitsOfBinaryContentId &a, const LoquoBitsOfBinaryContentId &b)
    {
        return !a.isEqual(b);
    }

private:
    bool isEqual(const LoquoBitsOfBinaryContentId &other) const;

    // Set by each constructor but null after a move, so a moved-from object may only be assigned
    // to, swapped or destroyed.
    QSharedDataPointer<LoquoBitsOfBinaryContentIdPrivate> d;
};

Q_DECLARE_SHARED(LoquoBitsOfBinaryContentId)
Q_DECLARE_METATYPE(LoquoBitsOfBinaryContentId)

#endif // LOQUOBITSOFBINARYCONTENTID_H
