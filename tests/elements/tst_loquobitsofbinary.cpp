// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquobitsofbinarycontentid.h"
#include "loquobitsofbinarydata.h"
#include "loquobitsofbinaryiq.h"
#include "xmltesting.h"

#include <QtCore/QMimeDatabase>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

// SHA-1 of the empty input and of "abc" (FIPS 180 test vectors).
static const auto sha1Empty = "da39a3ee5e6b4b0d3255bfef95601890afd80709"_ba;
// Kept as hex text because content ids contain the digits as they are; comparing with hash() needs
// QByteArray::fromHex() first.
static const auto sha1Abc = "a9993e364706816aba3e25717850c26c9cd0d89d"_ba;

// Qt Test pairs a test with its rows by name: the slot with the suffix "_data" runs first and
// fills the table that QFETCH reads. Renaming one slot of a pair means renaming the other, and the
// column names must match the QFETCH variables.
class tst_LoquoBitsOfBinary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contentIdOfData_data();
    void contentIdOfData();
    void fromContentId_data();
    void fromContentId();
    void fromCidUrl_data();
    void fromCidUrl();
    void validity_data();
    void validity();
    void isBitsOfBinaryContentId_data();
    void isBitsOfBinaryContentId();
    void dataElement_data();
    void dataElement();
    void dataElementTest_data();
    void dataElementTest();
    void list();
    void equality();
    void iq_data();
    void iq();
    void newIq();
    void iqWithoutData();
};

void tst_LoquoBitsOfBinary::contentIdOfData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("sha1");

    // Empty input still has a proper 20-byte digest, so its content id is valid and differs from
    // that of a default-constructed object.
    QTest::newRow("empty") << QByteArray() << sha1Empty;
    QTest::newRow("abc") << "abc"_ba << sha1Abc;
}

// Checks what fromByteArray() fills in by itself: the payload and a SHA-1 content id. The maximum
// age stays at -1, which means none is given, and the content type stays invalid.
void tst_LoquoBitsOfBinary::contentIdOfData()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, sha1);

    const auto item = LoquoBitsOfBinaryData::fromByteArray(data);
    QCOMPARE(item.data(), data);
    QCOMPARE(item.maxAge(), -1);
    QVERIFY(!item.contentType().isValid());
    QCOMPARE(item.cid().algorithm(), QCryptographicHash::Sha1);
    QCOMPARE(item.cid().hash(), QByteArray::fromHex(sha1));

    const auto contentId = u"sha1+"_s + QString::fromLatin1(sha1) + u"@bob.xmpp.org"_s;
    QCOMPARE(item.cid().toContentId(), contentId);
    QCOMPARE(item.cid().toCidUrl(), u"cid:"_s + contentId);
    // Both text forms must lead back to an equal id, so writer and parser cannot drift apart
    // unnoticed.
    QCOMPARE(LoquoBitsOfBinaryContentId::fromCidUrl(item.cid().toCidUrl()), item.cid());
    QCOMPARE(LoquoBitsOfBinaryContentId::fromContentId(contentId), item.cid());
}

