// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquologger.h"
#include "loquopasswordchecker.h"
#include "loquoincomingclient.h"
#include "loquoserver.h"
#include "loquosslserver.h"
#include "serverclienttesting.h"
#include "testcertificates.h"
#include "testprosody.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace Qt::StringLiterals;
using LoquoTest::ServerTestClient;

namespace {

// The JIDs expected further down spell this domain out, so a change here has to be made there too.
const QString Domain = u"loquo.test"_s;
const QString SaslNs = u"urn:ietf:params:xml:ns:xmpp-sasl"_s;
const QString Sasl2Ns = u"urn:xmpp:sasl:2"_s;

// Accounts in memory; with holdReplies the password checks wait until the test finishes them.
class TestChecker : public LoquoPasswordChecker
{
public:
    // A foreign domain or an unknown user is an authorization error, and the output argument is
    // then left as it was.
    LoquoPasswordReply::Error getPassword(const LoquoPasswordRequest &request, QString &password) override
    {
        if (request.domain() != Domain || !passwords.contains(request.username()))
            return LoquoPasswordReply::Error::AuthorizationError;
        password = passwords.value(request.username());
        return LoquoPasswordReply::Error::NoError;
    }
    // This switch decides whether the server can offer DIGEST-MD5; see
    // featuresBeforeAndAfterTls().
    bool hasGetPassword() const override { return withGetPassword; }

    LoquoPasswordReply *checkPassword(const LoquoPasswordRequest &request) override
    {
        // Counted before the branch, so that held and ordinary checks both show up in the total.
        ++checks;
        if (!holdReplies)
            return LoquoPasswordChecker::checkPassword(request);
        // The verdict is fixed now but finish() is not called, so the server keeps waiting until
        // the test finishes the reply. A test can still overwrite the verdict with setError()
        // before that.
        auto *reply = new LoquoPasswordReply;
        reply->setError(passwords.value(request.username()) == request.password()
                            ? LoquoPasswordReply::Error::NoError
                            : LoquoPasswordReply::Error::AuthorizationError);
        held.append(reply);
        return reply;
    }

    QHash<QString, QString> passwords { { u"juliet"_s, u"r0m30myr0m30"_s }, { u"romeo"_s, u"j8l13t"_s } };
    bool withGetPassword = true;
    bool holdReplies = false;
    int checks = 0;
    // The replies are handed to the caller as well, which may delete them. QPointer turns null in
    // that case, so a test has to check an entry before it uses it if the stream may already be
    // gone.
    QList<QPointer<LoquoPasswordReply>> held;
};

// The mechanisms of the SASL ("mechanisms") or SASL 2 ("authentication") feature.
QStringList mechanismsOf(const QDomElement &features, const QString &feature = u"mechanisms"_s)
{
    // A missing feature gives a null element, whose children are null too, so the result is an
    // empty list and not an error. The names keep the order of the document, and the tests compare
    // that order as well.
    QStringList names;
    const auto list = features.firstChildElement(feature);
    for (auto m = list.firstChildElement(u"mechanism"_s); !m.isNull(); m = m.nextSiblingElement(u"mechanism"_s))
        names << m.text();
    return names;
}

QString conditionOf(const QDomElement &failure)
{
    // The condition is known only by its element name, so the first child in the SASL namespace
    // that is not the human-readable text is taken. SASL 2 failures are looked up in the same
    // namespace, because their conditions are expected there too. Without a match the result is
    // empty, which makes the comparison in the caller fail.
    for (auto child = failure.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.namespaceURI() == SaslNs && child.tagName() != u"text")
            return child.tagName();
    }
    return {};
}

} // namespace

// Runs a real LoquoServer on the loopback interface and talks to it with a scripted client,
// checking what the stream answers during TLS, login and binding. Every test gets a new server,
// logger and checker state from init(); most then call connectClient() to reach the point where
// authentication may start. Tests that look at the plain-text phase or at a refused header drive a
// client of their own. The last test leaves the server out and puts a stream directly on an
// accepted socket.
class tst_LoquoIncomingClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void login_data();
    void login();
    void sasl2BindResource_data();
    void sasl2BindResource();
    void wrongPassword_data();
    void wrongPassword();
    void featuresBeforeAndAfterTls_data();
    void featuresBeforeAndAfterTls();
    void withoutCertificate_data();
    void withoutCertificate();
    void plainNeedsTls();
    void secondAuthWhilePending_data();
    void secondAuthWhilePending();
    void abortWhilePending();
    void authAfterSuccess();
    void foreignDomain_data();
    void foreignDomain();
    void stanzaBeforeAuthentication();
    void bindResource_data();
    void bindResource();
    void secondBindRefused();
    void noSecretsInLog();
    void idleTimeout();

