// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquodialback.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using LoquoTest::parsedFromXml;
using LoquoTest::writtenXml;
using LoquoTest::xmlToDom;

namespace {

// The stream header declares the prefix; a test document has to declare it itself.
QString withPrefix(const QString &element)
{
    // The scan starts at 1, past the '<', and stops at the first blank, '/' or '>', so the
    // declaration lands right behind the tag name. For <db:result/> it stops at index 10 and gives
    // <db:result xmlns:db='jabber:server:dialback'/>; attributes already present stay behind the
    // insertion. An element without one of these three characters gets the declaration at its very
    // end.
    qsizetype end = 1;
    while (end < element.size() && element[end] != u' ' && element[end] != u'/' && element[end] != u'>')
        ++end;
    return QString(element).insert(end, u" xmlns:db='jabber:server:dialback'"_s);
}

} // namespace

// Tests the dialback element in memory, without a socket: its default state, its recognition from
// parsed XML, and reading and writing. The _data slots fill the table from which Qt Test runs the
// slot of the same name once per row.
class tst_LoquoDialback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void isDialback_data();
    void isDialback();
    void roundTrip_data();
    void roundTrip();
};

void tst_LoquoDialback::defaults()
{
    LoquoDialback dialback;
    QCOMPARE(dialback.command(), LoquoDialback::Result);
    QVERIFY(dialback.key().isEmpty());
    QVERIFY(dialback.type().isEmpty());
    QVERIFY(dialback.to().isEmpty());
    QVERIFY(dialback.from().isEmpty());
    QVERIFY(dialback.id().isEmpty());
    QVERIFY(!dialback.isXmppStanza());
    // Unset attributes and an empty key must leave no trace in the output, not even as empty
    // attributes.
    QCOMPARE(writtenXml(dialback), u"<db:result/>"_s);

    // Changing a copy must leave the source alone. This would fail if the two shared their data
    // and the setter did not detach first.
    auto copy = dialback;
    copy.setKey(u"k"_s);
    QVERIFY(dialback.key().isEmpty());
}

void tst_LoquoDialback::isDialback_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("expected");

    // The first two rows differ in how they bind the namespace, by prefix or as the default, and
    // both must match. The other rows get the tag, the namespace or both wrong, so a check of only
    // one of them would be noticed.
    QTest::newRow("result") << u"<db:result xmlns:db='jabber:server:dialback'/>"_s << true;
    QTest::newRow("verify") << u"<verify xmlns='jabber:server:dialback'/>"_s << true;
    QTest::newRow("other-tag") << u"<db:error xmlns:db='jabber:server:dialback'/>"_s << false;
    QTest::newRow("other-namespace") << u"<result xmlns='jabber:server'/>"_s << false;
    QTest::newRow("features-namespace") << u"<dialback xmlns='urn:xmpp:features:dialback'/>"_s << false;
}

void tst_LoquoDialback::isDialback()
{
    QFETCH(QString, xml);
    QFETCH(bool, expected);
    QCOMPARE(LoquoDialback::isDialback(xmlToDom(xml)), expected);
}

void tst_LoquoDialback::roundTrip_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<LoquoDialback::Command>("command");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("key");

    const auto key = u"b4835385f37fe2895af6c196b59097b16862406db80559900d96bf6fa7d23df3"_s;
    // The four steps of the exchange in XEP-0220, section 2.
    QTest::newRow("result-request")
        << u"<db:result to='target.tld' from='sender.tld'>%1</db:result>"_s.arg(key) << LoquoDialback::Result
        << QString() << u"target.tld"_s << u"sender.tld"_s << QString() << key;
    QTest::newRow("verify-request")
        << u"<db:verify id='417GAF25' to='sender.tld' from='target.tld'>%1</db:verify>"_s.arg(key)
        << LoquoDialback::Verify << u"417GAF25"_s << u"sender.tld"_s << u"target.tld"_s << QString() << key;
    // Answers carry a type and no key, so an empty key has to be written as a self-closing
    // element.
    QTest::newRow("verify-answer")
        << u"<db:verify id='417GAF25' to='target.tld' from='sender.tld' type='valid'/>"_s << LoquoDialback::Verify
        << u"417GAF25"_s << u"target.tld"_s << u"sender.tld"_s << u"valid"_s << QString();
    QTest::newRow("result-answer")
        << u"<db:result to='sender.tld' from='target.tld' type='invalid'/>"_s << LoquoDialback::Result << QString()
        << u"sender.tld"_s << u"target.tld"_s << u"invalid"_s << QString();
}

void tst_LoquoDialback::roundTrip()
{
    QFETCH(QString, xml);
    QFETCH(LoquoDialback::Command, command);
    QFETCH(QString, id);
    QFETCH(QString, to);
    QFETCH(QString, from);
    QFETCH(QString, type);
    QFETCH(QString, key);

    const auto dialback = parsedFromXml<LoquoDialback>(withPrefix(xml));
    QCOMPARE(dialback.command(), command);
    QCOMPARE(dialback.id(), id);
    QCOMPARE(dialback.to(), to);
    QCOMPARE(dialback.from(), from);
    QCOMPARE(dialback.type(), type);
    QCOMPARE(dialback.key(), key);

    // Written without a namespace declaration of its own, attributes as id, to, from, type.
    QCOMPARE(writtenXml(dialback), QString(xml).replace(u'\'', u'"'));

    // Since the parsed object's output was compared with the source text above, equal output here
    // shows that the setters lead to the same element as parsing.
    LoquoDialback built;
    built.setCommand(command);
    built.setId(id);
    built.setTo(to);
    built.setFrom(from);
    built.setType(type);
    built.setKey(key);
    QCOMPARE(writtenXml(built), writtenXml(dialback));
}

QTEST_GUILESS_MAIN(tst_LoquoDialback)
#include "tst_loquodialback.moc"