// Rows that do not parse list Sha1 and an empty hash, because these are the values of a
// default-constructed id, which is what the parser returns on failure.
void tst_LoquoBitsOfBinary::fromContentId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QCryptographicHash::Algorithm>("algorithm");
    QTest::addColumn<QByteArray>("hash");

    const auto abc = QByteArray::fromHex(sha1Abc);
    QTest::newRow("sha1") << u"sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org"_s << true
                          << QCryptographicHash::Sha1 << abc;
    // Hex digits are accepted in either case, unlike the algorithm name, which "upper-case-name"
    // below shows to be case-sensitive.
    QTest::newRow("upper-case-digits") << u"sha1+A9993E364706816ABA3E25717850C26C9CD0D89D@bob.xmpp.org"_s << true
                                       << QCryptographicHash::Sha1 << abc;
    // The hyphen is dropped and the 40 digits around it still give the 20 bytes of the digest.
    // This matches QByteArray::fromHex(), which skips characters that are not hex digits.
    QTest::newRow("non-hex-skipped") << u"sha1+a9993e36-4706816aba3e25717850c26c9cd0d89d@bob.xmpp.org"_s << true
                                     << QCryptographicHash::Sha1 << abc;
    QTest::newRow("sha3-256") << u"sha3-256+%1@bob.xmpp.org"_s.arg(u"00"_s.repeated(32)) << true
                              << QCryptographicHash::Sha3_256 << QByteArray(32, '\0');
    // Parsing does not check the digest length: one byte is accepted here although BLAKE2b-512 has
    // 64. Callers that need a complete digest have to ask isValid().
    QTest::newRow("blake2b-512") << u"blake2b-512+ff@bob.xmpp.org"_s << true << QCryptographicHash::Blake2b_512
                                 << "\xff"_ba;
    QTest::newRow("upper-case-name") << u"SHA1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org"_s << false
                                     << QCryptographicHash::Sha1 << QByteArray();
    // The spelling is exact: SHA-1 is written without a hyphen, while the SHA-2 names in
    // validity_data() have one.
    QTest::newRow("unknown-name") << u"sha-1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org"_s << false
                                  << QCryptographicHash::Sha1 << QByteArray();
    // A second plus sign makes the whole text fail; it is not skipped like the hyphen above, since
    // the plus separates the name from the digest.
    QTest::newRow("two-plus") << u"sha1+a999+3e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org"_s << false
                              << QCryptographicHash::Sha1 << QByteArray();
    QTest::newRow("no-plus") << u"sha1a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org"_s << false
                             << QCryptographicHash::Sha1 << QByteArray();
    QTest::newRow("other-domain") << u"sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.example.org"_s << false
                                  << QCryptographicHash::Sha1 << QByteArray();
    // The URL form is not accepted here; it has to go through fromCidUrl().
    QTest::newRow("cid-url") << u"cid:sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org"_s << false
                             << QCryptographicHash::Sha1 << QByteArray();
    QTest::newRow("empty") << QString() << false << QCryptographicHash::Sha1 << QByteArray();
}

void tst_LoquoBitsOfBinary::fromContentId()
{
    QFETCH(QString, text);
    QFETCH(bool, parsed);
    QFETCH(QCryptographicHash::Algorithm, algorithm);
    QFETCH(QByteArray, hash);

    const auto cid = LoquoBitsOfBinaryContentId::fromContentId(text);
    QCOMPARE(cid.algorithm(), algorithm);
    QCOMPARE(cid.hash(), hash);
    // Compares the whole object as well, so a failed parse cannot be told apart from an id that
    // was never set.
    if (!parsed)
        QCOMPARE(cid, LoquoBitsOfBinaryContentId());
}

void tst_LoquoBitsOfBinary::fromCidUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("cid-url") << u"cid:sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org"_s << true;
    // The scheme is mandatory, so the two parsers do not accept each other's input.
    QTest::newRow("bare-content-id") << u"sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org"_s << false;
    // The scheme is matched case-sensitively, stricter than URL schemes in general.
    QTest::newRow("upper-case-scheme") << u"CID:sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org"_s << false;
    // Only one scheme is allowed. What follows the first "cid:" starts with "cid:" again and is
    // therefore no content id.
    QTest::newRow("double-scheme") << u"cid:cid:sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org"_s << false;
}

void tst_LoquoBitsOfBinary::fromCidUrl()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);

    const auto cid = LoquoBitsOfBinaryContentId::fromCidUrl(text);
    QCOMPARE(cid.isValid(), valid);
    // An invalid id is written as an empty string, not as a partial URL. Valid rows must come back
    // exactly as they were read.
    QCOMPARE(cid.toCidUrl(), valid ? text : QString());
}

