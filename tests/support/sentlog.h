// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef SENTLOG_H
#define SENTLOG_H

#include "loquologgable.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace LoquoTest {

// What a loggable object (a client, a connection) wrote to its stream, from its log.
class SentLog : public QObject
{
public:
    explicit SentLog(LoquoLoggable *loggable)
    {
        connect(loggable, &LoquoLoggable::logMessage, this, [this](LoquoLogger::MessageType type, const QString &text) {
            if (type == LoquoLogger::SentMessage)
                lines << text;
        });
    }

    // How many writes contain the text.
    int count(QStringView needle) const
    {
        return int(std::count_if(lines.begin(), lines.end(), [needle](const QString &line) {
            return line.contains(needle);
        }));
    }

    QString firstContaining(QStringView needle) const
    {
        const auto it = std::find_if(lines.begin(), lines.end(), [needle](const QString &line) {
            return line.contains(needle);
        });
        return it == lines.end() ? QString() : *it;
    }

    QStringList lines;
};

} // namespace LoquoTest

#endif // SENTLOG_H
