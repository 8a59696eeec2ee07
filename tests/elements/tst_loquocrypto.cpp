// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquocrypto_p.h"

#include <QtTest/QTest>

using namespace Loquo::Private::Crypto;

// The three enums are used as test data columns, and Qt Test stores and fetches row values by
// their metatype. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Aes)
Q_DECLARE_METATYPE(Mode)
Q_DECLARE_METATYPE(Padding)

// Lets QCOMPARE print what a cipher step gave.
char *toString(const std::optional<QByteArray> &bytes)
{
    // QCOMPARE frees the returned string with delete[], and both branches allocate to match. Hex
    // keeps binary data readable, and an empty result prints as an empty string, so it can be told
    // from a failed step.
    return bytes ? QTest::toString(bytes->toHex()) : qstrdup("(failed)");
}

namespace {

// QByteArray::fromHex() skips characters that are not hex digits without reporting them, so a
// typing error in a vector shows up as a shorter array and not as a parse error.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Runs the data through update() in chunks of the given size, then finish().
std::optional<QByteArray> runInChunks(AesCipher &cipher, QByteArrayView data, qsizetype chunk)
{
    // Output is collected here and dropped if a step fails, so a caller gets either the whole
    // result or nullopt. The cipher is used up afterwards, as finish() has run; another run needs
    // a new object.
    QByteArray output;
    // The chunk size must be positive, since 0 would not advance the offset. Empty data skips the
    // loop, and finish() alone produces the result.
    for (qsizetype offset = 0; offset < data.size(); offset += chunk) {
        // The last chunk is cut to what is left: 16 bytes in chunks of 7 go through as 7, 7 and 2.
        const auto part = cipher.update(data.sliced(offset, std::min(chunk, data.size() - offset)));
        if (!part)
            return std::nullopt;
        output += *part;
    }
    // The final step can still yield bytes, such as the padded last block in CBC, and it is where
    // GCM decryption reports a wrong tag. Its output therefore belongs to the result, and its
    // failure discards everything collected so far.
    const auto last = cipher.finish();
    if (!last)
        return std::nullopt;
    return output + *last;
}

// NIST SP 800-38A, appendix F: the plaintext of every example, and the keys.
const QByteArray sp80038aPlaintext = hex("6bc1bee22e409f96e93d7e117393172a"
                                         "ae2d8a571e03ac9c9eb76fac45af8e51"
                                         "30c81c46a35ce411e5fbc1191a0a52ef"
                                         "f69f2445df4f9b17ad2b417be66c3710");
// The three keys share the plaintext above, so a row of the block mode test only needs to name its
// key, IV and ciphertext.
const QByteArray sp80038aKey128 = hex("2b7e151628aed2a6abf7158809cf4f3c");
const QByteArray sp80038aKey192 = hex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
const QByteArray sp80038aKey256 = hex("603deb1015ca71be2b73aef0857d7781"
                                      "1f352c073b6108d72d9810a30914dff4");
const QByteArray sp80038aCbcIv = hex("000102030405060708090a0b0c0d0e0f");
// The initial counter block. It ends in 0xff, so counting up for the second block already carries
// into the next byte: fd fe ff becomes fd ff 00.
const QByteArray sp80038aCtrIv = hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");

// Four whole blocks, 64 bytes. The tampering test depends on that length, because its offsets
// place the tag directly behind the ciphertext at byte 64.
const QByteArray gcmLongPlaintext = hex("d9313225f88406e5a55909c5aff5269a"
                                        "86a7a9531534f7da2e4c303d8a318a72"
                                        "1c3c0c95956809532fcf0e2449a6b525"
                                        "b16aedf5aa0de657ba637b391aafd255");

} // namespace

// Checks the crypto layer against published vectors and against its own rules for wrong input. Qt
// Test runs a slot once for each row of its _data twin. Ciphers are driven in two ways that must
// agree: AesCipher step by step, mostly through runInChunks(), and the one-pass encrypt() and
// decrypt(). Failures come back as empty optionals or false, so the negative tests check those
// instead of catching exceptions. The later slots cover HMAC, HKDF, random bytes, comparison and
// the SecureBytes buffer that holds derived keys.
class tst_LoquoCrypto : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gcmVectors_data();
    void gcmVectors();
    void gcmTamperedInputFails_data();
    void gcmTamperedInputFails();
    void gcmIvLengths_data();
    void gcmIvLengths();
    void gcmTagRules();
    void blockModeVectors_data();
    void blockModeVectors();
    void cbcPkcs7Padding_data();
    void cbcPkcs7Padding();
    void cbcBadPaddingFails_data();
    void cbcBadPaddingFails();
    void invalidParameters_data();
    void invalidParameters();
    void stepsAfterFinish();
    void moveCipher();
    void supportedAlgorithms_data();
    void supportedAlgorithms();
    void hmacSha256_data();
    void hmacSha256();
    void hmacSpentAfterFinish();
    void hkdfSha256_data();
    void hkdfSha256();
    void hkdfLengthLimits_data();
    void hkdfLengthLimits();
    void secureBytes();
    void secureBytesParts();
    void secureBytesAppendOwnBytes();
    void randomBytes_data();
    void randomBytes();
    void constantTimeEquals_data();
    void constantTimeEquals();
};

