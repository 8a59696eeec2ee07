// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquohash.h"
#include "loquohash_p.h"
#include "xmltesting.h"

#include <QtCore/QCryptographicHash>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;
using Loquo::HashAlgorithm;

// Checks that hash and hash-used elements survive the way from XML text to DOM to object and back
// to text, and that each algorithm has the expected security flag and priority. Qt Test calls a
// slot's _data partner first to fill a table, then runs the slot once per row, where QFETCH looks
// values up by column name, so names and types must agree in both. Written output is compared as
// an exact string, which makes attribute order, quoting and tag form part of the contract. Objects
// are local to each slot, so no test depends on another having run.
class tst_LoquoHash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sha256OfAbc();
    void algorithms_data();
    void algorithms();
    void parse_data();
    void parse();
    void foreignElementsLeaveHashUnchanged_data();
    void foreignElementsLeaveHashUnchanged();
    void defaultHash();
    void hashUsed_data();
    void hashUsed();
};

void tst_LoquoHash::sha256OfAbc()
{
    // XEP-0300: the SHA-256 digest of "abc" (FIPS 180-2).
    const auto xml = u"<hash xmlns=\"urn:xmpp:hashes:2\" algo=\"sha-256\">ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=</hash>"_s;
    LoquoHash hash;
    QVERIFY(hash.parse(xmlToDom(xml)));
    QCOMPARE(hash.algorithm(), HashAlgorithm::Sha256);
    // Qt computes the reference digest separately, so this compares 32 decoded bytes and not the
    // Base64 text.
    QCOMPARE(hash.hash(), QCryptographicHash::hash("abc", QCryptographicHash::Sha256));
    // The input already uses the writer's double quotes and attribute order, so the same string
    // can serve as the expected output.
    QCOMPARE(writtenXml(hash), xml);
}

// One row per algorithm, used for both lookups and for both element types. Priorities run from 0
// to 13 without a repeat, so two algorithms never tie; the secure flag is true from priority 6
// upwards.
void tst_LoquoHash::algorithms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<HashAlgorithm>("algorithm");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<int>("priority");

    // The null name makes arg() insert nothing, so this row expects algo="" to be written, and the
    // same text must parse back to Unknown.
    QTest::newRow("unknown") << QString() << HashAlgorithm::Unknown << false << 0;
    QTest::newRow("md2") << u"md2"_s << HashAlgorithm::Md2 << false << 1;
    QTest::newRow("md5") << u"md5"_s << HashAlgorithm::Md5 << false << 2;
    QTest::newRow("shake128") << u"shake128"_s << HashAlgorithm::Shake128 << false << 3;
    QTest::newRow("shake256") << u"shake256"_s << HashAlgorithm::Shake256 << false << 4;
    QTest::newRow("sha-1") << u"sha-1"_s << HashAlgorithm::Sha1 << false << 5;
    QTest::newRow("sha-224") << u"sha-224"_s << HashAlgorithm::Sha224 << true << 6;
    QTest::newRow("sha-256") << u"sha-256"_s << HashAlgorithm::Sha256 << true << 7;
    QTest::newRow("sha-384") << u"sha-384"_s << HashAlgorithm::Sha384 << true << 8;
    QTest::newRow("sha-512") << u"sha-512"_s << HashAlgorithm::Sha512 << true << 9;
    QTest::newRow("sha3-256") << u"sha3-256"_s << HashAlgorithm::Sha3_256 << true << 10;
    // BLAKE2b-256 ranks below SHA3-512.
    QTest::newRow("sha3-512") << u"sha3-512"_s << HashAlgorithm::Sha3_512 << true << 12;
    QTest::newRow("blake2b-256") << u"blake2b-256"_s << HashAlgorithm::Blake2b_256 << true << 11;
    QTest::newRow("blake2b-512") << u"blake2b-512"_s << HashAlgorithm::Blake2b_512 << true << 13;
}

