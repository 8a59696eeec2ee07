// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoconfiguration.h"
#include "loquoiq.h"
#include "loquomessage.h"
#include "loquooutgoingclient.h"
#include "loquopacket.h"
#include "loquopingiq.h"
#include "loquosasl_p.h"
#include "loquostreammanagement_p.h"
#include "loquoxmppsocket_p.h"
#include "connectiontesting.h"
#include "testprosody.h"

#include <QtNetwork/QSslSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using IqResult = LoquoOutgoingClient::IqResult;

namespace {

// Runs a LoquoOutgoingClient against a local Prosody server and checks login, refused login, IQ
// routing and message delivery end to end. The server is set up and started once with three hosts
// and their users, and each test then builds its own Account objects, which hold a configured
// client and record what it reports. A test has to connect an account before it uses the full JID,
// because the resource in it is bound during login. Answers to IQs arrive through the event loop,
// so a Request stores the result for the test to poll.
const QString Sha1Host = u"sha1.loquo.test"_s;
const QString Sha256Host = u"sha256.loquo.test"_s;
const QString PlainHost = u"plain.loquo.test"_s;

// One connection to the test server with what it reported.
class Account : public LoquoTest::ConnectionRecorder
{
public:
    Account(const TestProsody &prosody, const QString &jid, const QString &password, bool directTls = false)
    {
        auto &config = client.configuration();
        config.setJid(jid);
        config.setPassword(password);
        config.setHost(u"127.0.0.1"_s);
        // Port and security mode are picked together. With direct TLS the handshake starts at once
        // on its own port, while the other port begins in plain text and is upgraded through
        // STARTTLS.
        config.setPort(directTls ? prosody.directTlsPort() : prosody.c2sPort());
        config.setStreamSecurityMode(directTls ? LoquoConfiguration::DirectTls : LoquoConfiguration::TlsRequired);
        config.setCaCertificates(prosody.caCertificates());
        // A reconnection would repeat a failed login and spoil the tests that expect exactly one
        // error and one disconnection.
        config.setAutoReconnectionEnabled(false);
        // Recording starts before connectToHost is called, so no signal of the attempt is missed.
        // The client is a member of the derived class and is destroyed before the recorder base,
        // which is still alive for anything emitted during that destruction.
        watch(client);
    }

    bool connectAndWait()
    {
        client.connectToHost();
        // The wait ends at the first connection, error or disconnection, so a refused login
        // doesn't use up the whole 20 seconds. The second check then turns an end by error,
        // disconnection or timeout into false.
        return QTest::qWaitFor([this] { return connectedCount > 0 || !errors.isEmpty() || disconnectedCount > 0; },
                               20000)
            && connectedCount > 0;
    }

    QString fullJid() { return client.configuration().jid(); }
    // Writes straight to the socket and so goes around sendIq: no request is registered and no ID
    // is checked. This allows a test to send an answer with an ID of its choice.
    void sendRaw(const QString &xml) { client.xmppSocket().sendData(xml.toUtf8()); }

    LoquoOutgoingClient client;
};

struct Request {
    // Empty while the request is pending. Tests rely on this to show that an answer has not been
    // accepted yet.
    std::optional<IqResult> result;

    void track(LoquoTask<IqResult> task, QObject *context)
    {
        task.then(context, [this](IqResult &&r) { result = std::move(r); });
    }
};

} // namespace

class tst_LoquoOutgoingClientProsody : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void login_data();
    void login();
    void wrongPassword();
    void plainOnlyServer();
    void unknownIqAnswered();
    void messageDelivered();
    void unansweredIqCancelled();
    void answerFromWrongSenderIgnored();

private:
    // One server for the whole run. The accounts read its ports and CA certificates, so they can
    // be created only after initTestCase.
    TestProsody m_prosody;
};

