// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquologmask_p.h"
#include "loquosasl_p.h"
#include "loquostreamelements_p.h"
#include "loquoutils_p.h"
#include "loquoxmppsocket_p.h"
#include "loopbackstream.h"
#include "testcertificates.h"
#include "xmltesting.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::LoopbackStream;
using LoquoTest::writtenXml;
using LoquoTest::xmlToDom;

namespace {

constexpr QStringView NsClient = u"jabber:client";

// The stream element is left open, as on a real connection, so text processed after this header is
// stream content. Its default namespace is the one that later shows up as jabber:client in the
// recorded stanza events.
const QString Header = u"<?xml version='1.0'?><stream:stream from='im.example.com' id='t7AMCin9zjMNwQKDnplntZPIDEI=' "
                       "to='juliet@im.example.com' version='1.0' xml:lang='en' xmlns='jabber:client' "
                       "xmlns:stream='http://etherx.jabber.org/streams'>"_s;

// What the client sends once it is authenticated, RFC 6120 section 9.3 to 9.5: the stream
// header, resource binding, a message and the closing tag.
const QString ClientSide = uR"(<?xml version='1.0'?>
<stream:stream
     from='juliet@im.example.com'
     to='im.example.com'
     version='1.0'
     xml:lang='en'
     xmlns='jabber:client'
     xmlns:stream='http://etherx.jabber.org/streams'>
<iq id='yhc13a95' type='set'>
  <bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>
    <resource>balcony</resource>
  </bind>
</iq>
<message from='juliet@im.example.com/balcony'
         id='ju2ba41c'
         to='romeo@example.net'
         type='chat'
         xml:lang='en'>
  <body>Art thou not Romeo, and a Montague?</body>
</message>
<presence/>
</stream:stream>)"_s;

// Everything the socket reports, in order, as short texts.
class Recorder : public QObject
{
public:
    // The recorder is the context object of each connection, so destroying it ends them. Tests
    // that create it after processing Header leave the stream event and the header's log entry out
    // of their expectations.
    explicit Recorder(XmppSocket *socket)
    {
        // Only the from attribute goes into the event text; the element itself is kept in streams
        // for tests that look at its namespace or children.
        connect(socket, &XmppSocket::streamReceived, this, [this](const QDomElement &stream) {
            events << u"stream "_s + stream.attribute(u"from"_s);
            streams << stream;
        });
        // A null element is how the socket reports a keep-alive. It is recorded as an event only,
        // so stanzas holds nothing but real elements and its indexes do not shift when whitespace
        // arrives.
        connect(socket, &XmppSocket::stanzaReceived, this, [this](const QDomElement &stanza) {
            if (stanza.isNull()) {
                events << u"keep-alive"_s;
                return;
            }
            // The namespace is part of the text, so a stanza that lost the default namespace of
            // the stream header fails the comparison. An iq under Header gives "stanza iq
            // jabber:client".
            events << u"stanza %1 %2"_s.arg(stanza.tagName(), stanza.namespaceURI());
            stanzas << stanza;
        });
        connect(socket, &XmppSocket::streamClosed, this, [this] {
            events << u"closed"_s;
        });
        // The condition is recorded by its wire name, such as "error restricted-xml", and the
        // accompanying text is dropped.
        connect(socket, &XmppSocket::streamErrorSent, this, [this](Loquo::StreamError condition, const QString &) {
            events << u"error "_s + StreamErrorElement::streamErrorToString(condition);
        });
        // Log messages of other types are ignored. Both lists hold the text as the socket logs it,
        // that is, after credentials have been masked.
        connect(socket, &LoquoLoggable::logMessage, this, [this](LoquoLogger::MessageType type, const QString &text) {
            if (type == LoquoLogger::ReceivedMessage)
                received << text;
            else if (type == LoquoLogger::SentMessage)
                sent << text;
        });
    }

    // One list for all signals, so that a comparison checks the order between them as well, for
    // example that the stream comes before its first stanza.
    QStringList events;
    QList<QDomElement> streams;
    QList<QDomElement> stanzas;
    QStringList received;
    QStringList sent;
};

// A TLS server on loopback; the handshake starts at once or when the test asks for it.
class TlsServer : public QTcpServer
{
public:
    // Read when a connection comes in, so it has to be filled before the client connects.
    QSslConfiguration configuration;
    // When false, the accepted socket stays in plain text until the test calls
    // startServerEncryption() on it.
    bool directTls = false;
    // Null until a client has connected. The server is its parent and deletes it. A further
    // connection would replace the pointer, so a test uses one client per server.
    QSslSocket *socket = nullptr;

protected:
    // Takes over the descriptor itself instead of letting QTcpServer create a plain QTcpSocket,
    // because only a QSslSocket can be encrypted later. The socket is not queued as a pending
    // connection; tests reach it through the member.
    void incomingConnection(qintptr handle) override
    {
        socket = new QSslSocket(this);
        socket->setSocketDescriptor(handle);
        socket->setSslConfiguration(configuration);
        // The configuration with the certificate and key is already set at this point, which the
        // server side of the handshake depends on.
        if (directTls)
            socket->startServerEncryption();
    }
};

// The events for ClientSide without keep-alives. Children such as bind and body are not reported
// on their own, and the namespace is inherited from the stream header rather than written on the
// stanzas.
QStringList expectedClientSide()
{
    return {u"stream juliet@im.example.com"_s, u"stanza iq jabber:client"_s,
            u"stanza message jabber:client"_s, u"stanza presence jabber:client"_s, u"closed"_s};
}

} // namespace

// Tests the XMPP socket together with the stream elements and the credential masking around it.
// Many tests need no connection: they feed text or bytes straight to the socket and compare what a
// Recorder collected. The others run over loopback, some of them with TLS, and wait for signals in
// the event loop. Sockets are created inside each test, so the certificates made in initTestCase()
// are the only state that tests share.
class tst_LoquoXmppSocket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before the other slots, so the certificates exist when the TLS tests need
    // them.
    void initTestCase();
    // QtTest pairs this with streamOpen() by the _data suffix and runs the test once for each row.
    // Renaming one of a pair without the other breaks the link.
    void streamOpen_data();
    void streamOpen();
    void clientSideOfExchange_data();
    void clientSideOfExchange();
    void headerAndFeatures();
    void headerOnly();
    void declarationOnItsOwnLine();
    void splitStanza();
    void completeElementsBeforeIncompleteOne();
    void twoStanzasOneRead();
    void closingTag_data();
    void closingTag();
    void keepAlive();
    void whitespaceInsideElementIsNoKeepAlive();
    void splitCharacter();
    void restartedStream();
    void declaredEncodingIsIgnored();
    void noEntityExpansion();
    void rejected_data();
    void rejected();
    void afterRejectionInputIsIgnored();
    void bound();
    void boundDefault();
    void invalidUtf8();
    void streamErrorOnTheWire();
    void streamErrorAfterOwnHeader();
    void plainConnectionStarts();
    void directTlsStartsOnceEncrypted();
    void starttlsStartsAgainWithEmptyState();
    void sendWhileDisconnected();
    void disconnectSendsClosingTag();
    void streamError_data();
    void streamError();
    void streamErrorNames();
    void starttls();
    void csi();
    void mask_data();
    void mask();
    void plainAuthIsMaskedInSentLog();
    void receivedCredentialsAreMasked();

