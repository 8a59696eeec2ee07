// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoclient.h"
#include "loquoclientextension.h"
#include "loquoconfiguration.h"
#include "loquomessage.h"
#include "loquomessagehandler.h"
#include "loquooutgoingclient.h"
#include "loquopingiq.h"
#include "testprosody.h"

#include <QtCore/QTimer>
#include <QtNetwork/QSslSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs the client against a local Prosody server and checks login, refusal, message delivery and
// the fate of IQ requests. The server is started once and shared by the tests, while each test
// builds its own accounts, so no connection state carries over between them. An account records
// the client's signals as strings in arrival order, and the tests compare that log or wait on it.
// Where two accounts take part, Romeo is the receiver and Juliet the sender, and replies to IQs
// are picked up through a shared optional that stays empty until the task finishes.
const QString Host = u"client.loquo.test"_s;

// Takes incoming pings without answering them, and messages with a given body.
class SilentExtension : public LoquoClientExtension, public LoquoMessageHandler
{
    Q_OBJECT
public:
    bool handleStanza(const QDomElement &element) override
    {
        // Matches on tag names alone, so neither the namespace nor the IQ type matters. Returning
        // true claims the stanza, and since nothing is sent back, the sender's request stays open.
        if (element.tagName() != u"iq" || element.firstChildElement(u"ping"_s).isNull())
            return false;
        ++takenPings;
        return true;
    }
    bool handleMessage(const LoquoMessage &message) override
    {
        if (message.body() != u"for the extension")
            return false;
        ++takenMessages;
        return true;
    }

    int takenPings = 0;
    int takenMessages = 0;
};

// One client of the test server, with everything it signalled in order.
class Account : public QObject
{
public:
    // The connections need a QObject only as their context, so the class does without Q_OBJECT.
    // They are made before any connect call, so the log starts with the first signal.
    Account(const TestProsody &prosody, const QString &user, const QString &password)
    {
        configuration.setJid(user + u'@' + Host);
        configuration.setPassword(password);
        // The JID's domain is only a test name, so the address to connect to is given separately.
        configuration.setHost(u"127.0.0.1"_s);
        configuration.setPort(prosody.c2sPort());
        configuration.setStreamSecurityMode(LoquoConfiguration::TlsRequired);
        configuration.setCaCertificates(prosody.caCertificates());

        connect(&client, &LoquoClient::connected, this, [this] { signalLog << u"connected"_s; });
        connect(&client, &LoquoClient::disconnected, this, [this] { signalLog << u"disconnected"_s; });
        connect(&client, &LoquoClient::errorOccurred, this, [this](const LoquoError &error) {
            signalLog << u"errorOccurred"_s;
            errors << error;
        });
        // Only the connected state is logged; other state changes would make the exact log
        // comparisons fail.
        connect(&client, &LoquoClient::stateChanged, this, [this](LoquoClient::State state) {
            if (state == LoquoClient::ConnectedState)
                signalLog << u"connected-state"_s;
        });
    }

    // Either outcome ends the wait, so a refused login returns false without using up the 20
    // seconds. The log is never cleared: a second call on the same account would find the old
    // entries and not wait.
    bool connectAndWait()
    {
        client.connectToServer(configuration);
        const auto finished = [this] {
            return signalLog.contains(u"connected"_s) || signalLog.contains(u"disconnected"_s);
        };
        return QTest::qWaitFor(finished, 20000) && client.isConnected();
    }

    // Reads the client's own configuration, which carries the resource after login; the account's
    // copy was set with the bare JID. Call it only once connected.
    QString fullJid() { return client.configuration().jid(); }

    // Picks the timer by type among the client's direct children, so a second direct QTimer child
    // could be returned in its place.
    QTimer *reconnectTimer() { return client.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly); }

    LoquoConfiguration configuration;
    LoquoClient client { LoquoClient::WithoutExtensions };
    QStringList signalLog;
    QList<LoquoError> errors;
};

// The callback and the caller share ownership of the optional, so a result that comes after the
// test function has returned still has somewhere to go. Callers dereference twice: once for the
// pointer, once for the optional.
template<typename T>
std::shared_ptr<std::optional<T>> capture(LoquoTask<T> task, const QObject *context)
{
    auto result = std::make_shared<std::optional<T>>();
    task.then(context, [result](T &&value) { *result = std::move(value); });
    return result;
}

} // namespace

class tst_LoquoClientProsody : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void login();
    void wrongPassword();
    void messages();
    void unknownIqAnswered();
    void unansweredIqCancelled();

private:
    TestProsody m_prosody;
};

void tst_LoquoClientProsody::initTestCase()
{
    m_prosody.addHost({ Host, u"SHA-1"_s, {}, {} });
    m_prosody.addUser(u"juliet"_s, Host, u"r0m30myr0m30"_s);
    m_prosody.addUser(u"romeo"_s, Host, u"j4l13t"_s);
    LOQUO_START_PROSODY(m_prosody);
}

void tst_LoquoClientProsody::login()
{
    Account juliet(m_prosody, u"juliet"_s, u"r0m30myr0m30"_s);
    QVERIFY(juliet.connectAndWait());
    // The whole list is compared, which also pins that the connected signal comes before the state
    // change and that no error was logged.
    QCOMPARE(juliet.signalLog, (QStringList { u"connected"_s, u"connected-state"_s }));
    QCOMPARE(juliet.client.state(), LoquoClient::ConnectedState);
    QVERIFY(juliet.client.isAuthenticated());
    QVERIFY(juliet.client.stream()->socket()->isEncrypted());
    const QString jid = juliet.client.configuration().jid();
    QVERIFY2(jid.startsWith(u"juliet@"_s + Host + u'/'), qPrintable(jid));

    juliet.client.disconnectFromServer();
    QTRY_VERIFY(juliet.signalLog.contains(u"disconnected"_s));
    QVERIFY(juliet.errors.isEmpty());
    QCOMPARE(juliet.client.state(), LoquoClient::DisconnectedState);
}

