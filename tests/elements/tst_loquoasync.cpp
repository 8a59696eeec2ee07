// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoasync_p.h"
#include "loquoglobal.h"
#include "loquoiq.h"
#include "xmltesting.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {

using IntResult = std::variant<int, LoquoError>;

// Runs the continuation on the task's result and returns what it received.
template<typename T>
std::optional<T> takeResult(LoquoTask<T> task)
{
    // Only usable with finished tasks: the context and the captured optional both live in this
    // frame, so the continuation has to run inside then(). For a pending task the function returns
    // an empty optional, which callers check before reading the value.
    QObject context;
    std::optional<T> result;
    task.then(&context, [&](T &&value) { result = std::move(value); });
    return result;
}

} // namespace

// Each slot builds its own promises and contexts, so the order of the tests does not matter. Tests
// with a context and an open promise cover the pending case, those with readyTask() the case where
// the input is already there.
class tst_LoquoAsync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chainConverts();
    void chainDeadContext();
    void chainVoid();
    void mapSuccess_data();
    void mapSuccess();
    void chainMapSuccess();
    void mapToSuccess();
    void chainIqParses();
    void chainIqPassesError();
    void chainIqMaps();
    void chainIqDeadContext();
};

void tst_LoquoAsync::chainConverts()
{
    QObject context;
    LoquoPromise<int> promise;
    // The converter is attached while the promise is still open, so it can only run once finish()
    // is called: 21 becomes 42 and then the text "42". The task type follows the lambda's return
    // type.
    auto chained = chain(promise.task(), &context, [](int value) { return QString::number(value * 2); });
    static_assert(std::is_same_v<decltype(chained), LoquoTask<QString>>);
    QVERIFY(!chained.isFinished());
    promise.finish(21);
    QVERIFY(chained.isFinished());
    QCOMPARE(takeResult(chained), std::optional(u"42"_s));
}

// A converter may capture things that die with its context, so it must not run once the context is
// gone.
void tst_LoquoAsync::chainDeadContext()
{
    auto context = std::make_unique<QObject>();
    LoquoPromise<int> promise;
    bool converted = false;
    auto chained = chain(promise.task(), context.get(), [&](int value) {
        converted = true;
        return value;
    });
    // The context has to go before finish(), otherwise the converter would run. The chained task
    // then stays unfinished for good, so nobody waiting on it gets a value or an error.
    context.reset();
    promise.finish(1);
    QVERIFY(!converted);
    QVERIFY(!chained.isFinished());
}

void tst_LoquoAsync::chainVoid()
{
    QObject context;
    LoquoPromise<void> promise;
    // A void source has no value to pass on, so its converter takes no arguments.
    auto toValue = chain(promise.task(), &context, [] { return 5; });
    int sideEffect = 0;
    // readyTask() is already finished, so the converter runs within this call and sideEffect can
    // be checked without an event loop.
    auto toVoid = chain(readyTask(3), &context, [&](int value) { sideEffect = value; });
    static_assert(std::is_same_v<decltype(toVoid), LoquoTask<void>>);
    QVERIFY(toVoid.isFinished());
    QCOMPARE(sideEffect, 3);

    promise.finish();
    QCOMPARE(takeResult(toValue), std::optional(5));
}

// "expected" holds the text that describe() in the test builds, so one column covers values and
// errors alike.
void tst_LoquoAsync::mapSuccess_data()
{
    QTest::addColumn<bool>("inputIsError");
    QTest::addColumn<bool>("functionFails");
    QTest::addColumn<QString>("expected");

    QTest::newRow("success-mapped") << false << false << u"value 7"_s;
    QTest::newRow("error-unchanged") << true << false << u"error: request failed"_s;
    // The input 7 is a success here; the error text comes from the mapping function, which puts
    // the 7 into it.
    QTest::newRow("function-fails") << false << true << u"error: cannot read 7"_s;
    // The function never runs on an error.
    QTest::newRow("error-before-failing-function") << true << true << u"error: request failed"_s;
}

