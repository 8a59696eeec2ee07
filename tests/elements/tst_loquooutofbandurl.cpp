// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquooutofbandurl.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

using OptionalText = std::optional<QString>;
// Checks how an out-of-band URL with an optional description is read from XML and written back.
// Each row of parse_data() is parsed into a fresh object, compared through the getters and then
// written out as an exact string. The last two tests cover what parse() leaves alone in a filled
// object and the independence of copies.
Q_DECLARE_METATYPE(OptionalText)

class tst_LoquoOutOfBandUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void absentDescriptionIsKept();
    void copies();
};

void tst_LoquoOutOfBandUrl::parse_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("url");
    // The optional keeps a missing desc apart from an empty one. Test data is held by metatype,
    // which is why the type is declared as one above.
    QTest::addColumn<OptionalText>("description");
    QTest::addColumn<QString>("written");

    // XEP-0066, a URL sent in a message.
    QTest::newRow("xep0066")
        << u"<x xmlns='jabber:x:oob'><url>http://www.jabber.org/images/psa-license.jpg</url><desc>A license to Jabber!</desc></x>"_s
        << u"http://www.jabber.org/images/psa-license.jpg"_s << OptionalText(u"A license to Jabber!"_s)
        << u"<x xmlns=\"jabber:x:oob\"><url>http://www.jabber.org/images/psa-license.jpg</url><desc>A license to Jabber!</desc></x>"_s;
    QTest::newRow("no-desc") << u"<x xmlns='jabber:x:oob'><url>https://a.example/f</url></x>"_s << u"https://a.example/f"_s
                             << OptionalText() << u"<x xmlns=\"jabber:x:oob\"><url>https://a.example/f</url></x>"_s;
    // An empty desc element sets the description to an empty string and is written back, whereas
    // in the row before nothing is set or written.
    QTest::newRow("empty-desc") << u"<x xmlns='jabber:x:oob'><url>u</url><desc/></x>"_s << u"u"_s << OptionalText(u""_s)
                                << u"<x xmlns=\"jabber:x:oob\"><url>u</url><desc/></x>"_s;
    // A missing url is no error: parse() still returns true, and an empty url element is written.
    QTest::newRow("no-url") << u"<x xmlns='jabber:x:oob'/>"_s << QString() << OptionalText()
                            << u"<x xmlns=\"jabber:x:oob\"><url/></x>"_s;
    // The URL is text, not parsed; it stays as sent.
    QTest::newRow("not-a-url") << u"<x xmlns='jabber:x:oob'><url>not a url</url></x>"_s << u"not a url"_s
                               << OptionalText() << u"<x xmlns=\"jabber:x:oob\"><url>not a url</url></x>"_s;
}

void tst_LoquoOutOfBandUrl::parse()
{
    QFETCH(QString, xml);
    QFETCH(QString, url);
    QFETCH(OptionalText, description);
    QFETCH(QString, written);

    LoquoOutOfBandUrl oob;
    QVERIFY(oob.parse(xmlToDom(xml)));
    QCOMPARE(oob.url(), url);
    QCOMPARE(oob.description(), description);
    QCOMPARE(writtenXml(oob), written);
}

void tst_LoquoOutOfBandUrl::absentDescriptionIsKept()
{
    LoquoOutOfBandUrl oob;
    oob.setUrl(u"old"_s);
    oob.setDescription(u"kept"_s);
    // The text has no desc, so only the url is replaced. A caller who must not see an earlier
    // description has to parse into a new object.
    oob.parse(xmlToDom(u"<x xmlns='jabber:x:oob'><url>new</url></x>"_s));
    QCOMPARE(oob.url(), u"new"_s);
    QCOMPARE(oob.description(), u"kept"_s);
}

void tst_LoquoOutOfBandUrl::copies()
{
    LoquoOutOfBandUrl oob;
    oob.setUrl(u"a"_s);
    const auto copy = oob;
    oob.setUrl(u"b"_s);
    oob.setDescription(u"d"_s);
    QCOMPARE(copy.url(), u"a"_s);
    QVERIFY(!copy.description());
}

QTEST_GUILESS_MAIN(tst_LoquoOutOfBandUrl)
#include "tst_loquooutofbandurl.moc"
