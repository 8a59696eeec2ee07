// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef WARNINGCOLLECTOR_H
#define WARNINGCOLLECTOR_H

#include "loquologgable.h"

#include <QtCore/QStringList>

namespace LoquoTest {

// The warning lines a loggable component emits, in order, for tests that claim them.
class WarningCollector : public QObject
{
public:
    explicit WarningCollector(LoquoLoggable *loggable)
    {
        connect(loggable, &LoquoLoggable::logMessage, this, [this](LoquoLogger::MessageType type, const QString &text) {
            if (type == LoquoLogger::WarningMessage)
                warnings.append(text);
        });
    }

    QStringList warnings;
};

} // namespace LoquoTest

#endif // WARNINGCOLLECTOR_H
