// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoutils.h"
#include "loquoutils_p.h"

#include <QtCore/QSet>
#include <QtCore/QTimeZone>
#include <QtCore/QUuid>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QTest>
#include <QtXml/QDomDocument>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {

// Tests the public LoquoUtils functions and the private helpers: dates and time zones, JID parts,
// checksums, random data, number parsing, and XML reading and writing. Most tests run a table of
// inputs against fixed results, while the date tests also compare with Qt's own parser and
// formatter. Random functions are judged by ranges, lengths and the spread over many draws. The
// helpers below build a DOM tree, collect tag names and capture written XML, so that the tests can
// compare plain values.
QDomElement parseElement(const QString &xml)
{
    QDomDocument document;
    // The second argument turns on namespace processing, which the lookups by namespace rely on.
    // Children without their own xmlns inherit the one of their parent.
    const bool parsed = document.setContent(xml, true);
    Q_UNUSED(parsed)
    return document.documentElement();
}

// Walks the range with a range-based for loop, so tests using this also cover its begin(), end(),
// increment and comparison.
QStringList tagNames(const DomChildElements &range)
{
    QStringList names;
    for (const QDomElement &element : range)
        names.append(element.tagName());
    return names;
}

// Collects what a QXmlStreamWriter produces. The byte array is declared first because members are
// built in that order and the writer keeps a pointer to it. A copied object would still write into
// the original.
struct Writer {
    QByteArray data;
    QXmlStreamWriter writer {&data};
};

// Stand-in element with the toXml shape that every element class has.
struct Sample {
    QString text;
    void toXml(QXmlStreamWriter *writer) const
    {
        writer->writeStartElement(u"sample"_s);
        writer->writeDefaultNamespace(u"urn:example"_s);
        // An attribute value made of the characters that need escaping, so that serialize() shows
        // who does the escaping.
        writer->writeAttribute(u"a"_s, u"<&\">"_s);
        writer->writeCharacters(text);
        writer->writeEndElement();
    }
};

} // namespace

// Each slot name_data() fills the table for the slot name(), which runs once per row. Several
// slots share their name with the function they test and hide it inside the class, so those calls
// are qualified with Loquo::Private.
class tst_LoquoUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void datetimeToString_data();
    void datetimeToString();
    void datetimeFromString_data();
    void datetimeFromString();
    void datetimeRoundTrip();
    void datetimeSameAsGenericParser_data();
    void datetimeSameAsGenericParser();
    void datetimeToStringSameAsGenericFormat();
    void timezoneOffsetFromString_data();
    void timezoneOffsetFromString();
    void timezoneOffsetToString_data();
    void timezoneOffsetToString();
    void jidParts_data();
    void jidParts();
    void crc32_data();
    void crc32();
    void hmac_data();
    void hmac();
    void randomInteger();
    void randomBytes();
    void stanzaHash();
    void privateRandomBytes();
    void privateRandomBytesCount();
    void writeHelpers();
    void parseBase64_data();
    void parseBase64();
    void parseInt();
    void parseBoolean_data();
    void parseBoolean();
    void childLookup();
    void isIqType();
    void domChildElements();
    void textElements();
    void serialize();
    void progress_data();
    void progress();
    void hostAddress_data();
    void hostAddress();
};

void tst_LoquoUtils::datetimeToString_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("text");

    const QDate date(2024, 1, 2);
    QTest::newRow("no-milliseconds") << QDateTime(date, QTime(3, 4, 5), QTimeZone::utc()) << u"2024-01-02T03:04:05Z"_s;
    // Milliseconds are padded to three digits, so 7 is written as .007, and the fraction is left
    // out when they are zero.
    QTest::newRow("milliseconds") << QDateTime(date, QTime(3, 4, 5, 7), QTimeZone::utc()) << u"2024-01-02T03:04:05.007Z"_s;
    // The offset of 2 h 30 min is taken off: 05:34:05 becomes 03:04:05 in UTC.
    QTest::newRow("other-zone-to-utc") << QDateTime(date, QTime(5, 34, 5), QTimeZone(2 * 3600 + 30 * 60))
                                       << u"2024-01-02T03:04:05Z"_s;
    // An invalid date gives an empty string and no error.
    QTest::newRow("invalid") << QDateTime() << QString();
    // 01:00 at three hours east of UTC is 22:00 on the day before, so the date has to change with
    // the time.
    QTest::newRow("zone-crosses-day") << QDateTime(date, QTime(1, 0, 0), QTimeZone(3 * 3600)) << u"2024-01-01T22:00:00Z"_s;
}

void tst_LoquoUtils::datetimeToString()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, text);
    QCOMPARE(LoquoUtils::datetimeToString(dateTime), text);
}