// The test cases of "The Galois/Counter Mode of Operation (GCM)" (McGrew, Viega) without
// additional authenticated data: 1-3 (AES-128), 7-9 (AES-192), 13-15 (AES-256).
void tst_LoquoCrypto::gcmVectors_data()
{
    // Column names and types must match the QFETCH lines in gcmVectors(), because they are looked
    // up only when the test runs.
    QTest::addColumn<Aes>("aes");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QByteArray>("plaintext");
    QTest::addColumn<QByteArray>("ciphertext");
    QTest::addColumn<QByteArray>("tag");

    // 12 bytes is the IV length that GCM uses directly, without hashing it first.
    const QByteArray zeroIv(12, '\0');
    const QByteArray iv = hex("cafebabefacedbaddecaf888");
    const QByteArray zeroBlock(16, '\0');

    // With nothing to encrypt the ciphertext is empty, so in this row the tag is the only output
    // to compare.
    QTest::newRow("case-1-aes128-empty")
        << Aes::Aes128 << QByteArray(16, '\0') << zeroIv << QByteArray() << QByteArray()
        << hex("58e2fccefa7e3061367f1d57a4e7455a");
    // The same key and IV as case 1. One block of zeros makes the ciphertext equal to the raw
    // keystream block.
    QTest::newRow("case-2-aes128-zero-block")
        << Aes::Aes128 << QByteArray(16, '\0') << zeroIv << zeroBlock
        << hex("0388dace60b6a392f328c2b971b2fe78") << hex("ab6e47d42cec13bdf53a67b21257bddf");
    QTest::newRow("case-3-aes128")
        << Aes::Aes128 << hex("feffe9928665731c6d6a8f9467308308") << iv << gcmLongPlaintext
        << hex("42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
               "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985")
        << hex("4d5c2af327cd64a62cf35abd2ba6fab4");
    QTest::newRow("case-7-aes192-empty")
        << Aes::Aes192 << QByteArray(24, '\0') << zeroIv << QByteArray() << QByteArray()
        << hex("cd33b28ac773f74ba00ed1f312572435");
    QTest::newRow("case-8-aes192-zero-block")
        << Aes::Aes192 << QByteArray(24, '\0') << zeroIv << zeroBlock
        << hex("98e7247c07f0fe411c267e4384b0f600") << hex("2ff58d80033927ab8ef4d4587514f0fb");
    // The key is the one from case 3 followed by its own first 8 bytes.
    QTest::newRow("case-9-aes192")
        << Aes::Aes192 << hex("feffe9928665731c6d6a8f9467308308feffe9928665731c") << iv
        << gcmLongPlaintext
        << hex("3980ca0b3c00e841eb06fac4872a2757859e1ceaa6efd984628593b40ca1e19c"
               "7d773d00c144c525ac619d18c84a3f4718e2448b2fe324d9ccda2710acade256")
        << hex("9924a7c8587336bfb118024db8674a14");
    QTest::newRow("case-13-aes256-empty")
        << Aes::Aes256 << QByteArray(32, '\0') << zeroIv << QByteArray() << QByteArray()
        << hex("530f8afbc74536b9a963b4f1c4cb738b");
    QTest::newRow("case-14-aes256-zero-block")
        << Aes::Aes256 << QByteArray(32, '\0') << zeroIv << zeroBlock
        << hex("cea7403d4d606b6e074ec5d3baf39d18") << hex("d0d1c8a799996bf0265b98b5d48ab919");
    QTest::newRow("case-15-aes256")
        << Aes::Aes256
        << hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308") << iv
        << gcmLongPlaintext
        << hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
               "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad")
        << hex("b094dac5d93471bdec1a502270e3cc6c");
}

void tst_LoquoCrypto::gcmVectors()
{
    QFETCH(Aes, aes);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(QByteArray, plaintext);
    QFETCH(QByteArray, ciphertext);
    QFETCH(QByteArray, tag);

    // Streaming, in chunks that do not line up with the blocks.
    AesCipher encryptor(Aes(aes), Mode::Gcm, Padding::NoPadding, Direction::Encrypt, key, iv);
    QVERIFY(encryptor.isValid());
    // The tag depends on the whole ciphertext, so there is none before finish().
    QVERIFY(encryptor.tag().isEmpty());
    // 64 bytes in chunks of 7 make nine full chunks and one of a single byte. The third chunk
    // covers bytes 14 to 20 and so crosses the first block boundary at 16.
    QCOMPARE(runInChunks(encryptor, plaintext, 7), ciphertext);
    QCOMPARE(encryptor.tag(), tag);

    AesCipher decryptor(aes, Mode::Gcm, Padding::NoPadding, Direction::Decrypt, key, iv);
    // The expected tag has to be in place before finish(), which does the comparison.
    QVERIFY(decryptor.setTag(tag));
    QCOMPARE(runInChunks(decryptor, ciphertext, 5), plaintext);

    // One pass: the tag travels behind the ciphertext.
    QCOMPARE(encrypt(aes, Mode::Gcm, Padding::NoPadding, key, iv, plaintext), ciphertext + tag);
    QCOMPARE(decrypt(aes, Mode::Gcm, Padding::NoPadding, key, iv, ciphertext + tag), plaintext);
}

void tst_LoquoCrypto::gcmTamperedInputFails_data()
{
    QTest::addColumn<int>("flipAt"); // byte of ciphertext + tag whose lowest bit is flipped, -1: none
    QTest::addColumn<int>("tagLength"); // bytes of the tag handed to setTag()
    QTest::addColumn<bool>("setTag");

    // Offsets count through ciphertext and tag together: 0 to 63 are ciphertext, 64 to 79 are the
    // tag. The tampered rows pick the edges of both parts, where an off-by-one in the covered
    // range would show.
    QTest::newRow("intact") << -1 << 16 << true;
    QTest::newRow("ciphertext-bit") << 3 << 16 << true;
    QTest::newRow("last-ciphertext-bit") << 63 << 16 << true;
    QTest::newRow("tag-bit") << 64 << 16 << true;
    QTest::newRow("last-tag-bit") << 79 << 16 << true;
    // A shortened tag is a prefix of the real one, so it passes; a tampered one still fails.
    QTest::newRow("short-tag-intact") << -1 << 12 << true;
    // Byte 75 is the last of the 12 tag bytes that are kept (64 to 75). A flip at 76 or later
    // would be cut off and go unnoticed.
    QTest::newRow("short-tag-tampered") << 75 << 12 << true;
    // The data is intact, but without a tag there is nothing to check it against, so finish() must
    // fail.
    QTest::newRow("no-tag") << -1 << 16 << false;
}