private:
    // Kept out of the slots section, because QtTest would otherwise treat it as a candidate test
    // function.
    void prepareTls(TlsServer &server, QSslSocket &client);

    // Declared before the certificates, so it is destroyed, and the directory removed, after them.
    QTemporaryDir m_dir;
    TestCertificates m_certificates;
};

// A failed check here makes QtTest skip the test functions altogether, so a certificate problem
// shows up once with its error string instead of as handshake timeouts.
void tst_LoquoXmppSocket::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_certificates.create(m_dir.path(), {u"localhost"_s}), qPrintable(m_certificates.errorString()));
}

// Makes the server present the generated certificate and the client trust the authority that
// issued it. Call it before connecting: the client's configuration and peer name have to be in
// place when the handshake starts.
void tst_LoquoXmppSocket::prepareTls(TlsServer &server, QSslSocket &client)
{
    server.configuration = QSslConfiguration::defaultConfiguration();
    server.configuration.setLocalCertificate(m_certificates.certificate());
    server.configuration.setPrivateKey(m_certificates.key());
    // No port is given, so the system picks a free one; tests read it back with serverPort().
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // sslConfiguration() returns a copy, so the change takes effect only once the copy is set on
    // the client again.
    auto configuration = client.sslConfiguration();
    configuration.setCaCertificates({m_certificates.caCertificate()});
    client.setSslConfiguration(configuration);
    client.setPeerVerifyName(u"localhost"_s);
}

void tst_LoquoXmppSocket::streamOpen_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("xml");

    QTest::newRow("client") << u"juliet@im.example.com"_s << u"im.example.com"_s
                            << u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><stream:stream from=\"juliet@im.example.com\" "
                               "to=\"im.example.com\" version=\"1.0\" xmlns=\"jabber:client\" "
                               "xmlns:stream=\"http://etherx.jabber.org/streams\">"_s;
    // A null from leaves the attribute out altogether.
    QTest::newRow("no-from") << QString() << u"im.example.com"_s
                             << u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><stream:stream to=\"im.example.com\" "
                                "version=\"1.0\" xmlns=\"jabber:client\" xmlns:stream=\"http://etherx.jabber.org/streams\">"_s;
    // Unlike from, an empty to is still written, as an empty attribute.
    QTest::newRow("empty-to") << QString() << QString()
                              << u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><stream:stream to=\"\" version=\"1.0\" "
                                 "xmlns=\"jabber:client\" xmlns:stream=\"http://etherx.jabber.org/streams\">"_s;
}

void tst_LoquoXmppSocket::streamOpen()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, xml);

    // StreamOpen takes to before from, the reverse of the column order. The comparison is on the
    // exact text, so attribute order and quoting count too.
    QCOMPARE(writtenXml(StreamOpen{to, from, u"jabber:client"}), xml);
}

void tst_LoquoXmppSocket::clientSideOfExchange_data()
{
    QTest::addColumn<int>("pieceSize");

    // The text is pure ASCII, so its length in characters equals its length in bytes and the whole
    // exchange goes in with one call.
    QTest::newRow("one-read") << int(ClientSide.size());
    // The hardest split: every tag, attribute and name is cut at each possible place, so the
    // reader has to resume from any point.
    QTest::newRow("every-byte") << 1;
    QTest::newRow("seven-bytes") << 7;
}

// However the bytes are cut, the same stanzas must come out. The text goes through processBytes(),
// the entry point for raw bytes, so decoding is covered as well.
void tst_LoquoXmppSocket::clientSideOfExchange()
{
    QFETCH(int, pieceSize);

    XmppSocket socket;
    Recorder recorder(&socket);
    // mid() shortens the last piece, so a size that does not divide the length evenly, such as
    // seven, needs no special case.
    const QByteArray bytes = ClientSide.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); i += pieceSize)
        socket.processBytes(bytes.mid(i, pieceSize));

    // Whitespace between elements that arrives on its own is a keep-alive; the rest is the same.
    recorder.events.removeAll(u"keep-alive"_s);
    // Comes before the indexed checks below on purpose: QCOMPARE returns on failure, so stanzas[0]
    // and stanzas[1] are read only when those stanzas were delivered.
    QCOMPARE(recorder.events, expectedClientSide());
    QCOMPARE(recorder.stanzas[0].firstChildElement(u"bind"_s).namespaceURI(), u"urn:ietf:params:xml:ns:xmpp-bind"_s);
    QCOMPARE(recorder.stanzas[1].firstChildElement(u"body"_s).text(), u"Art thou not Romeo, and a Montague?"_s);
    // Nothing is lost or repeated in the log either.
    QCOMPARE(recorder.received.join(QString()).remove(u' ').remove(u'\n'),
             QString(ClientSide).remove(u' ').remove(u'\n'));
    // The closing tag has been consumed too, so nothing of the exchange stays buffered.
    QCOMPARE(socket.pendingSize(), 0);
}

// One read that brings the header and the first element gives two events but a single log entry,
// and the saved header stops exactly where the stream tag ends.
void tst_LoquoXmppSocket::headerAndFeatures()
{
    XmppSocket socket;
    Recorder recorder(&socket);
    const QString features = u"<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>"_s;
    socket.processData(Header + features);

    // The name is expected without its prefix: stream:features is reported as features plus the
    // namespace the prefix is bound to.
    QCOMPARE(recorder.events, (QStringList{u"stream im.example.com"_s,
                                            u"stanza features http://etherx.jabber.org/streams"_s}));
    QCOMPARE(socket.savedStreamHeader(), Header);
    QCOMPARE(recorder.received, QStringList{Header + features});
    // The stream element holds what came with it.
    QCOMPARE(recorder.streams[0].firstChildElement(), recorder.stanzas[0]);
}

// The stream is reported as soon as its opening tag is complete, without waiting for a first child
// or for the closing tag.
void tst_LoquoXmppSocket::headerOnly()
{
    XmppSocket socket;
    Recorder recorder(&socket);
    socket.processData(Header);

    QCOMPARE(recorder.events, QStringList{u"stream im.example.com"_s});
    QVERIFY(!recorder.streams[0].hasChildNodes());
    QCOMPARE(recorder.streams[0].namespaceURI(), u"http://etherx.jabber.org/streams"_s);
    QCOMPARE(socket.savedStreamHeader(), Header);
}

// The line break between the declaration and the stream tag belongs to the header and is kept in
// the saved text. The message comes in a later read, so its jabber:server namespace can only come
// from the header seen before.
void tst_LoquoXmppSocket::declarationOnItsOwnLine()
{
    XmppSocket socket;
    Recorder recorder(&socket);
    const QString header = u"<?xml version='1.0'?>\n<stream:stream from='a.example' xmlns='jabber:server' "
                           "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>"_s;
    socket.processData(header);
    socket.processData(u"<message/>"_s);

    QCOMPARE(socket.savedStreamHeader(), header);
    QCOMPARE(recorder.events, (QStringList{u"stream a.example"_s, u"stanza message jabber:server"_s}));
}

