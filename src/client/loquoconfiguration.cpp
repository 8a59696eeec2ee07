// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoconfiguration.h"

#include "loquocredentials_p.h"
#include "loquoutils.h"

#include <QtCore/QDebug>

using namespace Qt::StringLiterals;

class LoquoConfigurationPrivate : public QSharedData
{
public:
    QString host;
    int port = 5222;
    QString user;
    QString domain;
    QString resource = u"Loquo"_s;
    QString resourcePrefix;
    LoquoCredentials credentials;
    bool autoAcceptSubscriptions = false;
    int keepAliveInterval = 60;
    int keepAliveTimeout = 20;
    bool autoReconnectionEnabled = true;
    bool useSasl2Authentication = true;
    bool useFastTokenAuthentication = true;
    bool useSASLAuthentication = true;
    bool useNonSASLAuthentication = true;
    bool ignoreSslErrors = false;
    LoquoConfiguration::StreamSecurityMode streamSecurityMode = LoquoConfiguration::TlsWhenOffered;
    LoquoConfiguration::NonSASLAuthMechanism nonSASLAuthMechanism = LoquoConfiguration::IqAuthDigest;
    QString saslAuthMechanism;
    QList<QString> disabledSaslMechanisms { u"PLAIN"_s };
    std::optional<LoquoSasl2UserAgent> sasl2UserAgent;
    QNetworkProxy networkProxy;
    QList<QSslCertificate> caCertificates;};

/*!
    \class LoquoConfiguration

    Everything a LoquoClient needs to reach and log in to an account: the account JID, the
    credentials, the server address (or none, to look up the domain's service records), the
    security options and the authentication methods allowed. The client keeps its own copy inside
    its connection; LoquoClient::configuration() exposes it.
*/

/*!
    \enum LoquoConfiguration::StreamSecurityMode

    \value TlsWhenOffered Upgrade with STARTTLS when the server offers it and TLS is available.
    \value TlsDisabled Never upgrade the stream.
    \value TlsRequired Fail the connection when it cannot be encrypted.
    \value DirectTls Connect with TLS from the first byte.
*/

/*!
    \enum LoquoConfiguration::NonSASLAuthMechanism

    \value IqAuthPlain Send the password itself.
    \value IqAuthDigest Send the SHA-1 digest of the stream id and the password.
*/

/*!
    Constructs the default configuration: port 5222, resource "Loquo", keep-alive every 60 seconds
    with a timeout of 20 seconds, automatic reconnection, SASL 2, FAST, SASL and jabber:iq:auth
    allowed, TLS when offered, TLS errors not ignored and PLAIN disabled.
*/
LoquoConfiguration::LoquoConfiguration()
    : d(new LoquoConfigurationPrivate)
{
}

LoquoConfiguration::LoquoConfiguration(const LoquoConfiguration &) = default;
LoquoConfiguration::LoquoConfiguration(LoquoConfiguration &&) noexcept = default;
LoquoConfiguration &LoquoConfiguration::operator=(const LoquoConfiguration &) = default;
LoquoConfiguration &LoquoConfiguration::operator=(LoquoConfiguration &&) noexcept = default;
LoquoConfiguration::~LoquoConfiguration() = default;

/*!
    Returns the host name or address to connect to; empty lets the domain's service records decide.
*/
QString LoquoConfiguration::host() const
{
    return d->host;
}

/*!
    Sets the host name or address to connect to to \a host.
*/
void LoquoConfiguration::setHost(const QString &host)
{
    d->host = host;
}

/*!
    Returns the port used with host().
*/
int LoquoConfiguration::port() const
{
    return d->port;
}

/*!
    Sets the port used with host() to \a port.
*/
void LoquoConfiguration::setPort(int port)
{
    d->port = port;
}

/*!
    Returns the local part of the account JID.
*/
QString LoquoConfiguration::user() const
{
    return d->user;
}

/*!
    Sets the local part of the account JID to \a user.
*/
void LoquoConfiguration::setUser(const QString &user)
{
    d->user = user;
}

/*!
    Returns the domain of the account; it is also the name the server's certificate must carry.
*/
QString LoquoConfiguration::domain() const
{
    return d->domain;
}