// hashLength is in bytes, that is the digest size in bits divided by eight: 224 bits give 28. An
// empty name marks an algorithm that has no text form here.
void tst_LoquoBitsOfBinary::validity_data()
{
    QTest::addColumn<QCryptographicHash::Algorithm>("algorithm");
    QTest::addColumn<int>("hashLength");
    QTest::addColumn<QString>("name");

    QTest::newRow("md4") << QCryptographicHash::Md4 << 16 << u"md4"_s;
    QTest::newRow("md5") << QCryptographicHash::Md5 << 16 << u"md5"_s;
    QTest::newRow("sha1") << QCryptographicHash::Sha1 << 20 << u"sha1"_s;
    QTest::newRow("sha-224") << QCryptographicHash::Sha224 << 28 << u"sha-224"_s;
    QTest::newRow("sha-256") << QCryptographicHash::Sha256 << 32 << u"sha-256"_s;
    QTest::newRow("sha-384") << QCryptographicHash::Sha384 << 48 << u"sha-384"_s;
    QTest::newRow("sha-512") << QCryptographicHash::Sha512 << 64 << u"sha-512"_s;
    QTest::newRow("sha3-224") << QCryptographicHash::Sha3_224 << 28 << u"sha3-224"_s;
    QTest::newRow("sha3-256") << QCryptographicHash::Sha3_256 << 32 << u"sha3-256"_s;
    QTest::newRow("sha3-384") << QCryptographicHash::Sha3_384 << 48 << u"sha3-384"_s;
    QTest::newRow("sha3-512") << QCryptographicHash::Sha3_512 << 64 << u"sha3-512"_s;
    QTest::newRow("blake2b-256") << QCryptographicHash::Blake2b_256 << 32 << u"blake2b-256"_s;
    QTest::newRow("blake2b-512") << QCryptographicHash::Blake2b_512 << 64 << u"blake2b-512"_s;
    // Algorithms without a name are never valid.
    QTest::newRow("keccak-256") << QCryptographicHash::Keccak_256 << 32 << QString();
    // The length is right for the algorithm, 384 / 8 = 48, so the missing name is the only reason
    // for the id to be invalid.
    QTest::newRow("blake2b-384") << QCryptographicHash::Blake2b_384 << 48 << QString();
    QTest::newRow("blake2s-256") << QCryptographicHash::Blake2s_256 << 32 << QString();
}

void tst_LoquoBitsOfBinary::validity()
{
    QFETCH(QCryptographicHash::Algorithm, algorithm);
    QFETCH(int, hashLength);
    QFETCH(QString, name);

    // A new id has an algorithm but no hash, and so it starts out invalid.
    LoquoBitsOfBinaryContentId cid;
    QVERIFY(!cid.isValid());
    cid.setAlgorithm(algorithm);
    // The bytes need not be a real digest, since only their number is judged. The value 1 shows up
    // as "01" in the text, which also checks the leading zero.
    cid.setHash(QByteArray(hashLength, '\x01'));
    QCOMPARE(cid.isValid(), !name.isEmpty());

    // Without a name there is no text to build or to parse, so the round trip below does not
    // apply.
    if (name.isEmpty()) {
        QCOMPARE(cid.toContentId(), QString());
        return;
    }
    // For SHA-1 this is "sha1+", then "01" twenty times, which makes 40 digits, and the domain.
    const auto contentId = name + u'+' + u"01"_s.repeated(hashLength) + u"@bob.xmpp.org"_s;
    QCOMPARE(cid.toContentId(), contentId);
    QCOMPARE(LoquoBitsOfBinaryContentId::fromContentId(contentId), cid);

    // One byte short of the digest: still parsed, but not valid and not written.
    cid.setHash(QByteArray(hashLength - 1, '\x01'));
    // With SHA-1 the hash now has 19 bytes instead of 20. Both writers return an empty string, so
    // a shortened digest never reaches the wire.
    QVERIFY(!cid.isValid());
    QCOMPARE(cid.toContentId(), QString());
    QCOMPARE(cid.toCidUrl(), QString());
    // Reading the 19-byte form still gives an id equal to the shortened one, which confirms that
    // parsing and validity are separate steps.
    QCOMPARE(LoquoBitsOfBinaryContentId::fromContentId(name + u'+' + u"01"_s.repeated(hashLength - 1) + u"@bob.xmpp.org"_s),
             cid);
}

// Two expectations for each text: "contentId" is the answer without the URL requirement, "cidUrl"
// the answer with it.
void tst_LoquoBitsOfBinary::isBitsOfBinaryContentId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("contentId");
    QTest::addColumn<bool>("cidUrl");

    // "abc" is an odd number of digits and far too short for SHA-1, yet it passes, because only
    // the form of the text is examined.
    QTest::newRow("content-id") << u"sha1+abc@bob.xmpp.org"_s << true << false;
    // Without the URL requirement a leading "cid:" is tolerated, so a true answer does not mean
    // that fromContentId() will parse the text.
    QTest::newRow("cid-url") << u"cid:sha1+abc@bob.xmpp.org"_s << true << true;
    // The algorithm name is not looked up, so this check accepts ids whose hash the library cannot
    // handle.
    QTest::newRow("unknown-algorithm") << u"whatever+zz@bob.xmpp.org"_s << true << false;
    QTest::newRow("no-plus") << u"cid:sha1abc@bob.xmpp.org"_s << false << false;
    QTest::newRow("no-suffix") << u"cid:sha1+abc@bob.example"_s << false << false;
    QTest::newRow("empty") << QString() << false << false;
}

