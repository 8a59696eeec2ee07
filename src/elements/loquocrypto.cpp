// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquocrypto_p.h"

#include "loquocryptoinitializer_p.h"
#include "loquoutils_p.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace Loquo::Private {

// What the layer fetched from libcrypto once; fetching on every use would take the provider
// store's locks each time. Entries are null for algorithms this system does not offer.
class CryptoState
{
public:
    CryptoState() = default;
    // The destructor releases the fetched objects, so a copy would release them a second time.
    Q_DISABLE_COPY_MOVE(CryptoState)
    ~CryptoState()
    {
        // The OpenSSL free functions accept null, so entries that could not be fetched need no
        // test.
        for (auto &row : ciphers) {
            for (EVP_CIPHER *cipher : row)
                EVP_CIPHER_free(cipher);
        }
        EVP_MD_free(sha256);
        EVP_MAC_free(hmac);
        EVP_KDF_free(hkdf);
    }

    // Does no range check; both arguments must be declared enumerators. Null means that the system
    // does not offer the cipher.
    const EVP_CIPHER *cipher(Crypto::Aes aes, Crypto::Mode mode) const
    {
        return ciphers[std::size_t(aes)][std::size_t(mode)];
    }

    // Indexed by Crypto::Aes, then Crypto::Mode.
    std::array<std::array<EVP_CIPHER *, 3>, 3> ciphers = {};
    // Kept so that the digest stays resolved while HMAC and HKDF name it.
    EVP_MD *sha256 = nullptr;
    EVP_MAC *hmac = nullptr;
    EVP_KDF *hkdf = nullptr;
};

namespace Crypto {

namespace {

// Also the exact IV length that CBC and CTR require.
constexpr qsizetype AesBlockSize = 16;
constexpr qsizetype GcmTagSize = 16;
// OpenSSL counts in int; larger inputs go through in chunks of this size.
constexpr qsizetype MaxChunk = qsizetype(1) << 30;

// Not const because OSSL_PARAM_construct_utf8_string() takes a plain char pointer. Passing length
// 0 along with it makes OpenSSL measure the string itself.
char sha256Name[] = "SHA2-256";

// In bytes. The 0 for a value outside the enumeration is reached only if an integer was cast to
// Aes.
qsizetype keyLength(Aes aes)
{
    switch (aes) {
    case Aes::Aes128:
        return 16;
    case Aes::Aes192:
        return 24;
    case Aes::Aes256:
        return 32;
    }
    return 0;
}

// Padding applies to CBC alone. CTR and GCM work as stream modes whose output is as long as the
// input, so asking for padding there is refused instead of ignored.
bool isValidCombination(Mode mode, Padding padding)
{
    return mode == Mode::Cbc || padding == Padding::NoPadding;
}

// OpenSSL takes a null pointer with length zero as "no value" in places; empty inputs are handed
// over as a valid pointer instead.
const unsigned char *bytes(QByteArrayView view)
{
    // Static, so the pointer stays usable after the function returns.
    static const unsigned char empty = 0;
    return view.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(view.data());
}

// The parameter stores the pointer and copies nothing, so the viewed bytes must live until the
// OpenSSL call that reads it. The const_cast is needed for the constructor's signature; the
// parameters built here are only passed as input.
OSSL_PARAM octetParam(const char *name, QByteArrayView view)
{
    return OSSL_PARAM_construct_octet_string(name, const_cast<unsigned char *>(bytes(view)),
                                             size_t(view.size()));
}

// A failed call leaves entries in the thread's OpenSSL error queue, which other users of
// libcrypto in the process (the TLS backend) would otherwise pick up as their own.
void clearErrors()
{
    ERR_clear_error();
}

// Takes the capacity, not the used size, so the whole allocation is overwritten. OPENSSL_cleanse()
// is used because a compiler may drop a plain memset() right before the memory is freed.
void wipeAndDelete(char *data, qsizetype capacity)
{
    if (data) {
        OPENSSL_cleanse(data, size_t(capacity));
        delete[] data;
    }
}

} // namespace

std::shared_ptr<CryptoState> createCryptoState()
{
    // Rows and columns must follow the numeric values of Aes and Mode, since CryptoState::cipher()
    // indexes with them.
    static constexpr std::array<std::array<const char *, 3>, 3> names = {{
        {"AES-128-CBC", "AES-128-CTR", "AES-128-GCM"},
        {"AES-192-CBC", "AES-192-CTR", "AES-192-GCM"},
        {"AES-256-CBC", "AES-256-CTR", "AES-256-GCM"},
    }};
    auto state = std::make_shared<CryptoState>();
    for (std::size_t aes = 0; aes < names.size(); ++aes) {
        for (std::size_t mode = 0; mode < names[aes].size(); ++mode)
            state->ciphers[aes][mode] = EVP_CIPHER_fetch(nullptr, names[aes][mode], nullptr);
    }
    state->sha256 = EVP_MD_fetch(nullptr, sha256Name, nullptr);
    // HMAC and HKDF are fetched only if the digest exists. The support checks can therefore test
    // one pointer: a non-null hmac or hkdf implies that SHA-256 is there too.
    if (state->sha256) {
        state->hmac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
        state->hkdf = EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr);
    }
    // A fetch of an algorithm that is not offered leaves an error behind, although that is an
    // expected outcome here.
    clearErrors();
    return state;
}