void tst_LoquoCrypto::gcmTamperedInputFails()
{
    QFETCH(int, flipAt);
    QFETCH(int, tagLength);
    QFETCH(bool, setTag);

    const QByteArray key = hex("feffe9928665731c6d6a8f9467308308");
    const QByteArray iv = hex("cafebabefacedbaddecaf888");
    auto sealed = encrypt(Aes::Aes128, Mode::Gcm, Padding::NoPadding, key, iv, gcmLongPlaintext);
    QVERIFY(sealed);
    // Pins the layout of 64 + 16 bytes that the fixed offsets below rely on.
    QCOMPARE(sealed->size(), 80);
    if (flipAt >= 0)
        (*sealed)[flipAt] = char((*sealed)[flipAt] ^ 1);
    // Decryption may succeed only if nothing was flipped and a tag was handed over.
    const bool intact = flipAt < 0 && setTag;

    AesCipher cipher(Aes::Aes128, Mode::Gcm, Padding::NoPadding, Direction::Decrypt, key, iv);
    if (setTag)
        QVERIFY(cipher.setTag(sealed->sliced(64, tagLength)));
    // update() succeeds for tampered data as well, because the tag is checked only at the end.
    // Plaintext obtained here must not be used until finish() has succeeded.
    QVERIFY(cipher.update(sealed->first(64)));
    const auto last = cipher.finish();
    // Comparing in both directions matters: the intact rows prove that the failures of the others
    // come from the change and not from the setup.
    QCOMPARE(bool(last), intact);
    // A failed check also invalidates the cipher, while a successful finish() leaves isValid()
    // true. HmacSha256 differs here: it becomes invalid after any finish().
    QCOMPARE(cipher.isValid(), intact);

    // decrypt() takes the last 16 bytes as the tag, so rows with a shortened or absent tag have no
    // one-pass counterpart.
    if (tagLength == 16 && setTag)
        QCOMPARE(bool(decrypt(Aes::Aes128, Mode::Gcm, Padding::NoPadding, key, iv, *sealed)), intact);
}

void tst_LoquoCrypto::gcmIvLengths_data()
{
    QTest::addColumn<int>("ivLength");
    QTest::newRow("one-byte") << 1;
    QTest::newRow("eight-bytes") << 8;
    // The one length here that GCM takes as it is, appending a 32-bit counter. The other lengths
    // go through GHASH, so the rows cover both ways to the first counter block.
    QTest::newRow("twelve-bytes") << 12;
    QTest::newRow("sixteen-bytes") << 16;
    QTest::newRow("sixty-bytes") << 60;
}

void tst_LoquoCrypto::gcmIvLengths()
{
    QFETCH(int, ivLength);
    const QByteArray key(32, '\x42');
    const QByteArray iv(ivLength, '\x17');
    // Same length as the real IV, so the decryption below is refused because of the content and
    // not because of the size.
    const QByteArray otherIv(ivLength, '\x18');
    const QByteArray plaintext = "an IV of any length is hashed into the first counter block";

    const auto sealed = encrypt(Aes::Aes256, Mode::Gcm, Padding::NoPadding, key, iv, plaintext);
    QVERIFY(sealed);
    // GCM adds no padding; the output grows by the 16 bytes of the tag and nothing else.
    QCOMPARE(sealed->size(), plaintext.size() + 16);
    QCOMPARE(decrypt(Aes::Aes256, Mode::Gcm, Padding::NoPadding, key, iv, *sealed), plaintext);
    // The IV is bound into the tag.
    QVERIFY(!decrypt(Aes::Aes256, Mode::Gcm, Padding::NoPadding, key, otherIv, *sealed));
}

void tst_LoquoCrypto::gcmTagRules()
{
    const QByteArray key(16, '\0');
    const QByteArray iv(12, '\0');

    AesCipher encryptor(Aes::Aes128, Mode::Gcm, Padding::NoPadding, Direction::Encrypt, key, iv);
    // An encryptor produces its tag and cannot be given one. The refusal must not spoil the
    // cipher, which the next line checks.
    QVERIFY(!encryptor.setTag(QByteArray(16, '\0')));
    QVERIFY(encryptor.isValid());

    AesCipher decryptor(Aes::Aes128, Mode::Gcm, Padding::NoPadding, Direction::Decrypt, key, iv);
    // GCM allows tags of 4, 8 and 12 to 16 bytes. These lengths lie between and around the allowed
    // ones, with 0 and 17 at the outer ends.
    for (int length : {0, 1, 3, 5, 7, 9, 11, 17})
        QVERIFY2(!decryptor.setTag(QByteArray(length, '\0')), QByteArray::number(length));
    // A refused length leaves the cipher usable, so a caller may still set a proper tag
    // afterwards.
    QVERIFY(decryptor.isValid());
    // One decryptor accepts all of these in a row, so a tag may be set again as long as finish()
    // has not run.
    for (int length : {4, 8, 12, 13, 14, 15, 16})
        QVERIFY2(decryptor.setTag(QByteArray(length, '\0')), QByteArray::number(length));
    // A tag only applies to GCM.
    AesCipher cbc(Aes::Aes128, Mode::Cbc, Padding::Pkcs7, Direction::Decrypt, key, QByteArray(16, '\0'));
    QVERIFY(!cbc.setTag(QByteArray(16, '\0')));
    QVERIFY(cbc.tag().isEmpty());

    // A one-pass decryption needs at least the tag.
    QVERIFY(!decrypt(Aes::Aes128, Mode::Gcm, Padding::NoPadding, key, iv, QByteArray(15, '\0')));
}