void tst_LoquoXmppSocket::splitStanza()
{
    XmppSocket socket;
    socket.processData(Header);
    Recorder recorder(&socket);

    // Cut in the middle of the body text. An unfinished element is neither delivered nor logged,
    // so the received log is not a record of single reads.
    socket.processData(u"<message to='romeo@example.net'><body>Wherefore art"_s);
    QVERIFY(recorder.events.isEmpty());
    QVERIFY(recorder.received.isEmpty());

    socket.processData(u" thou?</body></message>"_s);
    QCOMPARE(recorder.events, QStringList{u"stanza message jabber:client"_s});
    QCOMPARE(recorder.stanzas[0].firstChildElement(u"body"_s).text(), u"Wherefore art thou?"_s);
    // Both halves appear as one entry, logged when the element was complete.
    QCOMPARE(recorder.received,
             QStringList{u"<message to='romeo@example.net'><body>Wherefore art thou?</body></message>"_s});
}

// An unfinished element at the end of a read does not hold back the finished ones before it. The
// log is split at the same point: presence at once, the message later and in one piece.
void tst_LoquoXmppSocket::completeElementsBeforeIncompleteOne()
{
    XmppSocket socket;
    socket.processData(Header);
    Recorder recorder(&socket);

    socket.processData(u"<presence/><message><body>par"_s);
    QCOMPARE(recorder.events, QStringList{u"stanza presence jabber:client"_s});
    QCOMPARE(recorder.received, QStringList{u"<presence/>"_s});

    socket.processData(u"t</body></message>"_s);
    QCOMPARE(recorder.events, (QStringList{u"stanza presence jabber:client"_s, u"stanza message jabber:client"_s}));
    QCOMPARE(recorder.received, (QStringList{u"<presence/>"_s, u"<message><body>part</body></message>"_s}));
}

// The line break between the two stanzas is not reported as a keep-alive, since it arrived
// together with elements. The log keeps the read as it came, line break included.
void tst_LoquoXmppSocket::twoStanzasOneRead()
{
    XmppSocket socket;
    socket.processData(Header);
    Recorder recorder(&socket);

    const QString text = u"<iq type='get' id='a'/>\n<message id='b'/>"_s;
    socket.processData(text);
    QCOMPARE(recorder.events, (QStringList{u"stanza iq jabber:client"_s, u"stanza message jabber:client"_s}));
    QCOMPARE(recorder.stanzas[0].attribute(u"id"_s), u"a"_s);
    QCOMPARE(recorder.stanzas[1].attribute(u"id"_s), u"b"_s);
    QCOMPARE(recorder.received, QStringList{text});
}

void tst_LoquoXmppSocket::closingTag_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("alone") << u"</stream:stream>"_s << QStringList{u"closed"_s};
    // The stanza in front of the closing tag has to be delivered before the stream is reported as
    // closed.
    QTest::newRow("after-stanza") << u"<message/></stream:stream>"_s
                                  << QStringList{u"stanza message jabber:client"_s, u"closed"_s};
    // XML allows white space before the closing bracket of an end tag, so comparing with the fixed
    // text of the closing tag would not be enough.
    QTest::newRow("space-in-tag") << u"</stream:stream >"_s << QStringList{u"closed"_s};
}

void tst_LoquoXmppSocket::closingTag()
{
    QFETCH(QString, text);
    QFETCH(QStringList, events);

    XmppSocket socket;
    socket.processData(Header);
    Recorder recorder(&socket);
    socket.processData(text);
    QCOMPARE(recorder.events, events);
}

void tst_LoquoXmppSocket::keepAlive()
{
    XmppSocket socket;
    socket.processData(Header);
    Recorder recorder(&socket);

    socket.processData(u" "_s);
    // The recorder turns the null element into this event. The log gets one entry as well, but an
    // empty one, which is why clientSideOfExchange() removes white space before it compares the
    // log.
    QCOMPARE(recorder.events, QStringList{u"keep-alive"_s});
    QCOMPARE(recorder.received, QStringList{QString()});
    QCOMPARE(socket.pendingSize(), 0);

    // A stanza after it is unaffected.
    socket.processData(u"<message/>"_s);
    QCOMPARE(recorder.events, (QStringList{u"keep-alive"_s, u"stanza message jabber:client"_s}));

    // Only XML whitespace counts; other text between elements is skipped.
    socket.processData(u"\u00a0"_s);
    // Still the two events from before: U+00A0 is not among the four XML white space characters
    // (space, tab, carriage return, line feed). It is dropped rather than left pending, so it
    // cannot pile up.
    QCOMPARE(recorder.events.size(), 2);
    QCOMPARE(socket.pendingSize(), 0);
}

// The same input that is a keep-alive between stanzas is content while an element is open. The
// decision depends on the reader's state, not on the read alone.
void tst_LoquoXmppSocket::whitespaceInsideElementIsNoKeepAlive()
{
    XmppSocket socket;
    socket.processData(Header);
    Recorder recorder(&socket);

    socket.processData(u"<message>"_s);
    socket.processData(u"  "_s);
    QVERIFY(recorder.events.isEmpty());
    socket.processData(u"</message>"_s);
    QCOMPARE(recorder.events, QStringList{u"stanza message jabber:client"_s});
}

void tst_LoquoXmppSocket::splitCharacter()
{
    XmppSocket socket;
    socket.processData(Header);
    Recorder recorder(&socket);

    // Contains characters of different lengths in UTF-8: the u with diaeresis takes two bytes (C3
    // BC) and the rose takes four (F0 9F 8C B9), which become a surrogate pair in the QString.
    const QString body = u"Grüße, Ромео \U0001F339"_s;
    // Fed one byte at a time, so the decoder has to carry an incomplete character over to the next
    // call. Decoding each read on its own would turn the halves into replacement characters or
    // errors.
    const QByteArray bytes = (u"<message><body>"_s + body + u"</body></message>"_s).toUtf8();
    for (const char byte : bytes)
        socket.processBytes(QByteArray(1, byte));

    QCOMPARE(recorder.events, QStringList{u"stanza message jabber:client"_s});
    QCOMPARE(recorder.stanzas[0].firstChildElement(u"body"_s).text(), body);
}

void tst_LoquoXmppSocket::restartedStream()
{
    // After SASL the peer opens a new stream on the same connection.
    XmppSocket socket;
    Recorder recorder(&socket);
    // The first stream is left without a closing tag; the next header alone has to be enough to
    // begin the new one.
    socket.processData(Header + u"<stream:features/>"_s);
    // Header is constant, so replace() works on a copy. The changed id makes the two headers
    // differ; otherwise the last check could not tell whether the saved header was updated.
    const QString second = QString(Header).replace(u"id='t7AMCin9zjMNwQKDnplntZPIDEI='"_s, u"id='second'"_s);
    socket.processData(second + u"<stream:features/>"_s);

    // The second header is reported as a stream, not as a stanza inside the first one. A
    // declaration with no stream tag after it is an error instead, as the row
    // declaration-inside-stream shows.
    QCOMPARE(recorder.events, (QStringList{u"stream im.example.com"_s,
                                            u"stanza features http://etherx.jabber.org/streams"_s,
                                            u"stream im.example.com"_s,
                                            u"stanza features http://etherx.jabber.org/streams"_s}));
    QCOMPARE(socket.savedStreamHeader(), second);
}

