// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCONFIGURATION_H
#define LOQUOCONFIGURATION_H

#include <loquo_export.h>

#include "loquocredentials.h"
#include "loquosasl2useragent.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QSslCertificate>

#include <optional>

// Value type for the address, security, login and keep-alive settings of a connection. Its state
// sits behind one shared pointer, so copies share a record until one of them is written and
// detaches. User, domain and resource are stored apart: setJid() splits a JID into them and jid()
// joins them again. The password and token accessors go through credentialData() into the nested
// LoquoCredentials.
class QDebug;
class LoquoConfigurationPrivate;

namespace Loquo::Private {
struct Credentials;
}

class LOQUO_EXPORT LoquoConfiguration
{
    // Gives the class a meta-object without QObject, which Q_ENUM needs to register the enums;
    // QDebug can then print a security mode by name.
    Q_GADGET
public:
    enum StreamSecurityMode {
        TlsWhenOffered = 0,
        TlsDisabled = 1,
        TlsRequired = 2,
        DirectTls = 3,
    };
    Q_ENUM(StreamSecurityMode)

    enum NonSASLAuthMechanism {
        IqAuthPlain = 0,
        IqAuthDigest = 1,
    };
    Q_ENUM(NonSASLAuthMechanism)

    LoquoConfiguration();
    // Copy, move and destruction are defined in the source file because QSharedDataPointer needs
    // the complete LoquoConfigurationPrivate to clone or delete it.
    LoquoConfiguration(const LoquoConfiguration &other);
    // The moved-from object has no private data left: assign to it before calling a getter or
    // setter again.
    LoquoConfiguration(LoquoConfiguration &&other) noexcept;
    LoquoConfiguration &operator=(const LoquoConfiguration &other);
    LoquoConfiguration &operator=(LoquoConfiguration &&other) noexcept;
    ~LoquoConfiguration();

    void swap(LoquoConfiguration &other) noexcept { d.swap(other.d); }

    QString host() const;
    void setHost(const QString &host);

    int port() const;
    void setPort(int port);
    // 5222 passes through unchanged, while 70000 and -1 both give 0, so a caller cannot tell an
    // out-of-range port from a configured 0.
    quint16 port16() const;

    QString user() const;
    void setUser(const QString &user);

    QString domain() const;
    void setDomain(const QString &domain);

    QString resource() const;
    void setResource(const QString &resource);

    QString resourcePrefix() const;
    void setResourcePrefix(const QString &resourcePrefix);

    QString jid() const;
    // User and domain are replaced even by empty parts, but the resource survives a bare JID:
    // a@b/phone followed by a@b leaves "phone" in place.
    void setJid(const QString &jid);
    QString jidBare() const;

    LoquoCredentials credentials() const;
    void setCredentials(const LoquoCredentials &credentials);
    const Loquo::Private::Credentials &credentialData() const;
    // Non-const access detaches both this object and its nested credentials, so a token stored
    // here does not appear in copies made earlier. Fetch the reference again after copying the
    // configuration, since a kept one would write into the record the copy shares.
    Loquo::Private::Credentials &credentialData();

    QString password() const;
    void setPassword(const QString &password);

    QString facebookAccessToken() const;
    void setFacebookAccessToken(const QString &accessToken);

    QString facebookAppId() const;
    void setFacebookAppId(const QString &appId);

    QString googleAccessToken() const;
    void setGoogleAccessToken(const QString &accessToken);

    QString windowsLiveAccessToken() const;
    void setWindowsLiveAccessToken(const QString &accessToken);

    bool autoAcceptSubscriptions() const;
    void setAutoAcceptSubscriptions(bool autoAccept);

    int keepAliveInterval() const;
    void setKeepAliveInterval(int secs);

    int keepAliveTimeout() const;
    void setKeepAliveTimeout(int secs);

    bool autoReconnectionEnabled() const;
    void setAutoReconnectionEnabled(bool enabled);

    bool useSasl2Authentication() const;
    void setUseSasl2Authentication(bool enabled);

    bool useFastTokenAuthentication() const;
    void setUseFastTokenAuthentication(bool enabled);

    bool useSASLAuthentication() const;
    void setUseSASLAuthentication(bool enabled);

    bool useNonSASLAuthentication() const;
    void setUseNonSASLAuthentication(bool enabled);

    bool ignoreSslErrors() const;
    void setIgnoreSslErrors(bool ignore);

    StreamSecurityMode streamSecurityMode() const;
    void setStreamSecurityMode(StreamSecurityMode mode);

    NonSASLAuthMechanism nonSASLAuthMechanism() const;
    void setNonSASLAuthMechanism(NonSASLAuthMechanism mechanism);

    QString saslAuthMechanism() const;
    void setSaslAuthMechanism(const QString &mechanism);

    QList<QString> disabledSaslMechanisms() const;
    // Replaces the whole list, so the default "PLAIN" entry is dropped unless the new list names
    // it; addDisabledSaslMechanism() keeps what is there.
    void setDisabledSaslMechanisms(const QList<QString> &mechanisms);
    void addDisabledSaslMechanism(const QString &mechanism);

    std::optional<LoquoSasl2UserAgent> sasl2UserAgent() const;
    void setSasl2UserAgent(const std::optional<LoquoSasl2UserAgent> &userAgent);

    QNetworkProxy networkProxy() const;
    void setNetworkProxy(const QNetworkProxy &proxy);

    QList<QSslCertificate> caCertificates() const;
    void setCaCertificates(const QList<QSslCertificate> &caCertificates);

private:
    QSharedDataPointer<LoquoConfigurationPrivate> d;
};

// Relies on the member swap() and lets Qt containers relocate objects by moving their bytes.
Q_DECLARE_SHARED(LoquoConfiguration)

LOQUO_EXPORT QDebug operator<<(QDebug debug, const LoquoConfiguration &configuration);

#endif // LOQUOCONFIGURATION_H
