// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosasl_p.h"
#include "loquosaslclient_p.h"
#include "xmltesting.h"
#include "warningcollector.h"

#include <QtCore/QMessageAuthenticationCode>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::WarningCollector;
using LoquoTest::writtenXml;
using LoquoTest::xmlToDom;

// Drives SASL client objects through complete login exchanges and compares the bytes they send
// with fixed vectors. A test builds a client for a mechanism name, calls respond() with an empty
// challenge for the initial response, feeds the server's messages to further respond() calls in
// order, and ends with acceptSuccess(), which tells whether the server's success may be believed.
// A respond() result of std::nullopt is a refusal, while a null array inside the optional means
// that the client waits for the server to speak. Exchanges with fixed vectors also need a fixed
// client nonce, which is process-wide state and has to be cleared again before tests that expect
// random nonces.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

// Returns a client that has its account data but has not taken a step yet, so the first respond()
// call yields the initial response. The service type is set to xmpp here; tests built on an IMAP
// vector replace it before they answer the first challenge, since it becomes part of digest-uri.
std::unique_ptr<LoquoSaslClient> makeClient(const QString &mechanism, const QString &username, const Credentials &credentials,
                                            const QString &host = u"example.org"_s)
{
    auto client = LoquoSaslClient::create(mechanism);
    // A QVERIFY would not compile here, because on failure it returns without a value. Aborting
    // also keeps a misspelt mechanism name from turning into a null dereference on the next lines.
    if (!client)
        qFatal("unknown mechanism");
    client->setHost(host);
    client->setServiceType(u"xmpp"_s);
    client->setUsername(username);
    client->setCredentials(credentials);
    return client;
}

// Fills only the password and leaves the token fields unset.
Credentials password(const QString &password)
{
    Credentials credentials;
    credentials.password = password;
    return credentials;
}

// Restores random nonces when a test function ends, also on failure.
struct NonceOverride {
    // The nonce is set through the DIGEST-MD5 helper class, but the SCRAM clients take theirs from
    // the same override, as the SCRAM tests show. Create the guard as a named variable before the
    // client: an unnamed temporary would be destroyed at the end of its statement and take the
    // fixed nonce with it.
    explicit NonceOverride(const QByteArray &nonce) { LoquoSaslDigestMd5::setNonce(nonce); }
    // Clears the override instead of putting back an earlier value, so guards must not be nested:
    // the end of the inner one would also end the outer one.
    ~NonceOverride() { LoquoSaslDigestMd5::setNonce({}); }
};

// The r= value is the client nonce fyko+d2lbbFgONRv9qkxdawL followed by the server's part,
// 3rfcNHYJY1ZVvWVs7j. The message is therefore only acceptable to a client running under a
// NonceOverride with that first part.
constexpr auto rfc5802ServerFirst = "r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=4096";
// The value biws is base64 for "n,,", the header that opens the client's first message. The proof
// in p= depends on the user name, the password, both nonces, the salt and the iteration count, so
// it holds for user and pencil only.
constexpr auto rfc5802ClientFinal = "c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,p=v0X8v3Bz2T0CJGbJQyF0X+HI4Ts=";
constexpr auto rfc5802ServerFinal = "v=rmF9pqV8S7suAoZWja4dJRkFsKQ=";

// The matching answer depends on the user chris, the password secret, the service type imap, the
// host elwood.innosoft.com and the client nonce OA6MHXh6VqTrRk. Changing one of them in a test
// invalidates the expected response and rspauth values.
constexpr auto rfc2831Challenge = "realm=\"elwood.innosoft.com\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",algorithm=md5-sess,charset=utf-8";

} // namespace

// QTest runs the private slots as tests and calls a slot once for each row that the slot of the
// same name with the _data suffix creates. A new test therefore has to be declared in this
// section. The class has no fields, so tests share nothing through the object itself.
class tst_LoquoSaslClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scramRfc5802_data();
    void scramRfc5802();
    void scramVectors_data();
    void scramVectors();
    void scramRejectsServerFirst_data();
    void scramRejectsServerFirst();
    void scramIterationLimit();
    void scramEscapesUsername();
    void digestMd5Rfc2831();
    void digestMd5ServerProof_data();
    void digestMd5ServerProof();
    void digestMd5Qop_data();
    void digestMd5Qop();
    void digestMd5WithoutRealm();
    void digestMd5Quoting();
    void parseMessage_data();
    void parseMessage();
    void serializeMessage();
    void plain();
    void anonymous();
    void tokenMechanisms();
    void facebook();
    void ht();
    void htResponder_data();
    void htResponder();
    void invalidSteps_data();
    void invalidSteps();
    void availability_data();
    void availability();
    void create();
    void nonces();
};

// The server's signature can arrive in two places, as a last challenge or as data of the success
// message, and inSuccess selects which. Good, changed and absent signatures are tried in both.
void tst_LoquoSaslClient::scramRfc5802_data()
{
    QTest::addColumn<bool>("inSuccess");
    QTest::addColumn<QByteArray>("serverFinal");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("challenge") << false << QByteArray(rfc5802ServerFinal) << true;
    QTest::newRow("success") << true << QByteArray(rfc5802ServerFinal) << true;
    // Only the first character of the signature differs, r having become s. The value is still
    // valid base64 of the same length, so the refusal must come from comparing the signature and
    // not from a failed parse.
    QTest::newRow("challenge-changed-signature") << false << QByteArray("v=smF9pqV8S7suAoZWja4dJRkFsKQ=") << false;
    QTest::newRow("success-changed-signature") << true << QByteArray("v=smF9pqV8S7suAoZWja4dJRkFsKQ=") << false;
    QTest::newRow("challenge-missing-signature") << false << QByteArray("e=other-error") << false;
    // The null array makes the test build a success element without any content. A bare success
    // must not be enough while the server's signature is still outstanding.
    QTest::newRow("success-without-data") << true << QByteArray() << false;
}