// SecureBytes

SecureBytes::SecureBytes(qsizetype size)
{
    resize(size);
}

SecureBytes::SecureBytes(QByteArrayView bytes)
{
    append(bytes);
}

SecureBytes::SecureBytes(const SecureBytes &other)
    : SecureBytes(other.view())
{
}

// The source is left empty with a null pointer, so its destructor does not wipe or free the buffer
// taken over here.
SecureBytes::SecureBytes(SecureBytes &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
{
}

SecureBytes &SecureBytes::operator=(const SecureBytes &other)
{
    if (this != &other) {
        // The copy is complete before anything changes, so a failed allocation leaves this object
        // as it was. After the swap the copy holds the old bytes and wipes them when it goes out
        // of scope.
        SecureBytes copy(other);
        swap(copy);
    }
    return *this;
}

SecureBytes &SecureBytes::operator=(SecureBytes &&other) noexcept
{
    // The detour through a local wipes the old contents at the end of this call instead of leaving
    // them in the source. It also makes self-move harmless: the bytes move out and are swapped
    // back in.
    SecureBytes moved(std::move(other));
    swap(moved);
    return *this;
}

SecureBytes::~SecureBytes()
{
    wipeAndDelete(m_data, m_capacity);
}

void SecureBytes::swap(SecureBytes &other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
}

SecureBytes SecureBytes::first(qsizetype n) const
{
    return sliced(0, n);
}

SecureBytes SecureBytes::last(qsizetype n) const
{
    // Clamped before the call because sliced() reads a negative count as everything up to the end.
    n = std::clamp<qsizetype>(n, 0, m_size);
    return sliced(m_size - n, n);
}

// Out-of-range arguments are cut to fit. With 10 bytes, sliced(8, 5) gives the last 2, sliced(4,
// -1) gives 6, and sliced(20, 1) gives an empty buffer.
SecureBytes SecureBytes::sliced(qsizetype pos, qsizetype n) const
{
    pos = std::clamp<qsizetype>(pos, 0, m_size);
    const qsizetype available = m_size - pos;
    n = (n < 0 || n > available) ? available : n;
    return SecureBytes(QByteArrayView(m_data + pos, n));
}

// Never shrinks. Moving to a larger buffer wipes the old one, which would not happen with
// realloc(), as that may free the old block with its contents intact.
void SecureBytes::reserve(qsizetype capacity)
{
    if (capacity <= m_capacity)
        return;
    char *grown = new char[std::size_t(capacity)];
    // An empty buffer may have a null pointer, which must not be passed to memcpy() even for zero
    // bytes.
    if (m_size > 0)
        std::memcpy(grown, m_data, std::size_t(m_size));
    wipeAndDelete(std::exchange(m_data, grown), m_capacity);
    m_capacity = capacity;
}

// Grows to at least twice the old capacity, so repeated small appends do not copy the contents
// each time. With 30 of 32 bytes used, adding 5 needs 35 and allocates 64.
void SecureBytes::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype newSize = m_size + bytes.size();
    if (newSize > m_capacity) {
        // Build the new buffer before the old one is wiped: the bytes may come from it.
        const qsizetype capacity = std::max(newSize, 2 * m_capacity);
        char *grown = new char[std::size_t(capacity)];
        if (m_size > 0)
            std::memcpy(grown, m_data, std::size_t(m_size));
        std::memcpy(grown + m_size, bytes.data(), std::size_t(bytes.size()));
        wipeAndDelete(std::exchange(m_data, grown), m_capacity);
        m_capacity = capacity;
    } else {
        // The source may be part of this same buffer, so memmove() is used, which allows overlap.
        std::memmove(m_data + m_size, bytes.data(), std::size_t(bytes.size()));
    }
    m_size = newSize;
}

