// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquotask.h"

#include <QObject>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace Loquo::Private;

namespace {

// Counts live instances and copies, so a test sees where values are stored, dropped or copied.
struct Tracked
{
    // Shared by all instances, so the numbers describe the whole process and not one task. They
    // survive from one test function to the next, which is why init() sets them back.
    static inline int alive = 0;
    static inline int copies = 0;

    explicit Tracked(int value = 0)
        : value(value)
    {
        ++alive;
    }
    Tracked(const Tracked &other)
        : value(other.value)
    {
        ++alive;
        ++copies;
    }
    // A move adds to alive but not to copies. The moved-from object still counts until its own
    // destructor runs, so a temporary passed to finish() has left the count once that statement
    // ends.
    Tracked(Tracked &&other) noexcept
        : value(other.value)
    {
        ++alive;
    }
    // Without assignment a value can reach a new place by construction alone, and each
    // construction is counted above.
    Tracked &operator=(const Tracked &) = delete;
    ~Tracked() { --alive; }

    int value;
};

// What a row of semantics() does about the context: keep it alive, delete it between then() and
// finish(), pass a null pointer, or never call then().
enum class Context {
    Alive,
    DestroyedBeforeFinish,
    Null,
    NoContinuation,
};

} // namespace

// Lets Context be a column type for addColumn and QFETCH. The macro specialises a Qt template, so
// it stands at global scope, after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Context)

class tst_LoquoTask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs init() before and cleanup() after each test function, and for a data-driven one
    // around each row, so the Tracked counters start at zero for every row.
    void init();
    void cleanup();

    void semantics_data();
    void semantics();
    void lastContinuationWins();
    void storedResultIsTakenOnce();
    void capturesDestroyedInsideFinish();
    void voidTask();
    void voidTaskDeadContext();
    void readyTaskWithValue();
    void readyTaskWithoutValue();
    void unfinishedPromiseLeavesTaskOpen();
    void finishConvertsToResultType();
    void invokeWithoutContinuationThrows();
    void setResultFreesPreviousResult();
};

void tst_LoquoTask::init()
{
    Tracked::alive = 0;
    Tracked::copies = 0;
}

void tst_LoquoTask::cleanup()
{
    // Every stored, delivered or dropped value is freed once the task state is gone.
    QCOMPARE(Tracked::alive, 0);
}

void tst_LoquoTask::semantics_data()
{
    // The values streamed into a row must follow the order of these addColumn calls, and QFETCH
    // later finds them by the names given here.
    QTest::addColumn<bool>("thenFirst");
    QTest::addColumn<Context>("context");
    QTest::addColumn<int>("expectedCalls");
    QTest::addColumn<int>("storedAfterFinish");
    QTest::addColumn<bool>("capturesReleased");

    // storedAfterFinish: live values right after finish() (before a later then()).
    // capturesReleased: whether the continuation's captures are gone once both calls are done.
    QTest::newRow("continuation-after-finish") << false << Context::Alive << 1 << 1 << true;
    QTest::newRow("finish-after-continuation") << true << Context::Alive << 1 << 0 << true;
    // The value is dropped; the continuation stays registered but never runs.
    QTest::newRow("context-destroyed-never-runs") << true << Context::DestroyedBeforeFinish << 0 << 0 << false;
    QTest::newRow("result-stored-without-continuation") << false << Context::NoContinuation << 0 << 1 << true;
    // With an open task a null context behaves like a destroyed one: finish() drops the value, the
    // continuation is not called, and its captures stay until the state goes.
    QTest::newRow("null-context-open-task") << true << Context::Null << 0 << 0 << false;
    // A stored result goes to the first continuation without looking at the context.
    QTest::newRow("null-context-finished-task") << false << Context::Null << 1 << 1 << true;
}

