// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOLOGGER_H
#define LOQUOLOGGER_H

#include <loquo_export.h>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

// Filters log lines by type and sends those that pass to one destination at a time: a file,
// standard output or the message() signal. The setters compare before they store, so a change
// signal means that the value differs. The settings and the open file live in the private object,
// and log() opens the file with the first line that needs it.
class LoquoLoggerPrivate;

class LOQUO_EXPORT LoquoLogger : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString logFilePath READ logFilePath WRITE setLogFilePath NOTIFY logFilePathChanged)
    Q_PROPERTY(LoggingType loggingType READ loggingType WRITE setLoggingType NOTIFY loggingTypeChanged)
    Q_PROPERTY(MessageTypes messageTypes READ messageTypes WRITE setMessageTypes NOTIFY messageTypesChanged)

public:
    // Where lines go; one value at a time.
    enum LoggingType {
        // The initial value; log() then drops even lines that pass the type filter.
        NoLogging = 0,
        FileLogging = 1,
        StdoutLogging = 2,
        SignalLogging = 4,
    };
    Q_ENUM(LoggingType)

    enum MessageType {
        // The types below are single bits, so MessageTypes can combine them.
        NoMessage = 0,
        DebugMessage = 1,
        InformationMessage = 2,
        WarningMessage = 4,
        ReceivedMessage = 8,
        SentMessage = 16,
        // All five type bits: 1 + 2 + 4 + 8 + 16 = 31.
        AnyMessage = 31,
    };
    Q_DECLARE_FLAGS(MessageTypes, MessageType)
    Q_FLAG(MessageTypes)

    explicit LoquoLogger(QObject *parent = nullptr);
    ~LoquoLogger() override;

    static LoquoLogger *getLogger();

    LoggingType loggingType() const;
    void setLoggingType(LoggingType type);

    QString logFilePath() const;
    void setLogFilePath(const QString &path);

    MessageTypes messageTypes() const;
    void setMessageTypes(MessageTypes types);

public Q_SLOTS:
    virtual void setGauge(const QString &gauge, double value);
    virtual void updateCounter(const QString &counter, qlonglong amount);

    void log(LoquoLogger::MessageType type, const QString &text);
    void reopen();

Q_SIGNALS:
    // Emitted by log() under SignalLogging, after the type filter.
    void message(LoquoLogger::MessageType type, const QString &text);
    void logFilePathChanged();
    void loggingTypeChanged();
    void messageTypesChanged();

private:
    Q_DISABLE_COPY_MOVE(LoquoLogger)
    const std::unique_ptr<LoquoLoggerPrivate> d;
    static LoquoLogger *m_logger;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(LoquoLogger::MessageTypes)

#endif // LOQUOLOGGER_H
