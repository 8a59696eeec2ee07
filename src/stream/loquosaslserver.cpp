// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosaslserver_p.h"

#include "loquologger.h"
#include "loquosaslclient_p.h"

using namespace Qt::StringLiterals;

// Runs the server side of a PLAIN, DIGEST-MD5 or ANONYMOUS login. The owner gets an object from
// create(), sets the realm if DIGEST-MD5 is used, and passes client messages to respond(), which
// fills in the reply and says how to go on. This class holds the credentials through which the
// mechanism and its owner exchange data. The step counters only move forward, so an object serves
// one login.
class LoquoSaslServerPrivate
{
public:
    QString username;
    QString password;
    // Used by DIGEST-MD5 only while the password is empty.
    QByteArray passwordDigest;
    QString realm;
};

LoquoSaslServer::LoquoSaslServer(QObject *parent)
    : LoquoLoggable(parent),
      d(std::make_unique<LoquoSaslServerPrivate>())
{
}

LoquoSaslServer::~LoquoSaslServer() = default;

std::unique_ptr<LoquoSaslServer> LoquoSaslServer::create(const QString &mechanism, QObject *parent)
{
    // The comparison is exact and case-sensitive, so "plain" gives null.
    if (mechanism == u"PLAIN")
        return std::make_unique<LoquoSaslServerPlain>(parent);
    if (mechanism == u"DIGEST-MD5")
        return std::make_unique<LoquoSaslServerDigestMd5>(parent);
    if (mechanism == u"ANONYMOUS")
        return std::make_unique<LoquoSaslServerAnonymous>(parent);
    return nullptr;
}

QString LoquoSaslServer::username() const
{
    return d->username;
}

void LoquoSaslServer::setUsername(const QString &username)
{
    d->username = username;
}

QString LoquoSaslServer::password() const
{
    return d->password;
}

void LoquoSaslServer::setPassword(const QString &password)
{
    d->password = password;
}

QByteArray LoquoSaslServer::passwordDigest() const
{
    return d->passwordDigest;
}

void LoquoSaslServer::setPasswordDigest(const QByteArray &digest)
{
    d->passwordDigest = digest;
}

QString LoquoSaslServer::realm() const
{
    return d->realm;
}

void LoquoSaslServer::setRealm(const QString &realm)
{
    d->realm = realm;
}

void LoquoSaslServer::warning(const QString &message)
{
    Q_EMIT logMessage(LoquoLogger::WarningMessage, message);
}

//
// ANONYMOUS
//

LoquoSaslServerAnonymous::LoquoSaslServerAnonymous(QObject *parent)
    : LoquoSaslServer(parent)
{
}

QString LoquoSaslServerAnonymous::mechanism() const
{
    return u"ANONYMOUS"_s;
}

LoquoSaslServer::Response LoquoSaslServerAnonymous::respond(const QByteArray &, QByteArray &response)
{
    // The first call succeeds whatever the request holds, and no user name is set; a second call
    // fails.
    if (m_step == 0) {
        m_step++;
        response.clear();
        return Succeeded;
    }
    warning(u"LoquoSaslServerAnonymous : Invalid step"_s);
    return Failed;
}

//
// PLAIN
//

LoquoSaslServerPlain::LoquoSaslServerPlain(QObject *parent)
    : LoquoSaslServer(parent)
{
}

QString LoquoSaslServerPlain::mechanism() const
{
    return u"PLAIN"_s;
}

LoquoSaslServer::Response LoquoSaslServerPlain::respond(const QByteArray &request, QByteArray &response)
{
    if (m_step != 0) {
        warning(u"LoquoSaslServerPlain : Invalid step"_s);
        return Failed;
    }
    // The step stays at 0, so the next call can still deliver the credentials.
    if (request.isEmpty()) {
        // Ask the client for its credentials.
        response.clear();
        return Challenge;
    }
    // The message is authorisation identity, user name and password, separated by NUL bytes:
    // "\0juliet\0secret" splits into "", "juliet" and "secret". A NUL inside the password makes a
    // fourth part and is refused.
    const auto parts = request.split('\0');
    if (parts.size() != 3) {
        warning(u"LoquoSaslServerPlain : Invalid input"_s);
        return Failed;
    }
    // The authorisation identity (the first part) is ignored: a login is always for its own user.
    setUsername(QString::fromUtf8(parts[1]));
    setPassword(QString::fromUtf8(parts[2]));
    // The credentials are now with the owner, who decides the login; any further respond() call on
    // this object fails as an invalid step.
    m_step++;
    response.clear();
    return InputNeeded;
}

