// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquologgable.h"
#include "loquologger.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <cstdio>
#include <iostream>
#include <unistd.h>

using namespace Qt::StringLiterals;

// filter_data() stores these flags in a table column and filter() fetches them back. QtTest keeps
// column values by metatype, so the flag set needs one just as the plain int and bool columns do.
Q_DECLARE_METATYPE(LoquoLogger::MessageTypes)

namespace {

// Opens the file anew on each call, so the result is what has reached the disk and not what a
// logger may still hold in a buffer. A file that can't be opened gives the same empty array as an
// empty file, so the tests compare contents or count lines.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Runs `log` with standard output sent to a temporary file and returns what was written.
template<typename Function>
QByteArray captureStdout(Function log)
{
    // The file must be open before handle() gives a usable descriptor. It is removed when this
    // function returns.
    QTemporaryFile capture;
    if (!capture.open())
        return {};
    // Text already buffered in std::cout belongs to the real output. Without this flush it would
    // end up in the capture, in front of the logged line.
    std::cout.flush();
    // Keeps a second descriptor for the original output, because the dup2() that follows closes
    // descriptor 1 before reusing it. The matching dup2() and close() after the call put things
    // back.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(capture.handle(), STDOUT_FILENO);
    log();
    // Has to happen while descriptor 1 still points at the temporary file. Flushed after the
    // restore, the logged text would go to the real output and the capture would lack it.
    std::cout.flush();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The duplicated descriptor shares its file offset with the capture file, so the position is
    // at the end after writing. Reading from there would return nothing.
    capture.seek(0);
    return capture.readAll();
}

// Checks "<date-time> <name> <text>\n" and that the date-time is the present one.
void verifyLine(const QByteArray &line, const QByteArray &name, const QByteArray &text)
{
    // For "DEBUG" and "<presence/>" the tail is " DEBUG <presence/>\n", and whatever stands to its
    // left must be the date. Cutting from the right avoids searching for a separator, since the
    // date text contains spaces itself.
    const QByteArray tail = ' ' + name + ' ' + text + '\n';
    QVERIFY2(line.endsWith(tail), line.constData());
    // The length can't become negative, because the check above leaves the function if the tail is
    // not there.
    const QString stamp = QString::fromLocal8Bit(line.left(line.size() - tail.size()));
    const QDateTime dateTime = QDateTime::fromString(stamp, Qt::TextDate);
    QVERIFY2(dateTime.isValid(), qPrintable(stamp));
    // The minute of tolerance covers slow runs, and qAbs() accepts a difference in either
    // direction. A failed check returns from this helper alone: the test is marked as failed, but
    // its remaining lines still run.
    QVERIFY(qAbs(dateTime.secsTo(QDateTime::currentDateTime())) < 60);
}

} // namespace

// QtTest runs each private slot as a test and calls the slot with the suffix _data first to fill
// the table for the slot of the same name. Tests create their own loggers and loggables, so their
// order doesn't matter; what they share is the process-wide standard output and the object behind
// getLogger().
class tst_LoquoLogger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void filter_data();
    void filter();
    void signalLogging();
    void stdoutFormat_data();
    void stdoutFormat();
    void fileLogging();
    void filePathChange();
    void reopen();
    void unwritableFile();
    void properties();
    void loggableChain();
    void loggableReparenting();
    void counterDefaultAmount();
    void loggerReceivesChain();
};

// Pins the state of a fresh logger, on which later tests build: signalLogging() expects silence
// before a type is set, and properties() expects no change signal when a default is set again.
void tst_LoquoLogger::defaults()
{
    const LoquoLogger logger;
    QCOMPARE(logger.loggingType(), LoquoLogger::NoLogging);
    QCOMPARE(logger.logFilePath(), u"LoquoClientLog.log"_s);
    // The explicit conversion gives both sides the same type, which QCOMPARE needs: the getter
    // returns a flag set, while AnyMessage is a single enumerator.
    QCOMPARE(logger.messageTypes(), LoquoLogger::MessageTypes(LoquoLogger::AnyMessage));
    // A lookup by name finds a type only once it has been registered at run time, so this checks
    // that using a logger is enough to have it registered.
    QVERIFY(QMetaType::fromName("LoquoLogger::MessageType").isValid());

    QVERIFY(LoquoLogger::getLogger());
    QCOMPARE(LoquoLogger::getLogger(), LoquoLogger::getLogger());
    // Creating a logger must not make it the shared instance.
    QVERIFY(LoquoLogger::getLogger() != &logger);
}

