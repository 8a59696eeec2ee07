// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOOUTGOINGSERVER_H
#define LOQUOOUTGOINGSERVER_H

#include <loquo_export.h>

#include "loquologgable.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtNetwork/QAbstractSocket>

#include <memory>

#include <QtNetwork/QSslError>
// Declares the initiating end of a server-to-server stream, used both to deliver data and to check
// another server's claim to a domain. Set either a stream key or the verify values first, then
// call connectToHost; a positive outcome arrives as connected() for the former, and the answer as
// dialbackResponseReceived() for the latter.
class LoquoDialback;
class LoquoNonza;
class LoquoOutgoingServerPrivate;

class LOQUO_EXPORT LoquoOutgoingServer : public LoquoLoggable
{
    Q_OBJECT
public:
    explicit LoquoOutgoingServer(const QString &localDomain, QObject *parent = nullptr);
    ~LoquoOutgoingServer() override;

    bool isConnected() const;

    QString localStreamKey() const;
    void setLocalStreamKey(const QString &key);
    void setVerify(const QString &id, const QString &key);

    QString remoteDomain() const;
    // The id of the stream header the remote server sent on this stream; empty before.
    QString remoteStreamId() const;

    bool sendData(const QByteArray &data);
    bool sendPacket(const LoquoNonza &packet);
    void disconnectFromHost();

public Q_SLOTS:
    void connectToHost(const QString &domain);
    void queueData(const QByteArray &data);

Q_SIGNALS:
    void connected();
    // Emitted for socket errors as well as for a closed connection, so it can come without a
    // connected() before it.
    void disconnected();
    // Carries answers to a verify; the answer to a dialback result is handled inside and shows as
    // connected() when it is 'valid'.
    void dialbackResponseReceived(const LoquoDialback &dialback);

private Q_SLOTS:
    void onDnsLookupFinished();
    void onSocketDisconnected();
    void sendDialback();
    void slotSslErrors(const QList<QSslError> &errors);
    void socketError(QAbstractSocket::SocketError error);

private:
    friend class LoquoOutgoingServerPrivate;
    Q_DISABLE_COPY_MOVE(LoquoOutgoingServer)
    const std::unique_ptr<LoquoOutgoingServerPrivate> d;
};

#endif // LOQUOOUTGOINGSERVER_H
