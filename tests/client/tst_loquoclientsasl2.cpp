// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loopbackxmppserver.h"
#include "loquocarbonmanager_p.h"
#include "loquoclient.h"
#include "loquoconfiguration.h"
#include "loquocredentials.h"
#include "loquocredentials_p.h"
#include "loquooutgoingclient.h"
#include "loquopasswordchecker.h"
#include "loquosasl_p.h"
#include "loquosasl2useragent.h"
#include "loquoserver.h"
#include "sentlog.h"
#include "testcertificates.h"
#include "testprosody.h"
#include "xmltesting.h"

#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::LoopbackXmppServer;

namespace {

// Has to agree with the domain written literally in the scripted stream header and in the JIDs.
const QString Domain = u"capulet.example"_s;

// What a client wrote and in which order it told its application about the session.
class ClientLog : public LoquoTest::SentLog
{
public:
    explicit ClientLog(LoquoClient &client)
        : SentLog(&client)
    {
        connect(&client, &LoquoClient::credentialsChanged, this, [this] {
            events << u"credentialsChanged"_s;
        });
        connect(&client, &LoquoClient::connected, this, [this] {
            events << u"connected"_s;
        });
    }

    // Comparing the whole list checks the order and also that no signal came twice.
    QStringList events;
};

// Knows a single account, whose password is the one in scriptedConfiguration(). Any other user or
// domain is refused with an authorization error.
class Accounts : public LoquoPasswordChecker
{
public:
    LoquoPasswordReply::Error getPassword(const LoquoPasswordRequest &request, QString &password) override
    {
        if (request.domain() != Domain || request.username() != u"juliet")
            return LoquoPasswordReply::Error::AuthorizationError;
        password = u"r0m30myr0m30"_s;
        return LoquoPasswordReply::Error::NoError;
    }
    bool hasGetPassword() const override { return true; }
};

// A scripted server end: answers each client flight by hand and counts the answers the client
// had to wait for.
struct ScriptedServer {
    // Returns false without sending or counting if the expected text does not arrive. The buffer
    // is cleared before the reply goes out, so the next call can match only what the client writes
    // afterwards. To inspect a flight first, call server.waitForReceived(), which leaves the text
    // in place for a following answer().
    bool answer(QByteArrayView expected, const QByteArray &reply)
    {
        if (!server.waitForReceived(expected))
            return false;
        server.clearReceived();
        server.send(reply);
        ++roundTrips;
        return true;
    }

    // Listens and lets the client connect with the password and without a user agent.
    bool startLogin(LoquoClient &client);

