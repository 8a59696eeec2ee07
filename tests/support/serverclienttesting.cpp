// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "serverclienttesting.h"

#include "loquocredentials_p.h"
#include "loquosaslclient_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace LoquoTest {

// Plays an XMPP client one step at a time over a TCP socket wrapped in an XmppSocket, whose
// signals fill shared state: a queue of elements, a count of stream headers, the log text and a
// closed flag. The methods send text and then wait on that state with QTest::qWaitFor(), which
// runs the event loop so that the signals can arrive. next() takes elements from the queue, and
// startTls(), authenticate() and login() are built on it. The order is connectTo() (or an accepted
// socket), sendHeader(), optionally startTls(), then authenticate() or login().
ServerTestClient::ServerTestClient(const QString &domain)
    : ServerTestClient(domain, new QSslSocket)
{
}

ServerTestClient::ServerTestClient(const QString &domain, QSslSocket *accepted)
    : m_domain(domain),
      m_tcp(accepted)
{
    // The destructor deletes this socket, so a parent such as a listener must not delete it first
    // and leave m_tcp dangling.
    m_tcp->setParent(nullptr);
    m_socket.setSocket(m_tcp);
    QObject::connect(&m_socket, &XmppSocket::stanzaReceived, &m_socket, [this](const QDomElement &element) {
        // White-space keep-alives arrive as null elements; the server sends none.
        if (!element.isNull())
            m_received.append(element);
    });
    // startTls() and login() compare this count before and after a restart to tell the new
    // stream's header from the old one.
    QObject::connect(&m_socket, &XmppSocket::streamReceived, &m_socket, [this](const QDomElement &header) {
        ++m_headers;
        m_lastHeader = header;
    });
    QObject::connect(&m_socket, &XmppSocket::streamClosed, &m_socket, [this] {
        m_closed = true;
    });
    QObject::connect(&m_socket, &LoquoLoggable::logMessage, &m_socket, [this](LoquoLogger::MessageType type, const QString &text) {
        if (type == LoquoLogger::ReceivedMessage)
            m_text += text;
    });
    // A lost connection counts as closed too, which also lets startTls() stop waiting when a
    // failed handshake drops it.
    QObject::connect(m_tcp, &QAbstractSocket::disconnected, &m_socket, [this] {
        m_closed = true;
    });
}

ServerTestClient::~ServerTestClient()
{
    // abort() can emit disconnected at once; the lambda still finds its members, as they outlive
    // the destructor's body.
    m_tcp->abort();
    delete m_tcp;
}

bool ServerTestClient::connectTo(const QHostAddress &address, quint16 port)
{
    m_socket.connectToHost(ServerAddress { ServerAddress::PlainTcp, address.toString(), port });
    // Only the connected state ends the wait early, so a refused connection takes the full 5
    // seconds to return false.
    return QTest::qWaitFor([this] { return m_tcp->state() == QAbstractSocket::ConnectedState; }, 5000);
}

bool ServerTestClient::isConnected() const
{
    return m_tcp->state() == QAbstractSocket::ConnectedState;
}

bool ServerTestClient::waitForClosed(int timeout)
{
    return QTest::qWaitFor([this] { return m_closed; }, timeout);
}

void ServerTestClient::sendHeader(const QString &to)
{
    // A null name leaves the attribute out, while an empty one still writes to=''.
    const QString toAttribute = to.isNull() ? QString() : u" to='%1'"_s.arg(to);
    send(u"<?xml version='1.0'?><stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'%1 version='1.0'>"_s
             .arg(toAttribute));
}

bool ServerTestClient::send(const QString &xml)
{
    return m_socket.sendData(xml.toUtf8());
}

QDomElement ServerTestClient::next(int timeout)
{
    // Elements stay in the list and m_taken is the index of the next one: with 3 received and 3
    // taken, this waits for a fourth and returns at(3).
    if (!QTest::qWaitFor([this] { return m_received.size() > m_taken; }, timeout))
        return {};
    return m_received.at(m_taken++);
}

QDomElement ServerTestClient::nextNamed(const QString &tagName, int timeout)
{
    // One deadline covers all the skipped elements: if they use up 2000 of 5000 ms, the next wait
    // gets 3000.
    QDeadlineTimer deadline(timeout);
    while (true) {
        const QDomElement element = next(int(std::max<qint64>(deadline.remainingTime(), 0)));
        if (element.isNull() || element.tagName() == tagName)
            return element;
    }
}

