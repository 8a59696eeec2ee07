// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOTASK_H
#define LOQUOTASK_H

#include <loquo_export.h>

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template<typename T>
class LoquoPromise;

namespace Loquo::Private {

struct TaskData;

// The untyped shared state of a task and its promise. Copies share the state; LoquoTask and
// LoquoPromise only add the typed casts.
class LOQUO_EXPORT TaskPrivate
{
public:
    using Continuation = std::function<void(TaskPrivate &, void *)>;

    explicit TaskPrivate(void (*freeResult)(void *));
    TaskPrivate(const TaskPrivate &other);
    TaskPrivate(TaskPrivate &&other) noexcept;
    TaskPrivate &operator=(const TaskPrivate &other);
    TaskPrivate &operator=(TaskPrivate &&other) noexcept;
    ~TaskPrivate();

    bool isFinished() const;
    void setFinished(bool finished);

    bool isContextAlive() const;
    void setContext(const QObject *context);

    void *result() const;
    void setResult(void *result);

    bool hasContinuation() const;
    Continuation continuation() const;
    void setContinuation(Continuation continuation);
    void invokeContinuation(void *result);

private:
    std::shared_ptr<TaskData> d;
};

} // namespace Loquo::Private

// The consumer side of an operation that completes later. Its one continuation runs once, with
// the result, while its context object is alive: at once when the result is already there, else
// inside LoquoPromise::finish().
template<typename T>
class LoquoTask
{
public:
    // Registers the continuation, which takes a T (by value, rvalue or const reference), or
    // nothing for a task of void. A later call replaces an earlier continuation. When the context
    // object is destroyed first, the continuation never runs and the result is dropped.
    template<typename Continuation>
    void then(const QObject *context, Continuation continuation)
    {
        if (d.isFinished()) {
            if constexpr (std::is_void_v<T>) {
                // Nothing to take: every then() on a finished task runs at once.
                continuation();
            } else if (void *result = d.result()) {
                // A stored result goes to the first continuation, whatever its context.
                continuation(std::move(*static_cast<T *>(result)));
                d.setResult(nullptr);
            }
            return;
        }

        d.setContext(context);
        d.setContinuation([continuation = std::move(continuation)](Loquo::Private::TaskPrivate &state,
                                                                     void *result) mutable {
            if (state.isContextAlive()) {
                if constexpr (std::is_void_v<T>) {
                    Q_UNUSED(result)
                    continuation();
                } else {
                    continuation(std::move(*static_cast<T *>(result)));
                }
            }
            // Drops the callable and what it captured right after its single call.
            state.setContinuation({});
        });
    }

    bool isFinished() const { return d.isFinished(); }

private:
    friend class LoquoPromise<T>;

    explicit LoquoTask(Loquo::Private::TaskPrivate state)
        : d(std::move(state))
    {
    }

    Loquo::Private::TaskPrivate d;
};

// The producer side: finish() hands the value to the registered continuation, or stores it until
// one is registered. A promise dropped without finishing leaves its tasks open for ever.
template<typename T>
class LoquoPromise
{
public:
    LoquoPromise()
        : d([](void *result) { delete static_cast<T *>(result); })
    {
    }

    void finish(T &&value)
    {
        d.setFinished(true);
        if (d.hasContinuation()) {
            // A dead context drops the value; the continuation stays, never to run.
            if (d.isContextAlive())
                d.invokeContinuation(&value);
        } else {
            d.setResult(new T(std::move(value)));
        }
    }

    void finish(const T &value)
    {
        T copy(value);
        finish(std::move(copy));
    }

    template<typename U>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, T>)
    void finish(U &&value)
    {
        finish(T(std::forward<U>(value)));
    }

    LoquoTask<T> task() const { return LoquoTask<T>(d); }

private:
    Loquo::Private::TaskPrivate d;
};

template<>
class LoquoPromise<void>
{
public:
    LoquoPromise()
        : d(nullptr)
    {
    }

    void finish()
    {
        d.setFinished(true);
        if (d.hasContinuation() && d.isContextAlive())
            d.invokeContinuation(nullptr);
    }

    LoquoTask<void> task() const { return LoquoTask<void>(d); }

private:
    Loquo::Private::TaskPrivate d;
};

// A task that has already finished with the value.
template<typename T>
LoquoTask<std::remove_cvref_t<T>> readyTask(T &&value)
{
    LoquoPromise<std::remove_cvref_t<T>> promise;
    promise.finish(std::forward<T>(value));
    return promise.task();
}

inline LoquoTask<void> readyTask()
{
    LoquoPromise<void> promise;
    promise.finish();
    return promise.task();
}

#endif // LOQUOTASK_H