void tst_LoquoHash::algorithms()
{
    QFETCH(QString, name);
    QFETCH(HashAlgorithm, algorithm);
    QFETCH(bool, secure);
    QFETCH(int, priority);

    QCOMPARE(Loquo::Private::isHashingAlgorithmSecure(algorithm), secure);
    QCOMPARE(Loquo::Private::hashPriority(algorithm), priority);

    LoquoHash hash;
    hash.setAlgorithm(algorithm);
    hash.setHash("\x01\x02"_ba);
    const auto xml = u"<hash xmlns=\"urn:xmpp:hashes:2\" algo=\"%1\">AQI=</hash>"_s.arg(name);
    QCOMPARE(writtenXml(hash), xml);

    const auto parsed = parsedFromXml<LoquoHash>(xml);
    QCOMPARE(parsed.algorithm(), algorithm);
    QCOMPARE(parsed.hash(), "\x01\x02"_ba);

    // The hash-used form carries no digest and is written as a self-closing tag. Parsing the
    // freshly written text closes the loop without a second literal.
    const LoquoHashUsed used(algorithm);
    QCOMPARE(writtenXml(used), u"<hash-used xmlns=\"urn:xmpp:hashes:2\" algo=\"%1\"/>"_s.arg(name));
    QCOMPARE(parsedFromXml<LoquoHashUsed>(writtenXml(used)).algorithm(), algorithm);
}

// Inputs use single quotes, so the expected output needs its own column. All rows must parse
// successfully: a name that isn't recognised costs the algorithm but not the digest.
void tst_LoquoHash::parse_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<HashAlgorithm>("algorithm");
    QTest::addColumn<QByteArray>("digest");
    QTest::addColumn<QString>("written");

    // Names match by exact case, so "SHA-256" becomes Unknown. The original spelling isn't
    // remembered, and writing gives algo="".
    QTest::newRow("upper-case-name") << u"<hash xmlns='urn:xmpp:hashes:2' algo='SHA-256'>AQI=</hash>"_s
                                     << HashAlgorithm::Unknown << "\x01\x02"_ba
                                     << u"<hash xmlns=\"urn:xmpp:hashes:2\" algo=\"\">AQI=</hash>"_s;
    QTest::newRow("unknown-name") << u"<hash xmlns='urn:xmpp:hashes:2' algo='whirlpool'>AQI=</hash>"_s
                                  << HashAlgorithm::Unknown << "\x01\x02"_ba
                                  << u"<hash xmlns=\"urn:xmpp:hashes:2\" algo=\"\">AQI=</hash>"_s;
    QTest::newRow("no-algo") << u"<hash xmlns='urn:xmpp:hashes:2'>AQI=</hash>"_s << HashAlgorithm::Unknown
                             << "\x01\x02"_ba << u"<hash xmlns=\"urn:xmpp:hashes:2\" algo=\"\">AQI=</hash>"_s;
    // Line breaks and indentation inside the content are dropped before decoding, even in the
    // middle of a group: "AQ" and "I=" join to "AQI=".
    QTest::newRow("line-breaks-skipped") << u"<hash xmlns='urn:xmpp:hashes:2' algo='sha-1'>\n  AQ\n  I=\n</hash>"_s
                                         << HashAlgorithm::Sha1 << "\x01\x02"_ba
                                         << u"<hash xmlns=\"urn:xmpp:hashes:2\" algo=\"sha-1\">AQI=</hash>"_s;
    // An empty digest is written with separate start and end tags; a self-closing hash element
    // would fail the string comparison.
    QTest::newRow("empty") << u"<hash xmlns='urn:xmpp:hashes:2' algo='md5'/>"_s << HashAlgorithm::Md5 << QByteArray()
                           << u"<hash xmlns=\"urn:xmpp:hashes:2\" algo=\"md5\"></hash>"_s;
}

void tst_LoquoHash::parse()
{
    QFETCH(QString, xml);
    QFETCH(HashAlgorithm, algorithm);
    QFETCH(QByteArray, digest);
    QFETCH(QString, written);

    LoquoHash hash;
    QVERIFY(hash.parse(xmlToDom(xml)));
    QCOMPARE(hash.algorithm(), algorithm);
    QCOMPARE(hash.hash(), digest);
    QCOMPARE(writtenXml(hash), written);
}

