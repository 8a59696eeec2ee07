// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoconfiguration.h"
#include "loquocredentials.h"
#include "loquocredentials_p.h"
#include "loquosendstanzaparams.h"

#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using Loquo::Private::HtToken;
using Loquo::Private::SaslHtMechanism;

namespace {

// Token shared by the tests. Its expiry is in UTC and has whole seconds, so it survives the text
// form 2026-03-01T12:30:05Z and compares equal after a round trip. credentialsRoundTrip() and the
// rows of credentialsFromXml_data() spell out the same values as XML, so a change here has to be
// made there too.
HtToken exampleToken()
{
    return HtToken {
        SaslHtMechanism { Loquo::Private::IanaHashAlgorithm::Sha256, SaslHtMechanism::None },
        u"WXEiisYvCpSxD0QlJLYeJDNixar2NVZypGAuItZzE4N6"_s,
        QDateTime(QDate(2026, 3, 1), QTime(12, 30, 5), Qt::UTC),
    };
}

// Serializes through a writer that appends straight to the string. No document start is written
// here, so the result is expected to hold just the credentials element and the tests can compare
// it as a whole.
QString credentialsXml(const LoquoCredentials &credentials)
{
    QString xml;
    QXmlStreamWriter writer(&xml);
    credentials.toXml(writer);
    return xml;
}

// A reader standing on the document element of xml.
struct Reader {
    // Moves past the start of the document to its first element. fromXml() expects a reader that
    // already stands on a start element and returns nothing otherwise, as
    // credentialsReaderPosition() checks.
    explicit Reader(const QString &xml)
        : reader(xml)
    {
        reader.readNextStartElement();
    }
    // Open to the tests, which pass it to fromXml() and afterwards look at its error state and
    // position.
    QXmlStreamReader reader;
};

// Captures what the debug operator of a type prints. The QDebug temporary ends with its statement,
// so nothing refers to the string when it is returned.
template<typename T>
QString debugText(const T &value)
{
    QString text;
    QDebug(&text) << value;
    return text;
}

// The order is a contract: configurationWithSecrets() reads the list by index, from 0 for the
// password to 4 for the Windows Live token. A value added here must also be set there, or the
// searches for it in the output would pass without testing anything. None of the values contains a
// word such as "password", which the debug output prints itself.
QStringList passwordAndAccessTokens()
{
    return { u"pa55word-value"_s, u"google-token-value"_s, u"facebook-token-value"_s, u"facebook-app-value"_s,
             u"live-token-value"_s };
}

// Every secret set, each to its value of passwordAndAccessTokens(), and a FAST token.
LoquoConfiguration configurationWithSecrets()
{
    LoquoConfiguration configuration;
    configuration.setJid(u"juliet@example.com"_s);
    const QStringList secrets = passwordAndAccessTokens();
    configuration.setPassword(secrets[0]);
    configuration.setGoogleAccessToken(secrets[1]);
    configuration.setFacebookAccessToken(secrets[2]);
    configuration.setFacebookAppId(secrets[3]);
    configuration.setWindowsLiveAccessToken(secrets[4]);
    // The token is written through the reference that the non-const credentialData() returns; the
    // other secrets have setters.
    configuration.credentialData().htToken = exampleToken();
    return configuration;
}

// Takes the way through a configuration because that is where credentialData() gives write access
// to the token.
LoquoCredentials credentialsWithToken()
{
    LoquoConfiguration configuration;
    configuration.credentialData().htToken = exampleToken();
    return configuration.credentials();
}

} // namespace