// Plays the exchange up to the client's proof, then delivers the server's signature in the way the
// row asks for. With inSuccess set, the data passes through the XML parsers of both SASL versions,
// which also checks that they decode the base64 before the client sees it.
void tst_LoquoSaslClient::scramRfc5802()
{
    QFETCH(bool, inSuccess);
    QFETCH(QByteArray, serverFinal);
    QFETCH(bool, accepted);

    NonceOverride nonce("fyko+d2lbbFgONRv9qkxdawL");
    auto client = makeClient(u"SCRAM-SHA-1"_s, u"user"_s, password(u"pencil"_s));

    const auto initial = client->respond({});
    QCOMPARE(initial, QByteArray("n,,n=user,r=fyko+d2lbbFgONRv9qkxdawL"));
    QCOMPARE(client->respond(rfc5802ServerFirst), QByteArray(rfc5802ClientFinal));

    // As a challenge, a good signature is answered with an empty response, and a bad one with
    // std::nullopt. acceptSuccess() must then agree with that result, although it gets no data
    // itself.
    if (!inSuccess) {
        const auto response = client->respond(serverFinal);
        QCOMPARE(response.has_value(), accepted);
        if (accepted)
            QCOMPARE(*response, QByteArray());
        // The server then reports success without data: it counts only after a good proof.
        QCOMPARE(client->acceptSuccess(std::nullopt), accepted);
        return;
    }

    // The server-final-message as the additional data of the success element.
    const QString xml = serverFinal.isEmpty()
        ? u"<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"_s
        : u"<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"_s + QString::fromLatin1(serverFinal.toBase64()) + u"</success>"_s;
    const auto success = Sasl::Success::fromDom(xmlToDom(xml));
    QVERIFY(success);
    QCOMPARE(client->acceptSuccess(success->additionalData), accepted);

    // The same data inside a SASL 2 success.
    auto sasl2Client = makeClient(u"SCRAM-SHA-1"_s, u"user"_s, password(u"pencil"_s));
    sasl2Client->respond({});
    sasl2Client->respond(rfc5802ServerFirst);
    // For the row without data the additional-data element is left out altogether instead of being
    // written empty, so the parsed success carries no signature.
    const auto sasl2Success = Sasl2::Success::fromDom(xmlToDom(
        u"<success xmlns='urn:xmpp:sasl:2'>"_s
        + (serverFinal.isEmpty() ? QString() : u"<additional-data>"_s + QString::fromLatin1(serverFinal.toBase64()) + u"</additional-data>"_s)
        + u"<authorization-identifier>user@example.org</authorization-identifier></success>"_s));
    QVERIFY(sasl2Success);
    QCOMPARE(sasl2Client->acceptSuccess(sasl2Success->additionalData), accepted);
}

// One complete exchange per hash function. The user name and password are not columns, because the
// test uses user and pencil for all rows; a new row must be computed with these two.
void tst_LoquoSaslClient::scramVectors_data()
{
    QTest::addColumn<QString>("mechanism");
    QTest::addColumn<QByteArray>("clientNonce");
    QTest::addColumn<QByteArray>("serverFirst");
    QTest::addColumn<QByteArray>("clientFinal");
    QTest::addColumn<QByteArray>("serverFinal");

    // RFC 7677 section 3.
    QTest::newRow("scram-sha-256-rfc7677")
        << u"SCRAM-SHA-256"_s << QByteArray("rOprNGfwEbeRWgbNEkqO")
        << QByteArray("r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096")
        << QByteArray("c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=")
        << QByteArray("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=");
    // The RFC 5802 exchange with the stronger hashes, computed with Python's hashlib and hmac.
    QTest::newRow("scram-sha-512")
        << u"SCRAM-SHA-512"_s << QByteArray("fyko+d2lbbFgONRv9qkxdawL") << QByteArray(rfc5802ServerFirst)
        << QByteArray("c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,p=VdS8LkrURiej1tG6iX+fqCXQfUnBb//d9llXYaH+ylUbDwBUz9geyR9fC4TewskRUM2tlYSalhAT4Aay1Q5dTA==")
        << QByteArray("v=14PAAuavk9hxBEkgB0brDxUhvWu+N16meYk+qxVNFqchR8QPohM09Y4Z6WaTCuX4C6nqMB9KIJTDm6RpSM990g==");
    QTest::newRow("scram-sha3-512")
        << u"SCRAM-SHA3-512"_s << QByteArray("fyko+d2lbbFgONRv9qkxdawL") << QByteArray(rfc5802ServerFirst)
        << QByteArray("c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,p=N7ytQZSIFD8AzBqDJaax/1FHYhtpW32G9OD3Kc1yPoo9oIYNIgtZmkOpWNCIMZqtegpjpw5eh0gFEwGj3hpbiw==")
        << QByteArray("v=U5xK5z7rtvUwx1EoCmpw+AFVz3KAfsFxJWRNJQcB2OaAsmkLMo0pQfuA3BjPueIhrwDVzymXThh76pySm0XP2g==");
}

// Checks both directions of the proof: clientFinal shows that the client derives the right keys,
// and serverFinal that it recognises the right server signature. The signature goes straight to
// acceptSuccess(), without a third respond() call.
void tst_LoquoSaslClient::scramVectors()
{
    QFETCH(QString, mechanism);
    QFETCH(QByteArray, clientNonce);
    QFETCH(QByteArray, serverFirst);
    QFETCH(QByteArray, clientFinal);
    QFETCH(QByteArray, serverFinal);

    NonceOverride nonce(clientNonce);
    auto client = makeClient(mechanism, u"user"_s, password(u"pencil"_s));
    QCOMPARE(client->respond({}), "n,,n=user,r=" + clientNonce);
    QCOMPARE(client->respond(serverFirst), clientFinal);
    QVERIFY(client->acceptSuccess(serverFinal));
}

