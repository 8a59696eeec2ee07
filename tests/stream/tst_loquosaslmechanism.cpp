// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosasl2useragent.h"
#include "loquosaslmechanism_p.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Checks four things: the mapping between SASL mechanism names and SaslMechanism values, the
// ordering used to pick one of several offered mechanisms, the XML form of HT tokens, and the
// value behaviour of the user agent class. Each _data slot fills a table, and Qt Test runs the
// slot of the same name once per row, which fetches the columns by name. Two free functions write
// and read tokens inside a credentials element. The test object has no data members, so the slots
// do not depend on each other. The metatype declaration lets an optional mechanism be a table
// column.
Q_DECLARE_METATYPE(std::optional<Loquo::Private::SaslMechanism>)

class tst_LoquoSaslMechanism : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromString_data();
    void fromString();
    void allNamesRoundTrip();
    void ranking_data();
    void ranking();
    void anonymousRanksBelowAccountMechanisms();
    void ianaHashes();
    void htTokenRoundTrip();
    void htTokenRejects_data();
    void htTokenRejects();
    void userAgent();
};

void tst_LoquoSaslMechanism::fromString_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<SaslMechanism>>("expected");

    // The expected value of the rows whose name must not parse.
    const auto none = std::optional<SaslMechanism>();
    // The helpers return the full optional type because a value streamed into a row must have
    // exactly the type of its column; a bare SaslScramMechanism would not match.
    auto scram = [](SaslScramMechanism::Algorithm algorithm) {
        return std::optional<SaslMechanism>(SaslScramMechanism { algorithm });
    };
    auto ht = [](IanaHashAlgorithm hash, SaslHtMechanism::ChannelBindingType binding) {
        return std::optional<SaslMechanism>(SaslHtMechanism { hash, binding });
    };

    QTest::newRow("scram-sha-1") << u"SCRAM-SHA-1"_s << scram(SaslScramMechanism::Sha1);
    QTest::newRow("scram-sha-256") << u"SCRAM-SHA-256"_s << scram(SaslScramMechanism::Sha256);
    QTest::newRow("scram-sha-512") << u"SCRAM-SHA-512"_s << scram(SaslScramMechanism::Sha512);
    QTest::newRow("scram-sha3-512") << u"SCRAM-SHA3-512"_s << scram(SaslScramMechanism::Sha3_512);
    // Matching is case-sensitive: the same name in upper case is accepted a few rows up.
    QTest::newRow("scram-lower-case") << u"scram-sha-256"_s << none;
    QTest::newRow("scram-sha-224") << u"SCRAM-SHA-224"_s << none;
    QTest::newRow("scram-bare-prefix") << u"SCRAM-"_s << none;
    // The suffix makes the whole name unknown. It must not be read as SCRAM-SHA-1 with the rest
    // ignored.
    QTest::newRow("scram-plus") << u"SCRAM-SHA-1-PLUS"_s << none;

    // An HT name is HT-, the hash, a dash and the binding. Hash names contain dashes themselves,
    // so only the last dash separates the two: HT-BLAKE2B-512-ENDP is BLAKE2B-512 with ENDP.
    QTest::newRow("ht-sha-256-none") << u"HT-SHA-256-NONE"_s << ht(IanaHashAlgorithm::Sha256, SaslHtMechanism::None);
    QTest::newRow("ht-blake2b-512-endp")
        << u"HT-BLAKE2B-512-ENDP"_s << ht(IanaHashAlgorithm::Blake2b_512, SaslHtMechanism::TlsServerEndpoint);
    QTest::newRow("ht-sha3-224-uniq") << u"HT-SHA3-224-UNIQ"_s << ht(IanaHashAlgorithm::Sha3_224, SaslHtMechanism::TlsUnique);
    QTest::newRow("ht-sha-384-expr") << u"HT-SHA-384-EXPR"_s << ht(IanaHashAlgorithm::Sha384, SaslHtMechanism::TlsExporter);
    // The last dash here leaves "SHA" and "256", which are neither a known hash nor a known
    // binding.
    QTest::newRow("ht-no-binding") << u"HT-SHA-256"_s << none;
    // The binding has to match as a whole; a known binding at its start is not enough.
    QTest::newRow("ht-binding-too-long") << u"HT-SHA-256-NONEX"_s << none;
    QTest::newRow("ht-md5") << u"HT-MD5-NONE"_s << none;
    QTest::newRow("ht-binding-lower-case") << u"HT-SHA-256-none"_s << none;
    // This ends in a valid binding but has an X in place of the dash, which catches a parser that
    // cuts four characters off the end without checking the separator.
    QTest::newRow("ht-no-dash") << u"HT-SHA-256XNONE"_s << none;

    QTest::newRow("plain") << u"PLAIN"_s << std::optional<SaslMechanism>(SaslPlainMechanism());
    QTest::newRow("anonymous") << u"ANONYMOUS"_s << std::optional<SaslMechanism>(SaslAnonymousMechanism());
    QTest::newRow("digest-md5") << u"DIGEST-MD5"_s << std::optional<SaslMechanism>(SaslDigestMd5Mechanism());
    QTest::newRow("x-oauth2") << u"X-OAUTH2"_s << std::optional<SaslMechanism>(SaslXGoogleMechanism());
    QTest::newRow("x-messenger-oauth2") << u"X-MESSENGER-OAUTH2"_s << std::optional<SaslMechanism>(SaslXWindowsLiveMechanism());
    QTest::newRow("x-facebook-platform") << u"X-FACEBOOK-PLATFORM"_s << std::optional<SaslMechanism>(SaslXFacebookMechanism());
    // EXTERNAL and CRAM-MD5 are real SASL mechanisms outside the supported set, and they give an
    // empty optional just like an unknown word.
    QTest::newRow("external") << u"EXTERNAL"_s << none;
    QTest::newRow("cram-md5") << u"CRAM-MD5"_s << none;
    QTest::newRow("plain-lower-case") << u"plain"_s << none;
    QTest::newRow("empty") << QString() << none;
}

