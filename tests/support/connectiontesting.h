// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef CONNECTIONTESTING_H
#define CONNECTIONTESTING_H

#include "loopbackxmppserver.h"
#include "loquoconfiguration.h"
#include "loquooutgoingclient.h"

#include <QtCore/QStringList>

namespace LoquoTest {

// What a LoquoOutgoingClient reported: errors, session signals and log lines.
class ConnectionRecorder : public QObject
{
public:
    struct Error {
        QString text;
        LoquoOutgoingClient::ConnectionError details;
    };

    void watch(LoquoOutgoingClient &client);

    // Lines the client logged with the type.
    QStringList logLines(LoquoLogger::MessageType type) const;
    bool sentContains(QStringView text) const;

    QList<Error> errors;
    QList<QPair<LoquoLogger::MessageType, QString>> log;
    int connectedCount = 0;
    int disconnectedCount = 0;
};

// A LoquoOutgoingClient connected to a scripted loopback server.
class ConnectionFixture : public ConnectionRecorder
{
public:
    ConnectionFixture();

    // Host 127.0.0.1 and the loopback server's port; user juliet at capulet.example.
    LoquoConfiguration &configuration() { return client.configuration(); }

    // Connects and waits for the client's stream header.
    bool connectClient();
    // Direct TLS to a server with this certificate, trusting the CA.
    void setUpDirectTls(const QSslCertificate &ca, const QSslCertificate &certificate, const QSslKey &key);
    // Connects with direct TLS and waits for the client's stream header.
    bool connectClientWithTls();
    // The server's stream header.
    void sendStreamHeader(const QString &version = QStringLiteral("1.0"));
    // Connects and opens a session with empty stream features (no authentication).
    bool establishSession();

    LoopbackXmppServer server;
    LoquoOutgoingClient client;
};

// The text after the last occurrence of marker in the bytes, empty when it does not occur.
QByteArray afterLast(const QByteArray &data, QByteArrayView marker);

} // namespace LoquoTest

#endif // CONNECTIONTESTING_H
