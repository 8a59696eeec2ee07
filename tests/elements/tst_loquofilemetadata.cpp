// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquofilemetadata.h"
#include "loquothumbnail.h"
#include "xmltesting.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

using OptionalNumber = std::optional<std::uint32_t>;
// Data columns and QFETCH store and look up values by their meta type. The table and the test
// function both have to name this same type, or fetching the column fails.
Q_DECLARE_METATYPE(OptionalNumber)

class tst_LoquoFileMetadata : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void xep0446Example();
    void roundTrip_data();
    void roundTrip();
    void numbers_data();
    void numbers();
    void hashes();
    void thumbnailsAppend();
    void absentChildrenKeepValues();
    void nullElement();
    void fromFileInfo();
    void thumbnail_data();
    void thumbnail();
    void thumbnailFailureLeavesEarlierFields();
    void copies();
};

void tst_LoquoFileMetadata::xep0446Example()
{
    // XEP-0446, the metadata of a text file.
    const auto metadata = parsedFromXml<LoquoFileMetadata>(uR"(<file xmlns='urn:xmpp:file:metadata:0'>
  <media-type>text/plain</media-type>
  <name>test.txt</name>
  <date>2015-07-26T21:46:00+01:00</date>
  <size>6144</size>
  <hash xmlns='urn:xmpp:hashes:2' algo='sha-1'>w0mcJylzCn+AfvuGdqkty2+KP48=</hash>
</file>)"_s);

    QCOMPARE(metadata.mediaType(), QMimeDatabase().mimeTypeForName(u"text/plain"_s));
    QCOMPARE(metadata.filename(), u"test.txt"_s);
    // 21:46 at an offset of one hour is 20:46 in UTC. Date and time values compare as moments, so
    // this holds whichever zone the parsed value keeps.
    QCOMPARE(metadata.lastModified(), QDateTime(QDate(2015, 7, 26), QTime(20, 46), QTimeZone::utc()));
    QCOMPARE(metadata.size(), 6144u);
    QCOMPARE(metadata.hashes().size(), 1);
    QCOMPARE(metadata.hashes().constFirst().algorithm(), Loquo::HashAlgorithm::Sha1);
    QCOMPARE(metadata.hashes().constFirst().hash(), QByteArray::fromBase64("w0mcJylzCn+AfvuGdqkty2+KP48="));
    // Children that are missing from the XML read as unset optionals, which differs from an empty
    // text or a zero.
    QVERIFY(!metadata.description());
    QVERIFY(!metadata.width());

    // The output is not the input again: the children come in the writer's own order, alphabetical
    // by tag, and the date is converted to UTC.
    QCOMPARE(writtenXml(metadata),
             u"<file xmlns=\"urn:xmpp:file:metadata:0\">"
             "<date>2015-07-26T20:46:00Z</date>"
             "<hash xmlns=\"urn:xmpp:hashes:2\" algo=\"sha-1\">w0mcJylzCn+AfvuGdqkty2+KP48=</hash>"
             "<media-type>text/plain</media-type>"
             "<name>test.txt</name>"
             "<size>6144</size>"
             "</file>"_s);
}

// Metadata and how it is written back (unchanged when no written form is given).
void tst_LoquoFileMetadata::roundTrip_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("written");

    QTest::newRow("empty") << u"<file xmlns=\"urn:xmpp:file:metadata:0\"/>"_s << QString();
    // The children already stand in the writer's order and the date is in UTC with milliseconds,
    // because this row expects exactly the same text back.
    QTest::newRow("everything")
        << u"<file xmlns=\"urn:xmpp:file:metadata:0\">"
           "<date>2024-01-02T03:04:05.006Z</date>"
           "<desc>Photo from the summit.</desc>"
           "<hash xmlns=\"urn:xmpp:hashes:2\" algo=\"sha3-256\">2XarmwTlNxDAMkvymloX3S5+VbylNrJt/l5QyPa+YoU=</hash>"
           "<hash xmlns=\"urn:xmpp:hashes:2\" algo=\"blake2b-256\">2AfMGH8O7UNPTvUVAM9aK13mpCY=</hash>"
           "<height>2160</height>"
           "<length>63000</length>"
           "<media-type>image/jpeg</media-type>"
           "<name>summit.jpg</name>"
           "<size>3032449</size>"
           "<thumbnail xmlns=\"urn:xmpp:thumbs:1\" uri=\"cid:sha1+ffd7c8d28e9c5e82afea41f97108c6b4@bob.xmpp.org\" media-type=\"image/png\" width=\"128\" height=\"96\"/>"
           "<width>4096</width>"
           "</file>"_s
        << QString();
    // Empty elements count as set. Were they read as absent, they would be missing from the
    // written form.
    QTest::newRow("set-but-empty-texts") << u"<file xmlns=\"urn:xmpp:file:metadata:0\"><desc/><name/></file>"_s
                                         << QString();
    // The type is kept as an invalid one, which has no name.
    QTest::newRow("unknown-media-type")
        << u"<file xmlns=\"urn:xmpp:file:metadata:0\"><media-type>x-no/such-type</media-type></file>"_s
        << u"<file xmlns=\"urn:xmpp:file:metadata:0\"><media-type/></file>"_s;
}