void tst_LoquoUtils::datetimeFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime base(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    // XEP-0082 examples
    QTest::newRow("utc") << u"1969-07-21T02:56:15Z"_s << QDateTime(QDate(1969, 7, 21), QTime(2, 56, 15), QTimeZone::utc());
    // An offset of -05:00 means UTC is five hours ahead: 21:56:15 on the 20th becomes 02:56:15 on
    // the 21st.
    QTest::newRow("negative-offset") << u"1969-07-20T21:56:15-05:00"_s
                                     << QDateTime(QDate(1969, 7, 21), QTime(2, 56, 15), QTimeZone::utc());
    QTest::newRow("milliseconds") << u"2024-01-02T03:04:05.007Z"_s << base.addMSecs(7);
    QTest::newRow("positive-offset") << u"2024-01-02T05:34:05+02:30"_s << base;
    // Servers send other fraction lengths, e.g. microseconds.
    QTest::newRow("microseconds") << u"2024-01-02T03:04:05.007250Z"_s << base.addMSecs(7);
    // A fraction is a decimal part of a second, so .5 means 500 ms and not 5 ms.
    QTest::newRow("one-digit-fraction") << u"2024-01-02T03:04:05.5Z"_s << base.addMSecs(500);
    QTest::newRow("garbage") << u"yesterday"_s << QDateTime();
    QTest::newRow("empty") << QString() << QDateTime();
}

void tst_LoquoUtils::datetimeFromString()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    const QDateTime parsed = LoquoUtils::datetimeFromString(text);
    // Validity is compared first, as the rows for unreadable text expect an invalid date.
    QCOMPARE(parsed.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(parsed, expected);
        // QDateTime compares points in time, so a result that kept its +02:30 offset would pass
        // the line above. This one demands UTC.
        QCOMPARE(parsed.timeSpec(), Qt::UTC);
    }
    // The overloads for QString and QStringView must agree, also on text that cannot be read.
    QCOMPARE(LoquoUtils::datetimeFromString(QStringView(text)), parsed);
}

void tst_LoquoUtils::datetimeRoundTrip()
{
    // With 0 the text has no fraction, with 1 it needs leading zeros, and 999 lies just before the
    // year changes.
    for (const int ms : {0, 1, 999}) {
        const QDateTime dateTime(QDate(2031, 12, 31), QTime(23, 59, 59, ms), QTimeZone::utc());
        QCOMPARE(LoquoUtils::datetimeFromString(LoquoUtils::datetimeToString(dateTime)), dateTime);
    }
}

// The common XEP-0082 form is read without the generic parser; both must agree on every text.
void tst_LoquoUtils::datetimeSameAsGenericParser_data()
{
    QTest::addColumn<QString>("text");

    // The rows do not say which texts are valid. Qt's parser decides that while the test runs, so
    // the table can grow without working out results by hand.
    QTest::newRow("utc") << u"1969-07-21T02:56:15Z"_s;
    QTest::newRow("milliseconds") << u"2024-01-02T03:04:05.007Z"_s;
    QTest::newRow("zero-milliseconds") << u"2024-01-02T03:04:05.000Z"_s;
    QTest::newRow("first-year") << u"0001-01-01T00:00:00Z"_s;
    QTest::newRow("leap-day") << u"2024-02-29T23:59:59Z"_s;
    QTest::newRow("no-leap-day") << u"2023-02-29T00:00:00Z"_s;
    QTest::newRow("month-13") << u"2024-13-01T00:00:00Z"_s;
    QTest::newRow("hour-24") << u"2024-01-02T24:00:00Z"_s;
    QTest::newRow("second-60") << u"2024-01-02T03:04:60Z"_s;
    QTest::newRow("lower-case") << u"2024-01-02t03:04:05z"_s;
    QTest::newRow("letter-in-fraction") << u"2024-01-02T03:04:05.0a7Z"_s;
    QTest::newRow("comma-fraction") << u"2024-01-02T03:04:05,007Z"_s;
    QTest::newRow("sign-in-year") << u"+024-01-02T03:04:05Z"_s;
    QTest::newRow("space-separator") << u"2024-01-02 03:04:05Z"_s;
    QTest::newRow("offset") << u"2024-01-02T03:04:05+01:00"_s;
    QTest::newRow("no-zone") << u"2024-01-02T03:04:05.123"_s;
}

void tst_LoquoUtils::datetimeSameAsGenericParser()
{
    QFETCH(QString, text);

    QDateTime generic = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Qt keeps the offset or local time of the text, while the function under test returns UTC.
    // Without this conversion the timeSpec comparison would fail for the row with an offset.
    if (generic.isValid())
        generic = generic.toUTC();
    const QDateTime parsed = LoquoUtils::datetimeFromString(text);
    QCOMPARE(parsed.isValid(), generic.isValid());
    if (generic.isValid()) {
        QCOMPARE(parsed, generic);
        QCOMPARE(parsed.timeSpec(), generic.timeSpec());
    }
    QCOMPARE(LoquoUtils::datetimeFromString(QStringView(text)), parsed);
}

