// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquomessagereaction.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

// Checks how a reactions element is read into LoquoMessageReaction, written back and recognised.
// The table-driven tests come in pairs: Qt Test runs the _data slot first, then the slot of the
// same name once per row, which fetches the columns by their names. Reading and writing have
// separate tables because they are not symmetric: parsing yields a sorted list without
// repetitions, while setEmojis() keeps the list as given. The remaining tests cover parsing into
// an object that already holds texts, and the independence of copies.
class tst_LoquoMessageReaction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void parseMergesWithHeldTexts();
    void toXml_data();
    void toXml();
    void isMessageReaction_data();
    void isMessageReaction();
    void copies();
};

void tst_LoquoMessageReaction::parse_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("messageId");
    QTest::addColumn<QStringList>("emojis");

    // XEP-0444, with a repeated reaction: a set in code unit order (U+1F422 before U+1F44B).
    QTest::newRow("xep0444") << u"<reactions id='744f6e18-a57a-11e9-a656-4889e7820c76' xmlns='urn:xmpp:reactions:0'>"
                                "<reaction>\U0001F44B</reaction><reaction>\U0001F422</reaction><reaction>\U0001F44B</reaction>"
                                "</reactions>"_s
                             << u"744f6e18-a57a-11e9-a656-4889e7820c76"_s
                             << QStringList({u"\U0001F422"_s, u"\U0001F44B"_s});
    // The same rule with plain letters: b, a, b is read as a, b.
    QTest::newRow("sorted-unique") << u"<reactions xmlns='urn:xmpp:reactions:0' id='m'><reaction>b</reaction><reaction>a</reaction><reaction>b</reaction></reactions>"_s
                                   << u"m"_s << QStringList({u"a"_s, u"b"_s});
    // Neither the name nor the namespace of a child is checked. The empty reaction counts as an
    // empty text, which sorts before "x" although it comes second in the XML.
    QTest::newRow("any-child-counts") << u"<reactions xmlns='urn:xmpp:reactions:0' id='m'><emoji xmlns='urn:other'>x</emoji><reaction/></reactions>"_s
                                      << u"m"_s << QStringList({QString(), u"x"_s});
    // A missing id gives an empty message id, and no children give an empty list.
    QTest::newRow("no-id") << u"<reactions xmlns='urn:xmpp:reactions:0'/>"_s << QString() << QStringList();
}

void tst_LoquoMessageReaction::parse()
{
    QFETCH(QString, xml);
    QFETCH(QString, messageId);
    QFETCH(QStringList, emojis);

    const auto reaction = parsedFromXml<LoquoMessageReaction>(xml);
    QCOMPARE(reaction.messageId(), messageId);
    QCOMPARE(reaction.emojis(), emojis);
}

// parse() adds to the texts already held instead of replacing them: c, a from the setter and a, b
// from the XML end as a, b, c. Code that reuses an object for a second element therefore keeps the
// texts of the first.
void tst_LoquoMessageReaction::parseMergesWithHeldTexts()
{
    LoquoMessageReaction reaction;
    reaction.setEmojis({u"c"_s, u"a"_s});
    reaction.parse(xmlToDom(u"<reactions xmlns='urn:xmpp:reactions:0' id='m'><reaction>a</reaction><reaction>b</reaction></reactions>"_s));
    QCOMPARE(reaction.emojis(), QStringList({u"a"_s, u"b"_s, u"c"_s}));
}

void tst_LoquoMessageReaction::toXml_data()
{
    QTest::addColumn<QString>("messageId");
    QTest::addColumn<QStringList>("emojis");
    QTest::addColumn<QString>("xml");

    // Set texts are written as given, unsorted and with repetitions.
    QTest::newRow("as-set") << u"m1"_s << QStringList({u"b"_s, u"a"_s, u"b"_s})
                            << u"<reactions xmlns=\"urn:xmpp:reactions:0\" id=\"m1\"><reaction>b</reaction><reaction>a</reaction><reaction>b</reaction></reactions>"_s;
    // An empty text still produces an element, so the number of reactions written equals the
    // number of texts set.
    QTest::newRow("empty-text") << u"m1"_s << QStringList({QString()})
                                << u"<reactions xmlns=\"urn:xmpp:reactions:0\" id=\"m1\"><reaction/></reactions>"_s;
    // Removing all reactions: an empty element, and the id is always written.
    QTest::newRow("none") << QString() << QStringList()
                          << u"<reactions xmlns=\"urn:xmpp:reactions:0\" id=\"\"/>"_s;
}

void tst_LoquoMessageReaction::toXml()
{
    QFETCH(QString, messageId);
    QFETCH(QStringList, emojis);
    QFETCH(QString, xml);

    LoquoMessageReaction reaction;
    reaction.setMessageId(messageId);
    reaction.setEmojis(emojis);
    // Reading the list back before writing shows that the setter itself neither sorts nor removes
    // repetitions.
    QCOMPARE(reaction.emojis(), emojis);
    QCOMPARE(writtenXml(reaction), xml);
}

void tst_LoquoMessageReaction::isMessageReaction_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("isReaction");

    QTest::newRow("reactions") << u"<reactions xmlns='urn:xmpp:reactions:0'/>"_s << true;
    // The namespace must match in full, including the version at its end.
    QTest::newRow("other-namespace") << u"<reactions xmlns='urn:xmpp:reactions:1'/>"_s << false;
    // The child element shares the namespace, so only its tag name tells it apart from the
    // reactions element.
    QTest::newRow("reaction") << u"<reaction xmlns='urn:xmpp:reactions:0'/>"_s << false;
}

void tst_LoquoMessageReaction::isMessageReaction()
{
    QFETCH(QString, xml);
    QFETCH(bool, isReaction);
    QCOMPARE(LoquoMessageReaction::isMessageReaction(xmlToDom(xml)), isReaction);
}

void tst_LoquoMessageReaction::copies()
{
    LoquoMessageReaction reaction;
    reaction.setMessageId(u"a"_s);
    // The copy is taken between two changes, so it must keep "a" and no texts while the original
    // goes on to "b" and then "c".
    const auto copy = reaction;
    reaction.setMessageId(u"b"_s);
    // Parsing changes the object by another path than the setters, so it must leave the copy alone
    // as well.
    reaction.parse(xmlToDom(u"<reactions xmlns='urn:xmpp:reactions:0' id='c'><reaction>x</reaction></reactions>"_s));
    QCOMPARE(copy.messageId(), u"a"_s);
    QVERIFY(copy.emojis().isEmpty());
    QCOMPARE(reaction.messageId(), u"c"_s);
}

// Runs the tests without a GUI application. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_LoquoMessageReaction)
#include "tst_loquomessagereaction.moc"
