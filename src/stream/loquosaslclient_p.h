// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSASLCLIENT_P_H
#define LOQUOSASLCLIENT_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include "loquocredentials_p.h"
#include "loquologgable.h"
#include "loquosaslmechanism_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <memory>
#include <optional>

// The DIGEST-MD5 message functions (RFC 2831) that the client and the server mechanism share.
class LOQUO_AUTOTEST_EXPORT LoquoSaslDigestMd5
{
public:
    static QMap<QByteArray, QByteArray> parseMessage(const QByteArray &message);
    static QByteArray serializeMessage(const QMap<QByteArray, QByteArray> &message);

    // Response digest with qop "auth" and md5-sess; the secret is MD5(user ":" realm ":" password).
    static QByteArray calculateDigest(const QByteArray &method, const QByteArray &digestUri, const QByteArray &secret,
                                      const QByteArray &serverNonce, const QByteArray &clientNonce,
                                      const QByteArray &nonceCount);
    static QByteArray secret(const QString &username, const QByteArray &realm, const QString &password);

    // Test hook: a fixed nonce for every DIGEST-MD5 and SCRAM object created afterwards, so that
    // published example exchanges can be replayed. An empty value restores nonces from the
    // operating system's generator. Process-wide, without a lock.
    static void setNonce(const QByteArray &nonce);

    // The nonce a new mechanism object takes: the override or 32 random bytes in base64.
    static QByteArray freshNonce();
};

// Client side of one SASL mechanism: turns each server challenge into the next response.
// One object serves one authentication attempt.
class LOQUO_AUTOTEST_EXPORT LoquoSaslClient : public LoquoLoggable
{
    Q_OBJECT
public:
    explicit LoquoSaslClient(QObject *parent = nullptr);
    ~LoquoSaslClient() override;

    // Whether the credentials allow the mechanism. ANONYMOUS is only available when no user name
    // and no credentials are configured, or when the application asked for it by name
    // (preferred), so that a configured account never silently turns into an anonymous session.
    // HT mechanisms need a stored token of that very mechanism, without channel binding.
    static bool isMechanismAvailable(const Loquo::Private::SaslMechanism &mechanism,
                                     const Loquo::Private::Credentials &credentials, QStringView username,
                                     bool preferred);

    // A new mechanism object with the given parent; never null.
    static std::unique_ptr<LoquoSaslClient> create(const Loquo::Private::SaslMechanism &mechanism,
                                                   QObject *parent = nullptr);
    // Null for a name that is not a known mechanism.
    static std::unique_ptr<LoquoSaslClient> create(const QString &mechanism, QObject *parent = nullptr);

    QString host() const;
    void setHost(const QString &host);

    QString serviceType() const;
    void setServiceType(const QString &serviceType);

    QString username() const;
    void setUsername(const QString &username);

    virtual void setCredentials(const Loquo::Private::Credentials &credentials) = 0;
    virtual Loquo::Private::SaslMechanism mechanism() const = 0;

    // The next response, or none when the exchange cannot go on. An empty challenge asks for the
    // initial response: a null array then means the mechanism sends none, an empty array that is
    // not null an empty one (written as "=").
    virtual std::optional<QByteArray> respond(const QByteArray &challenge) = 0;

    // The server reported success, with the additional data of its success element (none when
    // it carried none). Whether the login counts: a mechanism that authenticates the server checks
    // the server's proof here unless a challenge already carried it; a missing or wrong proof
    // gives false, and the login must fail.
    virtual bool acceptSuccess(const std::optional<QByteArray> &additionalData);

protected:
    void warning(const QString &message);

private:
    QString m_host;
    QString m_serviceType;
    QString m_username;
};

// A mechanism whose whole exchange is its initial response: ANONYMOUS, PLAIN, X-OAUTH2 and
// X-MESSENGER-OAUTH2. Any challenge after it ends the exchange.
class LOQUO_AUTOTEST_EXPORT LoquoSaslClientSingleResponse : public LoquoSaslClient
{
    Q_OBJECT
public:
    explicit LoquoSaslClientSingleResponse(QObject *parent = nullptr);

    std::optional<QByteArray> respond(const QByteArray &challenge) final;

protected:
    virtual QByteArray initialResponse() const = 0;

private:
    bool m_responded = false;
};

class LOQUO_AUTOTEST_EXPORT LoquoSaslClientAnonymous : public LoquoSaslClientSingleResponse
{
    Q_OBJECT
public:
    explicit LoquoSaslClientAnonymous(QObject *parent = nullptr);

    void setCredentials(const Loquo::Private::Credentials &credentials) override;
    Loquo::Private::SaslMechanism mechanism() const override;

protected:
    QByteArray initialResponse() const override;
};