// Tests the configuration, the credentials taken from it and the parameters for sending stanzas as
// plain values, without a connection. Qt Test runs the private slots in the order of declaration,
// and a slot with a _data partner once for each row of that partner. Each test builds its own
// objects, so no state passes from one to the next. The credentials tests write XML with
// credentialsXml(), read it back with fromXml() and inspect the token by putting the result into a
// configuration.
class tst_LoquoConfiguration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void setJid_data();
    void setJid();
    void jids_data();
    void jids();
    void port16_data();
    void port16();
    void addDisabledSaslMechanism();
    void credentialShortcuts();
    void copiesAreIndependent();
    void debugHidesSecrets();

    void credentialsWithoutToken();
    void credentialsRoundTrip();
    void credentialsKeepNoPassword();
    void credentialsEquality();
    void credentialsFromXml_data();
    void credentialsFromXml();
    void credentialsFromXmlLeavesOtherElements_data();
    void credentialsFromXmlLeavesOtherElements();
    void credentialsReaderPosition();
    void credentialsMoveAndCopy();

    void sendParamsDefaults();
    void sendParamsTrustLevels_data();
    void sendParamsTrustLevels();
    void sendParamsCopyOnWrite();
};

// Pins the values an untouched configuration starts with. Other tests build on some of them:
// jids_data() on the resource "Loquo" and addDisabledSaslMechanism() on the list that already
// holds PLAIN.
void tst_LoquoConfiguration::defaults()
{
    const LoquoConfiguration configuration;
    QCOMPARE(configuration.host(), QString());
    // 5222 is the usual port for XMPP clients. port() is an int and port16() the same number as an
    // unsigned 16-bit value; port16_data() covers where the two differ.
    QCOMPARE(configuration.port(), 5222);
    QCOMPARE(configuration.port16(), quint16(5222));
    QCOMPARE(configuration.user(), QString());
    QCOMPARE(configuration.domain(), QString());
    QCOMPARE(configuration.resource(), u"Loquo"_s);
    QCOMPARE(configuration.resourcePrefix(), QString());
    QCOMPARE(configuration.password(), QString());
    // The object is const, so this reads through the const overload of credentialData().
    QVERIFY(!configuration.credentialData().htToken);
    QVERIFY(!configuration.autoAcceptSubscriptions());
    QCOMPARE(configuration.keepAliveInterval(), 60);
    QCOMPARE(configuration.keepAliveTimeout(), 20);
    QVERIFY(configuration.autoReconnectionEnabled());
    QVERIFY(configuration.useSasl2Authentication());
    QVERIFY(configuration.useFastTokenAuthentication());
    QVERIFY(configuration.useSASLAuthentication());
    QVERIFY(configuration.useNonSASLAuthentication());
    QVERIFY(!configuration.ignoreSslErrors());
    QCOMPARE(configuration.streamSecurityMode(), LoquoConfiguration::TlsWhenOffered);
    // Checks the number as well as the name, so that reordering the enumerators fails here. The
    // authentication mechanism below is pinned to 1 in the same way.
    QCOMPARE(int(configuration.streamSecurityMode()), 0);
    QCOMPARE(configuration.nonSASLAuthMechanism(), LoquoConfiguration::IqAuthDigest);
    QCOMPARE(int(configuration.nonSASLAuthMechanism()), 1);
    QCOMPARE(configuration.saslAuthMechanism(), QString());
    QCOMPARE(configuration.disabledSaslMechanisms(), QList<QString> { u"PLAIN"_s });
    QVERIFY(!configuration.sasl2UserAgent());
    QCOMPARE(configuration.networkProxy(), QNetworkProxy());
    QVERIFY(configuration.caCertificates().isEmpty());
}

// The expected values depend on the state setJid() prepares: user "previous" and resource "desk".
// A row that expects "desk" therefore says that the JID left the resource alone.
void tst_LoquoConfiguration::setJid_data()
{
    QTest::addColumn<QString>("jid");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("resource");

    QTest::newRow("bare-keeps-resource") << u"juliet@example.com"_s << u"juliet"_s << u"example.com"_s << u"desk"_s;
    QTest::newRow("full-sets-resource") << u"juliet@example.com/phone"_s << u"juliet"_s << u"example.com"_s << u"phone"_s;
    // The user is expected to be cleared, not kept: "previous" must be gone although the JID names
    // no user.
    QTest::newRow("domain-only") << u"example.com"_s << QString() << u"example.com"_s << u"desk"_s;
    QTest::newRow("slash-in-resource") << u"juliet@example.com/a/b"_s << u"juliet"_s << u"example.com"_s << u"a/b"_s;
}

