// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOGLOBAL_H
#define LOQUOGLOBAL_H

#include <loquo_export.h>

#include <QtCore/QObject>

// Enumerations shared by several classes. moc allows one Q_NAMESPACE per namespace, so every
// enumeration of namespace Loquo that wants Q_ENUM_NS lives in this header.
namespace Loquo {
Q_NAMESPACE_EXPORT(LOQUO_EXPORT)

// How a stanza was protected end to end.
enum EncryptionMethod {
    NoEncryption = 0,
    UnknownEncryption = 1,
    Otr = 2,
    LegacyOpenPgp = 3,
    OpenPgpForXmpp = 4,
    Omemo0 = 5,
    Omemo1 = 6,
    Omemo2 = 7,
};
Q_ENUM_NS(EncryptionMethod)

// Which part of a message a parse or serialisation handles.
enum SceMode {
    SceAll = 0,
    ScePublic = 1,
    SceSensitive = 2,
};
Q_ENUM_NS(SceMode)

// XEP-0300 hash algorithms.
enum class HashAlgorithm {
    Unknown = 0,
    Md2 = 1,
    Md5 = 2,
    Shake128 = 3,
    Shake256 = 4,
    Sha1 = 5,
    Sha224 = 6,
    Sha256 = 7,
    Sha384 = 8,
    Sha512 = 9,
    Sha3_256 = 10,
    Sha3_512 = 11,
    Blake2b_256 = 12,
    Blake2b_512 = 13,
};
Q_ENUM_NS(HashAlgorithm)

// Symmetric cipher of an encrypted file source.
enum class Cipher {
    Aes128GcmNoPadding = 0,
    Aes256GcmNoPadding = 1,
    Aes256CbcPkcs7Padding = 2,
};
Q_ENUM_NS(Cipher)

// RFC 6120 stream error conditions plus "invalid-id", in alphabetical order of their names.
enum class StreamError {
    BadFormat = 0,
    BadNamespacePrefix,
    Conflict,
    ConnectionTimeout,
    HostGone,
    HostUnknown,
    ImproperAddressing,
    InternalServerError,
    InvalidFrom,
    InvalidId,
    InvalidNamespace,
    InvalidXml,
    NotAuthorized,
    NotWellFormed,
    PolicyViolation,
    RemoteConnectionFailed,
    Reset,
    ResourceConstraint,
    RestrictedXml,
    SystemShutdown,
    UndefinedCondition,
    UnsupportedEncoding,
    UnsupportedFeature,
    UnsupportedStanzaType,
    UnsupportedVersion,
};
Q_ENUM_NS(StreamError)

// Why a stanza was not sent; the payload of the LoquoError that ends a send.
enum class SendError {
    SocketWriteError = 0,
    Disconnected = 1,
    EncryptionError = 2,
};
Q_ENUM_NS(SendError)

// How far a key of an end-to-end encryption protocol is trusted. A stored level is one value;
// sets of levels are passed as TrustLevels.
enum class TrustLevel {
    Unknown = 1, // the trust storage does not hold the key
    AutomaticallyDistrusted = 2,
    Distrusted = 4,
    AutomaticallyTrusted = 8,
    Trusted = 16,
    Authenticated = 32,
};
Q_DECLARE_FLAGS(TrustLevels, TrustLevel)
Q_FLAG_NS(TrustLevels)

} // namespace Loquo

Q_DECLARE_OPERATORS_FOR_FLAGS(Loquo::TrustLevels)

#endif // LOQUOGLOBAL_H