    LoopbackXmppServer server;
    // Counts the replies sent through answer(), the stream header included. Replies sent directly
    // through the server are not counted, and a test that reuses the object resets it by hand.
    int roundTrips = 0;
};

// The stream element stays open on purpose: features and all later stanzas are its children.
const QByteArray StreamHeader = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                                "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='capulet.example' version='1.0'>";

// Offers password and token login in one feature set, with stream management, carbons and client
// state available inside the bind request. Stream management and client state are also listed as
// ordinary stream features, after the authentication element.
QByteArray sasl2Features()
{
    return StreamHeader
        + "<stream:features><authentication xmlns='urn:xmpp:sasl:2'><mechanism>PLAIN</mechanism>"
          "<inline><bind xmlns='urn:xmpp:bind:0'><inline><feature var='urn:xmpp:sm:3'/><feature var='urn:xmpp:carbons:2'/>"
          "<feature var='urn:xmpp:csi:0'/></inline></bind>"
          "<fast xmlns='urn:xmpp:fast:0'><mechanism>HT-SHA-256-NONE</mechanism></fast></inline></authentication>"
          "<sm xmlns='urn:xmpp:sm:3'/><csi xmlns='urn:xmpp:csi:0'/></stream:features>";
}

// Reports the bound JID and the enabled stream management inside the success itself, so no further
// exchange is needed. The token element appears only for a non-empty token, which is inserted
// unescaped and must therefore be valid inside an attribute. New features follow at once because
// this login does not restart the stream.
QByteArray sasl2Success(const QByteArray &token = {})
{
    QByteArray success = "<success xmlns='urn:xmpp:sasl:2'><authorization-identifier>juliet@capulet.example/phone.x1"
                         "</authorization-identifier><bound xmlns='urn:xmpp:bind:0'>"
                         "<enabled xmlns='urn:xmpp:sm:3' resume='true' id='sm-1'/></bound>";
    if (!token.isEmpty())
        success += "<token xmlns='urn:xmpp:fast:0' token='" + token + "' expiry='2099-01-01T00:00:00Z'/>";
    return success + "</success><stream:features/>";
}

// Common settings for both the scripted peer and the real server; tests override what they need
// before connecting.
LoquoConfiguration scriptedConfiguration(quint16 port)
{
    LoquoConfiguration config;
    config.setHost(u"127.0.0.1"_s);
    config.setPort(port);
    config.setJid(u"juliet@capulet.example"_s);
    config.setPassword(u"r0m30myr0m30"_s);
    // With no mechanism disabled the client may choose PLAIN, the only password mechanism that the
    // scripted server offers.
    config.setDisabledSaslMechanisms({});
    config.setResourcePrefix(u"phone"_s);
    // Keeps a closed stream from opening an unexpected second connection.
    // refusedTokenThenClosedStream() turns it on again.
    config.setAutoReconnectionEnabled(false);
    // The fixed id lets fastLogins() compare the user agent element literally.
    config.setSasl2UserAgent(LoquoSasl2UserAgent(QUuid(u"{b1c0a2d4-18c2-4d2a-9b55-5f0b8f0ad0b1}"_s), u"Loquo"_s, u"Phone"_s));
    return config;
}

// Listening comes first because the configuration needs the port. True means only that the
// connection attempt has started; the test still has to play the server's side.
bool ScriptedServer::startLogin(LoquoClient &client)
{
    if (!server.listen())
        return false;
    auto config = scriptedConfiguration(server.port());
    config.setSasl2UserAgent(std::nullopt);
    client.connectToServer(config);
    return true;
}

// Builds the expected token response: user name, a zero byte, then the HMAC-SHA-256 of "Initiator"
// with the token as key. For juliet that is 6 + 1 + 32 = 39 bytes. The zero byte is added as its
// own array because a C string literal would end at it.
QByteArray htInitialResponse(const QString &secret)
{
    return "juliet" + QByteArray(1, '\0')
        + QMessageAuthenticationCode::hash("Initiator", secret.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

// Checks logins from both sides of the protocol. One test runs against a real LoquoServer over
// TLS; the others script the server by hand, so that they can count round trips, refuse tokens and
// send odd identifiers. ClientLog provides what the client wrote and the order of its signals.
class tst_LoquoClientSasl2 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bind2AgainstServer();
    void fastLogins();
    void invalidAuthorizationIdentifierKeepsJid_data();
    void invalidAuthorizationIdentifierKeepsJid();
    void classicLoginRoundTrips();
    void refusedTokenThenClosedStream_data();
    void refusedTokenThenClosedStream();
};

void tst_LoquoClientSasl2::bind2AgainstServer()
{
    // Declared before the server so that the certificate and key files outlive it. The same holds
    // for the password checker, which the server gets by pointer.
    QTemporaryDir dir;
    TestCertificates certificates;
    QVERIFY(certificates.create(dir.path(), {Domain}));
    Accounts accounts;
    LoquoServer server;
    server.setDomain(Domain);
    server.setPasswordChecker(&accounts);
    server.setLocalCertificate(certificates.certificatePath());
    server.setPrivateKey(certificates.keyPath());
    const quint16 port = TestProsody::freePort();
    QVERIFY(server.listenForClients(QHostAddress::LocalHost, port));

    LoquoClient client(LoquoClient::WithoutExtensions);
    ClientLog log(client);
    auto config = scriptedConfiguration(port);
    config.setSasl2UserAgent(std::nullopt);
    config.setStreamSecurityMode(LoquoConfiguration::TlsRequired);
    config.setCaCertificates({certificates.caCertificate()});
    // Carbons are requested although this server does not offer them inline; without this the
    // check that they are missing from the request would prove nothing.
    client.stream()->carbonManager().setEnableViaBind2(true);
    QSignalSpy connected(&client, &LoquoClient::connected);
    client.connectToServer(config);
    QVERIFY(connected.wait(10000));

    // One request authenticates and binds; no separate binding follows.
    QCOMPARE(log.count(u"<authenticate xmlns=\"urn:xmpp:sasl:2\""), 1);
    const QString request = log.firstContaining(u"<authenticate");
    // The tag is the resource prefix from the configuration.
    QVERIFY2(request.contains(u"<bind xmlns=\"urn:xmpp:bind:0\"><tag>phone</tag>"_s), qPrintable(request));
    // The server offers neither stream management nor carbons inline, so neither is asked for.
    QVERIFY(!request.contains(u"urn:xmpp:sm:3"_s));
    QVERIFY(!request.contains(u"urn:xmpp:carbons:2"_s));
    QCOMPARE(log.count(u"urn:ietf:params:xml:ns:xmpp-bind"), 0);
    // The space after the name keeps this from matching the authenticate element, which starts
    // with the same letters.
    QCOMPARE(log.count(u"<auth "), 0);
    const QString jid = client.configuration().jid();
    QVERIFY2(jid.startsWith(u"juliet@capulet.example/phone."_s), qPrintable(jid));
    // The configuration must take over the resource that the server assigned: everything after the
    // first slash, so a JID ending in "/phone.ab" gives "phone.ab".
    QCOMPARE(client.configuration().resource(), jid.section(u'/', 1));
}

// Three logins against one scripted server, each with a new client. Only the saved credentials
// pass from one block to the next, as they would between two runs of an application: the first
// login earns a token, the second uses and replaces it, the third has it refused.
void tst_LoquoClientSasl2::fastLogins()
{
    ScriptedServer peer;
    QVERIFY(peer.server.listen());
    LoquoCredentials saved;

    // First login: the password, with a token requested and everything inline.
    {
        LoquoClient client(LoquoClient::WithoutExtensions);
        ClientLog log(client);
        // Carbons and the inactive state are set before connecting because both have to travel
        // inside the authentication request.
        client.stream()->carbonManager().setEnableViaBind2(true);
        client.setActive(false);
        client.connectToServer(scriptedConfiguration(peer.server.port()));
        QVERIFY(peer.answer("<stream:stream", sasl2Features()));
        QVERIFY(peer.answer("</authenticate>", sasl2Success("first-token")));
        // The credentials are announced before the session, so an application can store the new
        // token by the time it hears of the connection.
        QTRY_COMPARE(log.events, (QStringList{u"credentialsChanged"_s, u"connected"_s}));
        // One reply carries the header and features, the other the success.
        // classicLoginRoundTrips() needs five for a comparable session.
        QCOMPARE(peer.roundTrips, 2);

        const QString request = log.firstContaining(u"<authenticate");
        QVERIFY2(request.contains(u"mechanism=\"PLAIN\""_s), qPrintable(request));
        QVERIFY(request.contains(u"<user-agent id=\"b1c0a2d4-18c2-4d2a-9b55-5f0b8f0ad0b1\"><software>Loquo</software>"
                                 "<device>Phone</device></user-agent>"_s));
        QVERIFY(request.contains(u"<request-token xmlns=\"urn:xmpp:fast:0\" mechanism=\"HT-SHA-256-NONE\"/>"_s));
        QVERIFY(request.contains(u"<tag>phone</tag>"_s));
        QVERIFY(request.contains(u"<enable xmlns=\"urn:xmpp:sm:3\" resume=\"true\"/>"_s));
        QVERIFY(request.contains(u"<enable xmlns=\"urn:xmpp:carbons:2\"/>"_s));
        QVERIFY(request.contains(u"<inactive xmlns=\"urn:xmpp:csi:0\"/>"_s));
        // The fast element belongs to a login with a token; this one uses the password.
        QVERIFY(!request.contains(u"<fast "_s));
        // The server already knows the client is inactive.
        QCOMPARE(log.count(u"<inactive"), 1);
        QCOMPARE(client.streamManagementState(), LoquoClient::NewManagedStream);
        QVERIFY(client.stream()->carbonManager().isEnabled());
        QCOMPARE(client.configuration().jid(), u"juliet@capulet.example/phone.x1"_s);

        // The application saves the credentials as XML and reads them back later.
        QByteArray xml;
        {
            QXmlStreamWriter writer(&xml);
            client.configuration().credentials().toXml(writer);
        }
        QVERIFY2(!xml.contains("r0m30myr0m30"), "the password is not part of the saved credentials");
        QXmlStreamReader reader(xml);
        // Moves the reader onto the root element, where fromXml() is called.
        reader.readNextStartElement();
        const auto read = LoquoCredentials::fromXml(reader);
        QVERIFY(read);
        QCOMPARE(*read, client.configuration().credentials());
        saved = *read;
        client.disconnectFromServer();
        // The old connection must be gone before the next block reuses the same server and its
        // buffer.
        QVERIFY(peer.server.waitForDisconnection());
    }

    // Second login: the token alone.
    {
        LoquoClient client(LoquoClient::WithoutExtensions);
        ClientLog log(client);
        auto config = scriptedConfiguration(peer.server.port());
        // Without a password the login can succeed only through the token.
        config.setPassword(QString());
        config.setCredentials(saved);
        peer.roundTrips = 0;
        client.connectToServer(config);
        QVERIFY(peer.answer("<stream:stream", sasl2Features()));
        // Waits without clearing, so the request can be parsed from the buffer; the later answer()
        // then matches the same text at once.
        QVERIFY(peer.server.waitForReceived("</authenticate>"));
        const auto request = Sasl2::Authenticate::fromDom(LoquoTest::xmlToDom(QString::fromUtf8(
            peer.server.received().mid(peer.server.received().indexOf("<authenticate")))));
        QVERIFY(request);
        QCOMPARE(request->mechanism, u"HT-SHA-256-NONE"_s);
        QCOMPARE(request->initialResponse, htInitialResponse(u"first-token"_s));
        QVERIFY(request->fast);
        // No new token is requested, yet the server may still send one with its success, and the
        // client has to adopt it.
        QVERIFY(!request->tokenRequest);
        QVERIFY(peer.answer("</authenticate>", sasl2Success("rotated-token")));
        QTRY_COMPARE(log.events, (QStringList{u"credentialsChanged"_s, u"connected"_s}));
        QCOMPARE(peer.roundTrips, 2);
        saved = client.configuration().credentials();
        client.disconnectFromServer();
        QVERIFY(peer.server.waitForDisconnection());
    }

    // Third login: the server refuses the token; the password logs in on the same stream and a
    // new token is asked for.
    {
        LoquoClient client(LoquoClient::WithoutExtensions);
        ClientLog log(client);
        QSignalSpy errors(&client, &LoquoClient::errorOccurred);
        // Token and password are both present: the token is tried first and the password is the
        // fallback.
        auto config = scriptedConfiguration(peer.server.port());
        config.setCredentials(saved);
        config.setPassword(u"r0m30myr0m30"_s);
        client.connectToServer(config);
        QVERIFY(peer.answer("<stream:stream", sasl2Features()));
        // The failure leaves the stream open, unlike in refusedTokenThenClosedStream(), so the
        // second attempt arrives on the same connection.
        QVERIFY(peer.answer("</authenticate>", "<failure xmlns='urn:xmpp:sasl:2'><not-authorized "
                                               "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/></failure>"));
        QVERIFY(peer.server.waitForReceived("</authenticate>"));
        // Index 1 is the second request. If it were missing, value() would give an empty string
        // and the next check would fail instead of reading out of range.
        const QString retry = log.lines.filter(u"<authenticate"_s).value(1);
        QVERIFY2(retry.contains(u"mechanism=\"PLAIN\""_s), qPrintable(retry));
        QVERIFY(retry.contains(u"<request-token xmlns=\"urn:xmpp:fast:0\" mechanism=\"HT-SHA-256-NONE\"/>"_s));
        QVERIFY(peer.answer("</authenticate>", sasl2Success("third-token")));
        QTRY_COMPARE(log.events, (QStringList{u"credentialsChanged"_s, u"connected"_s}));
        // A refusal that the password makes good is not reported to the application as an error.
        QVERIFY(errors.isEmpty());
        QByteArray xml;
        {
            QXmlStreamWriter writer(&xml);
            client.configuration().credentials().toXml(writer);
        }
        QVERIFY2(xml.contains("third-token"), xml.constData());
        client.disconnectFromServer();
    }
}

// Each row pairs the identifier sent by the server with the JID expected afterwards. The first
// three cannot name an account and are ignored; the last is a usable full JID, and its resource
// "balcony" replaces the default.
void tst_LoquoClientSasl2::invalidAuthorizationIdentifierKeepsJid_data()
{
    QTest::addColumn<QByteArray>("identifier");
    QTest::addColumn<QString>("jid");

    // The configured account with the default resource stays.
    QTest::newRow("empty") << QByteArray() << u"juliet@capulet.example/Loquo"_s;
    QTest::newRow("no-local-part") << QByteArray("capulet.example") << u"juliet@capulet.example/Loquo"_s;
    QTest::newRow("two-at-signs") << QByteArray("juliet@x@capulet.example") << u"juliet@capulet.example/Loquo"_s;
    QTest::newRow("full-jid") << QByteArray("juliet@capulet.example/balcony") << u"juliet@capulet.example/balcony"_s;
}

void tst_LoquoClientSasl2::invalidAuthorizationIdentifierKeepsJid()
{
    QFETCH(QByteArray, identifier);
    QFETCH(QString, jid);

    ScriptedServer peer;
    LoquoClient client(LoquoClient::WithoutExtensions);
    QSignalSpy connected(&client, &LoquoClient::connected);
    QVERIFY(peer.startLogin(client));
    // These features offer no inline binding, so the configured resource prefix plays no part and
    // the fallback resource is the plain default.
    QVERIFY(peer.answer("<stream:stream",
                        StreamHeader
                            + "<stream:features><authentication xmlns='urn:xmpp:sasl:2'><mechanism>PLAIN</mechanism>"
                              "</authentication></stream:features>"));
    QVERIFY(peer.answer("</authenticate>", "<success xmlns='urn:xmpp:sasl:2'><authorization-identifier>" + identifier
                                               + "</authorization-identifier></success><stream:features/>"));
    QVERIFY(connected.wait(10000));
    QCOMPARE(client.configuration().jid(), jid);
}

// The older login as a yardstick. The five replies are: header with mechanisms, success, header
// with bind after the stream restart, the binding result, and stream management enabled.
void tst_LoquoClientSasl2::classicLoginRoundTrips()
{
    ScriptedServer peer;
    LoquoClient client(LoquoClient::WithoutExtensions);
    QSignalSpy connected(&client, &LoquoClient::connected);
    QVERIFY(peer.startLogin(client));
    QVERIFY(peer.answer("<stream:stream",
                        StreamHeader
                            + "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN"
                              "</mechanism></mechanisms></stream:features>"));
    QVERIFY(peer.answer("</auth>", "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"));
    // The client opens a new stream after this kind of success. The buffer was cleared by the
    // previous answer, so this matches the second header and not the first.
    QVERIFY(peer.answer("<stream:stream",
                        StreamHeader
                            + "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/><sm xmlns='urn:xmpp:sm:3'/>"
                              "</stream:features>"));
    // The request has to be read before answer() clears it, because the reply must repeat its id.
    QVERIFY(peer.server.waitForReceived("</iq>"));
    const QByteArray bind = peer.server.received();
    // Skips the four characters of the attribute's start and cuts at the next quote: from id="q1"
    // it takes q1.
    const QByteArray id = bind.mid(bind.indexOf("id=\"") + 4).split('"').value(0);
    QVERIFY(peer.answer("</iq>", "<iq type='result' id='" + id
                                     + "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>juliet@capulet.example/Loquo"
                                       "</jid></bind></iq>"));
    QVERIFY(peer.answer("<enable", "<enabled xmlns='urn:xmpp:sm:3' resume='true' id='sm-2'/>"));
    QVERIFY(connected.wait(10000));
    QCOMPARE(peer.roundTrips, 5);
    QCOMPARE(client.streamManagementState(), LoquoClient::NewManagedStream);
}

void tst_LoquoClientSasl2::refusedTokenThenClosedStream_data()
{
    QTest::addColumn<QString>("password");

    QTest::newRow("password") << u"r0m30myr0m30"_s;
    QTest::newRow("token-only") << QString();
}

// The server refuses the stored token and ends the stream at once: the application hears of the
// refusal once; with a password the client reconnects and logs in with it, without one it stays off.
void tst_LoquoClientSasl2::refusedTokenThenClosedStream()
{
    QFETCH(QString, password);

    ScriptedServer peer;
    QVERIFY(peer.server.listen());
    LoquoClient client(LoquoClient::WithoutExtensions);
    ClientLog log(client);
    QSignalSpy errors(&client, &LoquoClient::errorOccurred);
    QSignalSpy disconnected(&client, &LoquoClient::disconnected);
    auto config = scriptedConfiguration(peer.server.port());
    config.setPassword(password);
    // Overrides the helper's setting, since whether a reconnection is planned is what the two rows
    // differ in.
    config.setAutoReconnectionEnabled(true);
    // Places a token in the configuration without a previous login. The distant expiry keeps it
    // valid, so the client offers it.
    config.credentialData().htToken =
        HtToken{*SaslHtMechanism::fromString(u"HT-SHA-256-NONE"_s), u"old-token"_s, QDateTime({2099, 1, 1}, {0, 0}, Qt::UTC)};
    client.connectToServer(config);
    QVERIFY(peer.answer("<stream:stream", sasl2Features()));
    QVERIFY(peer.server.waitForReceived("</authenticate>"));
    QVERIFY(peer.server.received().contains("mechanism=\"HT-SHA-256-NONE\""));
    peer.server.clearReceived();
    // The refusal and the end of the stream go out in one write, so the client cannot retry with
    // the password on this connection.
    peer.server.send("<failure xmlns='urn:xmpp:sasl:2'><not-authorized xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"
                     "</failure></stream:stream>");

    QTRY_COMPARE(disconnected.size(), 1);
    QCOMPARE(errors.size(), 1);
    const auto error = errors.at(0).at(0).value<LoquoError>();
    QCOMPARE(error.description, u"Authentication failed: not-authorized"_s);
    const auto refusal = error.value<Loquo::AuthenticationError>();
    QVERIFY(refusal);
    QCOMPARE(refusal->type, Loquo::AuthenticationError::NotAuthorized);
    // The refused token is dropped, so a later login does not offer it again.
    QVERIFY(!client.configuration().credentialData().htToken);

    const auto timers = client.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QTimer *reconnection = nullptr;
    // The client can have several timers as direct children. Once it is disconnected, one that is
    // still running is taken as the planned reconnection.
    for (auto *timer : timers) {
        if (timer->isActive())
            reconnection = timer;
    }

    if (password.isEmpty()) {
        // Nothing to log in with: no reconnection follows.
        QVERIFY(!reconnection);
        QCOMPARE(peer.server.connectionCount(), 1);
        QCOMPARE(log.lines.filter(u"<authenticate"_s).size(), 1);
        return;
    }

    QVERIFY(reconnection);
    QCOMPARE(reconnection->interval(), 10000);
    // Checks the planned 10 seconds first, then restarts the timer with 0 so that it fires on the
    // next pass of the event loop and the test need not wait.
    reconnection->start(0);
    QVERIFY(peer.server.waitForConnection(2));
    QVERIFY(peer.answer("<stream:stream", sasl2Features()));
    QVERIFY(peer.server.waitForReceived("</authenticate>"));
    // The log covers both connections, so the last request is the one made after the reconnection.
    const QString request = log.lines.filter(u"<authenticate"_s).constLast();
    QVERIFY2(request.contains(u"mechanism=\"PLAIN\""_s), qPrintable(request));
    QVERIFY(request.contains(u"<request-token xmlns=\"urn:xmpp:fast:0\" mechanism=\"HT-SHA-256-NONE\"/>"_s));
    QVERIFY(peer.answer("</authenticate>", sasl2Success("new-token")));
    // The list covers the whole life of the client. A single credentialsChanged therefore also
    // shows that dropping the refused token was not announced, only the arrival of the new one.
    QTRY_COMPARE(log.events, (QStringList{u"credentialsChanged"_s, u"connected"_s}));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(client.configuration().credentialData().htToken->secret, u"new-token"_s);
    client.disconnectFromServer();
}

QTEST_GUILESS_MAIN(tst_LoquoClientSasl2)
#include "tst_loquoclientsasl2.moc"
