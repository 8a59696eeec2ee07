// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOINCOMINGCLIENT_H
#define LOQUOINCOMINGCLIENT_H

#include <loquo_export.h>

#include "loquologgable.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

class QDomElement;
class QSslSocket;
class LoquoIncomingClientPrivate;
class LoquoNonza;
class LoquoPasswordChecker;

class LOQUO_EXPORT LoquoIncomingClient : public LoquoLoggable
{
    Q_OBJECT
public:
    LoquoIncomingClient(QSslSocket *socket, const QString &domain, QObject *parent = nullptr);
    ~LoquoIncomingClient() override;

    bool isConnected() const;
    QString jid() const;

    void setInactivityTimeout(int seconds);
    void setPasswordChecker(LoquoPasswordChecker *checker);

    // Whether DIGEST-MD5 may be offered and used on a stream without TLS; off by default. PLAIN
    // is never offered or accepted without TLS.
    bool isInsecureDigestMd5Allowed() const;
    void setInsecureDigestMd5Allowed(bool allowed);

    bool sendPacket(const LoquoNonza &packet);
    void disconnectFromHost();

public Q_SLOTS:
    bool sendData(const QByteArray &data);

Q_SIGNALS:
    void elementReceived(const QDomElement &element);
    void connected();
    void disconnected();

private Q_SLOTS:
    void onDigestReply();
    void onPasswordReply();
    void onSocketDisconnected();
    void onTimeout();

private:
    friend class LoquoIncomingClientPrivate;
    Q_DISABLE_COPY_MOVE(LoquoIncomingClient)
    const std::unique_ptr<LoquoIncomingClientPrivate> d;
};

#endif // LOQUOINCOMINGCLIENT_H
