// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquologgable.h"

#include "loquologgable_p.h"

#include <QtCore/QChildEvent>

// Each loggable hands its signals on to a loggable parent, so lines rise through the object tree
// to the client or server, which connects them to its logger.
static void connectToParent(LoquoLoggable *child, LoquoLoggable *parent)
{
    QObject::connect(child, &LoquoLoggable::logMessage, parent, &LoquoLoggable::logMessage, Qt::UniqueConnection);
    QObject::connect(child, &LoquoLoggable::setGauge, parent, &LoquoLoggable::setGauge, Qt::UniqueConnection);
    QObject::connect(child, &LoquoLoggable::updateCounter, parent, &LoquoLoggable::updateCounter,
                     Qt::UniqueConnection);
}

static void disconnectFromParent(LoquoLoggable *child, LoquoLoggable *parent)
{
    QObject::disconnect(child, &LoquoLoggable::logMessage, parent, &LoquoLoggable::logMessage);
    QObject::disconnect(child, &LoquoLoggable::setGauge, parent, &LoquoLoggable::setGauge);
    QObject::disconnect(child, &LoquoLoggable::updateCounter, parent, &LoquoLoggable::updateCounter);
}

/*!
    \class LoquoLoggable
    \brief Base of every object that logs: its log lines and statistics travel as signals up
    the chain of loggable parents.
*/

/*!
    Constructs a loggable with \a parent. When the parent is loggable too, this object's signals
    are forwarded to it.
*/
LoquoLoggable::LoquoLoggable(QObject *parent)
    : QObject(parent)
{
    // The parent's childEvent saw this object before it was a LoquoLoggable, so the link is made here.
    if (auto *loggableParent = qobject_cast<LoquoLoggable *>(parent))
        connectToParent(this, loggableParent);
}

/*!
    \fn void LoquoLoggable::logMessage(LoquoLogger::MessageType type, const QString &msg)
    Emitted with one log line.
*/

/*!
    \fn void LoquoLoggable::setGauge(const QString &gauge, double value)
    Emitted to set the statistic \a gauge to \a value.
*/

/*!
    \fn void LoquoLoggable::updateCounter(const QString &counter, qlonglong amount)
    Emitted to add \a amount to the statistic \a counter.
*/

/*!
    Links a loggable child that is added to this object, and unlinks one that is removed.
*/
void LoquoLoggable::childEvent(QChildEvent *event)
{
    auto *child = qobject_cast<LoquoLoggable *>(event->child());
    if (!child)
        return;

    if (event->added())
        connectToParent(child, this);
    else if (event->removed())
        disconnectFromParent(child, this);
}

namespace Loquo::Private {

void switchLogger(LoquoLoggable *source, LoquoLogger *oldLogger, LoquoLogger *newLogger)
{
    if (oldLogger) {
        QObject::disconnect(source, &LoquoLoggable::logMessage, oldLogger, &LoquoLogger::log);
        QObject::disconnect(source, &LoquoLoggable::setGauge, oldLogger, &LoquoLogger::setGauge);
        QObject::disconnect(source, &LoquoLoggable::updateCounter, oldLogger, &LoquoLogger::updateCounter);
    }
    if (newLogger) {
        QObject::connect(source, &LoquoLoggable::logMessage, newLogger, &LoquoLogger::log);
        QObject::connect(source, &LoquoLoggable::setGauge, newLogger, &LoquoLogger::setGauge);
        QObject::connect(source, &LoquoLoggable::updateCounter, newLogger, &LoquoLogger::updateCounter);
    }
}

} // namespace Loquo::Private