void tst_LoquoBitsOfBinary::isBitsOfBinaryContentId()
{
    QFETCH(QString, text);
    QFETCH(bool, contentId);
    QFETCH(bool, cidUrl);

    // The second argument demands the "cid:" scheme; with false the scheme is optional.
    QCOMPARE(LoquoBitsOfBinaryContentId::isBitsOfBinaryContentId(text, false), contentId);
    QCOMPARE(LoquoBitsOfBinaryContentId::isBitsOfBinaryContentId(text, true), cidUrl);
}

void tst_LoquoBitsOfBinary::dataElement_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("maxAge");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("written");

    // This is the id of "abc", whose Base64 form YWJj is the payload in the rows below.
    const auto cid = u"sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org"_s;
    // In the form of the XEP-0231 examples.
    QTest::newRow("complete") << u"<data xmlns='urn:xmpp:bob' cid='%1' max-age='86400' type='image/png'>YWJj</data>"_s.arg(cid)
                              << 86400 << u"image/png"_s << "abc"_ba
                              << u"<data xmlns=\"urn:xmpp:bob\" cid=\"%1\" max-age=\"86400\" type=\"image/png\">YWJj</data>"_s.arg(cid);
    // A missing attribute reads as -1, and -1 is not written, so the attribute stays absent after
    // a round trip.
    QTest::newRow("no-max-age") << u"<data xmlns='urn:xmpp:bob' cid='%1'>YWJj</data>"_s.arg(cid) << -1 << QString()
                                << "abc"_ba << u"<data xmlns=\"urn:xmpp:bob\" cid=\"%1\">YWJj</data>"_s.arg(cid);
    // Zero is a value of its own and is written back, unlike -1. An empty payload gives a start
    // and an end tag, not a self-closing one.
    QTest::newRow("max-age-zero") << u"<data xmlns='urn:xmpp:bob' cid='%1' max-age='0'/>"_s.arg(cid) << 0 << QString()
                                  << QByteArray() << u"<data xmlns=\"urn:xmpp:bob\" cid=\"%1\" max-age=\"0\"></data>"_s.arg(cid);
    // Text that is not a number reads as 0, not as -1, so the element is written back with
    // max-age="0".
    QTest::newRow("max-age-no-number") << u"<data xmlns='urn:xmpp:bob' cid='%1' max-age='soon'/>"_s.arg(cid) << 0
                                       << QString() << QByteArray()
                                       << u"<data xmlns=\"urn:xmpp:bob\" cid=\"%1\" max-age=\"0\"></data>"_s.arg(cid);
    // A type unknown to the MIME database leaves the content type invalid. The attribute is then
    // missing from the output, while the payload is kept.
    QTest::newRow("unknown-type") << u"<data xmlns='urn:xmpp:bob' cid='%1' type='x-no/such-type'>YWJj</data>"_s.arg(cid)
                                  << -1 << QString() << "abc"_ba
                                  << u"<data xmlns=\"urn:xmpp:bob\" cid=\"%1\">YWJj</data>"_s.arg(cid);
    // The attribute must hold the bare content id. The URL form leaves the id invalid and it is
    // not written again, but the payload still gets read.
    QTest::newRow("cid-url-is-invalid") << u"<data xmlns='urn:xmpp:bob' cid='cid:%1'>YWJj</data>"_s.arg(cid) << -1
                                        << QString() << "abc"_ba << u"<data xmlns=\"urn:xmpp:bob\">YWJj</data>"_s;
    // Line breaks and spaces inside the Base64 text are ignored: "YW" and "Jj" join to YWJj. The
    // writer puts the text on one line again.
    QTest::newRow("lenient-base64") << u"<data xmlns='urn:xmpp:bob' cid='%1'>\n  YW\n  Jj\n</data>"_s.arg(cid) << -1
                                    << QString() << "abc"_ba
                                    << u"<data xmlns=\"urn:xmpp:bob\" cid=\"%1\">YWJj</data>"_s.arg(cid);
}

