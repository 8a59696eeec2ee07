// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "connectiontesting.h"
#include "loquooutgoingclient_p.h"
#include "testcertificates.h"
#include "testprosody.h"
#include "xmltesting.h"
#include "loquoiq.h"
#include "loquomessage.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::ConnectionFixture;
using LoquoTest::LoopbackXmppServer;

namespace {

// The describe overloads turn results into short strings, so the data tables can hold expected
// outcomes as text and a mismatch prints readably. A DirectTls address for a.example on port 5223
// becomes tls:a.example:5223, and an address of another type gets the tcp prefix.
QString describe(const ServerAddress &address)
{
    // Passing the three values in one arg call fills the places in a single pass, so a percent
    // sign inside the host is not taken for a further place.
    return u"%1:%2:%3"_s.arg(address.type == ServerAddress::DirectTls ? u"tls"_s : u"tcp"_s, address.host,
                             QString::number(address.port));
}

// The list order is kept because the order in which addresses are tried is part of what the tests
// check. An empty list gives an empty string.
QString describe(const std::vector<ServerAddress> &addresses)
{
    QStringList parts;
    for (const auto &address : addresses)
        parts << describe(address);
    return parts.join(u' ');
}

// The prefix tells the alternatives apart: none for a single address, then "list", "srv" or
// "error". Even a list of one address therefore differs from a directly chosen address.
QString describe(const AddressChoice &choice)
{
    if (const auto *address = std::get_if<ServerAddress>(&choice))
        return describe(*address);
    if (const auto *addresses = std::get_if<std::vector<ServerAddress>>(&choice))
        return u"list "_s + describe(*addresses);
    if (const auto *lookup = std::get_if<SrvLookupNeeded>(&choice))
        return lookup->withDirectTls ? u"srv xmpps+xmpp"_s : u"srv xmpp"_s;
    // The last alternative is fetched without a test. If the variant gains another type without a
    // branch above, std::get throws here.
    const auto &error = std::get<AddressChoiceError>(choice);
    return u"error %1 %2"_s.arg(QString::number(error.error), error.text);
}

// A failed lookup shows its description alone, which is enough for the tests to see which of two
// failed lookups was reported.
QString describe(const AddressLookupResult &result)
{
    if (const auto *error = std::get_if<LoquoError>(&result))
        return u"error "_s + error->description;
    return describe(std::get<std::vector<ServerAddress>>(result));
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort()
{
    return TestProsody::freePort();
}

// Replaces DNS with a table of answers and records the questions. The function it hands out
// captures this, so the Resolver has to stay alive and in place for as long as that function can
// be called.
struct Resolver {
    // Keyed by the full service name, such as _xmpp-client._tcp.127.0.0.1. A name without an entry
    // is answered with the NXDOMAIN error, while an entry with an empty list is a successful
    // answer without records.
    QHash<QString, SrvLookupResult> answers;
    // Names in the order they were asked, with repeats kept, so a test can check both the order
    // and the number of lookups.
    QStringList asked;

    SrvResolver function()
    {
        // The answer goes back through readyTask. srvLookup relies on having it at once, since it
        // checks the names and the log directly after connectToHost without running the event
        // loop.
        return [this](const QString &name, QObject *) {
            asked << name;
            return readyTask(answers.value(name, SrvLookupResult(LoquoError { u"NXDOMAIN"_s, {} })));
        };
    }
};

// The place marker takes the host and port of the new server. The closing stream tag belongs to
// the text, so the old stream ends together with the redirect.
const QByteArray seeOtherHost = "<stream:error><see-other-host xmlns='urn:ietf:params:xml:ns:xmpp-streams'>%1"
                                "</see-other-host></stream:error></stream:stream>";

} // namespace

// The address choice and SRV combination tests call plain functions with prepared input. The tests
// that connect build their own ConnectionFixture, so no connection state passes from one to the
// next; just the certificates are shared.
class tst_LoquoOutgoingClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void addressChoice_data();
    void addressChoice();
    void srvCombination_data();
    void srvCombination();
    void srvLookup_data();
    void srvLookup();
    void refusedAddresses();
    void resumptionAddressAndAccountReset();

    void headerFromOnlyWhenEncrypted();
    void tlsRequiredNotOffered_data();
    void tlsRequiredNotOffered();
    void starttlsFailure();
    void versionlessHeader_data();
    void versionlessHeader();
    void unexpectedElement_data();
    void unexpectedElement();
    void unhandledIqRequestAnswered();
    void stanzaSignals();
    void streamError();
    void connectionDropped();
    void malformedInput();
    void seeOtherHostRedirect_data();
    void seeOtherHostRedirect();
    void bindsResource();
    void bindFailure_data();
    void bindFailure();
    void whitespaceKeepAlive();
    void tlsErrors_data();
    void tlsErrors();

private:
    // Held as a member so that the directory lasts for the whole run; QTemporaryDir removes it
    // when the test object is destroyed.
    QTemporaryDir m_certificateDir;
    TestCertificates m_certificates;
    // Stays false when the directory or the certificates could not be made. Tests that need TLS
    // check it and skip.
    bool m_haveCertificates = false;
};

// Qt Test runs this once before the first test. The result is stored and not verified here,
// because a failure in this function would stop the whole run, including the many tests that need
// no certificates.
void tst_LoquoOutgoingClient::initTestCase()
{
    // The order matters: without a valid directory, create is not called at all.
    m_haveCertificates = m_certificateDir.isValid()
        && m_certificates.create(m_certificateDir.path(), { u"capulet.example"_s });
}

