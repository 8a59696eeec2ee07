// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoiq.h"
#include "xmltesting.h"

#include <QtTest/QTest>

#include <set>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace LoquoTest;
using Error = LoquoStanza::Error;

// Exercises an IQ stanza as a value: how ids are generated, how attributes and children are read
// and written, and how copies separate. Generated ids draw on a static counter shared by the whole
// process, so tests either compare ids relative to each other or set a fixed id before comparing
// text. The parsing tests go from text to DOM to object, and the round trips write the object
// again and compare exact strings. That pins the child order, with kept extensions ahead of the
// error, as well as the order of attributes.
class tst_LoquoIq : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshIds();
    void idsDistinctAcrossThreads();
    void parseType_data();
    void parseType();
    void writeAttributes();
    void copiesDetach();
    void payloadBeforeError();
    void keepsUnknownChildren();
    void errorAnswerRoundTrip_data();
    void errorAnswerRoundTrip();
    void langAndAddressesNotWritten();
};

void tst_LoquoIq::freshIds()
{
    const LoquoIq first;
    const LoquoIq second(LoquoIq::Type::Set);
    QVERIFY(first.id().startsWith(u"loquo"));
    // Skips the five letters of "loquo" and reads the rest as a number, so "loquo7" gives 7. A
    // suffix that isn't a number would give 0 for both stanzas and fail the comparison below.
    const auto number = [](const LoquoIq &iq) { return iq.id().mid(5).toUInt(); };
    // Holds only because the two stanzas are constructed back to back; another stanza built
    // between them would take the number in the middle.
    QCOMPARE(number(second), number(first) + 1);
    QCOMPARE(first.type(), LoquoIq::Type::Get);
    QCOMPARE(second.type(), LoquoIq::Type::Set);
    QVERIFY(first.from().isEmpty());
    QVERIFY(first.to().isEmpty());

    // Ids come from one process-wide counter, whatever stanza class consumes them.
    LoquoIq parsed;
    // Read after the stanza above is constructed, because the constructor itself draws an id. From
    // here on, parsing an element that brings its own id must leave the counter untouched.
    const auto before = LoquoStanza::s_uniqeIdNo;
    parsed.parse(xmlToDom(u"<iq id=\"abc\" type=\"result\"/>"_s));
    QCOMPARE(parsed.id(), u"abc"_s);
    QCOMPARE(LoquoStanza::s_uniqeIdNo, before);
}

void tst_LoquoIq::idsDistinctAcrossThreads()
{
    constexpr int threadCount = 4;
    constexpr int perThread = 2000;
    // Sized in full before any thread starts. Each thread then appends to its own inner vector,
    // and the outer one never reallocates under the references they hold, so the lists need no
    // lock and the id counter is what the threads contend for.
    std::vector<std::vector<QString>> ids(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // The reference to ids[i] is bound while the closure is created, in this thread. Capturing
        // i by reference would let a thread read it after the loop has moved on.
        threads.emplace_back([&list = ids[i]] {
            for (int n = 0; n < perThread; ++n)
                list.push_back(LoquoIq().id());
        });
    }
    // Joining makes the lists complete and visible to this thread before they are read; destroying
    // a thread that is still joinable would also terminate the program.
    for (auto &thread : threads)
        thread.join();

    // A set drops repeats, so its size counts the distinct ids: 4 threads times 2000 make 8000,
    // and a single id handed out twice would leave 7999.
    std::set<QString> distinct;
    for (const auto &list : ids)
        distinct.insert(list.begin(), list.end());
    QCOMPARE(distinct.size(), std::size_t(threadCount * perThread));
}

void tst_LoquoIq::parseType_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<LoquoIq::Type>("type");

    QTest::newRow("get") << u"<iq type=\"get\"/>"_s << LoquoIq::Type::Get;
    QTest::newRow("set") << u"<iq type=\"set\"/>"_s << LoquoIq::Type::Set;
    QTest::newRow("result") << u"<iq type=\"result\"/>"_s << LoquoIq::Type::Result;
    QTest::newRow("error") << u"<iq type=\"error\"/>"_s << LoquoIq::Type::Error;
    // From here on the rows show the fallback: a type that is missing, empty, in the wrong case or
    // not an IQ type reads as Get and isn't reported as an error.
    QTest::newRow("missing") << u"<iq/>"_s << LoquoIq::Type::Get;
    QTest::newRow("empty") << u"<iq type=\"\"/>"_s << LoquoIq::Type::Get;
    QTest::newRow("capitals") << u"<iq type=\"SET\"/>"_s << LoquoIq::Type::Get;
    QTest::newRow("unknown") << u"<iq type=\"normal\"/>"_s << LoquoIq::Type::Get;
}

void tst_LoquoIq::parseType()
{
    QFETCH(QString, xml);
    QFETCH(LoquoIq::Type, type);

    // Starts from Result so that the fallback rows prove parse() assigns Get; a type left over
    // from construction would show.
    LoquoIq iq(LoquoIq::Type::Result);
    iq.parse(xmlToDom(xml));
    QCOMPARE(iq.type(), type);
}

