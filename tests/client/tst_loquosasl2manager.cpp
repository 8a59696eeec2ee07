// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoconfiguration.h"
#include "loquocredentials_p.h"
#include "loquooutgoingclient.h"
#include "loquosasl2manager_p.h"
#include "loquosasl2useragent.h"
#include "loquosasl_p.h"
#include "loquoxmppsocket_p.h"
#include "recordingsocket.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::RecordingSocket;
using LoquoTest::xmlToDom;

namespace {

// Plays the server in a SASL 2 login: a fixture starts an exchange on a recording socket, the
// tests parse what the client sent and feed answers in as XML strings. The outcome reaches the
// fixture through a continuation and stays unset while the exchange is open. An exchange has to be
// started before elements are fed in, since the manager rejects them otherwise. The return value
// of the element handler tells whether an element was refused, taken with more to come, or ended
// the exchange, and the tests check it together with the stored outcome.
LoquoConfiguration plainConfiguration(bool userAgent)
{
    LoquoConfiguration configuration;
    configuration.setJid(u"juliet@example.org"_s);
    configuration.setPassword(u"secret"_s);
    // The default list disables PLAIN; an empty one lets the tests log in with it.
    configuration.setDisabledSaslMechanisms({});
    if (userAgent)
        configuration.setSasl2UserAgent(LoquoSasl2UserAgent(QUuid(u"{d4565fa7-4d72-4749-b3d3-740edbf87770}"_s), u"Loquo"_s,
                                                            u"Desk"_s));
    return configuration;
}

// Builds the server's offer: password mechanisms in one list, FAST token mechanisms in the other.
Sasl2::StreamFeature feature(const QList<QString> &mechanisms, const QStringList &fastMechanisms = {})
{
    Sasl2::StreamFeature feature;
    feature.mechanisms = mechanisms;
    // Without names the FAST part stays unset, as for a server that does not offer FAST, instead
    // of being present with an empty list.
    if (!fastMechanisms.isEmpty())
        feature.fast = FastFeature{std::vector<QString>(fastMechanisms.begin(), fastMechanisms.end()), false};
    return feature;
}

// One login attempt with its outcome. The continuation captures this, so the fixture has to stay
// in place until the exchange is over.
struct Fixture {
    using Result = Sasl2Manager::Result;

    void start(const LoquoConfiguration &configuration, const Sasl2::StreamFeature &offered,
               Sasl2::Authenticate &&request = {})
    {
        // No event loop runs in these tests, so the outcome has to be stored synchronously:
        // nullDeviceId() finds it as soon as start() returns.
        manager.authenticate(std::move(request), configuration, offered, &parent).then(&parent, [this](Result &&r) {
            result = std::move(r);
        });
    }

    HandleElementResult receive(const QString &xml) { return manager.handleElement(xmlToDom(xml)); }

    // Null while the exchange is open and also after a success, so QVERIFY(f.failure()) covers
    // both before the pointer is used.
    const AuthenticationFailure *failure() const { return result ? std::get_if<AuthenticationFailure>(&*result) : nullptr; }

    LoquoLoggable parent;
    RecordingSocket socket;
    // Has to be declared after socket: members are constructed in this order and destroyed in
    // reverse, so the socket exists for as long as the manager does.
    Sasl2Manager manager{socket};
    std::optional<Result> result;
};

QDomElement sentElement(const Fixture &f, qsizetype index)
{
    // value() gives an empty string for an index past the end, so a request that was not sent
    // shows up as a failed parse in the test and not as an out-of-range access.
    return xmlToDom(f.socket.sentText().value(index));
}

} // namespace

class tst_LoquoSasl2Manager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestWithUserAgent();
    void requestKeepsPreparedParts();
    void storedTokenLogsInWithFast();
    void fastNotUsableWithoutUserAgent();
    void nullDeviceId();
    void noMechanism();
    void success();
    void challengeAndResponse();
    void unanswerableChallenge();
    void failure_data();
    void failure();
    void continueIsRefused();
    void unknownFailureConditionKeepsExchangeOpen();
    void elementWithoutExchange();
};