void tst_LoquoClientProsody::wrongPassword()
{
    Account juliet(m_prosody, u"juliet"_s, u"wrong"_s);
    // Without this precondition the idle timer at the end would prove nothing.
    QVERIFY(juliet.configuration.autoReconnectionEnabled());
    QVERIFY(!juliet.connectAndWait());
    QTRY_VERIFY(juliet.signalLog.contains(u"disconnected"_s));
    QCOMPARE(juliet.signalLog, (QStringList { u"errorOccurred"_s, u"disconnected"_s }));
    const auto authenticationError = juliet.errors.constFirst().value<Loquo::AuthenticationError>();
    QVERIFY(authenticationError);
    QCOMPARE(authenticationError->type, Loquo::AuthenticationError::NotAuthorized);
    // A refused login is not retried.
    QVERIFY(!juliet.reconnectTimer()->isActive());
}

void tst_LoquoClientProsody::messages()
{
    Account juliet(m_prosody, u"juliet"_s, u"r0m30myr0m30"_s);
    Account romeo(m_prosody, u"romeo"_s, u"j4l13t"_s);
    auto *extension = new SilentExtension;
    // Added before connecting, so it is in place for the first stanza.
    romeo.client.addExtension(extension);
    QSignalSpy received(&romeo.client, &LoquoClient::messageReceived);
    QVERIFY(romeo.connectAndWait());
    QVERIFY(juliet.connectAndWait());

    // To the bare JID: the server hands it on only because Romeo announced his presence.
    juliet.client.sendMessage(u"romeo@"_s + Host, u"Wherefore art thou, Romeo?"_s);
    QVERIFY(received.wait(10000));
    const auto message = received.constFirst().constFirst().value<LoquoMessage>();
    QCOMPARE(message.body(), u"Wherefore art thou, Romeo?"_s);
    QCOMPARE(message.from(), juliet.fullJid());

    // A message handler that takes a message keeps it from the signal.
    juliet.client.send(LoquoMessage(QString(), romeo.fullJid(), u"for the extension"_s, QString()));
    // Serves as a marker: messages from one sender to one receiver arrive in order, so once this
    // one is signalled the previous one has been dealt with. Had the handler let that one through,
    // the second signal would carry the wrong body.
    juliet.client.send(LoquoMessage(QString(), romeo.fullJid(), u"after it"_s, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 10000);
    QCOMPARE(received.at(1).constFirst().value<LoquoMessage>().body(), u"after it"_s);
    QCOMPARE(extension->takenMessages, 1);
}

void tst_LoquoClientProsody::unknownIqAnswered()
{
    Account juliet(m_prosody, u"juliet"_s, u"r0m30myr0m30"_s);
    Account romeo(m_prosody, u"romeo"_s, u"j4l13t"_s);
    QVERIFY(romeo.connectAndWait());
    QVERIFY(juliet.connectAndWait());

    LoquoIq iq(LoquoIq::Type::Get);
    // A full JID makes the server pass the request to Romeo's client, so the error tested below is
    // that client's answer.
    iq.setTo(romeo.fullJid());
    LoquoElement query;
    query.setTagName(u"query"_s);
    query.setAttribute(u"xmlns"_s, u"urn:example:nobody-knows"_s);
    iq.setExtensions({ query });
    const auto result = capture(juliet.client.sendGenericIq(std::move(iq)), this);
    QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 10000);
    // The task yields a variant; get_if gives null if it holds a success instead of an error,
    // which the next check catches.
    const auto *error = std::get_if<LoquoError>(&**result);
    QVERIFY(error);
    QCOMPARE(error->value<LoquoStanza::Error>()->condition(), LoquoStanza::Error::Condition::FeatureNotImplemented);
}

void tst_LoquoClientProsody::unansweredIqCancelled()
{
    Account juliet(m_prosody, u"juliet"_s, u"r0m30myr0m30"_s);
    Account romeo(m_prosody, u"romeo"_s, u"j4l13t"_s);
    auto *extension = new SilentExtension;
    romeo.client.addExtension(extension);
    QVERIFY(romeo.connectAndWait());
    QVERIFY(juliet.connectAndWait());

    LoquoPingIq ping;
    ping.setTo(romeo.fullJid());
    const auto result = capture(juliet.client.sendIq(std::move(ping)), this);
    // Waiting for the ping to be taken shows that it reached Romeo, so the empty result after it
    // means unanswered, not undelivered.
    QTRY_COMPARE_WITH_TIMEOUT(extension->takenPings, 1, 10000);
    QVERIFY(!result->has_value());

    // Ending Juliet's own stream must finish the pending task with an error instead of leaving it
    // open forever.
    juliet.client.disconnectFromServer();
    QTRY_VERIFY(result->has_value());
    QCOMPARE(std::get<LoquoError>(**result).description, u"IQ has been cancelled."_s);
    QCOMPARE(std::get<LoquoError>(**result).value<Loquo::SendError>(), Loquo::SendError::Disconnected);
}

// The tests need an event loop but no GUI. The moc output is included below because the Q_OBJECT
// classes are defined in this source file.
QTEST_GUILESS_MAIN(tst_LoquoClientProsody)
#include "tst_loquoclientprosody.moc"