void tst_LoquoXmppSocket::declaredEncodingIsIgnored()
{
    // XMPP is UTF-8 only; a declaration that claims otherwise must not garble the text.
    XmppSocket socket;
    Recorder recorder(&socket);
    // The text is already decoded here, so the declaration could only do harm when the XML is
    // parsed again. Read as ISO-8859-1, the two bytes C3 BC of the letter ü would come out as two
    // characters.
    socket.processData(u"<?xml version='1.0' encoding='ISO-8859-1'?><stream:stream xmlns='jabber:client' "
                       "xmlns:stream='http://etherx.jabber.org/streams'><message><body>Grüße</body></message>"_s);
    // Sent in a second read, so the saved header with its false declaration is in play for a later
    // stanza too.
    socket.processData(u"<message><body>Ромео</body></message>"_s);
    QCOMPARE(recorder.stanzas.size(), 2);
    QCOMPARE(recorder.stanzas[0].firstChildElement(u"body"_s).text(), u"Grüße"_s);
    QCOMPARE(recorder.stanzas[1].firstChildElement(u"body"_s).text(), u"Ромео"_s);
}

void tst_LoquoXmppSocket::noEntityExpansion()
{
    // The predefined entities and character references are plain text, not expansion.
    XmppSocket socket;
    socket.processData(Header);
    Recorder recorder(&socket);
    // Both kinds of character reference are covered: hexadecimal 41 is 65, the letter A, and
    // decimal 66 is B. References to other entity names are refused, see declared-entity-reference
    // in rejected_data().
    socket.processData(u"<message><body>&lt;&amp;&#x41;&#66;&quot;&apos;&gt;</body></message>"_s);
    QCOMPARE(recorder.stanzas.size(), 1);
    QCOMPARE(recorder.stanzas[0].firstChildElement(u"body"_s).text(), u"<&AB\"'>"_s);
}

void tst_LoquoXmppSocket::rejected_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("condition");
    // The delivered column counts the stanzas that must still get through before the fault is
    // found, so input ahead of the fault is not lost.
    QTest::addColumn<int>("delivered");

    const auto restricted = u"restricted-xml"_s;
    const auto malformed = u"not-well-formed"_s;
    const auto policy = u"policy-violation"_s;
    QTest::newRow("doctype-with-entity")
        << u"<!DOCTYPE lol [<!ENTITY lol 'lol'>]><message><body>&lol;</body></message>"_s << restricted << 0;
    // A document type is refused in the middle of the stream as well, after the presence in front
    // of it has been delivered.
    QTest::newRow("doctype-after-stanza") << u"<presence/><!DOCTYPE x>"_s << restricted << 1;
    QTest::newRow("comment") << u"<message><!-- hidden --></message>"_s << restricted << 0;
    QTest::newRow("processing-instruction") << u"<?php echo 1; ?>"_s << restricted << 0;
    // Refused for the reference itself. No document type precedes it, so it does not matter
    // whether the entity was ever declared.
    QTest::newRow("declared-entity-reference") << u"<message><body>&lol;</body></message>"_s << restricted << 0;
    QTest::newRow("entity-in-attribute") << u"<message to='&ext;'/>"_s << restricted << 0;
    // The fault is the message end tag while body is still open. Whatever follows it in the same
    // read must not cause a second error.
    QTest::newRow("unclosed-tag-then-garbage") << u"<message><body>hi</message>\u0001\u0002garbage"_s << malformed << 0;
    QTest::newRow("tag-interrupted-by-markup") << u"<message to='a'<<<>>>"_s << malformed << 0;
    QTest::newRow("stray-closing-tag") << u"</message>"_s << malformed << 0;
    QTest::newRow("lt-in-attribute") << u"<message to='a<b'/>"_s << malformed << 0;
    QTest::newRow("unquoted-attribute") << u"<message to=a/>"_s << malformed << 0;
    // An ampersand that does not begin a reference is a syntax fault, unlike a well-formed
    // reference to a named entity, which counts as restricted.
    QTest::newRow("bad-entity-syntax") << u"<message>& x</message>"_s << malformed << 0;
    // Faults that only the DOM parser finds, once the element is complete.
    QTest::newRow("duplicate-attribute") << u"<message/><message id='a' id='b'/>"_s << malformed << 1;
    // No declaration for foo is in scope, neither on the element nor in the stream header.
    QTest::newRow("unbound-prefix") << u"<foo:message/>"_s << malformed << 0;
    QTest::newRow("control-character") << u"<message><body>\u0001</body></message>"_s << malformed << 0;
    // The reference is written correctly, but character 0 is not allowed in XML, so this differs
    // from bad-entity-syntax.
    QTest::newRow("invalid-character-reference") << u"<message><body>&#0;</body></message>"_s << malformed << 0;
    QTest::newRow("cdata-at-stream-level") << u"<![CDATA[x]]>"_s << malformed << 0;
    // In restartedStream() a declaration is accepted because a stream tag follows it. Here a
    // message follows, so it is an error.
    QTest::newRow("declaration-inside-stream") << u"<?xml version='1.0'?><message/>"_s << malformed << 0;
    // One opening tag more than the limit, and none of them closed, so the refusal has to come
    // from counting the depth and not from a complete element.
    QTest::newRow("too-deep") << u"<a>"_s.repeated(StreamScanner::MaximumDepth + 1) << policy << 0;
    QString attributes;
    // Runs up to and including the limit, which gives one attribute too many. The numbered names
    // a0, a1 and so on keep them distinct; repeated names would fail as not-well-formed instead.
    for (int i = 0; i <= StreamScanner::MaximumAttributes; ++i)
        attributes += u" a%1='x'"_s.arg(i);
    QTest::newRow("too-many-attributes") << u"<message"_s + attributes + u"/>"_s << policy << 0;
}

// Each refusal must leave the same traces: the stanzas before the fault, then exactly one error as
// the last event, one sent message holding the error and the closing tag, and an empty buffer.
void tst_LoquoXmppSocket::rejected()
{
    QFETCH(QString, input);
    QFETCH(QString, condition);
    QFETCH(int, delivered);

    XmppSocket socket;
    socket.processData(Header);
    Recorder recorder(&socket);
    socket.processData(input);

    QCOMPARE(recorder.stanzas.size(), delivered);
    QCOMPARE(recorder.events.size(), delivered + 1);
    QCOMPARE(recorder.events.last(), u"error "_s + condition);
    // The socket has no connection here. The check works because outgoing data is logged even when
    // it cannot be sent.
    QCOMPARE(recorder.sent.size(), 1);
    QVERIFY2(recorder.sent[0].contains(u"<stream:error><"_s + condition), qPrintable(recorder.sent[0]));
    QVERIFY(recorder.sent[0].endsWith(u"</stream:stream>"_s));
    QCOMPARE(socket.pendingSize(), 0);
}

// After the error the socket stays silent: neither a valid stanza nor a keep-alive is reported,
// although each would be on a running stream.
void tst_LoquoXmppSocket::afterRejectionInputIsIgnored()
{
    XmppSocket socket;
    socket.processData(Header);
    Recorder recorder(&socket);
    socket.processData(u"<!-- x -->"_s);
    socket.processData(u"<message/>"_s);
    socket.processData(u" "_s);
    QCOMPARE(recorder.events, QStringList{u"error restricted-xml"_s});
}

