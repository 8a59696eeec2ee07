// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquofileshare.h"
#include "loquofileshare_p.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;
using Loquo::Cipher;

// A share in the form of the XEP-0447 and XEP-0448 examples: metadata with a hash and a
// thumbnail, a plain source and an encrypted one, as this library writes it.
static const auto fileSharingXml =
    u"<file-sharing xmlns=\"urn:xmpp:sfs:0\" disposition=\"attachment\" id=\"share-1\">"
    "<file xmlns=\"urn:xmpp:file:metadata:0\">"
    "<desc>Photo from the summit.</desc>"
    "<hash xmlns=\"urn:xmpp:hashes:2\" algo=\"sha3-256\">2XarmwTlNxDAMkvymloX3S5+VbylNrJt/l5QyPa+YoU=</hash>"
    "<height>2160</height>"
    "<media-type>image/jpeg</media-type>"
    "<name>summit.jpg</name>"
    "<size>3032449</size>"
    "<thumbnail xmlns=\"urn:xmpp:thumbs:1\" uri=\"cid:sha1+ffd7c8d28e9c5e82afea41f97108c6b4@bob.xmpp.org\" media-type=\"image/png\" width=\"128\" height=\"96\"/>"
    "<width>4096</width>"
    "</file>"
    "<sources>"
    "<url-data xmlns=\"http://jabber.org/protocol/url-data\" target=\"https://download.montague.lit/4a771ac1-f0b2-4a4a-9700-f2a26fa2bb67/summit.jpg\"/>"
    "<encrypted xmlns=\"urn:xmpp:esfs:0\" cipher=\"urn:xmpp:ciphers:aes-256-gcm-nopadding:0\">"
    "<key>SuRJ2agVm/pQbJQlPq/B23Xt1YOOJCcEGJA5HrcYOGQ=</key>"
    "<iv>T8RDMBaiqn6Ci4Nw</iv>"
    "<hash xmlns=\"urn:xmpp:hashes:2\" algo=\"sha-256\">ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=</hash>"
    "<sources xmlns=\"urn:xmpp:sfs:0\">"
    "<url-data xmlns=\"http://jabber.org/protocol/url-data\" target=\"https://download.montague.lit/encrypted/summit.jpg\"/>"
    "</sources>"
    "</encrypted>"
    "</sources>"
    "</file-sharing>"_s;

// Both texts are put in by a single call, which fills the markers in one pass. Something in the
// inner XML that looks like a marker would not be replaced again.
static QString encryptedSourceXml(const QString &cipher, const QString &inner)
{
    return u"<encrypted xmlns='urn:xmpp:esfs:0' cipher='%1'>%2</encrypted>"_s.arg(cipher, inner);
}

// The children that an encrypted source needs. The key decodes to the bytes 1 and 2 and the iv to
// 3 and 4, too short for any real cipher: parsing does not check lengths against the cipher. The
// two addresses differ so that their order can be checked.
static const auto completeInner = u"<key>AQI=</key><iv>AwQ=</iv>"
                                  "<sources xmlns='urn:xmpp:sfs:0'>"
                                  "<url-data xmlns='http://jabber.org/protocol/url-data' target='https://a.example/1'/>"
                                  "<url-data xmlns='http://jabber.org/protocol/url-data' target='https://a.example/2'/>"
                                  "</sources>"_s;

// Covers a whole share, its plain and encrypted sources on their own, and sources attached
// separately by id. Many tests fill an object first and then parse into it, because what survives
// a partial or refused parse is part of the behaviour checked here.
class tst_LoquoFileShare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileSharingRoundTrip();
    void encryptedSource_data();
    void encryptedSource();
    void malformedSourcesAreDropped_data();
    void malformedSourcesAreDropped();
    void disposition_data();
    void disposition();
    void withoutFile();
    void foreignElement();
    void sourcesKeptWithoutSourcesElement();
    void defaultShare();
    void httpSource_data();
    void httpSource();
    void visitSources();
    void addSource();
    void sourcesAttachment_data();
    void sourcesAttachment();
};

