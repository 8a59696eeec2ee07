// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSASLSERVER_P_H
#define LOQUOSASLSERVER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include "loquologgable.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

class LoquoSaslServerPrivate;

// Server side of one SASL mechanism. It never checks passwords itself: on InputNeeded the
// owner checks username() and password() (PLAIN) or supplies the stored digest (DIGEST-MD5) and
// calls respond() again with the same request.
class LOQUO_AUTOTEST_EXPORT LoquoSaslServer : public LoquoLoggable
{
    Q_OBJECT
public:
    enum Response {
        Challenge = 0,
        Succeeded = 1,
        Failed = 2,
        InputNeeded = 3,
    };
    Q_ENUM(Response)

    explicit LoquoSaslServer(QObject *parent = nullptr);
    ~LoquoSaslServer() override;

    // "PLAIN", "DIGEST-MD5" or "ANONYMOUS"; null for any other name.
    static std::unique_ptr<LoquoSaslServer> create(const QString &mechanism, QObject *parent = nullptr);

    QString username() const;
    void setUsername(const QString &username);

    QString password() const;
    void setPassword(const QString &password);

    // The raw MD5 of user name ":" realm ":" password.
    QByteArray passwordDigest() const;
    void setPasswordDigest(const QByteArray &digest);

    // The realm offered in the DIGEST-MD5 challenge: the server's domain. A DIGEST-MD5 response
    // counts only for this realm and the digest-uri "xmpp/" + realm.
    QString realm() const;
    void setRealm(const QString &realm);

    virtual QString mechanism() const = 0;
    virtual Response respond(const QByteArray &request, QByteArray &response) = 0;

protected:
    void warning(const QString &message);

private:
    const std::unique_ptr<LoquoSaslServerPrivate> d;
};

class LOQUO_AUTOTEST_EXPORT LoquoSaslServerAnonymous : public LoquoSaslServer
{
    Q_OBJECT
public:
    explicit LoquoSaslServerAnonymous(QObject *parent = nullptr);

    QString mechanism() const override;
    Response respond(const QByteArray &request, QByteArray &response) override;

private:
    int m_step = 0;
};

class LOQUO_AUTOTEST_EXPORT LoquoSaslServerPlain : public LoquoSaslServer
{
    Q_OBJECT
public:
    explicit LoquoSaslServerPlain(QObject *parent = nullptr);

    QString mechanism() const override;
    Response respond(const QByteArray &request, QByteArray &response) override;

private:
    int m_step = 0;
};

class LOQUO_AUTOTEST_EXPORT LoquoSaslServerDigestMd5 : public LoquoSaslServer
{
    Q_OBJECT
public:
    explicit LoquoSaslServerDigestMd5(QObject *parent = nullptr);

    QString mechanism() const override;
    Response respond(const QByteArray &request, QByteArray &response) override;

private:
    QByteArray m_cnonce;
    QByteArray m_nc;
    QByteArray m_nonce;
    QByteArray m_secret;
    int m_step = 0;
};

#endif // LOQUOSASLSERVER_P_H