void tst_LoquoXmppSocket::bound()
{
    XmppSocket socket;
    // Lowered from the default so that the edge can be hit exactly with short texts.
    socket.setMaximumPendingSize(1000);
    socket.processData(Header);
    Recorder recorder(&socket);

    // An element that fits passes, however it is split.
    const QString fits = u"<message><body>"_s + QString(1000 - 32, u'x') + u"</body></message>"_s;
    QCOMPARE(fits.size(), 1000);
    for (qsizetype i = 0; i < fits.size(); i += 100)
        socket.processData(fits.mid(i, 100));
    QCOMPARE(recorder.events, QStringList{u"stanza message jabber:client"_s});

    // One character more ends the stream, split or in one read, and the text is dropped.
    socket.processData(u"<message><body>"_s);
    qsizetype largest = 0;
    // With the 15 characters of the opening tags, nine pieces make 915 and the tenth would make
    // 1015, so the error is due by then. The count of 20 only keeps the loop from running on if no
    // error comes; the one event already present is the message from above.
    for (int i = 0; i < 20 && recorder.events.size() == 1; ++i) {
        socket.processData(QString(100, u'y'));
        largest = std::max(largest, socket.pendingSize());
    }
    QCOMPARE(recorder.events.last(), u"error policy-violation"_s);
    // Measured after each call, so the buffer may not exceed the limit even between two reads.
    QVERIFY2(largest <= 1000, qPrintable(QString::number(largest)));
    QCOMPARE(socket.pendingSize(), 0);
}

void tst_LoquoXmppSocket::boundDefault()
{
    XmppSocket socket;
    // 1048576, that is 1 MiB, counted in characters.
    QCOMPARE(socket.maximumPendingSize(), 1 << 20);
    socket.processData(Header);
    Recorder recorder(&socket);

    // A complete element larger than the bound in one read is refused as well.
    const QString huge = u"<message><body>"_s + QString(2 << 20, u'x') + u"</body></message>"_s;
    socket.processData(huge);
    QCOMPARE(recorder.events, QStringList{u"error policy-violation"_s});
    QCOMPARE(socket.pendingSize(), 0);

    // Streamed in 4 KiB reads the socket never holds more than the bound and one read.
    XmppSocket streamed;
    streamed.processData(Header);
    Recorder streamedRecorder(&streamed);
    streamed.processData(u"<message><body>"_s);
    const QString chunk(4096, u'z');
    qsizetype largest = 0;
    // At most 1024 pieces of 4096 characters, 4 MiB in all and four times the limit. After the 15
    // characters of the opening tags the 256th piece is the first to go over 1048576, so the loop
    // should end long before its count.
    for (int i = 0; i < 1024 && streamedRecorder.events.isEmpty(); ++i) {
        streamed.processData(chunk);
        largest = std::max(largest, streamed.pendingSize());
    }
    QCOMPARE(streamedRecorder.events, QStringList{u"error policy-violation"_s});
    // One read of slack is allowed here, since a read may be added before its size is checked.
    QVERIFY(largest <= (1 << 20) + chunk.size());
}

// The bytes FF and FE never occur in UTF-8. They go through processBytes(), because processData()
// takes text that is already decoded. The error is unsupported-encoding, not the not-well-formed
// used for faults in the markup.
void tst_LoquoXmppSocket::invalidUtf8()
{
    XmppSocket socket;
    socket.processData(Header);
    Recorder recorder(&socket);
    socket.processBytes("<message><body>\xff\xfe</body></message>");
    QCOMPARE(recorder.events, QStringList{u"error unsupported-encoding"_s});
}

void tst_LoquoXmppSocket::streamErrorOnTheWire()
{
    // Acting as the receiving side, before it sent a header of its own: the socket opens a
    // stream in the peer's content namespace so that the error is well-formed.
    XmppSocket socket;
    LoopbackStream pair;
    QVERIFY(pair.open(socket));
    // Created before the peer writes, so the signal cannot be missed.
    QSignalSpy errors(&socket, &XmppSocket::streamErrorSent);
    // An owner that closes its side on the error sends no second closing tag.
    connect(&socket, &XmppSocket::streamErrorSent, &socket, &XmppSocket::disconnectFromHost);
    // The content namespace is jabber:server on purpose: it must come back in the header that the
    // socket writes, which a fixed jabber:client would fail.
    pair.peer->write("<?xml version='1.0'?><stream:stream to='example.net' version='1.0' xmlns='jabber:server' "
                     "xmlns:stream='http://etherx.jabber.org/streams'><!DOCTYPE x [<!ENTITY a 'b'>]>");
    QVERIFY(errors.wait());
    // The first index picks the emission, the second its argument; the condition comes before the
    // text.
    QCOMPARE(errors[0][0].value<Loquo::StreamError>(), Loquo::StreamError::RestrictedXml);

    const QByteArray received = pair.readUntilDisconnected();
    // Compared as a whole, so a missing header, a second error or a second closing tag would each
    // show up.
    QCOMPARE(received,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><stream:stream version=\"1.0\" xmlns=\"jabber:server\" "
             "xmlns:stream=\"http://etherx.jabber.org/streams\"><stream:error><restricted-xml "
             "xmlns=\"urn:ietf:params:xml:ns:xmpp-streams\"/></stream:error></stream:stream>");
    QCOMPARE(pair.peer->state(), QAbstractSocket::UnconnectedState);
}

// Counterpart of streamErrorOnTheWire(): once the socket has sent its own header, the error must
// follow in that stream without another one.
void tst_LoquoXmppSocket::streamErrorAfterOwnHeader()
{
    XmppSocket socket;
    LoopbackStream pair;
    QVERIFY(pair.open(socket));
    QVERIFY(socket.sendData(serializeXml(StreamOpen{u"im.example.com"_s, {}, u"jabber:client"})));
    QSignalSpy errors(&socket, &XmppSocket::streamErrorSent);
    // The message end tag comes while body is open, which gives not-well-formed.
    pair.peer->write(Header.toUtf8() + "<message><body>open</message>");
    QVERIFY(errors.wait());

    const QByteArray received = pair.readUntilDisconnected();
    QVERIFY(received.startsWith("<?xml"));
    // The expected text begins with the end of the header tag, so nothing may stand between the
    // socket's own header and the error.
    QVERIFY2(received.endsWith("\"><stream:error><not-well-formed xmlns=\"urn:ietf:params:xml:ns:xmpp-streams\"/>"
                               "</stream:error></stream:stream>"),
             received.constData());
    // The closing tag has a slash after the bracket and is not counted, so 1 means a single
    // opening tag.
    QCOMPARE(received.count("<stream:stream"), 1);
}

void tst_LoquoXmppSocket::plainConnectionStarts()
{
    XmppSocket socket;
    LoopbackStream pair;
    QVERIFY(pair.open(socket));
    QVERIFY(socket.isConnected());

    // Bytes from the network reach the reader.
    Recorder recorder(&socket);
    pair.peer->write(Header.toUtf8() + "<stream:features/>");
    // The bytes arrive through the event loop, hence the retrying comparison. The two events are
    // the stream and its features.
    QTRY_COMPARE(recorder.events.size(), 2);
}

