// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoconfiguration.h"
#include "loquocredentials_p.h"
#include "loquofasttokenmanager_p.h"
#include "loquosasl2useragent.h"
#include "loquosasl_p.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::xmlToDom;

namespace {

// Fixed clock for the tests that call setCurrentTime(). Expiry dates are given relative to it, so
// the results do not depend on the day of the run.
const QDateTime Now = QDateTime(QDate(2026, 12, 21), QTime(12, 0), Qt::UTC);

// Has what a token request needs, including a user agent, which the default configuration lacks.
// The id is random, so no test may compare it.
LoquoConfiguration fastConfiguration()
{
    LoquoConfiguration configuration;
    configuration.setJid(u"juliet@example.org"_s);
    configuration.setPassword(u"secret"_s);
    configuration.setSasl2UserAgent(LoquoSasl2UserAgent(QUuid::createUuid(), u"Loquo tests"_s, u"Desk"_s));
    return configuration;
}

Sasl2::StreamFeature featureWithFast(const QStringList &fastMechanisms)
{
    Sasl2::StreamFeature feature;
    feature.mechanisms = {u"SCRAM-SHA-1"_s};
    // An empty list leaves the feature unset, as from a server without FAST, instead of offering
    // it with no mechanisms.
    if (!fastMechanisms.isEmpty())
        feature.fast = FastFeature{std::vector<QString>(fastMechanisms.begin(), fastMechanisms.end()), false};
    return feature;
}

// Dereferences the parsed mechanism without a check, so the name must be a valid one. A null
// expiry stands for a token without an end date, which the tests expect to be treated as still
// valid.
HtToken token(const QString &mechanism, const QDateTime &expiry)
{
    return HtToken{*SaslHtMechanism::fromString(mechanism), u"stored-secret"_s, expiry};
}

// Builds the server's answer as XML and parses it. The values are inserted without escaping, so
// they must not contain quotes or markup. The answer names no mechanism; the manager has to know
// it from elsewhere.
Sasl2::Success successWithToken(const QString &secret, const QString &expiry)
{
    return *Sasl2::Success::fromDom(xmlToDom(
        u"<success xmlns='urn:xmpp:sasl:2'><authorization-identifier>juliet@example.org/a</authorization-identifier>"
        "<token xmlns='urn:xmpp:fast:0' token='%1' expiry='%2'/></success>"_s.arg(secret, expiry)));
}

} // namespace

// Plays the two steps of a login against the manager: onSasl2Authenticate() may add a token
// request, and onSasl2Success() stores the token that comes back. The manager works on the
// configuration it was given, so the tests put tokens in and read them out there. tokenChanged()
// tells whether the stored token differs from before and thus needs saving again.
class tst_LoquoFastTokenManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isFastEnabled();
    void tokenRequest_data();
    void tokenRequest();
    void newTokenIsStored();
    void rotatedTokenKeepsMechanism();
    void tokenWithoutKnownMechanismIsIgnored();
    void expiredTokenIsDroppedAndReplaced();
    void droppedTokenCountsAsChange();
};

void tst_LoquoFastTokenManager::isFastEnabled()
{
    LoquoConfiguration configuration;
    // Fails for lack of a user agent, as the use of FAST tokens is on by default.
    QVERIFY(!FastTokenManager::isFastEnabled(configuration));
    configuration = fastConfiguration();
    QVERIFY(FastTokenManager::isFastEnabled(configuration));
    configuration.setUseFastTokenAuthentication(false);
    QVERIFY(!FastTokenManager::isFastEnabled(configuration));
}