void tst_LoquoFileShare::fileSharingRoundTrip()
{
    LoquoFileShare share;
    QVERIFY(share.parse(xmlToDom(fileSharingXml)));
    QCOMPARE(share.disposition(), LoquoFileShare::Attachment);
    QCOMPARE(share.id(), u"share-1"_s);

    const auto &metadata = share.metadata();
    QCOMPARE(metadata.filename(), u"summit.jpg"_s);
    QCOMPARE(metadata.size(), 3032449u);
    QCOMPARE(metadata.width(), 4096u);
    QCOMPARE(metadata.hashes().size(), 1);
    QCOMPARE(metadata.hashes().constFirst().algorithm(), Loquo::HashAlgorithm::Sha3_256);
    QCOMPARE(metadata.thumbnails().size(), 1);
    QCOMPARE(metadata.thumbnails().constFirst().width(), 128u);

    QCOMPARE(share.httpSources().size(), 1);
    QCOMPARE(share.httpSources().constFirst().url(),
             QUrl(u"https://download.montague.lit/4a771ac1-f0b2-4a4a-9700-f2a26fa2bb67/summit.jpg"_s));

    QCOMPARE(share.encryptedSources().size(), 1);
    const auto &encrypted = share.encryptedSources().constFirst();
    QCOMPARE(encrypted.cipher(), Cipher::Aes256GcmNoPadding);
    QCOMPARE(encrypted.key(), QByteArray::fromBase64("SuRJ2agVm/pQbJQlPq/B23Xt1YOOJCcEGJA5HrcYOGQ="));
    // 32 bytes are 256 bits, the key size of the cipher named in the XML.
    QCOMPARE(encrypted.key().size(), 32);
    QCOMPARE(encrypted.iv(), QByteArray::fromBase64("T8RDMBaiqn6Ci4Nw"));
    QCOMPARE(encrypted.hashes().size(), 1);
    QCOMPARE(encrypted.hashes().constFirst().algorithm(), Loquo::HashAlgorithm::Sha256);
    // The addresses nested in the encrypted source belong to it alone. They do not show up among
    // the share's own plain sources, of which there is still just one.
    QCOMPARE(encrypted.httpSources().size(), 1);
    QCOMPARE(encrypted.httpSources().constFirst().url(), QUrl(u"https://download.montague.lit/encrypted/summit.jpg"_s));

    // Holds only because the constant above is already in the writer's form, with its order of
    // children and its double quotes.
    QCOMPARE(writtenXml(share), fileSharingXml);
}

void tst_LoquoFileShare::encryptedSource_data()
{
    QTest::addColumn<QString>("cipherUri");
    QTest::addColumn<Cipher>("cipher");

    // Each row is used in both directions: the address has to give this cipher when parsed, and
    // the cipher has to give the same address when written.
    QTest::newRow("aes-128-gcm") << u"urn:xmpp:ciphers:aes-128-gcm-nopadding:0"_s << Cipher::Aes128GcmNoPadding;
    QTest::newRow("aes-256-gcm") << u"urn:xmpp:ciphers:aes-256-gcm-nopadding:0"_s << Cipher::Aes256GcmNoPadding;
    QTest::newRow("aes-256-cbc") << u"urn:xmpp:ciphers:aes-256-cbc-pkcs7:0"_s << Cipher::Aes256CbcPkcs7Padding;
}

