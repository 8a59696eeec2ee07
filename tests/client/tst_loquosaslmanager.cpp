// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoconfiguration.h"
#include "loquosasl_p.h"
#include "loquosaslclient_p.h"
#include "loquosaslmanager_p.h"
#include "loquoxmppsocket_p.h"
#include "recordingsocket.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::RecordingSocket;
using LoquoTest::xmlToDom;

// Tests the choice of a SASL mechanism and the exchange that follows, without a network. The
// choice is called directly with a table of offers and accounts; the exchange runs through a
// manager on a recording socket, with the server's elements passed in as XML strings. The outcome
// of an exchange lands in an optional that stays empty until it ends. Mechanisms are taken from
// the account's configuration, whose default disables PLAIN, so tests that need PLAIN have to
// clear that list first. The enum is registered as a metatype because data columns carry it.
Q_DECLARE_METATYPE(Loquo::AuthenticationError::Type)

namespace {

// Passed as the parent object, so that messages logged through it can be compared.
class LogCollector : public LoquoLoggable
{
public:
    LogCollector()
    {
        connect(this, &LoquoLoggable::logMessage, this, [this](LoquoLogger::MessageType type, const QString &text) {
            // Other levels are dropped, which lets a test compare the whole list without depending
            // on debug output or warnings.
            if (type == LoquoLogger::InformationMessage)
                information << text;
        });
    }
    QStringList information;
};

// Sets the client nonce for one scope. It is static state shared by all exchanges, so the
// destructor resets it, also when a failed QCOMPARE returns early from the test.
struct NonceOverride {
    explicit NonceOverride(const QByteArray &nonce) { LoquoSaslDigestMd5::setNonce(nonce); }
    ~NonceOverride() { LoquoSaslDigestMd5::setNonce({}); }
};

constexpr auto NsSasl = "urn:ietf:params:xml:ns:xmpp-sasl";

// Leaves the disabled mechanisms at their default; a test that wants PLAIN has to change them
// itself.
LoquoConfiguration account(const QString &jid, const QString &password)
{
    LoquoConfiguration config;
    config.setJid(jid);
    config.setPassword(password);
    return config;
}

// One SASL exchange over a recording socket, with its outcome.
struct Exchange {
    // The result may be set before this returns: plainOnlySendsNoAuth() relies on it, as no event
    // loop runs here.
    void start(const LoquoConfiguration &config, const QList<QString> &offered)
    {
        manager.authenticate(config, offered, &parent).then(&parent, [this](SaslManager::Result &&r) {
            result = std::move(r);
        });
    }
    HandleElementResult receive(const QString &xml) { return manager.handleElement(xmlToDom(xml)); }
    // Needs an exchange that has ended in a failure: dereferencing an empty optional is undefined,
    // and std::get throws on a success. Tests check result first.
    const AuthenticationFailure &failure() const { return std::get<AuthenticationFailure>(*result); }

    RecordingSocket socket;
    LoquoLoggable parent;
    // Declared after socket, which it is built from and which therefore has to outlive it.
    SaslManager manager { socket };
    std::optional<SaslManager::Result> result;
};

// The content goes in as XML, so it can be child elements as well as base64 text. The three values
// are replaced in one pass, so a percent sign in the content is not taken for a place marker.
QString saslElement(const QString &tag, const QString &content = {})
{
    return u"<%1 xmlns='%2'>%3</%1>"_s.arg(tag, QString::fromLatin1(NsSasl), content);
}

} // namespace

class tst_LoquoSaslManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chooseMechanism_data();
    void chooseMechanism();
    void choiceLogsMechanism();
    void plainOnlySendsNoAuth();
    void plainExchange();
    void scramServerProof_data();
    void scramServerProof();
    void unanswerableChallenge();
    void failure_data();
    void failure();
    void rejectsOutsideExchange();
    void conditionTable_data();
    void conditionTable();
};