private:
    // Returns null as soon as one step fails, so callers have to verify the result first. The
    // client stays owned by m_client and lives until cleanup().
    ServerTestClient *connectClient(bool withTls = true);

    QTemporaryDir m_dir;
    TestCertificates m_certificates;
    // Member order alone would destroy the checker and the logger before the server that points to
    // them, so cleanup() resets the server explicitly.
    std::unique_ptr<LoquoServer> m_server;
    std::unique_ptr<LoquoLogger> m_logger;
    TestChecker m_checker;
    std::unique_ptr<ServerTestClient> m_client;
    QString m_log;
    quint16 m_port = 0;
};

void tst_LoquoIncomingClient::initTestCase()
{
    // The certificate is made once and shared by all tests. If this fails, Qt Test runs none of
    // them.
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_certificates.create(m_dir.path(), { Domain }), qPrintable(m_certificates.errorString()));
}

void tst_LoquoIncomingClient::init()
{
    // Assigning a fresh checker restores the accounts, the flags and the counter, and forgets
    // replies held by the test before. The object keeps its address, which is what the server is
    // given below.
    m_checker = TestChecker();
    m_log.clear();
    m_logger = std::make_unique<LoquoLogger>();
    // Messages have to arrive as signals for the lambda below to collect them in m_log. The
    // connection ends with the logger, so each test collects its own log.
    m_logger->setLoggingType(LoquoLogger::SignalLogging);
    connect(m_logger.get(), &LoquoLogger::message, this, [this](LoquoLogger::MessageType, const QString &text) {
        m_log += text + u'\n';
    });
    m_server = std::make_unique<LoquoServer>();
    m_server->setDomain(Domain);
    m_server->setLogger(m_logger.get());
    m_server->setPasswordChecker(&m_checker);
    m_server->setLocalCertificate(m_certificates.certificatePath());
    m_server->setPrivateKey(m_certificates.keyPath());
}

void tst_LoquoIncomingClient::cleanup()
{
    // The client goes first, then the server with its streams, and the logger last, because the
    // server was given a plain pointer to it.
    m_client.reset();
    m_server.reset();
    m_logger.reset();
}

ServerTestClient *tst_LoquoIncomingClient::connectClient(bool withTls)
{
    m_port = TestProsody::freePort();
    if (!m_server->listenForClients(QHostAddress::LocalHost, m_port))
        return nullptr;
    m_client = std::make_unique<ServerTestClient>(Domain);
    if (!m_client->connectTo(QHostAddress::LocalHost, m_port))
        return nullptr;
    // The server offers its features only in reply to a stream header, so the header has to go out
    // before the wait.
    m_client->sendHeader();
    const QDomElement features = m_client->nextNamed(u"features"_s);
    if (features.isNull())
        return nullptr;
    // startTls() hands back the features offered on the encrypted stream, so a null element means
    // that the handshake or the new stream failed. With withTls false the client stays on the
    // plain stream.
    if (withTls && m_client->startTls({ m_certificates.caCertificate() }).isNull())
        return nullptr;
    return m_client.get();
}

void tst_LoquoIncomingClient::login_data()
{
    QTest::addColumn<QString>("mechanism");
    QTest::newRow("plain") << u"PLAIN"_s;
    QTest::newRow("digest-md5") << u"DIGEST-MD5"_s;
}

void tst_LoquoIncomingClient::login()
{
    QFETCH(QString, mechanism);
    // Both spies exist before the client connects, so no signal can slip by and the exact counts
    // below mean something.
    QSignalSpy counters(m_server.get(), &LoquoLoggable::updateCounter);
    QSignalSpy connected(m_server.get(), &LoquoServer::clientConnected);

    auto *client = connectClient();
    QVERIFY(client);
    QCOMPARE(client->login(mechanism, u"juliet"_s, u"r0m30myr0m30"_s, u"balcony"_s), u"juliet@loquo.test/balcony"_s);
    // The client may have its bind answer before the server's signal has been seen, hence the
    // wait. The signal has to carry the same full JID that the client was told.
    QTRY_COMPARE(connected.size(), 1);
    QCOMPARE(connected.at(0).at(0).toString(), u"juliet@loquo.test/balcony"_s);
    QCOMPARE(counters.size(), 1);
    QCOMPARE(counters.at(0).at(0).toString(), u"incoming-client.auth.success"_s);
}

