// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquobindmanager_p.h"
#include "loquoxmppsocket_p.h"
#include "recordingsocket.h"
#include "xmltesting.h"

#include <QtCore/QCryptographicHash>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::RecordingSocket;
using LoquoTest::xmlToDom;

namespace {

// Checks resource binding and the older jabber:iq:auth login without a network. Each test builds a
// manager on a RecordingSocket, reads the request it sent, passes a handwritten answer to
// handleElement() and compares both the returned status and the result given to the continuation.
// Continuations are expected to have run by the time handleElement() returns, so no test waits on
// an event loop. The helper here inserts its content as raw XML inside the bind element, which
// some rows use to shape the whole answer.
QString bindAnswer(const QString &id, const QString &type, const QString &content)
{
    return u"<iq xmlns='jabber:client' id='%1' type='%2'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>%3</bind></iq>"_s
        .arg(id, type, content);
}

} // namespace

// Slots ending in _data supply the rows for the slot they are named after. Sockets and managers
// are locals of the test body, so no request or id carries over from one row to the next.
class tst_LoquoBindManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bindRequest();
    void bindAnswer_data();
    void bindAnswer();
    void bindAnswerWithOtherId();
    void nonSaslOptions_data();
    void nonSaslOptions();
    void nonSaslAuthentication_data();
    void nonSaslAuthentication();
    void nonSaslStaysHandlerForAuthAnswer();
};

void tst_LoquoBindManager::bindRequest()
{
    // Declared before the manager, which is built on it, so that it is destroyed after it.
    RecordingSocket socket;
    BindManager manager(socket);
    manager.bindAddress(u"balcony"_s);
    QCOMPARE(socket.sent.size(), 1);
    const auto iq = socket.last();
    QCOMPARE(iq.tagName(), u"iq"_s);
    QCOMPARE(iq.attribute(u"type"_s), u"set"_s);
    // The manager picks the id itself, so only its presence can be checked here.
    QVERIFY(!iq.attribute(u"id"_s).isEmpty());
    QCOMPARE(iq.firstChildElement(u"bind"_s).firstChildElement(u"resource"_s).text(), u"balcony"_s);
}

void tst_LoquoBindManager::bindAnswer_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("bound"); // user, domain, resource
    // At most one of bound and protocolError is filled in a row. When both are empty, the test
    // compares the stanza error condition instead.
    QTest::addColumn<QString>("protocolError");
    // Kept as an int so that -1 can mark the rows in which no stanza error is expected.
    QTest::addColumn<int>("stanzaErrorCondition");

    QTest::newRow("full-jid") << u"result"_s << u"<jid>juliet@im.example.com/4db06f06-1ea4</jid>"_s
                              << QStringList { u"juliet"_s, u"im.example.com"_s, u"4db06f06-1ea4"_s } << QString()
                              << -1;
    // Only the first slash separates the resource, so "a/b" has to come through whole.
    QTest::newRow("slash-in-resource") << u"result"_s << u"<jid>juliet@im.example.com/a/b</jid>"_s
                                       << QStringList { u"juliet"_s, u"im.example.com"_s, u"a/b"_s } << QString()
                                       << -1;
    // A bare JID is refused as a bind result because it lacks the resource; the next row lacks the
    // user part and gets the same message.
    QTest::newRow("bare-jid") << u"result"_s << u"<jid>juliet@im.example.com</jid>"_s << QStringList()
                              << u"Bind IQ received with invalid JID"_s << -1;
    QTest::newRow("no-local-part") << u"result"_s << u"<jid>im.example.com/balcony</jid>"_s << QStringList()
                                   << u"Bind IQ received with invalid JID"_s << -1;
    // Empty content leaves an empty bind element in the answer, which is reported differently from
    // a JID that is present but incomplete.
    QTest::newRow("no-jid") << u"result"_s << QString() << QStringList()
                            << u"Server did not return JID upon resource binding."_s << -1;
    // The content closes the helper's bind element, adds the error as its sibling and opens a
    // second bind for the helper's own end tag to close. The answer stays well-formed, with the
    // error directly under the iq.
    QTest::newRow("error") << u"error"_s
                           << u"</bind><error type='cancel'><conflict xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"_s
                           << QStringList() << QString() << int(LoquoStanza::Error::Condition::Conflict);
    // RFC 6120 section 7.6.2.1: the error answer carries no bind element.
    QTest::newRow("error-without-bind") << u"error"_s << QString() << QStringList() << QString()
                                        << int(LoquoStanza::Error::Condition::NotAllowed);
}