void tst_LoquoAsync::mapSuccess()
{
    QFETCH(bool, inputIsError);
    QFETCH(bool, functionFails);
    QFETCH(QString, expected);

    auto describe = [](const std::variant<QString, LoquoError> &result) {
        if (const auto *error = std::get_if<LoquoError>(&result))
            return u"error: "_s + error->description;
        return u"value "_s + std::get<QString>(result);
    };
    // The return type must be spelled out, because the two branches return different types,
    // LoquoError and int, and deduction would fail.
    auto input = [&]() -> IntResult {
        if (inputIsError)
            return LoquoError { u"request failed"_s, Loquo::SendError::Disconnected };
        return 7;
    };

    // Both calls below assign to this one type: a mapping that returns a plain QString gets
    // wrapped, while one that already returns a variant with LoquoError is not nested in a second
    // one.
    std::variant<QString, LoquoError> result;
    if (functionFails) {
        // The name must be qualified, because inside this class a plain mapSuccess finds the test
        // slot and hides the function of the namespace.
        result = Loquo::Private::mapSuccess(input(), [](int value) -> std::variant<QString, LoquoError> {
            return LoquoError { u"cannot read "_s + QString::number(value), {} };
        });
    } else {
        result = Loquo::Private::mapSuccess(input(), [](int value) { return QString::number(value); });
    }
    QCOMPARE(describe(result), expected);

    // The error's payload travels unchanged.
    if (inputIsError)
        QCOMPARE(std::get<LoquoError>(result).value<Loquo::SendError>(), std::optional(Loquo::SendError::Disconnected));
}

void tst_LoquoAsync::chainMapSuccess()
{
    QObject context;
    LoquoPromise<IntResult> promise;
    // The lambda returns only the list; adding LoquoError as the second alternative is up to
    // chainMapSuccess(), as the assertion below requires. The input 2 becomes { 2, 2 }.
    auto chained = Loquo::Private::chainMapSuccess(promise.task(), &context, [](int value) { return QList<int> { value, value }; });
    static_assert(std::is_same_v<decltype(chained), LoquoTask<std::variant<QList<int>, LoquoError>>>);
    promise.finish(2);
    const auto result = takeResult(chained);
    QVERIFY(result);
    QCOMPARE(std::get<QList<int>>(*result), (QList<int> { 2, 2 }));

    LoquoPromise<IntResult> failing;
    // The converter would give an int, but the promise ends with an error, which has to reach the
    // result with its description intact.
    auto failed = Loquo::Private::chainMapSuccess(failing.task(), &context, [](int value) { return value; });
    failing.finish(LoquoError { u"gone"_s, {} });
    const auto failedResult = takeResult(failed);
    QVERIFY(failedResult);
    QCOMPARE(std::get<LoquoError>(*failedResult).description, u"gone"_s);
}

void tst_LoquoAsync::mapToSuccess()
{
    QVERIFY(std::holds_alternative<Loquo::Success>(Loquo::Private::mapToSuccess(IntResult(4))));

    // Only the success value is dropped. An error keeps its description as well as the typed
    // payload behind value().
    const auto error = Loquo::Private::mapToSuccess(IntResult(LoquoError { u"no"_s, Loquo::SendError::SocketWriteError }));
    QCOMPARE(std::get<LoquoError>(error).description, u"no"_s);
    QCOMPARE(std::get<LoquoError>(error).value<Loquo::SendError>(), std::optional(Loquo::SendError::SocketWriteError));

    // Used as the converter of chain() for requests whose value the caller does not need.
    QObject context;
    // The template argument is needed, because a bare function template cannot be passed where the
    // parameter type is itself deduced.
    auto chained = chain(readyTask<IntResult>(1), &context, Loquo::Private::mapToSuccess<int>);
    const auto result = takeResult(chained);
    QVERIFY(result && std::holds_alternative<Loquo::Success>(*result));
}

