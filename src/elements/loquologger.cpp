// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquologger.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QTextStream>

#include <iostream>

using namespace Qt::StringLiterals;

class LoquoLoggerPrivate
{
public:
    void closeFile() { logFile.reset(); }

    LoquoLogger::LoggingType loggingType = LoquoLogger::NoLogging;
    std::unique_ptr<QFile> logFile;
    QString logFilePath = u"LoquoClientLog.log"_s;
    LoquoLogger::MessageTypes messageTypes = LoquoLogger::AnyMessage;
};

LoquoLogger *LoquoLogger::m_logger = nullptr;

static QStringView lineName(LoquoLogger::MessageType type)
{
    switch (type) {
    case LoquoLogger::DebugMessage:
        return u"DEBUG";
    case LoquoLogger::InformationMessage:
        return u"INFO";
    case LoquoLogger::WarningMessage:
        return u"WARNING";
    case LoquoLogger::ReceivedMessage:
        return u"RECEIVED";
    case LoquoLogger::SentMessage:
        return u"SENT";
    default:
        return {};
    }
}

static QString formattedLine(LoquoLogger::MessageType type, const QString &text)
{
    return QDateTime::currentDateTime().toString(Qt::TextDate) + u' ' + lineName(type).toString() + u' ' + text;
}

/*!
    \class LoquoLogger
    \brief Filters log lines by type and writes them to standard output, a file or the
    message() signal.
*/

/*!
    Constructs a logger that logs nothing until a logging type is set.
*/
LoquoLogger::LoquoLogger(QObject *parent)
    : QObject(parent), d(std::make_unique<LoquoLoggerPrivate>())
{
    qRegisterMetaType<LoquoLogger::MessageType>("LoquoLogger::MessageType");
}

LoquoLogger::~LoquoLogger() = default;

/*!
    Returns the process-wide default logger, created on the first call and never deleted.
*/
LoquoLogger *LoquoLogger::getLogger()
{
    // A function-local static makes the first creation safe even from two threads at once.
    static LoquoLogger *const logger = m_logger = new LoquoLogger;
    return logger;
}

LoquoLogger::LoggingType LoquoLogger::loggingType() const
{
    return d->loggingType;
}

/*!
    Sets where lines go. A change closes the log file; the next file line opens it again.
*/
void LoquoLogger::setLoggingType(LoggingType type)
{
    if (d->loggingType == type)
        return;
    d->loggingType = type;
    d->closeFile();
    Q_EMIT loggingTypeChanged();
}

/*!
    Returns the path of the log file, "LoquoClientLog.log" by default.
*/
QString LoquoLogger::logFilePath() const
{
    return d->logFilePath;
}

/*!
    Sets the path of the log file. A change closes the open file; the next file line appends to
    the new path.
*/
void LoquoLogger::setLogFilePath(const QString &path)
{
    if (d->logFilePath == path)
        return;
    d->logFilePath = path;
    d->closeFile();
    Q_EMIT logFilePathChanged();
}

/*!
    Returns the types of lines that are logged, all of them by default.
*/
LoquoLogger::MessageTypes LoquoLogger::messageTypes() const
{
    return d->messageTypes;
}

void LoquoLogger::setMessageTypes(MessageTypes types)
{
    if (d->messageTypes == types)
        return;
    d->messageTypes = types;
    Q_EMIT messageTypesChanged();
}

/*!
    Does nothing; subclasses may record the statistic \a gauge.
*/
void LoquoLogger::setGauge(const QString &gauge, double value)
{
    Q_UNUSED(gauge)
    Q_UNUSED(value)
}

/*!
    Does nothing; subclasses may record the statistic \a counter.
*/
void LoquoLogger::updateCounter(const QString &counter, qlonglong amount)
{
    Q_UNUSED(counter)
    Q_UNUSED(amount)
}

/*!
    Logs \a text when all bits of \a type are among messageTypes() (a type of 0 only when
    messageTypes() is 0). Standard output and file lines read the local date-time, the type
    name and the text; message() carries the text alone.
*/
void LoquoLogger::log(LoquoLogger::MessageType type, const QString &text)
{
    const MessageTypes types = MessageTypes::fromInt(int(type));
    const bool passes = type == NoMessage ? d->messageTypes == NoMessage : (d->messageTypes & types) == types;
    if (!passes)
        return;

    switch (d->loggingType) {
    case SignalLogging:
        Q_EMIT message(type, text);
        break;
    case StdoutLogging:
        std::cout << formattedLine(type, text).toLocal8Bit().constData() << std::endl;
        break;
    case FileLogging: {
        if (!d->logFile) {
            d->logFile = std::make_unique<QFile>(d->logFilePath);
            // A file that cannot be opened loses its lines until it is reopened.
            const bool opened = d->logFile->open(QIODevice::WriteOnly | QIODevice::Append);
            Q_UNUSED(opened)
        }
        if (d->logFile->isOpen()) {
            QTextStream stream(d->logFile.get());
            stream << formattedLine(type, text) << "\n";
        }
        break;
    }
    case NoLogging:
        break;
    }
}

/*!
    Closes the log file; the next file line opens it again, for example after it was rotated.
*/
void LoquoLogger::reopen()
{
    d->closeFile();
}
