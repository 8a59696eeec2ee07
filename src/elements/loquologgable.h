// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOLOGGABLE_H
#define LOQUOLOGGABLE_H

#include <loquo_export.h>

#include "loquologger.h"

#include <QtCore/QObject>

// Carries log lines, gauge values and counter changes as signals from a loggable child to its
// loggable parent; the constructor links to the first parent, and childEvent() follows later
// parent changes.
class LOQUO_EXPORT LoquoLoggable : public QObject
{
    Q_OBJECT

public:
    explicit LoquoLoggable(QObject *parent = nullptr);

Q_SIGNALS:
    void logMessage(LoquoLogger::MessageType type, const QString &msg);
    void setGauge(const QString &gauge, double value);
    void updateCounter(const QString &counter, qlonglong amount = 1);

protected:
    void childEvent(QChildEvent *event) override;
};

#endif // LOQUOLOGGABLE_H
