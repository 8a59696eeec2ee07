// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOBITSOFBINARYDATA_H
#define LOQUOBITSOFBINARYDATA_H

#include <loquo_export.h>

#include "loquobitsofbinarycontentid.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QMimeType>
#include <QtCore/QSharedDataPointer>

// Declares a payload with its metadata as an implicitly shared value, and a list that reads and
// writes several of them. A payload to be sent usually starts at fromByteArray(), and a received
// one at isBitsOfBinaryData() followed by parseElementFromChild(). The list does both of the
// latter steps for the children of a given element.
class QDomElement;
class QXmlStreamWriter;
class LoquoBitsOfBinaryDataPrivate;

// One Bits of Binary "data" element: a small payload named by its content id.
class LOQUO_EXPORT LoquoBitsOfBinaryData
{
public:
    LoquoBitsOfBinaryData();
    LoquoBitsOfBinaryData(const LoquoBitsOfBinaryData &other);
    LoquoBitsOfBinaryData(LoquoBitsOfBinaryData &&other) noexcept;
    LoquoBitsOfBinaryData &operator=(const LoquoBitsOfBinaryData &other);
    LoquoBitsOfBinaryData &operator=(LoquoBitsOfBinaryData &&other) noexcept;
    ~LoquoBitsOfBinaryData();
    void swap(LoquoBitsOfBinaryData &other) noexcept { d.swap(other.d); }

    // Sets the SHA-1 content id and the bytes; maximum age and content type keep their defaults
    // and are set separately.
    static LoquoBitsOfBinaryData fromByteArray(QByteArray data);

    LoquoBitsOfBinaryContentId cid() const;
    void setCid(const LoquoBitsOfBinaryContentId &cid);

    // -1 when not given.
    int maxAge() const;
    void setMaxAge(int maxAge);

    QMimeType contentType() const;
    void setContentType(const QMimeType &contentType);

    QByteArray data() const;
    // Leaves the content id as it is, so new bytes need a new id through setCid().
    void setData(const QByteArray &data);

    static bool isBitsOfBinaryData(const QDomElement &element);

    void parseElementFromChild(const QDomElement &dataElement);
    void toXmlElementFromChild(QXmlStreamWriter *writer) const;

    friend bool operator==(const LoquoBitsOfBinaryData &a, const LoquoBitsOfBinaryData &b) { return a.isEqual(b); }
    friend bool operator!=(const LoquoBitsOfBinaryData &a, const LoquoBitsOfBinaryData &b) { return !a.isEqual(b); }

private:
    // Compares all four values, so equal bytes with a different maximum age or type are not equal.
    bool isEqual(const LoquoBitsOfBinaryData &other) const;

    // Shared between copies; a non-const access detaches first, so a setter on one copy does not
    // change another.
    QSharedDataPointer<LoquoBitsOfBinaryDataPrivate> d;
};

Q_DECLARE_SHARED(LoquoBitsOfBinaryData)
Q_DECLARE_METATYPE(LoquoBitsOfBinaryData)

// The Bits of Binary data elements among the children of a stanza, in document order.
class LOQUO_EXPORT LoquoBitsOfBinaryDataList : public QList<LoquoBitsOfBinaryData>
{
public:
    using QList<LoquoBitsOfBinaryData>::QList;

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;
};

Q_DECLARE_METATYPE(LoquoBitsOfBinaryDataList)

#endif // LOQUOBITSOFBINARYDATA_H
