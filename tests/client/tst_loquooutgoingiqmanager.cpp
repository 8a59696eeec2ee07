// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "connectiontesting.h"
#include "loquoiq.h"
#include "loquooutgoingiqmanager_p.h"
#include "loquopingiq.h"
#include "xmltesting.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using LoquoTest::ConnectionFixture;
using IqResult = LoquoOutgoingClient::IqResult;

namespace {

// The last IQ the server received, read as a DOM element.
QDomElement lastIq(const LoquoTest::LoopbackXmppServer &server)
{
    // Takes what follows the last "<iq" in all the data received so far, so it has to be called
    // before the client sends another IQ.
    return LoquoTest::xmlToDom(QString::fromUtf8(LoquoTest::afterLast(server.received(), "<iq")));
}

struct Request {
    std::optional<IqResult> result;

    void track(LoquoTask<IqResult> task, QObject *context)
    {
        task.then(context, [this](IqResult &&r) { result = std::move(r); });
    }
    // Empty both for a pending request and for a successful one. A test that needs to tell them
    // apart checks the result first.
    QString errorText() const
    {
        const auto *error = result ? std::get_if<LoquoError>(&*result) : nullptr;
        return error ? error->description : QString();
    }
};

} // namespace

class tst_LoquoOutgoingIqManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answerMatched_data();
    void answerMatched();
    void idsRepaired();
    void wrongSenderPassedOn();
    void cancelledWhenSessionEnds();
    void cancelledWhenDestroyed();
    void writeFailure();
    void registrationErrors();
};

void tst_LoquoOutgoingIqManager::answerMatched_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("answer"); // %1: the request's id
    // Empty: the answer element is the result.
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("condition");

    const QString romeo = u"romeo@montague.example/orchard"_s;
    // The result rows use -1 as the condition, since it is compared only when an error text is
    // given.
    QTest::newRow("result-from-addressee") << romeo << u"<iq type='result' id='%1' from='romeo@montague.example/orchard'/>"_s
                                           << QString() << -1;
    // An answer without a sender is accepted even though the request went to Romeo.
    QTest::newRow("result-without-from") << romeo << u"<iq type='result' id='%1'/>"_s << QString() << -1;
    // A request without an addressee goes to the own account, so the bare JID of the session is
    // the expected sender.
    QTest::newRow("own-account-without-to") << QString()
                                            << u"<iq type='result' id='%1' from='juliet@capulet.example'/>"_s
                                            << QString() << -1;
    QTest::newRow("error-with-element")
        << romeo
        << u"<iq type='error' id='%1' from='romeo@montague.example/orchard'><error type='cancel'>"
           "<service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
           "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Not here</text></error></iq>"_s
        << u"Not here"_s << int(LoquoStanza::Error::Condition::ServiceUnavailable);
    // Without an <error/> element the client still has to deliver a stanza error, with a fixed
    // text and an undefined condition in place of the absent values.
    QTest::newRow("error-without-element") << romeo
                                           << u"<iq type='error' id='%1' from='romeo@montague.example/orchard'/>"_s
                                           << u"IQ error"_s << int(LoquoStanza::Error::Condition::UndefinedCondition);
}