void tst_LoquoSaslMechanism::fromString()
{
    QFETCH(QString, name);
    QFETCH(std::optional<SaslMechanism>, expected);

    const auto parsed = SaslMechanism::fromString(name);
    // Comparing presence first makes the dereferences below valid: a mismatch ends the test here,
    // and past the next check both optionals hold a value.
    QCOMPARE(parsed.has_value(), expected.has_value());
    if (!parsed)
        return;
    QVERIFY(*parsed == *expected);
    QCOMPARE(parsed->index(), expected->index());
    // Accepted names must come back unchanged, so parsing may not normalise or lose any part of
    // them.
    QCOMPARE(parsed->toString(), name);
}

void tst_LoquoSaslMechanism::allNamesRoundTrip()
{
    // Every name the library knows: the plain ones, the four SCRAM variants and all forty HT ones.
    QStringList names = {
        u"X-OAUTH2"_s, u"X-MESSENGER-OAUTH2"_s, u"X-FACEBOOK-PLATFORM"_s, u"ANONYMOUS"_s, u"PLAIN"_s, u"DIGEST-MD5"_s,
        u"SCRAM-SHA-1"_s, u"SCRAM-SHA-256"_s, u"SCRAM-SHA-512"_s, u"SCRAM-SHA3-512"_s,
    };
    // Ten hashes times four bindings give the forty HT names; with the ten names above, the list
    // holds fifty.
    const QStringList hashes = { u"SHA-256"_s, u"SHA-384"_s, u"SHA-512"_s, u"SHA3-224"_s, u"SHA3-256"_s,
                                 u"SHA3-384"_s, u"SHA3-512"_s, u"BLAKE2S-256"_s, u"BLAKE2B-256"_s, u"BLAKE2B-512"_s };
    const QStringList bindings = { u"ENDP"_s, u"UNIQ"_s, u"EXPR"_s, u"NONE"_s };
    for (const auto &hash : hashes) {
        for (const auto &binding : bindings)
            names.append(u"HT-"_s + hash + u'-' + binding);
    }

    // Filled in the same order as names, so that one index refers to a name and its mechanism in
    // the failure message below.
    std::vector<SaslMechanism> parsed;
    for (const auto &name : names) {
        const auto mechanism = SaslMechanism::fromString(name);
        // This guards the dereferences that follow. The name is passed as the message because
        // there is no row tag to tell which of the fifty failed.
        QVERIFY2(mechanism, qPrintable(name));
        QCOMPARE(mechanism->toString(), name);
        parsed.push_back(*mechanism);
    }
    // No two names parse to the same mechanism.
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        // Starting at i + 1 compares each pair once and never an entry with itself: fifty names
        // give 1225 comparisons.
        for (std::size_t j = i + 1; j < parsed.size(); ++j)
            QVERIFY2(parsed[i] != parsed[j], qPrintable(names[qsizetype(i)] + u" == "_s + names[qsizetype(j)]));
    }
}