class LOQUO_AUTOTEST_EXPORT LoquoSaslClientPlain : public LoquoSaslClientSingleResponse
{
    Q_OBJECT
public:
    explicit LoquoSaslClientPlain(QObject *parent = nullptr);

    void setCredentials(const Loquo::Private::Credentials &credentials) override;
    Loquo::Private::SaslMechanism mechanism() const override;

protected:
    QByteArray initialResponse() const override;

private:
    QString m_password;
};

class LOQUO_AUTOTEST_EXPORT LoquoSaslClientGoogle : public LoquoSaslClientSingleResponse
{
    Q_OBJECT
public:
    explicit LoquoSaslClientGoogle(QObject *parent = nullptr);

    void setCredentials(const Loquo::Private::Credentials &credentials) override;
    Loquo::Private::SaslMechanism mechanism() const override;

protected:
    QByteArray initialResponse() const override;

private:
    QString m_accessToken;
};

class LOQUO_AUTOTEST_EXPORT LoquoSaslClientWindowsLive : public LoquoSaslClientSingleResponse
{
    Q_OBJECT
public:
    explicit LoquoSaslClientWindowsLive(QObject *parent = nullptr);

    void setCredentials(const Loquo::Private::Credentials &credentials) override;
    Loquo::Private::SaslMechanism mechanism() const override;

protected:
    QByteArray initialResponse() const override;

private:
    QString m_accessToken;
};

class LOQUO_AUTOTEST_EXPORT LoquoSaslClientFacebook : public LoquoSaslClient
{
    Q_OBJECT
public:
    explicit LoquoSaslClientFacebook(QObject *parent = nullptr);

    void setCredentials(const Loquo::Private::Credentials &credentials) override;
    Loquo::Private::SaslMechanism mechanism() const override;
    std::optional<QByteArray> respond(const QByteArray &challenge) override;

private:
    int m_step = 0;
    QString m_accessToken;
    QString m_appId;
};

class LOQUO_AUTOTEST_EXPORT LoquoSaslClientDigestMd5 : public LoquoSaslClient
{
    Q_OBJECT
public:
    explicit LoquoSaslClientDigestMd5(QObject *parent = nullptr);

    void setCredentials(const Loquo::Private::Credentials &credentials) override;
    Loquo::Private::SaslMechanism mechanism() const override;
    std::optional<QByteArray> respond(const QByteArray &challenge) override;
    bool acceptSuccess(const std::optional<QByteArray> &additionalData) override;

private:
    bool checkResponseAuth(const QByteArray &message);

    QString m_password;
    QByteArray m_cnonce;
    QByteArray m_nc;
    QByteArray m_nonce;
    QByteArray m_secret;
    int m_step = 0;
};

class LOQUO_AUTOTEST_EXPORT LoquoSaslClientScram : public LoquoSaslClient
{
    Q_OBJECT
public:
    // Ten times the iteration counts servers use by default (4096 to 10000), while a hostile
    // server cannot stall the event loop in PBKDF2 for more than a fraction of a second.
    static constexpr int DefaultMaximumIterationCount = 100'000;

    explicit LoquoSaslClientScram(Loquo::Private::SaslScramMechanism mechanism, QObject *parent = nullptr);

    void setCredentials(const Loquo::Private::Credentials &credentials) override;
    Loquo::Private::SaslMechanism mechanism() const override;
    std::optional<QByteArray> respond(const QByteArray &challenge) override;
    bool acceptSuccess(const std::optional<QByteArray> &additionalData) override;

    // The highest iteration count of the server-first-message that the client goes along with.
    int maximumIterationCount() const;
    void setMaximumIterationCount(int count);

private:
    bool checkServerFinal(const QByteArray &message);

    Loquo::Private::SaslScramMechanism m_mechanism;
    int m_step = 0;
    QString m_password;
    int m_dklen;
    int m_maximumIterationCount = DefaultMaximumIterationCount;
    QByteArray m_gs2Header;
    QByteArray m_clientFirstMessageBare;
    QByteArray m_serverSignature;
    QByteArray m_nonce;
    bool m_serverVerified = false;
};

class LOQUO_AUTOTEST_EXPORT LoquoSaslClientHt : public LoquoSaslClient
{
    Q_OBJECT
public:
    explicit LoquoSaslClientHt(Loquo::Private::SaslHtMechanism mechanism, QObject *parent = nullptr);

    void setCredentials(const Loquo::Private::Credentials &credentials) override;
    Loquo::Private::SaslMechanism mechanism() const override;
    std::optional<QByteArray> respond(const QByteArray &challenge) override;
    bool acceptSuccess(const std::optional<QByteArray> &additionalData) override;

private:
    QByteArray hashedToken(QByteArrayView label) const;

    std::optional<Loquo::Private::HtToken> m_token;
    Loquo::Private::SaslHtMechanism m_mechanism;
    bool m_responded = false;
};

#endif // LOQUOSASLCLIENT_P_H