/*!
    Sets the domain of the account to \a domain.
*/
void LoquoConfiguration::setDomain(const QString &domain)
{
    d->domain = domain;
}

/*!
    Returns the resource to bind; "Loquo" by default.
*/
QString LoquoConfiguration::resource() const
{
    return d->resource;
}

/*!
    Sets the resource to bind to \a resource.
*/
void LoquoConfiguration::setResource(const QString &resource)
{
    d->resource = resource;
}

/*!
    Returns the tag of a Bind 2 request, from which the server makes the resource.
*/
QString LoquoConfiguration::resourcePrefix() const
{
    return d->resourcePrefix;
}

/*!
    Sets the tag of a Bind 2 request, from which the server makes the resource to \a resourcePrefix.
*/
void LoquoConfiguration::setResourcePrefix(const QString &resourcePrefix)
{
    d->resourcePrefix = resourcePrefix;
}

/*!
    Returns whether the roster manager accepts presence subscription requests by itself.
*/
bool LoquoConfiguration::autoAcceptSubscriptions() const
{
    return d->autoAcceptSubscriptions;
}

/*!
    Sets whether the roster manager accepts presence subscription requests by itself to \a autoAccept.
*/
void LoquoConfiguration::setAutoAcceptSubscriptions(bool autoAccept)
{
    d->autoAcceptSubscriptions = autoAccept;
}

/*!
    Returns the seconds between two keep-alive pings.
*/
int LoquoConfiguration::keepAliveInterval() const
{
    return d->keepAliveInterval;
}

/*!
    Sets the seconds between two keep-alive pings to \a secs.
*/
void LoquoConfiguration::setKeepAliveInterval(int secs)
{
    d->keepAliveInterval = secs;
}

/*!
    Returns the seconds the server has to answer a keep-alive ping.
*/
int LoquoConfiguration::keepAliveTimeout() const
{
    return d->keepAliveTimeout;
}

/*!
    Sets the seconds the server has to answer a keep-alive ping to \a secs.
*/
void LoquoConfiguration::setKeepAliveTimeout(int secs)
{
    d->keepAliveTimeout = secs;
}

/*!
    Returns whether the client reconnects after a socket error or a keep-alive timeout.
*/
bool LoquoConfiguration::autoReconnectionEnabled() const
{
    return d->autoReconnectionEnabled;
}

/*!
    Sets whether the client reconnects after a socket error or a keep-alive timeout to \a enabled.
*/
void LoquoConfiguration::setAutoReconnectionEnabled(bool enabled)
{
    d->autoReconnectionEnabled = enabled;
}

/*!
    Returns whether SASL 2 is used when the server offers it.
*/
bool LoquoConfiguration::useSasl2Authentication() const
{
    return d->useSasl2Authentication;
}

/*!
    Sets whether SASL 2 is used when the server offers it to \a enabled.
*/
void LoquoConfiguration::setUseSasl2Authentication(bool enabled)
{
    d->useSasl2Authentication = enabled;
}

/*!
    Returns whether FAST tokens are requested and used.
*/
bool LoquoConfiguration::useFastTokenAuthentication() const
{
    return d->useFastTokenAuthentication;
}

/*!
    Sets whether FAST tokens are requested and used to \a enabled.
*/
void LoquoConfiguration::setUseFastTokenAuthentication(bool enabled)
{
    d->useFastTokenAuthentication = enabled;
}

/*!
    Returns whether SASL is used when the server offers it.
*/
bool LoquoConfiguration::useSASLAuthentication() const
{
    return d->useSASLAuthentication;
}

/*!
    Sets whether SASL is used when the server offers it to \a enabled.
*/
void LoquoConfiguration::setUseSASLAuthentication(bool enabled)
{
    d->useSASLAuthentication = enabled;
}

/*!
    Returns whether jabber:iq:auth is used when the server offers it.
*/
bool LoquoConfiguration::useNonSASLAuthentication() const
{
    return d->useNonSASLAuthentication;
}

/*!
    Sets whether jabber:iq:auth is used when the server offers it to \a enabled.
*/
void LoquoConfiguration::setUseNonSASLAuthentication(bool enabled)
{
    d->useNonSASLAuthentication = enabled;
}