// Most rows break one attribute and keep the others usable, so that each refusal has a single
// cause. The nonce fyko+d2lbbFgONRv9qkxdawL3rfc, for example, starts with the client's own nonce
// and is fine by itself.
void tst_LoquoSaslClient::scramRejectsServerFirst_data()
{
    QTest::addColumn<QByteArray>("serverFirst");

    // This is the server's part alone, without the client nonce in front. Such a message is no
    // answer to this client's first message and must be refused.
    QTest::newRow("foreign-nonce") << QByteArray("r=3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=4096");
    QTest::newRow("no-nonce") << QByteArray("s=QSXCR+Q6sek8bf92,i=4096");
    QTest::newRow("empty-salt") << QByteArray("r=fyko+d2lbbFgONRv9qkxdawL3rfc,s=,i=4096");
    QTest::newRow("zero-iterations") << QByteArray("r=fyko+d2lbbFgONRv9qkxdawL3rfc,s=QSXCR+Q6sek8bf92,i=0");
    QTest::newRow("negative-iterations") << QByteArray("r=fyko+d2lbbFgONRv9qkxdawL3rfc,s=QSXCR+Q6sek8bf92,i=-1");
    QTest::newRow("iterations-not-a-number") << QByteArray("r=fyko+d2lbbFgONRv9qkxdawL3rfc,s=QSXCR+Q6sek8bf92,i=many");
    QTest::newRow("garbage") << QByteArray("\x01\x02,,=");
}

// A malformed message is refused quietly: std::nullopt and no warning, in contrast to a count
// above the iteration limit. The client must not count the exchange as proven either, so
// acceptSuccess() stays false.
void tst_LoquoSaslClient::scramRejectsServerFirst()
{
    QFETCH(QByteArray, serverFirst);

    NonceOverride nonce("fyko+d2lbbFgONRv9qkxdawL");
    auto client = makeClient(u"SCRAM-SHA-1"_s, u"user"_s, password(u"pencil"_s));
    WarningCollector collector(client.get());
    QVERIFY(client->respond({}));
    QCOMPARE(client->respond(serverFirst), std::nullopt);
    QVERIFY(collector.warnings.isEmpty());
    QVERIFY(!client->acceptSuccess(std::nullopt));
    // The step stays where it was: a proper server-first-message is still answered.
    QCOMPARE(client->respond(rfc5802ServerFirst), QByteArray(rfc5802ClientFinal));
}

// The limit has to be checked before the key derivation starts, since its cost grows with the
// count the server sends. One client serves for all attempts, because a refusal does not use up
// the step.
void tst_LoquoSaslClient::scramIterationLimit()
{
    NonceOverride nonce("fyko+d2lbbFgONRv9qkxdawL");
    auto client = makeClient(u"SCRAM-SHA-1"_s, u"user"_s, password(u"pencil"_s));
    // The limit belongs to the SCRAM class and not to the base class that makeClient() returns.
    // The pointer is only borrowed; client remains the owner.
    auto *scram = qobject_cast<LoquoSaslClientScram *>(client.get());
    QVERIFY(scram);
    QCOMPARE(scram->maximumIterationCount(), LoquoSaslClientScram::DefaultMaximumIterationCount);
    WarningCollector collector(client.get());

    QVERIFY(client->respond({}));
    // A hostile count would keep PBKDF2 busy for hours.
    QCOMPARE(client->respond("r=fyko+d2lbbFgONRv9qkxdawL3rfc,s=QSXCR+Q6sek8bf92,i=2147483647"), std::nullopt);
    QCOMPARE(collector.warnings,
             QStringList { u"LoquoSaslClientScram : Iteration count 2147483647 is above the limit of 100000"_s });

    // The limit is inclusive. The server's message asks for 4096 iterations: a maximum of 4095
    // refuses it, and 4096 lets it through with the usual proof.
    scram->setMaximumIterationCount(4095);
    QCOMPARE(client->respond(rfc5802ServerFirst), std::nullopt);
    scram->setMaximumIterationCount(4096);
    QCOMPARE(client->respond(rfc5802ServerFirst), QByteArray(rfc5802ClientFinal));
}

// A comma separates attributes, so commas and equals signs in the user name are written as =2C and
// =3D. Here "a=b,c==" becomes "a=3Db=2Cc=3D=3D". Escaping the commas before the equals signs would
// go wrong, as the = of =2C would be escaped a second time.
void tst_LoquoSaslClient::scramEscapesUsername()
{
    NonceOverride nonce("abc");
    auto client = makeClient(u"SCRAM-SHA-256"_s, u"a=b,c=="_s, password(u"pencil"_s));
    QCOMPARE(client->respond({}), QByteArray("n,,n=a=3Db=2Cc=3D=3D,r=abc"));
}

// Pins the digest to a published exchange, including the exact text of the response. The
// directives come out sorted by name because they are kept in a QMap, not in the order in which
// the challenge listed them.
void tst_LoquoSaslClient::digestMd5Rfc2831()
{
    // RFC 2831 section 4, the IMAP example.
    NonceOverride nonce("OA6MHXh6VqTrRk");
    auto client = makeClient(u"DIGEST-MD5"_s, u"chris"_s, password(u"secret"_s), u"elwood.innosoft.com"_s);
    // Replaces the xmpp set by makeClient(), because the digest covers digest-uri, which must read
    // imap/elwood.innosoft.com here.
    client->setServiceType(u"imap"_s);

    // The server speaks first: no initial response at all.
    const auto initial = client->respond({});
    // The optional has a value, so this is not a refusal, but the array in it is null, which
    // stands for sending no initial response. ANONYMOUS returns an array that is empty and not
    // null, and that is sent.
    QVERIFY(initial);
    QVERIFY(initial->isNull());

    const auto response = client->respond(rfc2831Challenge);
    QVERIFY(response);
    const auto directives = LoquoSaslDigestMd5::parseMessage(*response);
    QCOMPARE(directives.value("response"), QByteArray("d388dad90d4bbd760a152321f2143af7"));
    QCOMPARE(*response,
             QByteArray("charset=utf-8,cnonce=OA6MHXh6VqTrRk,digest-uri=\"imap/elwood.innosoft.com\",nc=00000001,"
                        "nonce=OA6MG9tEQGm2hh,qop=auth,realm=elwood.innosoft.com,"
                        "response=d388dad90d4bbd760a152321f2143af7,username=chris"));

    // The server's proof is answered with an empty message. After that the success needs no data,
    // because the proof has already been checked in this step.
    QCOMPARE(client->respond("rspauth=ea40f60335c427b5527b84dbabcdfffd"), QByteArray());
    QVERIFY(client->acceptSuccess(std::nullopt));
}