void tst_LoquoAsync::chainIqParses()
{
    QObject context;
    LoquoPromise<std::variant<QDomElement, LoquoError>> request;
    // Without a mapping function the parsed LoquoIq itself is the success value.
    auto task = chainIq<LoquoIq>(request.task(), &context);
    static_assert(std::is_same_v<decltype(task), LoquoTask<std::variant<LoquoIq, LoquoError>>>);
    request.finish(LoquoTest::xmlToDom(u"<iq id=\"r7\" from=\"example.com\" type=\"result\"><query xmlns=\"urn:example\"/></iq>"_s));

    const auto result = takeResult(task);
    QVERIFY(result);
    // The pointer refers into result, which has to stay alive for the checks below.
    const auto *iq = std::get_if<LoquoIq>(&*result);
    QVERIFY(iq);
    QCOMPARE(iq->id(), u"r7"_s);
    QCOMPARE(iq->from(), u"example.com"_s);
    QCOMPARE(iq->type(), LoquoIq::Type::Result);
    QCOMPARE(iq->extensions().size(), 1);
}

void tst_LoquoAsync::chainIqPassesError()
{
    QObject context;
    // The stanza error travels as the payload of the LoquoError, so a caller can still read the
    // condition after the chain.
    const LoquoStanza::Error stanzaError(LoquoStanza::Error::Type::Cancel, LoquoStanza::Error::Condition::ServiceUnavailable);
    auto task = chainIq<LoquoIq>(readyTask<std::variant<QDomElement, LoquoError>>(LoquoError { u"IQ error"_s, stanzaError }),
                                 &context);
    const auto result = takeResult(task);
    QVERIFY(result);
    const auto *error = std::get_if<LoquoError>(&*result);
    QVERIFY(error);
    QCOMPARE(error->description, u"IQ error"_s);
    QCOMPARE(error->value<LoquoStanza::Error>()->condition(), LoquoStanza::Error::Condition::ServiceUnavailable);
}

void tst_LoquoAsync::chainIqMaps()
{
    QObject context;
    const auto answer = LoquoTest::xmlToDom(u"<iq id=\"r8\" type=\"result\"><a/><b/></iq>"_s);
    // The mapping receives the parsed IQ, not the DOM element. Its plain QStringList is wrapped
    // into the variant, in the order of the child elements.
    auto names = chainIq<LoquoIq>(readyTask<std::variant<QDomElement, LoquoError>>(answer), &context, [](LoquoIq &&iq) {
        QStringList tags;
        for (const auto &extension : iq.extensions())
            tags << extension.tagName();
        return tags;
    });
    const auto result = takeResult(names);
    QVERIFY(result);
    QCOMPARE(std::get<QStringList>(*result), (QStringList { u"a"_s, u"b"_s }));

    // A mapping that rejects the answer reports its own error.
    auto rejected = chainIq<LoquoIq>(readyTask<std::variant<QDomElement, LoquoError>>(answer), &context,
                                     [](LoquoIq &&) -> std::variant<int, LoquoError> { return LoquoError { u"Missing element"_s, {} }; });
    // The error sits directly in the outer variant, so callers handle a failed request and a
    // rejected answer in the same way.
    const auto rejection = takeResult(rejected);
    QVERIFY(rejection);
    QCOMPARE(std::get<LoquoError>(*rejection).description, u"Missing element"_s);
}

void tst_LoquoAsync::chainIqDeadContext()
{
    auto context = std::make_unique<QObject>();
    LoquoPromise<std::variant<QDomElement, LoquoError>> request;
    auto task = chainIq<LoquoIq>(request.task(), context.get());
    // As with chain(), the context is destroyed before the answer arrives, and the task must then
    // stay unfinished.
    context.reset();
    request.finish(LoquoTest::xmlToDom(u"<iq type=\"result\"/>"_s));
    QVERIFY(!task.isFinished());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_LoquoAsync)
#include "tst_loquoasync.moc"