void tst_LoquoTask::semantics()
{
    QFETCH(bool, thenFirst);
    QFETCH(Context, context);
    QFETCH(int, expectedCalls);
    QFETCH(int, storedAfterFinish);
    QFETCH(bool, capturesReleased);

    // Held by pointer so that a row can destroy the context between then() and finish().
    auto contextObject = std::make_unique<QObject>();
    auto guard = std::make_shared<int>(0);
    // Watches the captures without keeping them alive. It expires as soon as the last shared
    // owner, here the registered lambda, is destroyed.
    std::weak_ptr<int> guardWatcher = guard;
    int calls = 0;
    int received = -1;

    {
        // The inner block ends the life of promise and task before the last checks, which need the
        // shared state to be gone.
        LoquoPromise<Tracked> promise;
        auto task = promise.task();
        QVERIFY(!task.isFinished());

        auto registerContinuation = [&] {
            if (context == Context::NoContinuation)
                return;
            const QObject *ctx = context == Context::Null ? nullptr : contextObject.get();
            // The guard is moved into the lambda, so the continuation becomes its sole owner and
            // the weak pointer reports exactly when the captures are freed.
            task.then(ctx, [&calls, &received, guard = std::move(guard)](Tracked &&value) {
                ++calls;
                received = value.value;
            });
        };
        auto registerAndLetGo = [&] {
            registerContinuation();
            // Matters for the row without a continuation: the guard was never moved away there, so
            // this releases it and capturesReleased is true. In the other rows the pointer is
            // already empty.
            guard.reset();
        };

        if (thenFirst) {
            registerAndLetGo();
            if (context == Context::DestroyedBeforeFinish)
                contextObject.reset();
            QCOMPARE(calls, 0);
            promise.finish(Tracked(42));
        } else {
            // No continuation is known yet, so the value has to be kept in the state. The
            // temporary is gone after this statement, which leaves one live Tracked, the stored
            // one.
            promise.finish(Tracked(42));
            QCOMPARE(calls, 0);
            QCOMPARE(Tracked::alive, storedAfterFinish);
            registerAndLetGo();
        }
        // In this order finish() has delivered or dropped the value, so 0 is expected. The other
        // branch checks its count before then(), because then() would take the value out.
        if (thenFirst)
            QCOMPARE(Tracked::alive, storedAfterFinish);

        QVERIFY(task.isFinished());
        QCOMPARE(calls, expectedCalls);
        if (expectedCalls > 0)
            QCOMPARE(received, 42);
        QCOMPARE(guardWatcher.expired(), capturesReleased);
    }

    // The state is gone with the last promise and task: captures and stored values with it.
    QVERIFY(guardWatcher.expired());
    QCOMPARE(Tracked::alive, 0);
    // A waiting continuation gets the value by pointer, a stored one is moved in and out.
    QCOMPARE(Tracked::copies, 0);
}

void tst_LoquoTask::lastContinuationWins()
{
    QObject context;
    LoquoPromise<int> promise;
    auto task = promise.task();
    QList<int> calls;
    task.then(&context, [&](int value) { calls.append(value); });
    task.then(&context, [&](int value) { calls.append(value * 10); });
    promise.finish(4);
    // The second then() replaces the first instead of joining it: 4 * 10 gives 40, and the list
    // would hold 4 as well if both had run.
    QCOMPARE(calls, QList<int> { 40 });

    // A replaced context no longer matters: the last registration's context counts.
    auto first = std::make_unique<QObject>();
    LoquoPromise<int> promise2;
    auto task2 = promise2.task();
    int value2 = 0;
    task2.then(&context, [&](int value) { value2 = value; });
    task2.then(first.get(), [&](int value) { value2 = -value; });
    first.reset();
    promise2.finish(5);
    // Tells three outcomes apart: 5 would mean the replaced continuation ran, -5 that the new one
    // ran despite its destroyed context, and 0 that neither did.
    QCOMPARE(value2, 0);
}

void tst_LoquoTask::storedResultIsTakenOnce()
{
    QObject context;
    LoquoPromise<Tracked> promise;
    auto task = promise.task();
    promise.finish(Tracked(7));
    QCOMPARE(Tracked::alive, 1);

    int calls = 0;
    task.then(&context, [&](Tracked value) {
        // Counted before the comparison, since a failing QCOMPARE returns from the lambda alone
        // and the test function goes on.
        ++calls;
        QCOMPARE(value.value, 7);
    });
    QCOMPARE(calls, 1);
    QCOMPARE(Tracked::alive, 0);

    // A copy of the task shares the state: the result is already taken.
    auto copy = task;
    copy.then(&context, [&](Tracked) { ++calls; });
    task.then(&context, [&](Tracked) { ++calls; });
    // Neither later then() runs, although the task still reports itself as finished. Being
    // finished and still holding a result are separate things.
    QCOMPARE(calls, 1);
    QVERIFY(copy.isFinished());
}

void tst_LoquoTask::capturesDestroyedInsideFinish()
{
    QObject context;
    LoquoPromise<int> promise;
    auto guard = std::make_shared<int>(0);
    std::weak_ptr<int> watcher = guard;
    // Starts as true so that a continuation that never ran would fail the check below.
    bool expiredDuringCall = true;
    promise.task().then(&context, [&, guard = std::move(guard)](int) { expiredDuringCall = watcher.expired(); });
    QVERIFY(!watcher.expired());
    promise.finish(1);
    // The captures must outlive the call that uses them and still be freed before finish()
    // returns, hence the two checks.
    QVERIFY(!expiredDuringCall);
    QVERIFY(watcher.expired());
}