void tst_LoquoFileShare::encryptedSource()
{
    QFETCH(QString, cipherUri);
    QFETCH(Cipher, cipher);

    LoquoEncryptedFileSource source;
    QVERIFY(source.parse(xmlToDom(encryptedSourceXml(cipherUri, completeInner))));
    QCOMPARE(source.cipher(), cipher);
    QCOMPARE(source.key(), "\x01\x02"_ba);
    QCOMPARE(source.iv(), "\x03\x04"_ba);
    // Hashes are optional in an encrypted source; their absence does not refuse it.
    QVERIFY(source.hashes().isEmpty());
    QCOMPARE(source.httpSources().size(), 2);
    QCOMPARE(source.httpSources()[0].url(), QUrl(u"https://a.example/1"_s));
    QCOMPARE(source.httpSources()[1].url(), QUrl(u"https://a.example/2"_s));

    // The inner sources element names its namespace again, as it would otherwise take on that of
    // the encrypted element around it.
    QCOMPARE(writtenXml(source),
             u"<encrypted xmlns=\"urn:xmpp:esfs:0\" cipher=\"%1\"><key>AQI=</key><iv>AwQ=</iv>"
             "<sources xmlns=\"urn:xmpp:sfs:0\">"
             "<url-data xmlns=\"http://jabber.org/protocol/url-data\" target=\"https://a.example/1\"/>"
             "<url-data xmlns=\"http://jabber.org/protocol/url-data\" target=\"https://a.example/2\"/>"
             "</sources></encrypted>"_s.arg(cipherUri));
}

// A "sources" element holding one malformed encrypted source between good ones: the bad one is
// left out, the others stay.
void tst_LoquoFileShare::malformedSourcesAreDropped_data()
{
    QTest::addColumn<QString>("badSource");

    const auto cbc = u"urn:xmpp:ciphers:aes-256-cbc-pkcs7:0"_s;
    // Complete apart from the cipher, so nothing else can be the reason for dropping it.
    QTest::newRow("unknown-cipher") << encryptedSourceXml(u"urn:xmpp:ciphers:chacha20-poly1305:0"_s, completeInner);
    // Cipher addresses are compared exactly. The same address in capitals is an unknown cipher.
    QTest::newRow("cipher-in-capitals") << encryptedSourceXml(cbc.toUpper(), completeInner);
    // A missing cipher is not replaced by the default that a newly made source has; the source is
    // dropped.
    QTest::newRow("no-cipher") << u"<encrypted xmlns='urn:xmpp:esfs:0'>%1</encrypted>"_s.arg(completeInner);
    // This row and the next two each leave out one of key, iv and sources and keep the other two,
    // which shows that all three are needed.
    QTest::newRow("no-key") << encryptedSourceXml(cbc, u"<iv>AwQ=</iv><sources xmlns='urn:xmpp:sfs:0'/>"_s);
    QTest::newRow("no-iv") << encryptedSourceXml(cbc, u"<key>AQI=</key><sources xmlns='urn:xmpp:sfs:0'/>"_s);
    QTest::newRow("no-sources") << encryptedSourceXml(cbc, u"<key>AQI=</key><iv>AwQ=</iv>"_s);
}

void tst_LoquoFileShare::malformedSourcesAreDropped()
{
    QFETCH(QString, badSource);

    // Uses another cipher than the bad rows do, so that the check of the survivors below also
    // shows that the right ones were kept.
    const auto good = encryptedSourceXml(u"urn:xmpp:ciphers:aes-128-gcm-nopadding:0"_s, completeInner);
    // The order is good, bad, good. Two encrypted sources must therefore remain, which also shows
    // that reading goes on after the bad one instead of stopping there.
    const auto xml = u"<file-sharing xmlns='urn:xmpp:sfs:0'><file xmlns='urn:xmpp:file:metadata:0'/>"
                     "<sources>"
                     "<url-data xmlns='http://jabber.org/protocol/url-data' target='https://plain.example/f'/>"
                     "%1%2%1"
                     "</sources></file-sharing>"_s.arg(good, badSource);

    LoquoFileShare share;
    // A bad source is dropped without a sign of it in the result: parsing the share as a whole
    // still succeeds.
    QVERIFY(share.parse(xmlToDom(xml)));
    QCOMPARE(share.httpSources().size(), 1);
    QCOMPARE(share.encryptedSources().size(), 2);
    for (const auto &source : share.encryptedSources()) {
        QCOMPARE(source.cipher(), Cipher::Aes128GcmNoPadding);
        QCOMPARE(source.httpSources().size(), 2);
    }

    // The separate attachment has to follow the same rule. Here the bad source comes first, and
    // the attachment is still returned with the one good source.
    const auto attachment = LoquoFileSourcesAttachment::fromDom(
        xmlToDom(u"<sources xmlns='urn:xmpp:sfs:0' id='x'>%1%2</sources>"_s.arg(badSource, good)));
    QVERIFY(attachment);
    QCOMPARE(attachment->encryptedSources().size(), 1);
}