// NIST SP 800-38A, F.2 (CBC) and F.5 (CTR).
void tst_LoquoCrypto::blockModeVectors_data()
{
    // The plaintext is no column because all rows share the same four blocks.
    QTest::addColumn<Aes>("aes");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QByteArray>("ciphertext");

    QTest::newRow("F.2.1-cbc-aes128")
        << Aes::Aes128 << Mode::Cbc << sp80038aKey128 << sp80038aCbcIv
        << hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
               "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    QTest::newRow("F.2.3-cbc-aes192")
        << Aes::Aes192 << Mode::Cbc << sp80038aKey192 << sp80038aCbcIv
        << hex("4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
               "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd");
    QTest::newRow("F.2.5-cbc-aes256")
        << Aes::Aes256 << Mode::Cbc << sp80038aKey256 << sp80038aCbcIv
        << hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
               "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    QTest::newRow("F.5.1-ctr-aes128")
        << Aes::Aes128 << Mode::Ctr << sp80038aKey128 << sp80038aCtrIv
        << hex("874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
               "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee");
    QTest::newRow("F.5.3-ctr-aes192")
        << Aes::Aes192 << Mode::Ctr << sp80038aKey192 << sp80038aCtrIv
        << hex("1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
               "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050");
    QTest::newRow("F.5.5-ctr-aes256")
        << Aes::Aes256 << Mode::Ctr << sp80038aKey256 << sp80038aCtrIv
        << hex("601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
               "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6");
}

void tst_LoquoCrypto::blockModeVectors()
{
    QFETCH(Aes, aes);
    QFETCH(Mode, mode);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(QByteArray, ciphertext);

    // No padding is needed even for CBC, as the plaintext is exactly four blocks long.
    QCOMPARE(encrypt(aes, mode, Padding::NoPadding, key, iv, sp80038aPlaintext), ciphertext);
    QCOMPARE(decrypt(aes, mode, Padding::NoPadding, key, iv, ciphertext), sp80038aPlaintext);

    // Streamed in chunks that split blocks, the result is the same.
    for (qsizetype chunk : {1, 5, 16, 17, 63}) {
        // A new pair of ciphers for each chunk size, since finish() ends the one before. Size 16
        // lines up with the blocks, 17 runs one byte over, and 63 leaves a single byte for the
        // last call.
        AesCipher encryptor(aes, mode, Padding::NoPadding, Direction::Encrypt, key, iv);
        QCOMPARE(runInChunks(encryptor, sp80038aPlaintext, chunk), ciphertext);
        AesCipher decryptor(aes, mode, Padding::NoPadding, Direction::Decrypt, key, iv);
        QCOMPARE(runInChunks(decryptor, ciphertext, chunk), sp80038aPlaintext);
    }

    // CTR is a stream cipher: any length goes, while CBC without padding needs whole blocks.
    const QByteArrayView partial = QByteArrayView(sp80038aPlaintext).first(21);
    // 21 bytes are one block and 5 bytes. In CTR each byte depends only on the keystream at its
    // position, so the result is a prefix of the full ciphertext. In CBC the 5 left-over bytes
    // make the encryption fail.
    const auto partialCiphertext = encrypt(aes, mode, Padding::NoPadding, key, iv, partial);
    if (mode == Mode::Ctr)
        QCOMPARE(partialCiphertext, ciphertext.first(21));
    else
        QVERIFY(!partialCiphertext);
}

void tst_LoquoCrypto::cbcPkcs7Padding_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("encryptedLength");
    // PKCS#7 adds 1 to 16 bytes, so the encrypted length is (length / 16 + 1) * 16. 15 bytes grow
    // to 16, but 16 grow to 32: a full block of padding is added when the data already ends on a
    // boundary, and empty data becomes one block.
    QTest::newRow("empty") << 0 << 16;
    QTest::newRow("one-byte") << 1 << 16;
    QTest::newRow("fifteen-bytes") << 15 << 16;
    QTest::newRow("one-block") << 16 << 32;
    QTest::newRow("seventeen-bytes") << 17 << 32;
    QTest::newRow("four-blocks") << 64 << 80;
}

void tst_LoquoCrypto::cbcPkcs7Padding()
{
    QFETCH(int, length);
    QFETCH(int, encryptedLength);
    const QByteArray plaintext = sp80038aPlaintext.first(length);

    const auto ciphertext = encrypt(Aes::Aes256, Mode::Cbc, Padding::Pkcs7, sp80038aKey256,
                                    sp80038aCbcIv, plaintext);
    QVERIFY(ciphertext);
    QCOMPARE(ciphertext->size(), encryptedLength);
    // Whole blocks encrypt as without padding, so they match the published ciphertext.
    const qsizetype whole = length / 16 * 16;
    // For 17 bytes only the first 16 are encrypted here. Below 16 bytes the whole part is empty,
    // and the comparison comes down to two empty arrays.
    const auto unpadded = encrypt(Aes::Aes256, Mode::Cbc, Padding::NoPadding, sp80038aKey256,
                                  sp80038aCbcIv, plaintext.first(whole));
    QCOMPARE(ciphertext->first(whole), *unpadded);

    // Without padding removal the last block shows the PKCS#7 bytes.
    const auto raw = decrypt(Aes::Aes256, Mode::Cbc, Padding::NoPadding, sp80038aKey256,
                             sp80038aCbcIv, *ciphertext);
    // 17 bytes encrypted to 32 leave 15 padding bytes of value 15; 16 bytes encrypted to 32 leave
    // 16 of value 16.
    const int padLength = encryptedLength - length;
    QCOMPARE(*raw, plaintext + QByteArray(padLength, char(padLength)));

    QCOMPARE(decrypt(Aes::Aes256, Mode::Cbc, Padding::Pkcs7, sp80038aKey256, sp80038aCbcIv,
                     *ciphertext),
             plaintext);
    AesCipher decryptor(Aes::Aes256, Mode::Cbc, Padding::Pkcs7, Direction::Decrypt, sp80038aKey256,
                        sp80038aCbcIv);
    // Chunks of 3 split every block. Padding can be removed only once it is known that no block
    // follows, so the end of the plaintext depends on finish().
    QCOMPARE(runInChunks(decryptor, *ciphertext, 3), plaintext);
}