void tst_LoquoTask::voidTask()
{
    QObject context;
    LoquoPromise<void> promise;
    auto task = promise.task();
    int calls = 0;
    task.then(&context, [&] { ++calls; });
    QVERIFY(!task.isFinished());
    promise.finish();
    QVERIFY(task.isFinished());
    QCOMPARE(calls, 1);

    // Without a value there is nothing to take: every later then() runs at once.
    task.then(&context, [&] { ++calls; });
    // A finished void task runs the continuation even with a null context, which brings the count
    // from 1 to 3 together with the line before.
    task.then(nullptr, [&] { ++calls; });
    QCOMPARE(calls, 3);
}

void tst_LoquoTask::voidTaskDeadContext()
{
    auto context = std::make_unique<QObject>();
    LoquoPromise<void> promise;
    int calls = 0;
    promise.task().then(context.get(), [&] { ++calls; });
    context.reset();
    promise.finish();
    QCOMPARE(calls, 0);
}

void tst_LoquoTask::readyTaskWithValue()
{
    QObject context;
    auto task = readyTask(Tracked(3));
    QVERIFY(task.isFinished());
    // One live object: the argument was moved into the task and the temporary has already been
    // destroyed.
    QCOMPARE(Tracked::alive, 1);
    int received = 0;
    task.then(&context, [&](Tracked &&value) { received = value.value; });
    QCOMPARE(received, 3);
    QCOMPARE(Tracked::copies, 0);

    // An explicit result type lets a task of a variant start from one alternative.
    auto variantTask = readyTask<std::variant<int, QString>>(QStringLiteral("failed"));
    QString text;
    variantTask.then(&context, [&](std::variant<int, QString> &&value) { text = std::get<QString>(value); });
    QCOMPARE(text, QStringLiteral("failed"));

    const Tracked lvalue(9);
    // An lvalue argument has to be copied into the task. The check for zero copies therefore comes
    // before this part.
    auto copiedTask = readyTask(lvalue);
    int copied = 0;
    copiedTask.then(&context, [&](const Tracked &value) { copied = value.value; });
    QCOMPARE(copied, 9);
}

void tst_LoquoTask::readyTaskWithoutValue()
{
    QObject context;
    auto task = readyTask();
    QVERIFY(task.isFinished());
    bool called = false;
    task.then(&context, [&] { called = true; });
    QVERIFY(called);
}

void tst_LoquoTask::unfinishedPromiseLeavesTaskOpen()
{
    QObject context;
    // Declared outside the block so that the task outlives its promise.
    std::optional<LoquoTask<Tracked>> task;
    bool called = false;
    {
        LoquoPromise<Tracked> promise;
        task = promise.task();
        task->then(&context, [&](Tracked) { called = true; });
    }
    // Destroying the promise does not finish the task. It stays open for good, and whoever waits
    // on it gets no call.
    QVERIFY(!task->isFinished());
    QVERIFY(!called);
}

void tst_LoquoTask::finishConvertsToResultType()
{
    QObject context;
    LoquoPromise<std::variant<int, QString>> promise;
    std::variant<int, QString> received;
    promise.task().then(&context, [&](std::variant<int, QString> value) { received = std::move(value); });
    // The promise takes a QString and builds the variant from it, so the caller need not name the
    // result type.
    promise.finish(QStringLiteral("text"));
    QCOMPARE(std::get<QString>(received), QStringLiteral("text"));
}

void tst_LoquoTask::invokeWithoutContinuationThrows()
{
    // Works on the shared state directly. The argument is the function that frees a stored result,
    // and null will do because no result is ever set here.
    TaskPrivate state(nullptr);
    QVERIFY(!state.hasContinuation());
    QVERIFY_THROWS_EXCEPTION(std::bad_function_call, state.invokeContinuation(nullptr));

    // Invoking directly does not consult the context and keeps a continuation that does not
    // clear itself.
    int calls = 0;
    state.setContinuation([&](TaskPrivate &, void *) { ++calls; });
    state.invokeContinuation(nullptr);
    state.invokeContinuation(nullptr);
    QCOMPARE(calls, 2);
    // No context was ever set, and that counts as not alive.
    QVERIFY(!state.isContextAlive());
}

void tst_LoquoTask::setResultFreesPreviousResult()
{
    {
        // The state holds results as void pointers, so the deleter must cast back to the type that
        // was allocated.
        TaskPrivate state([](void *result) { delete static_cast<Tracked *>(result); });
        state.setResult(new Tracked(1));
        state.setResult(new Tracked(2));
        // Two objects were allocated and one is left: storing the second result deleted the first.
        // The state owns the last one and frees it at the end of the block.
        QCOMPARE(Tracked::alive, 1);
        QCOMPARE(static_cast<Tracked *>(state.result())->value, 2);

        auto context = std::make_unique<QObject>();
        state.setContext(context.get());
        QVERIFY(state.isContextAlive());
        context.reset();
        QVERIFY(!state.isContextAlive());
    }
    QCOMPARE(Tracked::alive, 0);
}

// Runs the test with a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_LoquoTask)
#include "tst_loquotask.moc"