// As with SCRAM, the server's proof may come as a challenge or with the success. The wrong values
// differ only in their last digit, e instead of d, so a comparison of a prefix would not be
// enough.
void tst_LoquoSaslClient::digestMd5ServerProof_data()
{
    QTest::addColumn<bool>("inSuccess");
    QTest::addColumn<QByteArray>("rspauth");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("challenge") << false << QByteArray("rspauth=ea40f60335c427b5527b84dbabcdfffd") << true;
    QTest::newRow("success") << true << QByteArray("rspauth=ea40f60335c427b5527b84dbabcdfffd") << true;
    QTest::newRow("challenge-wrong") << false << QByteArray("rspauth=ea40f60335c427b5527b84dbabcdfffe") << false;
    QTest::newRow("success-wrong") << true << QByteArray("rspauth=ea40f60335c427b5527b84dbabcdfffe") << false;
    QTest::newRow("challenge-missing") << false << QByteArray("realm=x") << false;
}

// A wrong rspauth in a challenge gives std::nullopt and a warning that names step 2, and leaves
// the client unproven, so a later success without data is refused as well.
void tst_LoquoSaslClient::digestMd5ServerProof()
{
    QFETCH(bool, inSuccess);
    QFETCH(QByteArray, rspauth);
    QFETCH(bool, accepted);

    NonceOverride nonce("OA6MHXh6VqTrRk");
    auto client = makeClient(u"DIGEST-MD5"_s, u"chris"_s, password(u"secret"_s), u"elwood.innosoft.com"_s);
    client->setServiceType(u"imap"_s);
    WarningCollector collector(client.get());
    client->respond({});
    QVERIFY(client->respond(rfc2831Challenge));

    if (inSuccess) {
        QCOMPARE(client->acceptSuccess(rspauth), accepted);
        return;
    }
    const auto response = client->respond(rspauth);
    QCOMPARE(response.has_value(), accepted);
    QCOMPARE(collector.warnings,
             accepted ? QStringList() : QStringList { u"LoquoSaslClientDigestMd5 : Invalid challenge on step 2"_s });
    QCOMPARE(client->acceptSuccess(std::nullopt), accepted);
}

// The client offers plain auth only. The list of the server must contain it, in any position and
// with spaces around it, or be absent, which means auth. An empty warning column marks the rows
// that must be answered.
void tst_LoquoSaslClient::digestMd5Qop_data()
{
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QString>("warning");

    QTest::newRow("auth-int-and-auth") << QByteArray("nonce=\"abc\",qop=\"auth-int,auth\"") << QString();
    QTest::newRow("list-with-space") << QByteArray("nonce=\"abc\",qop=\"auth-conf, auth\"") << QString();
    QTest::newRow("no-qop-means-auth") << QByteArray("nonce=\"abc\"") << QString();
    QTest::newRow("auth-int-only") << QByteArray("nonce=\"abc\",qop=\"auth-int\"")
                                   << u"LoquoSaslClientDigestMd5 : Invalid quality of protection"_s;
    QTest::newRow("no-nonce") << QByteArray("realm=\"x\",qop=\"auth\"") << u"LoquoSaslClientDigestMd5 : Invalid input on step 1"_s;
    // Text without an equals sign yields no directives, so this ends in the same warning as a
    // challenge that lacks only its nonce.
    QTest::newRow("nothing") << QByteArray("garbage") << u"LoquoSaslClientDigestMd5 : Invalid input on step 1"_s;
}

// No nonce is fixed here, because the test looks only at whether there is a response, not at its
// text. The warning column decides both expectations, so a refusal without a warning fails too.
void tst_LoquoSaslClient::digestMd5Qop()
{
    QFETCH(QByteArray, challenge);
    QFETCH(QString, warning);

    auto client = makeClient(u"DIGEST-MD5"_s, u"juliet"_s, password(u"r0m30"_s));
    WarningCollector collector(client.get());
    client->respond({});
    const auto response = client->respond(challenge);
    QCOMPARE(response.has_value(), warning.isEmpty());
    QCOMPARE(collector.warnings, warning.isEmpty() ? QStringList() : QStringList { warning });
}