//
// DIGEST-MD5
//

LoquoSaslServerDigestMd5::LoquoSaslServerDigestMd5(QObject *parent)
    : LoquoSaslServer(parent),
      m_nonce(LoquoSaslDigestMd5::freshNonce())
{
}

QString LoquoSaslServerDigestMd5::mechanism() const
{
    return u"DIGEST-MD5"_s;
}

LoquoSaslServer::Response LoquoSaslServerDigestMd5::respond(const QByteArray &request, QByteArray &response)
{
    switch (m_step) {
    // The server speaks first, so the request is ignored. The realm must be set before this call
    // and stay unchanged, because the next step compares the client's answer with it.
    case 0: {
        QMap<QByteArray, QByteArray> output;
        // The nonce was made in the constructor and stays the same, so the next step hashes over
        // the value sent here.
        output["nonce"] = m_nonce;
        if (!realm().isEmpty())
            output["realm"] = realm().toUtf8();
        output["qop"] = "auth";
        output["charset"] = "utf-8";
        output["algorithm"] = "md5-sess";
        m_step++;
        response = LoquoSaslDigestMd5::serializeMessage(output);
        return Challenge;
    }
    case 1: {
        const auto input = LoquoSaslDigestMd5::parseMessage(request);
        const auto requestRealm = input.value("realm");
        const auto digestUri = input.value("digest-uri");

        // A missing key reads as an empty value, so a response without "qop" is refused too.
        if (input.value("qop") != "auth") {
            warning(u"LoquoSaslServerDigestMd5 : Invalid quality of protection"_s);
            return Failed;
        }
        // The response must be for this service and the realm offered, or it could be replayed
        // from a login to another service that shares the password.
        if (digestUri != "xmpp/" + realm().toUtf8()) {
            warning(u"LoquoSaslServerDigestMd5 : Invalid digest-uri"_s);
            return Failed;
        }
        if (requestRealm != realm().toUtf8()) {
            warning(u"LoquoSaslServerDigestMd5 : Invalid realm"_s);
            return Failed;
        }

        // Set before the credentials are looked at, so that on InputNeeded the owner knows whose
        // password or digest to supply.
        setUsername(QString::fromUtf8(input.value("username")));
        // The step stays at 1, so the repeated request runs through the checks above again and
        // then goes on.
        if (password().isEmpty() && passwordDigest().isEmpty())
            return InputNeeded;

        m_nc = input.value("nc");
        m_cnonce = input.value("cnonce");
        // A password takes precedence over a stored digest if both are set.
        m_secret = password().isEmpty() ? passwordDigest()
                                        : LoquoSaslDigestMd5::secret(username(), requestRealm, password());

        // The same calculation as the client's, over the server's own nonce; only someone with the
        // secret can match it.
        if (input.value("response")
            != LoquoSaslDigestMd5::calculateDigest("AUTHENTICATE", digestUri, m_secret, m_nonce, m_cnonce, m_nc))
            return Failed;

        QMap<QByteArray, QByteArray> output;
        // The empty method in place of "AUTHENTICATE" makes this value differ from the client's.
        // It proves to the client that the server knows the secret as well.
        output["rspauth"] = LoquoSaslDigestMd5::calculateDigest(QByteArray(), digestUri, m_secret, m_nonce, m_cnonce, m_nc);
        m_step++;
        response = LoquoSaslDigestMd5::serializeMessage(output);
        return Challenge;
    }
    // The proof went out as a challenge, so success waits for the client's next message, whose
    // content is not examined.
    case 2:
        m_step++;
        response.clear();
        return Succeeded;
    default:
        warning(u"LoquoSaslServerDigestMd5 : Invalid step"_s);
        return Failed;
    }
}