// The message type is an int column because some rows combine several bits, which match no single
// enumerator; filter() casts it back.
void tst_LoquoLogger::filter_data()
{
    QTest::addColumn<LoquoLogger::MessageTypes>("types");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("passes");

    using L = LoquoLogger;
    QTest::newRow("warning-only-drops-debug") << L::MessageTypes(L::WarningMessage) << int(L::DebugMessage) << false;
    QTest::newRow("warning-only-passes-warning") << L::MessageTypes(L::WarningMessage) << int(L::WarningMessage) << true;
    // Zero has no bits, so a plain test for "all bits present" would let it through with any
    // filter. The rows expect it to pass when the filter is empty too, and to be dropped by
    // AnyMessage.
    QTest::newRow("none-passes-zero") << L::MessageTypes(L::NoMessage) << int(L::NoMessage) << true;
    QTest::newRow("none-drops-debug") << L::MessageTypes(L::NoMessage) << int(L::DebugMessage) << false;
    QTest::newRow("any-drops-zero") << L::MessageTypes(L::AnyMessage) << int(L::NoMessage) << false;
    QTest::newRow("any-passes-sent") << L::MessageTypes(L::AnyMessage) << int(L::SentMessage) << true;
    // One shared bit is not enough. The filter contains Sent but not Warning, so the combined
    // message is dropped.
    QTest::newRow("combination-needs-all-bits") << (L::SentMessage | L::ReceivedMessage)
                                                << int(L::SentMessage | L::WarningMessage) << false;
    QTest::newRow("combination-inside") << (L::SentMessage | L::ReceivedMessage | L::DebugMessage)
                                        << int(L::SentMessage | L::ReceivedMessage) << true;
}

void tst_LoquoLogger::filter()
{
    QFETCH(LoquoLogger::MessageTypes, types);
    QFETCH(int, type);
    QFETCH(bool, passes);

    LoquoLogger logger;
    // Signal logging makes the outcome countable: a line that passes gives one emission, a dropped
    // line gives none.
    logger.setLoggingType(LoquoLogger::SignalLogging);
    logger.setMessageTypes(types);
    QSignalSpy spy(&logger, &LoquoLogger::message);
    QVERIFY(spy.isValid());

    logger.log(LoquoLogger::MessageType(type), u"line"_s);
    QCOMPARE(spy.size(), passes ? 1 : 0);
}

void tst_LoquoLogger::signalLogging()
{
    LoquoLogger logger;
    QSignalSpy spy(&logger, &LoquoLogger::message);
    QVERIFY(spy.isValid());

    logger.log(LoquoLogger::InformationMessage, u"before"_s);
    QCOMPARE(spy.size(), 0);

    logger.setLoggingType(LoquoLogger::SignalLogging);
    // Markup, quotes and a line break are included to show that the signal carries the bare text,
    // without the date and name that the other outputs add.
    const QString text = u"<iq type='get'/>\n  raw"_s;
    logger.log(LoquoLogger::SentMessage, text);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<LoquoLogger::MessageType>(), LoquoLogger::SentMessage);
    QCOMPARE(spy.at(0).at(1).toString(), text);

    // No other type than the four listed sends anywhere.
    logger.setLoggingType(LoquoLogger::LoggingType(3));
    logger.log(LoquoLogger::SentMessage, text);
    QCOMPARE(spy.size(), 1);
}

