// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoresultset.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

// Checks how result set queries and replies are read from XML, written to XML, and carried through
// both steps. Qt Test calls the slot ending in _data first and then runs the slot of the same name
// once per row, where QFETCH takes the columns by name. Expected XML is compared as text, so
// element order and self-closed tags matter. Unset numbers are -1, an absent string is null, and
// an empty but non-null string stands for an empty element. The tests share no state.
class tst_LoquoResultSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queryRoundTrip_data();
    void queryRoundTrip();
    void queryParse_data();
    void queryParse();
    void queryWrite_data();
    void queryWrite();
    void replyRoundTrip_data();
    void replyRoundTrip();
    void replyParse_data();
    void replyParse();
    void replyWrite();
    void foreignSetLeavesValues();
};

// The rows must already be in the form the writer produces, with max as the first child, because
// the test compares the output with the input character by character.
void tst_LoquoResultSet::queryRoundTrip_data()
{
    QTest::addColumn<QString>("xml");

    // XEP-0059 (limiting the number of items)
    QTest::newRow("max") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><max>10</max></set>"_s;
    // XEP-0059 (requesting the next page)
    QTest::newRow("after") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><max>10</max><after>peterpan@neverland.lit</after></set>"_s;
    // XEP-0059 (requesting the last page)
    QTest::newRow("last-page") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><max>10</max><before/></set>"_s;
    // XEP-0059 (jumping to a page)
    QTest::newRow("index") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><max>10</max><index>371</index></set>"_s;
    // XEP-0059 (asking for the count only)
    QTest::newRow("count-only") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><max>0</max></set>"_s;
}

void tst_LoquoResultSet::queryRoundTrip()
{
    QFETCH(QString, xml);
    const auto query = parsedFromXml<LoquoResultSetQuery>(xml);
    QVERIFY(!query.isNull());
    QCOMPARE(writtenXml(query), xml);
}

void tst_LoquoResultSet::queryParse_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("isNull");

    // An empty before element asks for the last page, so it must come out as an empty non-null
    // string and keep the query from being null.
    QTest::newRow("empty-before") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><before/></set>"_s
                                  << -1 << -1 << QString() << u""_s << false;
    // Text that is no number leaves max at -1, and with nothing else set the query counts as null.
    // A reply treats an unreadable count differently: it becomes 0.
    QTest::newRow("max-not-a-number") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><max>abc</max></set>"_s
                                      << -1 << -1 << QString() << QString() << true;
    // 99999999999 is above 2147483647, the largest 32-bit int, and is dropped like text instead of
    // being clamped.
    QTest::newRow("max-too-large") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><max>99999999999</max></set>"_s
                                   << -1 << -1 << QString() << QString() << true;
    QTest::newRow("in-parent") << u"<query xmlns=\"urn:xmpp:mam:2\"><set xmlns=\"http://jabber.org/protocol/rsm\"><max>5</max><index>2</index></set></query>"_s
                               << 5 << 2 << QString() << QString() << false;
    // The outer element is itself a set, so its max of 1 is used and the nested one with 2 is
    // ignored.
    QTest::newRow("own-tag-wins") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><max>1</max><set><max>2</max></set></set>"_s
                                  << 1 << -1 << QString() << QString() << false;
}

void tst_LoquoResultSet::queryParse()
{
    QFETCH(QString, xml);
    QFETCH(int, max);
    QFETCH(int, index);
    QFETCH(QString, after);
    QFETCH(QString, before);
    QFETCH(bool, isNull);

    const auto query = parsedFromXml<LoquoResultSetQuery>(xml);
    QCOMPARE(query.max(), max);
    QCOMPARE(query.index(), index);
    QCOMPARE(query.after(), after);
    // QString compares null and empty as equal, so absent and empty are told apart by this extra
    // isNull check.
    QCOMPARE(query.after().isNull(), after.isNull());
    QCOMPARE(query.before(), before);
    QCOMPARE(query.before().isNull(), before.isNull());
    QCOMPARE(query.isNull(), isNull);
}

void tst_LoquoResultSet::queryWrite_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("xml");

    QTest::newRow("nothing") << -1 << -1 << QString() << QString() << QString();
    QTest::newRow("max-only") << 10 << -1 << QString() << QString()
                              << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><max>10</max></set>"_s;
    QTest::newRow("empty-before") << -1 << -1 << QString() << u""_s
                                  << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><before/></set>"_s;
    // The test sets index before after and before, yet it is written last: the order of the output
    // does not follow the order of the setters.
    QTest::newRow("all") << 20 << 3 << u"a"_s << u"b"_s
                         << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><max>20</max><after>a</after><before>b</before><index>3</index></set>"_s;
    // Other negative values are never written, but they make the query non-null.
    QTest::newRow("negative-max") << -5 << -1 << QString() << QString()
                                  << u"<set xmlns=\"http://jabber.org/protocol/rsm\"/>"_s;
}