void tst_LoquoIq::writeAttributes()
{
    LoquoIq iq(LoquoIq::Type::Result);
    // The generated id depends on how many stanzas were built before, so a fixed one is needed for
    // a string comparison.
    iq.setId(u"r1"_s);
    QCOMPARE(writtenXml(iq), u"<iq id=\"r1\" type=\"result\"/>"_s);

    // Set in the order from, to, yet written as id, to, from, type: the writer fixes the order,
    // not the calls.
    iq.setFrom(u"juliet@example.com/balcony"_s);
    iq.setTo(u"example.com"_s);
    QCOMPARE(writtenXml(iq), u"<iq id=\"r1\" to=\"example.com\" from=\"juliet@example.com/balcony\" type=\"result\"/>"_s);

    // A null id removes the attribute altogether, with neither id="" nor a newly generated value
    // in its place. Empty addresses were left out in the same way in the first comparison.
    iq.setId(QString());
    iq.setType(LoquoIq::Type::Set);
    QCOMPARE(writtenXml(iq), u"<iq to=\"example.com\" from=\"juliet@example.com/balcony\" type=\"set\"/>"_s);
}

void tst_LoquoIq::copiesDetach()
{
    LoquoIq iq(LoquoIq::Type::Get);
    // Copying keeps the id and doesn't draw a new one, so both objects stand for the same stanza
    // until a setter is called.
    LoquoIq copy = iq;
    QCOMPARE(copy.id(), iq.id());
    // Changes made through the copy must not reach the source, which is still a Get without a
    // recipient afterwards.
    copy.setType(LoquoIq::Type::Result);
    copy.setTo(u"example.com"_s);
    QCOMPARE(iq.type(), LoquoIq::Type::Get);
    QVERIFY(iq.to().isEmpty());

    // Built with its own type and id so that the assignment has something to replace; both must
    // come from the copy, whose id is still that of the first stanza.
    LoquoIq assigned(LoquoIq::Type::Set);
    assigned = copy;
    QCOMPARE(assigned.type(), LoquoIq::Type::Result);
    QCOMPARE(assigned.id(), iq.id());
}

void tst_LoquoIq::payloadBeforeError()
{
    LoquoIq iq(LoquoIq::Type::Error);
    iq.setId(u"e1"_s);
    // The payload is given as a generic element and must be written ahead of the error child. The
    // error has no text set, so no text element appears inside it.
    iq.setExtensions({ LoquoElement(xmlToDom(u"<query xmlns=\"jabber:iq:version\"/>"_s)) });
    iq.setError(Error(Error::Type::Cancel, Error::Condition::ServiceUnavailable));
    QCOMPARE(writtenXml(iq),
             u"<iq id=\"e1\" type=\"error\"><query xmlns=\"jabber:iq:version\"/>"
             "<error type=\"cancel\"><service-unavailable xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error></iq>"_s);
}

void tst_LoquoIq::keepsUnknownChildren()
{
    // Two children with different namespaces, an attribute, character data and a nested element
    // cover what a generic element has to carry. Both the content and the order of the siblings
    // must survive.
    const QString xml = u"<iq id=\"u1\" type=\"set\"><first xmlns=\"urn:example:a\" x=\"1\">text</first>"
                        "<second xmlns=\"urn:example:b\"><inner/></second></iq>"_s;
    const auto iq = parsedFromXml<LoquoIq>(xml);
    QCOMPARE(iq.extensions().size(), 2);
    QCOMPARE(writtenXml(iq), xml);
    // Without an error child the optional stays empty, so callers can tell "no error" from an
    // error with default values.
    QVERIFY(!iq.errorOptional());
}