void tst_LoquoCrypto::cbcBadPaddingFails_data()
{
    QTest::addColumn<QByteArray>("lastBlock"); // plaintext of the last block, encrypted unpadded
    // A padding byte gives the number of padding bytes, so valid values are 1 to 16 and 0 is
    // refused.
    QTest::newRow("zero-pad-byte") << QByteArray(16, '\0');
    // 17 would reach beyond the 16-byte block.
    QTest::newRow("pad-byte-too-large") << QByteArray(15, 'a') + char(17);
    // The last byte announces three padding bytes of value 3, but the first of those three is 1.
    // Looking at the last byte alone would let this row pass.
    QTest::newRow("inconsistent-pad") << QByteArray(13, 'a') + "\x01\x03\x03";
    // The letter a has the value 97, again more than a block can hold.
    QTest::newRow("all-text") << QByteArray(16, 'a');
}

void tst_LoquoCrypto::cbcBadPaddingFails()
{
    QFETCH(QByteArray, lastBlock);
    // Encrypting without padding puts the chosen block exactly where decryption looks for the
    // padding. The ordinary block in front shows that only the end of the message is at fault.
    const auto ciphertext = encrypt(Aes::Aes128, Mode::Cbc, Padding::NoPadding, sp80038aKey128,
                                    sp80038aCbcIv, sp80038aPlaintext.first(16) + lastBlock);
    QVERIFY(ciphertext);
    QVERIFY(!decrypt(Aes::Aes128, Mode::Cbc, Padding::Pkcs7, sp80038aKey128, sp80038aCbcIv,
                     *ciphertext));

    // A ciphertext that is no whole number of blocks fails too.
    QVERIFY(!decrypt(Aes::Aes128, Mode::Cbc, Padding::Pkcs7, sp80038aKey128, sp80038aCbcIv,
                     ciphertext->first(20)));
}

void tst_LoquoCrypto::invalidParameters_data()
{
    QTest::addColumn<Aes>("aes");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<Padding>("padding");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<int>("ivLength");

    // Each row breaks a single rule and keeps its other parameters valid, so a refusal can be
    // traced to that one parameter.
    QTest::newRow("aes128-with-24-byte-key") << Aes::Aes128 << Mode::Cbc << Padding::Pkcs7 << 24 << 16;
    QTest::newRow("aes192-with-16-byte-key") << Aes::Aes192 << Mode::Ctr << Padding::NoPadding << 16 << 16;
    QTest::newRow("aes256-with-20-byte-key") << Aes::Aes256 << Mode::Gcm << Padding::NoPadding << 20 << 12;
    QTest::newRow("aes256-with-no-key") << Aes::Aes256 << Mode::Cbc << Padding::Pkcs7 << 0 << 16;
    QTest::newRow("cbc-with-12-byte-iv") << Aes::Aes256 << Mode::Cbc << Padding::Pkcs7 << 32 << 12;
    QTest::newRow("cbc-with-32-byte-iv") << Aes::Aes256 << Mode::Cbc << Padding::Pkcs7 << 32 << 32;
    QTest::newRow("ctr-with-no-iv") << Aes::Aes128 << Mode::Ctr << Padding::NoPadding << 16 << 0;
    QTest::newRow("gcm-with-no-iv") << Aes::Aes128 << Mode::Gcm << Padding::NoPadding << 16 << 0;
    QTest::newRow("ctr-with-padding") << Aes::Aes128 << Mode::Ctr << Padding::Pkcs7 << 16 << 16;
    QTest::newRow("gcm-with-padding") << Aes::Aes256 << Mode::Gcm << Padding::Pkcs7 << 32 << 12;
}

void tst_LoquoCrypto::invalidParameters()
{
    QFETCH(Aes, aes);
    QFETCH(Mode, mode);
    QFETCH(Padding, padding);
    QFETCH(int, keyLength);
    QFETCH(int, ivLength);
    const QByteArray key(keyLength, '\x01');
    const QByteArray iv(ivLength, '\x02');

    // The constructor reports bad parameters through isValid() alone. The later steps must then
    // fail too, so that a caller who skips the check gets no output.
    for (auto direction : {Direction::Encrypt, Direction::Decrypt}) {
        AesCipher cipher(aes, mode, padding, direction, key, iv);
        QVERIFY(!cipher.isValid());
        QVERIFY(!cipher.update("data"));
        QVERIFY(!cipher.finish());
    }
    QVERIFY(!encrypt(aes, mode, padding, key, iv, "data"));
    // 32 bytes are two whole blocks and also more than a GCM tag, so the length of the input is
    // not what makes this fail.
    QVERIFY(!decrypt(aes, mode, padding, key, iv, QByteArray(32, '\0')));
}

void tst_LoquoCrypto::stepsAfterFinish()
{
    AesCipher cipher(Aes::Aes128, Mode::Ctr, Padding::NoPadding, Direction::Encrypt,
                     sp80038aKey128, sp80038aCtrIv);
    // Empty input is no error: the result is an empty array, not nullopt.
    QCOMPARE(cipher.update({}), QByteArray());
    QVERIFY(cipher.update("abc"));
    // CTR gives out each byte at once and holds nothing back, so a successful final step is empty.
    QCOMPARE(cipher.finish(), QByteArray());
    // The final step runs once; nothing more goes through afterwards.
    QVERIFY(!cipher.finish());
    QVERIFY(!cipher.update("more"));
}