void tst_LoquoXmppSocket::directTlsStartsOnceEncrypted()
{
    TlsServer server;
    server.directTls = true;
    QSslSocket client;
    prepareTls(server, client);

    XmppSocket socket;
    socket.setSocket(&client);
    QSignalSpy started(&socket, &XmppSocket::started);
    // Stays at -1 if the connected signal never comes, so the later comparison with 0 also proves
    // that the handler ran.
    int startedWhenConnected = -1;
    // Connected after setSocket(), and Qt calls slots in the order of connection. Had the
    // XmppSocket emitted started from its own handler for the TCP connection, the count would
    // already be 1 here.
    connect(&client, &QAbstractSocket::connected, this, [&] {
        startedWhenConnected = started.count();
    });
    socket.connectToHost({ServerAddress::DirectTls, u"127.0.0.1"_s, server.serverPort()});
    QVERIFY(started.wait());
    // TCP was up, but started had not been emitted yet: the stream header must not go out before
    // the encryption is in place.
    QCOMPARE(startedWhenConnected, 0);
    QVERIFY(client.isEncrypted());
    QCOMPARE(started.count(), 1);
}

// Goes through the upgrade step by step: plain connection, header and half a stanza, handshake on
// both sides, then a new stream. The leftovers are deliberate, since text received before
// encryption must not become part of the encrypted stream.
void tst_LoquoXmppSocket::starttlsStartsAgainWithEmptyState()
{
    TlsServer server;
    QSslSocket client;
    prepareTls(server, client);

    XmppSocket socket;
    socket.setSocket(&client);
    QSignalSpy started(&socket, &XmppSocket::started);
    socket.connectToHost({ServerAddress::PlainTcp, u"127.0.0.1"_s, server.serverPort()});
    QVERIFY(started.wait());
    // The client may learn of the connection before the server's incomingConnection() has run, so
    // the pointer needs waiting for before it is used.
    QTRY_VERIFY(server.socket);

    // Half a stanza is pending when the stream is upgraded; the new stream starts afresh.
    server.socket->write(Header.toUtf8() + "<message><body>par");
    // Once something is pending, the header in front of it has been processed, so the saved header
    // can be compared directly.
    QTRY_VERIFY(socket.pendingSize() > 0);
    QCOMPARE(socket.savedStreamHeader(), Header);

    // Both calls only begin the handshake and return; it proceeds in the event loop while the test
    // waits for started.
    server.socket->startServerEncryption();
    client.startClientEncryption();
    QVERIFY(started.wait());
    // One emission for the plain connection and one for the encrypted one.
    QCOMPARE(started.count(), 2);
    QCOMPARE(socket.pendingSize(), 0);
    QVERIFY(socket.savedStreamHeader().isEmpty());

    // Created only now, so it shows the new stream alone. The message has to arrive as a stanza of
    // its own and not as the rest of the half sent before.
    Recorder recorder(&socket);
    server.socket->write(Header.toUtf8() + "<message/>");
    QTRY_COMPARE(recorder.events, (QStringList{u"stream im.example.com"_s, u"stanza message jabber:client"_s}));
}

void tst_LoquoXmppSocket::sendWhileDisconnected()
{
    XmppSocket socket;
    Recorder recorder(&socket);
    // With no socket set, sending reports failure but is still logged. Other tests rely on this to
    // see outgoing data without a connection.
    QVERIFY(!socket.sendData("<presence/>"));
    QCOMPARE(recorder.sent, QStringList{u"<presence/>"_s});

    // The second case: a socket is set but was never connected. It has to fail the same way as no
    // socket at all.
    QSslSocket unconnected;
    socket.setSocket(&unconnected);
    QVERIFY(!socket.isConnected());
    QVERIFY(!socket.sendData("<presence/>"));
}

// The closing tag has to be written before the connection goes down, and the peer must receive it
// and nothing else.
void tst_LoquoXmppSocket::disconnectSendsClosingTag()
{
    XmppSocket socket;
    LoopbackStream pair;
    QVERIFY(pair.open(socket));
    Recorder recorder(&socket);
    socket.disconnectFromHost();
    QCOMPARE(recorder.sent, QStringList{u"</stream:stream>"_s});
    QCOMPARE(pair.readUntilDisconnected(), "</stream:stream>");
}

void tst_LoquoXmppSocket::streamError_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("condition"); // a condition name, "host:port" for a redirect, or the error text
    QTest::addColumn<QString>("text");

    // Wraps the children in an error element that declares the stream prefix itself, since no
    // stream header surrounds the fragment.
    const auto error = [](const QString &children) {
        return u"<stream:error xmlns:stream='http://etherx.jabber.org/streams'>"_s + children + u"</stream:error>"_s;
    };
    // RFC 6120 section 4.9.3.3
    QTest::newRow("conflict-with-text")
        << error(u"<conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
                 "<text xml:lang='en' xmlns='urn:ietf:params:xml:ns:xmpp-streams'>Replaced by new connection</text>"_s)
        << u"conflict"_s << u"Replaced by new connection"_s;
    QTest::newRow("unknown-condition-only") << error(u"<chaos xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"_s)
                                            << u"Stream error is missing valid error condition."_s << QString();
    // The name is right but the namespace is not, so it counts as no condition at all.
    QTest::newRow("condition-in-other-namespace") << error(u"<conflict xmlns='urn:example'/>"_s)
                                                  << u"Stream error is missing valid error condition."_s << QString();
    // With two valid conditions the last one read replaces the first.
    QTest::newRow("later-condition-wins")
        << error(u"<conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/><reset xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"_s)
        << u"reset"_s << QString();
    // RFC 6120 section 4.9.3.19
    QTest::newRow("see-other-host-without-port")
        << error(u"<see-other-host xmlns='urn:ietf:params:xml:ns:xmpp-streams'>www.example.com</see-other-host>"_s)
        << u"www.example.com:5222"_s << QString();
    // The brackets only separate the address from the port and are removed. The address comes back
    // in lower case, and the test joins the port 9222 to it with a colon.
    QTest::newRow("see-other-host-ipv6")
        << error(u"<see-other-host xmlns='urn:ietf:params:xml:ns:xmpp-streams'>[2001:41D0:1:A49b::1]:9222</see-other-host>"_s)
        << u"2001:41d0:1:a49b::1:9222"_s << QString();
    // A redirect without a host is of no use and is treated like a missing condition.
    QTest::newRow("see-other-host-empty")
        << error(u"<see-other-host xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"_s)
        << u"Stream error is missing valid error condition."_s << QString();
    // The conflict inside would be valid. The outer element fails first because its namespace is
    // not that of streams, hence the different error text.
    QTest::newRow("wrong-namespace") << u"<error xmlns='jabber:client'><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></error>"_s
                                     << u"Invalid dom element."_s << QString();
}

