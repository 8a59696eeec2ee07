// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquouri.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Uri;

// Checks reading and writing of xmpp: URIs (XEP-0147). A text is parsed into a JID and a query,
// where the query is a std::any holding one struct per known action or a CustomQuery for the rest.
// Reading yields either the URI or an error, and the two helpers below unwrap the result and the
// query for the tests that expect success. Writing goes the other way, from setJid() and
// setQuery() to toString(). The macro on this line lets std::any serve as a test data column.
Q_DECLARE_METATYPE(std::any)

namespace {
// For texts that must parse. qFatal ends the whole test program, so inputs that are expected to
// fail go through fromString() directly, as errors() does.
LoquoUri parsedUri(const QString &text)
{
    auto result = LoquoUri::fromString(text);
    // fromString() returns a variant. get_if yields null when the variant holds the URI, so the
    // std::get further down cannot throw.
    if (const auto *error = std::get_if<LoquoError>(&result))
        qFatal("URI does not parse: %s", qPrintable(error->description));
    return std::get<LoquoUri>(std::move(result));
}

// Returns the query as T. any_cast needs the exact stored type and gives null for any other type
// or an empty query, and then the program ends.
template<typename T>
T queryOf(const LoquoUri &uri)
{
    const std::any query = uri.query();
    if (const auto *value = std::any_cast<T>(&query))
        return *value;
    // qFatal does not return, so this path needs no return value.
    qFatal("URI query has another type");
}
} // namespace

class tst_LoquoUri : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageQuery();
    void errors_data();
    void errors();
    void roundTrip_data();
    void roundTrip();
    void bareJid();
    void trustMessage();
    void customQuery();
    void writing_data();
    void writing();
    void specialCharacters();
};

// XEP-0147 (sending a message)
void tst_LoquoUri::messageQuery()
{
    // Semicolons separate the parameters and the first one names the action. Values are
    // percent-decoded: %20 becomes a space and %27 an apostrophe.
    const auto uri = parsedUri(u"xmpp:romeo@montague.net?message;subject=Test%20Message;body=Here%27s%20a%20test%20message"_s);
    QCOMPARE(uri.jid(), u"romeo@montague.net"_s);
    const auto message = queryOf<Message>(uri);
    QCOMPARE(message.subject, u"Test Message"_s);
    QCOMPARE(message.body, u"Here's a test message"_s);
    QVERIFY(message.thread.isEmpty());
    QVERIFY(message.id.isEmpty());
    QVERIFY(message.from.isEmpty());
    // The type is optional, so a missing one can be told apart from a type that was given.
    QVERIFY(!message.type);

    const auto typed = queryOf<Message>(parsedUri(u"xmpp:a@b?message;type=chat;body=hi"_s));
    QCOMPARE(typed.type, std::optional(LoquoMessage::Chat));
    // Type names are case-sensitive. An unknown one leaves the type unset and does not make the
    // whole URI fail.
    QVERIFY(!queryOf<Message>(parsedUri(u"xmpp:a@b?message;type=Chat"_s)).type);

    const auto empty = queryOf<Message>(parsedUri(u"xmpp:a@b?message"_s));
    QVERIFY(empty.subject.isEmpty() && empty.body.isEmpty() && !empty.type);
}

void tst_LoquoUri::errors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("description");

    QTest::newRow("http") << u"http://example.org/"_s << u"Wrong URI scheme (is 'http', must be xmpp)"_s;
    // Without a colon there is no scheme, so the message shows an empty name between the quotes.
    QTest::newRow("no-scheme") << u"romeo@montague.net"_s << u"Wrong URI scheme (is '', must be xmpp)"_s;
    QTest::newRow("mailto") << u"mailto:romeo@montague.net"_s << u"Wrong URI scheme (is 'mailto', must be xmpp)"_s;
    // The first parameter is the action and must be a bare key. "message=1" is refused even though
    // "message" is a known action.
    QTest::newRow("keyword-with-value")
        << u"xmpp:romeo@montague.net?message=1;body=x"_s
        << u"Invalid URI query: got key-value pair (instead of key only) for first query parameter."_s;
    // The bracket of the IPv6 host is never closed, so the text is no URI at all and gets its own
    // message.
    QTest::newRow("invalid") << u"xmpp://[::1"_s << u"Invalid URI"_s;
}