// Without a realm in the challenge the client must not send one back, yet the hashed secret keeps
// the empty place between the two colons.
void tst_LoquoSaslClient::digestMd5WithoutRealm()
{
    NonceOverride nonce("OA6MHXh6VqTrRk");
    auto client = makeClient(u"DIGEST-MD5"_s, u"chris"_s, password(u"secret"_s), u"elwood.innosoft.com"_s);
    client->respond({});
    const auto response = client->respond("nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",charset=utf-8,algorithm=md5-sess");
    QVERIFY(response);
    const auto directives = LoquoSaslDigestMd5::parseMessage(*response);
    QVERIFY(!directives.contains("realm"));
    // The secret is computed over an empty realm: "chris::secret".
    const auto secret = QCryptographicHash::hash("chris::secret", QCryptographicHash::Md5);
    // The expected digest comes from the project's own function, so this checks which values the
    // client feeds into it. The arithmetic itself is pinned by the fixed digest in
    // digestMd5Rfc2831(). The service type is xmpp here, as makeClient() left it.
    QCOMPARE(directives.value("response"),
             LoquoSaslDigestMd5::calculateDigest("AUTHENTICATE", "xmpp/elwood.innosoft.com", secret, "OA6MG9tEQGm2hh",
                                                 "OA6MHXh6VqTrRk", "00000001"));
}

// Runs with a random nonce on purpose, since the fixed one from the published exchange has no
// character that needs quotes. digest-uri is quoted as well because of its slash, while nc and qop
// stay bare. The charset is sent even though this challenge does not mention one.
void tst_LoquoSaslClient::digestMd5Quoting()
{
    // A random nonce is base64 with "=" padding, so it needs quotes.
    auto client = makeClient(u"DIGEST-MD5"_s, u"juliet"_s, password(u"r0m30"_s));
    client->respond({});
    const auto response = client->respond("nonce=\"abc\"");
    QVERIFY(response);
    QVERIFY(response->contains("digest-uri=\"xmpp/example.org\""));
    QVERIFY(response->contains("cnonce=\""));
    QVERIFY(response->contains("nc=00000001,"));
    QVERIFY(response->contains("qop=auth,"));
    QVERIFY(response->startsWith("charset=utf-8,"));
}

// Expected entries are written as name=value and sorted by name, since that is the order in which
// the parsed map is read. Quotes around values are gone and escapes resolved by then.
void tst_LoquoSaslClient::parseMessage_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("rfc2831-challenge")
        << QByteArray(rfc2831Challenge)
        << QStringList { u"algorithm=md5-sess"_s, u"charset=utf-8"_s, u"nonce=OA6MG9tEQGm2hh"_s, u"qop=auth"_s,
                         u"realm=elwood.innosoft.com"_s };
    QTest::newRow("escaped-quote") << QByteArray("realm=\"a\\\"b\",nonce=\"x\"")
                                   << QStringList { u"nonce=x"_s, u"realm=a\"b"_s };
    // After the C++ escapes, the message holds two backslashes between a and b, which must be read
    // as one.
    QTest::newRow("escaped-backslash") << QByteArray("realm=\"a\\\\b\"") << QStringList { u"realm=a\\b"_s };
    QTest::newRow("empty-last-value") << QByteArray("qop=auth,rspauth=") << QStringList { u"qop=auth"_s, u"rspauth="_s };
    QTest::newRow("names-trimmed") << QByteArray(" qop =auth") << QStringList { u"qop=auth"_s };
    QTest::newRow("later-wins") << QByteArray("qop=auth,qop=auth-int") << QStringList { u"qop=auth-int"_s };
    QTest::newRow("no-directive") << QByteArray("just text") << QStringList();
}

// Flattening the map to strings gives readable output on failure. Walking a QMap goes in key
// order, which makes the comparison with a fixed list reliable.
void tst_LoquoSaslClient::parseMessage()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, expected);

    const auto map = LoquoSaslDigestMd5::parseMessage(message);
    QStringList entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entries.append(QString::fromUtf8(it.key() + '=' + it.value()));
    QCOMPARE(entries, expected);
}

// Writing and parsing must be inverse to each other, even for values with quotes and backslashes.
// The realm a"b\c is quoted and gets a backslash before both special characters, and parsing
// restores it.
void tst_LoquoSaslClient::serializeMessage()
{
    QMap<QByteArray, QByteArray> message;
    message["realm"] = "a\"b\\c";
    message["nc"] = "00000001";
    message["digest-uri"] = "xmpp/example.org";
    const auto text = LoquoSaslDigestMd5::serializeMessage(message);
    QCOMPARE(text, QByteArray("digest-uri=\"xmpp/example.org\",nc=00000001,realm=\"a\\\"b\\\\c\""));
    QCOMPARE(LoquoSaslDigestMd5::parseMessage(text), message);

    // Must be registered before the call that prints the message. It also makes the warning
    // mandatory, as QTest fails the test if it does not appear.
    QTest::ignoreMessage(QtWarningMsg, "Unfinished quoted string");
    const auto unfinished = LoquoSaslDigestMd5::parseMessage("qop=auth,realm=\"open");
    // The directive with the open quote is dropped, but what was parsed before it is kept.
    QCOMPARE(unfinished.size(), 1);
    QCOMPARE(unfinished.value("qop"), QByteArray("auth"));
}

// The message is an empty authorization identity, the user name and the password, separated by
// zero bytes.
void tst_LoquoSaslClient::plain()
{
    // RFC 4616 section 4.
    auto client = makeClient(u"PLAIN"_s, u"tim"_s, password(u"tanstaaftanstaaf"_s));
    const auto response = client->respond({});
    // The length has to be given, because the array would otherwise end at the first zero byte and
    // be empty. It is 1 + 3 + 1 + 16 = 21 for tim and the 16 characters of the password.
    QCOMPARE(response, QByteArray("\0tim\0tanstaaftanstaaf", 21));
    QCOMPARE(writtenXml(Sasl::Auth { client->mechanism().toString(), *response }),
             u"<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"PLAIN\">AHRpbQB0YW5zdGFhZnRhbnN0YWFm</auth>"_s);
    // Nothing to prove on the server's side.
    QVERIFY(client->acceptSuccess(std::nullopt));

    // Non-ASCII user names and passwords go as UTF-8.
    auto utf8 = makeClient(u"PLAIN"_s, u"jürgen"_s, password(u"pässword"_s));
    // The length counts bytes, not characters: ü and ä take two each, which gives 1 + 7 + 1 + 9 =
    // 18.
    QCOMPARE(utf8->respond({}), QByteArray("\0j\xc3\xbcrgen\0p\xc3\xa4ssword", 18));
}

