// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquologger.h"
#include "loquopasswordchecker.h"
#include "loquoserver.h"
#include "loquoserverextension.h"
#include "loquosslserver.h"
#include "serverclienttesting.h"
#include "testcertificates.h"
#include "testprosody.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtXml/QDomDocument>

#include <memory>

using namespace Qt::StringLiterals;
using LoquoTest::ServerTestClient;

namespace {

// The host name in the certificates, the server's domain and the domain of the clients' JIDs.
// Several stanzas below spell it out as loquo.test, so they have to change together with it.
const QString Domain = u"loquo.test"_s;

// Accepts every user name, with a password derived from it: juliet has juliet-pass. login() builds
// the same text, so no account has to be set up.
class TestChecker : public LoquoPasswordChecker
{
public:
    LoquoPasswordReply::Error getPassword(const LoquoPasswordRequest &request, QString &password) override
    {
        password = request.username() + u"-pass"_s;
        return LoquoPasswordReply::Error::NoError;
    }
    bool hasGetPassword() const override { return true; }
};

// Records its calls in a log shared by all instances.
class TestExtension : public LoquoServerExtension
{
public:
    // The list is not owned. It must live until the last stop(), which can come as late as the
    // server's destruction.
    TestExtension(int priority, const QString &name, QStringList *calls)
        : m_priority(priority), m_name(name), m_calls(calls)
    {
    }
    QString extensionName() const override { return m_name; }
    int extensionPriority() const override { return m_priority; }
    bool handleStanza(const QDomElement &stanza) override
    {
        // Only an IQ addressed to exactly the bare domain is taken, and only if the test asked for
        // it. Returning false passes the stanza on.
        if (!takeIqsToDomain || stanza.tagName() != u"iq" || stanza.attribute(u"to"_s) != Domain)
            return false;
        taken << stanza.attribute(u"id"_s);
        // True means the stanza is dealt with, so the server sends no error answer of its own.
        return true;
    }
    bool start() override
    {
        *m_calls << u"start "_s + m_name;
        return true;
    }
    void stop() override { *m_calls << u"stop "_s + m_name; }

    // Off by default, so that tests about start and stop order do not disturb routing.
    bool takeIqsToDomain = false;
    QStringList taken;

private:
    int m_priority;
    QString m_name;
    QStringList *m_calls;
};

// Has no extensionName() of its own. The name comes from the class info, which is available only
// because Q_OBJECT gives the class its own meta-object.
class NamedExtension : public LoquoServerExtension
{
    Q_OBJECT
    Q_CLASSINFO("ExtensionName", "named")
};

} // namespace

// init() gives each test, and each data row, a new server that is not listening yet. A test first
// adds extensions or TLS files, then calls listen() and logs clients in with login(). To prove
// that something was not sent, tests follow it with a marker stanza and check that the marker is
// what arrives first.
class tst_LoquoServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void bareAndFullJid();
    void forgedFrom();
    void iqToDomain();
    void iqToUnboundJid_data();
    void iqToUnboundJid();
    void conflict();
    void statisticsAndLogger();
    void listenWithoutDomain();
    void extensionOrder();
    void extensionTakesIqs();
    void extensionsStopInReverse();
    void extensionAddedWhileListening();
    void extensionName();
    void unreadableTlsFile_data();
    void unreadableTlsFile();
    void caCertificatesPerListener();

private:
    // Gives an empty pointer on any failure, so callers must check the result before using it.
    std::unique_ptr<ServerTestClient> login(const QString &user, const QString &resource);
    bool listen();
    QList<LoquoSslServer *> listeners() const;
    // The one listener of the server that is not among the known ones.
    LoquoSslServer *newListener(const QList<LoquoSslServer *> &known) const;

    std::unique_ptr<LoquoServer> m_server;
    TestChecker m_checker;
    // Outlives the server, whose destruction stops the extensions.
    QStringList m_calls;
    // Port of the latest listen() call, and the one login() connects to.
    quint16 m_port = 0;
    QTemporaryDir m_dir;
    TestCertificates m_certificates;
};

