// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef SERVERCLIENTTESTING_H
#define SERVERCLIENTTESTING_H

#include "loquoxmppsocket_p.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtNetwork/QSslCertificate>
#include <QtXml/QDomElement>

#include <memory>
#include <optional>

class QSslSocket;

namespace LoquoTest {

// A bare client end of an XMPP stream for tests of the server: it writes what the test says and
// keeps every element it receives, so a test can drive and watch the server's side step by step.
class ServerTestClient
{
public:
    explicit ServerTestClient(const QString &domain);
    // The far end of a connection that a listener accepted; takes the socket.
    ServerTestClient(const QString &domain, QSslSocket *accepted);
    ~ServerTestClient();

    // Connects and waits for the connection (not for any stream).
    bool connectTo(const QHostAddress &address, quint16 port);
    bool isConnected() const;
    // Whether the server closed the stream (closing tag) or the connection.
    bool isClosed() const { return m_closed; }
    bool waitForClosed(int timeout = 5000);

    void sendHeader(const QString &to);
    void sendHeader() { sendHeader(m_domain); }
    bool send(const QString &xml);

    // The next received element not yet taken, waiting for it; a null element after the timeout.
    QDomElement next(int timeout = 5000);
    // The next element with this tag name (others before it are skipped).
    QDomElement nextNamed(const QString &tagName, int timeout = 5000);
    // Drops what has arrived and not been taken.
    void skipReceived() { m_taken = m_received.size(); }
    int headerCount() const { return m_headers; }
    QDomElement lastHeader() const { return m_lastHeader; }
    QString receivedText() const { return m_text; }

    // STARTTLS on the open stream, then a new stream; returns the features of that stream.
    QDomElement startTls(const QList<QSslCertificate> &caCertificates);

    // Authenticates with one of the library's SASL client mechanisms, by SASL or by SASL 2 (with
    // a Bind 2 request carrying the tag when one is given). Returns the final element: success or
    // failure, or a null element when none came.
    QDomElement authenticate(const QString &mechanism, const QString &user, const QString &password,
                             bool sasl2 = false, const std::optional<QString> &bindTag = std::nullopt);
    // SASL, stream restart and resource binding; returns the bound full JID, empty on failure.
    QString login(const QString &mechanism, const QString &user, const QString &password,
                  const QString &resource = QString());

    QSslSocket *socket() const { return m_tcp; }

private:
    QString m_domain;
    QSslSocket *m_tcp;
    Loquo::Private::XmppSocket m_socket;
    QList<QDomElement> m_received;
    qsizetype m_taken = 0;
    QDomElement m_lastHeader;
    QString m_text;
    int m_headers = 0;
    bool m_closed = false;
};

} // namespace LoquoTest

#endif // SERVERCLIENTTESTING_H
