// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquofallback.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

// A reference as text for comparisons: "body", "subject:3-7".
static QString describe(const LoquoFallback::Reference &reference)
{
    // Whatever is not Subject prints as body, so a further kind of element would need its own text
    // here to be told apart.
    auto text = reference.element == LoquoFallback::Subject ? u"subject"_s : u"body"_s;
    // A reference without a range covers the whole element and prints without numbers. Body with
    // the range 0 to 33 becomes "body:0-33".
    if (reference.range)
        text += u":%1-%2"_s.arg(reference.range->start).arg(reference.range->end);
    return text;
}

// Keeps the order of the list, so comparing the result also checks the order in which references
// were read.
static QStringList describe(const QList<LoquoFallback::Reference> &references)
{
    QStringList texts;
    for (const auto &reference : references)
        texts.append(describe(reference));
    return texts;
}

// Reads fallback elements, writes them, and reads the written form again. References are compared
// through describe, so a failure shows them as short texts.
class tst_LoquoFallback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromDom_data();
    void fromDom();
    void notAFallback_data();
    void notAFallback();
    void toXml_data();
    void toXml();
    void copies();
};

void tst_LoquoFallback::fromDom_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("forNamespace");
    QTest::addColumn<QStringList>("references");

    // XEP-0428 with the quoted text of a XEP-0461 reply.
    QTest::newRow("reply") << u"<fallback xmlns='urn:xmpp:fallback:0' for='urn:xmpp:reply:0'><body start='0' end='33'/></fallback>"_s
                           << u"urn:xmpp:reply:0"_s << QStringList({u"body:0-33"_s});
    // A child without attributes means the whole element, so the reference has no range.
    QTest::newRow("whole-body") << u"<fallback xmlns='urn:xmpp:fallback:0' for='urn:xmpp:omemo:2'><body/></fallback>"_s
                                << u"urn:xmpp:omemo:2"_s << QStringList({u"body"_s});
    // A range needs both ends. With only a start it is dropped altogether, and the reference
    // stands for the whole body instead of for the text from 3 on.
    QTest::newRow("only-start") << u"<fallback xmlns='urn:xmpp:fallback:0'><body start='3'/></fallback>"_s << QString()
                                << QStringList({u"body"_s});
    // One unreadable number drops the whole range; the valid start of 0 is not kept by itself.
    QTest::newRow("no-number") << u"<fallback xmlns='urn:xmpp:fallback:0'><body start='0' end='five'/></fallback>"_s
                               << QString() << QStringList({u"body"_s});
    // A negative start is refused like a text that is no number, rather than wrapped round to a
    // huge position.
    QTest::newRow("negative") << u"<fallback xmlns='urn:xmpp:fallback:0'><body start='-1' end='5'/></fallback>"_s
                              << QString() << QStringList({u"body"_s});
    // Kept as read; readers of the text skip what does not lie within it.
    QTest::newRow("end-before-start") << u"<fallback xmlns='urn:xmpp:fallback:0'><subject start='9' end='2'/></fallback>"_s
                                      << QString() << QStringList({u"subject:9-2"_s});
    // The body in another namespace and the thread element are skipped, and the other two keep
    // their document order. The end, 4294967295, is the largest unsigned 32-bit number and must
    // survive unchanged.
    QTest::newRow("mixed")
        << u"<fallback xmlns='urn:xmpp:fallback:0' for='urn:example'>"
           "<subject/><body xmlns='urn:other'/><thread/><body start='1' end='4294967295'/></fallback>"_s
        << u"urn:example"_s << QStringList({u"subject"_s, u"body:1-4294967295"_s});
    // An element without children is still a fallback: fromDom returns a value whose list of
    // references is empty.
    QTest::newRow("empty") << u"<fallback xmlns='urn:xmpp:fallback:0'/>"_s << QString() << QStringList();
}

