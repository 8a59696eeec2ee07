// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquopasswordchecker.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace Qt::StringLiterals;
using Error = LoquoPasswordReply::Error;

namespace {

// A checker with one stored account, answering through the default operations.
class StoredPasswordChecker : public LoquoPasswordChecker
{
public:
    // The request is kept for later inspection. The password is written only on success, so a test
    // that sets an error also covers a caller whose output argument stays untouched.
    Error getPassword(const LoquoPasswordRequest &request, QString &password) override
    {
        lastRequest = request;
        if (result == Error::NoError)
            password = stored;
        return result;
    }
    bool hasGetPassword() const override { return true; }

    QString stored;
    // Returned by getPassword() as it is, which lets a test simulate a failing backend without
    // another subclass.
    Error result = Error::NoError;
    LoquoPasswordRequest lastRequest;
};

// The password may be left out for digest requests, which take it from the checker. Inside the
// body the local variable hides the function of the same name.
LoquoPasswordRequest request(const QString &username, const QString &domain, const QString &password = {})
{
    LoquoPasswordRequest request;
    request.setUsername(username);
    request.setDomain(domain);
    request.setPassword(password);
    return request;
}

// Waits for the reply and checks that it did not finish inside the call that made it.
bool finishesLater(LoquoPasswordReply *reply)
{
    if (reply->isFinished())
        return false;
    // No event loop runs between the check above and this line, so a queued finish cannot slip
    // past the spy.
    QSignalSpy spy(reply, &LoquoPasswordReply::finished);
    // wait() gives up after its default timeout, so a reply that never finishes yields false
    // instead of hanging. The size check rejects a signal emitted twice during the wait.
    return spy.wait() && spy.size() == 1 && reply->isFinished();
}

} // namespace

// The checker's default operations are built on getPassword(), so most tests only vary what
// StoredPasswordChecker returns from it. They then wait with finishesLater() before reading the
// reply, since its error and digest count only once it has finished.
class tst_LoquoPasswordChecker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestValue();
    void checkPassword_data();
    void checkPassword();
    void digest_data();
    void digest();
    void checkerErrors_data();
    void checkerErrors();
    void defaultChecker();
    void finishLaterAfterDestruction();
};

void tst_LoquoPasswordChecker::requestValue()
{
    LoquoPasswordRequest empty;
    QVERIFY(empty.domain().isEmpty());
    QVERIFY(empty.username().isEmpty());
    QVERIFY(empty.password().isEmpty());

    auto original = request(u"juliet"_s, u"capulet.example"_s, u"romeo"_s);
    // Changing the copy must leave the original alone, while the fields not set again keep the
    // copied values.
    auto copy = original;
    copy.setPassword(u"tybalt"_s);
    QCOMPARE(original.password(), u"romeo"_s);
    QCOMPARE(copy.password(), u"tybalt"_s);
    QCOMPARE(copy.username(), u"juliet"_s);
    QCOMPARE(copy.domain(), u"capulet.example"_s);
}

void tst_LoquoPasswordChecker::checkPassword_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("given");
    QTest::addColumn<Error>("error");

    QTest::newRow("same") << u"s3cret"_s << u"s3cret"_s << Error::NoError;
    QTest::newRow("letter-case") << u"s3cret"_s << u"S3cret"_s << Error::AuthorizationError;
    QTest::newRow("prefix") << u"s3cret"_s << u"s3cre"_s << Error::AuthorizationError;
    // The trailing space must count: the given password is not trimmed before the comparison.
    QTest::newRow("longer") << u"s3cret"_s << u"s3cret "_s << Error::AuthorizationError;
    QTest::newRow("empty-given") << u"s3cret"_s << QString() << Error::AuthorizationError;
    QTest::newRow("non-ascii") << u"pässwörd"_s << u"pässwörd"_s << Error::NoError;
    // Only the first accented letter is replaced by a plain one, so a comparison that folded
    // accents would wrongly accept it.
    QTest::newRow("non-ascii-differs") << u"pässwörd"_s << u"passwörd"_s << Error::AuthorizationError;
}

void tst_LoquoPasswordChecker::checkPassword()
{
    QFETCH(QString, stored);
    QFETCH(QString, given);
    QFETCH(Error, error);

    StoredPasswordChecker checker;
    checker.stored = stored;
    std::unique_ptr<LoquoPasswordReply> reply(checker.checkPassword(request(u"juliet"_s, u"capulet.example"_s, given)));
    QVERIFY(reply);
    // Without a parent the caller is the sole owner, so the unique_ptr cannot delete the reply a
    // second time.
    QCOMPARE(reply->parent(), nullptr);
    QVERIFY(finishesLater(reply.get()));
    QCOMPARE(reply->error(), error);
    // A password check leaves the digest empty even when it succeeds; only getDigest() fills it.
    QVERIFY(reply->digest().isEmpty());
    QCOMPARE(checker.lastRequest.username(), u"juliet"_s);
}