void tst_LoquoUtils::datetimeToStringSameAsGenericFormat()
{
    // Years below 1000 must be padded to four digits, so year 1 is written as 0001.
    for (const int year : {1, 99, 999, 1969, 2024, 9999}) {
        for (const int ms : {0, 7, 70, 999}) {
            const QDateTime dateTime(QDate(year, 12, 31), QTime(23, 5, 9, ms), QTimeZone::utc());
            // The format has no fraction when there are no milliseconds. The Z is quoted to stand
            // as a plain letter.
            const QString generic = dateTime.toString(ms ? u"yyyy-MM-ddTHH:mm:ss.zzz'Z'"_s : u"yyyy-MM-ddTHH:mm:ss'Z'"_s);
            QCOMPARE(LoquoUtils::datetimeToString(dateTime), generic);
        }
    }
}

void tst_LoquoUtils::timezoneOffsetFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");

    // Z, an empty text and text without a match all give 0, so the caller cannot tell UTC from an
    // unreadable offset.
    QTest::newRow("z") << u"Z"_s << 0;
    QTest::newRow("empty") << QString() << 0;
    // The sign applies to hours and minutes together: -(5 * 3600 + 30 * 60) is -19800.
    QTest::newRow("negative") << u"-05:30"_s << -19800;
    QTest::newRow("no-colon") << u"+0530"_s << 0;
    QTest::newRow("inside-longer-text") << u"the offset is +01:00 today"_s << 3600;
    // Hours and minutes are not checked against a limit: 99 * 3600 + 99 * 60 is 362340.
    QTest::newRow("no-upper-limit") << u"+99:99"_s << 362340;
    QTest::newRow("first-match-counts") << u"+02:00 -03:00"_s << 7200;
}

void tst_LoquoUtils::timezoneOffsetFromString()
{
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QCOMPARE(LoquoUtils::timezoneOffsetFromString(text), seconds);
}

void tst_LoquoUtils::timezoneOffsetToString_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0 << u"Z"_s;
    QTest::newRow("positive") << 19800 << u"+05:30"_s;
    QTest::newRow("negative") << -3600 << u"-01:00"_s;
    // 3661 s is 1 h, 1 min and 1 s, and the last second has no place in the format.
    QTest::newRow("seconds-dropped") << 3661 << u"+01:01"_s;
    // Whole days are dropped, which leaves 60 s, or one minute.
    QTest::newRow("wraps-after-a-day") << 86400 + 60 << u"+00:01"_s;
    // The smallest int has no positive counterpart, so its sign cannot simply be flipped in int.
    // Without whole days 11648 s remain, which is 3 h, 14 min and 8 s.
    QTest::newRow("smallest-int") << std::numeric_limits<int>::min() << u"-03:14"_s;
}

void tst_LoquoUtils::timezoneOffsetToString()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(LoquoUtils::timezoneOffsetToString(seconds), text);
}

void tst_LoquoUtils::jidParts_data()
{
    QTest::addColumn<QString>("jid");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("bare");
    QTest::addColumn<QString>("resource");

    QTest::newRow("full") << u"juliet@example.com/balcony"_s << u"juliet"_s << u"example.com"_s
                          << u"juliet@example.com"_s << u"balcony"_s;
    QTest::newRow("bare") << u"juliet@example.com"_s << u"juliet"_s << u"example.com"_s << u"juliet@example.com"_s
                          << QString();
    QTest::newRow("domain-only") << u"example.com"_s << QString() << u"example.com"_s << u"example.com"_s << QString();
    QTest::newRow("domain-resource") << u"example.com/res"_s << QString() << u"example.com"_s << u"example.com"_s
                                     << u"res"_s;
    // The local part ends at the first "@" before the first "/" (RFC 7622).
    QTest::newRow("at-in-resource") << u"room@muc.example/nick@home"_s << u"room"_s << u"muc.example"_s
                                    << u"room@muc.example"_s << u"nick@home"_s;
    // An "@" behind the slash belongs to the resource, so this JID has no user part.
    QTest::newRow("only-at-in-resource") << u"example.com/a@b"_s << QString() << u"example.com"_s << u"example.com"_s
                                         << u"a@b"_s;
    // The first slash ends the bare JID, and later ones are part of the resource.
    QTest::newRow("two-slashes") << u"a@b/c/d"_s << u"a"_s << u"b"_s << u"a@b"_s << u"c/d"_s;
    // The slash is dropped from the bare JID even when nothing follows it.
    QTest::newRow("empty-resource") << u"a@b/"_s << u"a"_s << u"b"_s << u"a@b"_s << QString();
    // The bare JID is cut at the slash alone, so the trailing "@" stays although the domain is
    // empty.
    QTest::newRow("trailing-at") << u"a@"_s << u"a"_s << QString() << u"a@"_s << QString();
    QTest::newRow("two-ats") << u"a@b@c"_s << u"a"_s << u"b@c"_s << u"a@b@c"_s << QString();
    QTest::newRow("empty") << QString() << QString() << QString() << QString() << QString();
}