void tst_LoquoBindManager::bindAnswer()
{
    QFETCH(QString, type);
    QFETCH(QString, content);
    QFETCH(QStringList, bound);
    QFETCH(QString, protocolError);
    QFETCH(int, stanzaErrorCondition);

    RecordingSocket socket;
    BindManager manager(socket);
    std::optional<BindManager::Result> result;
    // The result stays unset until the continuation runs, which lets the test tell "not answered"
    // from any real outcome.
    manager.bindAddress({}).then(this, [&](BindManager::Result &&r) { result = std::move(r); });
    // Answers are matched by id, so the generated one is read back from the recorded request.
    const QString id = socket.last().attribute(u"id"_s);

    // Only an error with empty content takes the form without bind; the "no-jid" row is empty too,
    // but its type is result. The leading :: selects the free helper, since the plain name would
    // find this test slot.
    const QString answer = content.isEmpty() && type == u"error"
        ? u"<iq xmlns='jabber:client' id='%1' type='error'><error type='cancel'><not-allowed xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"_s.arg(id)
        : ::bindAnswer(id, type, content);
    QCOMPARE(manager.handleElement(xmlToDom(answer)), HandleElementResult::Finished);
    QVERIFY(result);
    // The filled column decides which alternative of the result is expected. If it holds another
    // one, std::get throws and the row fails.
    if (!bound.isEmpty()) {
        const auto &address = std::get<BoundAddress>(*result);
        QCOMPARE((QStringList { address.user, address.domain, address.resource }), bound);
    } else if (!protocolError.isEmpty()) {
        QCOMPARE(std::get<ProtocolError>(*result).text, protocolError);
    } else {
        QCOMPARE(int(std::get<LoquoStanza::Error>(*result).condition()), stanzaErrorCondition);
    }
    // One answer per request.
    QCOMPARE(manager.handleElement(xmlToDom(answer)), HandleElementResult::Rejected);
}

void tst_LoquoBindManager::bindAnswerWithOtherId()
{
    RecordingSocket socket;
    BindManager manager(socket);
    std::optional<BindManager::Result> result;
    manager.bindAddress({}).then(this, [&](BindManager::Result &&r) { result = std::move(r); });
    // Relies on "other" differing from the id the manager generated. The JID is complete, so the
    // id is the reason for the rejection.
    QCOMPARE(manager.handleElement(xmlToDom(::bindAnswer(u"other"_s, u"result"_s, u"<jid>a@b/c</jid>"_s))),
             HandleElementResult::Rejected);
    QCOMPARE(manager.handleElement(xmlToDom(u"<message xmlns='jabber:client'/>"_s)), HandleElementResult::Rejected);
    // Neither rejected element may complete the pending request.
    QVERIFY(!result);
}

void tst_LoquoBindManager::nonSaslOptions_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<bool>("digest");
    QTest::addColumn<QString>("error");

    // The id "x" is fixed rather than copied from the request, so these rows expect the options
    // answer to be taken without a matching id.
    QTest::newRow("both")
        << u"<iq xmlns='jabber:client' type='result' id='x'><query xmlns='jabber:iq:auth'><username/><password/><digest/><resource/></query></iq>"_s
        << true << true << QString();
    // Leaving out the password element is what turns the plain option off.
    QTest::newRow("digest-only")
        << u"<iq xmlns='jabber:client' type='result' id='x'><query xmlns='jabber:iq:auth'><username/><digest/><resource/></query></iq>"_s
        << false << true << QString();
    // The text inside the error is expected back as the description; the two flags are not
    // compared in this row.
    QTest::newRow("refused")
        << u"<iq xmlns='jabber:client' type='error' id='x'><error type='cancel'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>No thanks</text></error></iq>"_s
        << false << false << u"No thanks"_s;
}

void tst_LoquoBindManager::nonSaslOptions()
{
    QFETCH(QString, answer);
    QFETCH(bool, plain);
    QFETCH(bool, digest);
    QFETCH(QString, error);

    RecordingSocket socket;
    NonSaslAuthManager manager(socket);
    std::optional<NonSaslAuthManager::OptionsResult> result;
    manager.queryOptions(u"example.com"_s, u"bill"_s).then(this, [&](NonSaslAuthManager::OptionsResult &&r) {
        result = std::move(r);
    });
    const auto query = socket.last();
    QCOMPARE(query.attribute(u"type"_s), u"get"_s);
    QCOMPARE(query.attribute(u"to"_s), u"example.com"_s);
    QCOMPARE(query.firstChildElement(u"query"_s).namespaceURI(), u"jabber:iq:auth"_s);
    QCOMPARE(query.firstChildElement(u"query"_s).firstChildElement(u"username"_s).text(), u"bill"_s);

    QCOMPARE(manager.handleElement(xmlToDom(answer)), HandleElementResult::Finished);
    QVERIFY(result);
    if (error.isEmpty()) {
        const auto options = std::get<NonSaslAuthOptions>(*result);
        QCOMPARE(options.plain, plain);
        QCOMPARE(options.digest, digest);
    } else {
        const auto &loquoError = std::get<LoquoError>(*result);
        QCOMPARE(loquoError.description, error);
        // Besides the description, the original stanza error must remain available in the returned
        // error.
        QVERIFY(loquoError.value<LoquoStanza::Error>());
    }
}