void tst_LoquoOutgoingClientProsody::initTestCase()
{
    m_prosody.addHost({ Sha1Host, u"SHA-1"_s, {}, {} });
    m_prosody.addHost({ Sha256Host, u"SHA-256"_s, {}, {} });
    // The listed SCRAM and DIGEST-MD5 mechanisms are kept from this host, which leaves the client
    // with nothing but PLAIN. plainOnlyServer depends on that.
    m_prosody.addHost({ PlainHost, u"SHA-1"_s,
                        { u"SCRAM-SHA-1"_s, u"SCRAM-SHA-1-PLUS"_s, u"SCRAM-SHA-256"_s, u"SCRAM-SHA-256-PLUS"_s,
                          u"DIGEST-MD5"_s },
                        {} });
    // Accounts belong to one host, so each user is added to all three. The passwords are repeated
    // as literals in the tests and have to be changed together with them.
    for (const auto &host : { Sha1Host, Sha256Host, PlainHost }) {
        m_prosody.addUser(u"juliet"_s, host, u"r0m30myr0m30"_s);
        m_prosody.addUser(u"romeo"_s, host, u"j4l13t"_s);
        m_prosody.addUser(u"nurse"_s, host, u"n0rs3"_s);
    }
    LOQUO_START_PROSODY(m_prosody);
}

void tst_LoquoOutgoingClientProsody::login_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("directTls");
    QTest::addColumn<QString>("mechanism");

    // The expected mechanism follows from the hash given to the host in initTestCase. The direct
    // TLS row uses the same host as the first row, so the two differ only in the way TLS is
    // started.
    QTest::newRow("starttls-scram-sha-1") << Sha1Host << false << u"SCRAM-SHA-1"_s;
    QTest::newRow("starttls-scram-sha-256") << Sha256Host << false << u"SCRAM-SHA-256"_s;
    QTest::newRow("direct-tls") << Sha1Host << true << u"SCRAM-SHA-1"_s;
}

void tst_LoquoOutgoingClientProsody::login()
{
    QFETCH(QString, host);
    QFETCH(bool, directTls);
    QFETCH(QString, mechanism);

    Account juliet(m_prosody, u"juliet@"_s + host, u"r0m30myr0m30"_s, directTls);
    // value(0) gives a default error when the list is empty, so the message can also be built
    // after a timeout without any error.
    QVERIFY2(juliet.connectAndWait(), qPrintable(juliet.errors.value(0).text));
    QVERIFY(juliet.errors.isEmpty());
    QVERIFY(juliet.client.isAuthenticated());
    QVERIFY(juliet.client.isConnected());
    QVERIFY(juliet.client.socket()->isEncrypted());
    // STARTTLS must be requested exactly when direct TLS is off: the rows with false expect the
    // element among the sent data, the row with true expects it to be absent.
    QCOMPARE(juliet.sentContains(u"<starttls"), !directTls);
    // The chosen mechanism is read from the log, which makes the wording of that message part of
    // the test.
    QVERIFY(juliet.logLines(LoquoLogger::InformationMessage).contains(u"SASL mechanism '%1' selected"_s.arg(mechanism)));

    // The bound full JID is the configuration's.
    const QString jid = juliet.fullJid();
    QVERIFY2(jid.startsWith(u"juliet@"_s + host + u'/'), qPrintable(jid));
    QCOMPARE(juliet.client.configuration().resource(), jid.section(u'/', 1));

    juliet.client.disconnectFromHost();
    QTRY_COMPARE(juliet.disconnectedCount, 1);
    QVERIFY(juliet.errors.isEmpty());
}

void tst_LoquoOutgoingClientProsody::wrongPassword()
{
    Account juliet(m_prosody, u"juliet@"_s + Sha1Host, u"wrong"_s);
    QVERIFY(!juliet.connectAndWait());
    // connectAndWait may already return on the error, before the connection is closed. Waiting for
    // the disconnection first ensures that a second error sent on the way down would be counted
    // below.
    QTRY_COMPARE(juliet.disconnectedCount, 1);
    QCOMPARE(juliet.errors.size(), 1);
    const auto &error = juliet.errors.constFirst();
    QVERIFY2(error.text.startsWith(u"Authentication failed: "_s), qPrintable(error.text));
    const auto authenticationError = std::get<Loquo::AuthenticationError>(error.details);
    QCOMPARE(authenticationError.type, Loquo::AuthenticationError::NotAuthorized);
    // Given a pointer, any_cast returns null for another type instead of throwing, so this checks
    // that the SASL failure itself is kept inside the general error.
    QVERIFY(std::any_cast<Loquo::Private::Sasl::Failure>(&authenticationError.details));
    QCOMPARE(juliet.client.xmppStreamError(), int(LoquoStanza::Error::Condition::NotAuthorized));
    QVERIFY(!juliet.client.isAuthenticated());
}