void tst_LoquoLogger::stdoutFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("debug") << int(LoquoLogger::DebugMessage) << QByteArray("DEBUG");
    QTest::newRow("information") << int(LoquoLogger::InformationMessage) << QByteArray("INFO");
    QTest::newRow("warning") << int(LoquoLogger::WarningMessage) << QByteArray("WARNING");
    QTest::newRow("received") << int(LoquoLogger::ReceivedMessage) << QByteArray("RECEIVED");
    QTest::newRow("sent") << int(LoquoLogger::SentMessage) << QByteArray("SENT");
    // Types without a name leave it empty: two spaces follow the date.
    QTest::newRow("combination") << int(LoquoLogger::SentMessage | LoquoLogger::DebugMessage) << QByteArray();
}

void tst_LoquoLogger::stdoutFormat()
{
    QFETCH(int, type);
    QFETCH(QByteArray, name);

    LoquoLogger logger;
    logger.setLoggingType(LoquoLogger::StdoutLogging);
    // The lambda runs before captureStdout() returns, so capturing the logger and type by
    // reference holds.
    const QByteArray output = captureStdout([&] { logger.log(LoquoLogger::MessageType(type), u"<presence/>"_s); });
    verifyLine(output, name, "<presence/>");
}

void tst_LoquoLogger::fileLogging()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"client.log"_s);
    {
        // The inner scope closes this file before the logger opens the same path, so its content
        // is on disk by then.
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("earlier\n");
    }

    {
        LoquoLogger logger;
        logger.setLogFilePath(path);
        logger.setLoggingType(LoquoLogger::FileLogging);
        logger.log(LoquoLogger::ReceivedMessage, u"<message/>"_s);
        // Each line is flushed at once.
        const QByteArray content = readFile(path);
        // The old line must survive, which shows that the logger appends and doesn't truncate.
        QVERIFY(content.startsWith("earlier\n"));
        // Skips "earlier\n", which is 8 bytes long, so that just the new line is checked.
        verifyLine(content.mid(8), "RECEIVED", "<message/>");

        logger.log(LoquoLogger::InformationMessage, u"gr\u00fc\u00df"_s);
        // The file is written as UTF-8: U+00FC becomes c3 bc and U+00DF becomes c3 9f.
        QVERIFY(readFile(path).endsWith(" INFO gr\xc3\xbc\xc3\x9f\n"));
    }
    // Counts the earlier line and the two logged ones, after the logger is gone, so nothing more
    // was written on destruction.
    QCOMPARE(readFile(path).count('\n'), 3);
}

void tst_LoquoLogger::filePathChange()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath(u"first.log"_s);
    const QString second = dir.filePath(u"second.log"_s);

    LoquoLogger logger;
    QSignalSpy pathSpy(&logger, &LoquoLogger::logFilePathChanged);
    logger.setLogFilePath(first);
    QCOMPARE(pathSpy.size(), 1);
    logger.setLoggingType(LoquoLogger::FileLogging);
    logger.log(LoquoLogger::DebugMessage, u"one"_s);
    QVERIFY(QFile::exists(first));

    // Same path: no signal and the open file stays in use (so the removed file does not come back).
    QVERIFY(QFile::remove(first));
    logger.setLogFilePath(first);
    QCOMPARE(pathSpy.size(), 1);
    logger.log(LoquoLogger::DebugMessage, u"two"_s);
    QVERIFY(!QFile::exists(first));

    logger.setLogFilePath(second);
    QCOMPARE(pathSpy.size(), 2);
    logger.log(LoquoLogger::DebugMessage, u"three"_s);
    // The line "two" went into the removed but still open file and is lost with it. Changing the
    // path must not bring the old name back either.
    QVERIFY(!QFile::exists(first));
    const QByteArray content = readFile(second);
    QCOMPARE(content.count('\n'), 1);
    QVERIFY(content.endsWith(" DEBUG three\n"));
}

