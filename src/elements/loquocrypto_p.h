// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCRYPTO_P_H
#define LOQUOCRYPTO_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice. libloquo-omemo uses it as well, which is why its
// classes are exported.
//

#include <loquo_export.h>

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>

#include <memory>
#include <optional>

namespace Loquo::Private {

class CryptoState;

// The symmetric cryptography of file encryption and OMEMO, over OpenSSL's libcrypto. No OpenSSL
// header leaks out of this layer. Every object of the layer keeps a share of the process-wide
// state (see CryptoInitializer), so it works whether or not its user holds an initializer itself.
namespace Crypto {

class AesCipherPrivate;
class HmacSha256Private;

// AES by key size: 16, 24 or 32 bytes.
enum class Aes {
    Aes128,
    Aes192,
    Aes256,
};

// CBC and CTR take a 16-byte IV. GCM takes an IV of any non-zero length (12 bytes is the usual
// one) and produces or checks a 16-byte authentication tag.
enum class Mode {
    Cbc,
    Ctr,
    Gcm,
};

// Padding applies to CBC only; CTR and GCM are stream modes and take NoPadding.
enum class Padding {
    NoPadding,
    Pkcs7,
};

enum class Direction {
    Encrypt = 0,
    Decrypt = 1,
};

// Bytes that are overwritten with zeros whenever the object lets go of its memory (destruction,
// reallocation, clear). Copies are deep: each copy wipes its own memory. Use it for keys and
// other secrets; it converts to QByteArrayView for every function below.
class LOQUO_EXPORT SecureBytes
{
public:
    SecureBytes() noexcept = default;
    explicit SecureBytes(qsizetype size); // zero-filled
    explicit SecureBytes(QByteArrayView bytes);
    SecureBytes(const SecureBytes &other);
    SecureBytes(SecureBytes &&other) noexcept;
    SecureBytes &operator=(const SecureBytes &other);
    SecureBytes &operator=(SecureBytes &&other) noexcept;
    ~SecureBytes();

    void swap(SecureBytes &other) noexcept;

    qsizetype size() const noexcept { return m_size; }
    bool isEmpty() const noexcept { return m_size == 0; }
    char *data() noexcept { return m_data; }
    const char *data() const noexcept { return m_data; }
    const char *constData() const noexcept { return m_data; }
    const char *begin() const noexcept { return m_data; }
    const char *end() const noexcept { return m_data + m_size; }
    QByteArrayView view() const noexcept { return QByteArrayView(m_data, m_size); }

    // Parts of the bytes, as in QByteArray; out-of-range positions and lengths are clamped.
    SecureBytes first(qsizetype n) const;
    SecureBytes last(qsizetype n) const;
    SecureBytes sliced(qsizetype pos, qsizetype n = -1) const;

    void append(QByteArrayView bytes);
    void resize(qsizetype size); // new bytes are zero
    void clear();

    // A plain copy of the bytes, outside the wiped memory: for handing them to code that needs a
    // QByteArray (element text, a signal_buffer), never for keeping secrets around.
    QByteArray toByteArray() const;

    // Compares in time that does not depend on where the contents differ.
    friend bool operator==(const SecureBytes &a, const SecureBytes &b) { return a.isEqual(b); }
    friend bool operator!=(const SecureBytes &a, const SecureBytes &b) { return !a.isEqual(b); }

private:
    bool isEqual(const SecureBytes &other) const noexcept;
    void reserve(qsizetype capacity);

    char *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

// A streaming AES cipher: update() any number of times, then finish() once.
//
// CBC decryption holds back the last block until finish(), which checks and strips the PKCS#7
// padding. For GCM encryption tag() gives the 16-byte tag after finish(); for GCM decryption
// setTag() must be called before finish(), which fails when the tag does not match. Output
// returned by update() for GCM decryption is not authenticated until finish() succeeds.
//
// A wrong key or IV length, an unsupported combination or a failed step leaves the cipher
// invalid: every later step returns nothing.
class LOQUO_EXPORT AesCipher
{
public:
    AesCipher(Aes aes, Mode mode, Padding padding, Direction direction, QByteArrayView key,
              QByteArrayView iv);
    AesCipher(AesCipher &&other) noexcept;
    AesCipher &operator=(AesCipher &&other) noexcept;
    ~AesCipher();

    bool isValid() const;
    Direction direction() const;

    std::optional<QByteArray> update(QByteArrayView data);
    std::optional<QByteArray> finish();

    // GCM only. Empty before a successful finish() of an encryption.
    QByteArray tag() const;
    // GCM decryption only, before finish(); 4, 8 or 12 to 16 bytes. False when not applicable.
    bool setTag(QByteArrayView tag);

private:
    Q_DISABLE_COPY(AesCipher)
    std::unique_ptr<AesCipherPrivate> d;
};

// Incremental HMAC-SHA-256.
class LOQUO_EXPORT HmacSha256
{
public:
    static constexpr qsizetype Size = 32;

    explicit HmacSha256(QByteArrayView key);
    HmacSha256(HmacSha256 &&other) noexcept;
    HmacSha256 &operator=(HmacSha256 &&other) noexcept;
    ~HmacSha256();

    bool isValid() const;
    bool update(QByteArrayView data);
    // The 32-byte MAC; the object is spent afterwards.
    std::optional<QByteArray> finish();

    static std::optional<QByteArray> mac(QByteArrayView key, QByteArrayView data);

private:
    Q_DISABLE_COPY(HmacSha256)
    std::unique_ptr<HmacSha256Private> d;
};

// Whether this system's libcrypto offers the algorithm. CTR and GCM with PKCS#7 padding are no
// algorithm and give false.
LOQUO_EXPORT bool isSupported(Aes aes, Mode mode, Padding padding);
LOQUO_EXPORT bool isHmacSha256Supported();
LOQUO_EXPORT bool isHkdfSha256Supported();

// Runs the data through a fresh cipher in one pass (update and finish). For GCM, encrypt()
// appends the 16-byte tag to the ciphertext and decrypt() expects it there and checks it.
LOQUO_EXPORT std::optional<QByteArray> encrypt(Aes aes, Mode mode, Padding padding,
                                               QByteArrayView key, QByteArrayView iv,
                                               QByteArrayView plaintext);
LOQUO_EXPORT std::optional<QByteArray> decrypt(Aes aes, Mode mode, Padding padding,
                                               QByteArrayView key, QByteArrayView iv,
                                               QByteArrayView ciphertext);

// HKDF (RFC 5869) over SHA-256; length from 1 to 8160 bytes.
LOQUO_EXPORT std::optional<SecureBytes> hkdfSha256(QByteArrayView key, QByteArrayView salt,
                                                   QByteArrayView info, qsizetype length);

// Bytes from the operating system's random generator.
LOQUO_EXPORT SecureBytes randomBytes(qsizetype size);

// Equality of two byte strings in time independent of their contents (for MACs and tags).
LOQUO_EXPORT bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

// Fetches the algorithms of the layer; the state CryptoInitializer shares.
std::shared_ptr<CryptoState> createCryptoState();

} // namespace Crypto
} // namespace Loquo::Private

#endif // LOQUOCRYPTO_P_H