// The rows spell out the precedence: a usable resumption address, then the configured host and
// port, then for direct TLS the domain itself, and otherwise an SRV lookup.
void tst_LoquoOutgoingClient::addressChoice_data()
{
    QTest::addColumn<bool>("canResume");
    QTest::addColumn<QString>("resumeHost");
    QTest::addColumn<int>("resumePort");
    QTest::addColumn<QString>("host");
    // An int and not a 16 bit type, so that rows can hold the invalid ports 70000 and -1.
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("directTls");
    QTest::addColumn<bool>("tlsAvailable");
    QTest::addColumn<QString>("expected");

    const QString none;
    QTest::newRow("resume-address") << true << u"r.example"_s << 5333 << u"h.example"_s << 5222 << false << true
                                    << u"tcp:r.example:5333"_s;
    // The resumption address carries no TLS setting of its own here: the configured directTls
    // decides between tls and tcp.
    QTest::newRow("resume-address-direct-tls") << true << u"r.example"_s << 5333 << none << 5222 << true << true
                                               << u"tls:r.example:5333"_s;
    // Port 0 makes the resumption address unusable even though the stream can be resumed, so the
    // choice falls through to h.example:5999.
    QTest::newRow("resume-without-port") << true << u"r.example"_s << 0 << u"h.example"_s << 5999 << false << true
                                         << u"tcp:h.example:5999"_s;
    QTest::newRow("not-resumable") << false << u"r.example"_s << 5333 << u"h.example"_s << 5999 << false << true
                                   << u"tcp:h.example:5999"_s;
    QTest::newRow("configured-host") << false << none << 0 << u"127.0.0.1"_s << 5299 << false << true
                                     << u"tcp:127.0.0.1:5299"_s;
    QTest::newRow("configured-host-direct-tls") << false << none << 0 << u"127.0.0.1"_s << 5299 << true << true
                                                << u"tls:127.0.0.1:5299"_s;
    // Port 0 means that no port was chosen. The host alone is then not enough for a direct
    // connection, and the lookup is asked for instead.
    QTest::newRow("configured-port-0-uses-srv") << false << none << 0 << u"127.0.0.1"_s << 0 << false << true
                                                << u"srv xmpps+xmpp"_s;
    // The value has to be refused before it is narrowed to 16 bits. Otherwise 70000 would wrap to
    // 70000 - 65536 = 4464 and the client would try an unrelated port.
    QTest::newRow("configured-port-out-of-range")
        << false << none << 0 << u"127.0.0.1"_s << 70000 << false << true
        << u"error %1 The configured port 70000 is out of range."_s.arg(
               int(QAbstractSocket::UnsupportedSocketOperationError));
    QTest::newRow("configured-port-negative")
        << false << none << 0 << u"127.0.0.1"_s << -1 << false << true
        << u"error %1 The configured port -1 is out of range."_s.arg(
               int(QAbstractSocket::UnsupportedSocketOperationError));
    // Without a host the domain serves as the host name. Port 5223 is tried first and the
    // configured 5222 second, both with TLS from the start.
    QTest::newRow("direct-tls-domain") << false << none << 0 << none << 5222 << true << true
                                       << u"list tls:capulet.example:5223 tls:capulet.example:5222"_s;
    // Direct TLS was asked for explicitly, so a missing local TLS library gives an error and not a
    // plain TCP connection.
    QTest::newRow("direct-tls-without-local-tls")
        << false << none << 0 << none << 5222 << true << false
        << u"error %1 Direct TLS is configured, but TLS support is not available locally"_s.arg(
               int(QAbstractSocket::SslInternalError));
    QTest::newRow("srv") << false << none << 0 << none << 5222 << false << true << u"srv xmpps+xmpp"_s;
    // Addresses from the xmpps service would be of no use without local TLS, so just the xmpp
    // service is looked up.
    QTest::newRow("srv-without-local-tls") << false << none << 0 << none << 5222 << false << false
                                           << u"srv xmpp"_s;
}

void tst_LoquoOutgoingClient::addressChoice()
{
    QFETCH(bool, canResume);
    QFETCH(QString, resumeHost);
    QFETCH(int, resumePort);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, directTls);
    QFETCH(bool, tlsAvailable);
    QFETCH(QString, expected);

    AddressChoiceInput input;
    // The cast loses nothing, as the rows use just 5333 and 0 for the resumption port. The
    // configured port below stays an int so that the range check sees the original value.
    input.resumption = { canResume, resumeHost, quint16(resumePort) };
    input.host = host;
    input.port = port;
    input.domain = u"capulet.example"_s;
    input.directTls = directTls;
    input.tlsAvailable = tlsAvailable;
    QCOMPARE(describe(chooseServerAddress(input)), expected);
}

// Each service either fails or delivers its fixed records, which gives the four possible
// combinations.
void tst_LoquoOutgoingClient::srvCombination_data()
{
    QTest::addColumn<bool>("tlsFails");
    QTest::addColumn<bool>("tcpFails");
    QTest::addColumn<QString>("expected");

    // TLS addresses come before TCP ones whatever their port, and the order within a service is
    // kept: 5223, then 443, then the TCP port 5222.
    QTest::newRow("tls-records-first") << false << false
                                       << u"tls:a.example:5223 tls:b.example:443 tcp:c.example:5222"_s;
    // One failed service is not an error as long as the other one delivered addresses.
    QTest::newRow("tls-failed") << true << false << u"tcp:c.example:5222"_s;
    QTest::newRow("tcp-failed") << false << true << u"tls:a.example:5223 tls:b.example:443"_s;
    // When both fail, one error is passed on, and it is that of xmpp-client; the xmpps-client
    // error does not appear.
    QTest::newRow("both-failed") << true << true << u"error xmpp-client failed"_s;
}