// An empty response and no response are different things on the wire, and only the null state of
// the array tells them apart. Returning a default-constructed QByteArray here would lose the "=".
void tst_LoquoSaslClient::anonymous()
{
    auto client = makeClient(u"ANONYMOUS"_s, QString(), Credentials());
    const auto response = client->respond({});
    QVERIFY(response);
    // An empty initial response, which goes on the wire as "=".
    QVERIFY(response->isEmpty());
    QVERIFY(!response->isNull());
    QCOMPARE(writtenXml(Sasl::Auth { client->mechanism().toString(), *response }),
             u"<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"ANONYMOUS\">=</auth>"_s);
}

// The Google token is sent like a PLAIN password, after a zero byte, the user name and another
// zero byte. The Windows Live token is stored as base64 and sent decoded, without a user name; the
// \x01 byte in it shows that the raw bytes survive.
void tst_LoquoSaslClient::tokenMechanisms()
{
    Credentials credentials;
    credentials.googleAccessToken = u"ya29.token"_s;
    credentials.windowsLiveAccessToken = QString::fromLatin1(QByteArray("EwA\x01token").toBase64());

    auto google = makeClient(u"X-OAUTH2"_s, u"juliet"_s, credentials);
    QCOMPARE(google->respond({}), QByteArray("\0juliet\0ya29.token", 18));

    auto live = makeClient(u"X-MESSENGER-OAUTH2"_s, u"juliet"_s, credentials);
    QCOMPARE(live->respond({}), QByteArray("EwA\x01token"));
}

// The server speaks first, as with DIGEST-MD5. The answer is a query string with its keys in
// alphabetical order, where method and nonce are copied from the challenge.
void tst_LoquoSaslClient::facebook()
{
    Credentials credentials;
    credentials.facebookAccessToken = u"token"_s;
    credentials.facebookAppId = u"1234"_s;
    auto client = makeClient(u"X-FACEBOOK-PLATFORM"_s, u"juliet"_s, credentials);
    WarningCollector collector(client.get());

    const auto initial = client->respond({});
    QVERIFY(initial);
    QVERIFY(initial->isNull());

    // The method is missing, so the challenge is refused with a warning. The step is not used up,
    // which is why the complete challenge further down is still answered by the same client.
    QCOMPARE(client->respond("version=1&nonce=ABC"), std::nullopt);
    QCOMPARE(collector.warnings, QStringList { u"LoquoSaslClientFacebook : Invalid challenge, nonce or method missing"_s });

    QCOMPARE(client->respond("version=1&method=auth.xmpp_login&nonce=ABC"),
             QByteArray("access_token=token&api_key=1234&call_id&method=auth.xmpp_login&nonce=ABC&v=1.0"));
}

// The mechanism has a single step: the user name, a zero byte and the raw HMAC of the token. The
// first call may not carry a challenge; it is refused here without using up the step, while a
// second call after the response is refused for good.
void tst_LoquoSaslClient::ht()
{
    Credentials credentials;
    credentials.htToken = HtToken { SaslHtMechanism { IanaHashAlgorithm::Sha256, SaslHtMechanism::None },
                                    u"secret-token"_s, QDateTime() };

    auto client = makeClient(u"HT-SHA-256-NONE"_s, u"juliet"_s, credentials);
    QCOMPARE(client->respond("challenge"), std::nullopt);
    // HMAC-SHA-256("secret-token", "Initiator"), computed with Python's hmac.
    QCOMPARE(client->respond({}),
             "juliet" + QByteArray(1, '\0')
                 + QByteArray::fromHex("3f6de92b45cddc50c601ad166458f7b5874565e399f3006b1afb03f0bb03ff88"));
    QCOMPARE(client->respond({}), std::nullopt);

    // The token is bound to SHA-256 without channel binding, so a client for another hash must not
    // use it. As no response was sent, a success is not accepted either.
    auto otherMechanism = makeClient(u"HT-SHA-512-NONE"_s, u"juliet"_s, credentials);
    QCOMPARE(otherMechanism->respond({}), std::nullopt);
    QVERIFY(!otherMechanism->acceptSuccess(std::nullopt));

    auto noToken = makeClient(u"HT-SHA-256-NONE"_s, u"juliet"_s, Credentials());
    QCOMPARE(noToken->respond({}), std::nullopt);
}

// The server's proof is optional for this mechanism, but it is checked whenever it is there. The
// optional column keeps "no data" apart from "data that is empty"; both are accepted.
void tst_LoquoSaslClient::htResponder_data()
{
    QTest::addColumn<std::optional<QByteArray>>("additionalData");
    QTest::addColumn<bool>("accepted");

    // HMAC-SHA-256("secret-token", "Responder"), computed with Python's hmac.
    const auto responder = QByteArray::fromHex("5572a63e0496195609273c23be8a50b9bee64e0369324079e73245bf4472a5b1");
    QTest::newRow("no-data") << std::optional<QByteArray>() << true;
    QTest::newRow("empty-data") << std::optional<QByteArray>(QByteArray("", 0)) << true;
    QTest::newRow("responder-token") << std::optional<QByteArray>(responder) << true;
    // The copy is needed because replace() changes the array in place and responder is const.
    // Changing one byte keeps the length, so the contents must be compared.
    QTest::newRow("wrong-responder-token") << std::optional<QByteArray>(QByteArray(responder).replace(0, 1, "x")) << false;
}

void tst_LoquoSaslClient::htResponder()
{
    QFETCH(std::optional<QByteArray>, additionalData);
    QFETCH(bool, accepted);

    Credentials credentials;
    credentials.htToken = HtToken { SaslHtMechanism { IanaHashAlgorithm::Sha256, SaslHtMechanism::None },
                                    u"secret-token"_s, QDateTime() };
    auto client = makeClient(u"HT-SHA-256-NONE"_s, u"juliet"_s, credentials);
    QVERIFY(client->respond({}));
    QCOMPARE(client->acceptSuccess(additionalData), accepted);
}