void tst_LoquoSaslManager::chooseMechanism_data()
{
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<QString>("preferred");
    // Either the chosen mechanism or the error message.
    QTest::addColumn<QString>("chosen");
    // A row fills either this column or the one before; chooseMechanism() branches on whether this
    // one is empty.
    QTest::addColumn<QString>("error");

    // Written out because chooseMechanism() sets the list in every row, which replaces the
    // default.
    const QStringList defaultDisabled { u"PLAIN"_s };
    const QString user = u"juliet"_s;
    const QString password = u"r0m30myr0m30"_s;

    // The order of the offer does not count: SCRAM-SHA-1 comes first, yet the stronger
    // SCRAM-SHA-256 is taken.
    QTest::newRow("strongest-scram") << QStringList { u"SCRAM-SHA-1"_s, u"SCRAM-SHA-256"_s, u"PLAIN"_s } << user
                                     << password << QStringList() << QString() << u"SCRAM-SHA-256"_s << QString();
    // Both hashes have 512 bits, so the order is set by the hash family and not by the length
    // alone.
    QTest::newRow("sha3-above-sha-512")
        << QStringList { u"SCRAM-SHA-1"_s, u"SCRAM-SHA3-512"_s, u"SCRAM-SHA-512"_s } << user << password
        << defaultDisabled << QString() << u"SCRAM-SHA3-512"_s << QString();
    QTest::newRow("digest-md5-above-plain") << QStringList { u"PLAIN"_s, u"DIGEST-MD5"_s } << user << password
                                            << QStringList() << QString() << u"DIGEST-MD5"_s << QString();
    QTest::newRow("plain-disabled-by-default")
        << QStringList { u"PLAIN"_s } << user << password << defaultDisabled << QString() << QString()
        << u"No supported SASL mechanism available (PLAIN is disabled)"_s;
    // The two lists are in opposite order, and the message follows the offer. X-UNKNOWN is named
    // although the client does not support it, because being disabled is what counts.
    QTest::newRow("disabled-names-in-server-order")
        << QStringList { u"PLAIN"_s, u"X-UNKNOWN"_s } << user << password
        << QStringList { u"X-UNKNOWN"_s, u"PLAIN"_s } << QString() << QString()
        << u"No supported SASL mechanism available (PLAIN, X-UNKNOWN is disabled)"_s;
    // The lower-case entry does not match the offered name, so PLAIN stays usable.
    QTest::newRow("disabled-list-is-case-sensitive") << QStringList { u"PLAIN"_s } << user << password
                                                     << QStringList { u"plain"_s } << QString() << u"PLAIN"_s
                                                     << QString();
    // A preference beats strength as long as the mechanism is offered and not disabled.
    QTest::newRow("preferred-plain") << QStringList { u"SCRAM-SHA-256"_s, u"PLAIN"_s } << user << password
                                     << QStringList() << u"PLAIN"_s << u"PLAIN"_s << QString();
    // A preference that cannot be met is not an error; the strongest offered mechanism is used.
    QTest::newRow("preferred-not-offered") << QStringList { u"SCRAM-SHA-1"_s, u"SCRAM-SHA-256"_s } << user << password
                                           << defaultDisabled << u"SCRAM-SHA-512"_s << u"SCRAM-SHA-256"_s << QString();
    // The disabled list outweighs the preference.
    QTest::newRow("preferred-but-disabled") << QStringList { u"PLAIN"_s, u"SCRAM-SHA-1"_s } << user << password
                                            << defaultDisabled << u"PLAIN"_s << u"SCRAM-SHA-1"_s << QString();
    QTest::newRow("preferred-unknown") << QStringList { u"SCRAM-SHA-1"_s } << user << password << defaultDisabled
                                       << u"X-NOPE"_s << u"SCRAM-SHA-1"_s << QString();
    // Neither name is in the disabled list, so the message has no part in brackets, unlike the
    // X-UNKNOWN row above.
    QTest::newRow("unknown-names-dropped-silently") << QStringList { u"X-FOO"_s, u"GSSAPI"_s } << user << password
                                                    << defaultDisabled << QString() << QString()
                                                    << u"No supported SASL mechanism available"_s;
    // Both mechanisms are supported and enabled, but they need a password.
    QTest::newRow("no-password") << QStringList { u"SCRAM-SHA-1"_s, u"DIGEST-MD5"_s } << user << QString()
                                 << defaultDisabled << QString() << QString()
                                 << u"No supported SASL mechanism available"_s;
    // The message names PLAIN as disabled and leaves out SCRAM-SHA-1, which fails for lack of a
    // password.
    QTest::newRow("no-password-names-disabled")
        << QStringList { u"SCRAM-SHA-1"_s, u"PLAIN"_s } << user << QString() << defaultDisabled << QString()
        << QString() << u"No supported SASL mechanism available (PLAIN is disabled)"_s;
    // A configured account never ends up in an anonymous session.
    QTest::newRow("account-not-anonymous") << QStringList { u"ANONYMOUS"_s } << user << password << defaultDisabled
                                           << QString() << QString() << u"No supported SASL mechanism available"_s;
    // A user name alone already makes it an account, so the missing password leads to an error and
    // not to an anonymous session.
    QTest::newRow("account-without-password-not-anonymous")
        << QStringList { u"ANONYMOUS"_s, u"SCRAM-SHA-1"_s } << user << QString() << defaultDisabled << QString()
        << QString() << u"No supported SASL mechanism available"_s;
    QTest::newRow("account-prefers-real-login") << QStringList { u"ANONYMOUS"_s, u"SCRAM-SHA-1"_s } << user
                                                << password << defaultDisabled << QString() << u"SCRAM-SHA-1"_s
                                                << QString();
    // With neither user nor password, ANONYMOUS becomes eligible without being asked for.
    QTest::newRow("anonymous-without-account") << QStringList { u"SCRAM-SHA-1"_s, u"ANONYMOUS"_s } << QString()
                                               << QString() << defaultDisabled << QString() << u"ANONYMOUS"_s
                                               << QString();
    // An explicit preference lifts the rule that keeps accounts out of anonymous sessions.
    QTest::newRow("anonymous-asked-for") << QStringList { u"SCRAM-SHA-1"_s, u"ANONYMOUS"_s } << user << password
                                         << defaultDisabled << u"ANONYMOUS"_s << u"ANONYMOUS"_s << QString();
}

