// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquohash.h"
#include "loquohash_p.h"

#include "loquoenums_p.h"
#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using Loquo::HashAlgorithm;

// Unknown has the empty name, so an empty or missing "algo" reads as Unknown too.
static constexpr std::array<QStringView, 14> hashAlgorithms = {
    u"",
    u"md2",
    u"md5",
    u"shake128",
    u"shake256",
    u"sha-1",
    u"sha-224",
    u"sha-256",
    u"sha-384",
    u"sha-512",
    u"sha3-256",
    u"sha3-512",
    u"blake2b-256",
    u"blake2b-512",
};

// Looks the name up in hashAlgorithms, whose positions have to match the enumeration's values:
// "sha-256" stands at index 7, which is Sha256. A name that is not in the table also ends as
// Unknown.
static HashAlgorithm hashAlgorithmFromString(QStringView name)
{
    return enumFromString<HashAlgorithm>(hashAlgorithms, name).value_or(HashAlgorithm::Unknown);
}

bool Loquo::Private::isHashingAlgorithmSecure(HashAlgorithm algorithm)
{
    // The range test relies on the numeric order of the enumeration: Sha1 (5) fails, Sha224 (6) to
    // Blake2b_512 (13) pass. An algorithm added after Blake2b_512 is refused until the upper bound
    // moves.
    const auto value = int(algorithm);
    return value >= int(HashAlgorithm::Sha224) && value <= int(HashAlgorithm::Blake2b_512);
}

std::uint16_t Loquo::Private::hashPriority(HashAlgorithm algorithm)
{
    // The order of the enumeration, except that BLAKE2b-256 ranks below SHA3-512.
    switch (algorithm) {
    case HashAlgorithm::Md2:
        return 1;
    case HashAlgorithm::Md5:
        return 2;
    case HashAlgorithm::Shake128:
        return 3;
    case HashAlgorithm::Shake256:
        return 4;
    case HashAlgorithm::Sha1:
        return 5;
    case HashAlgorithm::Sha224:
        return 6;
    case HashAlgorithm::Sha256:
        return 7;
    case HashAlgorithm::Sha384:
        return 8;
    case HashAlgorithm::Sha512:
        return 9;
    case HashAlgorithm::Sha3_256:
        return 10;
    case HashAlgorithm::Blake2b_256:
        return 11;
    case HashAlgorithm::Sha3_512:
        return 12;
    case HashAlgorithm::Blake2b_512:
        return 13;
    // Listed instead of a default label, so that compilers can warn about an enumerator without a
    // rank.
    case HashAlgorithm::Unknown:
        break;
    }
    return 0;
}

bool LoquoHash::parse(const QDomElement &element)
{
    // Checked before any member is written, so a foreign element leaves the object unchanged.
    if (element.tagName() != u"hash" || element.namespaceURI() != nsHashes)
        return false;

    // The algorithm is taken even when the digest below does not decode.
    m_algorithm = hashAlgorithmFromString(element.attribute(u"algo"_s));
    if (auto digest = parseBase64(element.text())) {
        m_hash = std::move(*digest);
        return true;
    }
    // m_hash still holds its earlier value here, so it need not belong to the algorithm just read.
    return false;
}

void LoquoHash::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"hash"_s);
    writeDefaultNamespace(writer, nsHashes);
    // Attributes must precede the text, because writing characters closes the start tag.
    writer->writeAttribute(u"algo"_s, enumToString(hashAlgorithms, m_algorithm).toString());
    // Base64 is pure ASCII, so the Latin-1 conversion loses nothing.
    writer->writeCharacters(QString::fromLatin1(m_hash.toBase64()));
    writer->writeEndElement();
}

// An unrecognised algorithm still returns true; callers have to compare algorithm() with Unknown.
bool LoquoHashUsed::parse(const QDomElement &element)
{
    if (element.tagName() != u"hash-used" || element.namespaceURI() != nsHashes)
        return false;
    m_algorithm = hashAlgorithmFromString(element.attribute(u"algo"_s));
    return true;
}

void LoquoHashUsed::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"hash-used"_s);
    writeDefaultNamespace(writer, nsHashes);
    // Sha256 is written as "sha-256", which parse() maps back to Sha256.
    writer->writeAttribute(u"algo"_s, enumToString(hashAlgorithms, m_algorithm).toString());
    writer->writeEndElement();
}
