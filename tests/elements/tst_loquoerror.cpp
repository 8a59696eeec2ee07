// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoerror.h"
#include "loquoglobal.h"
#include "loquostanza.h"

#include <QBuffer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks that an error pairs a description with an optional typed payload, and that the payload's
// type decides which of the file, network and stanza predicates answer true. The tests build
// errors directly from a text and a payload, or through the factories that take a device or reply,
// and read them back through the predicates and value. Each slot makes its own failing object and
// shares no state with the others, so their order does not matter.
class tst_LoquoError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyPayload();
    void value();
    void plainDevice();
    void fileDevice();
    void networkReply();
    void stanzaError();
};

void tst_LoquoError::emptyPayload()
{
    // The empty braces leave the payload unset, so a description alone is a valid error and value
    // has to give an empty optional.
    const LoquoError error { u"Something failed"_s, {} };
    QCOMPARE(error.description, u"Something failed"_s);
    QVERIFY(!error.error.has_value());
    QVERIFY(!error.isFileError());
    QVERIFY(!error.isNetworkError());
    QVERIFY(!error.isStanzaError());
    QVERIFY(!error.value<Loquo::SendError>());
}

void tst_LoquoError::value()
{
    const LoquoError error { u"Disconnected"_s, Loquo::SendError::Disconnected };
    QCOMPARE(error.value<Loquo::SendError>(), std::optional(Loquo::SendError::Disconnected));
    // Only exactly the payload's type answers, not one it converts to.
    QVERIFY(!error.value<int>());
    QVERIFY(!error.value<Loquo::StreamError>());
    QVERIFY(!error.isFileError());
}

void tst_LoquoError::plainDevice()
{
    QBuffer buffer;
    // Reading a closed device sets its error string.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::read (QBuffer): device not open");
    char byte;
    QCOMPARE(buffer.read(&byte, 1), -1);

    // A buffer is neither a file nor a network reply, so there is only a text to carry over and
    // the payload stays empty.
    const auto error = LoquoError::fromIoDevice(buffer);
    QCOMPARE(error.description, buffer.errorString());
    QVERIFY(!error.error.has_value());
    QVERIFY(!error.isFileError());
    QVERIFY(!error.isNetworkError());
    QVERIFY(!error.isStanzaError());
}

void tst_LoquoError::fileDevice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The directory "missing" is never created, so opening for reading has to fail and sets
    // OpenError.
    QFile file(dir.filePath(u"missing/file"_s));
    QVERIFY(!file.open(QIODevice::ReadOnly));

    // Both factories must agree, so that code holding the file only as a general device still gets
    // the typed file error.
    for (const auto &error : { LoquoError::fromIoDevice(file), LoquoError::fromFileDevice(file) }) {
        QCOMPARE(error.description, file.errorString());
        QVERIFY(error.isFileError());
        QVERIFY(!error.isNetworkError());
        QCOMPARE(error.value<QFileDevice::FileError>(), std::optional(QFileDevice::OpenError));
    }
}

void tst_LoquoError::networkReply()
{
    // An unknown scheme fails inside the access manager without touching the network.
    QNetworkAccessManager manager;
    // The manager is the parent of its replies. The reply is declared after it and so destroyed
    // first; the other way round it would be deleted twice.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(u"nosuchscheme://localhost/"_s))));
    // The reply may already be done. A spy made after the signal was emitted would wait until its
    // timeout and fail the test.
    if (!reply->isFinished()) {
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait());
    }
    QCOMPARE(reply->error(), QNetworkReply::ProtocolUnknownError);

    for (const auto &error : { LoquoError::fromIoDevice(*reply), LoquoError::fromNetworkReply(*reply) }) {
        QCOMPARE(error.description, reply->errorString());
        QVERIFY(error.isNetworkError());
        QVERIFY(!error.isFileError());
        QCOMPARE(error.value<QNetworkReply::NetworkError>(), std::optional(QNetworkReply::ProtocolUnknownError));
    }
}

void tst_LoquoError::stanzaError()
{
    LoquoStanza::Error stanzaError(LoquoStanza::Error::Type::Cancel, LoquoStanza::Error::Condition::ItemNotFound,
                                   u"No such node"_s);
    // The description is passed separately from the payload, which keeps its own copy of the text,
    // checked below.
    const LoquoError error { stanzaError.text(), stanzaError };
    QVERIFY(error.isStanzaError());
    QVERIFY(!error.isFileError());
    QVERIFY(!error.isNetworkError());
    const auto payload = error.value<LoquoStanza::Error>();
    QVERIFY(payload);
    QCOMPARE(payload->type(), LoquoStanza::Error::Type::Cancel);
    QCOMPARE(payload->condition(), LoquoStanza::Error::Condition::ItemNotFound);
    QCOMPARE(payload->text(), u"No such node"_s);
    QVERIFY(!error.value<Loquo::SendError>());
}

QTEST_GUILESS_MAIN(tst_LoquoError)
#include "tst_loquoerror.moc"