/*!
    Returns whether TLS certificate errors are ignored; leave this off outside tests.
*/
bool LoquoConfiguration::ignoreSslErrors() const
{
    return d->ignoreSslErrors;
}

/*!
    Sets whether TLS certificate errors are ignored to \a ignore.
*/
void LoquoConfiguration::setIgnoreSslErrors(bool ignore)
{
    d->ignoreSslErrors = ignore;
}

/*!
    Returns how the stream is encrypted.
*/
LoquoConfiguration::StreamSecurityMode LoquoConfiguration::streamSecurityMode() const
{
    return d->streamSecurityMode;
}

/*!
    Sets how the stream is encrypted to \a mode.
*/
void LoquoConfiguration::setStreamSecurityMode(StreamSecurityMode mode)
{
    d->streamSecurityMode = mode;
}

/*!
    Returns the preferred jabber:iq:auth method; digest is preferred when the server offers both.
*/
LoquoConfiguration::NonSASLAuthMechanism LoquoConfiguration::nonSASLAuthMechanism() const
{
    return d->nonSASLAuthMechanism;
}

/*!
    Sets the preferred jabber:iq:auth method to \a mechanism.
*/
void LoquoConfiguration::setNonSASLAuthMechanism(NonSASLAuthMechanism mechanism)
{
    d->nonSASLAuthMechanism = mechanism;
}

/*!
    Returns the preferred SASL mechanism; empty for no preference.
*/
QString LoquoConfiguration::saslAuthMechanism() const
{
    return d->saslAuthMechanism;
}

/*!
    Sets the preferred SASL mechanism to \a mechanism.
*/
void LoquoConfiguration::setSaslAuthMechanism(const QString &mechanism)
{
    d->saslAuthMechanism = mechanism;
}

/*!
    Returns the SASL mechanisms that are never used; ["PLAIN"] by default.
*/
QList<QString> LoquoConfiguration::disabledSaslMechanisms() const
{
    return d->disabledSaslMechanisms;
}

/*!
    Sets the SASL mechanisms that are never used to \a mechanisms.
*/
void LoquoConfiguration::setDisabledSaslMechanisms(const QList<QString> &mechanisms)
{
    d->disabledSaslMechanisms = mechanisms;
}

/*!
    Returns the user agent announced with SASL 2; needed for FAST tokens.
*/
std::optional<LoquoSasl2UserAgent> LoquoConfiguration::sasl2UserAgent() const
{
    return d->sasl2UserAgent;
}

/*!
    Sets the user agent announced with SASL 2 to \a userAgent.
*/
void LoquoConfiguration::setSasl2UserAgent(const std::optional<LoquoSasl2UserAgent> &userAgent)
{
    d->sasl2UserAgent = userAgent;
}

/*!
    Returns the proxy the socket connects through.
*/
QNetworkProxy LoquoConfiguration::networkProxy() const
{
    return d->networkProxy;
}

/*!
    Sets the proxy the socket connects through to \a proxy.
*/
void LoquoConfiguration::setNetworkProxy(const QNetworkProxy &proxy)
{
    d->networkProxy = proxy;
}

/*!
    Returns the CA certificates the server's certificate is checked against; empty uses the system's.
*/
QList<QSslCertificate> LoquoConfiguration::caCertificates() const
{
    return d->caCertificates;
}

/*!
    Sets the CA certificates the server's certificate is checked against to \a caCertificates.
*/
void LoquoConfiguration::setCaCertificates(const QList<QSslCertificate> &caCertificates)
{
    d->caCertificates = caCertificates;
}
/*!
    Returns the port as an unsigned 16-bit value, or 0 when port() lies outside 0 to 65535.
*/
quint16 LoquoConfiguration::port16() const
{
    if (d->port < 0 || d->port > 0xffff)
        return 0;
    return quint16(d->port);
}

/*!
    Sets user, domain and resource from \a jid. The resource is only replaced when the JID has one.
*/
void LoquoConfiguration::setJid(const QString &jid)
{
    d->user = LoquoUtils::jidToUser(jid);
    d->domain = LoquoUtils::jidToDomain(jid);
    const QString resource = LoquoUtils::jidToResource(jid);
    if (!resource.isEmpty())
        d->resource = resource;
}