void tst_LoquoFileMetadata::roundTrip()
{
    QFETCH(QString, xml);
    QFETCH(QString, written);
    // Only a null string selects the input as the expected text. An empty but non-null one would
    // be compared as it is.
    QCOMPARE(writtenXml(parsedFromXml<LoquoFileMetadata>(xml)), written.isNull() ? xml : written);
}

void tst_LoquoFileMetadata::numbers_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");

    // A number that can't be read becomes 0, not unset, so the child is still written. "12kb" does
    // not give 12 either, as the whole text has to be a number.
    QTest::newRow("size-letters") << u"size"_s << u"12kb"_s << u"0"_s;
    // The size takes 64 bits: this is 2^64 - 1, the largest value that fits.
    QTest::newRow("size-64-bit") << u"size"_s << u"18446744073709551615"_s << u"18446744073709551615"_s;
    QTest::newRow("size-negative") << u"size"_s << u"-1"_s << u"0"_s;
    // One more than the largest 32-bit number. The height is narrower than the size, so this no
    // longer fits and reads as 0.
    QTest::newRow("height-33-bit") << u"height"_s << u"4294967296"_s << u"0"_s;
    QTest::newRow("height-largest") << u"height"_s << u"4294967295"_s << u"4294967295"_s;
    // An empty child counts as present and gives 0, whereas an empty width attribute on a
    // thumbnail counts as absent.
    QTest::newRow("width-empty") << u"width"_s << QString() << u"0"_s;
    QTest::newRow("length") << u"length"_s << u"12"_s << u"12"_s;
}

void tst_LoquoFileMetadata::numbers()
{
    QFETCH(QString, tag);
    QFETCH(QString, text);
    QFETCH(QString, written);

    // The marker %1 stands for both the opening and the closing tag, so one row can test any of
    // the number elements.
    const auto metadata =
        parsedFromXml<LoquoFileMetadata>(u"<file xmlns='urn:xmpp:file:metadata:0'><%1>%2</%1></file>"_s.arg(tag, text));
    QCOMPARE(writtenXml(metadata), u"<file xmlns=\"urn:xmpp:file:metadata:0\"><%1>%2</%1></file>"_s.arg(tag, written));
}

void tst_LoquoFileMetadata::hashes()
{
    LoquoFileMetadata metadata;
    // Starts with one hash in the list, so that the two found after parsing show replacement;
    // appending would have made three.
    metadata.setHashes({LoquoHash()});
    QVERIFY(metadata.parse(xmlToDom(
        u"<file xmlns='urn:xmpp:file:metadata:0'>"
        "<hash xmlns='urn:xmpp:hashes:2' algo='sha-256'>AQ==</hash>"
        "<hash xmlns='urn:xmpp:hashes:1' algo='sha-256'>Ag==</hash>"
        "<hash xmlns='urn:xmpp:hashes:2' algo='unheard-of'>Aw==</hash>"
        "</file>"_s)));

    // The hashes are replaced; one in another namespace is not read, an unknown algorithm is kept.
    const auto hashes = metadata.hashes();
    // The values tell the hashes apart: AQ== is the byte 1, Ag== the byte 2 and Aw== the byte 3.
    // The one missing here is 2, from the older namespace.
    QCOMPARE(hashes.size(), 2);
    QCOMPARE(hashes[0].algorithm(), Loquo::HashAlgorithm::Sha256);
    QCOMPARE(hashes[0].hash(), "\x01"_ba);
    QCOMPARE(hashes[1].algorithm(), Loquo::HashAlgorithm::Unknown);
    QCOMPARE(hashes[1].hash(), "\x03"_ba);

    // An element without hashes empties the list. This differs from single fields such as the
    // name, which keep their value when their child is absent.
    metadata.parse(xmlToDom(u"<file xmlns='urn:xmpp:file:metadata:0'/>"_s));
    QVERIFY(metadata.hashes().isEmpty());
}

