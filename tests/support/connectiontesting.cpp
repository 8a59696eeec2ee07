// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "connectiontesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

namespace LoquoTest {

// Runs a client against a scripted loopback server and records what the client reports. Signals
// fill lists and counters that tests read directly or through the query methods. The fixture
// starts recording before it connects, so early errors and log lines are caught too. Its connect
// helpers run the event loop until the server has the client's stream header; the server's replies
// are then sent by explicit calls.
void ConnectionRecorder::watch(LoquoOutgoingClient &client)
{
    connect(&client, &LoquoOutgoingClient::errorOccurred, this,
            [this](const QString &text, const LoquoOutgoingClient::ConnectionError &details, LoquoClient::Error) {
                errors.append({ text, details });
            });
    connect(&client, &LoquoOutgoingClient::connected, this, [this] { ++connectedCount; });
    connect(&client, &LoquoOutgoingClient::disconnected, this, [this] { ++disconnectedCount; });
    connect(&client, &LoquoLoggable::logMessage, this, [this](LoquoLogger::MessageType type, const QString &text) {
        log.append({ type, text });
    });
}

QStringList ConnectionRecorder::logLines(LoquoLogger::MessageType type) const
{
    QStringList lines;
    for (const auto &[lineType, text] : log) {
        if (lineType == type)
            lines << text;
    }
    return lines;
}

bool ConnectionRecorder::sentContains(QStringView text) const
{
    return std::any_of(log.cbegin(), log.cend(), [text](const auto &line) {
        return line.first == LoquoLogger::SentMessage && line.second.contains(text);
    });
}

ConnectionFixture::ConnectionFixture()
{
    // The system picks the port here, so listening has to come before the port is copied into the
    // configuration.
    server.listen();
    auto &config = client.configuration();
    config.setHost(u"127.0.0.1"_s);
    config.setPort(server.port());
    config.setJid(u"juliet@capulet.example"_s);
    config.setPassword(u"r0m30myr0m30"_s);
    // An automatic reconnect would replace the server's peer and clear the received bytes that a
    // test may still be checking.
    config.setAutoReconnectionEnabled(false);
    watch(client);
}

bool ConnectionFixture::connectClient()
{
    client.connectToHost();
    // The server accepts only while the event loop runs inside the wait, so the count read here is
    // still the old one and adding 1 demands a new connection.
    return server.waitForConnection(server.connectionCount() + 1) && server.waitForReceived("<stream:stream");
}

void ConnectionFixture::setUpDirectTls(const QSslCertificate &ca, const QSslCertificate &certificate,
                                       const QSslKey &key)
{
    configuration().setStreamSecurityMode(LoquoConfiguration::DirectTls);
    configuration().setCaCertificates({ ca });
    server.setCertificate(certificate, key);
}

bool ConnectionFixture::connectClientWithTls()
{
    client.connectToHost();
    if (!server.waitForConnection(server.connectionCount() + 1))
        return false;
    // With direct TLS the client begins the handshake unprompted, so the server side starts right
    // after the accept. The stream header is readable only once encryption is up.
    server.startServerEncryption();
    return server.waitForEncrypted() && server.waitForReceived("<stream:stream");
}

void ConnectionFixture::sendStreamHeader(const QString &version)
{
    QString header = u"<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                     "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='capulet.example'"_s;
    // An empty version leaves the attribute out altogether instead of sending version=''.
    if (!version.isEmpty())
        header += u" version='%1'"_s.arg(version);
    header += u'>';
    server.send(header.toUtf8());
}

bool ConnectionFixture::establishSession()
{
    if (!connectClient())
        return false;
    sendStreamHeader();
    server.send("<stream:features/>");
    return QTest::qWaitFor([this] { return connectedCount > 0; }, 10000);
}

QByteArray afterLast(const QByteArray &data, QByteArrayView marker)
{
    // The result starts with the marker itself: for "a<b/>c<b/>d" and "<b/>" the index is 6 and
    // "<b/>d" is returned.
    const auto index = data.lastIndexOf(marker);
    return index < 0 ? QByteArray() : data.mid(index);
}

} // namespace LoquoTest