// Growing fills the new bytes with zeros, while shrinking wipes the bytes cut off but keeps the
// allocation. From capacity 16, a resize to 20 reserves 32.
void SecureBytes::resize(qsizetype size)
{
    size = std::max<qsizetype>(size, 0);
    if (size > m_capacity)
        reserve(std::max(size, 2 * m_capacity));
    if (size > m_size)
        std::memset(m_data + m_size, 0, std::size_t(size - m_size));
    else if (size < m_size)
        OPENSSL_cleanse(m_data + size, std::size_t(m_size - size));
    m_size = size;
}

void SecureBytes::clear()
{
    // The capacity is still needed for the wipe, so it is reset only afterwards.
    wipeAndDelete(std::exchange(m_data, nullptr), m_capacity);
    m_size = 0;
    m_capacity = 0;
}

// The result is an ordinary QByteArray, which is not wiped when it is destroyed.
QByteArray SecureBytes::toByteArray() const
{
    return QByteArray(m_data, m_size);
}

bool SecureBytes::isEqual(const SecureBytes &other) const noexcept
{
    return constantTimeEquals(view(), other.view());
}

// What a cipher and a MAC have in common: a share of the state, and the failed state that every
// step after a failure reports.
class LayerObject
{
public:
    // Marks the object as unusable and returns nullopt, so that a function returning an optional
    // can end with "return fail()".
    std::nullopt_t fail()
    {
        valid = false;
        clearErrors();
        return std::nullopt;
    }

    // As a base class member it is destroyed after the derived destructor has freed its context,
    // so the state outlives the context made from it.
    CryptoInitializer initializer;
    // Stays false until a derived constructor has completed its last step; an early return there
    // is enough to report failure.
    bool valid = false;
};

// AesCipher

class AesCipherPrivate : public LayerObject
{
public:
    AesCipherPrivate(Aes aes, Mode mode, Padding padding, Direction direction, QByteArrayView key,
                     QByteArrayView iv);
    Q_DISABLE_COPY_MOVE(AesCipherPrivate)
    ~AesCipherPrivate() { EVP_CIPHER_CTX_free(context); }

    EVP_CIPHER_CTX *context = nullptr;
    Mode mode;
    Direction direction;
    // Kept apart from valid: after a successful finish() the cipher still counts as valid, but
    // update(), finish() and setTag() refuse to work.
    bool finished = false;
    // Lets finish() refuse a GCM decryption for which no tag was supplied.
    bool tagSet = false;
    // Filled by finish() when encrypting with GCM, otherwise empty.
    QByteArray tag;
};

AesCipherPrivate::AesCipherPrivate(Aes aes, Mode mode, Padding padding, Direction direction,
                                   QByteArrayView key, QByteArrayView iv)
    : mode(mode)
    , direction(direction)
{
    const EVP_CIPHER *cipher = initializer.state().cipher(aes, mode);
    // No OpenSSL call has failed at this point, so returning with valid still false is enough and
    // there is no error queue to clear.
    if (!cipher || !isValidCombination(mode, padding) || key.size() != keyLength(aes))
        return;
    // GCM takes an IV of any length except zero; CBC and CTR need exactly 16 bytes.
    if (mode == Mode::Gcm ? iv.isEmpty() : iv.size() != AesBlockSize)
        return;

    context = EVP_CIPHER_CTX_new();
    if (!context) {
        fail();
        return;
    }
    const int encrypt = direction == Direction::Encrypt ? 1 : 0;
    // The first initialisation selects only cipher and direction. Key and IV follow in a second
    // call, because the GCM IV length has to be set in between: it needs a chosen cipher and must
    // be known before the IV is read.
    if (!EVP_CipherInit_ex2(context, cipher, nullptr, nullptr, encrypt, nullptr)) {
        fail();
        return;
    }
    if (mode == Mode::Gcm) {
        size_t ivLength = size_t(iv.size());
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_AEAD_IVLEN, &ivLength),
            OSSL_PARAM_construct_end(),
        };
        if (!EVP_CIPHER_CTX_set_params(context, params)) {
            fail();
            return;
        }
    }
    // The null cipher keeps the one selected above. Padding is switched off explicitly where it is
    // not wanted, since OpenSSL enables it by default.
    if (!EVP_CipherInit_ex2(context, nullptr, bytes(key), bytes(iv), encrypt, nullptr)
        || !EVP_CIPHER_CTX_set_padding(context, padding == Padding::Pkcs7 ? 1 : 0)) {
        fail();
        return;
    }
    valid = true;
}