void tst_LoquoCrypto::moveCipher()
{
    AesCipher first(Aes::Aes128, Mode::Ctr, Padding::NoPadding, Direction::Encrypt, sp80038aKey128,
                    sp80038aCtrIv);
    // Stops after 10 bytes, inside the first block, so that a partly used keystream block is part
    // of the state to be moved.
    const auto head = first.update(sp80038aPlaintext.first(10));
    // The new object has to continue at byte 10. Starting again from the IV would give a wrong
    // tail. The moved-from cipher is not used any more.
    AesCipher second(std::move(first));
    const auto tail = second.update(sp80038aPlaintext.sliced(10));
    QVERIFY(head && tail);
    QCOMPARE(*head + *tail,
             encrypt(Aes::Aes128, Mode::Ctr, Padding::NoPadding, sp80038aKey128, sp80038aCtrIv,
                     sp80038aPlaintext));
}

void tst_LoquoCrypto::supportedAlgorithms_data()
{
    QTest::addColumn<Aes>("aes");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<Padding>("padding");
    QTest::addColumn<bool>("supported");

    for (auto aes : {Aes::Aes128, Aes::Aes192, Aes::Aes256}) {
        // Row names carry the numeric value of the enumerator, which keeps the rows of the three
        // key sizes apart in the test log.
        const QByteArray name = QByteArray::number(int(aes));
        QTest::addRow("aes%s-cbc-pkcs7", name.constData()) << aes << Mode::Cbc << Padding::Pkcs7 << true;
        QTest::addRow("aes%s-cbc", name.constData()) << aes << Mode::Cbc << Padding::NoPadding << true;
        QTest::addRow("aes%s-ctr", name.constData()) << aes << Mode::Ctr << Padding::NoPadding << true;
        QTest::addRow("aes%s-gcm", name.constData()) << aes << Mode::Gcm << Padding::NoPadding << true;
        // Padding goes with CBC only. These rows match invalidParameters(), where a cipher built
        // with the same mode and padding is refused.
        QTest::addRow("aes%s-ctr-pkcs7", name.constData()) << aes << Mode::Ctr << Padding::Pkcs7 << false;
        QTest::addRow("aes%s-gcm-pkcs7", name.constData()) << aes << Mode::Gcm << Padding::Pkcs7 << false;
    }
}

void tst_LoquoCrypto::supportedAlgorithms()
{
    QFETCH(Aes, aes);
    QFETCH(Mode, mode);
    QFETCH(Padding, padding);
    QFETCH(bool, supported);
    QCOMPARE(isSupported(aes, mode, padding), supported);
    // These two take no parameters and do not depend on the row; they are simply repeated with
    // each one.
    QVERIFY(isHmacSha256Supported());
    QVERIFY(isHkdfSha256Supported());
}

// RFC 4231, section 4, plus the empty key and message.
void tst_LoquoCrypto::hmacSha256_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("mac"); // shorter when the case truncates its output

    QTest::newRow("rfc4231-1") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                               << hex("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    QTest::newRow("rfc4231-2-short-key") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                                         << hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    QTest::newRow("rfc4231-3") << QByteArray(20, '\xaa') << QByteArray(50, '\xdd')
                               << hex("773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe");
    QTest::newRow("rfc4231-4") << hex("0102030405060708090a0b0c0d0e0f10111213141516171819")
                               << QByteArray(50, '\xcd')
                               << hex("82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b");
    // Only the first 16 of the 32 bytes are published for this case, so hmacSha256() compares a
    // prefix.
    QTest::newRow("rfc4231-5-truncated") << QByteArray(20, '\x0c') << QByteArray("Test With Truncation")
                                         << hex("a3b6167473100ee06e0c796c2955552b");
    // 131 bytes exceed the 64-byte block of SHA-256. HMAC hashes such a key first, while shorter
    // keys are filled up with zeros.
    QTest::newRow("rfc4231-6-long-key")
        << QByteArray(131, '\xaa') << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
        << hex("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    QTest::newRow("rfc4231-7-long-key-and-data")
        << QByteArray(131, '\xaa')
        << QByteArray("This is a test using a larger than block-size key and a larger than block-size "
                      "data. The key needs to be hashed before being used by the HMAC algorithm.")
        << hex("9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2");
    // An empty key is valid input and must not be reported as a failure.
    QTest::newRow("empty-key-and-data")
        << QByteArray() << QByteArray()
        << hex("b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

void tst_LoquoCrypto::hmacSha256()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, mac);

    const auto oneShot = HmacSha256::mac(key, data);
    QVERIFY(oneShot);
    QCOMPARE(oneShot->size(), HmacSha256::Size);
    // Compares as many bytes as the row provides: 16 for the truncated case, 32 otherwise.
    QCOMPARE(oneShot->first(mac.size()), mac);

    // Byte by byte, as the Signal library feeds it.
    HmacSha256 incremental(key);
    QVERIFY(incremental.isValid());
    // std::as_const keeps the loop from detaching the shared array. Each view covers just the loop
    // variable, so it is valid only during the call. Empty data skips the loop, leaving finish()
    // to give the MAC of no data.
    for (char byte : std::as_const(data))
        QVERIFY(incremental.update(QByteArrayView(&byte, 1)));
    // Compared with the one-shot result and not with the column, so all 32 bytes are checked even
    // in the truncated row.
    QCOMPARE(incremental.finish(), oneShot);
}

void tst_LoquoCrypto::hmacSpentAfterFinish()
{
    HmacSha256 hmac("key");
    QVERIFY(hmac.update("data"));
    QVERIFY(hmac.finish());
    // After finish() the object is spent and says so through isValid(). A further message needs a
    // new HmacSha256.
    QVERIFY(!hmac.isValid());
    QVERIFY(!hmac.update("more"));
    QVERIFY(!hmac.finish());
}

// RFC 5869, appendix A.1 to A.3.
void tst_LoquoCrypto::hkdfSha256_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QByteArray>("output");

    QByteArray longKey, longSalt, longInfo;
    // Fills the 80-byte inputs: the key runs from 0x00 to 0x4f, the salt from 0x60 to 0xaf and the
    // info from 0xb0 to 0xff, so the last value just fits into a byte.
    for (int i = 0; i < 80; ++i) {
        longKey += char(i);
        longSalt += char(0x60 + i);
        longInfo += char(0xb0 + i);
    }

    // 42 bytes of output take two HMAC blocks, 32 bytes and the first 10 of the next.
    QTest::newRow("rfc5869-a1-basic")
        << QByteArray(22, '\x0b') << hex("000102030405060708090a0b0c") << hex("f0f1f2f3f4f5f6f7f8f9")
        << hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    // 82 bytes need a third block, of which 18 bytes are used.
    QTest::newRow("rfc5869-a2-long-inputs")
        << longKey << longSalt << longInfo
        << hex("b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c"
               "59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71"
               "cc30c58179ec3e87c14c01d5c1f3434f1d87");
    // Both are optional in HKDF. An empty salt stands for 32 zero bytes, and empty info is simply
    // left out.
    QTest::newRow("rfc5869-a3-no-salt-no-info")
        << QByteArray(22, '\x0b') << QByteArray() << QByteArray()
        << hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

void tst_LoquoCrypto::hkdfSha256()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, info);
    QFETCH(QByteArray, output);

    // The full name is needed because the test slot of the same name hides the function inside
    // this class. randomBytes() and constantTimeEquals() are qualified for the same reason.
    const auto derived = Loquo::Private::Crypto::hkdfSha256(key, salt, info, output.size());
    QVERIFY(derived);
    QCOMPARE(derived->toByteArray(), output);
    // A shorter output is a prefix of the longer one.
    QCOMPARE(Loquo::Private::Crypto::hkdfSha256(key, salt, info, 10)->toByteArray(), output.first(10));
}