// User and resource are filled before the call, since on a fresh object a value that was kept
// could not be told from one that was never set.
void tst_LoquoConfiguration::setJid()
{
    QFETCH(QString, jid);
    QFETCH(QString, user);
    QFETCH(QString, domain);
    QFETCH(QString, resource);

    LoquoConfiguration configuration;
    configuration.setUser(u"previous"_s);
    configuration.setResource(u"desk"_s);
    configuration.setJid(jid);
    QCOMPARE(configuration.user(), user);
    QCOMPARE(configuration.domain(), domain);
    QCOMPARE(configuration.resource(), resource);
}

// The test sets no resource, so the full JID of the first row ends in the default one, "Loquo".
void tst_LoquoConfiguration::jids_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("jid");
    QTest::addColumn<QString>("bareJid");

    QTest::newRow("account") << u"romeo"_s << u"montague.lit"_s << u"romeo@montague.lit/Loquo"_s << u"romeo@montague.lit"_s;
    // Without a user the resource is left out.
    QTest::newRow("no-user") << QString() << u"montague.lit"_s << u"montague.lit"_s << u"montague.lit"_s;
}

void tst_LoquoConfiguration::jids()
{
    QFETCH(QString, user);
    QFETCH(QString, domain);
    QFETCH(QString, jid);
    QFETCH(QString, bareJid);

    LoquoConfiguration configuration;
    configuration.setUser(user);
    configuration.setDomain(domain);
    QCOMPARE(configuration.jid(), jid);
    QCOMPARE(configuration.jidBare(), bareJid);
}

// A port outside 0 to 65535 has to become 0 and must not wrap around to some other valid port.
void tst_LoquoConfiguration::port16_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<quint16>("port16");

    QTest::newRow("zero") << 0 << quint16(0);
    QTest::newRow("direct-tls") << 5223 << quint16(5223);
    QTest::newRow("largest") << 65535 << quint16(65535);
    // This row tells the range check from a plain conversion, which would give 70000 - 65536 =
    // 4464.
    QTest::newRow("too-large") << 70000 << quint16(0);
    // The first value out of range. A plain conversion would give 0 here as well, so this row
    // fixes the boundary but would not notice a missing check.
    QTest::newRow("just-too-large") << 65536 << quint16(0);
    // A plain conversion would turn -1 into 65535.
    QTest::newRow("negative") << -1 << quint16(0);
}

// port() must return the number exactly as it was set, even when it is out of range; only port16()
// replaces it.
void tst_LoquoConfiguration::port16()
{
    QFETCH(int, port);
    QFETCH(quint16, port16);

    LoquoConfiguration configuration;
    configuration.setPort(port);
    QCOMPARE(configuration.port(), port);
    QCOMPARE(configuration.port16(), port16);
}

void tst_LoquoConfiguration::addDisabledSaslMechanism()
{
    LoquoConfiguration configuration;
    // PLAIN is in the list by default, so adding it again must not create a second entry.
    configuration.addDisabledSaslMechanism(u"PLAIN"_s);
    QCOMPARE(configuration.disabledSaslMechanisms(), QList<QString> { u"PLAIN"_s });
    // The comparison is case-sensitive: "plain" counts as a different name and is appended after
    // the existing entry.
    configuration.addDisabledSaslMechanism(u"plain"_s);
    QCOMPARE(configuration.disabledSaslMechanisms(), (QList<QString> { u"PLAIN"_s, u"plain"_s }));
    // Empties the list, defaults included, to show that an addition goes to the list as it is and
    // does not bring PLAIN back.
    configuration.setDisabledSaslMechanisms({});
    configuration.addDisabledSaslMechanism(u"DIGEST-MD5"_s);
    QCOMPARE(configuration.disabledSaslMechanisms(), QList<QString> { u"DIGEST-MD5"_s });
}