void tst_LoquoOutgoingIqManager::answerMatched()
{
    QFETCH(QString, to);
    QFETCH(QString, answer);
    QFETCH(QString, error);
    QFETCH(int, condition);

    ConnectionFixture fixture;
    QVERIFY(fixture.establishSession());
    // The spy starts after the session is established, so IQs exchanged during login don't count.
    QSignalSpy iqs(&fixture.client, &LoquoOutgoingClient::iqReceived);

    LoquoPingIq ping;
    ping.setTo(to);
    Request request;
    request.track(fixture.client.sendIq(std::move(ping)), this);
    // The request must have reached the server before its ID can be read from the received data.
    QVERIFY(fixture.server.waitForReceived("urn:xmpp:ping"));
    const QString id = lastIq(fixture.server).attribute(u"id"_s);
    QVERIFY(!id.isEmpty());
    QVERIFY(!request.result);

    // replace() changes the string in place, hence the copy. With the ID "x1" the answer goes out
    // with id='x1'.
    fixture.server.send(QString(answer).replace(u"%1"_s, id).toUtf8());
    QTRY_VERIFY(request.result);
    if (error.isEmpty()) {
        const auto element = std::get<QDomElement>(*request.result);
        QCOMPARE(element.attribute(u"id"_s), id);
        QCOMPARE(element.attribute(u"type"_s), u"result"_s);
    } else {
        const auto &loquoError = std::get<LoquoError>(*request.result);
        QCOMPARE(loquoError.description, error);
        const auto stanzaError = loquoError.value<LoquoStanza::Error>();
        QVERIFY(stanzaError);
        QCOMPARE(int(stanzaError->condition()), condition);
        // Holds for both error rows: one states the type, the other has no <error/> element and
        // gets Cancel as the default.
        QCOMPARE(stanzaError->type(), LoquoStanza::Error::Type::Cancel);
    }
    // A tracked answer goes nowhere else.
    QCOMPARE(iqs.size(), 0);
    // Completion releases the ID, so it could be used for a new request.
    QVERIFY(!fixture.client.iqManager().hasId(id));
}

void tst_LoquoOutgoingIqManager::idsRepaired()
{
    ConnectionFixture fixture;
    QVERIFY(fixture.establishSession());

    LoquoPingIq first;
    first.setTo(u"capulet.example"_s);
    first.setId(u"ping-1"_s);
    // The copies are made before the first ping is moved into sendIq. The three requests then
    // carry "ping-1", "ping-1" again and no ID.
    LoquoPingIq second = first;
    LoquoPingIq third = first;
    third.setId({});

    Request a, b, c;
    a.track(fixture.client.sendIq(std::move(first)), this);
    b.track(fixture.client.sendIq(std::move(second)), this);
    c.track(fixture.client.sendIq(std::move(third)), this);

    const auto warnings = fixture.logLines(LoquoLogger::WarningMessage);
    // The first request causes no warning. The second and the third are sent all the same, each
    // under a random ID, and the log can be compared at once because the warnings are written
    // within sendIq.
    QCOMPARE(warnings,
             (QStringList { u"Loquo: sendIq() error:The IQ's ID (\"ping-1\") is already in use. Using random ID."_s,
                            u"Loquo: sendIq() error: ID is empty. Using random ID."_s }));
    QVERIFY(fixture.client.iqManager().hasId(u"ping-1"_s));

    // The answer to the first request completes only it.
    fixture.server.send("<iq type='result' id='ping-1' from='capulet.example'/>");
    QTRY_VERIFY(a.result);
    // If the duplicate had kept its ID, this answer would be ambiguous. With a random one it stays
    // open, as does the third request.
    QVERIFY(!b.result);
    QVERIFY(!c.result);
}

void tst_LoquoOutgoingIqManager::wrongSenderPassedOn()
{
    ConnectionFixture fixture;
    QVERIFY(fixture.establishSession());
    QSignalSpy iqs(&fixture.client, &LoquoOutgoingClient::iqReceived);

    // Sent to the own account: the server's domain is not the expected sender.
    LoquoPingIq ping;
    ping.setId(u"p1"_s);
    Request request;
    request.track(fixture.client.sendIq(std::move(ping)), this);
    fixture.server.send("<iq type='result' id='p1' from='capulet.example'/>");
    // The unmatched answer is emitted as an ordinary IQ, so its arrival can be awaited here before
    // checking that the request is untouched.
    QTRY_COMPARE(iqs.size(), 1);
    QVERIFY(!request.result);
    QCOMPARE(fixture.logLines(LoquoLogger::WarningMessage),
             QStringList { u"Ignored received IQ response to request 'p1' because of wrong sender 'capulet.example' "
                           "instead of expected sender 'juliet@capulet.example'"_s });
    // A wrong sender must not use up the request, or the real answer below would find nothing to
    // complete.
    QVERIFY(fixture.client.iqManager().hasId(u"p1"_s));

    fixture.server.send("<iq type='result' id='p1' from='juliet@capulet.example'/>");
    QTRY_VERIFY(request.result);
    QVERIFY(std::holds_alternative<QDomElement>(*request.result));
    // Still one: the matching answer went to the request and was not emitted as well.
    QCOMPARE(iqs.size(), 1);
}