void tst_LoquoServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Made once for the whole run; the two tests about TLS files at the end read them.
    QVERIFY2(m_certificates.create(m_dir.path(), { Domain }), qPrintable(m_certificates.errorString()));
}

void tst_LoquoServer::init()
{
    // Destroying the previous test's server may have added stop lines, so the list is emptied
    // before the new server is used.
    m_calls.clear();
    m_server = std::make_unique<LoquoServer>();
    m_server->setDomain(Domain);
    // The checker is a member of the test object and is shared by all the servers made here.
    m_server->setPasswordChecker(&m_checker);
    // Routing does not need TLS; DIGEST-MD5 without it keeps these tests quick.
    m_server->setInsecureDigestMd5Allowed(true);
}

void tst_LoquoServer::cleanup()
{
    // Needed although the pointer would free the server anyway: members are destroyed in reverse
    // order, so m_calls and m_checker would be gone before m_server. Stopping extensions would
    // then write to a dead list.
    m_server.reset();
}

bool tst_LoquoServer::listen()
{
    // Each call takes a new port and adds a listener beside the existing ones. Calling it twice
    // therefore leaves two listeners, with m_port naming the second.
    m_port = TestProsody::freePort();
    return m_server->listenForClients(QHostAddress::LocalHost, m_port);
}

QList<LoquoSslServer *> tst_LoquoServer::listeners() const
{
    // Finds the listeners for clients and for servers alike, as both are direct children of the
    // server.
    return m_server->findChildren<LoquoSslServer *>(Qt::FindDirectChildrenOnly);
}

LoquoSslServer *tst_LoquoServer::newListener(const QList<LoquoSslServer *> &known) const
{
    const auto all = listeners();
    const auto it = std::find_if(all.cbegin(), all.cend(), [&](auto *listener) {
        return !known.contains(listener);
    });
    // A null pointer means that no listener was added since the known list was taken.
    return it == all.cend() ? nullptr : *it;
}

// Returns an empty pointer instead of using QVERIFY, which can only leave a function that returns
// nothing.
std::unique_ptr<ServerTestClient> tst_LoquoServer::login(const QString &user, const QString &resource)
{
    auto client = std::make_unique<ServerTestClient>(Domain);
    if (!client->connectTo(QHostAddress::LocalHost, m_port))
        return {};
    client->sendHeader();
    // Authentication can start only after the features have arrived; a null element means they did
    // not.
    if (client->nextNamed(u"features"_s).isNull())
        return {};
    const QString jid = client->login(u"DIGEST-MD5"_s, user, user + u"-pass"_s, resource);
    if (jid != user + u'@' + Domain + u'/' + resource)
        return {};
    return client;
}

void tst_LoquoServer::bareAndFullJid()
{
    QVERIFY(listen());
    auto first = login(u"juliet"_s, u"balcony"_s);
    auto second = login(u"juliet"_s, u"garden"_s);
    auto romeo = login(u"romeo"_s, u"orchard"_s);
    QVERIFY(first && second && romeo);

    // A bare JID reaches every connected resource of the user, so both clients must get the same
    // message.
    romeo->send(u"<message to='juliet@loquo.test' id='m1'><body>to both</body></message>"_s);
    const QDomElement atFirst = first->nextNamed(u"message"_s);
    const QDomElement atSecond = second->nextNamed(u"message"_s);
    QCOMPARE(atFirst.attribute(u"id"_s), u"m1"_s);
    QCOMPARE(atSecond.attribute(u"id"_s), u"m1"_s);
    // Stamped with the sender's full JID.
    QCOMPARE(atFirst.attribute(u"from"_s), u"romeo@loquo.test/orchard"_s);
    QCOMPARE(atFirst.firstChildElement(u"body"_s).text(), u"to both"_s);

    // A full JID reaches that one resource only.
    romeo->send(u"<message to='juliet@loquo.test/garden' id='m2'><body>to one</body></message>"_s);
    QCOMPARE(second->nextNamed(u"message"_s).attribute(u"id"_s), u"m2"_s);
    // A marker to the first resource proves that m2 did not go there before it.
    romeo->send(u"<message to='juliet@loquo.test/balcony' id='m3'/>"_s);
    QCOMPARE(first->nextNamed(u"message"_s).attribute(u"id"_s), u"m3"_s);
}