void tst_LoquoSaslManager::chooseMechanism()
{
    QFETCH(QStringList, offered);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, disabled);
    QFETCH(QString, preferred);
    QFETCH(QString, chosen);
    QFETCH(QString, error);

    LoquoConfiguration config;
    // User and domain are set separately, so that rows can leave the user empty and still have a
    // domain.
    config.setUser(user);
    config.setDomain(u"capulet.example"_s);
    config.setPassword(password);
    config.setDisabledSaslMechanisms(disabled);
    config.setSaslAuthMechanism(preferred);

    LoquoLoggable parent;
    auto result = chooseSaslMechanism(config, offered, &parent);
    if (!error.isEmpty()) {
        const auto *failure = std::get_if<AuthenticationFailure>(&result);
        QVERIFY2(failure, "a mechanism was chosen");
        QCOMPARE(failure->first, error);
        QCOMPARE(failure->second.type, Loquo::AuthenticationError::NoSupportedMechanism);
        // Text and details come from a server's failure element. This failure arises in the
        // client, so both are empty.
        QVERIFY(failure->second.text.isEmpty());
        QVERIFY(!failure->second.details.has_value());
        // A failed choice must not leave a SASL client behind as a child of the parent, where it
        // would stay for the parent's lifetime.
        QVERIFY(parent.children().isEmpty());
        return;
    }
    const auto *choice = std::get_if<ChosenSaslMechanism>(&result);
    // Prints the message of the unexpected failure, which says more than a null pointer check.
    if (!choice)
        QFAIL(qPrintable(std::get<AuthenticationFailure>(result).first));
    QCOMPARE(choice->client->mechanism().toString(), chosen);
    QCOMPARE(choice->client->parent(), &parent);
    // The client has to be ready for use when it is returned: host, service and user are filled in
    // by the choice and not by the caller.
    QCOMPARE(choice->client->host(), u"capulet.example"_s);
    QCOMPARE(choice->client->serviceType(), u"xmpp"_s);
    QCOMPARE(choice->client->username(), user);
}

void tst_LoquoSaslManager::choiceLogsMechanism()
{
    auto config = account(u"juliet@capulet.example"_s, u"secret"_s);
    LogCollector parent;
    auto result = chooseSaslMechanism(config, { u"SCRAM-SHA-1"_s }, &parent);
    QVERIFY(std::holds_alternative<ChosenSaslMechanism>(result));
    // Comparing the whole list also shows that the choice is logged once.
    QCOMPARE(parent.information, QStringList { u"SASL mechanism 'SCRAM-SHA-1' selected"_s });
}