void tst_LoquoHash::foreignElementsLeaveHashUnchanged_data()
{
    QTest::addColumn<QString>("xml");

    // Each row breaks just one half of the match: here the namespace is wrong and the name right,
    // in the next row the reverse.
    QTest::newRow("other-namespace") << u"<hash xmlns='urn:xmpp:hashes:1' algo='md5'>AQI=</hash>"_s;
    QTest::newRow("other-name") << u"<hash-used xmlns='urn:xmpp:hashes:2' algo='md5'/>"_s;
}

void tst_LoquoHash::foreignElementsLeaveHashUnchanged()
{
    QFETCH(QString, xml);

    LoquoHash hash;
    // Values that differ from both the defaults and the rows' md5 and AQI= reveal a parse() that
    // changes members before it has accepted the element.
    hash.setAlgorithm(HashAlgorithm::Sha512);
    hash.setHash("kept"_ba);
    QVERIFY(!hash.parse(xmlToDom(xml)));
    QCOMPARE(hash.algorithm(), HashAlgorithm::Sha512);
    QCOMPARE(hash.hash(), "kept"_ba);
}

void tst_LoquoHash::defaultHash()
{
    const LoquoHash hash;
    QCOMPARE(hash.algorithm(), HashAlgorithm::Unknown);
    QVERIFY(hash.hash().isEmpty());
    QCOMPARE(writtenXml(hash), u"<hash xmlns=\"urn:xmpp:hashes:2\" algo=\"\"></hash>"_s);

    // Numbers cast to the enum must be answered as well: 14 and -1 get the priority of Unknown, so
    // a lookup can't use the value as an index without a range check.
    QCOMPARE(Loquo::Private::hashPriority(HashAlgorithm(14)), 0);
    QCOMPARE(Loquo::Private::hashPriority(HashAlgorithm(-1)), 0);
    QVERIFY(!Loquo::Private::isHashingAlgorithmSecure(HashAlgorithm(14)));
}

void tst_LoquoHash::hashUsed_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<HashAlgorithm>("algorithm");

    QTest::newRow("hash-used") << u"<hash-used xmlns='urn:xmpp:hashes:2' algo='sha3-256'/>"_s << true
                               << HashAlgorithm::Sha3_256;
    QTest::newRow("content-ignored") << u"<hash-used xmlns='urn:xmpp:hashes:2' algo='sha-1'>AQI=</hash-used>"_s << true
                                     << HashAlgorithm::Sha1;
    // An unrecognised name is still a successful parse and replaces the old algorithm with
    // Unknown, unlike the two rejected elements below.
    QTest::newRow("unknown-name") << u"<hash-used xmlns='urn:xmpp:hashes:2' algo='crc32'/>"_s << true
                                  << HashAlgorithm::Unknown;
    // For rejected elements the expected algorithm is the one hashUsed() constructs the object
    // with, which shows that it was left alone. Change both together.
    QTest::newRow("hash-element") << u"<hash xmlns='urn:xmpp:hashes:2' algo='sha3-256'/>"_s << false
                                  << HashAlgorithm::Blake2b_512;
    QTest::newRow("other-namespace") << u"<hash-used xmlns='urn:xmpp:hashes:1' algo='sha3-256'/>"_s << false
                                     << HashAlgorithm::Blake2b_512;
}

void tst_LoquoHash::hashUsed()
{
    QFETCH(QString, xml);
    QFETCH(bool, parsed);
    QFETCH(HashAlgorithm, algorithm);

    // No accepted row expects Blake2b_512, so a parse() that returns true without storing anything
    // is caught.
    LoquoHashUsed used(HashAlgorithm::Blake2b_512);
    QCOMPARE(used.parse(xmlToDom(xml)), parsed);
    QCOMPARE(used.algorithm(), algorithm);
}

// Runs the slots with a QCoreApplication, so no display is needed. The moc include below has to
// stay because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_LoquoHash)
#include "tst_loquohash.moc"