void tst_LoquoUtils::jidParts()
{
    QFETCH(QString, jid);
    QFETCH(QString, user);
    QFETCH(QString, domain);
    QFETCH(QString, bare);
    QFETCH(QString, resource);

    // The four functions are checked against the same text, so a change in how one of them splits
    // shows up beside the others.
    QCOMPARE(LoquoUtils::jidToUser(jid), user);
    QCOMPARE(LoquoUtils::jidToDomain(jid), domain);
    QCOMPARE(LoquoUtils::jidToBareJid(jid), bare);
    QCOMPARE(LoquoUtils::jidToResource(jid), resource);
}

void tst_LoquoUtils::crc32_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("crc");

    QTest::newRow("empty") << QByteArray() << 0u;
    // The usual check value of CRC-32, the result for the digits 1 to 9. It tells this variant
    // from others with a different polynomial or bit order.
    QTest::newRow("check-value") << QByteArray("123456789") << 0xcbf43926u;
    QTest::newRow("quick-brown-fox") << QByteArray("The quick brown fox jumps over the lazy dog") << 0x414fa339u;
    QTest::newRow("one-letter") << QByteArray("a") << 0xe8b7be43u;
    // Bytes above 0x7f must not be sign-extended into the table index.
    QTest::newRow("high-bytes") << QByteArray("\xff\xfe\x80", 3) << 0x265ea2ecu;
}

void tst_LoquoUtils::crc32()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, crc);
    QCOMPARE(LoquoUtils::generateCrc32(data), crc);
}

void tst_LoquoUtils::hmac_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("md5");
    QTest::addColumn<QByteArray>("sha1");

    // RFC 2202 test cases 1, 2 and 6 (6 has a key longer than the block, so it is hashed first).
    QTest::newRow("rfc2202-1") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                               << QByteArray::fromHex("9294727a3638bb1c13f48ef8158bfc9d")
                               << QByteArray::fromHex("b617318655057264e28bc0b6fb378c8ef146be00");
    QTest::newRow("rfc2202-2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                               << QByteArray::fromHex("750c783e6ab0b503eaa86e310a5db738")
                               << QByteArray::fromHex("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    QTest::newRow("rfc2202-6") << QByteArray(80, '\xaa') << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
                               << QByteArray::fromHex("6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd")
                               << QByteArray::fromHex("aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

void tst_LoquoUtils::hmac()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, md5);
    QFETCH(QByteArray, sha1);

    // RFC 2202 uses a 16-byte key for HMAC-MD5 test case 1.
    const QByteArray md5Key = QTest::currentDataTag() == QByteArrayView("rfc2202-1") ? key.left(16) : key;
    // Compared as hex so that a failure prints readable digests.
    QCOMPARE(LoquoUtils::generateHmacMd5(md5Key, text).toHex(), md5.toHex());
    QCOMPARE(LoquoUtils::generateHmacSha1(key, text).toHex(), sha1.toHex());
}

void tst_LoquoUtils::randomInteger()
{
    // The limit itself is excluded, so 1 leaves 0 as the only result. A limit of zero or below
    // also gives 0.
    QCOMPARE(LoquoUtils::generateRandomInteger(1), 0);
    QCOMPARE(LoquoUtils::generateRandomInteger(0), 0);
    QCOMPARE(LoquoUtils::generateRandomInteger(-5), 0);

    QSet<int> seen;
    // With 2000 draws from ten values, one that never turns up is practically impossible, so the
    // check for all ten is stable. It would fail if the top value 9 could not be reached.
    for (int i = 0; i < 2000; ++i) {
        const int value = LoquoUtils::generateRandomInteger(10);
        QVERIFY2(value >= 0 && value < 10, qPrintable(QString::number(value)));
        seen.insert(value);
    }
    QCOMPARE(seen.size(), 10);

    // The largest limit must not overflow into a negative result.
    const int big = LoquoUtils::generateRandomInteger(std::numeric_limits<int>::max());
    QVERIFY(big >= 0);
}

void tst_LoquoUtils::randomBytes()
{
    QVERIFY(LoquoUtils::generateRandomBytes(0).isEmpty());
    QVERIFY(LoquoUtils::generateRandomBytes(-1).isEmpty());
    // The lengths lie on and around multiples of four, so results that end in the middle of a
    // 32-bit word are covered.
    for (const int count : {1, 3, 4, 7, 32}) {
        QCOMPARE(LoquoUtils::generateRandomBytes(count).size(), count);
    }
    QVERIFY(LoquoUtils::generateRandomBytes(32) != LoquoUtils::generateRandomBytes(32));

    // Every byte value turns up: the bytes are not limited to part of the range.
    QSet<int> seen;
    // 65536 bytes give about 256 hits for each of the 256 values, so a missing value points to a
    // real gap.
    const QByteArray many = LoquoUtils::generateRandomBytes(1 << 16);
    for (const char byte : many)
        seen.insert(quint8(byte));
    QCOMPARE(seen.size(), 256);
}

void tst_LoquoUtils::stanzaHash()
{
    // A length of 36 is special: it gives a UUID in lower case with four dashes and no braces, not
    // 36 characters from the alphabet.
    const QString uuid = LoquoUtils::generateStanzaHash(36);
    QCOMPARE(uuid.size(), 36);
    QCOMPARE(uuid.count(u'-'), 4);
    QVERIFY(!QUuid::fromString(uuid).isNull());
    QCOMPARE(uuid, uuid.toLower());

    QCOMPARE(LoquoUtils::generateStanzaUuid().size(), 36);
    QVERIFY(LoquoUtils::generateStanzaUuid() != LoquoUtils::generateStanzaUuid());

    // Zero and negative lengths give an empty string.
    QVERIFY(LoquoUtils::generateStanzaHash(0).isEmpty());
    QVERIFY(LoquoUtils::generateStanzaHash(-3).isEmpty());

    const QString alphabet = u"1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;
    const QString hash = LoquoUtils::generateStanzaHash(8);
    QCOMPARE(hash.size(), 8);
    for (const QChar c : hash)
        QVERIFY2(alphabet.contains(c), qPrintable(hash));

    QSet<QChar> seen;
    // 20000 characters over 62 possible ones make about 320 of each, so every letter and digit
    // must turn up (10 + 26 + 26 = 62).
    const QString longHash = LoquoUtils::generateStanzaHash(20000);
    for (const QChar c : longHash) {
        QVERIFY(alphabet.contains(c));
        seen.insert(c);
    }
    QCOMPARE(seen.size(), 62);
}

void tst_LoquoUtils::privateRandomBytes()
{
    for (const std::size_t length : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(4), std::size_t(5),
                                     std::size_t(33)}) {
        // Guard bytes around the buffer must stay untouched.
        QByteArray buffer(int(length) + 2, '\x5a');
        // Writing starts at the second byte, so one guard byte lies on each side. With length 0
        // the call must write nothing at all.
        generateRandomBytes(reinterpret_cast<unsigned char *>(buffer.data()) + 1, length);
        QCOMPARE(buffer.front(), '\x5a');
        QCOMPARE(buffer.back(), '\x5a');
    }

    QByteArray a(64, '\0');
    QByteArray b(64, '\0');
    generateRandomBytes(reinterpret_cast<unsigned char *>(a.data()), std::size_t(a.size()));
    generateRandomBytes(reinterpret_cast<unsigned char *>(b.data()), std::size_t(b.size()));
    QVERIFY(a != b);
    // Both buffers start as zeros, so this would catch a call that leaves its buffer as it was.
    QVERIFY(a != QByteArray(64, '\0'));

    // The trailing bytes (after the last whole 32-bit word) are random too.
    QSet<int> tails;
    for (int i = 0; i < 200; ++i) {
        // Three bytes are less than one 32-bit word, so the whole buffer is such a tail. It is
        // cleared in each round so that an unwritten byte would show as 0.
        unsigned char tail[3] = {0, 0, 0};
        generateRandomBytes(tail, 3);
        tails.insert(tail[2]);
    }
    // 200 random bytes give about 139 different values, so 50 leaves a wide margin, while a byte
    // that is never written would give one.
    QVERIFY(tails.size() > 50);
}