// Error answers of RFC 6120 section 8.3, read as a plain IQ and written again. The request's
// payload, when the answer carries it, is kept; the error is read once and written once.
void tst_LoquoIq::errorAnswerRoundTrip_data()
{
    // An empty "expected" means that the output must equal the input; only a row that loses
    // something on the way fills it in.
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("condition");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("redirectionUri");

    // Inserted for %1 in the rows below. One arg() call replaces every occurrence of the marker,
    // so a row may use it for both the condition and the text element.
    const QString ns = u"xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\""_s;

    QTest::newRow("bad-request")
        << u"<iq id=\"zj3v142b\" to=\"juliet@im.example.com/balcony\" from=\"im.example.com\" type=\"error\"><error type=\"modify\"><bad-request %1/></error></iq>"_s.arg(ns)
        << QString() << int(Error::Condition::BadRequest) << QString() << QString();
    QTest::newRow("conflict") << u"<iq id=\"wy2xa82b4\" type=\"error\"><error type=\"modify\"><conflict %1/></error></iq>"_s.arg(ns)
                              << QString() << int(Error::Condition::Conflict) << QString() << QString();
    // The address inside the condition element is read as the redirection URI, not as the error
    // text. The "by" attribute has no column of its own; the final string comparison checks that
    // it is kept, ahead of "type".
    QTest::newRow("gone")
        << u"<iq id=\"sj2b371v\" to=\"juliet@im.example.com/churchyard\" from=\"romeo@example.net\" type=\"error\"><error by=\"example.net\" type=\"cancel\">"
           "<gone %1>xmpp:romeo@afterlife.example.net</gone></error></iq>"_s.arg(ns)
        << QString() << int(Error::Condition::Gone) << QString() << u"xmpp:romeo@afterlife.example.net"_s;
    QTest::newRow("redirect")
        << u"<iq id=\"9u2bax16\" to=\"juliet@im.example.com/balcony\" from=\"characters@muc.example.com\" type=\"error\"><error type=\"modify\">"
           "<redirect %1>xmpp:characters@conference.example.org</redirect></error></iq>"_s.arg(ns)
        << QString() << int(Error::Condition::Redirect) << QString() << u"xmpp:characters@conference.example.org"_s;
    // The language of the text likewise has no column, so losing xml:lang would show up only in
    // the written string.
    QTest::newRow("text-with-lang")
        << u"<iq id=\"ixc3v1b9\" type=\"error\"><error type=\"cancel\"><service-unavailable %1/>"
           "<text %1 xml:lang=\"en\">[ ... application-specific information ... ]</text></error></iq>"_s.arg(ns)
        << QString() << int(Error::Condition::ServiceUnavailable) << u"[ ... application-specific information ... ]"_s << QString();
    // The payload stands before the error, as the writer places it; with the two swapped, the
    // output could not equal the input.
    QTest::newRow("with-request-payload")
        << u"<iq id=\"kj4vz31m\" to=\"romeo@example.net/foo\" from=\"pubsub.example.com\" type=\"error\"><pubsub xmlns=\"http://jabber.org/protocol/pubsub\"><subscriptions/></pubsub>"
           "<error type=\"wait\"><resource-constraint %1/></error></iq>"_s.arg(ns)
        << QString() << int(Error::Condition::ResourceConstraint) << QString() << QString();
    // An application-specific condition is not kept.
    QTest::newRow("application-condition-dropped")
        << u"<iq id=\"9u2bax16\" to=\"romeo@example.net/foo\" from=\"pubsub.example.com\" type=\"error\"><error type=\"cancel\"><feature-not-implemented %1/>"
           "<unsupported xmlns=\"http://jabber.org/protocol/pubsub#errors\" feature=\"retrieve-subscriptions\"/></error></iq>"_s.arg(ns)
        << u"<iq id=\"9u2bax16\" to=\"romeo@example.net/foo\" from=\"pubsub.example.com\" type=\"error\"><error type=\"cancel\"><feature-not-implemented %1/>"
           "</error></iq>"_s.arg(ns)
        << int(Error::Condition::FeatureNotImplemented) << QString() << QString();
}

void tst_LoquoIq::errorAnswerRoundTrip()
{
    QFETCH(QString, xml);
    QFETCH(QString, expected);
    QFETCH(int, condition);
    QFETCH(QString, text);
    QFETCH(QString, redirectionUri);

    const auto iq = parsedFromXml<LoquoIq>(xml);
    QCOMPARE(iq.type(), LoquoIq::Type::Error);
    // Checked first, so that the comparisons below describe an error that was really parsed.
    QVERIFY(iq.errorOptional());
    QCOMPARE(int(iq.error().condition()), condition);
    QCOMPARE(iq.error().text(), text);
    QCOMPARE(iq.error().redirectionUri(), redirectionUri);
    // The error child must not also be kept as an extension, or it would be written twice. In the
    // row with a request payload the loop still sees the pubsub element.
    for (const auto &extension : iq.extensions())
        QVERIFY(extension.tagName() != u"error");
    QCOMPARE(writtenXml(iq), expected.isEmpty() ? xml : expected);
}

void tst_LoquoIq::langAndAddressesNotWritten()
{
    const auto iq = parsedFromXml<LoquoIq>(
        u"<iq id=\"a1\" type=\"get\" xml:lang=\"de\"><addresses xmlns=\"http://jabber.org/protocol/address\">"
        "<address type=\"to\" jid=\"a@b\"/></addresses></iq>"_s);
    // The language is available after parsing, but the output below has no xml:lang, so a round
    // trip loses it.
    QCOMPARE(iq.lang(), u"de"_s);
    QCOMPARE(iq.extendedAddresses().size(), 1);
    // The addresses element comes back only as a kept child, not from the address list.
    QCOMPARE(writtenXml(iq),
             u"<iq id=\"a1\" type=\"get\"><addresses xmlns=\"http://jabber.org/protocol/address\"><address jid=\"a@b\" type=\"to\"/></addresses></iq>"_s);
}

QTEST_GUILESS_MAIN(tst_LoquoIq)
#include "tst_loquoiq.moc"