void tst_LoquoIncomingClient::sasl2BindResource_data()
{
    QTest::addColumn<QString>("mechanism");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("pattern");

    // With a tag the resource is the tag, a literal dot and eight letters or digits, as in
    // mobile.a1B2c3D4. Without one only the eight characters remain, with no leading dot. The
    // anchors make sure that nothing else is added.
    QTest::newRow("plain-tag") << u"PLAIN"_s << u"mobile"_s << u"^mobile\\.[0-9A-Za-z]{8}$"_s;
    QTest::newRow("digest-md5-tag") << u"DIGEST-MD5"_s << u"desk"_s << u"^desk\\.[0-9A-Za-z]{8}$"_s;
    QTest::newRow("no-tag") << u"PLAIN"_s << QString() << u"^[0-9A-Za-z]{8}$"_s;
}

void tst_LoquoIncomingClient::sasl2BindResource()
{
    QFETCH(QString, mechanism);
    QFETCH(QString, tag);
    QFETCH(QString, pattern);
    QSignalSpy connected(m_server.get(), &LoquoServer::clientConnected);

    auto *client = connectClient();
    QVERIFY(client);
    // The last two arguments choose SASL 2 and the tag of the inline bind request, so a single
    // exchange both authenticates and binds.
    const QDomElement success = client->authenticate(mechanism, u"romeo"_s, u"j8l13t"_s, true, tag);
    QCOMPARE(success.tagName(), u"success"_s);
    QCOMPARE(success.namespaceURI(), Sasl2Ns);
    QVERIFY(!success.firstChildElement(u"bound"_s).isNull());
    const QString jid = success.firstChildElement(u"authorization-identifier"_s).text();
    QVERIFY2(jid.startsWith(u"romeo@loquo.test/"_s), qPrintable(jid));
    const QString resource = jid.mid(jid.indexOf(u'/') + 1);
    QVERIFY2(QRegularExpression(pattern).match(resource).hasMatch(), qPrintable(resource));

    // The features follow on the same stream: bound already, so no binding is offered.
    const QDomElement features = client->nextNamed(u"features"_s);
    QVERIFY(!features.isNull());
    QVERIFY(features.firstChildElement(u"bind"_s).isNull());
    QVERIFY(!features.firstChildElement(u"session"_s).isNull());
    // Inline binding has to announce the client just as an ordinary bind does, once and with the
    // JID from the success element.
    QTRY_COMPARE(connected.size(), 1);
    QCOMPARE(connected.at(0).at(0).toString(), jid);
}

void tst_LoquoIncomingClient::wrongPassword_data()
{
    QTest::addColumn<QString>("mechanism");
    QTest::addColumn<bool>("sasl2");

    // Both mechanisms run over both SASL versions, since the outcome must not depend on either.
    QTest::newRow("plain") << u"PLAIN"_s << false;
    QTest::newRow("digest-md5") << u"DIGEST-MD5"_s << false;
    QTest::newRow("plain-sasl2") << u"PLAIN"_s << true;
    QTest::newRow("digest-md5-sasl2") << u"DIGEST-MD5"_s << true;
}

void tst_LoquoIncomingClient::wrongPassword()
{
    QFETCH(QString, mechanism);
    QFETCH(bool, sasl2);
    QSignalSpy counters(m_server.get(), &LoquoLoggable::updateCounter);

    auto *client = connectClient();
    QVERIFY(client);
    const QDomElement failure = client->authenticate(mechanism, u"juliet"_s, u"wrong"_s, sasl2);
    QCOMPARE(failure.tagName(), u"failure"_s);
    QCOMPARE(conditionOf(failure), u"not-authorized"_s);
    // One failed attempt ends the stream; the client has to reconnect to try again.
    QVERIFY(client->waitForClosed());
    // The failure is counted once, under a name that ends in the condition sent to the client.
    QCOMPARE(counters.size(), 1);
    QCOMPARE(counters.at(0).at(0).toString(), u"incoming-client.auth.not-authorized"_s);
}