/*!
    Returns the full JID of the account, or the domain alone when no user is set.
*/
QString LoquoConfiguration::jid() const
{
    if (d->user.isEmpty())
        return d->domain;
    return d->user + u'@' + d->domain + u'/' + d->resource;
}

/*!
    Returns the bare JID of the account, or the domain alone when no user is set.
*/
QString LoquoConfiguration::jidBare() const
{
    if (d->user.isEmpty())
        return d->domain;
    return d->user + u'@' + d->domain;
}

/*!
    Returns the credentials.
*/
LoquoCredentials LoquoConfiguration::credentials() const
{
    return d->credentials;
}

/*!
    Sets the credentials to \a credentials, for example ones read with LoquoCredentials::fromXml().
*/
void LoquoConfiguration::setCredentials(const LoquoCredentials &credentials)
{
    d->credentials = credentials;
}

/*!
    \internal
    The credential record the authentication mechanisms read.
*/
const Loquo::Private::Credentials &LoquoConfiguration::credentialData() const
{
    return d->credentials.data();
}

/*!
    \internal
    The credential record, writable: the FAST exchange stores a new token in it.
*/
Loquo::Private::Credentials &LoquoConfiguration::credentialData()
{
    return d->credentials.data();
}

/*!
    Returns the password.
*/
QString LoquoConfiguration::password() const
{
    return credentialData().password;
}

/*!
    Sets the password to \a password.
*/
void LoquoConfiguration::setPassword(const QString &password)
{
    credentialData().password = password;
}

/*!
    Returns the access token of X-FACEBOOK-PLATFORM.
*/
QString LoquoConfiguration::facebookAccessToken() const
{
    return credentialData().facebookAccessToken;
}

/*!
    Sets the access token of X-FACEBOOK-PLATFORM to \a accessToken.
*/
void LoquoConfiguration::setFacebookAccessToken(const QString &accessToken)
{
    credentialData().facebookAccessToken = accessToken;
}

/*!
    Returns the application id of X-FACEBOOK-PLATFORM.
*/
QString LoquoConfiguration::facebookAppId() const
{
    return credentialData().facebookAppId;
}

/*!
    Sets the application id of X-FACEBOOK-PLATFORM to \a appId.
*/
void LoquoConfiguration::setFacebookAppId(const QString &appId)
{
    credentialData().facebookAppId = appId;
}

/*!
    Returns the access token of X-OAUTH2.
*/
QString LoquoConfiguration::googleAccessToken() const
{
    return credentialData().googleAccessToken;
}

/*!
    Sets the access token of X-OAUTH2 to \a accessToken.
*/
void LoquoConfiguration::setGoogleAccessToken(const QString &accessToken)
{
    credentialData().googleAccessToken = accessToken;
}

/*!
    Returns the access token of X-MESSENGER-OAUTH2.
*/
QString LoquoConfiguration::windowsLiveAccessToken() const
{
    return credentialData().windowsLiveAccessToken;
}

/*!
    Sets the access token of X-MESSENGER-OAUTH2 to \a accessToken.
*/
void LoquoConfiguration::setWindowsLiveAccessToken(const QString &accessToken)
{
    credentialData().windowsLiveAccessToken = accessToken;
}

/*!
    Appends \a mechanism to the disabled SASL mechanisms unless the list holds it already
    (compared case-sensitively).
*/
void LoquoConfiguration::addDisabledSaslMechanism(const QString &mechanism)
{
    if (!d->disabledSaslMechanisms.contains(mechanism))
        d->disabledSaslMechanisms.append(mechanism);
}

/*!
    Writes a description of \a configuration to \a debug; the credentials show only which secrets
    are set.
    \relates LoquoConfiguration
*/
QDebug operator<<(QDebug debug, const LoquoConfiguration &configuration)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "LoquoConfiguration(" << configuration.jid() << ", host " << configuration.host() << ':'
                    << configuration.port() << ", " << configuration.streamSecurityMode() << ", "
                    << configuration.credentials() << ')';
    return debug;
}