void tst_LoquoOutgoingIqManager::cancelledWhenSessionEnds()
{
    ConnectionFixture fixture;
    QVERIFY(fixture.establishSession());
    LoquoPingIq ping;
    ping.setTo(u"romeo@montague.example/orchard"_s);
    Request request;
    request.track(fixture.client.sendIq(std::move(ping)), this);
    // Makes sure the request was really written. The error is then due to the end of the session
    // and not to a failed write, which has another error value, as writeFailure shows.
    QVERIFY(fixture.server.waitForReceived("urn:xmpp:ping"));

    fixture.client.disconnectFromHost();
    QTRY_VERIFY(request.result);
    QCOMPARE(request.errorText(), u"IQ has been cancelled."_s);
    QCOMPARE(std::get<LoquoError>(*request.result).value<Loquo::SendError>(), Loquo::SendError::Disconnected);
}

void tst_LoquoOutgoingIqManager::cancelledWhenDestroyed()
{
    // Declared outside the block so that it outlives the fixture, whose destruction writes the
    // result into it.
    Request request;
    {
        ConnectionFixture fixture;
        QVERIFY(fixture.establishSession());
        LoquoPingIq ping;
        ping.setTo(u"capulet.example"_s);
        request.track(fixture.client.sendIq(std::move(ping)), this);
        QVERIFY(!request.result);
    }
    // Checked without polling: the request has to be ended during the destruction itself, as no
    // client is left to do it later.
    QVERIFY(request.result);
    QCOMPARE(request.errorText(), u"IQ has been cancelled."_s);
}

void tst_LoquoOutgoingIqManager::writeFailure()
{
    // Not connected, no stream management: the request ends at once with the write error.
    ConnectionFixture fixture;
    LoquoPingIq ping;
    ping.setTo(u"capulet.example"_s);
    Request request;
    request.track(fixture.client.sendIq(std::move(ping)), this);
    // The result is there as soon as sendIq returns and the task is tracked. No event loop runs in
    // between.
    QVERIFY(request.result);
    QCOMPARE(request.errorText(), u"Couldn't write data to socket. No stream management enabled."_s);
    QCOMPARE(std::get<LoquoError>(*request.result).value<Loquo::SendError>(), Loquo::SendError::SocketWriteError);
}

void tst_LoquoOutgoingIqManager::registrationErrors()
{
    ConnectionFixture fixture;
    // The tracker is used directly. start() registers an ID with its expected sender, and these
    // cases need no connection.
    auto &tracker = fixture.client.iqManager();
    Request empty, noSender, duplicate;
    empty.track(tracker.start({}, u"capulet.example"_s), this);
    noSender.track(tracker.start(u"a"_s, {}), this);
    // Kept as a task, so its state can be queried while "b" is occupied. The next call fails for
    // that reason only, since its arguments are otherwise valid.
    auto pending = tracker.start(u"b"_s, u"capulet.example"_s);
    duplicate.track(tracker.start(u"b"_s, u"capulet.example"_s), this);

    QCOMPARE(empty.errorText(), u"Invalid IQ id: empty or in use."_s);
    QCOMPARE(noSender.errorText(), u"The 'to' address must be set so the stream can match the response."_s);
    QCOMPARE(duplicate.errorText(), u"Invalid IQ id: empty or in use."_s);
    QVERIFY(!pending.isFinished());
    QVERIFY(tracker.hasId(u"b"_s));
    // An ID is valid for a new request only if it is not empty and not in use, so "b" is known and
    // invalid at the same time.
    QVERIFY(!tracker.isIdValid(u"b"_s));
    // A refused registration leaves no entry behind. Otherwise "a" would stay occupied by a
    // request that has already failed.
    QVERIFY(!tracker.hasId(u"a"_s));

    // Ends the open request at once and frees its ID; the task is finished when the call returns.
    tracker.cancelAll();
    QVERIFY(pending.isFinished());
    QVERIFY(!tracker.hasId(u"b"_s));
}

QTEST_GUILESS_MAIN(tst_LoquoOutgoingIqManager)
#include "tst_loquooutgoingiqmanager.moc"
