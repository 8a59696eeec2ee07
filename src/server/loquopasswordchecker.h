// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOPASSWORDCHECKER_H
#define LOQUOPASSWORDCHECKER_H

#include <loquo_export.h>

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>

// Carries password questions from the server to application code and the answers back through the
// event loop. A request goes into the checker, whose default methods look up the stored password,
// put an error or a digest into a new reply and schedule its finish. Whoever receives the reply
// reads its result once finished() fires.
class LoquoPasswordReplyPrivate;
class LoquoPasswordRequestPrivate;

class LOQUO_EXPORT LoquoPasswordRequest
{
public:
    LoquoPasswordRequest();
    LoquoPasswordRequest(const LoquoPasswordRequest &other);
    LoquoPasswordRequest(LoquoPasswordRequest &&other) noexcept;
    LoquoPasswordRequest &operator=(const LoquoPasswordRequest &other);
    LoquoPasswordRequest &operator=(LoquoPasswordRequest &&other) noexcept;
    ~LoquoPasswordRequest();

    void swap(LoquoPasswordRequest &other) noexcept { d.swap(other.d); }

    QString domain() const;
    void setDomain(const QString &domain);

    QString password() const;
    void setPassword(const QString &password);

    QString username() const;
    void setUsername(const QString &username);

private:
    // Copies share one block until a setter detaches its own; a moved-from request holds null, so
    // only assign to it or destroy it.
    QSharedDataPointer<LoquoPasswordRequestPrivate> d;
};
Q_DECLARE_SHARED(LoquoPasswordRequest)

class LOQUO_EXPORT LoquoPasswordReply : public QObject
{
    Q_OBJECT
public:
    enum class Error {
        NoError = 0,
        AuthorizationError = 1,
        TemporaryError = 2,
    };
    Q_ENUM(Error)

    explicit LoquoPasswordReply(QObject *parent = nullptr);
    ~LoquoPasswordReply() override;

    QByteArray digest() const;
    void setDigest(const QByteArray &digest);

    QString password() const;
    void setPassword(const QString &password);

    Error error() const;
    void setError(Error error);

    bool isFinished() const;

public Q_SLOTS:
    // The flag is set before the signal, so connected slots already see isFinished() return true.
    void finish();
    void finishLater();

Q_SIGNALS:
    void finished();

private:
    Q_DISABLE_COPY_MOVE(LoquoPasswordReply)
    const std::unique_ptr<LoquoPasswordReplyPrivate> d;
};

class LOQUO_EXPORT LoquoPasswordChecker
{
public:
    virtual LoquoPasswordReply *checkPassword(const LoquoPasswordRequest &request);
    // User "ann", domain "a.org" and password "pw" hash as "ann:a.org:pw", giving 16 raw bytes,
    // not hex.
    virtual LoquoPasswordReply *getDigest(const LoquoPasswordRequest &request);
    virtual bool hasGetPassword() const;
    virtual LoquoPasswordReply::Error getPassword(const LoquoPasswordRequest &request, QString &password);

private:
    // Runs fill before returning, which lets the callers' lambdas capture the request by
    // reference.
    LoquoPasswordReply *replyWithPassword(const LoquoPasswordRequest &request,
                                          const std::function<void(LoquoPasswordReply *, const QString &)> &fill);
};

#endif // LOQUOPASSWORDCHECKER_H
