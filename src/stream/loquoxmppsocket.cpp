// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoxmppsocket_p.h"

#include "loquologger.h"
#include "loquologmask_p.h"
#include "loquonamespaces_p.h"
#include "loquostreamelements_p.h"

#include <QtCore/QXmlStreamReader>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslSocket>
#include <QtXml/QDomDocument>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

namespace {

// Moves data between a TLS-capable socket and an XMPP stream. Received bytes pass through a
// stateful UTF-8 decoder into the scanner; its complete items are grouped by stream, parsed to DOM
// together with the latest stream header, and then signalled. Header, namespace, decoder and
// scanner state carry over between calls until resetStream() clears them, which has to happen
// before started() is emitted. A failure sets m_failed, which blocks further input until the next
// reset. Receivers may delete or restart the socket from a signal, so delivery checks for both.
constexpr qint64 ReadChunkSize = 64 * 1024;
constexpr QStringView StreamClose = u"</stream:stream>";

// The default namespace that a stream header declares.
QString contentNamespace(const QString &header)
{
    // The header has no closing tag, so it is not a complete document. That does no harm, because
    // reading stops at the first start element; an XML declaration before it is passed over by the
    // loop.
    QXmlStreamReader reader(header);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            const auto declarations = reader.namespaceDeclarations();
            for (const auto &declaration : declarations) {
                if (declaration.prefix().isEmpty())
                    return declaration.namespaceUri().toString();
            }
            break;
        }
    }
    // Null when the header declares no default namespace; failStream() then falls back to
    // nsClient.
    return {};
}

// One parsed run of items: an optional stream header and the elements that follow it.
struct Segment {
    QString header; // text of the header that opens the segment, null when it continues a stream
    // Views into the scanner's buffer, usable only until that buffer is discarded, reset or fed
    // again.
    std::vector<QStringView> elements;
    bool closes = false;
};

} // namespace

XmppSocket::XmppSocket(QObject *parent)
    : LoquoLoggable(parent)
    , m_decoder(QStringDecoder::Utf8)
{
    m_scanner.setMaximumItemSize(DefaultMaximumPendingSize);
}

XmppSocket::~XmppSocket() = default;

// The socket is not reparented, so its ownership stays with the caller; the QPointer member turns
// null if it is deleted elsewhere.
void XmppSocket::setSocket(QSslSocket *socket)
{
    m_socket = socket;
    if (!socket)
        return;
    connect(socket, &QAbstractSocket::connected, this, &XmppSocket::handleConnected);
    connect(socket, &QSslSocket::encrypted, this, &XmppSocket::handleEncrypted);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket)
            Q_EMIT logMessage(LoquoLogger::WarningMessage, u"Socket error: "_s + m_socket->errorString());
    });
    connect(socket, &QIODevice::readyRead, this, &XmppSocket::handleReadyRead);
}