void tst_LoquoPasswordChecker::digest_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("password");
    // Raw bytes, not hex text: the 32 hex digits of each row become 16 bytes.
    QTest::addColumn<QByteArray>("digest");

    // The user, realm and password of the example in RFC 2831, section 4.
    QTest::newRow("rfc2831") << u"chris"_s << u"elwood.innosoft.com"_s << u"secret"_s
                             << QByteArray::fromHex("eb5a750053e4d2c34aa84bbc9b0b6ee7");
    // Hashed in UTF-8, not Latin-1 (which would give 2a186c5d...).
    QTest::newRow("utf-8") << u"jürgen"_s << u"example.org"_s << u"pässword"_s
                           << QByteArray::fromHex("5edf163e6cd6ccf1205423bf7874ded4");
}

void tst_LoquoPasswordChecker::digest()
{
    QFETCH(QString, username);
    QFETCH(QString, domain);
    QFETCH(QString, password);
    QFETCH(QByteArray, digest);

    StoredPasswordChecker checker;
    // The digest must come from this stored password.
    checker.stored = password;
    // The request's own password plays no part in the digest.
    std::unique_ptr<LoquoPasswordReply> reply(checker.getDigest(request(username, domain, u"ignored"_s)));
    QVERIFY(finishesLater(reply.get()));
    QCOMPARE(reply->error(), Error::NoError);
    QCOMPARE(reply->digest(), digest);
}

void tst_LoquoPasswordChecker::checkerErrors_data()
{
    QTest::addColumn<Error>("error");
    // This is also the error of a wrong password, so the test below gives the right one to tell
    // the two causes apart.
    QTest::newRow("authorization") << Error::AuthorizationError;
    QTest::newRow("temporary") << Error::TemporaryError;
}

void tst_LoquoPasswordChecker::checkerErrors()
{
    QFETCH(Error, error);

    StoredPasswordChecker checker;
    checker.stored = u"s3cret"_s;
    checker.result = error;
    // The given password equals the stored one, so the error can only come from getPassword() and
    // not from the comparison.
    std::unique_ptr<LoquoPasswordReply> check(checker.checkPassword(request(u"a"_s, u"b"_s, u"s3cret"_s)));
    QVERIFY(finishesLater(check.get()));
    std::unique_ptr<LoquoPasswordReply> digest(checker.getDigest(request(u"a"_s, u"b"_s)));
    QVERIFY(finishesLater(digest.get()));
    QCOMPARE(check->error(), error);
    QCOMPARE(digest->error(), error);
    // After an error no digest may be left that a caller could compare against.
    QVERIFY(digest->digest().isEmpty());
}

// A checker without overrides reports that it cannot supply passwords and answers with a temporary
// error, not with a refusal of the user.
void tst_LoquoPasswordChecker::defaultChecker()
{
    LoquoPasswordChecker checker;
    QVERIFY(!checker.hasGetPassword());
    QString password = u"untouched"_s;
    QCOMPARE(checker.getPassword(request(u"a"_s, u"b"_s), password), Error::TemporaryError);
    QCOMPARE(password, u"untouched"_s);

    // The default operation still has to deliver a reply that finishes, or the caller would wait
    // forever.
    std::unique_ptr<LoquoPasswordReply> reply(checker.checkPassword(request(u"a"_s, u"b"_s, u"x"_s)));
    QVERIFY(finishesLater(reply.get()));
    QCOMPARE(reply->error(), Error::TemporaryError);
}

void tst_LoquoPasswordChecker::finishLaterAfterDestruction()
{
    auto *reply = new LoquoPasswordReply;
    // A new reply already reads as NoError, so error() means nothing until isFinished() is true.
    QCOMPARE(reply->error(), Error::NoError);
    QVERIFY(!reply->isFinished());
    // This only schedules the finish; it would run when events are processed, after the delete
    // below.
    reply->finishLater();
    delete reply;
    // The pending finish must die with the reply; a sanitizer run catches a use after free.
    QCoreApplication::processEvents();

    LoquoPasswordReply direct;
    QSignalSpy spy(&direct, &LoquoPasswordReply::finished);
    // Unlike finishLater(), finish() emits before it returns, so the spy has its signal without an
    // event loop.
    direct.finish();
    QCOMPARE(spy.size(), 1);
    QVERIFY(direct.isFinished());
}

QTEST_GUILESS_MAIN(tst_LoquoPasswordChecker)
#include "tst_loquopasswordchecker.moc"