void tst_LoquoFileShare::disposition_data()
{
    // Holds the whole attribute with a leading space, so that an empty text in its place gives an
    // element without the attribute.
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<LoquoFileShare::Disposition>("disposition");
    QTest::addColumn<QString>("written");

    QTest::newRow("attachment") << u" disposition='attachment'"_s << LoquoFileShare::Attachment << u"attachment"_s;
    QTest::newRow("inline") << u" disposition='inline'"_s << LoquoFileShare::Inline << u"inline"_s;
    // The value is matched with its exact case. This one is unknown and falls back to inline, as
    // do other unknown values and a missing attribute.
    QTest::newRow("capitals") << u" disposition='Attachment'"_s << LoquoFileShare::Inline << u"inline"_s;
    QTest::newRow("unknown") << u" disposition='popup'"_s << LoquoFileShare::Inline << u"inline"_s;
    QTest::newRow("missing") << QString() << LoquoFileShare::Inline << u"inline"_s;
}

void tst_LoquoFileShare::disposition()
{
    QFETCH(QString, attribute);
    QFETCH(LoquoFileShare::Disposition, disposition);
    QFETCH(QString, written);

    LoquoFileShare share;
    // Set to the value that is not the default. An inline result can then only come from parsing,
    // which has to reset the disposition even when the attribute is missing.
    share.setDisposition(LoquoFileShare::Attachment);
    QVERIFY(share.parse(
        xmlToDom(u"<file-sharing xmlns='urn:xmpp:sfs:0'%1><file xmlns='urn:xmpp:file:metadata:0'/></file-sharing>"_s.arg(attribute))));
    QCOMPARE(share.disposition(), disposition);
    // The disposition is written even where it was only assumed, and the file and sources elements
    // appear even when they are empty.
    QCOMPARE(writtenXml(share),
             u"<file-sharing xmlns=\"urn:xmpp:sfs:0\" disposition=\"%1\"><file xmlns=\"urn:xmpp:file:metadata:0\"/><sources/></file-sharing>"_s
                 .arg(written));
}

void tst_LoquoFileShare::withoutFile()
{
    LoquoFileShare share;
    LoquoFileMetadata metadata;
    metadata.setFilename(u"old.txt"_s);
    share.setMetadata(metadata);
    // This source and the filename above are old content, there to show which parts a failed parse
    // replaces.
    share.setHttpSources({LoquoHttpFileSource(QUrl(u"https://old.example"_s))});

    // The file element is required. Parsing has by then taken the disposition and id and cleared
    // the metadata, but it fails before the sources are read. A caller must not go on using the
    // share as if it were unchanged.
    QVERIFY(!share.parse(xmlToDom(
        u"<file-sharing xmlns='urn:xmpp:sfs:0' disposition='attachment' id='i'>"
        "<sources><url-data xmlns='http://jabber.org/protocol/url-data' target='https://new.example'/></sources>"
        "</file-sharing>"_s)));
    QCOMPARE(share.disposition(), LoquoFileShare::Attachment);
    QCOMPARE(share.id(), u"i"_s);
    // The old filename is gone, although there was no new metadata to take its place.
    QVERIFY(!share.metadata().filename());
    QCOMPARE(share.httpSources().constFirst().url(), QUrl(u"https://old.example"_s));
}

void tst_LoquoFileShare::foreignElement()
{
    LoquoFileShare share;
    share.setId(u"kept"_s);
    // The element's name and namespace are checked before anything is read, so a refused element
    // leaves the id alone, in contrast to a share that only lacks its file.
    QVERIFY(!share.parse(xmlToDom(u"<file-sharing xmlns='urn:xmpp:sfs:1' id='new'><file/></file-sharing>"_s)));
    // Here the namespace is right and only the name is wrong; sources on their own are not a
    // share.
    QVERIFY(!share.parse(xmlToDom(u"<sources xmlns='urn:xmpp:sfs:0' id='new'/>"_s)));
    QCOMPARE(share.id(), u"kept"_s);
}