void tst_LoquoFileMetadata::thumbnailsAppend()
{
    // Two of the four thumbnails are usable. The second has no uri and the third a negative width,
    // so both are dropped without failing the metadata; an empty width only counts as not given.
    const auto element = xmlToDom(
        u"<file xmlns='urn:xmpp:file:metadata:0'>"
        "<thumbnail xmlns='urn:xmpp:thumbs:1' uri='cid:a'/>"
        "<thumbnail xmlns='urn:xmpp:thumbs:1'/>"
        "<thumbnail xmlns='urn:xmpp:thumbs:1' uri='cid:b' width='-3'/>"
        "<thumbnail xmlns='urn:xmpp:thumbs:1' uri='cid:c' width=''/>"
        "</file>"_s);

    LoquoFileMetadata metadata;
    metadata.parse(element);
    QCOMPARE(metadata.thumbnails().size(), 2);
    QCOMPARE(metadata.thumbnails()[0].uri(), u"cid:a"_s);
    QCOMPARE(metadata.thumbnails()[1].uri(), u"cid:c"_s);
    QVERIFY(!metadata.thumbnails()[1].width());

    // Parsing into the same object again adds to the thumbnails, 2 + 2 = 4, while hashes are
    // replaced. Code that reuses one object for several elements has to expect thumbnails from the
    // earlier ones.
    metadata.parse(element);
    QCOMPARE(metadata.thumbnails().size(), 4);
    QCOMPARE(metadata.thumbnails()[2].uri(), u"cid:a"_s);
}

void tst_LoquoFileMetadata::absentChildrenKeepValues()
{
    LoquoFileMetadata metadata;
    metadata.setFilename(u"kept.txt"_s);
    metadata.setSize(7);
    metadata.setDescription(u"kept"_s);
    // The name and namespace of the element itself are not checked here. Its width is read
    // although it belongs to another namespace, and the caller has to make sure that it passes the
    // right element.
    QVERIFY(metadata.parse(xmlToDom(u"<other xmlns='urn:other'><width>3</width></other>"_s)));
    QCOMPARE(metadata.filename(), u"kept.txt"_s);
    QCOMPARE(metadata.size(), 7u);
    QCOMPARE(metadata.description(), u"kept"_s);
    QCOMPARE(metadata.width(), 3u);
}

void tst_LoquoFileMetadata::nullElement()
{
    LoquoFileMetadata metadata;
    metadata.setFilename(u"kept.txt"_s);
    // A null element is refused before anything is changed, so the filename set above stays.
    QVERIFY(!metadata.parse(QDomElement()));
    QCOMPARE(metadata.filename(), u"kept.txt"_s);
}

void tst_LoquoFileMetadata::fromFileInfo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto path = dir.filePath(u"notes.txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hello");
    // Closing writes out buffered data. Without it the file could still be empty on disk when its
    // size is read below.
    file.close();

    // File information is cached once it has been read, so this object is made only after the file
    // has its final content.
    const QFileInfo info(path);
    const auto metadata = LoquoFileMetadata::fromFileInfo(info);
    QCOMPARE(metadata.filename(), u"notes.txt"_s);
    QCOMPARE(metadata.size(), 5u);
    QCOMPARE(metadata.mediaType(), QMimeDatabase().mimeTypeForName(u"text/plain"_s));
    // Both sides come from the same file information, so the test does not depend on the clock or
    // on the file system's time resolution.
    QCOMPARE(metadata.lastModified(), info.lastModified());
    // The remaining fields can't be taken from the file information and have to stay unset instead
    // of getting defaults.
    QVERIFY(!metadata.description());
    QVERIFY(metadata.hashes().isEmpty());
    QVERIFY(!metadata.width());
    QVERIFY(!metadata.height());
    QVERIFY(!metadata.length());
    QVERIFY(metadata.thumbnails().isEmpty());
}