// Each row calls all four setters, so this also shows that passing -1 or a null string leaves the
// field out of the output.
void tst_LoquoResultSet::queryWrite()
{
    QFETCH(int, max);
    QFETCH(int, index);
    QFETCH(QString, after);
    QFETCH(QString, before);
    QFETCH(QString, xml);

    LoquoResultSetQuery query;
    query.setMax(max);
    query.setIndex(index);
    query.setAfter(after);
    query.setBefore(before);
    QCOMPARE(writtenXml(query), xml);
}

void tst_LoquoResultSet::replyRoundTrip_data()
{
    QTest::addColumn<QString>("xml");

    // XEP-0059 (returning a page)
    QTest::newRow("page") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><first index=\"0\">stpeter@jabber.org</first><last>peterpan@neverland.lit</last><count>800</count></set>"_s;
    // XEP-0059 (returning the count only)
    QTest::newRow("count-only") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><count>790</count></set>"_s;
    QTest::newRow("first-without-index") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><first>a</first><last>b</last></set>"_s;
}

void tst_LoquoResultSet::replyRoundTrip()
{
    QFETCH(QString, xml);
    const auto reply = parsedFromXml<LoquoResultSetReply>(xml);
    QVERIFY(!reply.isNull());
    QCOMPARE(writtenXml(reply), xml);
}

void tst_LoquoResultSet::replyParse_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    QTest::newRow("full") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><first index=\"5\">a</first><last>b</last><count>20</count></set>"_s
                          << 20 << 5 << u"a"_s << u"b"_s;
    // An absent count stays unset, so it is not written back as 0.
    QTest::newRow("no-count") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><first>a</first></set>"_s
                              << -1 << -1 << u"a"_s << QString();
    // An unreadable count gives 0 while an absent one gives -1, so code that reads a reply can
    // tell these two apart, but not an unreadable count from a real 0.
    QTest::newRow("count-not-a-number") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><count>many</count></set>"_s
                                        << 0 << -1 << QString() << QString();
    // The bad index attribute is dropped while the text of first is kept, and the empty last
    // element reads as an empty non-null string.
    QTest::newRow("index-not-a-number") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"><first index=\"x\">a</first><last/></set>"_s
                                        << -1 << -1 << u"a"_s << u""_s;
    QTest::newRow("empty") << u"<set xmlns=\"http://jabber.org/protocol/rsm\"/>"_s << -1 << -1 << QString() << QString();
}

// Each reply is compared field by field and then, unless null, written and read again; a null
// reply is skipped there because it writes no XML to read.
void tst_LoquoResultSet::replyParse()
{
    QFETCH(QString, xml);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QString, first);
    QFETCH(QString, last);

    const auto reply = parsedFromXml<LoquoResultSetReply>(xml);
    QCOMPARE(reply.count(), count);
    QCOMPARE(reply.index(), index);
    QCOMPARE(reply.first(), first);
    QCOMPARE(reply.first().isNull(), first.isNull());
    QCOMPARE(reply.last(), last);
    QCOMPARE(reply.last().isNull(), last.isNull());

    // Written back, nothing that was absent appears: in particular no count of 0.
    if (!reply.isNull())
        QCOMPARE(parsedFromXml<LoquoResultSetReply>(writtenXml(reply)).count(), count);
}

void tst_LoquoResultSet::replyWrite()
{
    LoquoResultSetReply reply;
    QVERIFY(reply.isNull());
    QCOMPARE(writtenXml(reply), QString());

    // The index is an attribute of first, so that element has to be written even though no first
    // value is set.
    reply.setIndex(3);
    QCOMPARE(writtenXml(reply), u"<set xmlns=\"http://jabber.org/protocol/rsm\"><first index=\"3\"></first></set>"_s);

    reply.setIndex(-1);
    reply.setLast(u""_s);
    // 0 is a real count and is written; -1 is the value that means unset.
    reply.setCount(0);
    QCOMPARE(writtenXml(reply), u"<set xmlns=\"http://jabber.org/protocol/rsm\"><last/><count>0</count></set>"_s);
}

// Reading XML without a matching set must leave an object as it was, so the starting values 7 and
// 9 differ from the 1 in the input.
void tst_LoquoResultSet::foreignSetLeavesValues()
{
    LoquoResultSetQuery query;
    query.setMax(7);
    query.parse(xmlToDom(u"<set xmlns=\"urn:other\"><max>1</max></set>"_s));
    QCOMPARE(query.max(), 7);
    query.parse(xmlToDom(u"<query xmlns=\"urn:xmpp:mam:2\"><x/></query>"_s));
    QCOMPARE(query.max(), 7);

    LoquoResultSetReply reply;
    reply.setCount(9);
    reply.parse(xmlToDom(u"<set xmlns=\"urn:other\"><count>1</count></set>"_s));
    QCOMPARE(reply.count(), 9);
}

// The guiless main creates a QCoreApplication, so no display is needed. The include after it is
// required because a class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(tst_LoquoResultSet)
#include "tst_loquoresultset.moc"
