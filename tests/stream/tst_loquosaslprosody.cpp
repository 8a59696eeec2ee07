// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosasl_p.h"
#include "loquosaslclient_p.h"
#include "loquostreamfeatures.h"
#include "loquoutils_p.h"
#include "testprosody.h"

#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtXml/QDomDocument>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {

// Just enough of a client stream over direct TLS to run one SASL exchange against a real
// server: it writes raw XML and reads back whole top-level elements.
class RawStream
{
public:
    // Returns true once TLS is up and the opening stream tag has been written. It does not wait
    // for the server's own header, which takeElement() strips later.
    bool open(quint16 port, const QString &domain, const QList<QSslCertificate> &caCertificates)
    {
        m_domain = domain;
        auto configuration = QSslConfiguration::defaultConfiguration();
        // This replaces the default certificate authorities instead of adding to them, and it must
        // be in place before the handshake starts.
        configuration.setCaCertificates(caCertificates);
        m_socket.setSslConfiguration(configuration);
        // The spy exists before the connection is started, so the signal cannot be missed.
        QSignalSpy encrypted(&m_socket, &QSslSocket::encrypted);
        // The connection goes to the loopback address, while the certificate is checked against
        // the domain passed as peer name.
        m_socket.connectToHostEncrypted(u"127.0.0.1"_s, port, domain);
        if (!encrypted.wait(10000))
            return false;
        m_socket.write("<?xml version='1.0'?><stream:stream to='" + domain.toUtf8()
                       + "' version='1.0' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>");
        return true;
    }

    void send(const QByteArray &data) { m_socket.write(data); }

    // The next top-level element of the server's stream; null on time-out or end of stream.
    QDomElement nextElement()
    {
        while (true) {
            // The buffer is tried before the socket, because one read may have delivered several
            // elements.
            if (const auto element = takeElement(); !element.isNull())
                return element;
            if (m_socket.state() != QAbstractSocket::ConnectedState)
                return {};
            QSignalSpy readyRead(&m_socket, &QIODevice::readyRead);
            // Waiting is right only when nothing is pending: readyRead is not emitted again for
            // data that has already arrived. The ten seconds apply to each wait, not to the whole
            // call.
            if (m_socket.bytesAvailable() == 0 && !readyRead.wait(10000))
                return {};
            m_buffer += m_socket.readAll();
        }
    }

private:
    QDomElement takeElement()
    {
        // The server's opening tag has no end tag yet and could not be parsed, so it is cut off
        // once, together with any XML declaration before it.
        if (!m_headerSeen) {
            const auto start = m_buffer.indexOf("<stream:stream");
            // The search begins at the tag itself, so the "?>" of an XML declaration is not
            // mistaken for its end.
            const auto end = start < 0 ? -1 : m_buffer.indexOf('>', start);
            if (end < 0)
                return {};
            m_buffer.remove(0, end + 1);
            m_headerSeen = true;
        }
        // The buffer parses inside a stream element once every top-level element in it is whole.
        QDomDocument document;
        const auto wrapped = "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>"
            + m_buffer + "</stream:stream>";
        // A half-received element makes the parse fail. The null result sends nextElement() back
        // to the socket for more data, and the buffer is kept.
        if (!document.setContent(wrapped, true))
            return {};
        auto element = document.documentElement().firstChildElement();
        // Elements already returned stay in the buffer and are parsed again each time, so they are
        // skipped by count: after the features and one challenge, m_taken is 2 and the third child
        // is next.
        for (int i = 0; i < m_taken && !element.isNull(); ++i)
            element = element.nextSiblingElement();
        // Counts only an element that is really handed out; otherwise the next one to arrive would
        // be skipped.
        if (!element.isNull())
            ++m_taken;
        return element;
    }

    QSslSocket m_socket;
    QString m_domain;
    QByteArray m_buffer;
    bool m_headerSeen = false;
    int m_taken = 0;
};

} // namespace

class tst_LoquoSaslProsody : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void login_data();
    void login();

private:
    TestProsody m_prosody;
};