void tst_LoquoOutgoingClient::srvCombination()
{
    QFETCH(bool, tlsFails);
    QFETCH(bool, tcpFails);
    QFETCH(QString, expected);

    // The two errors have different descriptions, so that the both-failed row can tell which one
    // came through.
    AddressLookupResult tls = tlsFails ? AddressLookupResult(LoquoError { u"xmpps-client failed"_s, {} })
                                       : AddressLookupResult(std::vector<ServerAddress> {
                                           { ServerAddress::DirectTls, u"a.example"_s, 5223 },
                                           { ServerAddress::DirectTls, u"b.example"_s, 443 } });
    AddressLookupResult tcp = tcpFails ? AddressLookupResult(LoquoError { u"xmpp-client failed"_s, {} })
                                       : AddressLookupResult(std::vector<ServerAddress> {
                                           { ServerAddress::PlainTcp, u"c.example"_s, 5222 } });
    QCOMPARE(describe(combineSrvResults(std::move(tls), std::move(tcp))), expected);
}

// {tls} and {tcp} stand for ports that are known just while the test runs. An empty warning marks
// the rows where the lookup yields an address to connect to.
void tst_LoquoOutgoingClient::srvLookup_data()
{
    QTest::addColumn<bool>("tlsAnswered");
    QTest::addColumn<bool>("tcpAnswered");
    QTest::addColumn<bool>("tcpEmpty");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("firstAttempt");

    QTest::newRow("records") << true << true << false << QString() << u"Connecting to 127.0.0.1:{tls} (TLS)"_s;
    QTest::newRow("only-xmpp-client") << false << true << false << QString() << u"Connecting to 127.0.0.1:{tcp} (TCP)"_s;
    // Without any SRV answer the client falls back to the domain itself, starting with TLS on port
    // 5223. The lookup failure is logged as a warning and does not end the attempt.
    QTest::newRow("both-failed") << false << false << false
                                 << u"Lookup for domain 127.0.0.1 failed: NXDOMAIN"_s
                                 << u"Connecting to 127.0.0.1:5223 (TLS)"_s;
    // A successful answer without records leads to the same fallback as a failure, but with its
    // own warning text.
    QTest::newRow("no-records") << false << true << true << u"'127.0.0.1' has no xmpp-client service records."_s
                                << u"Connecting to 127.0.0.1:5223 (TLS)"_s;
}

void tst_LoquoOutgoingClient::srvLookup()
{
    QFETCH(bool, tlsAnswered);
    QFETCH(bool, tcpAnswered);
    QFETCH(bool, tcpEmpty);
    QFETCH(QString, warning);
    QFETCH(QString, firstAttempt);

    ConnectionFixture fixture;
    auto &config = fixture.configuration();
    // With the host cleared, the client has to find the server through the domain of the JID. A
    // configured host with a port would be used directly and the resolver would not be asked.
    config.setHost({});
    // The domain is the loopback address, so the fallback to the domain itself also stays on this
    // machine.
    config.setJid(u"juliet@127.0.0.1"_s);

    // Nothing listens on this port, so the TLS address from the records is refused and the client
    // has to move on to the next address.
    const quint16 tlsPort = closedPort();
    Resolver resolver;
    if (tlsAnswered)
        resolver.answers.insert(u"_xmpps-client._tcp.127.0.0.1"_s, std::vector<SrvRecord> { { u"127.0.0.1"_s, tlsPort } });
    if (tcpAnswered) {
        resolver.answers.insert(u"_xmpp-client._tcp.127.0.0.1"_s,
                                tcpEmpty ? std::vector<SrvRecord>()
                                         : std::vector<SrvRecord> { { u"127.0.0.1"_s, fixture.server.port() } });
    }
    // The replacement has to be in place before connectToHost, which starts the lookups.
    LoquoOutgoingClientPrivate::get(&fixture.client)->srvResolver = resolver.function();

    fixture.client.connectToHost();
    // Both services are asked in every row, xmpps-client first, even when that first lookup fails.
    QCOMPARE(resolver.asked,
             (QStringList { u"_xmpps-client._tcp.127.0.0.1"_s, u"_xmpp-client._tcp.127.0.0.1"_s }));

    const auto information = fixture.logLines(LoquoLogger::InformationMessage);
    QVERIFY(!information.isEmpty());
    firstAttempt.replace(u"{tls}"_s, QString::number(tlsPort)).replace(u"{tcp}"_s, QString::number(fixture.server.port()));
    QCOMPARE(information.constFirst(), firstAttempt);
    if (warning.isEmpty()) {
        QVERIFY(fixture.logLines(LoquoLogger::WarningMessage).isEmpty());
        // The refused TLS record is followed by the TCP one, which the loopback server answers.
        QVERIFY(fixture.server.waitForConnection());
        QVERIFY(fixture.server.waitForReceived("<stream:stream"));
        QVERIFY(fixture.errors.isEmpty());
    } else {
        // value(0) gives a null string for an empty list, so a missing warning shows up as a
        // failed comparison and not as an out-of-range access. These rows do not wait for the
        // fallback connection.
        QCOMPARE(fixture.logLines(LoquoLogger::WarningMessage).value(0), warning);
    }
}

// Hands address lists straight to the private class, so that neither the choice of address nor a
// lookup influences the outcome.
void tst_LoquoOutgoingClient::refusedAddresses()
{
    ConnectionFixture fixture;
    auto *d = LoquoOutgoingClientPrivate::get(&fixture.client);
    const quint16 refused = closedPort();

    // A refusal on an address with more to come is not reported.
    d->connectToAddressList({ { ServerAddress::PlainTcp, u"127.0.0.1"_s, refused },
                              { ServerAddress::PlainTcp, u"127.0.0.1"_s, fixture.server.port() } });
    QVERIFY(fixture.server.waitForConnection());
    QVERIFY(fixture.errors.isEmpty());
    fixture.client.disconnectFromHost();
    // The first connection has to be completely down before the next list is started, otherwise
    // the two attempts would overlap.
    QTRY_COMPARE(fixture.disconnectedCount, 1);

    // On the last address it is, once.
    d->connectToAddressList({ { ServerAddress::PlainTcp, u"127.0.0.1"_s, refused } });
    // The error list was still empty after the first part, so a size of 1 belongs to the refusal
    // of the single address.
    QTRY_COMPARE(fixture.errors.size(), 1);
    // The details are a variant. std::get throws if the error was reported as another kind, so
    // this line checks the kind as well as the value.
    QCOMPARE(std::get<QAbstractSocket::SocketError>(fixture.errors.constFirst().details),
             QAbstractSocket::ConnectionRefusedError);
    // Still zero although the first list did reach the server: the count follows established
    // sessions, not opened sockets.
    QCOMPARE(fixture.connectedCount, 0);
}

