// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSASLMECHANISM_P_H
#define LOQUOSASLMECHANISM_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <compare>
#include <optional>
#include <variant>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace Loquo::Private {

// Hash functions of the IANA registry that an HT mechanism can name.
enum class IanaHashAlgorithm {
    Sha256,
    Sha384,
    Sha512,
    Sha3_224,
    Sha3_256,
    Sha3_384,
    Sha3_512,
    Blake2s_256,
    Blake2b_256,
    Blake2b_512,
};

LOQUO_AUTOTEST_EXPORT QCryptographicHash::Algorithm ianaHashAlgorithmToQt(IanaHashAlgorithm algorithm);

struct LOQUO_AUTOTEST_EXPORT SaslScramMechanism {
    enum Algorithm {
        Sha1,
        Sha256,
        Sha512,
        Sha3_512,
    };

    static std::optional<SaslScramMechanism> fromString(QStringView name);
    QString toString() const;
    QCryptographicHash::Algorithm qtAlgorithm() const;

    auto operator<=>(const SaslScramMechanism &) const = default;

    Algorithm algorithm = Sha1;
};

// Hashed-token mechanisms of FAST: "HT-" hash "-" channel binding.
struct LOQUO_AUTOTEST_EXPORT SaslHtMechanism {
    enum ChannelBindingType {
        TlsServerEndpoint,
        TlsUnique,
        TlsExporter,
        None,
    };

    static std::optional<SaslHtMechanism> fromString(QStringView name);
    QString toString() const;

    auto operator<=>(const SaslHtMechanism &) const = default;

    IanaHashAlgorithm hashAlgorithm = IanaHashAlgorithm::Sha256;
    ChannelBindingType channelBindingType = None;
};

struct SaslXGoogleMechanism {
    auto operator<=>(const SaslXGoogleMechanism &) const = default;
};
struct SaslXWindowsLiveMechanism {
    auto operator<=>(const SaslXWindowsLiveMechanism &) const = default;
};
struct SaslXFacebookMechanism {
    auto operator<=>(const SaslXFacebookMechanism &) const = default;
};
struct SaslAnonymousMechanism {
    auto operator<=>(const SaslAnonymousMechanism &) const = default;
};
struct SaslPlainMechanism {
    auto operator<=>(const SaslPlainMechanism &) const = default;
};
struct SaslDigestMd5Mechanism {
    auto operator<=>(const SaslDigestMd5Mechanism &) const = default;
};

// A parsed mechanism name. Greater means preferred: HT, then SCRAM (strongest hash first),
// DIGEST-MD5, PLAIN and the token mechanisms; ANONYMOUS ranks below every mechanism that logs in
// to an account, so a configured account never ends up in an anonymous session by ranking.
struct LOQUO_AUTOTEST_EXPORT SaslMechanism
    : std::variant<SaslXGoogleMechanism,
                   SaslXWindowsLiveMechanism,
                   SaslXFacebookMechanism,
                   SaslAnonymousMechanism,
                   SaslPlainMechanism,
                   SaslDigestMd5Mechanism,
                   SaslScramMechanism,
                   SaslHtMechanism> {
    using variant::variant;

    static std::optional<SaslMechanism> fromString(QStringView name);
    QString toString() const;

    friend LOQUO_AUTOTEST_EXPORT std::strong_ordering operator<=>(const SaslMechanism &a, const SaslMechanism &b);
    friend bool operator==(const SaslMechanism &a, const SaslMechanism &b)
    {
        return (a <=> b) == 0;
    }
};

// A FAST token as the credentials keep it.
struct LOQUO_AUTOTEST_EXPORT HtToken {
    // Reads the "ht-token" element of "org.loquo.credentials" the reader stands on, without moving it.
    static std::optional<HtToken> fromXml(QXmlStreamReader &reader);
    void toXml(QXmlStreamWriter &writer) const;

    bool operator==(const HtToken &) const = default;

    SaslHtMechanism mechanism;
    QString secret;
    QDateTime expiry;
};

} // namespace Loquo::Private

#endif // LOQUOSASLMECHANISM_P_H