void tst_LoquoIncomingClient::featuresBeforeAndAfterTls_data()
{
    QTest::addColumn<bool>("withGetPassword");
    QTest::addColumn<QStringList>("mechanisms");

    // DIGEST-MD5 is computed from the stored password, so it needs a checker that can hand the
    // password out. A checker that can only compare leaves PLAIN.
    QTest::newRow("get-password") << true << QStringList { u"PLAIN"_s, u"DIGEST-MD5"_s };
    QTest::newRow("check-only") << false << QStringList { u"PLAIN"_s };
}

void tst_LoquoIncomingClient::featuresBeforeAndAfterTls()
{
    QFETCH(bool, withGetPassword);
    QFETCH(QStringList, mechanisms);
    m_checker.withGetPassword = withGetPassword;

    m_port = TestProsody::freePort();
    QVERIFY(m_server->listenForClients(QHostAddress::LocalHost, m_port));
    // connectClient() would throw away the features sent before TLS, and these are what the first
    // half looks at.
    ServerTestClient client(Domain);
    QVERIFY(client.connectTo(QHostAddress::LocalHost, m_port));
    client.sendHeader();
    const QDomElement plain = client.nextNamed(u"features"_s);
    QVERIFY(!plain.firstChildElement(u"starttls"_s).isNull());
    // No password mechanism before TLS, whatever the checker can do.
    QVERIFY(mechanismsOf(plain).isEmpty());
    QVERIFY(plain.firstChildElement(u"authentication"_s).isNull());
    QCOMPARE(client.lastHeader().attribute(u"from"_s), Domain);
    QCOMPARE(client.lastHeader().attribute(u"id"_s).size(), 36);

    const QDomElement encrypted = client.startTls({ m_certificates.caCertificate() });
    QVERIFY(!encrypted.isNull());
    // Once encrypted, STARTTLS must be gone, and both SASL versions must list the same mechanisms
    // in the same order.
    QVERIFY(encrypted.firstChildElement(u"starttls"_s).isNull());
    QCOMPARE(mechanismsOf(encrypted), mechanisms);
    QCOMPARE(mechanismsOf(encrypted, u"authentication"_s), mechanisms);
    const auto inlineFeatures = encrypted.firstChildElement(u"authentication"_s).firstChildElement(u"inline"_s);
    // Inline binding is offered within the SASL 2 feature, while FAST is not.
    QVERIFY(!inlineFeatures.firstChildElement(u"bind"_s).isNull());
    QVERIFY(inlineFeatures.firstChildElement(u"fast"_s).isNull());
}

void tst_LoquoIncomingClient::withoutCertificate_data()
{
    QTest::addColumn<bool>("insecureDigest");
    QTest::addColumn<QStringList>("mechanisms");

    // Without TLS nothing is offered by default; DIGEST-MD5 appears only when it is allowed
    // explicitly, and PLAIN in neither case.
    QTest::newRow("default") << false << QStringList();
    QTest::newRow("insecure-digest-md5") << true << QStringList { u"DIGEST-MD5"_s };
}

void tst_LoquoIncomingClient::withoutCertificate()
{
    QFETCH(bool, insecureDigest);
    QFETCH(QStringList, mechanisms);
    // The null certificate replaces the one set in init(), while the private key stays. This has
    // to happen before the server listens and the client connects.
    m_server->setLocalCertificate(QSslCertificate());
    m_server->setInsecureDigestMd5Allowed(insecureDigest);

    m_port = TestProsody::freePort();
    QVERIFY(m_server->listenForClients(QHostAddress::LocalHost, m_port));
    ServerTestClient client(Domain);
    QVERIFY(client.connectTo(QHostAddress::LocalHost, m_port));
    client.sendHeader();
    const QDomElement features = client.nextNamed(u"features"_s);
    QVERIFY(!features.isNull());
    // A key without a certificate: no TLS is possible, so STARTTLS is not offered.
    QVERIFY(features.firstChildElement(u"starttls"_s).isNull());
    QCOMPARE(mechanismsOf(features), mechanisms);
    QCOMPARE(mechanismsOf(features, u"authentication"_s), mechanisms);

    // Where the mechanism is offered it must also work, here on a stream that was never encrypted.
    if (insecureDigest) {
        const QDomElement success = client.authenticate(u"DIGEST-MD5"_s, u"juliet"_s, u"r0m30myr0m30"_s);
        QCOMPARE(success.tagName(), u"success"_s);
    }
}