// Two servers make the chosen target visible: the fixture's own is the configured host, and
// resumeServer is the address a resumable stream points to. The connection counts tell which one
// the client used.
void tst_LoquoOutgoingClient::resumptionAddressAndAccountReset()
{
    ConnectionFixture fixture;
    LoopbackXmppServer resumeServer;
    QVERIFY(resumeServer.listen());
    auto *d = LoquoOutgoingClientPrivate::get(&fixture.client);

    // A resumable stream is reconnected where the server said, not to the configured host.
    d->c2sStreamManager.onEnabled({ true, u"stream-1"_s, 0, u"127.0.0.1:%1"_s.arg(resumeServer.port()) });
    QVERIFY(d->c2sStreamManager.canResume());
    fixture.client.connectToHost();
    QVERIFY(resumeServer.waitForConnection());
    QVERIFY(resumeServer.waitForReceived("<stream:stream"));
    QCOMPARE(fixture.server.connectionCount(), 0);
    resumeServer.closeConnection();
    QTRY_COMPARE(fixture.errors.size(), 1);
    // The error can be reported before the socket is idle. The next connectToHost needs an
    // unconnected socket, so the test waits for that state too.
    QTRY_VERIFY(fixture.client.socket()->state() == QAbstractSocket::UnconnectedState);

    // Another account: nothing of the old stream is kept.
    auto pending = d->iqManager.start(u"pending"_s, u"capulet.example"_s);
    fixture.client.resetAccountState();
    QVERIFY(!d->c2sStreamManager.canResume());
    QVERIFY(!d->c2sStreamManager.hasResumeAddress());
    QVERIFY(!fixture.client.iqManager().hasId(u"pending"_s));
    QVERIFY(pending.isFinished());
    fixture.client.connectToHost();
    QVERIFY(fixture.server.waitForConnection());
    // The single connection is the one from the first half. The second connectToHost went to the
    // configured host because the resumption address was dropped.
    QCOMPARE(resumeServer.connectionCount(), 1);
}