AesCipher::AesCipher(Aes aes, Mode mode, Padding padding, Direction direction, QByteArrayView key,
                     QByteArrayView iv)
    : d(std::make_unique<AesCipherPrivate>(aes, mode, padding, direction, key, iv))
{
}

AesCipher::AesCipher(AesCipher &&) noexcept = default;
AesCipher &AesCipher::operator=(AesCipher &&) noexcept = default;
AesCipher::~AesCipher() = default;

bool AesCipher::isValid() const
{
    // The pointer is null after the cipher was moved from, which counts as invalid.
    return d && d->valid;
}

// Reads through the pointer without a test, so it must not be called on a moved-from cipher.
Direction AesCipher::direction() const
{
    return d->direction;
}

// Returns what is ready so far, which can be less than was passed in. Encrypting 20 bytes with CBC
// gives 16, and the other 4 wait for the next update() or finish(). An empty result is a success;
// only nullopt means failure.
std::optional<QByteArray> AesCipher::update(QByteArrayView data)
{
    if (!isValid() || d->finished)
        return std::nullopt;
    QByteArray output;
    if (data.isEmpty())
        return output;

    // Decryption may release a held-back block on top of this call's input.
    output.resize(data.size() + AesBlockSize);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    const auto *in = reinterpret_cast<const unsigned char *>(data.data());
    qsizetype written = 0;
    for (qsizetype offset = 0; offset < data.size();) {
        // The chunk limit keeps the value inside the range of int, so the narrowing loses nothing.
        const int chunk = int(std::min(data.size() - offset, MaxChunk));
        int outLength = 0;
        if (!EVP_CipherUpdate(d->context, out + written, &outLength, in + offset, chunk))
            return d->fail();
        written += outLength;
        offset += chunk;
    }
    // Cut down to the bytes really produced; the extra block was only room for the worst case.
    output.resize(written);
    return output;
}

std::optional<QByteArray> AesCipher::finish()
{
    if (!isValid() || d->finished)
        return std::nullopt;
    // Set before any step that can fail, so finish() runs at most once whatever its outcome.
    d->finished = true;
    if (d->mode == Mode::Gcm && d->direction == Direction::Decrypt && !d->tagSet)
        return d->fail();

    QByteArray output(2 * AesBlockSize, Qt::Uninitialized);
    int outLength = 0;
    // Writes the held-back rest: with PKCS #7, 32 bytes of plaintext end in a further 16-byte
    // block of padding. Fails if CBC without padding is left with a partial block, if the padding
    // is malformed, or if a GCM tag does not match. After a failed GCM decryption the output of
    // earlier update() calls is not authenticated and must be discarded.
    if (!EVP_CipherFinal_ex(d->context, reinterpret_cast<unsigned char *>(output.data()),
                            &outLength)) {
        return d->fail();
    }
    output.resize(outLength);

    // OpenSSL has the tag ready only after the final call, hence the order.
    if (d->mode == Mode::Gcm && d->direction == Direction::Encrypt) {
        QByteArray tag(GcmTagSize, Qt::Uninitialized);
        OSSL_PARAM params[] = {
            OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, tag.data(),
                                              size_t(tag.size())),
            OSSL_PARAM_construct_end(),
        };
        if (!EVP_CIPHER_CTX_get_params(d->context, params))
            return d->fail();
        d->tag = tag;
    }
    return output;
}