void tst_LoquoUtils::privateRandomBytesCount()
{
    QSet<qsizetype> counts;
    for (int i = 0; i < 3000; ++i) {
        // With two arguments the length itself is random: at least the first and below the second.
        const QByteArray bytes = generateRandomBytes(0, 200);
        QVERIFY2(bytes.size() < 200, qPrintable(QString::number(bytes.size())));
        counts.insert(bytes.size());
    }
    // Both ends of the range must be reached. Each of the 200 lengths is expected about 15 times
    // in 3000 draws.
    QVERIFY(counts.contains(0));
    QVERIFY(counts.contains(199));

    // The range from 5 to below 6 holds one length, so this result is fixed.
    QCOMPARE(generateRandomBytes(std::size_t(5), std::size_t(6)).size(), 5);
    for (int i = 0; i < 100; ++i) {
        const auto size = generateRandomBytes(16u, 18u).size();
        QVERIFY(size == 16 || size == 17);
    }
    // Equal or reversed bounds leave no possible length, and the result is empty rather than five
    // bytes long.
    QVERIFY(generateRandomBytes(5, 5).isEmpty());
    QVERIFY(generateRandomBytes(6, 5).isEmpty());
}

void tst_LoquoUtils::writeHelpers()
{
    Writer w;
    w.writer.writeStartElement(u"root"_s);
    // Attributes must follow writeStartElement directly, since the writer closes the start tag as
    // soon as a child or text is written.
    writeOptionalXmlAttribute(&w.writer, u"empty", u"");
    writeOptionalXmlAttribute(&w.writer, u"set", u"a&b");
    writeXmlTextElement(&w.writer, u"text", u"x<y");
    // The plain text helper writes an element even for empty text, and it comes out as <blank/>.
    // The optional variant further down leaves the element out.
    writeXmlTextElement(&w.writer, u"blank", u"");
    writeXmlTextElement(&w.writer, u"ns", u"urn:a", u"v");
    writeXmlTextElement(&w.writer, u"nsblank", u"urn:b", u"");
    writeOptionalXmlTextElement(&w.writer, u"skipped", u"");
    writeOptionalXmlTextElement(&w.writer, u"kept", u"k");
    // The writer finishes an empty element with the next thing written, here the end of the root
    // element. The data is therefore compared after that call.
    writeEmptyElement(&w.writer, u"ping", u"urn:xmpp:ping");
    w.writer.writeEndElement();

    QCOMPARE(w.data,
             QByteArray("<root set=\"a&amp;b\"><text>x&lt;y</text><blank/><ns xmlns=\"urn:a\">v</ns>"
                        "<nsblank xmlns=\"urn:b\"/><kept>k</kept><ping xmlns=\"urn:xmpp:ping\"/></root>"));

    QCOMPARE(serializeBoolean(true), u"true");
    QCOMPARE(serializeBoolean(false), u"false");
}

