// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOXMPPSOCKET_P_H
#define LOQUOXMPPSOCKET_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquoglobal.h"
#include "loquologgable.h"
#include "loquostreamscanner_p.h"

#include <QtCore/QPointer>
#include <QtCore/QStringDecoder>
#include <QtNetwork/QSslSocket>
#include <QtXml/QDomElement>


namespace Loquo::Private {

// One connection candidate.
struct ServerAddress {
    enum Kind {
        PlainTcp = 0,
        DirectTls = 1,
    };
    Kind type = PlainTcp;
    QString host;
    quint16 port = 0;
};

class SendDataInterface
{
public:
    // True when every byte was handed to the transport.
    virtual bool sendData(const QByteArray &data) = 0;
};

// The transport end of an XMPP stream: writes bytes to a TLS-capable socket and turns what the
// peer sends into a stream header, top-level DOM elements and the closing tag. Input that is not
// well-formed, restricted XML, or an element beyond maximumPendingSize() ends the stream with a
// stream error (streamErrorSent). Exported for the benchmarks.
class LOQUO_EXPORT XmppSocket : public LoquoLoggable, public SendDataInterface
{
    Q_OBJECT
public:
    explicit XmppSocket(QObject *parent = nullptr);
    ~XmppSocket() override;

    QSslSocket *socket() const { return m_socket; }
    void setSocket(QSslSocket *socket);

    bool isConnected() const;
    void connectToHost(const ServerAddress &address);
    void disconnectFromHost();

    bool sendData(const QByteArray &data) override;

    // Received bytes: decoded as UTF-8 (a character split between calls arrives whole), then
    // handed to processData.
    void processBytes(const QByteArray &data);
    void processData(const QString &data);

    // The last stream header received (with the XML declaration that preceded it); empty when
    // none arrived on the current stream.
    QString savedStreamHeader() const { return m_streamHeader; }

    // Characters of undelivered input (an incomplete element) a peer may make the socket hold.
    qsizetype maximumPendingSize() const;
    void setMaximumPendingSize(qsizetype characters);
    qsizetype pendingSize() const;

    static constexpr qsizetype DefaultMaximumPendingSize = 1 << 20;

Q_SIGNALS:
    void started();
    void stanzaReceived(const QDomElement &stanza);
    void streamReceived(const QDomElement &stream);
    void streamClosed();
    // The peer's input broke the stream: the socket has sent the stream error and disconnects.
    void streamErrorSent(Loquo::StreamError condition, const QString &text);

private:
    void handleConnected();
    void handleEncrypted();
    void handleReadyRead();
    void resetStream();
    void failStream(Loquo::StreamError condition, const QString &text);

    bool m_directTls = false;
    QPointer<QSslSocket> m_socket;
    QString m_streamHeader;
    QString m_contentNamespace;
    StreamScanner m_scanner;
    QStringDecoder m_decoder;
    quint64 m_generation = 0;
    bool m_failed = false;
    bool m_headerSent = false;
};

} // namespace Loquo::Private

Q_DECLARE_METATYPE(Loquo::Private::ServerAddress)

#endif // LOQUOXMPPSOCKET_P_H