void tst_LoquoSaslProsody::initTestCase()
{
    // The same account is later added to both password hosts, which differ in their hash setting,
    // so each SCRAM row logs in at the host with the matching hash.
    m_prosody.addHost({ u"sha1.test"_s, u"SHA-1"_s, {}, {} });
    m_prosody.addHost({ u"sha256.test"_s, u"SHA-256"_s, {}, {} });
    m_prosody.addHost({ u"anonymous.test"_s, u"SHA-1"_s, {}, u"  authentication = \"anonymous\""_s });
    m_prosody.addUser(u"juliet"_s, u"sha1.test"_s, u"r0m30"_s);
    m_prosody.addUser(u"juliet"_s, u"sha256.test"_s, u"r0m30"_s);
    LOQUO_START_PROSODY(m_prosody);
}

void tst_LoquoSaslProsody::login_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("mechanism");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("scram-sha-1") << u"sha1.test"_s << u"SCRAM-SHA-1"_s << u"r0m30"_s << true;
    QTest::newRow("scram-sha-1-wrong-password") << u"sha1.test"_s << u"SCRAM-SHA-1"_s << u"tybalt"_s << false;
    QTest::newRow("scram-sha-256") << u"sha256.test"_s << u"SCRAM-SHA-256"_s << u"r0m30"_s << true;
    QTest::newRow("plain") << u"sha1.test"_s << u"PLAIN"_s << u"r0m30"_s << true;
    // The empty initial response goes as "=", which the server takes as the whole login.
    QTest::newRow("anonymous") << u"anonymous.test"_s << u"ANONYMOUS"_s << QString() << true;
    QTest::newRow("plain-wrong-password") << u"sha1.test"_s << u"PLAIN"_s << u"tybalt"_s << false;
}

void tst_LoquoSaslProsody::login()
{
    QFETCH(QString, domain);
    QFETCH(QString, mechanism);
    QFETCH(QString, password);
    QFETCH(bool, succeeds);

    RawStream stream;
    // Each row opens a connection of its own, so no authentication state carries over between
    // rows.
    QVERIFY(stream.open(m_prosody.directTlsPort(), domain, m_prosody.caCertificates()));

    const auto featuresElement = stream.nextElement();
    QVERIFY(LoquoStreamFeatures::isStreamFeatures(featuresElement));
    LoquoStreamFeatures features;
    features.parse(featuresElement);
    // Checking the offer first reports a missing mechanism along with the list the server sent,
    // and not as a failed login.
    QVERIFY2(features.authMechanisms().contains(mechanism), qPrintable(features.authMechanisms().join(u' ')));

    auto client = LoquoSaslClient::create(mechanism);
    QVERIFY(client);
    client->setHost(domain);
    client->setServiceType(u"xmpp"_s);
    client->setUsername(u"juliet"_s);
    Credentials credentials;
    credentials.password = password;
    client->setCredentials(credentials);

    // An empty challenge asks the client for its initial response. Only a missing response is an
    // error; an empty one is legitimate, as with ANONYMOUS.
    const auto initialResponse = client->respond({});
    QVERIFY(initialResponse);
    stream.send(serializeXml(Sasl::Auth { mechanism, *initialResponse }));

    // The loop follows whatever the server sends. PLAIN goes from auth straight to success or
    // failure, while SCRAM first answers a challenge. A time-out, a closed stream or an unknown
    // element fails the test.
    while (true) {
        const auto element = stream.nextElement();
        QVERIFY2(!element.isNull(), "the server did not answer");
        if (const auto challenge = Sasl::Challenge::fromDom(element)) {
            const auto response = client->respond(challenge->value);
            QVERIFY(response);
            stream.send(serializeXml(Sasl::Response { *response }));
        } else if (const auto success = Sasl::Success::fromDom(element)) {
            QVERIFY(succeeds);
            // Prosody sends the SCRAM server-final-message with success: the server's proof.
            if (mechanism.startsWith(u"SCRAM-"))
                QVERIFY(success->additionalData);
            // Success from the server is not enough: the client must also accept the data that
            // came with it, which for SCRAM proves that the server knows the account's
            // credentials.
            QVERIFY(client->acceptSuccess(success->additionalData));
            return;
        } else if (const auto failure = Sasl::Failure::fromDom(element)) {
            QVERIFY(!succeeds);
            // A wrong password has to be refused with this condition; a failure for another reason
            // does not pass.
            QCOMPARE(failure->condition, Sasl::ErrorCondition::NotAuthorized);
            return;
        } else {
            QFAIL(qPrintable(u"unexpected element "_s + element.tagName()));
        }
    }
}

QTEST_GUILESS_MAIN(tst_LoquoSaslProsody)
#include "tst_loquosaslprosody.moc"