void tst_LoquoFileMetadata::thumbnail_data()
{
    QTest::addColumn<QString>("xml");
    // For rows that are refused, the columns after this one still hold the state expected in the
    // object, which may be partly filled. The written form is left empty there, as it is not
    // compared.
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<OptionalNumber>("width");
    QTest::addColumn<OptionalNumber>("height");
    QTest::addColumn<QString>("written");

    // XEP-0264, a thumbnail carried by Bits of Binary.
    QTest::newRow("xep0264")
        << u"<thumbnail xmlns='urn:xmpp:thumbs:1' uri='cid:sha1+ffd7c8d28e9c5e82afea41f97108c6b4@bob.xmpp.org' media-type='image/png' width='128' height='96'/>"_s
        << true << u"cid:sha1+ffd7c8d28e9c5e82afea41f97108c6b4@bob.xmpp.org"_s << OptionalNumber(128) << OptionalNumber(96)
        << u"<thumbnail xmlns=\"urn:xmpp:thumbs:1\" uri=\"cid:sha1+ffd7c8d28e9c5e82afea41f97108c6b4@bob.xmpp.org\" media-type=\"image/png\" width=\"128\" height=\"96\"/>"_s;
    // The uri attribute has to exist but may be empty, and it is then written empty again.
    QTest::newRow("empty-uri") << u"<thumbnail xmlns='urn:xmpp:thumbs:1' uri=''/>"_s << true << QString() << OptionalNumber()
                               << OptionalNumber() << u"<thumbnail xmlns=\"urn:xmpp:thumbs:1\" uri=\"\"/>"_s;
    // An unknown media type does not refuse the thumbnail. Its attribute is left out when writing,
    // whereas the file metadata writes an empty media-type element in the same case.
    QTest::newRow("unknown-media-type") << u"<thumbnail xmlns='urn:xmpp:thumbs:1' uri='u' media-type='x-no/such'/>"_s
                                        << true << u"u"_s << OptionalNumber() << OptionalNumber()
                                        << u"<thumbnail xmlns=\"urn:xmpp:thumbs:1\" uri=\"u\"/>"_s;
    // An empty width is treated as not given and reading goes on, so the height of 5 is still
    // taken.
    QTest::newRow("empty-width") << u"<thumbnail xmlns='urn:xmpp:thumbs:1' uri='u' width='' height='5'/>"_s << true
                                 << u"u"_s << OptionalNumber() << OptionalNumber(5)
                                 << u"<thumbnail xmlns=\"urn:xmpp:thumbs:1\" uri=\"u\" height=\"5\"/>"_s;
    // The missing uri ends parsing before the sizes are read, which is why the width stays unset
    // although the attribute holds a valid 1.
    QTest::newRow("no-uri") << u"<thumbnail xmlns='urn:xmpp:thumbs:1' width='1'/>"_s << false << QString()
                            << OptionalNumber() << OptionalNumber() << QString();
    // Unlike an empty width, a negative one refuses the thumbnail. The uri was read before that
    // and remains in the object.
    QTest::newRow("negative-width") << u"<thumbnail xmlns='urn:xmpp:thumbs:1' uri='u' width='-1'/>"_s << false << u"u"_s
                                    << OptionalNumber() << OptionalNumber() << QString();
    QTest::newRow("height-no-number") << u"<thumbnail xmlns='urn:xmpp:thumbs:1' uri='u' height='big'/>"_s << false
                                      << u"u"_s << OptionalNumber() << OptionalNumber() << QString();
    // A foreign element is refused before any attribute is read, so even the uri stays empty.
    QTest::newRow("other-namespace") << u"<thumbnail xmlns='urn:xmpp:thumbs:0' uri='u'/>"_s << false << QString()
                                     << OptionalNumber() << OptionalNumber() << QString();
}

void tst_LoquoFileMetadata::thumbnail()
{
    QFETCH(QString, xml);
    QFETCH(bool, parsed);
    QFETCH(QString, uri);
    QFETCH(OptionalNumber, width);
    QFETCH(OptionalNumber, height);
    QFETCH(QString, written);

    LoquoThumbnail thumbnail;
    QCOMPARE(thumbnail.parse(xmlToDom(xml)), parsed);
    QCOMPARE(thumbnail.uri(), uri);
    QCOMPARE(thumbnail.width(), width);
    QCOMPARE(thumbnail.height(), height);
    if (parsed)
        QCOMPARE(writtenXml(thumbnail), written);
}

void tst_LoquoFileMetadata::thumbnailFailureLeavesEarlierFields()
{
    LoquoThumbnail thumbnail;
    // A marker for how far parsing gets. The XML has a height of 1, but the bad width stops
    // parsing before that, so 9 must remain while the uri and media type are already new. After a
    // failure the object is a mix of old and new values.
    thumbnail.setHeight(9);
    QVERIFY(!thumbnail.parse(xmlToDom(u"<thumbnail xmlns='urn:xmpp:thumbs:1' uri='new' media-type='image/png' width='x' height='1'/>"_s)));
    QCOMPARE(thumbnail.uri(), u"new"_s);
    QCOMPARE(thumbnail.mediaType().name(), u"image/png"_s);
    QCOMPARE(thumbnail.height(), 9u);
}

void tst_LoquoFileMetadata::copies()
{
    LoquoFileMetadata metadata;
    metadata.setFilename(u"a"_s);
    // Taken before the changes below, which must not show in it, neither for the filename nor for
    // the list of thumbnails.
    const auto copy = metadata;
    metadata.setFilename(u"b"_s);
    metadata.setThumbnails({LoquoThumbnail()});
    QCOMPARE(copy.filename(), u"a"_s);
    QVERIFY(copy.thumbnails().isEmpty());

    LoquoThumbnail thumbnail;
    thumbnail.setUri(u"x"_s);
    // Thumbnails are values of their own and have to keep copies apart in the same way as the
    // metadata does.
    const auto thumbnailCopy = thumbnail;
    thumbnail.setUri(u"y"_s);
    QCOMPARE(thumbnailCopy.uri(), u"x"_s);
}

QTEST_GUILESS_MAIN(tst_LoquoFileMetadata)
#include "tst_loquofilemetadata.moc"