void tst_LoquoUri::errors()
{
    QFETCH(QString, text);
    QFETCH(QString, description);

    const auto result = LoquoUri::fromString(text);
    const auto *error = std::get_if<LoquoError>(&result);
    QVERIFY(error);
    QCOMPARE(error->description, description);
    // A parse error carries a description only, and its second field stays unset.
    QVERIFY(!error->error.has_value());
}

// URIs that are written back unchanged.
void tst_LoquoUri::roundTrip_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("bare") << u"xmpp:romeo@montague.net"_s;
    // XEP-0147 and the query action registry
    QTest::newRow("subscribe") << u"xmpp:romeo@montague.net?subscribe"_s;
    QTest::newRow("unsubscribe") << u"xmpp:romeo@montague.net?unsubscribe"_s;
    QTest::newRow("register") << u"xmpp:example.com?register"_s;
    QTest::newRow("unregister") << u"xmpp:example.com?unregister"_s;
    QTest::newRow("remove") << u"xmpp:romeo@montague.net?remove"_s;
    QTest::newRow("roster") << u"xmpp:romeo@montague.net?roster;name=Romeo%20Montague;group=Friends"_s;
    QTest::newRow("join") << u"xmpp:darkcave@chat.shakespeare.lit?join;password=cauldronburn"_s;
    QTest::newRow("invite") << u"xmpp:darkcave@chat.shakespeare.lit?invite;jid=hecate@shakespeare.lit;password=cauldronburn"_s;
    QTest::newRow("login") << u"xmpp:romeo@montague.net?login;password=R0m30"_s;
    QTest::newRow("command") << u"xmpp:montague.net?command;node=stats;action=execute"_s;
    // Parameters are written in a fixed order, not in the order they were read. This row lists
    // them in that order, otherwise the text would not come back unchanged.
    QTest::newRow("message-order") << u"xmpp:a@b?message;from=c@d;id=x1;type=chat;subject=s;body=b;thread=t"_s;
    QTest::newRow("trust-message")
        << u"xmpp:alice@example.org?trust-message;encryption=urn:xmpp:omemo:2;trust=623548d3835c6d33ef5cb680f7944ef381cf712bf23a0119dabe5c4f252cd02f;trust=d9f849b6b828309c5f2c8df4f38fd891887da5aaa24a22c50d52f69b4a80817e;distrust=b423f5088de9a924d51b31581723d850c7cc67d0a4fe6b267c3d301ff56d2413"_s;
    QTest::newRow("custom") << u"xmpp:pubsub.shakespeare.lit?pubsub;action=subscribe;node=princely_musings"_s;
    // A key without "=" and a key with an empty value are different parameters, and both forms
    // must survive the trip.
    QTest::newRow("custom-empty-values") << u"xmpp:a@b?x-custom;flag;empty=;value=1"_s;
    QTest::newRow("encoded-jid") << u"xmpp:ro%20meo@montague.net"_s;
}

void tst_LoquoUri::roundTrip()
{
    QFETCH(QString, text);
    QCOMPARE(parsedUri(text).toString(), text);
}

void tst_LoquoUri::bareJid()
{
    auto uri = parsedUri(u"xmpp:nasty%21@example.com"_s);
    // The JID is stored decoded, so %21 reads as an exclamation mark.
    QCOMPARE(uri.jid(), u"nasty!@example.com"_s);
    QVERIFY(!uri.query().has_value());

    // A bare "?" means no query.
    QVERIFY(!parsedUri(u"xmpp:a@b?"_s).query().has_value());

    // A default-made URI still writes its scheme.
    QCOMPARE(LoquoUri().toString(), u"xmpp:"_s);
}