// Each exchange lists all the messages a client of that mechanism can answer, starting with the
// empty one for the initial response. The warning is the one expected from a single further call.
void tst_LoquoSaslClient::invalidSteps_data()
{
    QTest::addColumn<QString>("mechanism");
    QTest::addColumn<QByteArrayList>("exchange");
    QTest::addColumn<QString>("warning");

    QTest::newRow("anonymous") << u"ANONYMOUS"_s << QByteArrayList { {} } << u"LoquoSaslClientAnonymous : Invalid step"_s;
    QTest::newRow("plain") << u"PLAIN"_s << QByteArrayList { {} } << u"LoquoSaslClientPlain : Invalid step"_s;
    QTest::newRow("x-oauth2") << u"X-OAUTH2"_s << QByteArrayList { {} } << u"LoquoSaslClientGoogle : Invalid step"_s;
    QTest::newRow("x-messenger-oauth2") << u"X-MESSENGER-OAUTH2"_s << QByteArrayList { {} }
                                        << u"LoquoSaslClientWindowsLive : Invalid step"_s;
    QTest::newRow("x-facebook-platform") << u"X-FACEBOOK-PLATFORM"_s << QByteArrayList { {}, "method=a&nonce=b" }
                                         << u"LoquoSaslClientFacebook : Invalid step"_s;
    QTest::newRow("digest-md5") << u"DIGEST-MD5"_s
                                << QByteArrayList { {}, rfc2831Challenge, "rspauth=ea40f60335c427b5527b84dbabcdfffd" }
                                << u"LoquoSaslClientDigestMd5 : Invalid step"_s;
    QTest::newRow("scram-sha-1") << u"SCRAM-SHA-1"_s
                                 << QByteArrayList { {}, rfc5802ServerFirst, rfc5802ServerFinal }
                                 << u"LoquoSaslClientScram : Invalid step"_s;
}

// Every step of the exchange has to succeed first, which is why nonce, user, password and service
// type follow the mechanism. The DIGEST-MD5 and SCRAM rows contain server proofs that hold only
// for these values.
void tst_LoquoSaslClient::invalidSteps()
{
    QFETCH(QString, mechanism);
    QFETCH(QByteArrayList, exchange);
    QFETCH(QString, warning);

    NonceOverride nonce(mechanism == u"DIGEST-MD5" ? "OA6MHXh6VqTrRk" : "fyko+d2lbbFgONRv9qkxdawL");
    Credentials credentials;
    credentials.password = mechanism == u"DIGEST-MD5" ? u"secret"_s : u"pencil"_s;
    auto client = makeClient(mechanism, mechanism == u"DIGEST-MD5" ? u"chris"_s : u"user"_s, credentials,
                             u"elwood.innosoft.com"_s);
    client->setServiceType(mechanism == u"DIGEST-MD5" ? u"imap"_s : u"xmpp"_s);
    WarningCollector collector(client.get());

    for (const auto &challenge : exchange)
        QVERIFY2(client->respond(challenge), challenge.constData());
    // With nothing collected up to here, the warning compared below can only come from the extra
    // respond() call.
    QVERIFY(collector.warnings.isEmpty());
    QCOMPARE(client->respond({}), std::nullopt);
    QCOMPARE(collector.warnings, QStringList { warning });
}

// The field column names the credential to fill in, and an empty one leaves all of them unset.
// Rows without the needed credential often carry a different one, to show that not just any
// credential will do.
void tst_LoquoSaslClient::availability_data()
{
    QTest::addColumn<QString>("mechanism");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("username");
    QTest::addColumn<bool>("preferred");
    QTest::addColumn<bool>("available");

    QTest::newRow("plain-password") << u"PLAIN"_s << u"password"_s << u"juliet"_s << false << true;
    QTest::newRow("plain-no-password") << u"PLAIN"_s << QString() << u"juliet"_s << false << false;
    QTest::newRow("digest-md5-password") << u"DIGEST-MD5"_s << u"password"_s << u"juliet"_s << false << true;
    QTest::newRow("scram-no-password") << u"SCRAM-SHA-256"_s << u"googleAccessToken"_s << u"juliet"_s << false << false;
    QTest::newRow("x-oauth2-token") << u"X-OAUTH2"_s << u"googleAccessToken"_s << u"juliet"_s << false << true;
    QTest::newRow("x-oauth2-no-token") << u"X-OAUTH2"_s << u"password"_s << u"juliet"_s << false << false;
    QTest::newRow("x-messenger-token") << u"X-MESSENGER-OAUTH2"_s << u"windowsLiveAccessToken"_s << u"juliet"_s << false << true;
    QTest::newRow("x-facebook-token-and-id") << u"X-FACEBOOK-PLATFORM"_s << u"facebook"_s << u"juliet"_s << false << true;
    // The platform needs the application ID as well; the token alone does not make the mechanism
    // available.
    QTest::newRow("x-facebook-token-only") << u"X-FACEBOOK-PLATFORM"_s << u"facebookAccessToken"_s << u"juliet"_s << false << false;
    QTest::newRow("ht-matching-token") << u"HT-SHA-256-NONE"_s << u"htToken"_s << u"juliet"_s << false << true;
    QTest::newRow("ht-other-hash") << u"HT-SHA-512-NONE"_s << u"htToken"_s << u"juliet"_s << false << false;
    // Token and mechanism agree in both hash and channel binding here, and still the mechanism is
    // not offered, unlike its counterpart without channel binding.
    QTest::newRow("ht-channel-binding") << u"HT-SHA-256-ENDP"_s << u"htTokenEndp"_s << u"juliet"_s << false << false;
    QTest::newRow("anonymous-empty-account") << u"ANONYMOUS"_s << QString() << QString() << false << true;
    // A configured account never turns into an anonymous session unless asked for.
    QTest::newRow("anonymous-with-user") << u"ANONYMOUS"_s << QString() << u"juliet"_s << false << false;
    QTest::newRow("anonymous-with-password") << u"ANONYMOUS"_s << u"password"_s << QString() << false << false;
    QTest::newRow("anonymous-with-token") << u"ANONYMOUS"_s << u"htToken"_s << QString() << false << false;
    QTest::newRow("anonymous-with-oauth") << u"ANONYMOUS"_s << u"googleAccessToken"_s << QString() << false << false;
    // Asking for ANONYMOUS overrides the user name and password that would otherwise rule it out.
    // The row after it shows that a preference does not replace a missing password.
    QTest::newRow("anonymous-preferred") << u"ANONYMOUS"_s << u"password"_s << u"juliet"_s << true << true;
    QTest::newRow("plain-preferred-no-password") << u"PLAIN"_s << QString() << u"juliet"_s << true << false;
}