void tst_LoquoXmppSocket::streamError()
{
    QFETCH(QString, xml);
    QFETCH(QString, condition);
    QFETCH(QString, text);

    const auto result = StreamErrorElement::fromDom(xmlToDom(xml));
    // On a parse failure the condition column holds the error text and the text column is not
    // looked at. The return keeps the code below from taking the other alternative, for which
    // std::get would throw.
    if (const auto *error = std::get_if<LoquoError>(&result)) {
        QCOMPARE(error->description, condition);
        QVERIFY(!error->error.has_value());
        return;
    }
    const auto &element = std::get<StreamErrorElement>(result);
    // A redirect carries data and is therefore a separate alternative beside the plain
    // enumeration; both are brought into the text form of the condition column.
    if (const auto *redirect = std::get_if<StreamErrorElement::SeeOtherHost>(&element.condition))
        QCOMPARE(redirect->host + u':' + QString::number(redirect->port), condition);
    else
        QCOMPARE(StreamErrorElement::streamErrorToString(std::get<Loquo::StreamError>(element.condition)), condition);
    QCOMPARE(element.text, text);
}

void tst_LoquoXmppSocket::streamErrorNames()
{
    QCOMPARE(StreamErrorElement::streamErrorToString(Loquo::StreamError::BadFormat), u"bad-format"_s);
    QCOMPARE(StreamErrorElement::streamErrorToString(Loquo::StreamError::InvalidId), u"invalid-id"_s);
    QCOMPARE(StreamErrorElement::streamErrorToString(Loquo::StreamError::UnsupportedVersion), u"unsupported-version"_s);
    // A value beyond the known names throws instead of giving an empty name. Adding conditions can
    // bring 25 into range, and then this number has to move.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, StreamErrorElement::streamErrorToString(Loquo::StreamError(25)));
    // Every name reads back as its value.
    for (int i = 0; i <= int(Loquo::StreamError::UnsupportedVersion); ++i) {
        const auto name = StreamErrorElement::streamErrorToString(Loquo::StreamError(i));
        // Uses a default namespace instead of the stream prefix, so parsing must go by namespace
        // and not by the written name.
        const auto result = StreamErrorElement::fromDom(xmlToDom(
            u"<error xmlns='http://etherx.jabber.org/streams'><%1 xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></error>"_s.arg(name)));
        QCOMPARE(std::get<Loquo::StreamError>(std::get<StreamErrorElement>(result).condition), Loquo::StreamError(i));
    }
}

void tst_LoquoXmppSocket::starttls()
{
    QCOMPARE(writtenXml(StarttlsRequest()), u"<starttls xmlns=\"urn:ietf:params:xml:ns:xmpp-tls\"/>"_s);
    QCOMPARE(writtenXml(StarttlsProceed()), u"<proceed xmlns=\"urn:ietf:params:xml:ns:xmpp-tls\"/>"_s);
    // The extra child does not matter; only name and namespace decide, as the next two checks show
    // by changing one of them at a time.
    QVERIFY(StarttlsRequest::fromDom(
        xmlToDom(u"<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"_s)));
    QVERIFY(!StarttlsRequest::fromDom(xmlToDom(u"<starttls xmlns='urn:example'/>"_s)));
    QVERIFY(!StarttlsRequest::fromDom(xmlToDom(u"<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"_s)));
    QVERIFY(StarttlsProceed::fromDom(xmlToDom(u"<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"_s)));
    QVERIFY(!StarttlsProceed::fromDom(xmlToDom(u"<failure xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"_s)));
}

void tst_LoquoXmppSocket::csi()
{
    QCOMPARE(writtenXml(CsiActive()), u"<active xmlns=\"urn:xmpp:csi:0\"/>"_s);
    QCOMPARE(writtenXml(CsiInactive()), u"<inactive xmlns=\"urn:xmpp:csi:0\"/>"_s);
}

