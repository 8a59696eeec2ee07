// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOENUMS_P_H
#define LOQUOENUMS_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>
#include <type_traits>

namespace Loquo::Private {

// Wire names of an enumeration are a std::array<QStringView, N> whose index is the value: every
// element class with a string-valued enumeration keeps one such table next to its type.

// The name of a value; a value outside the table throws std::out_of_range (callers never pass one).
template<typename Enum, std::size_t N>
QStringView enumToString(const std::array<QStringView, N> &table, Enum value)
{
    return table.at(std::size_t(std::underlying_type_t<Enum>(value)));
}

// The value whose name equals the text exactly; nothing when no entry does.
template<typename Enum, std::size_t N>
std::optional<Enum> enumFromString(const std::array<QStringView, N> &table, QStringView text)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == text)
            return Enum(i);
    }
    return std::nullopt;
}

// Flag enumerations whose bit i has the name table[i].
template<typename Flag, std::size_t N>
QStringView flagToString(const std::array<QStringView, N> &table, Flag flag)
{
    const auto bits = std::make_unsigned_t<std::underlying_type_t<Flag>>(flag);
    for (std::size_t i = 0; i < N; ++i) {
        if (bits == (decltype(bits)(1) << i))
            return table[i];
    }
    return {};
}

template<typename Flag, std::size_t N>
std::optional<Flag> flagFromString(const std::array<QStringView, N> &table, QStringView text)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == text)
            return Flag(std::underlying_type_t<Flag>(1) << i);
    }
    return std::nullopt;
}

} // namespace Loquo::Private

#endif // LOQUOENUMS_P_H