void tst_LoquoOutgoingClientProsody::plainOnlyServer()
{
    Account juliet(m_prosody, u"juliet@"_s + PlainHost, u"r0m30myr0m30"_s);
    QVERIFY(!juliet.connectAndWait());
    QTRY_COMPARE(juliet.disconnectedCount, 1);
    QCOMPARE(juliet.errors.size(), 1);
    QCOMPARE(juliet.errors.constFirst().text, u"No supported SASL mechanism available (PLAIN is disabled)"_s);
    QCOMPARE(std::get<Loquo::AuthenticationError>(juliet.errors.constFirst().details).type,
             Loquo::AuthenticationError::NoSupportedMechanism);
    // The client gives up after reading the offered mechanisms. No <auth/> is sent, so the
    // password doesn't leave the client in any form.
    QVERIFY(!juliet.sentContains(u"<auth"));
}

void tst_LoquoOutgoingClientProsody::unknownIqAnswered()
{
    Account juliet(m_prosody, u"juliet@"_s + Sha1Host, u"r0m30myr0m30"_s);
    Account romeo(m_prosody, u"romeo@"_s + Sha1Host, u"j4l13t"_s);
    QVERIFY(juliet.connectAndWait());
    QVERIFY(romeo.connectAndWait());

    LoquoIq iq(LoquoIq::Type::Get);
    // The full JID makes the server route the request to Romeo's client. A request to the bare
    // account would be answered by the server on his behalf.
    iq.setTo(romeo.fullJid());
    LoquoElement query;
    query.setTagName(u"query"_s);
    query.setAttribute(u"xmlns"_s, u"urn:example:nobody-knows"_s);
    iq.setExtensions({ query });
    Request request;
    request.track(juliet.client.sendIq(std::move(iq)), this);
    QTRY_VERIFY_WITH_TIMEOUT(request.result, 10000);
    // get_if gives null if the result is an element, so a wrong outcome fails the check instead of
    // throwing. No handler is installed on Romeo's side: his client produces the error by itself.
    const auto *error = std::get_if<LoquoError>(&*request.result);
    QVERIFY(error);
    const auto stanzaError = error->value<LoquoStanza::Error>();
    QVERIFY(stanzaError);
    QCOMPARE(stanzaError->condition(), LoquoStanza::Error::Condition::FeatureNotImplemented);
    QCOMPARE(stanzaError->type(), LoquoStanza::Error::Type::Cancel);
}

void tst_LoquoOutgoingClientProsody::messageDelivered()
{
    Account juliet(m_prosody, u"juliet@"_s + Sha1Host, u"r0m30myr0m30"_s);
    Account romeo(m_prosody, u"romeo@"_s + Sha1Host, u"j4l13t"_s);
    QVERIFY(juliet.connectAndWait());
    QVERIFY(romeo.connectAndWait());
    QSignalSpy messages(&romeo.client, &LoquoOutgoingClient::messageReceived);

    LoquoMessage message({}, romeo.fullJid(), u"Wherefore art thou, Romeo?"_s, {});
    // The packet is handed directly to the stream's send queue. The message has no sender, and the
    // comparison below shows that it arrives with Juliet's full JID.
    juliet.client.streamAckManager().send(LoquoPacket(message, LoquoPromise<LoquoSendResult>()));
    QVERIFY(messages.wait(10000));
    const auto received = messages.constFirst().constFirst().value<LoquoMessage>();
    QCOMPARE(received.body(), u"Wherefore art thou, Romeo?"_s);
    QCOMPARE(received.from(), juliet.fullJid());
}