void tst_LoquoCrypto::hkdfLengthLimits_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("valid");
    // An output of no bytes is treated as a failure and not as an empty success.
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("one") << 1 << true;
    QTest::newRow("omemo-payload-keys") << 80 << true;
    // HKDF numbers its blocks with a single byte starting at 1, so 255 blocks of 32 bytes, 8160 in
    // all, are the limit. The next row asks for 8161.
    QTest::newRow("255-blocks") << 255 * 32 << true;
    QTest::newRow("more-than-255-blocks") << 255 * 32 + 1 << false;
}

void tst_LoquoCrypto::hkdfLengthLimits()
{
    QFETCH(int, length);
    QFETCH(bool, valid);
    const auto derived = Loquo::Private::Crypto::hkdfSha256(QByteArray(32, '\x01'), QByteArray(32, '\0'),
                                                            "OMEMO Payload", length);
    QCOMPARE(bool(derived), valid);
    // The size is checked only on success, as there is no value to look at otherwise.
    if (valid)
        QCOMPARE(derived->size(), length);
}

void tst_LoquoCrypto::secureBytes()
{
    const SecureBytes empty;
    QVERIFY(empty.isEmpty());
    QCOMPARE(empty.size(), 0);
    QCOMPARE(empty.toByteArray(), QByteArray());

    // Constructing from a size gives zeroed bytes, not uninitialised memory.
    const SecureBytes zeros(5);
    QCOMPARE(zeros.toByteArray(), QByteArray(5, '\0'));

    SecureBytes original(QByteArrayView("secret"));
    SecureBytes copy(original);
    QCOMPARE(copy, original);
    // A copy owns its own memory at once, unlike QByteArray, which shares the data until one side
    // writes.
    QVERIFY(copy.constData() != original.constData());
    // Writing through the copy must leave the original alone. The capital S also marks this buffer
    // for the move checks below.
    copy.data()[0] = 'S';
    QCOMPARE(original.toByteArray(), QByteArray("secret"));
    QVERIFY(copy != original);

    SecureBytes assigned;
    assigned = original;
    QCOMPARE(assigned.toByteArray(), QByteArray("secret"));

    // The contents move on from copy to moved and then to moveAssigned. The moved-from objects are
    // not read again.
    SecureBytes moved(std::move(copy));
    QCOMPARE(moved.toByteArray(), QByteArray("Secret"));
    SecureBytes moveAssigned;
    moveAssigned = std::move(moved);
    QCOMPARE(moveAssigned.toByteArray(), QByteArray("Secret"));

    // Different lengths are never equal, even when one is a prefix of the other.
    QVERIFY(SecureBytes(QByteArrayView("secre")) != original);
    QVERIFY(SecureBytes() == SecureBytes(0));

    // Converts to QByteArrayView wherever the layer takes bytes.
    const SecureBytes key{QByteArrayView(sp80038aKey128)};
    QCOMPARE(QByteArrayView(key), QByteArrayView(sp80038aKey128));
    QCOMPARE(encrypt(Aes::Aes128, Mode::Ctr, Padding::NoPadding, key, sp80038aCtrIv, sp80038aPlaintext),
             encrypt(Aes::Aes128, Mode::Ctr, Padding::NoPadding, sp80038aKey128, sp80038aCtrIv,
                     sp80038aPlaintext));

    SecureBytes resized(QByteArrayView("abcdef"));
    // Shrinking keeps the front of the buffer, here the first two of six bytes.
    resized.resize(2);
    QCOMPARE(resized.toByteArray(), QByteArray("ab"));
    // The cut-off bytes come back as zeros, not as their old contents.
    resized.resize(4);
    QCOMPARE(resized.toByteArray(), QByteArray("ab\0\0", 4));
    resized.clear();
    QVERIFY(resized.isEmpty());
}