void tst_LoquoBitsOfBinary::dataElement()
{
    QFETCH(QString, xml);
    QFETCH(int, maxAge);
    QFETCH(QString, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, written);

    LoquoBitsOfBinaryData item;
    item.parseElementFromChild(xmlToDom(xml));
    QCOMPARE(item.maxAge(), maxAge);
    // An invalid QMimeType has an empty name, which is why rows without a usable type expect an
    // empty string.
    QCOMPARE(item.contentType().name(), type);
    QCOMPARE(item.data(), data);

    // serializeXml() passes the object as a void pointer, so the cast in the lambda must name
    // exactly the type whose address is given here.
    QCOMPARE(QString::fromUtf8(Loquo::Private::serializeXml(&item, [](const void *object, QXmlStreamWriter *writer) {
                 static_cast<const LoquoBitsOfBinaryData *>(object)->toXmlElementFromChild(writer);
             })),
             written);
}

void tst_LoquoBitsOfBinary::dataElementTest_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("isData");

    QTest::newRow("data") << u"<data xmlns='urn:xmpp:bob'/>"_s << true;
    // The namespace has to match in full; a longer one that merely starts with it is refused.
    QTest::newRow("other-namespace") << u"<data xmlns='urn:xmpp:bob:1'/>"_s << false;
    QTest::newRow("other-name") << u"<item xmlns='urn:xmpp:bob'/>"_s << false;
}

void tst_LoquoBitsOfBinary::dataElementTest()
{
    QFETCH(QString, xml);
    QFETCH(bool, isData);
    QCOMPARE(LoquoBitsOfBinaryData::isBitsOfBinaryData(xmlToDom(xml)), isData);
}

void tst_LoquoBitsOfBinary::list()
{
    // The body between the two data elements checks that other children are skipped without ending
    // the search.
    const auto message = xmlToDom(
        u"<message xmlns='jabber:client'>"
        "<data xmlns='urn:xmpp:bob' cid='sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org'>YWJj</data>"
        "<body>Look</body>"
        "<data xmlns='urn:xmpp:bob' cid='sha1+da39a3ee5e6b4b0d3255bfef95601890afd80709@bob.xmpp.org' type='text/plain'/>"
        "</message>"_s);

    // The list starts with one entry on purpose: parse() must replace the content, so the result
    // has two entries and not three.
    LoquoBitsOfBinaryDataList list {LoquoBitsOfBinaryData()};
    list.parse(message);
    QCOMPARE(list.size(), 2);
    // Compares complete items, so the defaults for age and type are covered too. The second item
    // has a type set, and therefore only its id and type are compared.
    QCOMPARE(list[0], LoquoBitsOfBinaryData::fromByteArray("abc"_ba));
    QCOMPARE(list[1].cid(), LoquoBitsOfBinaryData::fromByteArray({}).cid());
    QCOMPARE(list[1].contentType(), QMimeDatabase().mimeTypeForName(u"text/plain"_s));

    // The items are written one after the other with no element around them, as they are direct
    // children of the stanza.
    QCOMPARE(writtenXml(list),
             u"<data xmlns=\"urn:xmpp:bob\" cid=\"sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org\">YWJj</data>"
             "<data xmlns=\"urn:xmpp:bob\" cid=\"sha1+da39a3ee5e6b4b0d3255bfef95601890afd80709@bob.xmpp.org\" type=\"text/plain\"></data>"_s);
    QCOMPARE(writtenXml(LoquoBitsOfBinaryDataList()), QString());
}

// Changes one property at a time to show that each takes part in the comparison and that a change
// to one object does not reach its copy.
void tst_LoquoBitsOfBinary::equality()
{
    auto item = LoquoBitsOfBinaryData::fromByteArray("abc"_ba);
    const auto copy = item;
    QCOMPARE(item, copy);

    item.setMaxAge(10);
    QVERIFY(item != copy);
    QCOMPARE(copy.maxAge(), -1);

    // Back to the original state, so that the next difference can only come from the content type.
    item = copy;
    // Needs a MIME database that knows image/png; otherwise the type would be invalid, as in the
    // copy, and the items would be equal.
    item.setContentType(QMimeDatabase().mimeTypeForName(u"image/png"_s));
    QVERIFY(item != copy);

    // cid() is copied into a local variable here, so the new algorithm must not show up in the
    // item.
    auto cid = copy.cid();
    cid.setAlgorithm(QCryptographicHash::Md5);
    QVERIFY(cid != copy.cid());
    QCOMPARE(copy.cid().algorithm(), QCryptographicHash::Sha1);
}