QByteArray AesCipher::tag() const
{
    return d ? d->tag : QByteArray();
}

// Applies to GCM decryption only and must come before finish(). A refused length leaves the cipher
// usable for another try, whereas an error from OpenSSL makes it invalid.
bool AesCipher::setTag(QByteArrayView tag)
{
    if (!isValid() || d->finished || d->mode != Mode::Gcm || d->direction != Direction::Decrypt)
        return false;
    // The tag lengths NIST SP 800-38D allows.
    const qsizetype length = tag.size();
    // Accepts 4, 8 and 12 to 16 bytes; a tag of 10 bytes is refused.
    if (!(length == 4 || length == 8 || (length >= 12 && length <= GcmTagSize)))
        return false;
    const OSSL_PARAM params[] = {
        octetParam(OSSL_CIPHER_PARAM_AEAD_TAG, tag),
        OSSL_PARAM_construct_end(),
    };
    if (!EVP_CIPHER_CTX_set_params(d->context, params)) {
        d->fail();
        return false;
    }
    d->tagSet = true;
    return true;
}

// HmacSha256

class HmacSha256Private : public LayerObject
{
public:
    explicit HmacSha256Private(QByteArrayView key);
    Q_DISABLE_COPY_MOVE(HmacSha256Private)
    ~HmacSha256Private() { EVP_MAC_CTX_free(context); }

    EVP_MAC_CTX *context = nullptr;
};

HmacSha256Private::HmacSha256Private(QByteArrayView key)
{
    EVP_MAC *mac = initializer.state().hmac;
    if (!mac)
        return;
    context = EVP_MAC_CTX_new(mac);
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, sha256Name, 0),
        OSSL_PARAM_construct_end(),
    };
    // An empty key is passed as a valid pointer with length 0 through bytes(), because a null key
    // would mean that no key is being set.
    if (!context || !EVP_MAC_init(context, bytes(key), size_t(key.size()), params)) {
        fail();
        return;
    }
    valid = true;
}

HmacSha256::HmacSha256(QByteArrayView key)
    : d(std::make_unique<HmacSha256Private>(key))
{
}

HmacSha256::HmacSha256(HmacSha256 &&) noexcept = default;
HmacSha256 &HmacSha256::operator=(HmacSha256 &&) noexcept = default;
HmacSha256::~HmacSha256() = default;

bool HmacSha256::isValid() const
{
    return d && d->valid;
}

bool HmacSha256::update(QByteArrayView data)
{
    if (!isValid())
        return false;
    // Adding nothing does not change the MAC, so the library call is skipped. The validity test
    // comes first, so an unusable object still returns false for empty data.
    if (data.isEmpty())
        return true;
    if (!EVP_MAC_update(d->context, bytes(data), size_t(data.size()))) {
        d->fail();
        return false;
    }
    return true;
}

std::optional<QByteArray> HmacSha256::finish()
{
    if (!isValid())
        return std::nullopt;
    QByteArray output(Size, Qt::Uninitialized);
    size_t outLength = 0;
    // The length is compared as well, so a result shorter than a full SHA-256 MAC counts as
    // failure.
    const bool ok = EVP_MAC_final(d->context, reinterpret_cast<unsigned char *>(output.data()),
                                  &outLength, size_t(output.size()))
        && outLength == size_t(Size);
    // A finished context takes no more data; a second finish() must not return a MAC of nothing.
    d->valid = false;
    if (!ok)
        return d->fail();
    return output;
}

std::optional<QByteArray> HmacSha256::mac(QByteArrayView key, QByteArrayView data)
{
    // The constructor's outcome needs no separate test, since update() returns false on an invalid
    // object.
    HmacSha256 hmac(key);
    if (!hmac.update(data))
        return std::nullopt;
    return hmac.finish();
}

// Free functions

bool isSupported(Aes aes, Mode mode, Padding padding)
{
    const CryptoInitializer initializer;
    // Asks the same questions as the cipher constructor, apart from key and IV, so a combination
    // reported here as unsupported cannot give a valid cipher.
    return isValidCombination(mode, padding) && initializer.state().cipher(aes, mode);
}

