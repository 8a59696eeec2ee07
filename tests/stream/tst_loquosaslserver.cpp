// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosaslclient_p.h"
#include "loquosaslserver_p.h"
#include "warningcollector.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::WarningCollector;

namespace {

// Tests the server side of PLAIN, DIGEST-MD5 and ANONYMOUS, first with hand-made messages and then
// against the client classes, all in memory. Each respond() call takes one client message,
// advances the server by a step and returns Challenge, InputNeeded, Succeeded or Failed.
// InputNeeded passes control to the server's owner, who checks the password for PLAIN, or for
// DIGEST-MD5 sets a password or digest and repeats the same request. runExchange() plays that
// owner. Warnings are collected to tell a protocol error from a merely wrong digest.
constexpr auto domain = "example.org";

// What the server knows of the account: a password or only the stored digest.
enum class Stored {
    Password,
    Digest,
};

// Runs a client mechanism against a server mechanism as the server's client stream would, with
// the owner's password check; true when both sides end in success.
bool runExchange(LoquoSaslClient &client, LoquoSaslServer &server, const QString &storedPassword, Stored stored)
{
    auto challenge = client.respond({});
    if (!challenge)
        return false;
    // The client's opening message becomes the server's first request. When it is empty, a PLAIN
    // or DIGEST-MD5 server replies with a challenge.
    QByteArray request = *challenge;
    // The limit only ensures that the loop ends. DIGEST-MD5 needs three rounds: an empty request
    // brings the challenge, the digest brings rspauth, and the client's empty reply brings
    // success.
    for (int round = 0; round < 10; ++round) {
        QByteArray response;
        auto result = server.respond(request, response);
        if (result == LoquoSaslServer::InputNeeded) {
            // PLAIN delivers the password itself, so the owner compares it and decides the result.
            // Calling respond() again would fail as an invalid step.
            if (server.mechanism() == u"PLAIN") {
                if (server.password() != storedPassword)
                    return false;
                result = LoquoSaslServer::Succeeded;
            } else {
                // DIGEST-MD5 does not reveal the password. The server gets the credentials and
                // checks the digest itself when the same request is repeated; it has stayed on
                // that step in the meantime.
                if (stored == Stored::Password)
                    server.setPassword(storedPassword);
                else
                    server.setPasswordDigest(LoquoSaslDigestMd5::secret(server.username(), server.realm().toUtf8(), storedPassword));
                result = server.respond(request, response);
            }
        }
        switch (result) {
        case LoquoSaslServer::Succeeded:
            // The server has no closing data to pass on, but the client still has the last word on
            // whether the exchange is complete.
            return client.acceptSuccess(std::nullopt);
        case LoquoSaslServer::Failed:
            return false;
        case LoquoSaslServer::Challenge: {
            const auto next = client.respond(response);
            if (!next)
                return false;
            request = *next;
            break;
        }
        // Reached when the server still asks for input after the credentials were supplied;
        // another attempt would change nothing.
        case LoquoSaslServer::InputNeeded:
            return false;
        }
    }
    return false;
}

} // namespace

// Has to stand at global scope, after the enum and outside the unnamed namespace, so that Stored
// can be a column of a test table.
Q_DECLARE_METATYPE(Stored)

class tst_LoquoSaslServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void create_data();
    void create();
    void plain();
    void plainMalformed_data();
    void plainMalformed();
    void anonymous();
    void digestMd5Challenge_data();
    void digestMd5Challenge();
    void digestMd5Steps();
    void digestMd5Rejects_data();
    void digestMd5Rejects();
    void clientAgainstServer_data();
    void clientAgainstServer();
};

void tst_LoquoSaslServer::create_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("created");

    QTest::newRow("plain") << u"PLAIN"_s << true;
    QTest::newRow("digest-md5") << u"DIGEST-MD5"_s << true;
    QTest::newRow("anonymous") << u"ANONYMOUS"_s << true;
    // Names are matched case-sensitively here too, and an unknown name gives a null pointer.
    QTest::newRow("plain-lower-case") << u"plain"_s << false;
    // LoquoSaslServer does not offer SCRAM, although it is a valid mechanism name.
    QTest::newRow("scram-sha-1") << u"SCRAM-SHA-1"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_LoquoSaslServer::create()
{
    QFETCH(QString, name);
    QFETCH(bool, created);

    // Declared before the server so that it is destroyed after it. The other way round, the parent
    // would delete its child while the smart pointer still owned it.
    QObject parent;
    const auto server = LoquoSaslServer::create(name, &parent);
    QCOMPARE(bool(server), created);
    if (server) {
        QCOMPARE(server->mechanism(), name);
        QCOMPARE(server->parent(), &parent);
    }
}