// Request and answer use the same content id, so it is not a column but written out in the test.
void tst_LoquoBitsOfBinary::iq_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<LoquoIq::Type>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("written");

    // XEP-0231, asking for a payload by its content id.
    QTest::newRow("request")
        << u"<iq xmlns='jabber:client' from='doctor@shakespeare.lit/pda' id='get-data-1' to='romeo@shakespeare.lit/orchard' type='get'>"
           "<data xmlns='urn:xmpp:bob' cid='sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org'/></iq>"_s
        << LoquoIq::Type::Get << QByteArray()
        << u"<iq id=\"get-data-1\" to=\"romeo@shakespeare.lit/orchard\" from=\"doctor@shakespeare.lit/pda\" type=\"get\">"
           "<data xmlns=\"urn:xmpp:bob\" cid=\"sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org\"></data></iq>"_s;
    // XEP-0231, the answer carrying the payload.
    QTest::newRow("answer")
        << u"<iq xmlns='jabber:client' from='romeo@shakespeare.lit/orchard' id='get-data-1' to='doctor@shakespeare.lit/pda' type='result'>"
           "<data xmlns='urn:xmpp:bob' cid='sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org' max-age='86400' type='text/plain'>YWJj</data></iq>"_s
        << LoquoIq::Type::Result << "abc"_ba
        << u"<iq id=\"get-data-1\" to=\"doctor@shakespeare.lit/pda\" from=\"romeo@shakespeare.lit/orchard\" type=\"result\">"
           "<data xmlns=\"urn:xmpp:bob\" cid=\"sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org\" max-age=\"86400\" type=\"text/plain\">YWJj</data></iq>"_s;
}

void tst_LoquoBitsOfBinary::iq()
{
    QFETCH(QString, xml);
    QFETCH(LoquoIq::Type, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, written);

    const auto element = xmlToDom(xml);
    QVERIFY(LoquoBitsOfBinaryIq::isBitsOfBinaryIq(element));

    LoquoBitsOfBinaryIq iq;
    iq.parse(element);
    QCOMPARE(iq.type(), type);
    QCOMPARE(iq.cid(), LoquoBitsOfBinaryContentId::fromContentId(u"sha1+a9993e364706816aba3e25717850c26c9cd0d89d@bob.xmpp.org"_s));
    QCOMPARE(iq.data(), data);
    // The writer has its own attribute order, id, to, from, type, whatever the order in the input,
    // and it omits the stream namespace on the iq element.
    QCOMPARE(writtenXml(iq), written);
}

// A new IQ is set up as a request: type get, a generated id and no data.
void tst_LoquoBitsOfBinary::newIq()
{
    LoquoBitsOfBinaryIq iq;
    QCOMPARE(iq.type(), LoquoIq::Type::Get);
    QVERIFY(iq.id().startsWith(u"loquo"));
    // The cast limits the comparison to the data part, since the IQ part already has a generated
    // id.
    QCOMPARE(static_cast<const LoquoBitsOfBinaryData &>(iq), LoquoBitsOfBinaryData());
    // The id differs from object to object, so it is inserted from the object. The data element is
    // written even when nothing is set.
    QCOMPARE(writtenXml(iq), u"<iq id=\"%1\" type=\"get\"><data xmlns=\"urn:xmpp:bob\"></data></iq>"_s.arg(iq.id()));
}

void tst_LoquoBitsOfBinary::iqWithoutData()
{
    // The data element comes second, after a foreign child, and the IQ is then not recognised as
    // one for this class.
    const auto element = xmlToDom(u"<iq xmlns='jabber:client' id='x' type='get'><query xmlns='urn:other'/><data xmlns='urn:xmpp:bob'/></iq>"_s);
    QVERIFY(!LoquoBitsOfBinaryIq::isBitsOfBinaryIq(element));

    LoquoBitsOfBinaryIq iq;
    // Set beforehand to see what parse() leaves alone. Without a data child the old payload stays,
    // so a reused object can still carry data from an earlier stanza.
    iq.setData("kept"_ba);
    iq.parse(xmlToDom(u"<iq xmlns='jabber:client' id='x' type='result'><query xmlns='urn:other'/></iq>"_s));
    QCOMPARE(iq.data(), "kept"_ba);
}

// QMimeDatabase belongs to Qt Core, so a QCoreApplication without a GUI is enough.
QTEST_GUILESS_MAIN(tst_LoquoBitsOfBinary)
#include "tst_loquobitsofbinary.moc"