void tst_LoquoSaslManager::plainOnlySendsNoAuth()
{
    auto config = account(u"juliet@capulet.example"_s, u"secret"_s);

    Exchange exchange;
    exchange.start(config, { u"PLAIN"_s });
    // Finished before anything was sent.
    QVERIFY(exchange.result);
    QCOMPARE(exchange.failure().first, u"No supported SASL mechanism available (PLAIN is disabled)"_s);
    QCOMPARE(exchange.failure().second.type, Loquo::AuthenticationError::NoSupportedMechanism);
    QVERIFY(exchange.socket.sent.isEmpty());
    // Nothing is running, so nothing is accepted.
    QCOMPARE(exchange.receive(saslElement(u"success"_s)), HandleElementResult::Rejected);
}

void tst_LoquoSaslManager::plainExchange()
{
    auto config = account(u"tim@example.com"_s, u"tanstaaftanstaaf"_s);
    // Without this the exchange would end as in plainOnlySendsNoAuth().
    config.setDisabledSaslMechanisms({});

    Exchange exchange;
    exchange.start(config, { u"PLAIN"_s });
    QVERIFY(!exchange.result);
    QCOMPARE(exchange.socket.sent.size(), 1);
    // Both sides are compared as parsed elements, not as text.
    QVERIFY(LoquoTest::isEquivalent(
        xmlToDom(QString::fromUtf8(exchange.socket.sent.constFirst())),
        xmlToDom(u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AHRpbQB0YW5zdGFhZnRhbnN0YWFm</auth>"_s)));

    // Stream features in the middle of the exchange are not for it.
    QCOMPARE(exchange.receive(u"<stream:features xmlns:stream='http://etherx.jabber.org/streams'/>"_s),
             HandleElementResult::Rejected);
    // A rejected element leaves the exchange open, which the success below depends on.
    QVERIFY(!exchange.result);

    // PLAIN has no proof from the server to check, so a success without content is enough.
    QCOMPARE(exchange.receive(saslElement(u"success"_s)), HandleElementResult::Finished);
    QVERIFY(exchange.result);
    QVERIFY(std::holds_alternative<Loquo::Success>(*exchange.result));
    QCOMPARE(exchange.socket.sent.size(), 1);
}

void tst_LoquoSaslManager::scramServerProof_data()
{
    // The server may send its signature with the success or in a last challenge before it; the
    // rows cover both ways.
    QTest::addColumn<bool>("proofInChallenge");
    QTest::addColumn<QString>("serverSignature");
    QTest::addColumn<bool>("accepted");

    // RFC 5802 section 5.
    const QString valid = u"rmF9pqV8S7suAoZWja4dJRkFsKQ="_s;
    // One character differs, s became t. The value keeps its length and stays valid base64, so it
    // has to fail in the comparison and not in the decoding.
    const QString changed = u"rmF9pqV8S7tuAoZWja4dJRkFsKQ="_s;
    QTest::newRow("in-success") << false << valid << true;
    QTest::newRow("in-challenge") << true << valid << true;
    QTest::newRow("changed-in-success") << false << changed << false;
    QTest::newRow("changed-in-challenge") << true << changed << false;
    // A success without a signature does not show that the server knows the password, so the login
    // has to fail.
    QTest::newRow("missing") << false << QString() << false;
}

void tst_LoquoSaslManager::scramServerProof()
{
    QFETCH(bool, proofInChallenge);
    QFETCH(QString, serverSignature);
    QFETCH(bool, accepted);

    // Has to come before start(), which sends the nonce in the first message. With a random one,
    // neither client message could be compared with fixed values.
    NonceOverride nonce("fyko+d2lbbFgONRv9qkxdawL");
    auto config = account(u"user@example.com"_s, u"pencil"_s);

    Exchange exchange;
    exchange.start(config, { u"SCRAM-SHA-1"_s });
    QCOMPARE(exchange.socket.sent.size(), 1);
    QCOMPARE(xmlToDom(QString::fromUtf8(exchange.socket.sent.at(0))).text(),
             QString::fromLatin1(QByteArray("n,,n=user,r=fyko+d2lbbFgONRv9qkxdawL").toBase64()));

    // The server's nonce has to begin with the client's; here 3rfcNHYJY1ZVvWVs7j is appended to
    // it.
    const QByteArray serverFirst = "r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=4096";
    QCOMPARE(exchange.receive(saslElement(u"challenge"_s, QString::fromLatin1(serverFirst.toBase64()))),
             HandleElementResult::Accepted);
    QCOMPARE(exchange.socket.sent.size(), 2);
    // The c value biws is the base64 form of the n,, that opened the first message. The proof in p
    // depends on password, salt, iteration count and both nonces, so an exact match covers the
    // whole calculation.
    QCOMPARE(QByteArray::fromBase64(xmlToDom(QString::fromUtf8(exchange.socket.sent.at(1))).text().toLatin1()),
             QByteArray("c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,p=v0X8v3Bz2T0CJGbJQyF0X+HI4Ts="));

    // The row without a signature sends no data at all, not an empty v= field.
    const QByteArray serverFinal = serverSignature.isEmpty() ? QByteArray() : "v=" + serverSignature.toLatin1();
    if (proofInChallenge) {
        const auto answer =
            exchange.receive(saslElement(u"challenge"_s, QString::fromLatin1(serverFinal.toBase64())));
        // In a challenge, a wrong signature ends the exchange at once, before the server can send
        // its success.
        if (!accepted) {
            QCOMPARE(answer, HandleElementResult::Finished);
            QVERIFY(exchange.result);
            QCOMPARE(exchange.failure().first, u"Could not respond to SASL challenge"_s);
            return;
        }
        QCOMPARE(answer, HandleElementResult::Accepted);
        // The signature was verified in the challenge, so this success may come without one.
        QCOMPARE(exchange.receive(saslElement(u"success"_s)), HandleElementResult::Finished);
    } else {
        // Finished is returned for a good and a bad signature alike; the stored result tells them
        // apart.
        QCOMPARE(exchange.receive(saslElement(u"success"_s, QString::fromLatin1(serverFinal.toBase64()))),
                 HandleElementResult::Finished);
    }
    QVERIFY(exchange.result);
    if (accepted) {
        QVERIFY(std::holds_alternative<Loquo::Success>(*exchange.result));
    } else {
        const auto &failure = exchange.failure();
        // Only the start is compared; the reason after it is left open.
        QVERIFY(failure.first.startsWith(u"Authentication failed: "_s));
        // The server reported success and the client refused it, so the type is not NotAuthorized.
        QCOMPARE(failure.second.type, Loquo::AuthenticationError::ProcessingError);
    }
}

void tst_LoquoSaslManager::unanswerableChallenge()
{
    auto config = account(u"user@example.com"_s, u"pencil"_s);
    Exchange exchange;
    exchange.start(config, { u"SCRAM-SHA-1"_s });
    // The content is valid base64 but lacks the nonce, salt and iteration count that SCRAM needs
    // to go on.
    QCOMPARE(exchange.receive(saslElement(u"challenge"_s, QString::fromLatin1(QByteArray("junk").toBase64()))),
             HandleElementResult::Finished);
    QVERIFY(exchange.result);
    const auto &failure = exchange.failure();
    QCOMPARE(failure.first, u"Could not respond to SASL challenge"_s);
    QCOMPARE(failure.second.type, Loquo::AuthenticationError::ProcessingError);
    QVERIFY(failure.second.text.isEmpty());
    // Only the initial auth element went out; no answer to the challenge follows.
    QCOMPARE(exchange.socket.sent.size(), 1);
    // The exchange is over.
    QCOMPARE(exchange.receive(saslElement(u"success"_s)), HandleElementResult::Rejected);
}

void tst_LoquoSaslManager::failure_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");
    // Carries the enum itself, which QFETCH reads back with the same type.
    QTest::addColumn<Loquo::AuthenticationError::Type>("type");
    QTest::addColumn<QString>("text");

    using Type = Loquo::AuthenticationError::Type;
    QTest::newRow("not-authorized") << u"<not-authorized/>"_s << u"Authentication failed: not-authorized"_s
                                    << Type::NotAuthorized << QString();
    QTest::newRow("account-disabled-with-text")
        << u"<account-disabled/><text xml:lang='en'>Call 212-555-1212 for help</text>"_s
        << u"Authentication failed: Call 212-555-1212 for help"_s << Type::AccountDisabled
        << u"Call 212-555-1212 for help"_s;
    // A failure without a condition still ends the exchange and counts as not-authorized. The SASL
    // 2 manager rejects such an element instead.
    QTest::newRow("nothing") << QString() << u"Authentication failed: not-authorized"_s << Type::NotAuthorized
                             << QString();
    // The old name is mapped while parsing, so the message shows not-authorized as well.
    QTest::newRow("legacy-bad-auth") << u"<bad-auth/>"_s << u"Authentication failed: not-authorized"_s
                                     << Type::NotAuthorized << QString();
    QTest::newRow("credentials-expired") << u"<credentials-expired/>"_s
                                         << u"Authentication failed: credentials-expired"_s
                                         << Type::CredentialsExpired << QString();
    QTest::newRow("encryption-required") << u"<encryption-required/>"_s
                                         << u"Authentication failed: encryption-required"_s
                                         << Type::EncryptionRequired << QString();
    QTest::newRow("malformed-request") << u"<malformed-request/>"_s << u"Authentication failed: malformed-request"_s
                                       << Type::ProcessingError << QString();
    // Shares its type with wrong credentials; the message and the details are what set it apart.
    QTest::newRow("temporary-auth-failure") << u"<temporary-auth-failure/>"_s
                                            << u"Authentication failed: temporary-auth-failure"_s
                                            << Type::NotAuthorized << QString();
    QTest::newRow("aborted") << u"<aborted/>"_s << u"Authentication failed: aborted"_s << Type::NotAuthorized
                             << QString();
}

void tst_LoquoSaslManager::failure()
{
    QFETCH(QString, content);
    QFETCH(QString, message);
    QFETCH(Loquo::AuthenticationError::Type, type);
    QFETCH(QString, text);

    auto config = account(u"juliet@capulet.example"_s, u"wrong"_s);
    Exchange exchange;
    // The failure arrives as the first answer, so the wrong password is never evaluated here; the
    // outcome depends on the element alone.
    exchange.start(config, { u"SCRAM-SHA-256"_s });
    QCOMPARE(exchange.receive(saslElement(u"failure"_s, content)), HandleElementResult::Finished);
    QVERIFY(exchange.result);
    const auto &failure = exchange.failure();
    QCOMPARE(failure.first, message);
    QCOMPARE(failure.second.type, type);
    QCOMPARE(failure.second.text, text);
    // Callers can reach the parsed element through the details. The pointer form of any_cast gives
    // null if another type is stored.
    const auto *details = std::any_cast<Sasl::Failure>(&failure.second.details);
    QVERIFY(details);
    QCOMPARE(details->text, text);
}

// Without start() no exchange is open, so even well-formed results are refused and nothing is sent
// in reply.
void tst_LoquoSaslManager::rejectsOutsideExchange()
{
    Exchange exchange;
    QCOMPARE(exchange.receive(saslElement(u"success"_s)), HandleElementResult::Rejected);
    QCOMPARE(exchange.receive(saslElement(u"failure"_s)), HandleElementResult::Rejected);
    QVERIFY(exchange.socket.sent.isEmpty());
}

void tst_LoquoSaslManager::conditionTable_data()
{
    // An int and not the enum, so that values outside the enum can be tested too.
    QTest::addColumn<int>("condition");
    QTest::addColumn<Loquo::AuthenticationError::Type>("type");

    using Type = Loquo::AuthenticationError::Type;
    // Indexed by the numeric value of Sasl::ErrorCondition, so the order has to follow that enum:
    // entry 1 is AccountDisabled, entry 4 ProcessingError.
    const Type expected[] = { Type::NotAuthorized,   Type::AccountDisabled, Type::CredentialsExpired,
                              Type::EncryptionRequired, Type::ProcessingError, Type::ProcessingError,
                              Type::ProcessingError, Type::ProcessingError, Type::ProcessingError,
                              Type::NotAuthorized,   Type::NotAuthorized };
    // The bound equals the number of entries above; a new condition needs both changed, or the
    // loop misses it or reads past the array.
    for (int condition = 0; condition < 11; ++condition) {
        // Rows take the name of the condition, so a failure report shows it instead of a number.
        QTest::addRow("%s", qPrintable(Sasl::errorConditionToString(Sasl::ErrorCondition(condition))))
            << condition << expected[condition];
    }
    // The entries end at 10, so 11 is the first value past them. It and the negative one below
    // have to give the fallback instead of an out-of-range read.
    QTest::newRow("beyond-the-table") << 11 << Type::NotAuthorized;
    QTest::newRow("negative") << -1 << Type::NotAuthorized;
}

void tst_LoquoSaslManager::conditionTable()
{
    QFETCH(int, condition);
    QFETCH(Loquo::AuthenticationError::Type, type);
    QCOMPARE(authenticationErrorType(condition), type);
}

QTEST_GUILESS_MAIN(tst_LoquoSaslManager)
#include "tst_loquosaslmanager.moc"