QDomElement ServerTestClient::startTls(const QList<QSslCertificate> &caCertificates)
{
    send(u"<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"_s);
    if (nextNamed(u"proceed"_s).isNull())
        return {};
    auto configuration = m_tcp->sslConfiguration();
    // This must be set before the handshake starts; it replaces the authorities the socket accepts
    // with the test's own.
    configuration.setCaCertificates(caCertificates);
    m_tcp->setSslConfiguration(configuration);
    // The connection was made to an address, so the certificate has to be checked against the XMPP
    // domain instead.
    m_tcp->setPeerVerifyName(m_domain);
    // Read before encryption starts, so that only a header of the new stream can raise the count
    // above it.
    const int headers = m_headers;
    m_tcp->startClientEncryption();
    if (!QTest::qWaitFor([this] { return m_tcp->isEncrypted() || m_closed; }, 5000) || !m_tcp->isEncrypted())
        return {};
    sendHeader();
    if (!QTest::qWaitFor([&] { return m_headers > headers; }, 5000))
        return {};
    return nextNamed(u"features"_s);
}

static QString base64(const QByteArray &data)
{
    // XMPP's SASL writes a zero-length value as a single equals sign, to tell it from a value that
    // is absent.
    return data.isEmpty() ? u"="_s : QString::fromLatin1(data.toBase64());
}

QDomElement ServerTestClient::authenticate(const QString &mechanismName, const QString &user, const QString &password,
                                           bool sasl2, const std::optional<QString> &bindTag)
{
    auto mechanism = LoquoSaslClient::create(mechanismName);
    if (!mechanism)
        return {};
    mechanism->setUsername(user);
    mechanism->setHost(m_domain);
    mechanism->setServiceType(u"xmpp"_s);
    Credentials credentials;
    credentials.password = password;
    mechanism->setCredentials(credentials);

    // No value ends the attempt, a null array means there is no initial response to send, and an
    // empty non-null one goes out as the equals sign.
    const auto initial = mechanism->respond(QByteArray());
    if (!initial)
        return {};
    const QString ns = sasl2 ? u"urn:xmpp:sasl:2"_s : u"urn:ietf:params:xml:ns:xmpp-sasl"_s;
    if (sasl2) {
        QString inner;
        if (!initial->isNull())
            inner += u"<initial-response>%1</initial-response>"_s.arg(base64(*initial));
        // No tag at all asks for no binding; an empty tag asks for binding without a tag element.
        if (bindTag) {
            inner += bindTag->isEmpty() ? u"<bind xmlns='urn:xmpp:bind:0'/>"_s
                                        : u"<bind xmlns='urn:xmpp:bind:0'><tag>%1</tag></bind>"_s.arg(*bindTag);
        }
        send(u"<authenticate xmlns='%1' mechanism='%2'>%3</authenticate>"_s.arg(ns, mechanismName, inner));
    } else {
        send(u"<auth xmlns='%1' mechanism='%2'>%3</auth>"_s.arg(ns, mechanismName,
                                                               initial->isNull() ? QString() : base64(*initial)));
    }

    while (true) {
        const QDomElement element = next();
        // A timeout or an element of another namespace also ends the exchange, so callers must
        // check the tag name, as login() does.
        if (element.isNull() || element.namespaceURI() != ns)
            return element;
        if (element.tagName() != u"challenge")
            return element;
        const QByteArray challenge = QByteArray::fromBase64(element.text().toLatin1());
        const auto response = mechanism->respond(challenge);
        if (!response)
            return {};
        // An empty answer needs no equals sign here, since the response element itself shows that
        // one was given.
        send(u"<response xmlns='%1'>%2</response>"_s.arg(ns, response->isEmpty() ? QString() : base64(*response)));
    }
}

QString ServerTestClient::login(const QString &mechanism, const QString &user, const QString &password,
                                const QString &resource)
{
    const QDomElement result = authenticate(mechanism, user, password);
    if (result.tagName() != u"success")
        return {};
    // XMPP starts a new stream after SASL succeeds, and binding is offered in the features of that
    // stream.
    const int headers = m_headers;
    sendHeader();
    if (!QTest::qWaitFor([&] { return m_headers > headers; }, 5000) || nextNamed(u"features"_s).isNull())
        return {};
    send(u"<iq type='set' id='bind-1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><resource>%1</resource></bind></iq>"_s
             .arg(resource.toHtmlEscaped()));
    const QDomElement answer = nextNamed(u"iq"_s);
    if (answer.attribute(u"type"_s) != u"result")
        return {};
    return answer.firstChildElement(u"bind"_s).firstChildElement(u"jid"_s).text();
}

} // namespace LoquoTest