void tst_LoquoUtils::parseBase64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << QByteArray();
    // "Zm9v" gives "foo" and "Yg==" gives the single byte "b". The next row shows that the padding
    // may be missing.
    QTest::newRow("padded") << u"Zm9vYg=="_s << QByteArray("foob");
    QTest::newRow("unpadded") << u"Zm9vYg"_s << QByteArray("foob");
    // Line breaks and other characters outside the alphabet are skipped.
    QTest::newRow("line-breaks") << u"Zm9v\nYmFy"_s << QByteArray("foobar");
    QTest::newRow("spaces") << u" Zm 9v "_s << QByteArray("foo");
}

void tst_LoquoUtils::parseBase64()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    // Qualified because the test slot of the same name hides the function.
    const auto parsed = Loquo::Private::parseBase64(text);
    // An empty text is a successful result with no bytes, not a missing one.
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, bytes);
}

void tst_LoquoUtils::parseInt()
{
    using Loquo::Private::parseInt;

    QCOMPARE(parseInt<quint8>(u"127"), std::optional<quint8>(127));
    QCOMPARE(parseInt<quint8>(u"128"), std::nullopt);
    QCOMPARE(parseInt<quint8>(u"255"), std::nullopt);
    // Signed types reach one further below zero than above it, so -128 is accepted while 128 is
    // not.
    QCOMPARE(parseInt<qint8>(u"-128"), std::optional<qint8>(-128));
    QCOMPARE(parseInt<qint8>(u"127"), std::optional<qint8>(127));
    QCOMPARE(parseInt<qint8>(u"128"), std::nullopt);
    QCOMPARE(parseInt<qint8>(u"-129"), std::nullopt);
    QCOMPARE(parseInt<qint16>(u"-32768"), std::optional<qint16>(-32768));
    QCOMPARE(parseInt<qint16>(u"32768"), std::nullopt);
    QCOMPARE(parseInt<quint16>(u"65535"), std::optional<quint16>(65535));
    // One past the largest value must give no result and must not wrap around to 0.
    QCOMPARE(parseInt<quint16>(u"65536"), std::nullopt);
    QCOMPARE(parseInt<qint32>(u"-2147483648"), std::optional<qint32>(std::numeric_limits<qint32>::min()));
    QCOMPARE(parseInt<qint32>(u"2147483648"), std::nullopt);
    QCOMPARE(parseInt<quint32>(u"4294967295"), std::optional<quint32>(std::numeric_limits<quint32>::max()));
    QCOMPARE(parseInt<quint32>(u"4294967296"), std::nullopt);
    // A minus sign must not wrap to the largest unsigned value.
    QCOMPARE(parseInt<quint32>(u"-1"), std::nullopt);
    QCOMPARE(parseInt<qint64>(u"-9223372036854775808"), std::optional<qint64>(std::numeric_limits<qint64>::min()));
    QCOMPARE(parseInt<quint64>(u"18446744073709551615"), std::optional<quint64>(std::numeric_limits<quint64>::max()));
    // One above the largest 64-bit value, so the limit cannot be checked by reading into a wider
    // integer type.
    QCOMPARE(parseInt<quint64>(u"18446744073709551616"), std::nullopt);

    // A digit followed by a letter is no number, whatever the type.
    QCOMPARE(parseInt<qint8>(u"1a"), std::nullopt);
    QCOMPARE(parseInt<quint8>(u"1a"), std::nullopt);
    QCOMPARE(parseInt<qint16>(u"1a"), std::nullopt);
    QCOMPARE(parseInt<quint16>(u"1a"), std::nullopt);
    QCOMPARE(parseInt<qint32>(u"1a"), std::nullopt);
    QCOMPARE(parseInt<quint32>(u"1a"), std::nullopt);
    QCOMPARE(parseInt<qint64>(u"1a"), std::nullopt);
    QCOMPARE(parseInt<quint64>(u"1a"), std::nullopt);
    // An empty text is no number, which is different from the 0 in the next line.
    QCOMPARE(parseInt<int>(u""), std::nullopt);
    QCOMPARE(parseInt<int>(u"0"), std::optional<int>(0));
}