// The setters and getters of the configuration are expected to work on the same data that
// credentialData() exposes, so each value is checked by both ways.
void tst_LoquoConfiguration::credentialShortcuts()
{
    LoquoConfiguration configuration;
    configuration.setPassword(u"secret"_s);
    configuration.setFacebookAccessToken(u"fb-token"_s);
    configuration.setFacebookAppId(u"fb-app"_s);
    configuration.setGoogleAccessToken(u"google-token"_s);
    configuration.setWindowsLiveAccessToken(u"live-token"_s);

    // std::as_const selects the const overload on an object that is itself not const.
    const auto &data = std::as_const(configuration).credentialData();
    QCOMPARE(data.password, u"secret"_s);
    QCOMPARE(data.facebookAccessToken, u"fb-token"_s);
    QCOMPARE(data.facebookAppId, u"fb-app"_s);
    QCOMPARE(data.googleAccessToken, u"google-token"_s);
    QCOMPARE(data.windowsLiveAccessToken, u"live-token"_s);
    QCOMPARE(configuration.password(), u"secret"_s);
    QCOMPARE(configuration.facebookAccessToken(), u"fb-token"_s);
    QCOMPARE(configuration.facebookAppId(), u"fb-app"_s);
    QCOMPARE(configuration.googleAccessToken(), u"google-token"_s);
    QCOMPARE(configuration.windowsLiveAccessToken(), u"live-token"_s);

    // The credentials handed out are a copy: changing the configuration later leaves them alone.
    const LoquoCredentials credentials = configuration.credentials();
    // It has to be the token that changes: passwords and access tokens are ignored by the
    // comparison, so changing one of them would leave both sides equal.
    configuration.credentialData().htToken = exampleToken();
    QVERIFY(credentials != configuration.credentials());

    LoquoConfiguration other;
    // Handing credentials over in memory carries the password along, unlike the XML form, which
    // credentialsKeepNoPassword() checks.
    other.setCredentials(configuration.credentials());
    QCOMPARE(other.password(), u"secret"_s);
    QCOMPARE(other.credentialData().htToken, exampleToken());
}

// Changes nearly every kind of setting in a copy, then looks for traces of it in the original. If
// the two shared data without separating on a write, the checks on the original would fail.
void tst_LoquoConfiguration::copiesAreIndependent()
{
    LoquoConfiguration original;
    original.setJid(u"juliet@example.com/balcony"_s);
    original.setPassword(u"secret"_s);

    LoquoConfiguration copy = original;
    copy.setHost(u"xmpp.example.com"_s);
    copy.setResource(u"phone"_s);
    copy.setPassword(u"other"_s);
    // Writes through a returned reference and not through a setter, so the copy must have
    // separated from the original by the time the reference is handed out.
    copy.credentialData().htToken = exampleToken();
    copy.setSasl2UserAgent(LoquoSasl2UserAgent(QUuid::createUuid(), u"app"_s, u"phone"_s));
    copy.setStreamSecurityMode(LoquoConfiguration::DirectTls);

    QCOMPARE(original.host(), QString());
    QCOMPARE(original.resource(), u"balcony"_s);
    QCOMPARE(original.password(), u"secret"_s);
    QVERIFY(!original.credentialData().htToken);
    QVERIFY(!original.sasl2UserAgent());
    QCOMPARE(original.streamSecurityMode(), LoquoConfiguration::TlsWhenOffered);
    QCOMPARE(copy.password(), u"other"_s);

    // Covers assignment to an existing object and then the move constructor. After the move only
    // the new object is read.
    LoquoConfiguration assigned;
    assigned = copy;
    QCOMPARE(assigned.host(), u"xmpp.example.com"_s);
    LoquoConfiguration moved = std::move(assigned);
    QCOMPARE(moved.resource(), u"phone"_s);
    QCOMPARE(moved.sasl2UserAgent()->softwareName(), u"app"_s);
}