void tst_LoquoServer::forgedFrom()
{
    QVERIFY(listen());
    auto juliet = login(u"juliet"_s, u"balcony"_s);
    auto romeo = login(u"romeo"_s, u"orchard"_s);
    QVERIFY(juliet && romeo);

    romeo->send(u"<message to='juliet@loquo.test/balcony' from='tybalt@loquo.test/street' id='forged'/>"_s);
    // The sender's own bare JID is allowed and is passed on as written, without the resource being
    // added. It also acts as the marker: if the forged message had been delivered, it would arrive
    // first.
    romeo->send(u"<message to='juliet@loquo.test/balcony' from='romeo@loquo.test' id='bare'/>"_s);
    const QDomElement received = juliet->nextNamed(u"message"_s);
    QCOMPARE(received.attribute(u"id"_s), u"bare"_s);
    QCOMPARE(received.attribute(u"from"_s), u"romeo@loquo.test"_s);
    // The forged stanza is dropped, but the stream that sent it stays open.
    QVERIFY(!romeo->isClosed());
}

// No extension is installed, so nothing claims the IQ and the server has to answer it. The answer
// swaps the addresses: it comes from the domain and goes to the sender's full JID.
void tst_LoquoServer::iqToDomain()
{
    QVERIFY(listen());
    auto romeo = login(u"romeo"_s, u"orchard"_s);
    QVERIFY(romeo);
    romeo->send(u"<iq type='get' id='v1' to='loquo.test'><query xmlns='jabber:iq:version'/></iq>"_s);
    const QDomElement answer = romeo->nextNamed(u"iq"_s);
    QCOMPARE(answer.attribute(u"type"_s), u"error"_s);
    QCOMPARE(answer.attribute(u"id"_s), u"v1"_s);
    QCOMPARE(answer.attribute(u"from"_s), Domain);
    QCOMPARE(answer.attribute(u"to"_s), u"romeo@loquo.test/orchard"_s);
    const QDomElement error = answer.firstChildElement(u"error"_s);
    QCOMPARE(error.attribute(u"type"_s), u"cancel"_s);
    // The domain itself exists, so the condition differs from the service-unavailable expected for
    // addresses that cannot be reached.
    QVERIFY(!error.firstChildElement(u"feature-not-implemented"_s).isNull());
}

void tst_LoquoServer::iqToUnboundJid_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("answered");

    QTest::newRow("unbound-get") << u"juliet@loquo.test/nowhere"_s << u"get"_s << true;
    QTest::newRow("unbound-set") << u"juliet@loquo.test/nowhere"_s << u"set"_s << true;
    // A result or an error is itself an answer. Replying to it could make two sides send errors to
    // each other without end, so it has to be dropped silently.
    QTest::newRow("unbound-result") << u"juliet@loquo.test/nowhere"_s << u"result"_s << false;
    QTest::newRow("unbound-error") << u"juliet@loquo.test/nowhere"_s << u"error"_s << false;
    // A sub-domain is not the server's own domain, so it gets the answer for an unreachable
    // address.
    QTest::newRow("sub-domain") << u"conference.loquo.test"_s << u"get"_s << true;
    // No server listener: nothing is routed to remote domains.
    QTest::newRow("remote") << u"juliet@capulet.example"_s << u"get"_s << true;
}