void tst_LoquoSasl2Manager::requestWithUserAgent()
{
    Fixture f;
    f.start(plainConfiguration(true), feature({u"PLAIN"_s}, {u"HT-SHA-256-NONE"_s}));
    // The request is out, but the server has not answered yet.
    QVERIFY(!f.result);
    QCOMPARE(f.socket.sent.size(), 1);
    const auto request = Sasl2::Authenticate::fromDom(sentElement(f, 0));
    QVERIFY(request);
    QCOMPARE(request->mechanism, u"PLAIN"_s);
    // PLAIN joins an empty authorization identity, the user and the password with NUL bytes: 1 + 6
    // + 1 + 6 = 14. The length is passed because the literal starts with a NUL, where QByteArray
    // would otherwise stop reading.
    QCOMPARE(request->initialResponse, QByteArray("\0juliet\0secret", 14));
    QVERIFY(request->userAgent);
    QCOMPARE(request->userAgent->id, QUuid(u"{d4565fa7-4d72-4749-b3d3-740edbf87770}"_s));
    QCOMPARE(request->userAgent->software, u"Loquo"_s);
    QCOMPARE(request->userAgent->device, u"Desk"_s);
    // No token stored: the login does not use FAST.
    QVERIFY(!request->fast);
    QVERIFY(!f.manager.usedFastToken());
}

void tst_LoquoSasl2Manager::requestKeepsPreparedParts()
{
    Fixture f;
    Sasl2::Authenticate prepared;
    // The caller fills in these parts before authenticate(). The manager completes the same
    // request with the login data and has to send them along unchanged.
    prepared.bindRequest = Bind2Request{u"Loquo"_s, false, true, SmEnable{true, 0}};
    prepared.tokenRequest = FastTokenRequest{u"HT-SHA-256-NONE"_s};
    f.start(plainConfiguration(true), feature({u"PLAIN"_s}, {u"HT-SHA-256-NONE"_s}), std::move(prepared));
    const auto request = Sasl2::Authenticate::fromDom(sentElement(f, 0));
    // Stops here if a part is missing, since the lines below dereference all three.
    QVERIFY(request && request->bindRequest && request->tokenRequest);
    QCOMPARE(request->bindRequest->tag, u"Loquo"_s);
    QVERIFY(request->bindRequest->carbonsEnable);
    QVERIFY(request->bindRequest->smEnable);
    QCOMPARE(request->tokenRequest->mechanism, u"HT-SHA-256-NONE"_s);
}

void tst_LoquoSasl2Manager::storedTokenLogsInWithFast()
{
    auto configuration = plainConfiguration(true);
    // The token belongs to the same mechanism that the server offers for FAST below.
    configuration.credentialData().htToken = HtToken{*SaslHtMechanism::fromString(u"HT-SHA-256-NONE"), u"tok"_s, {}};
    Fixture f;
    // The password is set as well and both password mechanisms are offered, so this also shows
    // that the token goes first.
    f.start(configuration, feature({u"PLAIN"_s, u"SCRAM-SHA-1"_s}, {u"HT-SHA-256-NONE"_s}));
    const auto request = Sasl2::Authenticate::fromDom(sentElement(f, 0));
    QVERIFY(request);
    QCOMPARE(request->mechanism, u"HT-SHA-256-NONE"_s);
    QVERIFY(request->fast);
    QVERIFY(!request->fast->count);
    QVERIFY(!request->fast->invalidate);
    QVERIFY(f.manager.usedFastToken());
    // Looks at the raw text because a parsed request cannot tell an omitted attribute from one
    // written with its default value.
    QVERIFY(f.socket.sentText().at(0).contains(u"<fast xmlns=\"urn:xmpp:fast:0\"/>"_s));
}