void tst_LoquoSaslServer::plain()
{
    // RFC 4616 section 4.
    auto server = LoquoSaslServer::create(u"PLAIN"_s);
    WarningCollector collector(server.get());
    // The leftover content shows that respond() clears its output even when it has nothing to
    // send.
    QByteArray response = "stale";
    // An empty first request is not an error: the server answers with an empty challenge and then
    // takes the credentials from the next message.
    QCOMPARE(server->respond({}, response), LoquoSaslServer::Challenge);
    QVERIFY(response.isEmpty());

    // The length is given because the message contains NUL bytes, at the first of which the
    // constructor would otherwise stop: 1 + 3 + 1 + 16 = 21.
    QCOMPARE(server->respond(QByteArray("\0tim\0tanstaaftanstaaf", 21), response), LoquoSaslServer::InputNeeded);
    QCOMPARE(server->username(), u"tim"_s);
    QCOMPARE(server->password(), u"tanstaaftanstaaf"_s);
    QVERIFY(collector.warnings.isEmpty());

    // The server accepts credentials once. Even the identical message fails afterwards, this time
    // with a warning.
    QCOMPARE(server->respond(QByteArray("\0tim\0tanstaaftanstaaf", 21), response), LoquoSaslServer::Failed);
    QCOMPARE(collector.warnings, QStringList { u"LoquoSaslServerPlain : Invalid step"_s });

    // The authorisation identity is not taken as the user.
    auto withAuthzid = LoquoSaslServer::create(u"PLAIN"_s);
    QCOMPARE(withAuthzid->respond(QByteArray("admin\0tim\0pw", 12), response), LoquoSaslServer::InputNeeded);
    QCOMPARE(withAuthzid->username(), u"tim"_s);
}

void tst_LoquoSaslServer::plainMalformed_data()
{
    QTest::addColumn<QByteArray>("request");

    // A valid message splits at its NUL bytes into exactly three parts: authorisation identity,
    // user and password. This one has an empty part and "tim", and the next row has one part too
    // many.
    QTest::newRow("two-parts") << QByteArray("\0tim", 4);
    QTest::newRow("four-parts") << QByteArray("\0tim\0pw\0more", 12);
    QTest::newRow("no-separator") << QByteArray("timtanstaaf");
}

void tst_LoquoSaslServer::plainMalformed()
{
    QFETCH(QByteArray, request);

    auto server = LoquoSaslServer::create(u"PLAIN"_s);
    WarningCollector collector(server.get());
    QByteArray response;
    // The message comes first here, without an empty request before it, so the server must also
    // parse credentials sent right at the start.
    QCOMPARE(server->respond(request, response), LoquoSaslServer::Failed);
    QCOMPARE(collector.warnings, QStringList { u"LoquoSaslServerPlain : Invalid input"_s });
    // Nothing from a malformed message may be kept, even where a user name could be read from it.
    QVERIFY(server->username().isEmpty());
}

void tst_LoquoSaslServer::anonymous()
{
    auto server = LoquoSaslServer::create(u"ANONYMOUS"_s);
    WarningCollector collector(server.get());
    QByteArray response = "stale";
    // Whatever trace text the client sends, no owner is asked: one step ends in success, and a
    // second call is an invalid step.
    QCOMPARE(server->respond("trace@example.org", response), LoquoSaslServer::Succeeded);
    QVERIFY(response.isEmpty());
    QCOMPARE(server->respond({}, response), LoquoSaslServer::Failed);
    QCOMPARE(collector.warnings, QStringList { u"LoquoSaslServerAnonymous : Invalid step"_s });
}

void tst_LoquoSaslServer::digestMd5Challenge_data()
{
    QTest::addColumn<QString>("realm");
    QTest::addColumn<QByteArray>("challenge");

    // The directives are sorted by name, and only the nonce is quoted.
    QTest::newRow("with-realm") << u"example.org"_s
                                << QByteArray("algorithm=md5-sess,charset=utf-8,nonce=\"fixed=\",qop=auth,realm=example.org");
    // With an empty realm the directive is left out entirely instead of being sent without a
    // value.
    QTest::newRow("without-realm") << QString() << QByteArray("algorithm=md5-sess,charset=utf-8,nonce=\"fixed=\",qop=auth");
}