void tst_LoquoServer::iqToUnboundJid()
{
    QFETCH(QString, to);
    QFETCH(QString, type);
    QFETCH(bool, answered);

    QVERIFY(listen());
    auto romeo = login(u"romeo"_s, u"orchard"_s);
    QVERIFY(romeo);
    // Both values are filled in by one arg() call, so text inside the first cannot be mistaken for
    // a place marker of the second.
    romeo->send(u"<iq type='%1' id='q1' to='%2'><ping xmlns='urn:xmpp:ping'/></iq>"_s.arg(type, to));
    // A ping to the server itself marks the end of what the first IQ may have caused.
    romeo->send(u"<iq type='get' id='marker' to='loquo.test'/>"_s);
    const QDomElement first = romeo->nextNamed(u"iq"_s);
    // In this case the marker's answer must be the first IQ to come back, which proves that q1
    // caused none.
    if (!answered) {
        QCOMPARE(first.attribute(u"id"_s), u"marker"_s);
        return;
    }
    QCOMPARE(first.attribute(u"id"_s), u"q1"_s);
    QCOMPARE(first.attribute(u"type"_s), u"error"_s);
    // The error comes from the address that was asked, not from the server's domain, so the client
    // can match it to its request.
    QCOMPARE(first.attribute(u"from"_s), to);
    QVERIFY(!first.firstChildElement(u"error"_s).firstChildElement(u"service-unavailable"_s).isNull());
}

void tst_LoquoServer::conflict()
{
    // Both spies are set up before the server listens, so that no login can be missed.
    QSignalSpy connected(m_server.get(), &LoquoServer::clientConnected);
    QSignalSpy disconnected(m_server.get(), &LoquoServer::clientDisconnected);
    QVERIFY(listen());
    auto first = login(u"juliet"_s, u"balcony"_s);
    QVERIFY(first);
    // The same full JID is requested again. The new login must succeed and push out the old
    // stream.
    auto second = login(u"juliet"_s, u"balcony"_s);
    QVERIFY(second);

    const QDomElement error = first->nextNamed(u"error"_s);
    QVERIFY(!error.firstChildElement(u"conflict"_s).isNull());
    QCOMPARE(error.firstChildElement(u"text"_s).text(), u"Replaced by new connection"_s);
    QVERIFY(first->waitForClosed());
    // The server emits its signals while events are processed, so the counts are waited for. Two
    // logins and one end mean that only the first stream was closed.
    QTRY_COMPARE(connected.size(), 2);
    QTRY_COMPARE(disconnected.size(), 1);
    QCOMPARE(disconnected.at(0).at(0).toString(), u"juliet@loquo.test/balcony"_s);

    // The first stream's end left the new binding in place.
    auto romeo = login(u"romeo"_s, u"orchard"_s);
    QVERIFY(romeo);
    // Removing the binding by JID alone when the old stream ends would also drop the new one, and
    // this message would then not arrive.
    romeo->send(u"<message to='juliet@loquo.test/balcony' id='after'/>"_s);
    QCOMPARE(second->nextNamed(u"message"_s).attribute(u"id"_s), u"after"_s);
}

void tst_LoquoServer::statisticsAndLogger()
{
    // Set before statistics() is called, as the version reported is that of the application.
    QCoreApplication::setApplicationVersion(u"1.2.3"_s);
    // A separate server that never listens, so all three counts must be zero.
    LoquoServer server;
    const QVariantMap statistics = server.statistics();
    QCOMPARE(statistics.value(u"version"_s).toString(), u"1.2.3"_s);
    QCOMPARE(statistics.value(u"incoming-clients"_s).toInt(), 0);
    QCOMPARE(statistics.value(u"incoming-servers"_s).toInt(), 0);
    QCOMPARE(statistics.value(u"outgoing-servers"_s).toInt(), 0);

    LoquoLogger logger;
    QSignalSpy changed(&server, &LoquoServer::loggerChanged);
    server.setLogger(&logger);
    // Setting the same logger again changes nothing and must not emit the signal a second time.
    server.setLogger(&logger);
    QCOMPARE(changed.size(), 1);
}