void tst_LoquoIncomingClient::plainNeedsTls()
{
    // Taking the certificate away rules TLS out, and connectClient(false) stops at the plain
    // stream. The client then sends PLAIN although the server has not offered it.
    m_server->setLocalCertificate(QSslCertificate());
    auto *client = connectClient(false);
    QVERIFY(client);
    const QDomElement failure = client->authenticate(u"PLAIN"_s, u"juliet"_s, u"r0m30myr0m30"_s);
    QCOMPARE(failure.tagName(), u"failure"_s);
    QCOMPARE(conditionOf(failure), u"encryption-required"_s);
    QVERIFY(client->waitForClosed());
    // The refusal has to come before the password reaches the checker, not as the result of a
    // check.
    QCOMPARE(m_checker.checks, 0);
}

void tst_LoquoIncomingClient::secondAuthWhilePending_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("ns");

    // juliet's check runs; the second request names romeo with romeo's own password.
    QTest::newRow("auth") << u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AHJvbWVvAGo4bDEzdA==</auth>"_s
                          << SaslNs;
    // PLAIN has no challenge to respond to, so a response is out of turn here and must not start
    // or replace a check.
    QTest::newRow("response") << u"<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>AHJvbWVvAGo4bDEzdA==</response>"_s
                              << SaslNs;
    // The second request uses the other SASL version than the pending one. The failure is expected
    // in the namespace of the second request, which is why the rows carry one.
    QTest::newRow("authenticate")
        << u"<authenticate xmlns='urn:xmpp:sasl:2' mechanism='PLAIN'><initial-response>AHJvbWVvAGo4bDEzdA==</initial-response></authenticate>"_s
        << Sasl2Ns;
}

void tst_LoquoIncomingClient::secondAuthWhilePending()
{
    QFETCH(QString, second);
    QFETCH(QString, ns);
    // Set before the login is sent, as checkPassword() reads the flag when it is called.
    m_checker.holdReplies = true;
    QSignalSpy connected(m_server.get(), &LoquoServer::clientConnected);

    auto *client = connectClient();
    QVERIFY(client);
    // "\0juliet\0wrong": a check that will fail.
    client->send(u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AGp1bGlldAB3cm9uZw==</auth>"_s);
    // Waiting for the held reply makes sure that the first check is really pending when the second
    // request goes out.
    QTRY_COMPARE(m_checker.held.size(), 1);
    client->send(second);

    const QDomElement failure = client->nextNamed(u"failure"_s);
    QCOMPARE(failure.namespaceURI(), ns);
    QVERIFY(client->waitForClosed());

    // The first check answers late, and whatever it says logs nobody in.
    for (const auto &reply : std::as_const(m_checker.held)) {
        // A reply may have been deleted together with its closed stream, in which case there is
        // nothing left to finish.
        if (reply) {
            // The stored verdict for the wrong password is overwritten with a success, the case in
            // which a late reply could do harm if the stream still listened to it.
            reply->setError(LoquoPasswordReply::Error::NoError);
            reply->finish();
        }
    }
    // An absence cannot be waited for, so the test gives an unwanted success 200 ms to turn up.
    QVERIFY(client->nextNamed(u"success"_s, 200).isNull());
    QCOMPARE(connected.size(), 0);
    // Whether the second request gets as far as the checker is left open: one or two checks are
    // fine, more are not.
    QVERIFY(m_checker.held.size() <= 2);
}

void tst_LoquoIncomingClient::abortWhilePending()
{
    m_checker.holdReplies = true;
    auto *client = connectClient();
    QVERIFY(client);
    client->send(u"<authenticate xmlns='urn:xmpp:sasl:2' mechanism='PLAIN'><initial-response>AHJvbWVvAGo4bDEzdA==</initial-response><bind xmlns='urn:xmpp:bind:0'/></authenticate>"_s);
    // The abort must meet a running check, so it is sent only after the reply is being held.
    QTRY_COMPARE(m_checker.held.size(), 1);
    client->send(u"<abort xmlns='urn:xmpp:sasl:2'/>"_s);
    const QDomElement failure = client->nextNamed(u"failure"_s);
    QVERIFY(!failure.firstChildElement(u"aborted"_s).isNull());

    // The check of the aborted attempt finishes as a success: it must not count.
    if (auto reply = m_checker.held.first())
        reply->finish();
    QVERIFY(client->nextNamed(u"success"_s, 200).isNull());
    // The stream stays open for another attempt.
    client->send(u"<authenticate xmlns='urn:xmpp:sasl:2' mechanism='PLAIN'><initial-response>AHJvbWVvAGo4bDEzdA==</initial-response></authenticate>"_s);
    // The new attempt must start a check of its own. The list only grows, so the aborted reply
    // still has its entry and the size becomes 2.
    QTRY_COMPARE(m_checker.held.size(), 2);
    QVERIFY(!client->isClosed());
    // The last entry belongs to the second attempt. It needs no setError(), since checkPassword()
    // stored NoError when romeo's password matched.
    m_checker.held.last()->finish();
    QVERIFY(!client->nextNamed(u"success"_s).isNull());
}

void tst_LoquoIncomingClient::authAfterSuccess()
{
    auto *client = connectClient();
    QVERIFY(client);
    // The client sends no new header after this success, so the next login arrives on a stream
    // that is already authenticated.
    QCOMPARE(client->authenticate(u"PLAIN"_s, u"juliet"_s, u"r0m30myr0m30"_s).tagName(), u"success"_s);
    // A second login on the same stream, as another user, is refused.
    const QDomElement again = client->authenticate(u"PLAIN"_s, u"romeo"_s, u"j8l13t"_s);
    QCOMPARE(again.tagName(), u"failure"_s);
    QVERIFY(client->waitForClosed());
    // Still one check: the second login is refused without asking the checker, even though romeo's
    // password is right.
    QCOMPARE(m_checker.checks, 1);
}

void tst_LoquoIncomingClient::foreignDomain_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("text");

    QTest::newRow("other") << u"example.org"_s << u"This server does not serve example.org"_s;
    // An empty domain is refused like a foreign one, and the text then ends in the blank before
    // the missing name.
    QTest::newRow("missing") << QString() << u"This server does not serve "_s;
    // The value goes into the header escaped, and the server reads it as a<b>. It has to escape it
    // again in its error; otherwise the client would see a <b> element there instead of the text.
    QTest::newRow("markup") << u"a&lt;b&gt;"_s << u"This server does not serve a<b>"_s;
}