void tst_LoquoOutgoingClientProsody::unansweredIqCancelled()
{
    Account juliet(m_prosody, u"juliet@"_s + Sha1Host, u"r0m30myr0m30"_s);
    Account romeo(m_prosody, u"romeo@"_s + Sha1Host, u"j4l13t"_s);
    QVERIFY(juliet.connectAndWait());
    QVERIFY(romeo.connectAndWait());

    // Romeo takes the request, as an extension would, and never answers.
    bool taken = false;
    // The handler takes the flag by reference, so it must run directly within the signal. Setting
    // the flag keeps Romeo's client from sending the error that unknownIqAnswered expects.
    connect(&romeo.client, &LoquoOutgoingClient::elementReceived, this, [&](const QDomElement &element, bool &handled) {
        if (element.tagName() == u"iq") {
            handled = true;
            taken = true;
        }
    });
    LoquoPingIq ping;
    ping.setTo(romeo.fullJid());
    Request request;
    request.track(juliet.client.sendIq(std::move(ping)), this);
    QTRY_VERIFY_WITH_TIMEOUT(taken, 10000);
    // Romeo has the request and it is still open, so the result that follows can only come from
    // the disconnection.
    QVERIFY(!request.result);

    juliet.client.disconnectFromHost();
    QTRY_VERIFY(request.result);
    QCOMPARE(std::get<LoquoError>(*request.result).description, u"IQ has been cancelled."_s);
}

void tst_LoquoOutgoingClientProsody::answerFromWrongSenderIgnored()
{
    Account juliet(m_prosody, u"juliet@"_s + Sha1Host, u"r0m30myr0m30"_s);
    Account romeo(m_prosody, u"romeo@"_s + Sha1Host, u"j4l13t"_s);
    Account nurse(m_prosody, u"nurse@"_s + Sha1Host, u"n0rs3"_s);
    QVERIFY(juliet.connectAndWait());
    QVERIFY(romeo.connectAndWait());
    QVERIFY(nurse.connectAndWait());

    QString requestId;
    // Romeo holds the request back and notes its ID, which both the forged and the real answer
    // need.
    connect(&romeo.client, &LoquoOutgoingClient::elementReceived, this, [&](const QDomElement &element, bool &handled) {
        if (element.tagName() == u"iq") {
            handled = true;
            requestId = element.attribute(u"id"_s);
        }
    });
    QSignalSpy julietIqs(&juliet.client, &LoquoOutgoingClient::iqReceived);
    LoquoPingIq ping;
    ping.setTo(romeo.fullJid());
    Request request;
    request.track(juliet.client.sendIq(std::move(ping)), this);
    QTRY_VERIFY_WITH_TIMEOUT(!requestId.isEmpty(), 10000);

    // The nurse forges the answer.
    nurse.sendRaw(u"<iq type='result' id='%1' to='%2'/>"_s.arg(requestId, juliet.fullJid()));
    // The ignored answer is passed on as an ordinary IQ. Waiting for that signal proves it has
    // arrived; otherwise the next check could pass merely because nothing was received yet.
    QVERIFY(julietIqs.wait(10000));
    QVERIFY(!request.result);
    QVERIFY(juliet.logLines(LoquoLogger::WarningMessage).contains(u"Ignored received IQ response to request '%1' because of wrong sender '%2' "
                                     "instead of expected sender '%3'"_s.arg(requestId, nurse.fullJid(), romeo.fullJid())));

    // The same stanza from the right sender completes the request, which shows that the forged one
    // neither ended nor removed it.
    romeo.sendRaw(u"<iq type='result' id='%1' to='%2'/>"_s.arg(requestId, juliet.fullJid()));
    QTRY_VERIFY_WITH_TIMEOUT(request.result, 10000);
    QCOMPARE(std::get<QDomElement>(*request.result).attribute(u"from"_s), romeo.fullJid());
}

QTEST_GUILESS_MAIN(tst_LoquoOutgoingClientProsody)
#include "tst_loquooutgoingclientprosody.moc"