// Checks the debug output of the whole configuration and of the credentials alone, since either
// can end up in a log. The output may say that a secret is set, but must not contain its value.
void tst_LoquoConfiguration::debugHidesSecrets()
{
    const LoquoConfiguration configuration = configurationWithSecrets();
    for (const QString &text : { debugText(configuration), debugText(configuration.credentials()) }) {
        // The token's secret is not in the shared list and is added here, so six values are
        // searched for in each text.
        for (const QString &secret : passwordAndAccessTokens() + QStringList { exampleToken().secret })
            QVERIFY2(!text.contains(secret), qPrintable(u"secret printed: "_s + text));
        QVERIFY2(text.contains(u"password (is set)"), qPrintable(text));
        // The mechanism name may be printed, as it only tells which kind of token is stored.
        QVERIFY2(text.contains(u"\"HT-SHA-256-NONE\" (is set)"), qPrintable(text));
    }
    // Shows that the output still identifies the account, so that printing nothing at all would
    // not pass.
    QVERIFY(debugText(configuration).contains(u"juliet@example.com"));
    QVERIFY(debugText(LoquoCredentials()).contains(u"password (empty)"));
}

// Credentials without a token still produce an element, and reading it must give a value and not
// an empty optional. That keeps "nothing stored in it" apart from "not a credentials element".
void tst_LoquoConfiguration::credentialsWithoutToken()
{
    const LoquoCredentials credentials;
    const QString xml = credentialsXml(credentials);
    QCOMPARE(xml, u"<credentials xmlns=\"org.loquo.credentials\"/>"_s);

    Reader reader(xml);
    const auto read = LoquoCredentials::fromXml(reader.reader);
    QVERIFY(read);
    QCOMPARE(*read, credentials);
    QCOMPARE(credentialsXml(*read), xml);
}

void tst_LoquoConfiguration::credentialsRoundTrip()
{
    const LoquoCredentials credentials = credentialsWithToken();
    const QString xml = credentialsXml(credentials);
    // Compares the exact text, including the order of the attributes and the UTC mark "Z", because
    // applications store this form and have to be able to read it again later.
    QCOMPARE(xml,
             u"<credentials xmlns=\"org.loquo.credentials\"><ht-token mechanism=\"HT-SHA-256-NONE\" "
             "secret=\"WXEiisYvCpSxD0QlJLYeJDNixar2NVZypGAuItZzE4N6\" expiry=\"2026-03-01T12:30:05Z\"/></credentials>"_s);

    Reader reader(xml);
    const auto read = LoquoCredentials::fromXml(reader.reader);
    QVERIFY(read);
    QCOMPARE(*read, credentials);
    // Equality looks at the token, so this makes sure that the comparison above did not succeed on
    // two objects without one.
    QVERIFY(*read != LoquoCredentials());
    QCOMPARE(credentialsXml(*read), xml);

    LoquoConfiguration configuration;
    configuration.setCredentials(*read);
    QCOMPARE(configuration.credentialData().htToken, exampleToken());
}

// All six secrets are set, but only the token's may reach the XML. The last check proves that the
// output is not free of passwords merely because nothing was written.
void tst_LoquoConfiguration::credentialsKeepNoPassword()
{
    const QString xml = credentialsXml(configurationWithSecrets().credentials());
    for (const QString &secret : passwordAndAccessTokens())
        QVERIFY2(!xml.contains(secret), qPrintable(xml));
    QVERIFY(xml.contains(exampleToken().secret));
}