// An empty value in the last column means that no token may be requested. An empty stored token
// means that the configuration has none.
void tst_LoquoFastTokenManager::tokenRequest_data()
{
    QTest::addColumn<QStringList>("fastMechanisms");
    QTest::addColumn<bool>("userAgent");
    QTest::addColumn<QString>("storedToken");
    QTest::addColumn<QString>("requested");

    // The stronger hash comes last in the offer, so taking simply the first entry would fail.
    QTest::newRow("strongest-hash") << QStringList{u"HT-SHA-256-NONE"_s, u"HT-SHA3-512-NONE"_s} << true << QString()
                                    << u"HT-SHA3-512-NONE"_s;
    // A mechanism that needs channel binding is not requested, even if that leaves none.
    QTest::newRow("channel-binding-only") << QStringList{u"HT-SHA-256-UNIQ"_s} << true << QString() << QString();
    // The first has the stronger hash but needs channel binding, so the weaker one wins.
    QTest::newRow("channel-binding-skipped") << QStringList{u"HT-SHA-512-ENDP"_s, u"HT-SHA-256-NONE"_s} << true
                                             << QString() << u"HT-SHA-256-NONE"_s;
    QTest::newRow("unknown-names-skipped") << QStringList{u"HT-MD5-NONE"_s, u"PLAIN"_s, u"HT-SHA-384-NONE"_s} << true
                                           << QString() << u"HT-SHA-384-NONE"_s;
    // With a valid token in store there is no reason to ask for another.
    QTest::newRow("token-stored") << QStringList{u"HT-SHA-256-NONE"_s} << true << u"HT-SHA-256-NONE"_s << QString();
    QTest::newRow("no-user-agent") << QStringList{u"HT-SHA-256-NONE"_s} << false << QString() << QString();
    QTest::newRow("no-fast-offered") << QStringList() << true << QString() << QString();
}

void tst_LoquoFastTokenManager::tokenRequest()
{
    QFETCH(QStringList, fastMechanisms);
    QFETCH(bool, userAgent);
    QFETCH(QString, storedToken);
    QFETCH(QString, requested);

    auto configuration = fastConfiguration();
    if (!userAgent)
        configuration.setSasl2UserAgent(std::nullopt);
    // Ten days past the fixed clock, so the token is valid during the test.
    if (!storedToken.isEmpty())
        configuration.credentialData().htToken = token(storedToken, Now.addDays(10));
    FastTokenManager manager(configuration);
    manager.setCurrentTime(Now);

    Sasl2::Authenticate request;
    manager.onSasl2Authenticate(request, featureWithFast(fastMechanisms));
    QCOMPARE(request.tokenRequest.has_value(), !requested.isEmpty());
    if (!requested.isEmpty()) {
        QCOMPARE(request.tokenRequest->mechanism, requested);
        // The choice is kept in the manager too, since it is needed again when the token arrives.
        QCOMPARE(manager.requestedMechanism()->toString(), requested);
    }
    // Asking alone does not alter the stored credentials.
    QVERIFY(!manager.tokenChanged());
}

void tst_LoquoFastTokenManager::newTokenIsStored()
{
    auto configuration = fastConfiguration();
    FastTokenManager manager(configuration);
    Sasl2::Authenticate request;
    manager.onSasl2Authenticate(request, featureWithFast({u"HT-SHA-256-NONE"_s, u"HT-SHA3-512-NONE"_s}));
    manager.onSasl2Success(successWithToken(u"s3cr3tt0k3n"_s, u"2027-01-20T12:00:00Z"_s));

    QVERIFY(manager.tokenChanged());
    const auto stored = configuration.credentialData().htToken;
    QVERIFY(stored);
    // The mechanism comes from the request, where the stronger of the two offered hashes was
    // chosen.
    QCOMPARE(stored->mechanism.toString(), u"HT-SHA3-512-NONE"_s);
    QCOMPARE(stored->secret, u"s3cr3tt0k3n"_s);
    QCOMPARE(stored->expiry, QDateTime(QDate(2027, 1, 20), QTime(12, 0), Qt::UTC));

    // The next attempt starts without a change.
    manager.onSasl2Authenticate(request, featureWithFast({u"HT-SHA-256-NONE"_s}));
    QVERIFY(!manager.tokenChanged());
}