void tst_LoquoCrypto::secureBytesParts()
{
    // HKDF output as the OMEMO payload cipher cuts it: key, MAC key, IV.
    const auto derived = Loquo::Private::Crypto::hkdfSha256(QByteArray(32, '\x07'), QByteArray(32, '\0'),
                                                            "OMEMO Payload", 80);
    QVERIFY(derived);
    // A plain copy of all 80 bytes serves as the reference for the cuts below.
    const QByteArray all = derived->toByteArray();
    // The parts are bytes 0 to 31, 32 to 63 and 64 to 79. The last one can be had as sliced(64) or
    // as last(16), and both must agree.
    QCOMPARE(derived->first(32).toByteArray(), all.first(32));
    QCOMPARE(derived->sliced(32, 32).toByteArray(), all.sliced(32, 32));
    QCOMPARE(derived->sliced(64).toByteArray(), all.sliced(64));
    QCOMPARE(derived->last(16).toByteArray(), all.last(16));

    // Out-of-range requests are clamped instead of reading past the end.
    const SecureBytes bytes(QByteArrayView("0123456789"));
    QCOMPARE(bytes.first(20).toByteArray(), QByteArray("0123456789"));
    QCOMPARE(bytes.last(20).toByteArray(), QByteArray("0123456789"));
    // A negative count is clamped to 0 and gives an empty result.
    QCOMPARE(bytes.last(-1).toByteArray(), QByteArray());
    // Only two bytes are left from position 8, so a request for five returns "89".
    QCOMPARE(bytes.sliced(8, 5).toByteArray(), QByteArray("89"));
    QCOMPARE(bytes.sliced(12).toByteArray(), QByteArray());
    // The start is raised to 0 while the count stays 2, giving "01". The three positions before
    // the start are not taken off the count.
    QCOMPARE(bytes.sliced(-3, 2).toByteArray(), QByteArray("01"));

    SecureBytes decryptionData = derived->first(32);
    // Adds bytes 40 to 55 behind the 32 of the key. The expected value is built from the plain
    // copy with the same offsets, for 48 bytes in all.
    decryptionData.append(QByteArrayView(all).sliced(40, 16));
    QCOMPARE(decryptionData.size(), 48);
    QCOMPARE(decryptionData.toByteArray(), all.first(32) + all.sliced(40, 16));
}

void tst_LoquoCrypto::secureBytesAppendOwnBytes()
{
    SecureBytes bytes(QByteArrayView("abc"));
    // Appending its own contents must survive the reallocation that this append causes.
    for (int i = 0; i < 6; ++i)
        bytes.append(bytes);
    // Each append doubles the length, so after six rounds 3 bytes have become 192, or 64
    // repetitions.
    QCOMPARE(bytes.toByteArray(), QByteArray("abc").repeated(64));
    bytes.resize(3);
    bytes.append(bytes); // now within the capacity
    QCOMPARE(bytes.toByteArray(), QByteArray("abcabc"));
}

void tst_LoquoCrypto::randomBytes_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("odd") << 13;
    QTest::newRow("key") << 32;
    QTest::newRow("more-than-one-read") << 1000;
}

void tst_LoquoCrypto::randomBytes()
{
    QFETCH(int, size);
    const SecureBytes first = Loquo::Private::Crypto::randomBytes(size);
    // A size of 0 gives an empty buffer.
    QCOMPARE(first.size(), size);
    // Short buffers may repeat by chance: two single bytes are equal once in 256 runs. From 13
    // bytes on, the odds of that are negligible.
    if (size < 13)
        return;
    // The second buffer is also needed for the tail check: one tail of four zeros turns up by
    // chance once in 2^32 runs, two together only once in 2^64.
    const SecureBytes second = Loquo::Private::Crypto::randomBytes(size);
    QVERIFY(first != second);
    // Every part of the buffer is filled, the tail behind the last whole word included.
    QVERIFY(first.last(4).toByteArray() != QByteArray(4, '\0')
            || second.last(4).toByteArray() != QByteArray(4, '\0'));
    // Applies to the 1000-byte row only, as smaller buffers have too few bytes for such a count to
    // mean much.
    if (size >= 1000) {
        // With 1000 random bytes, every byte value is expected to appear about four times; a
        // buffer left partly unfilled shows as a pile of zeros.
        QVERIFY(first.toByteArray().count('\0') < 40);
    }
}

void tst_LoquoCrypto::constantTimeEquals_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("both-empty") << QByteArray() << QByteArray() << true;
    QTest::newRow("same") << QByteArray("tag-bytes") << QByteArray("tag-bytes") << true;
    // The difference sits in the first byte here and in the last byte in the next row, so a
    // comparison that leaves out either end is caught.
    QTest::newRow("first-byte") << QByteArray("Xag-bytes") << QByteArray("tag-bytes") << false;
    QTest::newRow("last-byte") << QByteArray("tag-byteX") << QByteArray("tag-bytes") << false;
    // All bytes of the shorter value match, so only the length can tell the two apart.
    QTest::newRow("prefix") << QByteArray("tag") << QByteArray("tag-bytes") << false;
    QTest::newRow("one-empty") << QByteArray() << QByteArray("t") << false;
}

void tst_LoquoCrypto::constantTimeEquals()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, equal);
    // Checked in both orders, because a comparison guided by the length of one argument could go
    // wrong in just one of them. Only the result is tested here, not the timing.
    QCOMPARE(Loquo::Private::Crypto::constantTimeEquals(a, b), equal);
    QCOMPARE(Loquo::Private::Crypto::constantTimeEquals(b, a), equal);
}

// Runs without a GUI application object, so no display is needed. As the test class is defined in
// this source file, its moc output has to be included below.
QTEST_GUILESS_MAIN(tst_LoquoCrypto)
#include "tst_loquocrypto.moc"