void tst_LoquoSaslMechanism::ranking_data()
{
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("best");

    // In every row the expected winner is not the first name offered, so an ordering that never
    // replaces the first choice would fail.
    QTest::newRow("ht-over-scram-over-plain")
        << QStringList { u"PLAIN"_s, u"SCRAM-SHA-1"_s, u"SCRAM-SHA-256"_s, u"HT-SHA-256-NONE"_s } << u"HT-SHA-256-NONE"_s;
    QTest::newRow("scram-over-digest-md5") << QStringList { u"DIGEST-MD5"_s, u"SCRAM-SHA-1"_s } << u"SCRAM-SHA-1"_s;
    QTest::newRow("digest-md5-over-plain") << QStringList { u"PLAIN"_s, u"DIGEST-MD5"_s } << u"DIGEST-MD5"_s;
    QTest::newRow("plain-over-anonymous") << QStringList { u"ANONYMOUS"_s, u"PLAIN"_s } << u"PLAIN"_s;
    // Digest length alone does not decide: SHA3-512 ranks above SHA-512, although both give 512
    // bits.
    QTest::newRow("stronger-scram-hash")
        << QStringList { u"SCRAM-SHA-512"_s, u"SCRAM-SHA3-512"_s, u"SCRAM-SHA-256"_s } << u"SCRAM-SHA3-512"_s;
    // The hash is compared before the binding. HT-BLAKE2B-512-ENDP beats HT-SHA-256-NONE, although
    // NONE beats ENDP when the hashes are equal, as the next row shows.
    QTest::newRow("ht-hash-first") << QStringList { u"HT-SHA-256-NONE"_s, u"HT-BLAKE2B-512-ENDP"_s } << u"HT-BLAKE2B-512-ENDP"_s;
    QTest::newRow("ht-none-binding-over-endp")
        << QStringList { u"HT-SHA-512-ENDP"_s, u"HT-SHA-512-NONE"_s, u"HT-SHA-512-UNIQ"_s } << u"HT-SHA-512-NONE"_s;
    QTest::newRow("x-facebook-over-x-oauth2")
        << QStringList { u"X-OAUTH2"_s, u"X-FACEBOOK-PLATFORM"_s, u"X-MESSENGER-OAUTH2"_s } << u"X-FACEBOOK-PLATFORM"_s;
}

void tst_LoquoSaslMechanism::ranking()
{
    QFETCH(QStringList, offered);
    QFETCH(QString, best);

    std::optional<SaslMechanism> chosen;
    for (const auto &name : offered) {
        const auto mechanism = SaslMechanism::fromString(name);
        QVERIFY(mechanism);
        // A running maximum. In the first row the choice moves from PLAIN to SCRAM-SHA-1, then
        // SCRAM-SHA-256, then HT-SHA-256-NONE.
        if (!chosen || *mechanism > *chosen)
            chosen = mechanism;
    }
    // Each row must offer at least one name, since the optional is dereferenced here without a
    // check.
    QCOMPARE(chosen->toString(), best);
}

void tst_LoquoSaslMechanism::anonymousRanksBelowAccountMechanisms()
{
    const SaslMechanism anonymous = SaslAnonymousMechanism();
    // One SCRAM and one HT name stand for their families; the other account mechanisms are all
    // listed.
    for (const auto name : { u"X-OAUTH2", u"X-MESSENGER-OAUTH2", u"X-FACEBOOK-PLATFORM", u"PLAIN", u"DIGEST-MD5",
                             u"SCRAM-SHA-1", u"HT-SHA-256-NONE" }) {
        const auto mechanism = SaslMechanism::fromString(name);
        QVERIFY(mechanism);
        QVERIFY2(anonymous < *mechanism, qPrintable(QStringView(name).toString()));
    }
    // Two separately built anonymous values are equal, so neither ranks above the other.
    QVERIFY(anonymous == SaslMechanism(SaslAnonymousMechanism()));
}