// The domain is a precondition for listening. Without it the call fails and logs exactly one line.
void tst_LoquoServer::listenWithoutDomain()
{
    LoquoServer server;
    LoquoLogger logger;
    // Makes the logger emit its message() signal, which is what the spy records: argument 0 is the
    // type, argument 1 the text.
    logger.setLoggingType(LoquoLogger::SignalLogging);
    QSignalSpy lines(&logger, &LoquoLogger::message);
    server.setLogger(&logger);
    QVERIFY(!server.listenForClients(QHostAddress::LocalHost, TestProsody::freePort()));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).at(1).toString(), u"No domain was specified!"_s);
}

void tst_LoquoServer::extensionOrder()
{
    QStringList &calls = m_calls;
    LoquoLogger logger;
    logger.setLoggingType(LoquoLogger::SignalLogging);
    QSignalSpy lines(&logger, &LoquoLogger::message);
    m_server->setLogger(&logger);

    auto *zero = new TestExtension(0, u"zero"_s, &calls);
    auto *tenA = new TestExtension(10, u"ten-a"_s, &calls);
    auto *tenB = new TestExtension(10, u"ten-b"_s, &calls);
    auto *five = new TestExtension(5, u"five"_s, &calls);
    for (auto *extension : { zero, tenA, tenB, five })
        m_server->addExtension(extension);
    // Adding an extension twice or adding null is ignored without a log line, which is why four
    // lines are expected below and not six.
    m_server->addExtension(tenA);
    m_server->addExtension(nullptr);

    // Highest priority first, and equal priorities in the order of adding: 0, 10, 10, 5 becomes
    // ten-a, ten-b, five, zero.
    const QList<LoquoServerExtension *> expected { tenA, tenB, five, zero };
    QCOMPARE(m_server->extensions(), expected);
    // Asked twice on purpose: reading the list must not reorder it.
    QCOMPARE(m_server->extensions(), expected);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0).at(1).toString(), u"Added extension zero"_s);
    QCOMPARE(tenA->server(), m_server.get());
    // The server becomes the parent and so deletes the extension; the tests never do it
    // themselves.
    QCOMPARE(tenA->parent(), m_server.get());
}

void tst_LoquoServer::extensionTakesIqs()
{
    QStringList &calls = m_calls;
    auto *extension = new TestExtension(1, u"iq"_s, &calls);
    extension->takeIqsToDomain = true;
    m_server->addExtension(extension);
    QVERIFY(listen());
    auto romeo = login(u"romeo"_s, u"orchard"_s);
    QVERIFY(romeo);

    romeo->send(u"<iq type='get' id='taken' to='loquo.test'><query xmlns='jabber:iq:version'/></iq>"_s);
    // The client writes to itself, so the marker returns on the same stream as an error answer
    // would.
    romeo->send(u"<message to='romeo@loquo.test/orchard' id='marker'/>"_s);
    // The extension took the IQ, so no error answer comes before the marker.
    QCOMPARE(romeo->next().attribute(u"id"_s), u"marker"_s);
    QCOMPARE(extension->taken, QStringList { u"taken"_s });
}

