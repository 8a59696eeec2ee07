// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOERROR_H
#define LOQUOERROR_H

#include <loquo_export.h>

#include <QtCore/QString>

#include <any>
#include <optional>

class QFileDevice;
class QIODevice;
class QNetworkReply;

// The library-wide error value: a description for people and a payload that tells the kind of
// failure (a LoquoStanza::Error, Loquo::SendError, QAbstractSocket::SocketError, ...).
struct LOQUO_EXPORT LoquoError
{
    QString description;
    std::any error;

    static LoquoError fromIoDevice(const QIODevice &device);
    static LoquoError fromFileDevice(const QFileDevice &file);
    static LoquoError fromNetworkReply(const QNetworkReply &reply);

    bool isFileError() const;
    bool isNetworkError() const;
    bool isStanzaError() const;

    // A copy of the payload when it holds exactly the type T.
    template<typename T>
    std::optional<T> value() const
    {
        if (const auto *payload = std::any_cast<T>(&error))
            return *payload;
        return std::nullopt;
    }
};

namespace Loquo {

// The success alternative of results that carry no value.
struct Success { };

// The alternative of a file transfer that was cancelled.
struct Cancelled { };

} // namespace Loquo

#endif // LOQUOERROR_H