void tst_LoquoIncomingClient::foreignDomain()
{
    QFETCH(QString, to);
    QFETCH(QString, text);

    m_port = TestProsody::freePort();
    QVERIFY(m_server->listenForClients(QHostAddress::LocalHost, m_port));
    ServerTestClient client(Domain);
    QVERIFY(client.connectTo(QHostAddress::LocalHost, m_port));
    client.sendHeader(to);
    const QDomElement error = client.nextNamed(u"error"_s);
    QVERIFY(!error.firstChildElement(u"host-unknown"_s).isNull());
    QCOMPARE(error.firstChildElement(u"text"_s).text(), text);
    QVERIFY(client.waitForClosed());
    // The server sends its own header before the error, since an error needs an open stream, and
    // it must not send a second one.
    QCOMPARE(client.headerCount(), 1);
}

void tst_LoquoIncomingClient::stanzaBeforeAuthentication()
{
    // connectClient() stops after TLS, so the message arrives before any login.
    auto *client = connectClient();
    QVERIFY(client);
    client->send(u"<message to='romeo@loquo.test'><body>hi</body></message>"_s);
    // The answer is an error of the whole stream, not an error reply to the message, and the
    // stream closes after it.
    const QDomElement error = client->nextNamed(u"error"_s);
    QVERIFY(!error.firstChildElement(u"not-authorized"_s).isNull());
    QVERIFY(client->waitForClosed());
}

void tst_LoquoIncomingClient::bindResource_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("pattern");

    // Blanks around the requested name are stripped. The anchors make the pattern fail if a single
    // one is left.
    QTest::newRow("blanks") << u"  balcony \t"_s << u"^balcony$"_s;
    // With no name requested the server makes one up: 36 characters of lower-case hex digits and
    // hyphens, unlike the eight characters of the SASL 2 binding.
    QTest::newRow("empty") << QString() << u"^[0-9a-f-]{36}$"_s;
}

void tst_LoquoIncomingClient::bindResource()
{
    QFETCH(QString, requested);
    QFETCH(QString, pattern);

    auto *client = connectClient();
    QVERIFY(client);
    const QString jid = client->login(u"PLAIN"_s, u"juliet"_s, u"r0m30myr0m30"_s, requested);
    QVERIFY2(jid.startsWith(u"juliet@loquo.test/"_s), qPrintable(jid));
    const QString resource = jid.mid(jid.indexOf(u'/') + 1);
    QVERIFY2(QRegularExpression(pattern).match(resource).hasMatch(), qPrintable(resource));
}