void tst_LoquoFallback::fromDom()
{
    QFETCH(QString, xml);
    QFETCH(QString, forNamespace);
    QFETCH(QStringList, references);

    const auto fallback = LoquoFallback::fromDom(xmlToDom(xml));
    // The optional must hold a value before it is dereferenced below; QVERIFY leaves the function
    // when it does not.
    QVERIFY(fallback);
    QCOMPARE(fallback->forNamespace(), forNamespace);
    QCOMPARE(describe(fallback->references()), references);
}

void tst_LoquoFallback::notAFallback_data()
{
    QTest::addColumn<QString>("xml");

    // The number at the end of the namespace is part of the match, so another version is refused
    // even though the element looks the same.
    QTest::newRow("other-namespace") << u"<fallback xmlns='urn:xmpp:fallback:1'><body/></fallback>"_s;
    // The right namespace is not enough either; the element's name has to match as well.
    QTest::newRow("other-name") << u"<body xmlns='urn:xmpp:fallback:0'/>"_s;
}

void tst_LoquoFallback::notAFallback()
{
    QFETCH(QString, xml);
    QVERIFY(!LoquoFallback::fromDom(xmlToDom(xml)));
}

void tst_LoquoFallback::toXml_data()
{
    QTest::addColumn<QString>("forNamespace");
    QTest::addColumn<QList<LoquoFallback::Reference>>("references");
    QTest::addColumn<QString>("xml");

    QTest::newRow("reply") << u"urn:xmpp:reply:0"_s
                           << QList<LoquoFallback::Reference>({{LoquoFallback::Body, LoquoFallback::Range {0, 33}}})
                           << u"<fallback xmlns=\"urn:xmpp:fallback:0\" for=\"urn:xmpp:reply:0\"><body start=\"0\" end=\"33\"/></fallback>"_s;
    // An empty namespace leaves out the "for" attribute instead of writing it empty, and
    // references without a range get no start or end.
    QTest::newRow("no-namespace") << QString()
                                  << QList<LoquoFallback::Reference>({{LoquoFallback::Subject, std::nullopt},
                                                                      {LoquoFallback::Body, std::nullopt}})
                                  << u"<fallback xmlns=\"urn:xmpp:fallback:0\"><subject/><body/></fallback>"_s;
    QTest::newRow("nothing") << QString() << QList<LoquoFallback::Reference>()
                             << u"<fallback xmlns=\"urn:xmpp:fallback:0\"/>"_s;
}

void tst_LoquoFallback::toXml()
{
    QFETCH(QString, forNamespace);
    QFETCH(QList<LoquoFallback::Reference>, references);
    QFETCH(QString, xml);

    const LoquoFallback fallback(forNamespace, references);
    // This is an exact comparison of text, so the order of attributes and children and the short
    // form of empty elements all count.
    QCOMPARE(writtenXml(fallback), xml);

    // Reads the expected text, which equals the written one once the comparison above has passed.
    // This closes the circle from object to XML and back.
    const auto reread = LoquoFallback::fromDom(xmlToDom(xml));
    QVERIFY(reread);
    QCOMPARE(reread->forNamespace(), forNamespace);
    QCOMPARE(describe(reread->references()), describe(references));
}

void tst_LoquoFallback::copies()
{
    LoquoFallback fallback(u"urn:a"_s, {{LoquoFallback::Body, std::nullopt}});
    // The copy is taken before the setters run. Whatever it shares with the original, changing the
    // original must not reach it.
    const auto copy = fallback;
    fallback.setForNamespace(u"urn:b"_s);
    fallback.setReferences({});
    QCOMPARE(copy.forNamespace(), u"urn:a"_s);
    QCOMPARE(copy.references().size(), 1);
    QCOMPARE(fallback.forNamespace(), u"urn:b"_s);
}

QTEST_GUILESS_MAIN(tst_LoquoFallback)
#include "tst_loquofallback.moc"