void tst_LoquoSaslServer::digestMd5Challenge()
{
    QFETCH(QString, realm);
    QFETCH(QByteArray, challenge);

    // The nonce override is static and so shared by all instances. The server picks it up when it
    // is created, which is why it can be reset before respond() is called and does not leak into
    // other tests.
    LoquoSaslDigestMd5::setNonce("fixed=");
    auto server = LoquoSaslServer::create(u"DIGEST-MD5"_s);
    LoquoSaslDigestMd5::setNonce({});
    server->setRealm(realm);
    QByteArray response;
    QCOMPARE(server->respond({}, response), LoquoSaslServer::Challenge);
    QCOMPARE(response, challenge);
}

void tst_LoquoSaslServer::digestMd5Steps()
{
    auto client = LoquoSaslClient::create(u"DIGEST-MD5"_s);
    client->setHost(u"example.org"_s);
    client->setServiceType(u"xmpp"_s);
    client->setUsername(u"juliet"_s);
    client->setCredentials(Credentials { u"r0m30"_s, {}, {}, {}, {}, {} });

    auto server = LoquoSaslServer::create(u"DIGEST-MD5"_s);
    server->setRealm(u"example.org"_s);
    WarningCollector collector(server.get());

    QByteArray challenge;
    // The client keeps steps as well: it has to make its opening move before it can process the
    // challenge.
    QVERIFY(client->respond({}));
    QCOMPARE(server->respond({}, challenge), LoquoSaslServer::Challenge);
    const auto request = client->respond(challenge);
    QVERIFY(request);

    // Without credentials the server asks its owner and stays on this step.
    QByteArray response;
    QCOMPARE(server->respond(*request, response), LoquoSaslServer::InputNeeded);
    QCOMPARE(server->username(), u"juliet"_s);
    // Asking twice shows that InputNeeded does not use up the step. runExchange() relies on this
    // when it repeats the request.
    QCOMPARE(server->respond(*request, response), LoquoSaslServer::InputNeeded);

    // Only the digest: the same rspauth as with the password.
    server->setPasswordDigest(LoquoSaslDigestMd5::secret(u"juliet"_s, "example.org", u"r0m30"_s));
    QCOMPARE(server->respond(*request, response), LoquoSaslServer::Challenge);
    QVERIFY(response.startsWith("rspauth="));
    // The client has checked rspauth and has nothing to add, but its empty response must still be
    // sent to finish the exchange.
    QCOMPARE(client->respond(response), QByteArray());

    QByteArray last;
    QCOMPARE(server->respond({}, last), LoquoSaslServer::Succeeded);
    // Once the exchange has succeeded it cannot be continued; the only warning collected comes
    // from this call.
    QCOMPARE(server->respond({}, last), LoquoSaslServer::Failed);
    QCOMPARE(collector.warnings, QStringList { u"LoquoSaslServerDigestMd5 : Invalid step"_s });
}

void tst_LoquoSaslServer::digestMd5Rejects_data()
{
    QTest::addColumn<QByteArray>("directive");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("warning");

    // An empty value means that the directive is removed from the request, not sent empty.
    QTest::newRow("qop-missing") << QByteArray("qop") << QByteArray() << u"LoquoSaslServerDigestMd5 : Invalid quality of protection"_s;
    QTest::newRow("qop-auth-int") << QByteArray("qop") << QByteArray("auth-int")
                                  << u"LoquoSaslServerDigestMd5 : Invalid quality of protection"_s;
    // A response computed for another service or domain is not taken, even with the right
    // password behind it.
    QTest::newRow("digest-uri-other-service") << QByteArray("digest-uri") << QByteArray("imap/example.org")
                                              << u"LoquoSaslServerDigestMd5 : Invalid digest-uri"_s;
    QTest::newRow("digest-uri-other-domain") << QByteArray("digest-uri") << QByteArray("xmpp/example.net")
                                             << u"LoquoSaslServerDigestMd5 : Invalid digest-uri"_s;
    QTest::newRow("realm-other") << QByteArray("realm") << QByteArray("example.net")
                                 << u"LoquoSaslServerDigestMd5 : Invalid realm"_s;
    QTest::newRow("realm-missing") << QByteArray("realm") << QByteArray() << u"LoquoSaslServerDigestMd5 : Invalid realm"_s;
    // A wrong digest fails without a warning.
    QTest::newRow("response-wrong") << QByteArray("response") << QByteArray("00000000000000000000000000000000") << QString();
}