void tst_LoquoUri::trustMessage()
{
    // The colons arrive as %3A and are decoded. The trust keys k1 and k2 are collected in order
    // although a distrust key stands between them.
    const auto query = queryOf<TrustMessage>(parsedUri(u"xmpp:a@b?trust-message;encryption=urn%3Axmpp%3Aomemo%3A2;trust=k1;distrust=k3;trust=k2"_s));
    QCOMPARE(query.encryption, u"urn:xmpp:omemo:2"_s);
    QCOMPARE(query.trust, (QList<QString> {u"k1"_s, u"k2"_s}));
    QCOMPARE(query.distrust, (QList<QString> {u"k3"_s}));

    LoquoUri uri;
    uri.setJid(u"a@b"_s);
    // The null entry between k1 and k2 is left out when writing, and all trust keys come before
    // the distrust keys whatever order they were read in.
    uri.setQuery(TrustMessage {u"urn:xmpp:omemo:2"_s, {u"k1"_s, QString(), u"k2"_s}, {u"k3"_s}});
    QCOMPARE(uri.toString(), u"xmpp:a@b?trust-message;encryption=urn:xmpp:omemo:2;trust=k1;trust=k2;distrust=k3"_s);
}

void tst_LoquoUri::customQuery()
{
    const auto query = queryOf<CustomQuery>(parsedUri(u"xmpp:a@b?x-custom;flag;empty=;value=a%20b"_s));
    QCOMPARE(query.query, u"x-custom"_s);
    QCOMPARE(query.parameters.size(), 3);
    QCOMPARE(query.parameters.at(0).first, u"flag"_s);
    // A null value means the key had no "=", while an empty but non-null value means "empty=".
    // Code that changes these strings has to keep the difference, or toString() would write the
    // wrong form.
    QVERIFY(query.parameters.at(0).second.isNull());
    QCOMPARE(query.parameters.at(1).first, u"empty"_s);
    QVERIFY(!query.parameters.at(1).second.isNull());
    QVERIFY(query.parameters.at(1).second.isEmpty());
    QCOMPARE(query.parameters.at(2).second, u"a b"_s);
}

void tst_LoquoUri::writing_data()
{
    QTest::addColumn<std::any>("query");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << std::any() << u"xmpp:a@b"_s;
    // A std::any of a type the writer does not know is treated like no query: no question mark and
    // no error.
    QTest::newRow("other-type") << std::any(42) << u"xmpp:a@b"_s;
    // A null node is left out, so no "node=" with nothing behind it appears.
    QTest::newRow("command-without-node") << std::any(Command {QString(), u"execute"_s}) << u"xmpp:a@b?command;action=execute"_s;
    QTest::newRow("message") << std::any(Message {u"Test Message"_s, u"Hi"_s, QString(), QString(), QString(), LoquoMessage::Chat})
                             << u"xmpp:a@b?message;type=chat;subject=Test%20Message;body=Hi"_s;
    // A query without parameters still writes its action name.
    QTest::newRow("roster-empty") << std::any(Roster {}) << u"xmpp:a@b?roster"_s;
    QTest::newRow("subscribe") << std::any(Subscribe {}) << u"xmpp:a@b?subscribe"_s;
}

void tst_LoquoUri::writing()
{
    QFETCH(std::any, query);
    QFETCH(QString, text);

    LoquoUri uri;
    uri.setJid(u"a@b"_s);
    // QFETCH made a local copy, so moving from it does not disturb the row.
    uri.setQuery(std::move(query));
    QCOMPARE(uri.toString(), text);
}

// Values that hold the query's own delimiters survive writing and reading.
void tst_LoquoUri::specialCharacters()
{
    LoquoUri uri;
    uri.setJid(u"juliet@example.com"_s);
    // The body holds a semicolon, an equals sign, an ampersand, a percent sign, a hash and a
    // question mark. Unencoded, ";b=c" would read as a further parameter and the hash would start
    // a fragment.
    uri.setQuery(Message {QString(), u"a;b=c & 100% é #?"_s, QString(), QString(), QString(), std::nullopt});
    const QString text = uri.toString();
    // Checks the text itself, so that a fault shared by writer and reader cannot cancel itself
    // out.
    QVERIFY2(!text.contains(u';' + u"b="_s), qPrintable(text));

    const auto back = parsedUri(text);
    QCOMPARE(back.jid(), u"juliet@example.com"_s);
    QCOMPARE(queryOf<Message>(back).body, u"a;b=c & 100% é #?"_s);
}

QTEST_GUILESS_MAIN(tst_LoquoUri)
#include "tst_loquouri.moc"