void tst_LoquoServer::extensionsStopInReverse()
{
    QStringList &calls = m_calls;
    m_server->addExtension(new TestExtension(0, u"low"_s, &calls));
    m_server->addExtension(new TestExtension(10, u"high"_s, &calls));
    m_server->addExtension(new TestExtension(5, u"middle"_s, &calls));
    QVERIFY(listen());
    // A second listener starts nothing again.
    QVERIFY(m_server->listenForClients(QHostAddress::LocalHost, TestProsody::freePort()));
    // Start order follows priority, 10, 5, 0, and not the order of adding, which was 0, 10, 5.
    QCOMPARE(calls, (QStringList { u"start high"_s, u"start middle"_s, u"start low"_s }));

    calls.clear();
    m_server->close();
    // Stopping runs the other way round, so an extension of high priority is still active while
    // those started after it shut down.
    QCOMPARE(calls, (QStringList { u"stop low"_s, u"stop middle"_s, u"stop high"_s }));
    calls.clear();
    // The extensions are already stopped, so closing again must not call stop() a second time.
    m_server->close();
    QVERIFY(calls.isEmpty());
}

void tst_LoquoServer::extensionAddedWhileListening()
{
    QStringList &calls = m_calls;
    m_server->addExtension(new TestExtension(5, u"early"_s, &calls));
    QVERIFY(listen());
    auto *late = new TestExtension(10, u"late"_s, &calls);
    late->takeIqsToDomain = true;
    m_server->addExtension(late);
    // Extensions start together when the server starts listening, not one by one later.
    QCOMPARE(calls, QStringList { u"start early"_s });

    // It is offered stanzas at once, ahead of the started one of lower priority.
    QDomDocument document;
    // The stanza is built by hand, so it carries the namespace and the sender that a client stream
    // would otherwise supply.
    QVERIFY(document.setContent(u"<iq xmlns='jabber:client' type='get' id='late1' to='loquo.test' from='romeo@loquo.test/orchard'/>"_s));
    // Handing the element straight to the server avoids a login. The extension is called before
    // this returns, so its list can be checked at once.
    m_server->handleElement(document.documentElement());
    QCOMPARE(late->taken, QStringList { u"late1"_s });

    calls.clear();
    m_server->close();
    // close() also stops the late extension, although its start() was never called. An extension
    // must therefore cope with stop() without a start() before it.
    QCOMPARE(calls, (QStringList { u"stop early"_s, u"stop late"_s }));
    calls.clear();
    QVERIFY(listen());
    // After a close the next listen() starts everything again, now with the late extension in its
    // place by priority.
    QCOMPARE(calls, (QStringList { u"start late"_s, u"start early"_s }));
}

void tst_LoquoServer::extensionName()
{
    NamedExtension named;
    QCOMPARE(named.extensionName(), u"named"_s);
    QStringList &calls = m_calls;
    TestExtension plain(0, u"x"_s, &calls);
    // The qualified call skips the override and reaches the default. Without class info of its
    // own, the class has an empty name.
    QCOMPARE(plain.LoquoServerExtension::extensionName(), QString());
    QCOMPARE(plain.LoquoServerExtension::extensionPriority(), 0);
}

void tst_LoquoServer::unreadableTlsFile_data()
{
    QTest::addColumn<QString>("material");
    // The %1 is replaced by the path of the missing file when the text is compared.
    QTest::addColumn<QString>("warning");

    QTest::newRow("ca-certificates") << u"ca"_s << u"SSL CA certificates are not readable %1"_s;
    QTest::newRow("certificate") << u"certificate"_s << u"SSL certificate is not readable %1"_s;
    QTest::newRow("key") << u"key"_s << u"SSL key is not readable %1"_s;
}