void tst_LoquoSaslServer::digestMd5Rejects()
{
    QFETCH(QByteArray, directive);
    QFETCH(QByteArray, value);
    QFETCH(QString, warning);

    auto server = LoquoSaslServer::create(u"DIGEST-MD5"_s);
    server->setRealm(u"example.org"_s);
    // With the password known beforehand the server never returns InputNeeded, so each row gets
    // its verdict from a single call.
    server->setPassword(u"r0m30"_s);
    WarningCollector collector(server.get());
    QByteArray challenge;
    QCOMPARE(server->respond({}, challenge), LoquoSaslServer::Challenge);

    // A client computes its response for the tampered directives: only the server's check can
    // refuse it.
    auto directives = LoquoSaslDigestMd5::parseMessage(challenge);
    // The nonce has to be the one from this server's challenge; otherwise the rows would fail for
    // the wrong reason.
    const auto nonce = directives.value("nonce");
    QMap<QByteArray, QByteArray> request {
        { "username", "juliet" }, { "realm", "example.org" }, { "nonce", nonce }, { "qop", "auth" },
        { "cnonce", "OA6MHXh6VqTrRk" }, { "nc", "00000001" }, { "digest-uri", "xmpp/example.org" }, { "charset", "utf-8" },
    };
    if (value.isEmpty())
        request.remove(directive);
    else
        request[directive] = value;
    // The realm is read from the altered request. With realm=example.net the digest is therefore
    // correct for example.net, and only the comparison with the server's own realm can refuse it.
    const auto secret = LoquoSaslDigestMd5::secret(u"juliet"_s, request.value("realm"), u"r0m30"_s);
    request["response"] = LoquoSaslDigestMd5::calculateDigest("AUTHENTICATE", request.value("digest-uri"), secret, nonce,
                                                              "OA6MHXh6VqTrRk", "00000001");
    // The value is set again because the computed digest has just overwritten it.
    if (directive == "response")
        request["response"] = value;

    QByteArray response;
    QCOMPARE(server->respond(LoquoSaslDigestMd5::serializeMessage(request), response), LoquoSaslServer::Failed);
    // The whole list is compared, so a row without an expected warning also proves that none was
    // given.
    QCOMPARE(collector.warnings, warning.isEmpty() ? QStringList() : QStringList { warning });
}

void tst_LoquoSaslServer::clientAgainstServer_data()
{
    QTest::addColumn<QString>("mechanism");
    QTest::addColumn<QString>("clientPassword");
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("plain") << u"PLAIN"_s << u"r0m30"_s << Stored::Password << true;
    QTest::newRow("plain-wrong-password") << u"PLAIN"_s << u"tybalt"_s << Stored::Password << false;
    QTest::newRow("digest-md5-password") << u"DIGEST-MD5"_s << u"r0m30"_s << Stored::Password << true;
    QTest::newRow("digest-md5-digest") << u"DIGEST-MD5"_s << u"r0m30"_s << Stored::Digest << true;
    QTest::newRow("digest-md5-wrong-password") << u"DIGEST-MD5"_s << u"tybalt"_s << Stored::Password << false;
    // The digest is derived from the stored password, not from what the client typed, so "tybalt"
    // fails here as it does with a stored password.
    QTest::newRow("digest-md5-digest-wrong-password") << u"DIGEST-MD5"_s << u"tybalt"_s << Stored::Digest << false;
    // The stored column has no effect here, since ANONYMOUS succeeds without asking for input.
    QTest::newRow("anonymous") << u"ANONYMOUS"_s << QString() << Stored::Password << true;
}

void tst_LoquoSaslServer::clientAgainstServer()
{
    QFETCH(QString, mechanism);
    QFETCH(QString, clientPassword);
    QFETCH(Stored, stored);
    QFETCH(bool, succeeds);

    auto client = LoquoSaslClient::create(mechanism);
    // The client's host and the server's realm are the same domain. For DIGEST-MD5 a differing
    // domain would be refused, as the digestMd5Rejects rows show.
    client->setHost(QString::fromLatin1(domain));
    client->setServiceType(u"xmpp"_s);
    client->setUsername(u"juliet"_s);
    Credentials credentials;
    credentials.password = clientPassword;
    client->setCredentials(credentials);

    auto server = LoquoSaslServer::create(mechanism);
    server->setRealm(QString::fromLatin1(domain));

    // The account's password is the same in every row; only what the client enters and what the
    // server stores vary.
    QCOMPARE(runExchange(*client, *server, u"r0m30"_s, stored), succeeds);
}

QTEST_GUILESS_MAIN(tst_LoquoSaslServer)
#include "tst_loquosaslserver.moc"
