// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquopasswordchecker.h"

#include "loquocrypto_p.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QTimer>

class LoquoPasswordRequestPrivate : public QSharedData
{
public:
    QString domain;
    QString password;
    QString username;
};

/*!
    \class LoquoPasswordRequest
    \brief One question of the server to its password checker: the account (user name and
    domain) and, for a password check, the password the client gave.
*/

LoquoPasswordRequest::LoquoPasswordRequest()
    : d(new LoquoPasswordRequestPrivate)
{
}

LoquoPasswordRequest::LoquoPasswordRequest(const LoquoPasswordRequest &) = default;
LoquoPasswordRequest::LoquoPasswordRequest(LoquoPasswordRequest &&) noexcept = default;
LoquoPasswordRequest &LoquoPasswordRequest::operator=(const LoquoPasswordRequest &) = default;
LoquoPasswordRequest &LoquoPasswordRequest::operator=(LoquoPasswordRequest &&) noexcept = default;
LoquoPasswordRequest::~LoquoPasswordRequest() = default;

QString LoquoPasswordRequest::domain() const
{
    return d->domain;
}

void LoquoPasswordRequest::setDomain(const QString &domain)
{
    d->domain = domain;
}

QString LoquoPasswordRequest::password() const
{
    return d->password;
}

void LoquoPasswordRequest::setPassword(const QString &password)
{
    d->password = password;
}

QString LoquoPasswordRequest::username() const
{
    return d->username;
}

void LoquoPasswordRequest::setUsername(const QString &username)
{
    d->username = username;
}

class LoquoPasswordReplyPrivate
{
public:
    QByteArray digest;
    QString password;
    LoquoPasswordReply::Error error = LoquoPasswordReply::Error::NoError;
    bool finished = false;
};

/*!
    \class LoquoPasswordReply
    \brief The answer of a password checker, which may finish later.

    A reply must not finish inside the checker call that returns it: the server connects to
    finished() only after that call. Use finishLater() or finish it from a later event.
*/

LoquoPasswordReply::LoquoPasswordReply(QObject *parent)
    : QObject(parent),
      d(std::make_unique<LoquoPasswordReplyPrivate>())
{
}

LoquoPasswordReply::~LoquoPasswordReply() = default;

/*!
    The password digest for DIGEST-MD5: MD5 of user name, ":", domain, ":" and password.
*/
QByteArray LoquoPasswordReply::digest() const
{
    return d->digest;
}

void LoquoPasswordReply::setDigest(const QByteArray &digest)
{
    d->digest = digest;
}

QString LoquoPasswordReply::password() const
{
    return d->password;
}

void LoquoPasswordReply::setPassword(const QString &password)
{
    d->password = password;
}

LoquoPasswordReply::Error LoquoPasswordReply::error() const
{
    return d->error;
}

void LoquoPasswordReply::setError(Error error)
{
    d->error = error;
}

bool LoquoPasswordReply::isFinished() const
{
    return d->finished;
}

/*!
    Marks the reply finished and emits finished().
*/
void LoquoPasswordReply::finish()
{
    d->finished = true;
    Q_EMIT finished();
}

/*!
    Finishes the reply on the next turn of its thread's event loop; nothing happens when the
    reply is destroyed before.
*/
void LoquoPasswordReply::finishLater()
{
    QTimer::singleShot(0, this, &LoquoPasswordReply::finish);
}

/*!
    \class LoquoPasswordChecker
    \brief The interface through which the server asks the application about passwords.

    Override getPassword() (and hasGetPassword(), which makes the server offer DIGEST-MD5 too),
    or override checkPassword() and getDigest() to answer asynchronously. The checker belongs to
    the application and must outlive the server.
*/

/*!
    Checks the password of \a request against the one getPassword() returns. Returns a new reply
    without parent that finishes on the next turn of the event loop.
*/
LoquoPasswordReply *LoquoPasswordChecker::checkPassword(const LoquoPasswordRequest &request)
{
    return replyWithPassword(request, [&request](LoquoPasswordReply *reply, const QString &stored) {
        // Compare fixed-size digests in constant time, so neither the content nor the length of
        // the stored password shows in the time an answer takes.
        const auto given = QCryptographicHash::hash(request.password().toUtf8(), QCryptographicHash::Sha256);
        const auto expected = QCryptographicHash::hash(stored.toUtf8(), QCryptographicHash::Sha256);
        if (!Loquo::Private::Crypto::constantTimeEquals(given, expected))
            reply->setError(LoquoPasswordReply::Error::AuthorizationError);
    });
}

/*!
    Computes the DIGEST-MD5 password digest of \a request from the password getPassword()
    returns. Returns a new reply without parent that finishes on the next turn of the event loop.
*/
LoquoPasswordReply *LoquoPasswordChecker::getDigest(const LoquoPasswordRequest &request)
{
    return replyWithPassword(request, [&request](LoquoPasswordReply *reply, const QString &stored) {
        const QString text = request.username() + u':' + request.domain() + u':' + stored;
        reply->setDigest(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5));
    });
}

// A new reply that finishes on the next turn: with the error of getPassword(), or with what
// fill() makes of the stored password.
LoquoPasswordReply *LoquoPasswordChecker::replyWithPassword(
    const LoquoPasswordRequest &request, const std::function<void(LoquoPasswordReply *, const QString &)> &fill)
{
    auto *reply = new LoquoPasswordReply;
    QString stored;
    const auto error = getPassword(request, stored);
    if (error != LoquoPasswordReply::Error::NoError)
        reply->setError(error);
    else
        fill(reply, stored);
    reply->finishLater();
    return reply;
}

/*!
    Whether getPassword() can return passwords; false by default.
*/
bool LoquoPasswordChecker::hasGetPassword() const
{
    return false;
}

/*!
    Stores the password of the account of \a request in \a password. The default answers
    TemporaryError and leaves \a password untouched.
*/
LoquoPasswordReply::Error LoquoPasswordChecker::getPassword(const LoquoPasswordRequest &, QString &)
{
    return LoquoPasswordReply::Error::TemporaryError;
}