void tst_LoquoLogger::reopen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"rotated.log"_s);

    LoquoLogger logger;
    logger.setLogFilePath(path);
    logger.setLoggingType(LoquoLogger::FileLogging);
    logger.log(LoquoLogger::WarningMessage, u"before"_s);

    // An open descriptor follows the renamed file. Without reopen() the line "after" would land in
    // rotated.log.1, which the check on that file's last line would reveal.
    QVERIFY(QFile::rename(path, path + u".1"_s));
    logger.reopen();
    logger.log(LoquoLogger::WarningMessage, u"after"_s);
    QVERIFY(readFile(path).endsWith(" WARNING after\n"));
    QVERIFY(readFile(path + u".1"_s).endsWith(" WARNING before\n"));

    // Switching the logging type away and back opens the file again as well.
    QVERIFY(QFile::remove(path));
    logger.setLoggingType(LoquoLogger::SignalLogging);
    logger.setLoggingType(LoquoLogger::FileLogging);
    logger.log(LoquoLogger::WarningMessage, u"again"_s);
    QVERIFY(readFile(path).endsWith(" WARNING again\n"));
}

void tst_LoquoLogger::unwritableFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // A missing directory: lines are lost silently, until a working path is set.
    LoquoLogger logger;
    // Opening a file for writing doesn't create missing directories, so this path can't be opened.
    logger.setLogFilePath(dir.filePath(u"missing/dir/x.log"_s));
    logger.setLoggingType(LoquoLogger::FileLogging);
    logger.log(LoquoLogger::WarningMessage, u"lost"_s);
    logger.log(LoquoLogger::WarningMessage, u"lost too"_s);

    const QString path = dir.filePath(u"ok.log"_s);
    logger.setLogFilePath(path);
    logger.log(LoquoLogger::WarningMessage, u"kept"_s);
    // A count of one shows that the lost lines are dropped for good and not kept back for the next
    // working file.
    QCOMPARE(readFile(path).count('\n'), 1);
}

void tst_LoquoLogger::properties()
{
    LoquoLogger logger;
    QSignalSpy typeSpy(&logger, &LoquoLogger::loggingTypeChanged);
    QSignalSpy messageTypesSpy(&logger, &LoquoLogger::messageTypesChanged);

    logger.setLoggingType(LoquoLogger::NoLogging);
    QCOMPARE(typeSpy.size(), 0);
    logger.setLoggingType(LoquoLogger::StdoutLogging);
    QCOMPARE(typeSpy.size(), 1);
    QCOMPARE(logger.property("loggingType").value<LoquoLogger::LoggingType>(), LoquoLogger::StdoutLogging);

    logger.setMessageTypes(LoquoLogger::AnyMessage);
    QCOMPARE(messageTypesSpy.size(), 0);
    logger.setMessageTypes(LoquoLogger::DebugMessage | LoquoLogger::SentMessage);
    QCOMPARE(messageTypesSpy.size(), 1);
    QCOMPARE(logger.messageTypes(), LoquoLogger::DebugMessage | LoquoLogger::SentMessage);

    // setProperty() returns false for a name that is not a declared property, so this also proves
    // that the declaration exists.
    QVERIFY(logger.setProperty("logFilePath", u"other.log"_s));
    QCOMPARE(logger.logFilePath(), u"other.log"_s);
}

void tst_LoquoLogger::loggableChain()
{
    // The tree is root, child, grandchild, with "unlinked" under a plain QObject outside it. A
    // signal from the grandchild has to be passed on twice to reach the root, and a count of one
    // also rules out double links. The two stack objects delete what hangs below them.
    LoquoLoggable root;
    auto *child = new LoquoLoggable(&root);
    auto *grandchild = new LoquoLoggable(child);
    QObject plain;
    auto *unlinked = new LoquoLoggable(&plain);

    QSignalSpy messages(&root, &LoquoLoggable::logMessage);
    QSignalSpy gauges(&root, &LoquoLoggable::setGauge);
    QSignalSpy counters(&root, &LoquoLoggable::updateCounter);

    Q_EMIT grandchild->logMessage(LoquoLogger::WarningMessage, u"deep"_s);
    Q_EMIT child->setGauge(u"g"_s, 2.5);
    Q_EMIT grandchild->updateCounter(u"c"_s, 7);
    Q_EMIT unlinked->logMessage(LoquoLogger::WarningMessage, u"elsewhere"_s);

    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).at(0).value<LoquoLogger::MessageType>(), LoquoLogger::WarningMessage);
    QCOMPARE(messages.at(0).at(1).toString(), u"deep"_s);
    QCOMPARE(gauges.size(), 1);
    QCOMPARE(gauges.at(0).at(1).toDouble(), 2.5);
    QCOMPARE(counters.size(), 1);
    QCOMPARE(counters.at(0).at(1).toLongLong(), 7);
}