void tst_LoquoFileShare::sourcesKeptWithoutSourcesElement()
{
    LoquoFileShare share;
    share.setHttpSources({LoquoHttpFileSource(QUrl(u"https://old.example"_s))});
    // Sources in another namespace count as not there. That is no failure, unlike a missing file,
    // and the list set before is kept instead of being emptied.
    QVERIFY(share.parse(xmlToDom(
        u"<file-sharing xmlns='urn:xmpp:sfs:0'><file xmlns='urn:xmpp:file:metadata:0'><name>n</name></file>"
        "<sources xmlns='urn:other'/></file-sharing>"_s)));
    QCOMPARE(share.metadata().filename(), u"n"_s);
    QCOMPARE(share.httpSources().size(), 1);
}

void tst_LoquoFileShare::defaultShare()
{
    const LoquoFileShare share;
    QCOMPARE(share.disposition(), LoquoFileShare::Inline);
    // Shows the smallest form that is written: no id attribute, but empty file and sources
    // elements.
    QCOMPARE(writtenXml(share),
             u"<file-sharing xmlns=\"urn:xmpp:sfs:0\" disposition=\"inline\"><file xmlns=\"urn:xmpp:file:metadata:0\"/><sources/></file-sharing>"_s);

    const LoquoEncryptedFileSource source;
    // A new source already has a valid cipher, so it can be written without one being set first.
    QCOMPARE(source.cipher(), Cipher::Aes128GcmNoPadding);
    // The key and iv are written as empty elements instead of being left out.
    QCOMPARE(writtenXml(source),
             u"<encrypted xmlns=\"urn:xmpp:esfs:0\" cipher=\"urn:xmpp:ciphers:aes-128-gcm-nopadding:0\"><key/><iv/>"
             "<sources xmlns=\"urn:xmpp:sfs:0\"/></encrypted>"_s);
}

void tst_LoquoFileShare::httpSource_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QUrl>("url");

    // The space in the target is accepted and is equal to its percent-encoded form in the
    // resulting URL.
    QTest::newRow("target") << u"<url-data xmlns='http://jabber.org/protocol/url-data' target='https://a.example/f i'/>"_s
                            << true << QUrl(u"https://a.example/f%20i"_s);
    // A missing target is no failure: the source is accepted, and its URL becomes empty instead of
    // keeping the earlier one.
    QTest::newRow("no-target") << u"<url-data xmlns='http://jabber.org/protocol/url-data'/>"_s << true << QUrl();
    // For this row and the next, the expected URL is the one that the test sets before parsing, as
    // a refused element must not change it.
    QTest::newRow("other-namespace") << u"<url-data xmlns='urn:other' target='https://a.example'/>"_s << false
                                     << QUrl(u"https://kept.example"_s);
    QTest::newRow("other-name") << u"<url xmlns='http://jabber.org/protocol/url-data' target='https://a.example'/>"_s
                                << false << QUrl(u"https://kept.example"_s);
}

void tst_LoquoFileShare::httpSource()
{
    QFETCH(QString, xml);
    QFETCH(bool, parsed);
    QFETCH(QUrl, url);

    LoquoHttpFileSource source(QUrl(u"https://kept.example"_s));
    QCOMPARE(source.parse(xmlToDom(xml)), parsed);
    QCOMPARE(source.url(), url);
    // The expected target comes from the URL's own text form, not from the XML of the row, so an
    // empty URL is written as an empty attribute.
    if (parsed)
        QCOMPARE(writtenXml(source),
                 u"<url-data xmlns=\"http://jabber.org/protocol/url-data\" target=\"%1\"/>"_s.arg(url.toString()));
}

