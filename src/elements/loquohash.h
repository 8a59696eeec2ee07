// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOHASH_H
#define LOQUOHASH_H

#include <loquo_export.h>

#include "loquoglobal.h"

#include <QtCore/QByteArray>
#include <QtCore/QMetaType>

class QDomElement;
class QXmlStreamWriter;

// A hash value of XEP-0300: an algorithm and the raw digest bytes.
class LOQUO_EXPORT LoquoHash
{
public:
    LoquoHash() = default;

    Loquo::HashAlgorithm algorithm() const { return m_algorithm; }
    void setAlgorithm(Loquo::HashAlgorithm algorithm) { m_algorithm = algorithm; }

    QByteArray hash() const { return m_hash; }
    void setHash(const QByteArray &hash) { m_hash = hash; }

    bool parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    Loquo::HashAlgorithm m_algorithm = Loquo::HashAlgorithm::Unknown;
    QByteArray m_hash;
};

Q_DECLARE_METATYPE(LoquoHash)

// The algorithm alone, naming which hash a peer is to compute (XEP-0300 "hash-used").
class LOQUO_EXPORT LoquoHashUsed
{
public:
    LoquoHashUsed() = default;
    explicit LoquoHashUsed(Loquo::HashAlgorithm algorithm)
        : m_algorithm(algorithm)
    {
    }

    Loquo::HashAlgorithm algorithm() const { return m_algorithm; }
    void setAlgorithm(Loquo::HashAlgorithm algorithm) { m_algorithm = algorithm; }

    bool parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    Loquo::HashAlgorithm m_algorithm = Loquo::HashAlgorithm::Unknown;
};

Q_DECLARE_METATYPE(LoquoHashUsed)

#endif // LOQUOHASH_H