void tst_LoquoIncomingClient::secondBindRefused()
{
    QSignalSpy connected(m_server.get(), &LoquoServer::clientConnected);
    auto *client = connectClient();
    QVERIFY(client);
    QCOMPARE(client->login(u"PLAIN"_s, u"juliet"_s, u"r0m30myr0m30"_s, u"one"_s), u"juliet@loquo.test/one"_s);
    client->send(u"<iq type='set' id='bind-2'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><resource>two</resource></bind></iq>"_s);
    // The id shows that this answers the second request and is not left over from the login.
    const QDomElement answer = client->nextNamed(u"iq"_s);
    QCOMPARE(answer.attribute(u"type"_s), u"error"_s);
    QCOMPARE(answer.attribute(u"id"_s), u"bind-2"_s);
    // The refused bind must not announce the client again, so the count stays at the one from the
    // login.
    QTRY_COMPARE(connected.size(), 1);
}

void tst_LoquoIncomingClient::noSecretsInLog()
{
    // All message types are switched on, so that the checks below cover everything the logger can
    // report.
    m_logger->setMessageTypes(LoquoLogger::AnyMessage);
    auto *client = connectClient();
    QVERIFY(client);
    QCOMPARE(client->authenticate(u"PLAIN"_s, u"juliet"_s, u"r0m30myr0m30"_s).tagName(), u"success"_s);
    // This also proves that the log is being collected; with an empty log the two checks that
    // follow would pass without testing anything.
    QVERIFY(m_log.contains(u"Authentication succeeded for 'juliet@loquo.test'"_s));
    // The password must not show up as text, nor inside the encoded PLAIN message. The length is
    // passed explicitly there because the data contains null bytes, where a C string would end: 1
    // + 6 + 1 + 12 = 20.
    QVERIFY(!m_log.contains(u"r0m30myr0m30"_s));
    // The base64 of "\0juliet\0r0m30myr0m30".
    QVERIFY(!m_log.contains(QString::fromLatin1(QByteArray("\0juliet\0r0m30myr0m30", 20).toBase64())));
}

void tst_LoquoIncomingClient::idleTimeout()
{
    // The stream is built by hand here, without a LoquoServer, so that the test can set its
    // timeout directly.
    LoquoSslServer listener;
    // Port 0 lets the system choose a free port, which serverPort() reports afterwards.
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    // newConnection is overloaded, as QTcpServer has a signal of that name without arguments, so
    // the one carrying the socket has to be picked.
    QSignalSpy accepted(&listener, qOverload<QSslSocket *>(&LoquoSslServer::newConnection));
    ServerTestClient client(Domain);
    QVERIFY(client.connectTo(QHostAddress::LocalHost, listener.serverPort()));
    QTRY_COMPARE(accepted.size(), 1);
    auto *socket = accepted.at(0).at(0).value<QSslSocket *>();
    LoquoIncomingClient stream(socket, Domain);
    // The socket now belongs to the stream. Being declared last, the stream is destroyed before
    // the listener and takes the socket along, so it is not deleted twice.
    socket->setParent(&stream);
    QSignalSpy disconnected(&stream, &LoquoIncomingClient::disconnected);
    // One second, short enough for the loop below to outlast it.
    stream.setInactivityTimeout(1);

    // Keep-alives from the client keep the stream open past its timeout.
    client.sendHeader();
    QVERIFY(!client.nextNamed(u"features"_s).isNull());
    QElapsedTimer elapsed;
    elapsed.start();
    // waitForClosed(300) returns false only after its 300 ms have passed, so a blank goes out
    // about five times in 1500 ms. The stream thus lives longer than its timeout although no gap
    // comes near a second.
    while (elapsed.elapsed() < 1500) {
        client.send(u" "_s);
        QVERIFY(!client.waitForClosed(300));
    }
    QCOMPARE(disconnected.size(), 0);

    // From here on the client is silent, so the timeout runs out and the server has to close the
    // stream.
    QVERIFY(client.waitForClosed(3000));
    // At least one signal is enough; the test does not demand that closing reports it exactly
    // once.
    QTRY_VERIFY(disconnected.size() >= 1);
    QVERIFY(!stream.isConnected());
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_LoquoIncomingClient)
#include "tst_loquoincomingclient.moc"
