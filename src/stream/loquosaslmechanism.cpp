// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosaslmechanism_p.h"

#include "loquoenums_p.h"
#include "loquonamespaces_p.h"
#include "loquoutils.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <array>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

namespace {

// Turns SASL mechanism names into typed values and back, ranks them by preference, and reads and
// writes stored HT tokens as XML. SaslMechanism::fromString() picks the family by prefix, hands
// SCRAM and HT names to their own parsers and looks up the rest in a table whose positions equal
// the variant indexes. The name tables are read by position, so their order must follow the
// matching enum or the variant. Comparison goes by alternative first and by the fields of SCRAM
// and HT second.
constexpr std::array<QStringView, 10> ianaHashNames = {
    u"SHA-256",
    u"SHA-384",
    u"SHA-512",
    u"SHA3-224",
    u"SHA3-256",
    u"SHA3-384",
    u"SHA3-512",
    u"BLAKE2S-256",
    u"BLAKE2B-256",
    u"BLAKE2B-512",
};

// Same order as SaslScramMechanism::Algorithm. That order is also the preference, because the
// defaulted comparison compares enum values: SCRAM-SHA3-512 (3) outranks SCRAM-SHA-512 (2).
constexpr std::array<QStringView, 4> scramNames = {
    u"SCRAM-SHA-1",
    u"SCRAM-SHA-256",
    u"SCRAM-SHA-512",
    u"SCRAM-SHA3-512",
};

// Same order as ChannelBindingType. The names are four characters long, and
// SaslHtMechanism::fromString() relies on that length.
constexpr std::array<QStringView, 4> channelBindingNames = {
    u"ENDP",
    u"UNIQ",
    u"EXPR",
    u"NONE",
};

// Names of the alternatives without parameters, by variant index.
constexpr std::array<QStringView, 6> plainMechanismNames = {
    u"X-OAUTH2",
    u"X-MESSENGER-OAUTH2",
    u"X-FACEBOOK-PLATFORM",
    u"ANONYMOUS",
    u"PLAIN",
    u"DIGEST-MD5",
};

constexpr QStringView htPrefix = u"HT-";
constexpr QStringView scramPrefix = u"SCRAM-";

// The index has to be a compile-time constant for std::in_place_index, which is why fromString()
// goes through a switch.
template<std::size_t I>
SaslMechanism alternativeAt()
{
    return SaslMechanism(std::in_place_index<I>);
}

// Preference rank of an alternative: the variant order, except that ANONYMOUS goes below all
// mechanisms that authenticate an account.
int rank(const SaslMechanism &mechanism)
{
    // By index ANONYMOUS (3) would beat the token mechanisms at 0 to 2; -1 puts it below them.
    if (std::holds_alternative<SaslAnonymousMechanism>(mechanism))
        return -1;
    return int(mechanism.index());
}

} // namespace

QCryptographicHash::Algorithm ianaHashAlgorithmToQt(IanaHashAlgorithm algorithm)
{
    switch (algorithm) {
    case IanaHashAlgorithm::Sha256:
        return QCryptographicHash::Sha256;
    case IanaHashAlgorithm::Sha384:
        return QCryptographicHash::Sha384;
    case IanaHashAlgorithm::Sha512:
        return QCryptographicHash::Sha512;
    case IanaHashAlgorithm::Sha3_224:
        return QCryptographicHash::Sha3_224;
    case IanaHashAlgorithm::Sha3_256:
        return QCryptographicHash::Sha3_256;
    case IanaHashAlgorithm::Sha3_384:
        return QCryptographicHash::Sha3_384;
    case IanaHashAlgorithm::Sha3_512:
        return QCryptographicHash::Sha3_512;
    case IanaHashAlgorithm::Blake2s_256:
        return QCryptographicHash::Blake2s_256;
    case IanaHashAlgorithm::Blake2b_256:
        return QCryptographicHash::Blake2b_256;
    case IanaHashAlgorithm::Blake2b_512:
        return QCryptographicHash::Blake2b_512;
    }
    // Reaching this point is undefined behaviour, so the argument must be a named enumerator; a
    // new one needs its own case above.
    Q_UNREACHABLE();
    return QCryptographicHash::Sha256;
}

std::optional<SaslScramMechanism> SaslScramMechanism::fromString(QStringView name)
{
    if (const auto algorithm = enumFromString<Algorithm>(scramNames, name))
        return SaslScramMechanism { *algorithm };
    return std::nullopt;
}

QString SaslScramMechanism::toString() const
{
    return enumToString(scramNames, algorithm).toString();
}

QCryptographicHash::Algorithm SaslScramMechanism::qtAlgorithm() const
{
    switch (algorithm) {
    case Sha1:
        return QCryptographicHash::Sha1;
    case Sha256:
        return QCryptographicHash::Sha256;
    case Sha512:
        return QCryptographicHash::Sha512;
    case Sha3_512:
        return QCryptographicHash::Sha3_512;
    }
    Q_UNREACHABLE();
    return QCryptographicHash::Sha1;
}