// After the first checks, each step resets the token to exampleToken() and changes a single field.
// A failing line thus points to the field that the comparison leaves out.
void tst_LoquoConfiguration::credentialsEquality()
{
    LoquoConfiguration a;
    a.setPassword(u"one"_s);
    LoquoConfiguration b;
    b.setPassword(u"two"_s);
    b.setGoogleAccessToken(u"token"_s);
    // Passwords and access tokens take no part.
    QCOMPARE(a.credentials(), b.credentials());

    a.credentialData().htToken = exampleToken();
    QVERIFY(a.credentials() != b.credentials());
    b.credentialData().htToken = exampleToken();
    QCOMPARE(a.credentials(), b.credentials());

    // Same mechanism and expiry, different secret.
    b.credentialData().htToken->secret = u"other"_s;
    QVERIFY(a.credentials() != b.credentials());
    b.credentialData().htToken = exampleToken();
    // One second is the smallest step the stored text form of these tests can show, and it must
    // already count as a difference.
    b.credentialData().htToken->expiry = b.credentialData().htToken->expiry.addSecs(1);
    QVERIFY(a.credentials() != b.credentials());
    b.credentialData().htToken = exampleToken();
    // The two halves of the mechanism, channel binding here and hash algorithm below, are compared
    // separately.
    b.credentialData().htToken->mechanism.channelBindingType = SaslHtMechanism::TlsExporter;
    QVERIFY(a.credentials() != b.credentials());
    b.credentialData().htToken = exampleToken();
    b.credentialData().htToken->mechanism.hashAlgorithm = Loquo::Private::IanaHashAlgorithm::Sha3_256;
    QVERIFY(a.credentials() != b.credentials());
}

// A token that cannot be used is not an error of the whole element: each row expects a result, and
// hasToken says whether a token was found in it. The usable tokens have the secret "s" and the
// expiry of exampleToken(), which credentialsFromXml() compares with.
void tst_LoquoConfiguration::credentialsFromXml_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("hasToken");

    // The name lacks its last part, the channel binding type, as in HT-SHA-256-NONE.
    QTest::newRow("malformed-mechanism")
        << u"<credentials xmlns=\"org.loquo.credentials\"><ht-token mechanism=\"HT-SHA-256\" secret=\"s\" expiry=\"2026-03-01T12:30:05Z\"/></credentials>"_s
        << false;
    QTest::newRow("unknown-hash")
        << u"<credentials xmlns=\"org.loquo.credentials\"><ht-token mechanism=\"HT-MD5-NONE\" secret=\"s\" expiry=\"2026-03-01T12:30:05Z\"/></credentials>"_s
        << false;
    // The xmlns on the child replaces the inherited namespace, so the element has the right name
    // but is a foreign one.
    QTest::newRow("token-in-other-namespace")
        << u"<credentials xmlns=\"org.loquo.credentials\"><ht-token xmlns=\"urn:other\" mechanism=\"HT-SHA-256-NONE\" secret=\"s\" expiry=\"2026-03-01T12:30:05Z\"/></credentials>"_s
        << false;
    // Only direct children count. Were the nested token picked up, the secret would be "inner" and
    // not "s".
    QTest::newRow("other-child-first")
        << u"<credentials xmlns=\"org.loquo.credentials\"><extra><ht-token mechanism=\"HT-SHA-256-NONE\" secret=\"inner\"/></extra><ht-token mechanism=\"HT-SHA-256-NONE\" secret=\"s\" expiry=\"2026-03-01T12:30:05Z\"/></credentials>"_s
        << true;
    // A token that cannot be read must not end the search; the next one is still used.
    QTest::newRow("bad-token-then-good")
        << u"<credentials xmlns=\"org.loquo.credentials\"><ht-token mechanism=\"bad\"/><ht-token mechanism=\"HT-SHA-256-NONE\" secret=\"s\" expiry=\"2026-03-01T12:30:05Z\"/></credentials>"_s
        << true;
    // Unexpected content inside the token has to be skipped without losing the attributes or
    // upsetting the reader.
    QTest::newRow("token-with-content")
        << u"<credentials xmlns=\"org.loquo.credentials\"><ht-token mechanism=\"HT-SHA-256-NONE\" secret=\"s\" expiry=\"2026-03-01T12:30:05Z\"><x/></ht-token></credentials>"_s
        << true;
}