void tst_LoquoUtils::parseBoolean_data()
{
    QTest::addColumn<QString>("text");
    // Optional, because a text that is no boolean must be told apart from false.
    QTest::addColumn<std::optional<bool>>("value");

    QTest::newRow("one") << u"1"_s << std::optional<bool>(true);
    QTest::newRow("true") << u"true"_s << std::optional<bool>(true);
    QTest::newRow("zero") << u"0"_s << std::optional<bool>(false);
    QTest::newRow("false") << u"false"_s << std::optional<bool>(false);
    // Only the exact lower-case words and the digits 1 and 0 appear as accepted forms, and
    // capitals give no value.
    QTest::newRow("capitals") << u"TRUE"_s << std::optional<bool>();
    QTest::newRow("mixed-case") << u"False"_s << std::optional<bool>();
    QTest::newRow("empty") << QString() << std::optional<bool>();
    QTest::newRow("other-number") << u"2"_s << std::optional<bool>();
}

void tst_LoquoUtils::parseBoolean()
{
    QFETCH(QString, text);
    QFETCH(std::optional<bool>, value);
    QCOMPARE(Loquo::Private::parseBoolean(text), value);
}

void tst_LoquoUtils::childLookup()
{
    const QDomElement root = parseElement(
        u"<root xmlns='urn:a'><x/><y xmlns='urn:b'/><x xmlns='urn:b' id='bx'/><x id='second'/>text<z/></root>"_s);

    // With neither tag nor namespace the first child element is taken.
    QCOMPARE(firstChildElement(root).tagName(), u"x"_s);
    // The first x is in urn:a, so the search has to pass it and go on to the one with id "bx".
    QCOMPARE(firstChildElement(root, u"x", u"urn:b").attribute(u"id"_s), u"bx"_s);
    // An empty tag matches any name in the namespace.
    QCOMPARE(firstChildElement(root, {}, u"urn:b").tagName(), u"y"_s);
    // Without a namespace the tag alone decides. The text node in front of z is skipped.
    QCOMPARE(firstChildElement(root, u"z").tagName(), u"z"_s);
    // z inherits urn:a from the root, so asking for urn:b finds nothing.
    QVERIFY(firstChildElement(root, u"z", u"urn:b").isNull());
    QVERIFY(firstChildElement(root, u"missing").isNull());
    // A null parent gives a null element, so lookups can be chained without a check in between.
    QVERIFY(firstChildElement(QDomElement(), u"x").isNull());

    const QDomElement first = firstChildElement(root, u"x", u"urn:a");
    // The same filters apply when moving on: y and the x in urn:b are passed over, and "second" is
    // the next x in urn:a. Without the namespace it is "bx", as the next line shows.
    QCOMPARE(nextSiblingElement(first, u"x", u"urn:a").attribute(u"id"_s), u"second"_s);
    QCOMPARE(nextSiblingElement(first, u"x").attribute(u"id"_s), u"bx"_s);
    QCOMPARE(nextSiblingElement(first).tagName(), u"y"_s);
    QVERIFY(nextSiblingElement(firstChildElement(root, u"z")).isNull());
}

void tst_LoquoUtils::isIqType()
{
    const QDomElement iq = parseElement(u"<iq xmlns='jabber:client' type='get'><ping xmlns='urn:xmpp:ping'/><query xmlns='jabber:iq:roster'/></iq>"_s);
    QVERIFY(Loquo::Private::isIqType(iq, u"ping", u"urn:xmpp:ping"));
    QVERIFY(!Loquo::Private::isIqType(iq, u"ping", u"urn:xmpp:pong"));
    // Tag names are compared with their case.
    QVERIFY(!Loquo::Private::isIqType(iq, u"Ping", u"urn:xmpp:ping"));
    // Only the first child counts.
    QVERIFY(!Loquo::Private::isIqType(iq, u"query", u"jabber:iq:roster"));
    // An iq without a child has nothing to match and gives false.
    QVERIFY(!Loquo::Private::isIqType(parseElement(u"<iq xmlns='jabber:client'/>"_s), u"ping", u"urn:xmpp:ping"));
}

void tst_LoquoUtils::domChildElements()
{
    const QDomElement root = parseElement(
        u"<root xmlns='urn:a'><item n='1'/><other/><item n='2' xmlns='urn:b'/><item n='3'/></root>"_s);

    QCOMPARE(tagNames(DomChildElements(root)), (QStringList {u"item"_s, u"other"_s, u"item"_s, u"item"_s}));
    QStringList numbers;
    for (const auto &item : DomChildElements(root, u"item", u"urn:a"))
        numbers.append(item.attribute(u"n"_s));
    // The second item is in urn:b and is left out, while the element other fails on its tag.
    QCOMPARE(numbers, (QStringList {u"1"_s, u"3"_s}));
    // Counts three because no namespace is given, so the item in urn:b is included. The two ranges
    // are separate objects, which means their iterators must be comparable as long as both cover
    // the same children.
    QCOMPARE(std::distance(DomChildElements(root, u"item").begin(), DomChildElements(root, u"item").end()), 3);
    QVERIFY(tagNames(DomChildElements(root, u"missing")).isEmpty());
    // A null element gives an empty range.
    QVERIFY(tagNames(DomChildElements(QDomElement())).isEmpty());
}

