// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquobitsofbinarycontentid.h"

#include <QtCore/QList>

#include <array>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

// Converts Bits of Binary content ids between their text forms and a pair of hash algorithm and
// raw digest. Reading goes from the "cid:" URL to the plain id and then to the two parts; writing
// goes the other way, with toCidUrl() building on toContentId(). Both directions look names up in
// one table, so an algorithm outside it can be neither read nor written. Input that does not fit
// gives a default-constructed id, which isValid() reports as invalid because its hash is empty.
static constexpr QStringView cidUrlPrefix = u"cid:";
static constexpr QStringView contentIdSuffix = u"@bob.xmpp.org";

// The only algorithms a content id may use, with their names.
static constexpr std::array<std::pair<QCryptographicHash::Algorithm, QStringView>, 13> hashAlgorithmNames = {{
    {QCryptographicHash::Md4, u"md4"},
    {QCryptographicHash::Md5, u"md5"},
    {QCryptographicHash::Sha1, u"sha1"},
    {QCryptographicHash::Sha224, u"sha-224"},
    {QCryptographicHash::Sha256, u"sha-256"},
    {QCryptographicHash::Sha384, u"sha-384"},
    {QCryptographicHash::Sha512, u"sha-512"},
    {QCryptographicHash::Sha3_224, u"sha3-224"},
    {QCryptographicHash::Sha3_256, u"sha3-256"},
    {QCryptographicHash::Sha3_384, u"sha3-384"},
    {QCryptographicHash::Sha3_512, u"sha3-512"},
    {QCryptographicHash::Blake2b_256, u"blake2b-256"},
    {QCryptographicHash::Blake2b_512, u"blake2b-512"},
}};

// Gives nothing for an algorithm outside the table. The returned view points at a string literal,
// so it stays usable after the call.
static std::optional<QStringView> algorithmName(QCryptographicHash::Algorithm algorithm)
{
    for (const auto &[entry, name] : hashAlgorithmNames) {
        if (entry == algorithm)
            return name;
    }
    return std::nullopt;
}

// The comparison is exact and case-sensitive: "sha1" is found, "SHA1" is not.
static std::optional<QCryptographicHash::Algorithm> algorithmFromName(QStringView name)
{
    for (const auto &[algorithm, entry] : hashAlgorithmNames) {
        if (entry == name)
            return algorithm;
    }
    return std::nullopt;
}

class LoquoBitsOfBinaryContentIdPrivate : public QSharedData
{
public:
    QCryptographicHash::Algorithm algorithm = QCryptographicHash::Sha1;
    QByteArray hash;
};

LoquoBitsOfBinaryContentId::LoquoBitsOfBinaryContentId()
    : d(new LoquoBitsOfBinaryContentIdPrivate)
{
}

LoquoBitsOfBinaryContentId::LoquoBitsOfBinaryContentId(const LoquoBitsOfBinaryContentId &) = default;
LoquoBitsOfBinaryContentId::LoquoBitsOfBinaryContentId(LoquoBitsOfBinaryContentId &&) noexcept = default;
LoquoBitsOfBinaryContentId &LoquoBitsOfBinaryContentId::operator=(const LoquoBitsOfBinaryContentId &) = default;
LoquoBitsOfBinaryContentId &LoquoBitsOfBinaryContentId::operator=(LoquoBitsOfBinaryContentId &&) noexcept = default;
LoquoBitsOfBinaryContentId::~LoquoBitsOfBinaryContentId() = default;

LoquoBitsOfBinaryContentId LoquoBitsOfBinaryContentId::fromContentId(const QString &input)
{
    // A URL has to come in through fromCidUrl(), which strips the prefix first.
    if (input.startsWith(cidUrlPrefix) || !input.endsWith(contentIdSuffix))
        return {};

    const auto parts = QStringView(input).chopped(contentIdSuffix.size()).split(u'+');
    // Exactly one plus sign is accepted; none gives one part, two give three parts.
    if (parts.size() != 2)
        return {};

    const auto algorithm = algorithmFromName(parts.first());
    if (!algorithm)
        return {};

    LoquoBitsOfBinaryContentId cid;
    // The digest length is not compared with the algorithm here. The one byte from "sha1+ab" is
    // stored, but isValid() then returns false, since SHA-1 needs 20 bytes.
    cid.d->algorithm = *algorithm;
    // fromHex() skips characters that are no hexadecimal digits.
    cid.d->hash = QByteArray::fromHex(parts.last().toLatin1());
    return cid;
}

LoquoBitsOfBinaryContentId LoquoBitsOfBinaryContentId::fromCidUrl(const QString &input)
{
    if (input.startsWith(cidUrlPrefix))
        return fromContentId(input.mid(cidUrlPrefix.size()));
    return {};
}

QString LoquoBitsOfBinaryContentId::toContentId() const
{
    if (!isValid())
        return {};
    // The name can be dereferenced without a test because isValid() has already found it in the
    // table.
    return algorithmName(d->algorithm)->toString() + u'+' + QString::fromLatin1(d->hash.toHex())
        + contentIdSuffix.toString();
}

QString LoquoBitsOfBinaryContentId::toCidUrl() const
{
    if (!isValid())
        return {};
    return cidUrlPrefix.toString() + toContentId();
}

QCryptographicHash::Algorithm LoquoBitsOfBinaryContentId::algorithm() const
{
    return d->algorithm;
}

// Leaves the hash alone, so an id is invalid until a digest of the new algorithm's length is set
// as well.
void LoquoBitsOfBinaryContentId::setAlgorithm(QCryptographicHash::Algorithm algorithm)
{
    d->algorithm = algorithm;
}

QByteArray LoquoBitsOfBinaryContentId::hash() const
{
    return d->hash;
}

void LoquoBitsOfBinaryContentId::setHash(const QByteArray &hash)
{
    d->hash = hash;
}

bool LoquoBitsOfBinaryContentId::isValid() const
{
    return !d->hash.isEmpty() && algorithmName(d->algorithm)
        && d->hash.size() == QCryptographicHash::hashLength(d->algorithm);
}

// A cheap test of the outer form: neither the algorithm name nor the hex digits are examined.
// Without checkIsCidUrl the prefix is not looked at, so a URL passes too.
bool LoquoBitsOfBinaryContentId::isBitsOfBinaryContentId(const QString &input, bool checkIsCidUrl)
{
    return input.endsWith(contentIdSuffix) && input.contains(u'+')
        && (!checkIsCidUrl || input.startsWith(cidUrlPrefix));
}

bool LoquoBitsOfBinaryContentId::isEqual(const LoquoBitsOfBinaryContentId &other) const
{
    return d->algorithm == other.d->algorithm && d->hash == other.d->hash;
}