void tst_LoquoConfiguration::credentialsFromXml()
{
    QFETCH(QString, xml);
    QFETCH(bool, hasToken);

    Reader reader(xml);
    const auto read = LoquoCredentials::fromXml(reader.reader);
    QVERIFY(read);
    // Skipping what is not understood must leave the reader free of errors, since a caller may
    // want to read on.
    QVERIFY(!reader.reader.hasError());
    LoquoConfiguration configuration;
    configuration.setCredentials(*read);
    QCOMPARE(configuration.credentialData().htToken.has_value(), hasToken);
    if (hasToken) {
        // Tells which of several tokens was taken, for the rows that contain more than one.
        QCOMPARE(configuration.credentialData().htToken->secret, u"s"_s);
        QCOMPARE(configuration.credentialData().htToken->expiry, exampleToken().expiry);
    }
}

// Name and namespace both have to match, so each row breaks one of them; an element without a
// namespace is refused too.
void tst_LoquoConfiguration::credentialsFromXmlLeavesOtherElements_data()
{
    QTest::addColumn<QString>("xml");

    QTest::newRow("other-name") << u"<account xmlns=\"org.loquo.credentials\"/>"_s;
    QTest::newRow("other-namespace") << u"<credentials xmlns=\"urn:other\"/>"_s;
    QTest::newRow("no-namespace") << u"<credentials/>"_s;
}

// A refused element must stay unread, so that the caller can still handle it itself. The offset is
// taken before the call and must be the same afterwards, with the reader still on the start
// element.
void tst_LoquoConfiguration::credentialsFromXmlLeavesOtherElements()
{
    QFETCH(QString, xml);

    Reader reader(xml);
    const qint64 offset = reader.reader.characterOffset();
    QVERIFY(!LoquoCredentials::fromXml(reader.reader));
    QCOMPARE(reader.reader.characterOffset(), offset);
    QVERIFY(reader.reader.isStartElement());
}

void tst_LoquoConfiguration::credentialsReaderPosition()
{
    // Stored inside an application's own document: the reader goes on after the element.
    const QString xml = u"<settings><credentials xmlns=\"org.loquo.credentials\"><ht-token mechanism=\"HT-SHA-256-NONE\" "
                        "secret=\"s\" expiry=\"2026-03-01T12:30:05Z\"/></credentials><theme>dark</theme></settings>"_s;
    QXmlStreamReader reader(xml);
    // The first step enters settings, the second reaches credentials, where fromXml() has to be
    // called.
    QVERIFY(reader.readNextStartElement());
    QVERIFY(reader.readNextStartElement());
    QVERIFY(LoquoCredentials::fromXml(reader));
    // The reader must stop exactly on the closing tag of credentials. From there the next
    // readNextStartElement() finds the sibling theme; one token too far and theme could be missed.
    QVERIFY(reader.isEndElement());
    QCOMPARE(reader.name(), u"credentials");
    QVERIFY(reader.readNextStartElement());
    QCOMPARE(reader.name(), u"theme");

    // Not standing on a start element at all.
    QXmlStreamReader atStart(xml);
    // Nothing has been read from this one yet, so there is no current element to match.
    QVERIFY(!LoquoCredentials::fromXml(atStart));
}

// Uses credentials with a token, because objects without one would compare equal even if a copy or
// move had lost the content.
void tst_LoquoConfiguration::credentialsMoveAndCopy()
{
    LoquoCredentials original = credentialsWithToken();
    LoquoCredentials copy(original);
    QCOMPARE(copy, original);
    LoquoCredentials moved(std::move(copy));
    QCOMPARE(moved, original);
    // copy was moved from above, so this also checks that such an object can be assigned to again.
    copy = moved;
    QCOMPARE(copy, original);
    LoquoCredentials assigned;
    assigned = std::move(moved);
    QCOMPARE(assigned, original);
}