void tst_LoquoFileShare::visitSources()
{
    LoquoFileShare share;
    share.setHttpSources({LoquoHttpFileSource(QUrl(u"https://1.example"_s)), LoquoHttpFileSource(QUrl(u"https://2.example"_s))});
    LoquoEncryptedFileSource encrypted;
    encrypted.setCipher(Cipher::Aes256CbcPkcs7Padding);
    // The encrypted source is set after the plain ones, but the order of the visits comes from its
    // kind: plain sources are visited first.
    share.setEncryptedSourecs({encrypted});

    QStringList seen;
    const auto record = [&seen](const std::any &source) {
        // With a pointer, the cast gives null for another type instead of throwing, so the two
        // kinds can be tried one after the other.
        if (const auto *http = std::any_cast<LoquoHttpFileSource>(&source))
            seen.append(http->url().host());
        else if (std::any_cast<LoquoEncryptedFileSource>(&source))
            seen.append(u"encrypted"_s);
        // Returning false asks for the next source, so this visitor gets to see all three.
        return false;
    };
    share.visitSources(record);
    QCOMPARE(seen, QStringList({u"1.example"_s, u"2.example"_s, u"encrypted"_s}));

    seen.clear();
    // Ignores the false returned by record and returns true instead, which ends the visit. Only
    // the first source is seen.
    share.visitSources([&](const std::any &source) {
        record(source);
        return true;
    });
    QCOMPARE(seen, QStringList({u"1.example"_s}));
}

void tst_LoquoFileShare::addSource()
{
    LoquoFileShare share;
    share.addSource(LoquoHttpFileSource(QUrl(u"https://a.example"_s)));
    share.addSource(LoquoEncryptedFileSource());
    // A bare URL is not turned into a source. Like the empty value after it, it is ignored without
    // an error, so the counts below stay at one each.
    share.addSource(QUrl(u"https://b.example"_s));
    share.addSource(std::any());
    QCOMPARE(share.httpSources().size(), 1);
    QCOMPARE(share.encryptedSources().size(), 1);

    // Adding to the share afterwards must not add to this copy: it stays at one plain source while
    // the share gets two.
    const auto copy = share;
    share.addSource(LoquoHttpFileSource(QUrl(u"https://c.example"_s)));
    QCOMPARE(copy.httpSources().size(), 1);
    QCOMPARE(share.httpSources().size(), 2);
}

void tst_LoquoFileShare::sourcesAttachment_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("written");

    QTest::newRow("with-id")
        << u"<sources xmlns='urn:xmpp:sfs:0' id='share-1'><url-data xmlns='http://jabber.org/protocol/url-data' target='https://a.example/f'/></sources>"_s
        << true
        << u"<sources xmlns=\"urn:xmpp:sfs:0\" id=\"share-1\"><url-data xmlns=\"http://jabber.org/protocol/url-data\" target=\"https://a.example/f\"/></sources>"_s;
    // The id is not required for reading. It is written even when empty, whereas a share without
    // an id leaves the attribute out.
    QTest::newRow("without-id") << u"<sources xmlns='urn:xmpp:sfs:0'/>"_s << true
                                << u"<sources xmlns=\"urn:xmpp:sfs:0\" id=\"\"/>"_s;
    // The namespace and the name are each wrong in one of these last two rows; either is enough
    // for fromDom to return nothing.
    QTest::newRow("other-namespace") << u"<sources xmlns='urn:xmpp:sfs:1' id='x'/>"_s << false << QString();
    QTest::newRow("other-name") << u"<source xmlns='urn:xmpp:sfs:0' id='x'/>"_s << false << QString();
}

void tst_LoquoFileShare::sourcesAttachment()
{
    QFETCH(QString, xml);
    QFETCH(bool, parsed);
    QFETCH(QString, written);

    const auto attachment = LoquoFileSourcesAttachment::fromDom(xmlToDom(xml));
    QCOMPARE(attachment.has_value(), parsed);
    // Refused rows have no attachment to write, so the optional is dereferenced only when it holds
    // one.
    if (attachment)
        QCOMPARE(writtenXml(*attachment), written);
}

QTEST_GUILESS_MAIN(tst_LoquoFileShare)
#include "tst_loquofileshare.moc"