void tst_LoquoSasl2Manager::fastNotUsableWithoutUserAgent()
{
    auto configuration = plainConfiguration(false);
    configuration.credentialData().htToken = HtToken{*SaslHtMechanism::fromString(u"HT-SHA-256-NONE"), u"tok"_s, {}};
    Fixture f;
    // Token and offer match as in storedTokenLogsInWithFast(); the user agent alone is missing.
    // The login falls back to the password instead of failing.
    f.start(configuration, feature({u"PLAIN"_s}, {u"HT-SHA-256-NONE"_s}));
    const auto request = Sasl2::Authenticate::fromDom(sentElement(f, 0));
    QVERIFY(request);
    QCOMPARE(request->mechanism, u"PLAIN"_s);
    QVERIFY(!request->fast);
    QVERIFY(!request->userAgent);
}

void tst_LoquoSasl2Manager::nullDeviceId()
{
    auto configuration = plainConfiguration(false);
    // A user agent with a null ID is not the same as none: it is a configuration error that ends
    // the login, whereas a configuration without one just does without FAST.
    configuration.setSasl2UserAgent(LoquoSasl2UserAgent(QUuid(), u"Loquo"_s, u"Desk"_s));
    Fixture f;
    f.start(configuration, feature({u"PLAIN"_s}));
    QVERIFY(f.failure());
    QCOMPARE(f.failure()->first, u"Invalid user-agent: device ID must be set."_s);
    QCOMPARE(f.failure()->second.type, Loquo::AuthenticationError::ProcessingError);
    // The check comes before anything is written to the socket.
    QVERIFY(f.socket.sent.isEmpty());
    // The early failure leaves no exchange open, so a late success is refused.
    QCOMPARE(f.receive(u"<success xmlns='urn:xmpp:sasl:2'/>"_s), HandleElementResult::Rejected);
}

void tst_LoquoSasl2Manager::noMechanism()
{
    Fixture f;
    // The account could log in, but the client knows none of the offered names.
    f.start(plainConfiguration(true), feature({u"X-UNKNOWN"_s}));
    QVERIFY(f.failure());
    QCOMPARE(f.failure()->first, u"No supported SASL mechanism available"_s);
    QCOMPARE(f.failure()->second.type, Loquo::AuthenticationError::NoSupportedMechanism);
    QVERIFY(f.socket.sent.isEmpty());
}

void tst_LoquoSasl2Manager::success()
{
    Fixture f;
    f.start(plainConfiguration(true), feature({u"PLAIN"_s}));
    // The resource binding result travels inside the success element, so the identifier already
    // carries a resource.
    QCOMPARE(f.receive(u"<success xmlns='urn:xmpp:sasl:2'><authorization-identifier>juliet@example.org/Loquo.x1</authorization-identifier>"
                       "<bound xmlns='urn:xmpp:bind:0'/></success>"_s),
             HandleElementResult::Finished);
    QVERIFY(f.result);
    const auto *success = std::get_if<Sasl2::Success>(&*f.result);
    QVERIFY(success);
    QCOMPARE(success->authorizationIdentifier, u"juliet@example.org/Loquo.x1"_s);
    // The nested element has its own namespace and still has to reach the caller.
    QVERIFY(success->bound);
    // The exchange is over.
    QCOMPARE(f.receive(u"<success xmlns='urn:xmpp:sasl:2'/>"_s), HandleElementResult::Rejected);
}