void tst_LoquoConfiguration::sendParamsDefaults()
{
    const LoquoSendStanzaParams params;
    QVERIFY(params.encryptionJids().isEmpty());
    // The levels are an optional: not set is a state of its own, and not the same as a set of
    // levels that is empty.
    QVERIFY(!params.acceptedTrustLevels());
}

void tst_LoquoConfiguration::sendParamsTrustLevels_data()
{
    QTest::addColumn<std::optional<Loquo::TrustLevels>>("levels");
    QTest::addColumn<std::optional<Loquo::TrustLevels>>("expected");

    // Several flags joined, to show that a combination comes back whole.
    const Loquo::TrustLevels trusted = Loquo::TrustLevel::AutomaticallyTrusted | Loquo::TrustLevel::Trusted
        | Loquo::TrustLevel::Authenticated;
    QTest::newRow("not-set") << std::optional<Loquo::TrustLevels>() << std::optional<Loquo::TrustLevels>();
    // An empty set means not set.
    QTest::newRow("empty") << std::optional(Loquo::TrustLevels()) << std::optional<Loquo::TrustLevels>();
    // The enumerator is wrapped in TrustLevels first because std::optional deduces its type from
    // the argument, and the type has to match that of the column.
    QTest::newRow("authenticated") << std::optional(Loquo::TrustLevels(Loquo::TrustLevel::Authenticated))
                                   << std::optional(Loquo::TrustLevels(Loquo::TrustLevel::Authenticated));
    QTest::newRow("trusted") << std::optional(trusted) << std::optional(trusted);
    // Unknown is a level of its own and must not be mistaken for the empty set of the row above.
    QTest::newRow("unknown") << std::optional(Loquo::TrustLevels(Loquo::TrustLevel::Unknown))
                             << std::optional(Loquo::TrustLevels(Loquo::TrustLevel::Unknown));
}

void tst_LoquoConfiguration::sendParamsTrustLevels()
{
    QFETCH(std::optional<Loquo::TrustLevels>, levels);
    QFETCH(std::optional<Loquo::TrustLevels>, expected);

    LoquoSendStanzaParams params;
    // Puts a value in place first, so the rows that expect "not set" prove that the second call
    // clears it and does not simply leave a fresh object alone.
    params.setAcceptedTrustLevels(Loquo::TrustLevels(Loquo::TrustLevel::Distrusted));
    params.setAcceptedTrustLevels(levels);
    QCOMPARE(params.acceptedTrustLevels(), expected);
}

// Changes a copy in two places and checks that the original keeps its single JID and its unset
// trust levels.
void tst_LoquoConfiguration::sendParamsCopyOnWrite()
{
    LoquoSendStanzaParams original;
    original.setEncryptionJids({ u"romeo@montague.lit"_s });
    LoquoSendStanzaParams copy = original;
    copy.setEncryptionJids({ u"juliet@capulet.lit"_s, u"nurse@capulet.lit"_s });
    copy.setAcceptedTrustLevels(Loquo::TrustLevels(Loquo::TrustLevel::Authenticated));
    QCOMPARE(original.encryptionJids(), QList<QString> { u"romeo@montague.lit"_s });
    QVERIFY(!original.acceptedTrustLevels());
    QCOMPARE(copy.encryptionJids().size(), 2);

    LoquoSendStanzaParams moved(std::move(copy));
    QCOMPARE(moved.acceptedTrustLevels(), std::optional(Loquo::TrustLevels(Loquo::TrustLevel::Authenticated)));
    // Assigns to the object that was just moved from, which must become usable again with both
    // JIDs.
    copy = moved;
    QCOMPARE(copy.encryptionJids().size(), 2);
}

// Generates a main() with a QCoreApplication, so no display is needed. The moc file has to be
// included below it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_LoquoConfiguration)
#include "tst_loquoconfiguration.moc"