void tst_LoquoUtils::textElements()
{
    const QDomElement root = parseElement(u"<root><g>one</g><x>no</x><g/><g>three</g></root>"_s);
    // The empty <g/> yields an empty string instead of being skipped, so the positions in the
    // vector match the elements. The x between them does not count.
    QCOMPARE(parseTextElements(DomChildElements(root, u"g")), (std::vector<QString> {u"one"_s, QString(), u"three"_s}));
    QVERIFY(parseTextElements(DomChildElements(root, u"none")).empty());
}

void tst_LoquoUtils::serialize()
{
    // No document header, no indentation, escaping by the writer, UTF-8.
    QCOMPARE(serializeXml(Sample {u"grüß <dich>"_s}),
             QByteArray("<sample xmlns=\"urn:example\" a=\"&lt;&amp;&quot;&gt;\">gr\xc3\xbc\xc3\x9f &lt;dich&gt;</sample>"));

    const int value = 42;
    // This form takes any object as an untyped pointer with a function that writes it. The
    // function must cast back to the type that was passed, here int.
    const QByteArray bytes = serializeXml(&value, [](const void *object, QXmlStreamWriter *writer) {
        writer->writeTextElement(u"n"_s, QString::number(*static_cast<const int *>(object)));
    });
    QCOMPARE(bytes, QByteArray("<n>42</n>"));

    // A top-level empty element comes out complete.
    const QByteArray empty = serializeXml(&value, [](const void *, QXmlStreamWriter *writer) {
        writer->writeEmptyElement(u"r"_s);
        writer->writeDefaultNamespace(u"urn:xmpp:sm:3"_s);
    });
    QCOMPARE(empty, QByteArray("<r xmlns=\"urn:xmpp:sm:3\"/>"));
    // A function that writes nothing gives no bytes, so neither a header nor a wrapper is added.
    QCOMPARE(serializeXml(&value, [](const void *, QXmlStreamWriter *) {}), QByteArray());
}

void tst_LoquoUtils::progress_data()
{
    QTest::addColumn<qint64>("transferred");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<float>("fraction");

    // A total of zero gives 0 instead of a division by zero, and a negative total is treated the
    // same way.
    QTest::newRow("no-total") << qint64(5) << qint64(0) << 0.0f;
    QTest::newRow("negative-total") << qint64(5) << qint64(-1) << 0.0f;
    // 7 of 5 would be 1.4 and is capped at 1.
    QTest::newRow("beyond-total") << qint64(7) << qint64(5) << 1.0f;
    QTest::newRow("quarter") << qint64(1) << qint64(4) << 0.25f;
    QTest::newRow("done") << qint64(4) << qint64(4) << 1.0f;
    // Values beyond 32 bits must keep their ratio: 2^40 of 2^41 is one half.
    QTest::newRow("large") << (qint64(1) << 40) << (qint64(1) << 41) << 0.5f;
}

void tst_LoquoUtils::progress()
{
    QFETCH(qint64, transferred);
    QFETCH(qint64, total);
    QFETCH(float, fraction);
    QCOMPARE(calculateProgress(transferred, total), fraction);
}

void tst_LoquoUtils::hostAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // The brackets separate the IPv6 address from the port and are not part of the returned host.
    QTest::newRow("ipv6-with-port") << u"[::1]:5223"_s << u"::1"_s << 5223;
    // A port of -1 means that none was given. The colons inside the brackets must not be taken for
    // the start of a port.
    QTest::newRow("ipv6-without-port") << u"[2001:db8::1]"_s << u"2001:db8::1"_s << -1;
    QTest::newRow("name-with-port") << u"xmpp.example.org:5222"_s << u"xmpp.example.org"_s << 5222;
    QTest::newRow("name-without-port") << u"xmpp.example.org"_s << u"xmpp.example.org"_s << -1;
    QTest::newRow("ipv4-with-port") << u"127.0.0.1:443"_s << u"127.0.0.1"_s << 443;
    // The host comes back in lower case, so it may differ from the text that was passed in.
    QTest::newRow("upper-case-normalised") << u"XMPP.Example.ORG"_s << u"xmpp.example.org"_s << -1;
    QTest::newRow("empty") << QString() << QString() << -1;
    // An unreadable port makes the whole text invalid, so the host is empty too and not
    // "example.org".
    QTest::newRow("bad-port") << u"example.org:port"_s << QString() << -1;
    // Without a host the port is dropped as well, so an empty host goes together with -1.
    QTest::newRow("only-port") << u":5222"_s << QString() << -1;
}

void tst_LoquoUtils::hostAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);

    const auto [parsedHost, parsedPort] = parseHostAddress(text);
    QCOMPARE(parsedHost, host);
    QCOMPARE(parsedPort, port);
}

QTEST_GUILESS_MAIN(tst_LoquoUtils)
#include "tst_loquoutils.moc"
