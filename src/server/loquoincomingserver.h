// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOINCOMINGSERVER_H
#define LOQUOINCOMINGSERVER_H

#include <loquo_export.h>

#include "loquologgable.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

// Declares the receiving end of a server-to-server stream: it wraps a socket handed to it, and its
// signals report verification, elements, verify requests and the loss of the connection, with the
// state kept behind d.
class QDomElement;
class QSslSocket;
class LoquoDialback;
class LoquoIncomingServerPrivate;
class LoquoNonza;

class LOQUO_EXPORT LoquoIncomingServer : public LoquoLoggable
{
    Q_OBJECT
public:
    LoquoIncomingServer(QSslSocket *socket, const QString &localDomain, QObject *parent = nullptr);
    ~LoquoIncomingServer() override;

    bool isConnected() const;
    QString localStreamId() const;

    bool sendPacket(const LoquoNonza &packet);
    void disconnectFromHost();

public Q_SLOTS:
    bool sendData(const QByteArray &data);

Q_SIGNALS:
    void connected();
    void disconnected();
    // Carries a peer's verify request, already checked for a sender, a key and the local domain.
    // This class sends no reply itself, so the receiver has to answer, for example with
    // sendPacket.
    void dialbackRequestReceived(const LoquoDialback &dialback);
    void elementReceived(const QDomElement &element);

private Q_SLOTS:
    void slotDialbackResponseReceived(const LoquoDialback &dialback);
    void slotSocketDisconnected();

private:
    friend class LoquoIncomingServerPrivate;
    Q_DISABLE_COPY_MOVE(LoquoIncomingServer)
    const std::unique_ptr<LoquoIncomingServerPrivate> d;
};

#endif // LOQUOINCOMINGSERVER_H