bool XmppSocket::isConnected() const
{
    // Already true while a direct TLS handshake is still running, since only the TCP state is
    // looked at.
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void XmppSocket::connectToHost(const ServerAddress &address)
{
    // Remembered for handleConnected(), which must not announce a stream before the TLS handshake
    // is done.
    m_directTls = address.type == ServerAddress::DirectTls;
    if (!m_socket)
        return;
    switch (address.type) {
    case ServerAddress::PlainTcp:
        Q_EMIT logMessage(LoquoLogger::InformationMessage,
                          u"Connecting to %1:%2 (TCP)"_s.arg(address.host, QString::number(address.port)));
        m_socket->connectToHost(address.host, address.port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        break;
    case ServerAddress::DirectTls:
        Q_EMIT logMessage(LoquoLogger::InformationMessage,
                          u"Connecting to %1:%2 (TLS)"_s.arg(address.host, QString::number(address.port)));
        m_socket->connectToHostEncrypted(address.host, address.port, QIODevice::ReadWrite,
                                         QAbstractSocket::AnyIPProtocol);
        break;
    }
}

void XmppSocket::disconnectFromHost()
{
    if (!m_socket)
        return;
    // After a stream error the closing tag is already out.
    if (isConnected() && !m_failed) {
        // The stream is closed before the transport. disconnectFromHost() on the socket still
        // waits for buffered data to be written.
        sendData(StreamClose.toUtf8());
        m_socket->flush();
    }
    m_socket->disconnectFromHost();
}

bool XmppSocket::sendData(const QByteArray &data)
{
    Q_EMIT logMessage(LoquoLogger::SentMessage, maskCredentials(QString::fromUtf8(data)));
    // failStream() reads this flag to decide whether it must open the stream itself before it can
    // send an error.
    if (!m_headerSent && data.contains("<stream:stream"))
        m_headerSent = true;
    if (!isConnected())
        return false;
    // The socket buffers writes, so true means the data was accepted for sending, not that the
    // peer has it.
    return m_socket->write(data) == data.size();
}

qsizetype XmppSocket::maximumPendingSize() const
{
    return m_scanner.maximumItemSize();
}

void XmppSocket::setMaximumPendingSize(qsizetype characters)
{
    m_scanner.setMaximumItemSize(characters);
}

qsizetype XmppSocket::pendingSize() const
{
    return m_scanner.buffer().size();
}

void XmppSocket::handleConnected()
{
    if (m_socket) {
        Q_EMIT logMessage(LoquoLogger::InformationMessage,
                          u"Socket connected to %1 %2"_s.arg(m_socket->peerAddress().toString(),
                                                             QString::number(m_socket->peerPort())));
    }
    // A direct TLS socket emits connected() before encrypted(). Starting here would put stream
    // data ahead of the handshake, so handleEncrypted() does it instead.
    if (m_directTls)
        return;
    // Must come before started(): a receiver that answers the signal with its stream header sets
    // m_headerSent, and a later reset would clear it again.
    resetStream();
    Q_EMIT started();
}

void XmppSocket::handleEncrypted()
{
    Q_EMIT logMessage(LoquoLogger::DebugMessage, u"Socket encrypted"_s);
    // A plain connection upgraded to TLS gets here too, after handleConnected() has already
    // emitted started() once. The reset makes sure no text or header from before encryption is
    // carried into the new stream.
    resetStream();
    Q_EMIT started();
}

void XmppSocket::handleReadyRead()
{
    const QPointer<XmppSocket> self(this);
    // Read in bounded pieces so that a flood never sits in memory beyond the pending limit.
    while (self && m_socket && !m_failed && m_socket->bytesAvailable() > 0) {
        // With 150000 bytes waiting, the reads yield 65536, 65536 and 18928 bytes. Each piece is
        // processed before the next is read, and its receivers may delete this object, hence the
        // check of self at the start of the loop condition.
        const QByteArray bytes = m_socket->read(ReadChunkSize);
        // Without this exit, a read that returns nothing while bytes are reported available would
        // loop forever.
        if (bytes.isEmpty())
            break;
        processBytes(bytes);
    }
}

void XmppSocket::processBytes(const QByteArray &data)
{
    if (m_failed)
        return;
    // The decoder holds back an unfinished character: if the bytes C3 A9 arrive in two calls, the
    // first gives an empty string and the second gives "é".
    const QString text = m_decoder.decode(data);
    if (m_decoder.hasError()) {
        failStream(Loquo::StreamError::UnsupportedEncoding, u"The stream is not valid UTF-8."_s);
        return;
    }
    // Bytes that end inside a character give no text yet; that is no keep-alive.
    if (!text.isEmpty())
        processData(text);
}

void XmppSocket::resetStream()
{
    // Tells a processData() call that is still delivering that its stream has been replaced.
    ++m_generation;
    m_scanner.reset();
    // A new decoder also forgets half a character and any error left over from the old stream.
    m_decoder = QStringDecoder(QStringDecoder::Utf8);
    m_streamHeader.clear();
    m_contentNamespace.clear();
    m_failed = false;
    m_headerSent = false;
}

void XmppSocket::failStream(Loquo::StreamError condition, const QString &text)
{
    // Set before anything is emitted, so that a receiver calling back in can neither feed more
    // input nor make disconnectFromHost() send a second closing tag.
    m_failed = true;
    Q_EMIT logMessage(LoquoLogger::WarningMessage,
                      u"Ending the stream with %1: %2"_s.arg(StreamErrorElement::streamErrorToString(condition), text));
    QByteArray out;
    // A stream error needs an open stream on our side too.
    if (!m_headerSent) {
        const QString xmlns = m_contentNamespace.isEmpty() ? nsClient.toString() : m_contentNamespace;
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><stream:stream version=\"1.0\" xmlns=\"";
        // The namespace was taken from the peer's header and goes into a double-quoted attribute,
        // so quotes, ampersands and angle brackets have to be escaped.
        out += xmlns.toHtmlEscaped().toUtf8();
        out += "\" xmlns:stream=\"";
        out += nsStream.toUtf8();
        out += "\">";
    }
    out += "<stream:error><";
    out += StreamErrorElement::streamErrorToString(condition).toUtf8();
    out += " xmlns=\"";
    out += nsStreamErrors.toUtf8();
    out += "\"/></stream:error></stream:stream>";
    sendData(out);
    m_scanner.reset(); // frees the rejected input
    // A receiver of streamErrorSent() may delete this object or its socket; both are checked
    // before the disconnect.
    const QPointer<XmppSocket> self(this);
    Q_EMIT streamErrorSent(condition, text);
    if (self && m_socket) {
        m_socket->flush();
        m_socket->disconnectFromHost();
    }
}

void XmppSocket::processData(const QString &data)
{
    if (m_failed)
        return;

    std::vector<StreamScanner::Item> items;
    // An error does not empty items: whatever was completed before it is still delivered below,
    // and the error is handled last.
    const auto scanError = m_scanner.feed(data, items);
    const QStringView buffer = m_scanner.buffer();

    if (items.empty() && !scanError) {
        // Whitespace between elements is the peer's keep-alive.
        if (std::all_of(buffer.begin(), buffer.end(), [](QChar c) {
                return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
            })) {
            // Dropped before signalling, so receivers see pendingSize() at 0 and idle whitespace
            // never adds up towards the limit. The null element in stanzaReceived() stands for the
            // keep-alive.
            m_scanner.discard(buffer.size());
            Q_EMIT logMessage(LoquoLogger::ReceivedMessage, QString());
            Q_EMIT stanzaReceived(QDomElement());
            return;
        }
        // For "\n<mess" the newline can go now, while "<mess" stays buffered until the rest
        // arrives.
        if (const auto skipped = m_scanner.consumable(); skipped > 0) {
            Q_EMIT logMessage(LoquoLogger::ReceivedMessage, maskCredentials(buffer.first(skipped).toString()));
            m_scanner.discard(skipped);
        }
        return;
    }

    // Group the items into documents: each header starts one, the closing tag ends one.
    std::vector<Segment> segments;
    // Header, A, B, Close, Header, C become two segments: the first with A and B and closes set,
    // the second with C. A batch that starts with an element gets a null header, which makes the
    // parsing below reuse the saved one.
    for (const auto &item : items) {
        const QStringView text = buffer.mid(item.begin, item.end - item.begin);
        switch (item.type) {
        case StreamScanner::ItemType::Header:
            segments.push_back({text.toString(), {}, false});
            break;
        case StreamScanner::ItemType::Element:
            if (segments.empty() || segments.back().closes)
                segments.push_back({QString(), {}, false});
            segments.back().elements.push_back(text);
            break;
        case StreamScanner::ItemType::Close:
            // A closing tag that arrives alone still needs a segment, or streamClosed() would not
            // be emitted for it.
            if (segments.empty() || segments.back().closes)
                segments.push_back({QString(), {}, false});
            segments.back().closes = true;
            break;
        }
    }

    // Parse everything before signalling anything, so that receivers see a settled socket.
    struct Delivery {
        QDomDocument document;
        bool header;
        bool closes;
    };
    std::vector<Delivery> deliveries;
    std::optional<StreamScanner::Error> error = scanError;
    QString header = m_streamHeader;
    QString xmlns = m_contentNamespace;
    for (const auto &segment : segments) {
        if (!segment.header.isNull()) {
            header = segment.header;
            xmlns = contentNamespace(header);
        }
        // Wraps elements in the current header and a closing tag, giving header + A + B +
        // "</stream:stream>", so that prefixes and the default namespace declared on the header
        // resolve inside them. Returns a null document and fills message on failure.
        const auto parse = [&](const std::vector<QStringView> &elements, QString *message) {
            // Text added first fixes the encoding to UTF-8, whatever the declaration says.
            QXmlStreamReader reader;
            reader.addData(header);
            QByteArray bytes;
            for (const auto element : elements)
                bytes += element.toUtf8();
            bytes += "</stream:stream>";
            reader.addData(bytes);
            QDomDocument document;
            if (!document.setContent(&reader, true, message))
                return QDomDocument();
            return document;
        };
        QString message;
        QDomDocument document = parse(segment.elements, &message);
        if (document.isNull()) {
            // Deliver what came before the broken element, then end the stream. Each element
            // alone finds the first broken one without parsing the run again and again.
            std::size_t good = 0;
            // If the second of three elements is broken, good stops at 1 and message holds that
            // element's error. The first is then parsed again with the header for delivery; the
            // third is dropped.
            for (; good < segment.elements.size(); ++good) {
                if (parse({segment.elements[good]}, &message).isNull())
                    break;
            }
            // A new header is worth delivering even when no element after it is good, provided it
            // parses by itself.
            if (good > 0 || !segment.header.isNull()) {
                QString headerMessage;
                document = parse({segment.elements.begin(), segment.elements.begin() + qsizetype(good)}, &headerMessage);
                if (!document.isNull())
                    deliveries.push_back({document, !segment.header.isNull(), false});
                else
                    message = headerMessage;
            }
            // Replaces a scan error if there was one, because the scanned items lie before the
            // place where scanning stopped.
            error = StreamScanner::Error{Loquo::StreamError::NotWellFormed, message};
            break;
        }
        deliveries.push_back({document, !segment.header.isNull(), segment.closes});
    }

    // Log and drop the delivered text; after an error the whole input goes to the log.
    const qsizetype consumed = error ? buffer.size() : m_scanner.consumable();
    // The whole buffer goes to the log without a copy.
    const QString logged = consumed == buffer.size() ? m_scanner.text() : buffer.first(consumed).toString();
    Q_EMIT logMessage(LoquoLogger::ReceivedMessage, maskCredentials(logged));
    // From here the views in segments are stale; deliveries hold parsed documents and do not
    // depend on the buffer. On error, failStream() empties the scanner instead.
    if (!error)
        m_scanner.discard(consumed);
    // Stored before the signals, so savedStreamHeader() already gives the new header to a receiver
    // of streamReceived().
    m_streamHeader = header;
    m_contentNamespace = xmlns;

    const QPointer<XmppSocket> self(this);
    // If a receiver causes a reset, the counter moves on and the remaining deliveries of the old
    // stream are abandoned, along with its error.
    const quint64 generation = m_generation;
    const auto alive = [&] {
        return self && m_generation == generation;
    };
    for (const auto &delivery : deliveries) {
        const QDomElement stream = delivery.document.documentElement();
        if (delivery.header) {
            Q_EMIT streamReceived(stream);
            if (!alive())
                return;
        }
        for (auto child = stream.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            Q_EMIT stanzaReceived(child);
            if (!alive())
                return;
        }
        if (delivery.closes) {
            Q_EMIT streamClosed();
            if (!alive())
                return;
        }
    }
    if (error)
        failStream(error->condition, error->text);
}

} // namespace Loquo::Private