bool isHmacSha256Supported()
{
    const CryptoInitializer initializer;
    return initializer.state().hmac;
}

bool isHkdfSha256Supported()
{
    const CryptoInitializer initializer;
    return initializer.state().hkdf;
}

namespace {

// Drops the output of update() if finish() fails, so callers never receive decrypted data whose
// padding or tag was rejected. An invalid cipher ends here too, as its update() returns nothing.
std::optional<QByteArray> runOnePass(AesCipher &cipher, QByteArrayView data)
{
    auto output = cipher.update(data);
    const auto last = output ? cipher.finish() : std::nullopt;
    if (!last)
        return std::nullopt;
    return *output + *last;
}

} // namespace

// With GCM the 16-byte tag follows the ciphertext, so 20 bytes of plaintext give 36. With CBC and
// PKCS #7 the same 20 bytes give 32.
std::optional<QByteArray> encrypt(Aes aes, Mode mode, Padding padding, QByteArrayView key,
                                  QByteArrayView iv, QByteArrayView plaintext)
{
    AesCipher cipher(aes, mode, padding, Direction::Encrypt, key, iv);
    auto output = runOnePass(cipher, plaintext);
    if (!output)
        return std::nullopt;
    if (mode == Mode::Gcm)
        output->append(cipher.tag());
    return output;
}

std::optional<QByteArray> decrypt(Aes aes, Mode mode, Padding padding, QByteArrayView key,
                                  QByteArrayView iv, QByteArrayView ciphertext)
{
    AesCipher cipher(aes, mode, padding, Direction::Decrypt, key, iv);
    if (mode == Mode::Gcm) {
        // An input of exactly 16 bytes is a tag for an empty ciphertext and is accepted. setTag()
        // also returns false if the cipher could not be set up.
        if (ciphertext.size() < GcmTagSize || !cipher.setTag(ciphertext.last(GcmTagSize)))
            return std::nullopt;
        // Shortens only the view, after the tag was handed over, so that the tag is not decrypted
        // as data.
        ciphertext.chop(GcmTagSize);
    }
    return runOnePass(cipher, ciphertext);
}

// Derives length bytes from the key; the limit is 255 * 32 = 8160 bytes. Salt and info may be
// empty.
std::optional<SecureBytes> hkdfSha256(QByteArrayView key, QByteArrayView salt,
                                      QByteArrayView info, qsizetype length)
{
    // RFC 5869 limits the output to 255 blocks of the hash.
    if (length < 1 || length > 255 * HmacSha256::Size)
        return std::nullopt;
    const CryptoInitializer initializer;
    EVP_KDF *kdf = initializer.state().hkdf;
    if (!kdf)
        return std::nullopt;
    EVP_KDF_CTX *context = EVP_KDF_CTX_new(kdf);
    if (!context) {
        clearErrors();
        return std::nullopt;
    }
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, sha256Name, 0),
        octetParam(OSSL_KDF_PARAM_KEY, key),
        octetParam(OSSL_KDF_PARAM_SALT, salt),
        octetParam(OSSL_KDF_PARAM_INFO, info),
        OSSL_PARAM_construct_end(),
    };
    // A SecureBytes from the start, so that anything written before a failure is wiped on return.
    SecureBytes output(length);
    const bool ok = EVP_KDF_derive(context, reinterpret_cast<unsigned char *>(output.data()),
                                   size_t(length), params);
    // Freed before the result is examined, so both outcomes release the context.
    EVP_KDF_CTX_free(context);
    if (!ok) {
        clearErrors();
        return std::nullopt;
    }
    return output;
}

// A size of zero or less gives an empty result, because the SecureBytes constructor raises
// negative sizes to zero.
SecureBytes randomBytes(qsizetype size)
{
    SecureBytes output(size);
    generateRandomBytes(reinterpret_cast<unsigned char *>(output.data()), std::size_t(output.size()));
    return output;
}

// Different lengths return early, so the length is not hidden. For equal lengths CRYPTO_memcmp()
// takes a time that does not depend on where the contents differ, unlike memcmp(). Empty views are
// equal and are not passed on, as their pointers may be null.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    return a.isEmpty() || CRYPTO_memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

} // namespace Crypto
} // namespace Loquo::Private