// The server may replace a token that is in use. No request was made, so the new secret has to
// take over the mechanism of the old token, although a stronger one is offered.
void tst_LoquoFastTokenManager::rotatedTokenKeepsMechanism()
{
    auto configuration = fastConfiguration();
    configuration.credentialData().htToken = token(u"HT-SHA-256-NONE"_s, QDateTime());
    FastTokenManager manager(configuration);
    Sasl2::Authenticate request;
    manager.onSasl2Authenticate(request, featureWithFast({u"HT-SHA-256-NONE"_s, u"HT-SHA3-512-NONE"_s}));
    QVERIFY(!request.tokenRequest);
    manager.onSasl2Success(successWithToken(u"rotated"_s, u"2027-01-20T12:00:00Z"_s));
    QVERIFY(manager.tokenChanged());
    QCOMPARE(configuration.credentialData().htToken->mechanism.toString(), u"HT-SHA-256-NONE"_s);
    QCOMPARE(configuration.credentialData().htToken->secret, u"rotated"_s);
}

void tst_LoquoFastTokenManager::tokenWithoutKnownMechanismIsIgnored()
{
    auto configuration = fastConfiguration();
    FastTokenManager manager(configuration);
    Sasl2::Authenticate request;
    // Only a mechanism with channel binding is offered, so nothing is requested. With no stored
    // token either, the manager cannot tell what the answer's token belongs to and must not store
    // it.
    manager.onSasl2Authenticate(request, featureWithFast({u"HT-SHA-256-UNIQ"_s}));
    manager.onSasl2Success(successWithToken(u"unasked"_s, u"2027-01-20T12:00:00Z"_s));
    QVERIFY(!configuration.credentialData().htToken);
    QVERIFY(!manager.tokenChanged());
}

void tst_LoquoFastTokenManager::expiredTokenIsDroppedAndReplaced()
{
    auto configuration = fastConfiguration();
    // Expired by one second on the fixed clock.
    configuration.credentialData().htToken = token(u"HT-SHA-256-NONE"_s, Now.addSecs(-1));
    FastTokenManager manager(configuration);
    manager.setCurrentTime(Now);
    Sasl2::Authenticate request;
    manager.onSasl2Authenticate(request, featureWithFast({u"HT-SHA-256-NONE"_s}));
    QVERIFY(!manager.hasToken());
    QVERIFY(request.tokenRequest);
    QCOMPARE(request.tokenRequest->mechanism, u"HT-SHA-256-NONE"_s);
    // Dropping the old token is a change by itself, before any new one has arrived.
    QVERIFY(manager.tokenChanged());

    // One that is still valid stays.
    configuration.credentialData().htToken = token(u"HT-SHA-256-NONE"_s, Now.addSecs(60));
    // A fresh request, because the first one still carries its token request.
    Sasl2::Authenticate next;
    manager.onSasl2Authenticate(next, featureWithFast({u"HT-SHA-256-NONE"_s}));
    QVERIFY(manager.hasToken());
    QVERIFY(!next.tokenRequest);
}

// Covers a token that is given up in the middle of a login, followed by a second attempt without
// it.
void tst_LoquoFastTokenManager::droppedTokenCountsAsChange()
{
    auto configuration = fastConfiguration();
    configuration.credentialData().htToken = token(u"HT-SHA-256-NONE"_s, QDateTime());
    FastTokenManager manager(configuration);
    Sasl2::Authenticate request;
    manager.onSasl2Authenticate(request, featureWithFast({u"HT-SHA-256-NONE"_s}));
    QVERIFY(manager.dropToken());
    // The result says whether there was a token to drop, so a second call returns false.
    QVERIFY(!manager.dropToken());
    QVERIFY(!configuration.credentialData().htToken);

    // The retry with the password asks for a new token; even without one the stored
    // credentials changed.
    Sasl2::Authenticate retry;
    manager.onSasl2Authenticate(retry, featureWithFast({u"HT-SHA-256-NONE"_s}));
    QVERIFY(retry.tokenRequest);
    // Starting the retry must not reset the change, unlike the new attempt in newTokenIsStored(),
    // which follows a completed login.
    QVERIFY(manager.tokenChanged());
    // This answer brings no token. The old one is gone all the same, so the credentials still need
    // saving.
    manager.onSasl2Success(*Sasl2::Success::fromDom(xmlToDom(
        u"<success xmlns='urn:xmpp:sasl:2'><authorization-identifier>juliet@example.org/a</authorization-identifier></success>"_s)));
    QVERIFY(manager.tokenChanged());
}

QTEST_GUILESS_MAIN(tst_LoquoFastTokenManager)
#include "tst_loquofasttokenmanager.moc"
