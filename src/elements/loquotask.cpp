// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquotask.h"

#include <QtCore/QPointer>

namespace Loquo::Private {

struct TaskData
{
    explicit TaskData(void (*freeResult)(void *))
        : freeResult(freeResult)
    {
    }

    // The stored result goes first; then the continuation with its captures (declared after the
    // context, so destroyed before it); then the context reference.
    ~TaskData()
    {
        if (freeResult)
            freeResult(result);
    }

    Q_DISABLE_COPY_MOVE(TaskData)

    QPointer<const QObject> context;
    TaskPrivate::Continuation continuation;
    void *result = nullptr;
    void (*const freeResult)(void *);
    bool finished = false;
};

/*!
    \class Loquo::Private::TaskPrivate
    \internal
    \brief The shared state of a task: the context object (held weakly), the one continuation, a
    stored result with the function that frees it, and the finished flag.
*/

TaskPrivate::TaskPrivate(void (*freeResult)(void *))
    : d(std::make_shared<TaskData>(freeResult))
{
}

TaskPrivate::TaskPrivate(const TaskPrivate &) = default;
TaskPrivate::TaskPrivate(TaskPrivate &&) noexcept = default;
TaskPrivate &TaskPrivate::operator=(const TaskPrivate &) = default;
TaskPrivate &TaskPrivate::operator=(TaskPrivate &&) noexcept = default;
TaskPrivate::~TaskPrivate() = default;

bool TaskPrivate::isFinished() const
{
    return d->finished;
}

void TaskPrivate::setFinished(bool finished)
{
    d->finished = finished;
}

bool TaskPrivate::isContextAlive() const
{
    return !d->context.isNull();
}

void TaskPrivate::setContext(const QObject *context)
{
    d->context = context;
}

void *TaskPrivate::result() const
{
    return d->result;
}

// Frees the result stored so far (also when there is none) before storing the new one.
void TaskPrivate::setResult(void *result)
{
    if (d->freeResult)
        d->freeResult(d->result);
    d->result = result;
}

bool TaskPrivate::hasContinuation() const
{
    return bool(d->continuation);
}

TaskPrivate::Continuation TaskPrivate::continuation() const
{
    return d->continuation;
}

void TaskPrivate::setContinuation(Continuation continuation)
{
    d->continuation = std::move(continuation);
}

// Throws std::bad_function_call when no continuation is set; LoquoPromise::finish() tests first.
void TaskPrivate::invokeContinuation(void *result)
{
    d->continuation(*this, result);
}

} // namespace Loquo::Private
