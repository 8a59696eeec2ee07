// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOASYNC_P_H
#define LOQUOASYNC_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquoerror.h"
#include "loquotask.h"

#include <QtXml/QDomElement>

#include <type_traits>
#include <utility>
#include <variant>

namespace Loquo::Private {

namespace Detail {

template<typename T>
struct IsErrorVariant : std::false_type { };

template<typename T>
struct IsErrorVariant<std::variant<T, LoquoError>> : std::true_type { };

// The success-or-error result of a mapping: a function that may fail itself returns
// std::variant<R, LoquoError>, which is used as it is; any other R becomes std::variant<R, LoquoError>.
template<typename R>
using ErrorVariant = std::conditional_t<IsErrorVariant<R>::value, R, std::variant<R, LoquoError>>;

} // namespace Detail

// Returns a task of the converter's result that finishes once source finishes. The converter
// runs under the context object; when that object is destroyed first, the converter is dropped
// and the returned task never finishes.
template<typename Input, typename Converter>
auto chain(LoquoTask<Input> source, const QObject *context, Converter converter)
{
    if constexpr (std::is_void_v<Input>) {
        using Result = std::invoke_result_t<Converter>;
        LoquoPromise<Result> promise;
        source.then(context, [promise, converter = std::move(converter)]() mutable {
            if constexpr (std::is_void_v<Result>) {
                converter();
                promise.finish();
            } else {
                promise.finish(converter());
            }
        });
        return promise.task();
    } else {
        using Result = std::invoke_result_t<Converter, Input &&>;
        LoquoPromise<Result> promise;
        source.then(context, [promise, converter = std::move(converter)](Input &&input) mutable {
            if constexpr (std::is_void_v<Result>) {
                converter(std::move(input));
                promise.finish();
            } else {
                promise.finish(converter(std::move(input)));
            }
        });
        return promise.task();
    }
}

// Passes a success value through the function and an error on unchanged. A function that can
// fail returns std::variant<R, LoquoError> itself; its error is handed on the same way.
template<typename T, typename Function>
auto mapSuccess(std::variant<T, LoquoError> &&input, Function function)
    -> Detail::ErrorVariant<std::invoke_result_t<Function, T &&>>
{
    if (auto *error = std::get_if<LoquoError>(&input))
        return std::move(*error);
    return function(std::get<T>(std::move(input)));
}

// chain() with mapSuccess() as the converter.
template<typename T, typename Function>
auto chainMapSuccess(LoquoTask<std::variant<T, LoquoError>> source, const QObject *context, Function function)
{
    return chain(std::move(source), context, [function = std::move(function)](std::variant<T, LoquoError> &&input) mutable {
        return mapSuccess(std::move(input), function);
    });
}

// Drops the value of a success and keeps an error unchanged.
template<typename T>
std::variant<Loquo::Success, LoquoError> mapToSuccess(std::variant<T, LoquoError> &&input)
{
    if (auto *error = std::get_if<LoquoError>(&input))
        return std::move(*error);
    return Loquo::Success();
}

// Reads the answer element of an IQ request into a fresh IqType with its parse(); an error of
// the request is handed on unchanged.
template<typename IqType>
std::variant<IqType, LoquoError> parseIqAnswer(std::variant<QDomElement, LoquoError> &&answer)
{
    if (auto *error = std::get_if<LoquoError>(&answer))
        return std::move(*error);
    IqType iq;
    iq.parse(std::get<QDomElement>(answer));
    return iq;
}

// Turns the task of an IQ request (LoquoClient::sendIq) into a task of the answer read as IqType,
// or of the request's error. Runs under the context object and is dropped with it.
template<typename IqType>
LoquoTask<std::variant<IqType, LoquoError>> chainIq(LoquoTask<std::variant<QDomElement, LoquoError>> source,
                                                     const QObject *context)
{
    return chain(std::move(source), context, [](std::variant<QDomElement, LoquoError> &&answer) {
        return parseIqAnswer<IqType>(std::move(answer));
    });
}

// chainIq() followed by a mapping of the parsed IQ, for example to its item list. A mapping that
// can fail returns std::variant<R, LoquoError>.
template<typename IqType, typename Function>
auto chainIq(LoquoTask<std::variant<QDomElement, LoquoError>> source, const QObject *context, Function function)
{
    return chain(std::move(source), context, [function = std::move(function)](std::variant<QDomElement, LoquoError> &&answer) mutable {
        return mapSuccess(parseIqAnswer<IqType>(std::move(answer)), function);
    });
}

} // namespace Loquo::Private

#endif // LOQUOASYNC_P_H