void tst_LoquoServer::unreadableTlsFile()
{
    QFETCH(QString, material);
    QFETCH(QString, warning);

    // Valid material is loaded first, so that the later failure has something to empty and the
    // listeners have something to lose or keep.
    m_server->addCaCertificates(m_certificates.caCertificatePath());
    m_server->setLocalCertificate(m_certificates.certificatePath());
    m_server->setPrivateKey(m_certificates.keyPath());
    QVERIFY(listen());
    // One listener of each kind, to check that changes reach both.
    QVERIFY(m_server->listenForServers(QHostAddress::LocalHost, TestProsody::freePort()));
    const auto before = listeners();
    QCOMPARE(before.size(), 2);
    for (auto *listener : before) {
        QCOMPARE(listener->localCertificate(), m_certificates.certificate());
        QCOMPARE(listener->privateKey(), m_certificates.key());
        QCOMPARE(listener->caCertificates(), QList { m_certificates.caCertificate() });
    }

    LoquoLogger logger;
    logger.setLoggingType(LoquoLogger::SignalLogging);
    QSignalSpy lines(&logger, &LoquoLogger::message);
    // Set only now, so that the loading and listening above leave no lines and the failed load
    // must account for the only one.
    m_server->setLogger(&logger);
    // Nothing creates this file, so reading it has to fail.
    const QString missing = m_dir.filePath(u"missing.pem"_s);
    if (material == u"ca")
        m_server->addCaCertificates(missing);
    else if (material == u"certificate")
        m_server->setLocalCertificate(missing);
    else
        m_server->setPrivateKey(missing);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).at(0).value<LoquoLogger::MessageType>(), LoquoLogger::WarningMessage);
    QCOMPARE(lines.at(0).at(1).toString(), warning.arg(missing));

    // The emptied material still reaches every listener; CA lists only ever grow there.
    for (auto *listener : before) {
        QCOMPARE(listener->localCertificate().isNull(), material == u"certificate");
        QCOMPARE(listener->privateKey().isNull(), material == u"key");
        // Stays at 1 in every row, even when the CA file was the unreadable one.
        QCOMPARE(listener->caCertificates().size(), 1);
    }
    // A listener made now gets the server's own material.
    QVERIFY(listen());
    // Comparing with the list taken earlier singles out the third listener.
    auto *newest = newListener(before);
    QVERIFY(newest);
    QCOMPARE(newest->caCertificates().isEmpty(), material == u"ca");
    QCOMPARE(newest->localCertificate().isNull(), material == u"certificate");
    QCOMPARE(newest->privateKey().isNull(), material == u"key");
}

void tst_LoquoServer::caCertificatesPerListener()
{
    // Two certificates in one file, under a name that would not match itself as a pattern.
    const QString bundlePath = m_dir.filePath(u"bundle[1].pem"_s);
    QFile bundle(bundlePath);
    QVERIFY(bundle.open(QIODevice::WriteOnly));
    // The order in the file matters, as the lists compared below must have the CA certificate
    // first.
    bundle.write(m_certificates.caCertificate().toPem() + m_certificates.certificate().toPem());
    bundle.close();
    const QList<QSslCertificate> once { m_certificates.caCertificate(), m_certificates.certificate() };

    QVERIFY(listen());
    QVERIFY(m_server->listenForServers(QHostAddress::LocalHost, TestProsody::freePort()));
    const auto first = listeners();
    m_server->addCaCertificates(bundlePath);
    // Existing listeners append on each call and end up with 2 + 2 = 4 certificates, while the
    // server's own list stays at 2.
    m_server->addCaCertificates(bundlePath);
    for (auto *listener : first)
        QCOMPARE(listener->caCertificates(), once + once);

    // The server's own list holds them once, so a listener made now gets one copy.
    QVERIFY(listen());
    auto *second = newListener(first);
    QVERIFY(second);
    QCOMPARE(second->caCertificates(), once);

    // An empty path empties the server's list; the listeners keep theirs.
    m_server->addCaCertificates(QString());
    for (auto *listener : first)
        QCOMPARE(listener->caCertificates(), once + once);
    QCOMPARE(second->caCertificates(), once);
    QVERIFY(listen());
    // Both earlier groups have to be excluded, or the second listener could be returned again in
    // place of the new one.
    auto *third = newListener(first + QList { second });
    QVERIFY(third);
    QVERIFY(third->caCertificates().isEmpty());
}

// Runs with a QCoreApplication: the sockets and waits need its event loop, but no display.
QTEST_GUILESS_MAIN(tst_LoquoServer)
#include "tst_loquoserver.moc"