// Turns the field name into credentials and asks the static check, so no client is created. A name
// that matches no branch sets nothing, so a typing error in a row would pass unnoticed where false
// is expected.
void tst_LoquoSaslClient::availability()
{
    QFETCH(QString, mechanism);
    QFETCH(QString, field);
    QFETCH(QString, username);
    QFETCH(bool, preferred);
    QFETCH(bool, available);

    Credentials credentials;
    if (field == u"password") {
        credentials.password = u"secret"_s;
    } else if (field == u"googleAccessToken") {
        credentials.googleAccessToken = u"token"_s;
    } else if (field == u"windowsLiveAccessToken") {
        credentials.windowsLiveAccessToken = u"dG9rZW4="_s;
    } else if (field == u"facebook") {
        credentials.facebookAccessToken = u"token"_s;
        credentials.facebookAppId = u"1234"_s;
    } else if (field == u"facebookAccessToken") {
        credentials.facebookAccessToken = u"token"_s;
    } else if (field == u"htToken") {
        credentials.htToken = HtToken { SaslHtMechanism { IanaHashAlgorithm::Sha256, SaslHtMechanism::None }, u"s"_s, {} };
    } else if (field == u"htTokenEndp") {
        credentials.htToken =
            HtToken { SaslHtMechanism { IanaHashAlgorithm::Sha256, SaslHtMechanism::TlsServerEndpoint }, u"s"_s, {} };
    }

    const auto parsed = SaslMechanism::fromString(mechanism);
    QVERIFY(parsed);
    QCOMPARE(LoquoSaslClient::isMechanismAvailable(*parsed, credentials, username, preferred), available);
}

// Covers both ways to create a client, by name and by parsed mechanism. Unknown names give a null
// pointer, and names are case-sensitive, so scram-sha-1 is unknown.
void tst_LoquoSaslClient::create()
{
    QVERIFY(!LoquoSaslClient::create(u"EXTERNAL"_s));
    QVERIFY(!LoquoSaslClient::create(u"scram-sha-1"_s));

    // Has to be declared before the client, which is both a child of this object and owned by a
    // unique_ptr. Destruction runs in reverse, so the client goes first and leaves its parent; the
    // other way round it would be deleted twice.
    QObject parent;
    auto client = LoquoSaslClient::create(u"SCRAM-SHA-512"_s, &parent);
    QVERIFY(client);
    QCOMPARE(client->parent(), &parent);
    QVERIFY(qobject_cast<LoquoSaslClientScram *>(client.get()));
    QVERIFY(client->mechanism() == SaslMechanism(SaslScramMechanism { SaslScramMechanism::Sha512 }));

    const auto ht = SaslHtMechanism { IanaHashAlgorithm::Blake2b_256, SaslHtMechanism::None };
    auto htClient = LoquoSaslClient::create(SaslMechanism(ht));
    QVERIFY(qobject_cast<LoquoSaslClientHt *>(htClient.get()));
    QVERIFY(htClient->mechanism() == SaslMechanism(ht));

    const QStringList names = { u"X-OAUTH2"_s, u"X-MESSENGER-OAUTH2"_s, u"X-FACEBOOK-PLATFORM"_s, u"ANONYMOUS"_s, u"PLAIN"_s, u"DIGEST-MD5"_s };
    for (const auto &name : names) {
        auto created = LoquoSaslClient::create(name);
        QVERIFY(created);
        // The name must survive the way through the parsed mechanism unchanged, because it is what
        // gets written into the auth element.
        QCOMPARE(created->mechanism().toString(), name);
    }
}

// Cuts the nonce out of the client's first message. In "n,,n=user,r=fixed" the text ",r=" is found
// at index 9, so everything from index 12 on is returned: "fixed". This uses up the client's first
// step, so it works once per client. No password is needed for that message.
static QByteArray clientNonceOf(LoquoSaslClient &client)
{
    client.setUsername(u"user"_s);
    const auto first = client.respond({});
    return first ? first->mid(first->indexOf(",r=") + 3) : QByteArray();
}

// The fixed nonce applies to all clients created while the guard lives. The inner block ends that
// before the second pair of clients is created, and these must get different nonces.
void tst_LoquoSaslClient::nonces()
{
    {
        NonceOverride nonce("fixed");
        auto a = LoquoSaslClient::create(u"SCRAM-SHA-1"_s);
        auto b = LoquoSaslClient::create(u"SCRAM-SHA-1"_s);
        QCOMPARE(clientNonceOf(*a), QByteArray("fixed"));
        QCOMPARE(clientNonceOf(*b), QByteArray("fixed"));
    }
    auto a = LoquoSaslClient::create(u"SCRAM-SHA-1"_s);
    auto b = LoquoSaslClient::create(u"SCRAM-SHA-1"_s);
    const auto nonceA = clientNonceOf(*a);
    const auto nonceB = clientNonceOf(*b);
    // 32 random bytes in base64.
    QCOMPARE(nonceA.size(), 44);
    // 32 bytes make 11 groups of four base64 characters, 44 in all with one "=" as padding.
    // Decoding shows that the text really holds 32 bytes and not just the right number of
    // characters.
    QCOMPARE(QByteArray::fromBase64(nonceA).size(), 32);
    QVERIFY(nonceA != nonceB);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included
// afterwards because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_LoquoSaslClient)
#include "tst_loquosaslclient.moc"