void tst_LoquoXmppSocket::mask_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("masked");

    // RFC 6120 section 6.4.2 / RFC 4616: PLAIN for tim with tanstaaftanstaaf.
    QTest::newRow("sasl-auth")
        << u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AHPhaCR3TV3pqTMnNmOrzfY9OVBn</auth>"_s
        << u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>***</auth>"_s;
    QTest::newRow("sasl-response")
        << u"<response xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\">Yz1iaXdzLHI9</response>"_s
        << u"<response xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\">***</response>"_s;
    // Only what the client sends to authenticate is hidden; the challenge stays readable.
    QTest::newRow("sasl-challenge-kept")
        << u"<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>cj1vTWsj</challenge>"_s
        << u"<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>cj1vTWsj</challenge>"_s;
    // The marker for empty data is masked as well, so the log does not reveal that there was no
    // content.
    QTest::newRow("auth-empty-marker") << u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='EXTERNAL'>=</auth>"_s
                                     << u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='EXTERNAL'>***</auth>"_s;
    // XEP-0388
    QTest::newRow("sasl2-authenticate")
        << u"<authenticate xmlns='urn:xmpp:sasl:2' mechanism='SCRAM-SHA-1-PLUS'>"
           "<initial-response>cD10bHMtZXhwb3J0ZXIsLG49dXNlcixyPTEyQzRDRDVDLUUzOEUtNEE5OC04RjZELTE1QzM4RjUxQ0NDNg==</initial-response>"
           "<user-agent id='d4565fa7-4d72-4749-b3d3-740edbf87770'><software>AwesomeXMPP</software></user-agent>"
           "</authenticate>"_s
        << u"<authenticate xmlns='urn:xmpp:sasl:2' mechanism='SCRAM-SHA-1-PLUS'>"
           "<initial-response>***</initial-response>"
           "<user-agent id='d4565fa7-4d72-4749-b3d3-740edbf87770'><software>AwesomeXMPP</software></user-agent>"
           "</authenticate>"_s;
    // The same element name as in the older SASL namespace, so each namespace has to be known to
    // the masking.
    QTest::newRow("sasl2-response") << u"<response xmlns='urn:xmpp:sasl:2'>Yz1jRDEwYkhNdA==</response>"_s
                                    << u"<response xmlns='urn:xmpp:sasl:2'>***</response>"_s;
    // XEP-0484
    QTest::newRow("fast-token")
        << u"<success xmlns='urn:xmpp:sasl:2'><token xmlns='urn:xmpp:fast:0' expiry='2023-02-03T09:45:32Z' "
           "token='WXZzciBwYmFmdmZnZiBqdmd1IGp2eXFhcmZm'/></success>"_s
        << u"<success xmlns='urn:xmpp:sasl:2'><token xmlns='urn:xmpp:fast:0' expiry='2023-02-03T09:45:32Z' "
           "token='***'/></success>"_s;
    // XEP-0078 examples
    QTest::newRow("iq-auth-password")
        << u"<iq type='set' id='auth2'><query xmlns='jabber:iq:auth'><username>bill</username>"
           "<password>Calli0pe</password><resource>globe</resource></query></iq>"_s
        << u"<iq type='set' id='auth2'><query xmlns='jabber:iq:auth'><username>bill</username>"
           "<password>***</password><resource>globe</resource></query></iq>"_s;
    QTest::newRow("iq-auth-digest")
        << u"<iq type='set' id='auth2'><query xmlns='jabber:iq:auth'><username>bill</username>"
           "<digest>48fc78be9ec8f86d8ce1c39c320c97c21d62334d</digest></query></iq>"_s
        << u"<iq type='set' id='auth2'><query xmlns='jabber:iq:auth'><username>bill</username>"
           "<digest>***</digest></query></iq>"_s;
    // XEP-0077 example 2
    QTest::newRow("register-password")
        << u"<iq type='set' id='reg2'><query xmlns='jabber:iq:register'><username>bill</username>"
           "<password>Calliope</password><email>bard@shakespeare.lit</email></query></iq>"_s
        << u"<iq type='set' id='reg2'><query xmlns='jabber:iq:register'><username>bill</username>"
           "<password>***</password><email>bard@shakespeare.lit</email></query></iq>"_s;
    // XEP-0045 examples 27 and 56
    QTest::newRow("muc-join-password")
        << u"<presence to='coven@chat.shakespeare.lit/thirdwitch'><x xmlns='http://jabber.org/protocol/muc'>"
           "<password>cauldronburn</password></x></presence>"_s
        << u"<presence to='coven@chat.shakespeare.lit/thirdwitch'><x xmlns='http://jabber.org/protocol/muc'>"
           "<password>***</password></x></presence>"_s;
    // The password stands next to the invitation, not in it, and the reason given to the invited
    // user stays readable.
    QTest::newRow("muc-invite-password")
        << u"<message to='coven@chat.shakespeare.lit'><x xmlns='http://jabber.org/protocol/muc#user'>"
           "<invite to='hecate@shakespeare.lit'><reason>Hey Hecate!</reason></invite>"
           "<password>cauldronburn</password></x></message>"_s
        << u"<message to='coven@chat.shakespeare.lit'><x xmlns='http://jabber.org/protocol/muc#user'>"
           "<invite to='hecate@shakespeare.lit'><reason>Hey Hecate!</reason></invite>"
           "<password>***</password></x></message>"_s;
    // XEP-0249 example 1
    QTest::newRow("direct-invitation")
        << u"<message to='crone1@shakespeare.lit'><x xmlns='jabber:x:conference' jid='darkcave@macbeth.shakespeare.lit' "
           "password='cauldronburn' reason='Hey Hecate!'/></message>"_s
        << u"<message to='crone1@shakespeare.lit'><x xmlns='jabber:x:conference' jid='darkcave@macbeth.shakespeare.lit' "
           "password='***' reason='Hey Hecate!'/></message>"_s;
    // XEP-0004 / XEP-0045 room configuration
    QTest::newRow("text-private-field")
        << u"<x xmlns='jabber:x:data' type='submit'><field var='muc#roomconfig_roomsecret' type='text-private'>"
           "<value>cauldronburn</value></field><field var='muc#roomconfig_roomname'><value>A Dark Cave</value></field></x>"_s
        << u"<x xmlns='jabber:x:data' type='submit'><field var='muc#roomconfig_roomsecret' type='text-private'>"
           "<value>***</value></field><field var='muc#roomconfig_roomname'><value>A Dark Cave</value></field></x>"_s;
    // The written name is sasl:auth, so looking for the plain tag name would miss it. The prefix
    // itself stays in the output.
    QTest::newRow("prefixed-sasl")
        << u"<sasl:auth xmlns:sasl='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AHPhaCR3TV3pqTMnNmOrzfY9OVBn</sasl:auth>"_s
        << u"<sasl:auth xmlns:sasl='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>***</sasl:auth>"_s;
    // The whole section is replaced, markers included. The bracket inside it is text and must not
    // be taken for the start of a tag.
    QTest::newRow("cdata-password")
        << u"<query xmlns='jabber:iq:auth'><password><![CDATA[s3cr<t]]></password></query>"_s
        << u"<query xmlns='jabber:iq:auth'><password>***</password></query>"_s;
    // Words alone change nothing.
    QTest::newRow("chat-about-passwords")
        << u"<message><body>my password is not in a password element; auth response digest token</body></message>"_s
        << u"<message><body>my password is not in a password element; auth response digest token</body></message>"_s;
    // The element name alone is not enough: in an unrelated namespace the content stays.
    QTest::newRow("password-elsewhere")
        << u"<iq><query xmlns='urn:example'><password>public</password></query></iq>"_s
        << u"<iq><query xmlns='urn:example'><password>public</password></query></iq>"_s;
    // The input is a run of elements without a common root, as in a log entry for one read, and
    // the neighbours stay as they were.
    QTest::newRow("several-stanzas")
        << u"<presence/><auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AHRpbQ==</auth><presence/>"_s
        << u"<presence/><auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>***</auth><presence/>"_s;
    // The markup breaks off inside an unfinished tag. Neither the part of the credential already
    // seen nor the broken rest may appear, so the output ends in asterisks.
    QTest::newRow("cut-inside-credential")
        << u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AHRpbQB0YW5z<broken"_s
        << u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>******"_s;
}

void tst_LoquoXmppSocket::mask()
{
    QFETCH(QString, xml);
    QFETCH(QString, masked);

    // An exact comparison, so quotes, white space and attribute order outside the masked values
    // have to survive.
    QCOMPARE(maskCredentials(xml), masked);
}

void tst_LoquoXmppSocket::plainAuthIsMaskedInSentLog()
{
    // RFC 4616: PLAIN with the authentication identity tim and the password tanstaaftanstaaf.
    const QByteArray credentials = QByteArray("\0tim\0tanstaaftanstaaf", 21);
    // The length is passed explicitly above because the data begins with a zero byte and would
    // otherwise end there. It is 1 + 3 + 1 + 16 = 21 bytes, which gives 28 Base64 characters
    // without padding. This check makes sure that the text searched for below is the one really
    // sent.
    QCOMPARE(credentials.toBase64(), "AHPhaCR3TV3pqTMnNmOrzfY9OVBn");

    XmppSocket socket;
    Recorder recorder(&socket);
    // The result is ignored: there is no connection, and only the log entry matters.
    socket.sendData(serializeXml(Sasl::Auth{u"PLAIN"_s, credentials}));
    QCOMPARE(recorder.sent.size(), 1);
    QVERIFY(recorder.sent[0].contains(u"mechanism=\"PLAIN\""_s));
    // Both forms are checked, since the encoded text gives the password away as easily as the
    // plain one.
    QVERIFY2(!recorder.sent[0].contains(u"AHPhaCR3TV3pqTMnNmOrzfY9OVBn"_s), qPrintable(recorder.sent[0]));
    QVERIFY(!recorder.sent[0].contains(u"tanstaaf"_s));
}

// Masking applies to the logged copy only. If it touched the text that is parsed, authentication
// would receive asterisks.
void tst_LoquoXmppSocket::receivedCredentialsAreMasked()
{
    XmppSocket socket;
    socket.processData(Header);
    Recorder recorder(&socket);
    socket.processData(u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AHPhaCR3TV3pqTMnNmOrzfY9OVBn</auth>"_s);
    QCOMPARE(recorder.received, QStringList{u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>***</auth>"_s});
    // The element itself is delivered unchanged.
    QCOMPARE(recorder.stanzas[0].text(), u"AHPhaCR3TV3pqTMnNmOrzfY9OVBn"_s);
}

// Runs the tests with a QCoreApplication: the socket tests need its event loop but no display. The
// include after it brings in the moc output, which a Q_OBJECT class defined in a source file
// needs.
QTEST_GUILESS_MAIN(tst_LoquoXmppSocket)
#include "tst_loquoxmppsocket.moc"