void tst_LoquoSasl2Manager::challengeAndResponse()
{
    // DIGEST-MD5 sends no initial response and answers the server's challenge.
    auto configuration = plainConfiguration(true);
    Fixture f;
    f.start(configuration, feature({u"DIGEST-MD5"_s}));
    const auto request = Sasl2::Authenticate::fromDom(sentElement(f, 0));
    QVERIFY(request);
    QCOMPARE(request->mechanism, u"DIGEST-MD5"_s);
    // Null marks a response that is absent; isEmpty() would also let an empty one pass.
    QVERIFY(request->initialResponse.isNull());
    // Plain text here, base64 on the wire, hence the conversion below.
    const QByteArray challenge = "realm=\"example.org\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",charset=utf-8,algorithm=md5-sess";
    QCOMPARE(f.receive(u"<challenge xmlns='urn:xmpp:sasl:2'>%1</challenge>"_s.arg(QString::fromLatin1(challenge.toBase64()))),
             HandleElementResult::Accepted);
    QCOMPARE(f.socket.sent.size(), 2);
    const auto response = Sasl2::Response::fromDom(sentElement(f, 1));
    QVERIFY(response);
    // The response also depends on a client nonce that this test does not fix, so it looks for the
    // user name and not for the whole value. On failure the response is printed.
    QVERIFY2(response->value.contains("juliet"), response->value.constData());
    // Answering a challenge does not end the login; that takes a success or failure from the
    // server.
    QVERIFY(!f.result);
}

void tst_LoquoSasl2Manager::unanswerableChallenge()
{
    Fixture f;
    f.start(plainConfiguration(true), feature({u"PLAIN"_s}));
    // PLAIN has said all it has to say.
    QCOMPARE(f.receive(u"<challenge xmlns='urn:xmpp:sasl:2'>bW9yZQ==</challenge>"_s), HandleElementResult::Finished);
    QVERIFY(f.failure());
    QCOMPARE(f.failure()->first, u"Could not respond to SASL challenge"_s);
    QCOMPARE(f.failure()->second.type, Loquo::AuthenticationError::ProcessingError);
    // The one element is the initial request: the client gives up locally and sends neither a
    // response nor an abort.
    QCOMPARE(f.socket.sent.size(), 1);
}

void tst_LoquoSasl2Manager::failure_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");
    // Carried as an int; failure() casts the actual type in the same way.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");

    QTest::newRow("not-authorized") << u"<not-authorized xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"_s
                                    << u"Authentication failed: not-authorized"_s << int(Loquo::AuthenticationError::NotAuthorized)
                                    << QString();
    // A text from the server replaces the condition name in the message and is also kept
    // separately.
    QTest::newRow("disabled-with-text")
        << u"<account-disabled xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/><text>Call us</text>"_s
        << u"Authentication failed: Call us"_s << int(Loquo::AuthenticationError::AccountDisabled) << u"Call us"_s;
    // With no refused continue before it, aborted is an ordinary failure; continueIsRefused()
    // covers the other case.
    QTest::newRow("aborted-without-continue") << u"<aborted xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"_s
                                              << u"Authentication failed: aborted"_s
                                              << int(Loquo::AuthenticationError::NotAuthorized) << QString();
    // A complaint about the request itself says nothing about the credentials, so it maps to
    // ProcessingError.
    QTest::newRow("malformed") << u"<malformed-request xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"_s
                               << u"Authentication failed: malformed-request"_s
                               << int(Loquo::AuthenticationError::ProcessingError) << QString();
}

void tst_LoquoSasl2Manager::failure()
{
    QFETCH(QString, content);
    QFETCH(QString, message);
    QFETCH(int, type);
    QFETCH(QString, text);

    Fixture f;
    f.start(plainConfiguration(true), feature({u"PLAIN"_s}));
    QCOMPARE(f.receive(u"<failure xmlns='urn:xmpp:sasl:2'>%1</failure>"_s.arg(content)), HandleElementResult::Finished);
    QVERIFY(f.failure());
    QCOMPARE(f.failure()->first, message);
    QCOMPARE(int(f.failure()->second.type), type);
    QCOMPARE(f.failure()->second.text, text);
    // The pointer form of any_cast returns null for another type instead of throwing, so a wrong
    // type fails the check.
    QVERIFY(std::any_cast<Sasl2::Failure>(&f.failure()->second.details));
}