void tst_LoquoLogger::loggableReparenting()
{
    LoquoLoggable first;
    LoquoLoggable second;
    auto *child = new LoquoLoggable(&first);
    QSignalSpy firstSpy(&first, &LoquoLoggable::logMessage);
    QSignalSpy secondSpy(&second, &LoquoLoggable::logMessage);

    child->setParent(nullptr);
    Q_EMIT child->logMessage(LoquoLogger::DebugMessage, u"orphan"_s);
    QCOMPARE(firstSpy.size(), 0);

    // Added later: linked through the child event, once.
    child->setParent(&second);
    Q_EMIT child->logMessage(LoquoLogger::DebugMessage, u"adopted"_s);
    QCOMPARE(secondSpy.size(), 1);
    QCOMPARE(firstSpy.size(), 0);

    // Moving directly between two parents has to cut the old link as well as make the new one,
    // hence the unchanged count for the second parent.
    child->setParent(&first);
    Q_EMIT child->logMessage(LoquoLogger::DebugMessage, u"back"_s);
    QCOMPARE(firstSpy.size(), 1);
    QCOMPARE(secondSpy.size(), 1);

    // A plain QObject child makes no link and does no harm.
    new QObject(&first);
    // The parent learns of the deletion when the child has already been destroyed down to its
    // QObject part, so it must cope with a removed child of no special type.
    delete child;
    QCOMPARE(firstSpy.size(), 1);
}

void tst_LoquoLogger::counterDefaultAmount()
{
    LoquoLoggable parent;
    auto *child = new LoquoLoggable(&parent);
    QSignalSpy counters(&parent, &LoquoLoggable::updateCounter);

    Q_EMIT child->updateCounter(u"stanzas"_s);
    QCOMPARE(counters.size(), 1);
    QCOMPARE(counters.at(0).at(0).toString(), u"stanzas"_s);
    QCOMPARE(counters.at(0).at(1).toLongLong(), 1);

    // The signal with the counter alone, as named connections see it, forwards the same way.
    QSignalSpy shortForm(&parent, SIGNAL(updateCounter(QString)));
    QVERIFY(shortForm.isValid());
    QVERIFY(QMetaObject::invokeMethod(child, "updateCounter", Q_ARG(QString, u"x"_s)));
    QCOMPARE(counters.size(), 2);
    QCOMPARE(counters.at(1).at(1).toLongLong(), 1);
}

void tst_LoquoLogger::loggerReceivesChain()
{
    LoquoLoggable top;
    auto *component = new LoquoLoggable(&top);
    LoquoLogger logger;
    logger.setLoggingType(LoquoLogger::SignalLogging);
    logger.setMessageTypes(LoquoLogger::WarningMessage);
    // The path under test runs from the component to its parent, through this connection into
    // log(), then through the type filter to the message signal. The Debug line reaches the logger
    // and is stopped there.
    QObject::connect(&top, &LoquoLoggable::logMessage, &logger, &LoquoLogger::log);
    QSignalSpy spy(&logger, &LoquoLogger::message);

    Q_EMIT component->logMessage(LoquoLogger::DebugMessage, u"filtered"_s);
    Q_EMIT component->logMessage(LoquoLogger::WarningMessage, u"shown"_s);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), u"shown"_s);
}

// Runs the slots with a QCoreApplication, so no display is needed. The moc output has to be
// included below because the test class is declared in this source file.
QTEST_GUILESS_MAIN(tst_LoquoLogger)
#include "tst_loquologger.moc"