std::optional<SaslHtMechanism> SaslHtMechanism::fromString(QStringView name)
{
    if (!name.startsWith(htPrefix))
        return std::nullopt;
    auto rest = name.mid(htPrefix.size());

    // No hash name is a prefix of another, so the first match is the only one.
    for (std::size_t i = 0; i < ianaHashNames.size(); ++i) {
        // For "HT-SHA-256-ENDP" the rest is "SHA-256-ENDP" here; cutting the hash name leaves
        // "-ENDP", and skipping the dash leaves "ENDP", which is TlsServerEndpoint.
        const auto hashName = ianaHashNames[i];
        if (!rest.startsWith(hashName))
            continue;
        rest = rest.mid(hashName.size());
        // One dash plus a four-character binding name makes 5.
        if (rest.size() != 5 || !rest.startsWith(u'-'))
            return std::nullopt;
        const auto binding = enumFromString<ChannelBindingType>(channelBindingNames, rest.mid(1));
        if (!binding)
            return std::nullopt;
        // The table position is the enum value: "SHA3-256" is entry 4, and so is Sha3_256.
        return SaslHtMechanism { IanaHashAlgorithm(i), *binding };
    }
    return std::nullopt;
}

QString SaslHtMechanism::toString() const
{
    // Builds the form that fromString() reads: Sha512 with TlsExporter gives "HT-SHA-512-EXPR".
    QString name = htPrefix.toString();
    name += enumToString(ianaHashNames, hashAlgorithm);
    name += u'-';
    name += enumToString(channelBindingNames, channelBindingType);
    return name;
}

std::optional<SaslMechanism> SaslMechanism::fromString(QStringView name)
{
    // A bad SCRAM or HT name can be refused at once, since no plain name starts with either
    // prefix.
    if (name.startsWith(scramPrefix)) {
        if (const auto scram = SaslScramMechanism::fromString(name))
            return SaslMechanism(*scram);
        return std::nullopt;
    }
    if (name.startsWith(htPrefix)) {
        if (const auto ht = SaslHtMechanism::fromString(name))
            return SaslMechanism(*ht);
        return std::nullopt;
    }
    const auto index = enumFromString<std::size_t>(plainMechanismNames, name);
    if (!index)
        return std::nullopt;
    // Maps the runtime index to a compile-time one. A new alternative without parameters needs a
    // table entry and a case here.
    switch (*index) {
    case 0:
        return alternativeAt<0>();
    case 1:
        return alternativeAt<1>();
    case 2:
        return alternativeAt<2>();
    case 3:
        return alternativeAt<3>();
    case 4:
        return alternativeAt<4>();
    case 5:
        return alternativeAt<5>();
    }
    return std::nullopt;
}

QString SaslMechanism::toString() const
{
    if (const auto *scram = std::get_if<SaslScramMechanism>(this))
        return scram->toString();
    if (const auto *ht = std::get_if<SaslHtMechanism>(this))
        return ht->toString();
    // SCRAM and HT, at indexes 6 and 7, have returned by now, so the index is within the six plain
    // names; at() would throw if it were not.
    return plainMechanismNames.at(index()).toString();
}

std::strong_ordering operator<=>(const SaslMechanism &a, const SaslMechanism &b)
{
    // Ranks are unique to an alternative, so past this check both sides hold the same one and the
    // std::get calls below cannot throw.
    if (const auto order = rank(a) <=> rank(b); order != 0)
        return order;
    if (const auto *scram = std::get_if<SaslScramMechanism>(&a))
        return *scram <=> std::get<SaslScramMechanism>(b);
    if (const auto *ht = std::get_if<SaslHtMechanism>(&a))
        return *ht <=> std::get<SaslHtMechanism>(b);
    return std::strong_ordering::equal;
}

std::optional<HtToken> HtToken::fromXml(QXmlStreamReader &reader)
{
    if (reader.name() != u"ht-token" || reader.namespaceUri() != nsLoquoCredentials)
        return std::nullopt;
    const auto attributes = reader.attributes();
    const auto mechanism = SaslHtMechanism::fromString(attributes.value(u"mechanism"_s));
    if (!mechanism)
        return std::nullopt;
    // Element name, namespace and mechanism decide whether there is a token; a missing secret
    // attribute just gives an empty secret.
    return HtToken {
        *mechanism,
        attributes.value(u"secret"_s).toString(),
        LoquoUtils::datetimeFromString(attributes.value(u"expiry"_s)),
    };
}

void HtToken::toXml(QXmlStreamWriter &writer) const
{
    // No namespace is declared here, so the surrounding document must make the credentials
    // namespace the default for fromXml() to accept the element.
    writer.writeStartElement(u"ht-token"_s);
    writer.writeAttribute(u"mechanism"_s, mechanism.toString());
    writer.writeAttribute(u"secret"_s, secret);
    writer.writeAttribute(u"expiry"_s, expiry.toString(Qt::ISODate));
    writer.writeEndElement();
}

} // namespace Loquo::Private