void tst_LoquoBindManager::nonSaslAuthentication_data()
{
    QTest::addColumn<bool>("plainText");
    QTest::addColumn<QString>("answerId"); // empty: the request's id
    QTest::addColumn<QString>("answerType");
    QTest::addColumn<QString>("error");

    QTest::newRow("digest-accepted") << false << QString() << u"result"_s << QString();
    QTest::newRow("plain-accepted") << true << QString() << u"result"_s << QString();
    // Unlike binding, an answer with a foreign id is not passed over here: it ends the request
    // with an error.
    QTest::newRow("wrong-id") << false << u"forged"_s << u"result"_s << u"Received IQ response with wrong ID."_s;
    // Carries the right id, so it gets past the id check and fails on its type.
    QTest::newRow("unexpected-type") << false << QString() << u"set"_s << u"Received unexpected IQ response."_s;
}

void tst_LoquoBindManager::nonSaslAuthentication()
{
    QFETCH(bool, plainText);
    QFETCH(QString, answerId);
    QFETCH(QString, answerType);
    QFETCH(QString, error);

    RecordingSocket socket;
    NonSaslAuthManager manager(socket);
    std::optional<NonSaslAuthManager::AuthResult> result;
    // With the digest method the value sent is the SHA-1 of stream id and password joined, here
    // "3EE948B0Calli0pe", in lowercase hex. This fixed input is what allows the comparison with a
    // constant below.
    manager.authenticate(plainText, u"bill"_s, u"Calli0pe"_s, u"globe"_s, u"3EE948B0"_s)
        .then(this, [&](NonSaslAuthManager::AuthResult &&r) { result = std::move(r); });

    const auto request = socket.last();
    QCOMPARE(request.attribute(u"type"_s), u"set"_s);
    const auto query = request.firstChildElement(u"query"_s);
    QCOMPARE(query.firstChildElement(u"username"_s).text(), u"bill"_s);
    QCOMPARE(query.firstChildElement(u"resource"_s).text(), u"globe"_s);
    if (plainText) {
        QCOMPARE(query.firstChildElement(u"password"_s).text(), u"Calli0pe"_s);
        QVERIFY(query.firstChildElement(u"digest"_s).isNull());
    } else {
        // XEP-0078 example
        QCOMPARE(query.firstChildElement(u"digest"_s).text(), u"48fc78be9ec8f86d8ce1c39c320c97c21d62334d"_s);
        // Only the chosen form may be sent; a digest login must not carry the readable password
        // along.
        QVERIFY(query.firstChildElement(u"password"_s).isNull());
    }

    const QString id = answerId.isEmpty() ? request.attribute(u"id"_s) : answerId;
    // Finished is expected for every row, including the failing ones, since the manager has
    // nothing left to wait for. Success or failure shows only in the result.
    QCOMPARE(manager.handleElement(xmlToDom(u"<iq xmlns='jabber:client' id='%1' type='%2'/>"_s.arg(id, answerType))),
             HandleElementResult::Finished);
    QVERIFY(result);
    if (error.isEmpty())
        QVERIFY(std::holds_alternative<Loquo::Success>(*result));
    else
        QCOMPARE(std::get<LoquoError>(*result).description, error);
}

void tst_LoquoBindManager::nonSaslStaysHandlerForAuthAnswer()
{
    RecordingSocket socket;
    NonSaslAuthManager manager(socket);
    std::optional<NonSaslAuthManager::AuthResult> authResult;
    // The continuation starts the login while handleElement() is still processing the options
    // answer, so the manager has a new request pending before that call returns.
    manager.queryOptions(u"example.com"_s, u"bill"_s).then(this, [&](NonSaslAuthManager::OptionsResult &&) {
        manager.authenticate(false, u"bill"_s, u"Calli0pe"_s, u"globe"_s, u"3EE948B0"_s)
            .then(this, [&](NonSaslAuthManager::AuthResult &&r) { authResult = std::move(r); });
    });
    // Accepted instead of Finished: the element was handled, but the manager has to stay in charge
    // to receive the login answer.
    QCOMPARE(manager.handleElement(xmlToDom(
                 u"<iq xmlns='jabber:client' type='result' id='x'><query xmlns='jabber:iq:auth'><digest/></query></iq>"_s)),
             HandleElementResult::Accepted);
    // The options query and the login request; the second proves that the continuation ran inside
    // the call above. From here last() returns the login request.
    QCOMPARE(socket.sent.size(), 2);
    const QString id = socket.last().attribute(u"id"_s);
    QCOMPARE(manager.handleElement(xmlToDom(u"<iq xmlns='jabber:client' id='%1' type='result'/>"_s.arg(id))),
             HandleElementResult::Finished);
    QVERIFY(authResult && std::holds_alternative<Loquo::Success>(*authResult));
    // The same answer again finds no pending request, so the manager must turn it down.
    QCOMPARE(manager.handleElement(xmlToDom(u"<iq xmlns='jabber:client' id='%1' type='result'/>"_s.arg(id))),
             HandleElementResult::Rejected);
}

// The tests need no window system, so a QCoreApplication is enough and they run without a display.
QTEST_GUILESS_MAIN(tst_LoquoBindManager)
#include "tst_loquobindmanager.moc"