// Refusing takes two steps. On continue the manager sends an abort and keeps the element; the
// unsupported tasks are reported once the server confirms with an aborted failure.
void tst_LoquoSasl2Manager::continueIsRefused()
{
    Fixture f;
    f.start(plainConfiguration(true), feature({u"PLAIN"_s}));
    QCOMPARE(f.receive(u"<continue xmlns='urn:xmpp:sasl:2'><additional-data>SSdtIGJvcmVkIG5vdy4=</additional-data>"
                       "<tasks><task>HOTP-EXAMPLE</task></tasks><text>Second factor</text></continue>"_s),
             HandleElementResult::Accepted);
    // Index 0 holds the authentication request, so the abort is the second element.
    QCOMPARE(f.socket.sentText().value(1),
             u"<abort xmlns=\"urn:xmpp:sasl:2\"><text>SASL 2 tasks are not supported.</text></abort>"_s);
    QVERIFY(!f.result);
    QCOMPARE(f.receive(u"<failure xmlns='urn:xmpp:sasl:2'><aborted xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/></failure>"_s),
             HandleElementResult::Finished);
    QVERIFY(f.failure());
    QCOMPARE(f.failure()->first, u"Required authentication tasks not supported."_s);
    QCOMPARE(f.failure()->second.type, Loquo::AuthenticationError::UnsupportedTasks);
    // This text comes from the earlier continue, as the failure element has none.
    QCOMPARE(f.failure()->second.text, u"Second factor"_s);
    // The details hold the refused continue and not the failure, which lets the caller see which
    // tasks were asked for.
    const auto *refused = std::any_cast<Sasl2::Continue>(&f.failure()->second.details);
    QVERIFY(refused);
    QCOMPARE(refused->tasks, std::vector<QString>{u"HOTP-EXAMPLE"_s});

    // After a refused continue, another condition is an ordinary failure.
    Fixture g;
    // A new fixture, because the first exchange has ended.
    g.start(plainConfiguration(true), feature({u"PLAIN"_s}));
    g.receive(u"<continue xmlns='urn:xmpp:sasl:2'><tasks><task>X</task></tasks></continue>"_s);
    g.receive(u"<failure xmlns='urn:xmpp:sasl:2'><not-authorized xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/></failure>"_s);
    QVERIFY(g.failure());
    QCOMPARE(g.failure()->first, u"Authentication failed: not-authorized"_s);
}

// A failure with no condition or an unknown one is rejected as unparsable. It must not end the
// login, so the success that follows still counts.
void tst_LoquoSasl2Manager::unknownFailureConditionKeepsExchangeOpen()
{
    Fixture f;
    f.start(plainConfiguration(true), feature({u"PLAIN"_s}));
    QCOMPARE(f.receive(u"<failure xmlns='urn:xmpp:sasl:2'><text>no condition</text></failure>"_s), HandleElementResult::Rejected);
    QCOMPARE(f.receive(u"<failure xmlns='urn:xmpp:sasl:2'><made-up xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/></failure>"_s),
             HandleElementResult::Rejected);
    QVERIFY(!f.result);
    QCOMPARE(f.receive(u"<success xmlns='urn:xmpp:sasl:2'><authorization-identifier>juliet@example.org</authorization-identifier></success>"_s),
             HandleElementResult::Finished);
    QVERIFY(f.result && std::holds_alternative<Sasl2::Success>(*f.result));
}

void tst_LoquoSasl2Manager::elementWithoutExchange()
{
    Fixture f;
    QCOMPARE(f.receive(u"<success xmlns='urn:xmpp:sasl:2'/>"_s), HandleElementResult::Rejected);
    // From here an exchange is open, so the rejections below come from the elements themselves and
    // not from a missing exchange.
    f.start(plainConfiguration(true), feature({u"PLAIN"_s}));
    // A stream feature or a SASL 1 element is not part of this exchange.
    QCOMPARE(f.receive(u"<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"_s), HandleElementResult::Rejected);
    QCOMPARE(f.receive(u"<stream:features xmlns:stream='http://etherx.jabber.org/streams'/>"_s), HandleElementResult::Rejected);
}

QTEST_GUILESS_MAIN(tst_LoquoSasl2Manager)
#include "tst_loquosasl2manager.moc"