// An unencrypted header can be read on the way, so the account's address must not be in it. The
// test compares the headers before and after STARTTLS on the same connection.
void tst_LoquoOutgoingClient::headerFromOnlyWhenEncrypted()
{
    if (!m_haveCertificates)
        QSKIP("No test certificates");
    ConnectionFixture fixture;
    fixture.server.setCertificate(m_certificates.certificate(), m_certificates.key());
    // The certificate is signed by a CA made for the tests, which the system does not know.
    // Without this line the handshake would end in a verification error.
    fixture.configuration().setCaCertificates({ m_certificates.caCertificate() });
    QVERIFY(fixture.connectClient());

    // Kept as a copy, because the server's buffer is cleared further down.
    const QByteArray plainHeader = fixture.server.received();
    QVERIFY(plainHeader.contains("to=\"capulet.example\""));
    QVERIFY2(!plainHeader.contains("from="), plainHeader.constData());

    fixture.sendStreamHeader();
    fixture.server.send("<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/></stream:features>");
    QVERIFY(fixture.server.waitForReceived("<starttls"));
    // Without clearing, the wait for the second header would be satisfied at once by the first
    // one, and the check for the from attribute would look at the wrong header.
    fixture.server.clearReceived();
    // The proceed element still has to travel unencrypted, so it is sent before the server
    // switches to TLS.
    fixture.server.send("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    fixture.server.startServerEncryption();
    QVERIFY(fixture.server.waitForEncrypted());
    QVERIFY(fixture.server.waitForReceived("<stream:stream"));
    QVERIFY2(fixture.server.received().contains("from=\"juliet@capulet.example\""),
             fixture.server.received().constData());
    QVERIFY(fixture.errors.isEmpty());
}

// Each row offers a way to continue without encryption: a SASL login, the older iq login, or
// resource binding. None of them may be taken when TLS is required.
void tst_LoquoOutgoingClient::tlsRequiredNotOffered_data()
{
    QTest::addColumn<QByteArray>("features");

    QTest::newRow("sasl") << QByteArray("<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                                        "<mechanism>PLAIN</mechanism></mechanisms>");
    QTest::newRow("iq-auth") << QByteArray("<auth xmlns='http://jabber.org/features/iq-auth'/>");
    QTest::newRow("bind") << QByteArray("<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>");
}

void tst_LoquoOutgoingClient::tlsRequiredNotOffered()
{
    QFETCH(QByteArray, features);

    ConnectionFixture fixture;
    fixture.configuration().setStreamSecurityMode(LoquoConfiguration::TlsRequired);
    // Emptying the list makes PLAIN acceptable as a mechanism, so that in the sasl row the TLS
    // requirement has to stop the login and not a disabled mechanism.
    fixture.configuration().setDisabledSaslMechanisms({});
    QVERIFY(fixture.connectClient());
    // Removes the client's stream header from the buffer, so that the exact comparison below
    // covers just what was sent after the features.
    fixture.server.clearReceived();
    fixture.sendStreamHeader();
    fixture.server.send("<stream:features>" + features + "</stream:features>");
    QVERIFY(fixture.server.waitForReceived("</stream:stream>"));
    QTRY_COMPARE(fixture.disconnectedCount, 1);
    // Nothing but the closing tag.
    QCOMPARE(fixture.server.received(), QByteArray("</stream:stream>"));
    // The missing TLS support ends the connection through a normal disconnect with a logged
    // warning; no error is reported.
    QCOMPARE(fixture.logLines(LoquoLogger::WarningMessage), QStringList { u"Server does not support TLS"_s });
    QVERIFY(fixture.errors.isEmpty());
}

// A server that offers STARTTLS and then refuses it is not used unencrypted. The failure element
// is reported with the general text for unexpected elements, and the client closes the stream.
void tst_LoquoOutgoingClient::starttlsFailure()
{
    ConnectionFixture fixture;
    QVERIFY(fixture.connectClient());
    fixture.sendStreamHeader();
    fixture.server.send("<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/></stream:features>");
    QVERIFY(fixture.server.waitForReceived("<starttls"));
    fixture.server.send("<failure xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    QTRY_COMPARE(fixture.errors.size(), 1);
    QCOMPARE(fixture.errors.constFirst().text, u"Unexpected element received."_s);
    QCOMPARE(std::get<Loquo::StreamError>(fixture.errors.constFirst().details), Loquo::StreamError::UndefinedCondition);
    QVERIFY(fixture.server.waitForReceived("</stream:stream>"));
    QTRY_COMPARE(fixture.disconnectedCount, 1);
}

void tst_LoquoOutgoingClient::versionlessHeader_data()
{
    QTest::addColumn<LoquoConfiguration::StreamSecurityMode>("mode");
    QTest::addColumn<LoquoConfiguration::NonSASLAuthMechanism>("mechanism");
    QTest::addColumn<QString>("offered");
    // "query": the options query is sent; "digest"/"password": that login is sent; else nothing.
    QTest::addColumn<QString>("expected");

    // The offered options are left out because the stream is closed before an options query is
    // sent.
    QTest::newRow("tls-required-no-login") << LoquoConfiguration::TlsRequired << LoquoConfiguration::IqAuthDigest
                                           << QString() << QString();
    QTest::newRow("digest-preferred") << LoquoConfiguration::TlsWhenOffered << LoquoConfiguration::IqAuthDigest
                                      << u"<password/><digest/>"_s << u"digest"_s;
    QTest::newRow("plain-chosen") << LoquoConfiguration::TlsWhenOffered << LoquoConfiguration::IqAuthPlain
                                  << u"<password/><digest/>"_s << u"password"_s;
    // The preference is digest, but the server offers just the plain password. The client gives
    // up, since the password would go over an unencrypted connection without that having been
    // chosen.
    QTest::newRow("only-plain-not-in-the-clear")
        << LoquoConfiguration::TlsWhenOffered << LoquoConfiguration::IqAuthDigest << u"<password/>"_s << QString();
    // The same offer as in the row before, but with IqAuthPlain configured the password is sent.
    // The setting alone makes the difference.
    QTest::newRow("only-plain-explicitly-allowed")
        << LoquoConfiguration::TlsWhenOffered << LoquoConfiguration::IqAuthPlain << u"<password/>"_s
        << u"password"_s;
    QTest::newRow("nothing-usable") << LoquoConfiguration::TlsWhenOffered << LoquoConfiguration::IqAuthDigest
                                    << u"<username/>"_s << QString();
}

// A server that answers without a version predates stream features, so the client itself starts
// with a jabber:iq:auth query. The test plays both steps, the options query and the login.
void tst_LoquoOutgoingClient::versionlessHeader()
{
    QFETCH(LoquoConfiguration::StreamSecurityMode, mode);
    QFETCH(LoquoConfiguration::NonSASLAuthMechanism, mechanism);
    QFETCH(QString, offered);
    QFETCH(QString, expected);

    ConnectionFixture fixture;
    fixture.configuration().setStreamSecurityMode(mode);
    fixture.configuration().setNonSASLAuthMechanism(mechanism);
    QVERIFY(fixture.connectClient());
    fixture.server.clearReceived();
    // The null string leaves the version out of the server's header, and no features element
    // follows.
    fixture.sendStreamHeader(QString());

    if (mode == LoquoConfiguration::TlsRequired) {
        // A server without stream features cannot offer STARTTLS: no login starts.
        QVERIFY(fixture.server.waitForReceived("</stream:stream>"));
        QVERIFY(!fixture.server.received().contains("jabber:iq:auth"));
        QTRY_COMPARE(fixture.disconnectedCount, 1);
        return;
    }

    QVERIFY(fixture.server.waitForReceived("jabber:iq:auth"));
    const auto query = LoquoTest::xmlToDom(QString::fromUtf8(fixture.server.received()));
    QCOMPARE(query.attribute(u"type"_s), u"get"_s);
    QCOMPARE(query.attribute(u"to"_s), u"capulet.example"_s);
    fixture.server.clearReceived();
    // The result has to repeat the id of the query, since that is how the client matches an answer
    // to its request.
    fixture.server.send(u"<iq type='result' id='%1'><query xmlns='jabber:iq:auth'><username/>%2<resource/></query></iq>"_s
                            .arg(query.attribute(u"id"_s), offered)
                            .toUtf8());

    if (expected.isEmpty()) {
        QVERIFY(fixture.server.waitForReceived("</stream:stream>"));
        // Neither the password nor a digest may have left the client when it declines the offer.
        QVERIFY(!fixture.server.received().contains("r0m30myr0m30"));
        QVERIFY(!fixture.server.received().contains("<digest"));
        QTRY_COMPARE(fixture.disconnectedCount, 1);
        return;
    }

    QVERIFY(fixture.server.waitForReceived("</iq>"));
    const auto login = LoquoTest::xmlToDom(QString::fromUtf8(fixture.server.received()));
    QCOMPARE(login.attribute(u"type"_s), u"set"_s);
    const auto loginQuery = login.firstChildElement(u"query"_s);
    QVERIFY(!loginQuery.firstChildElement(expected).isNull());
    // Exactly one of the two elements may be there. A plain password next to the digest would make
    // the digest pointless.
    QCOMPARE(loginQuery.firstChildElement(expected == u"digest" ? u"password"_s : u"digest"_s).isNull(), true);
    if (expected == u"password")
        QCOMPARE(loginQuery.firstChildElement(u"password"_s).text(), u"r0m30myr0m30"_s);

    // An empty result completes this login. No resource binding follows, because the resource is
    // already part of the older login request.
    fixture.server.send(u"<iq type='result' id='%1'/>"_s.arg(login.attribute(u"id"_s)).toUtf8());
    QTRY_COMPARE(fixture.connectedCount, 1);
    QVERIFY(fixture.client.isAuthenticated());
    QVERIFY(fixture.client.isConnected());
}

// The rows cover a foreign namespace, an iq that cannot be classed as request or answer, and an
// unknown element in the stream namespace itself.
void tst_LoquoOutgoingClient::unexpectedElement_data()
{
    QTest::addColumn<QByteArray>("element");

    QTest::newRow("unknown-namespace") << QByteArray("<thing xmlns='urn:example:unknown'/>");
    QTest::newRow("iq-without-type") << QByteArray("<iq id='a1'><query xmlns='urn:example:unknown'/></iq>");
    QTest::newRow("other-stream-element") << QByteArray("<stream:something/>");
}

void tst_LoquoOutgoingClient::unexpectedElement()
{
    QFETCH(QByteArray, element);

    ConnectionFixture fixture;
    QVERIFY(fixture.establishSession());
    // The login traffic is dropped so that the checks below see just the reaction to the element.
    fixture.server.clearReceived();
    fixture.server.send(element);
    QTRY_COMPARE(fixture.errors.size(), 1);
    QCOMPARE(fixture.errors.constFirst().text, u"Unexpected element received."_s);
    QCOMPARE(std::get<Loquo::StreamError>(fixture.errors.constFirst().details), Loquo::StreamError::UndefinedCondition);
    QVERIFY(fixture.server.waitForReceived("</stream:stream>"));
    // Only the closing tag: no stream error element.
    QVERIFY(!fixture.server.received().contains("<stream:error"));
    QTRY_COMPARE(fixture.disconnectedCount, 1);
}

// XMPP requires an answer to each iq request, so that the sender does not wait in vain. An unknown
// payload is therefore answered with an error, and the session goes on.
void tst_LoquoOutgoingClient::unhandledIqRequestAnswered()
{
    ConnectionFixture fixture;
    QVERIFY(fixture.establishSession());
    fixture.server.clearReceived();
    fixture.server.send("<iq type='get' id='q1' from='romeo@montague.example/orchard' to='juliet@capulet.example/balcony'>"
                        "<query xmlns='urn:example:unknown'/></iq>");
    QVERIFY(fixture.server.waitForReceived("</iq>"));
    const auto answer = LoquoTest::xmlToDom(QString::fromUtf8(fixture.server.received()));
    QCOMPARE(answer.attribute(u"type"_s), u"error"_s);
    QCOMPARE(answer.attribute(u"id"_s), u"q1"_s);
    // The answer goes back to the full address of the sender, resource included.
    QCOMPARE(answer.attribute(u"to"_s), u"romeo@montague.example/orchard"_s);
    const auto error = answer.firstChildElement(u"error"_s);
    QCOMPARE(error.attribute(u"type"_s), u"cancel"_s);
    QCOMPARE(error.firstChildElement().tagName(), u"feature-not-implemented"_s);
    // The payload of the request is not sent back along with the error.
    QVERIFY(answer.firstChildElement(u"query"_s).isNull());
    QVERIFY(fixture.errors.isEmpty());
}

void tst_LoquoOutgoingClient::stanzaSignals()
{
    ConnectionFixture fixture;
    QSignalSpy messages(&fixture.client, &LoquoOutgoingClient::messageReceived);
    QSignalSpy presences(&fixture.client, &LoquoOutgoingClient::presenceReceived);
    QSignalSpy iqs(&fixture.client, &LoquoOutgoingClient::iqReceived);
    QVERIFY(fixture.establishSession());

    // An extension that takes the element keeps it from the signals.
    connect(&fixture.client, &LoquoOutgoingClient::elementReceived, this, [](const QDomElement &element, bool &handled) {
        handled = element.attribute(u"id"_s) == u"taken";
    });
    fixture.server.send("<message id='taken' from='romeo@montague.example/orchard'><body>hidden</body></message>"
                        "<message from='romeo@montague.example/orchard'><body>Art thou not Romeo?</body></message>"
                        "<presence from='romeo@montague.example/orchard'/>"
                        "<iq type='result' id='untracked' from='capulet.example'/>");
    // Elements are handled in the order they arrive and the iq was sent last. Once it is there,
    // the earlier ones are done, so the following counts need no waiting: one message out of the
    // two sent, and one presence.
    QTRY_COMPARE(iqs.size(), 1);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(presences.size(), 1);
    QCOMPARE(messages.constFirst().constFirst().value<LoquoMessage>().body(), u"Art thou not Romeo?"_s);
    // The id matches no open request, so the result is not consumed as an answer and reaches the
    // signal.
    QCOMPARE(iqs.constFirst().constFirst().value<LoquoIq>().id(), u"untracked"_s);
    QVERIFY(fixture.errors.isEmpty());
}

void tst_LoquoOutgoingClient::streamError()
{
    ConnectionFixture fixture;
    QVERIFY(fixture.establishSession());
    // -1 means that no stream error has been received, which keeps it apart from the condition
    // values.
    QCOMPARE(fixture.client.xmppStreamError(), -1);
    fixture.server.send("<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
                        "<text xmlns='urn:ietf:params:xml:ns:xmpp-streams'>Replaced by new connection</text>"
                        "</stream:error></stream:stream>");
    // Closing at once: the socket also sees the end of the connection, which is no second error.
    fixture.server.closeConnection();
    QTRY_COMPARE(fixture.disconnectedCount, 1);
    // Counted after the disconnect, when an extra error from the closing socket would already have
    // been added.
    QCOMPARE(fixture.errors.size(), 1);
    QCOMPARE(fixture.errors.constFirst().text, u"Received stream error (conflict): Replaced by new connection"_s);
    QCOMPARE(std::get<Loquo::StreamError>(fixture.errors.constFirst().details), Loquo::StreamError::Conflict);
    // This accessor reports the condition as a number from the stanza error enumeration, while the
    // error details use Loquo::StreamError. Both have to name the same conflict.
    QCOMPARE(fixture.client.xmppStreamError(), int(LoquoStanza::Error::Condition::Conflict));
}

// The counterpart to streamError: the connection ends without a closing tag or a stream error, so
// the socket's own error is what gets reported.
void tst_LoquoOutgoingClient::connectionDropped()
{
    ConnectionFixture fixture;
    QVERIFY(fixture.establishSession());
    fixture.server.closeConnection();
    QTRY_COMPARE(fixture.disconnectedCount, 1);
    QCOMPARE(fixture.errors.size(), 1);
    QCOMPARE(std::get<QAbstractSocket::SocketError>(fixture.errors.constFirst().details),
             QAbstractSocket::RemoteHostClosedError);
}

void tst_LoquoOutgoingClient::malformedInput()
{
    ConnectionFixture fixture;
    QVERIFY(fixture.establishSession());
    fixture.server.clearReceived();
    // The body is still open when the message is closed, which no XML parser may accept.
    fixture.server.send("<message><body>unclosed</message>");
    QTRY_COMPARE(fixture.disconnectedCount, 1);
    // Malformed XML is answered with a stream error element, unlike an unexpected but well-formed
    // element, which is answered with just the closing tag.
    QVERIFY(fixture.server.received().contains("not-well-formed"));
    QCOMPARE(fixture.errors.size(), 1);
    // Just the start of the text is compared, so further details after it may change.
    QVERIFY2(fixture.errors.constFirst().text.startsWith(u"Stream error sent (not-well-formed)"_s),
             qPrintable(fixture.errors.constFirst().text));
    QCOMPARE(std::get<Loquo::StreamError>(fixture.errors.constFirst().details), Loquo::StreamError::NotWellFormed);
}

// The second row guards the encryption: a redirect must not turn a direct TLS connection into a
// plain TCP one.
void tst_LoquoOutgoingClient::seeOtherHostRedirect_data()
{
    QTest::addColumn<bool>("directTls");

    QTest::newRow("tcp") << false;
    QTest::newRow("direct-tls-stays-tls") << true;
}

void tst_LoquoOutgoingClient::seeOtherHostRedirect()
{
    QFETCH(bool, directTls);
    if (directTls && !m_haveCertificates)
        QSKIP("No test certificates");

    ConnectionFixture fixture;
    // The target of the redirect. It does not start encryption, so in the TLS row the handshake
    // stays unfinished and the first bytes received are enough for the check.
    LoopbackXmppServer other;
    QVERIFY(other.listen());
    if (directTls) {
        fixture.setUpDirectTls(m_certificates.caCertificate(), m_certificates.certificate(), m_certificates.key());
        QVERIFY(fixture.connectClientWithTls());
    } else {
        QVERIFY(fixture.connectClient());
    }
    fixture.sendStreamHeader();
    // QByteArray has no arg function, so the text takes a detour through QString to have the
    // address filled in.
    fixture.server.send(QString::fromLatin1(seeOtherHost).arg(u"127.0.0.1:%1"_s.arg(other.port())).toUtf8());

    QVERIFY(other.waitForConnection());
    if (directTls) {
        // A TLS handshake record, not a stream header.
        QTRY_VERIFY(!other.received().isEmpty());
        QCOMPARE(other.received().at(0), char(0x16));
    } else {
        QVERIFY(other.waitForReceived("<stream:stream"));
    }
    // The change of server is internal to the connection attempt: it counts neither as a
    // disconnect nor as an error.
    QCOMPARE(fixture.disconnectedCount, 0);
    QVERIFY(fixture.errors.isEmpty());
    QVERIFY(fixture.logLines(LoquoLogger::DebugMessage).contains(u"Received redirect to '127.0.0.1:%1'"_s.arg(other.port())));
}

void tst_LoquoOutgoingClient::bindsResource()
{
    ConnectionFixture fixture;
    fixture.configuration().setResource(u"balcony"_s);
    QVERIFY(fixture.connectClient());
    fixture.sendStreamHeader();
    // Leaves the bind request as the sole content of the buffer, so that it can be parsed as one
    // XML document.
    fixture.server.clearReceived();
    fixture.server.send("<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>");
    QVERIFY(fixture.server.waitForReceived("</iq>"));
    const auto request = LoquoTest::xmlToDom(QString::fromUtf8(fixture.server.received()));
    QCOMPARE(request.firstChildElement(u"bind"_s).firstChildElement(u"resource"_s).text(), u"balcony"_s);
    fixture.server.send(u"<iq type='result' id='%1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
                        "<jid>juliet@capulet.example/balcony-4db06f06</jid></bind></iq>"_s
                            .arg(request.attribute(u"id"_s))
                            .toUtf8());
    QTRY_COMPARE(fixture.connectedCount, 1);
    // The server has the last word on the resource. It was asked for balcony and assigned
    // balcony-4db06f06, and the configuration takes over the full address from the answer.
    QCOMPARE(fixture.configuration().jid(), u"juliet@capulet.example/balcony-4db06f06"_s);
}

// %1 is replaced by the id of the client's bind request when the test runs. bindError tells which
// kind of details the error has to carry.
void tst_LoquoOutgoingClient::bindFailure_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bindError");

    QTest::newRow("refused")
        << u"<iq type='error' id='%1'><error type='cancel'><not-allowed xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
           "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>No more sessions</text></error></iq>"_s
        << u"Resource binding failed: No more sessions"_s << true;
    // A successful answer has to contain a full address. This one has no resource part, so binding
    // fails although the iq type is result.
    QTest::newRow("bare-jid") << u"<iq type='result' id='%1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
                                 "<jid>juliet@capulet.example</jid></bind></iq>"_s
                              << u"Resource binding failed: Bind IQ received with invalid JID"_s << false;
    // The id is fixed and matches no request. While binding is under way such an iq ends the
    // stream, whereas in an established session an untracked result is passed on as a signal.
    QTest::newRow("other-id") << u"<iq type='result' id='other'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
                                 "<jid>juliet@capulet.example/x</jid></bind></iq>"_s
                              << u"Unexpected element received."_s << false;
}

void tst_LoquoOutgoingClient::bindFailure()
{
    QFETCH(QString, answer);
    QFETCH(QString, text);
    QFETCH(bool, bindError);

    ConnectionFixture fixture;
    QVERIFY(fixture.connectClient());
    fixture.sendStreamHeader();
    fixture.server.clearReceived();
    fixture.server.send("<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>");
    QVERIFY(fixture.server.waitForReceived("</iq>"));
    const auto request = LoquoTest::xmlToDom(QString::fromUtf8(fixture.server.received()));
    // replace leaves the other-id answer unchanged, whereas arg would print a warning about the
    // missing place marker.
    fixture.server.send(QString(answer).replace(u"%1"_s, request.attribute(u"id"_s)).toUtf8());
    QTRY_COMPARE(fixture.errors.size(), 1);
    QCOMPARE(fixture.errors.constFirst().text, text);
    if (bindError) {
        // A refusal by the server keeps its stanza error, so the caller can see the condition. The
        // other rows have no such error to pass on and carry UndefinedCondition.
        const auto error = std::get<Loquo::BindError>(fixture.errors.constFirst().details);
        QCOMPARE(error.stanzaError.condition(), LoquoStanza::Error::Condition::NotAllowed);
    } else {
        QCOMPARE(std::get<Loquo::StreamError>(fixture.errors.constFirst().details),
                 Loquo::StreamError::UndefinedCondition);
    }
    QVERIFY(fixture.server.waitForReceived("</stream:stream>"));
    QTRY_COMPARE(fixture.disconnectedCount, 1);
    QCOMPARE(fixture.connectedCount, 0);
}

// Servers send whitespace between elements to keep a connection open. It has to be ignored both
// before the features and during the session.
void tst_LoquoOutgoingClient::whitespaceKeepAlive()
{
    ConnectionFixture fixture;
    QVERIFY(fixture.connectClient());
    fixture.sendStreamHeader();
    fixture.server.send(" \n ");
    // Empty features leave nothing to negotiate, so the session starts without authentication or
    // binding.
    fixture.server.send("<stream:features/>");
    QTRY_COMPARE(fixture.connectedCount, 1);
    // Created before the presence is sent, so that the wait below cannot miss the signal.
    QSignalSpy presences(&fixture.client, &LoquoOutgoingClient::presenceReceived);
    fixture.server.send(" ");
    fixture.server.send("<presence from='romeo@montague.example/orchard'/>");
    // The presence shows that the parser still works after the whitespace; a check for missing
    // errors alone could pass before the data was read.
    QVERIFY(presences.wait());
    QVERIFY(fixture.errors.isEmpty());
    QVERIFY(fixture.client.isConnected());
}

void tst_LoquoOutgoingClient::tlsErrors_data()
{
    QTest::addColumn<bool>("ignoreErrors");

    QTest::newRow("rejected") << false;
    QTest::newRow("ignored") << true;
}

void tst_LoquoOutgoingClient::tlsErrors()
{
    QFETCH(bool, ignoreErrors);
    if (!m_haveCertificates)
        QSKIP("No test certificates");

    ConnectionFixture fixture;
    // The certificate names capulet.example; the client expects montague.example.
    fixture.configuration().setJid(u"romeo@montague.example"_s);
    // The CA is handed over as well, so the certificate chain can be verified and the host name is
    // what does not fit.
    fixture.setUpDirectTls(m_certificates.caCertificate(), m_certificates.certificate(), m_certificates.key());
    fixture.configuration().setIgnoreSslErrors(ignoreErrors);
    QSignalSpy sslErrors(&fixture.client, &LoquoOutgoingClient::sslErrors);

    fixture.client.connectToHost();
    QVERIFY(fixture.server.waitForConnection());
    // With direct TLS the handshake follows the TCP connection immediately; there is no stream
    // header or STARTTLS before it.
    fixture.server.startServerEncryption();
    // The signal comes in both rows. The setting decides what happens afterwards, not whether the
    // problem is announced.
    QTRY_COMPARE(sslErrors.size(), 1);
    const auto errors = sslErrors.constFirst().constFirst().value<QList<QSslError>>();
    // Searches the whole list, because a mismatch need not be the sole or the first error in it.
    QVERIFY(std::any_of(errors.cbegin(), errors.cend(),
                        [](const QSslError &error) { return error.error() == QSslError::HostNameMismatch; }));

    if (ignoreErrors) {
        // The header is sent after the handshake, so its arrival shows that the connection went on
        // despite the mismatch.
        QVERIFY(fixture.server.waitForReceived("<stream:stream"));
        QVERIFY(fixture.errors.isEmpty());
    } else {
        QTRY_COMPARE(fixture.errors.size(), 1);
        QCOMPARE(std::get<QAbstractSocket::SocketError>(fixture.errors.constFirst().details),
                 QAbstractSocket::SslHandshakeFailedError);
        // A rejected certificate has to stop the client before it sends any XMPP data.
        QVERIFY(!fixture.server.received().contains("<stream:stream"));
    }
}

// Runs the tests with a QCoreApplication, which provides the event loop for sockets and spies
// without needing a display. The moc include after it is required because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(tst_LoquoOutgoingClient)
#include "tst_loquooutgoingclient.moc"