void tst_LoquoSaslMechanism::ianaHashes()
{
    // FIPS 202 SHA3, not Keccak: the published digest of "abc".
    QCOMPARE(QCryptographicHash::hash("abc", ianaHashAlgorithmToQt(IanaHashAlgorithm::Sha3_256)).toHex(),
             "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
    // Here only the choice of Qt enumerator is compared, without computing a digest.
    QCOMPARE(ianaHashAlgorithmToQt(IanaHashAlgorithm::Blake2b_512), QCryptographicHash::Blake2b_512);
    QCOMPARE(SaslScramMechanism { SaslScramMechanism::Sha3_512 }.qtAlgorithm(), QCryptographicHash::Sha3_512);
}

// Builds the document that the round trip compares as text. The token writes only its own element;
// the surrounding credentials element supplies the namespace.
static QString writeCredentials(const HtToken &token)
{
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartElement(u"credentials"_s);
    // The declaration applies to the element just started, and it has to be written before the
    // token so that ht-token inherits it without an xmlns of its own.
    writer.writeDefaultNamespace(u"org.loquo.credentials"_s);
    token.toXml(writer);
    writer.writeEndElement();
    return xml;
}

// The result is empty either when the document has no ht-token element or when HtToken::fromXml
// refuses the one it finds.
static std::optional<HtToken> readToken(const QString &xml)
{
    QXmlStreamReader reader(xml);
    // The first call stops at credentials. As the loop does not skip that element, the second call
    // descends into it and stops at its child.
    while (reader.readNextStartElement()) {
        // name() is the local name without the namespace, so the wrong-namespace row still gets as
        // far as fromXml and has to be refused there.
        if (reader.name() == u"ht-token") {
            const auto token = HtToken::fromXml(reader);
            // The reader stays on the element.
            if (reader.name() != u"ht-token")
                qFatal("reader moved");
            return token;
        }
    }
    return std::nullopt;
}

void tst_LoquoSaslMechanism::htTokenRoundTrip()
{
    // The 250 milliseconds are deliberate: they show below that the written expiry is cut to whole
    // seconds.
    const HtToken token {
        SaslHtMechanism { IanaHashAlgorithm::Sha3_512, SaslHtMechanism::None },
        u"WXWhaqEyByEmCNXwW9RhvI=="_s,
        QDateTime(QDate(2026, 12, 24), QTime(18, 30, 15, 250), Qt::UTC),
    };
    const auto xml = writeCredentials(token);
    // Comparing the whole text also fixes the order of the attributes and the UTC form of the
    // expiry.
    QCOMPARE(xml,
             u"<credentials xmlns=\"org.loquo.credentials\"><ht-token mechanism=\"HT-SHA3-512-NONE\" "
             "secret=\"WXWhaqEyByEmCNXwW9RhvI==\" expiry=\"2026-12-24T18:30:15Z\"/></credentials>"_s);

    const auto read = readToken(xml);
    QVERIFY(read);
    QVERIFY(read->mechanism == token.mechanism);
    QCOMPARE(read->secret, token.secret);
    // Milliseconds are not written.
    QCOMPARE(read->expiry, token.expiry.addMSecs(-250));
}

void tst_LoquoSaslMechanism::htTokenRejects_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("validExpiry");

    QTest::newRow("no-binding") << u"<credentials xmlns='org.loquo.credentials'><ht-token mechanism='HT-SHA-256' "
                                   "secret='s' expiry='2026-01-01T00:00:00Z'/></credentials>"_s
                                << false << false;
    QTest::newRow("wrong-namespace") << u"<credentials xmlns='urn:other'><ht-token mechanism='HT-SHA-256-NONE' "
                                        "secret='s' expiry='2026-01-01T00:00:00Z'/></credentials>"_s
                                     << false << false;
    // An unreadable expiry does not reject the token. It is returned with an invalid QDateTime, so
    // code that uses the expiry has to check isValid() itself.
    QTest::newRow("bad-expiry") << u"<credentials xmlns='org.loquo.credentials'><ht-token mechanism='HT-SHA-256-NONE' "
                                   "secret='s' expiry='tomorrow'/></credentials>"_s
                                << true << false;
}

void tst_LoquoSaslMechanism::htTokenRejects()
{
    QFETCH(QString, xml);
    QFETCH(bool, valid);
    QFETCH(bool, validExpiry);

    const auto token = readToken(xml);
    QCOMPARE(token.has_value(), valid);
    // The validExpiry column counts only for rows that yield a token; in the other rows its value
    // is not read.
    if (token)
        QCOMPARE(token->expiry.isValid(), validExpiry);
}

void tst_LoquoSaslMechanism::userAgent()
{
    LoquoSasl2UserAgent agent;
    QVERIFY(agent.deviceId().isNull());
    QVERIFY(agent.softwareName().isEmpty());
    QVERIFY(agent.deviceName().isEmpty());

    const auto id = QUuid::fromString(u"d4565fa7-4d72-4749-b3d3-740edbf87770"_s);
    agent = LoquoSasl2UserAgent(id, u"Loquo Chat"_s, u"Juliet's phone"_s);
    // Changing all three fields of the copy must leave the original as it was, which the
    // comparisons with agent below confirm.
    auto copy = agent;
    copy.setDeviceName(u"Romeo's laptop"_s);
    copy.setDeviceId(QUuid());
    copy.setSoftwareName(u"Other"_s);
    QCOMPARE(agent.deviceId(), id);
    QCOMPARE(agent.softwareName(), u"Loquo Chat"_s);
    QCOMPARE(agent.deviceName(), u"Juliet's phone"_s);
    QCOMPARE(copy.deviceName(), u"Romeo's laptop"_s);

    // The moved-from copy is not used again; only the new object is examined.
    auto moved = std::move(copy);
    QCOMPARE(moved.softwareName(), u"Other"_s);
}

// Runs the slots under a QCoreApplication, without a GUI. The moc include is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_LoquoSaslMechanism)
#include "tst_loquosaslmechanism.moc"
