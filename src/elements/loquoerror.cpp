// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoerror.h"

#include "loquostanza.h"

#include <QtCore/QFileDevice>
#include <QtNetwork/QNetworkReply>

/*!
    \class LoquoError
    \brief The error value of the library: a human-readable description and a payload of any
    type telling the kind of failure. The payload may be empty.
*/

/*!
    Returns an error with the device's error string as description and, as payload, the file
    error of a QFileDevice or the network error of a QNetworkReply; other devices give no payload.
*/
LoquoError LoquoError::fromIoDevice(const QIODevice &device)
{
    if (const auto *file = qobject_cast<const QFileDevice *>(&device))
        return fromFileDevice(*file);
    if (const auto *reply = qobject_cast<const QNetworkReply *>(&device))
        return fromNetworkReply(*reply);
    return LoquoError { device.errorString(), {} };
}

LoquoError LoquoError::fromFileDevice(const QFileDevice &file)
{
    return LoquoError { file.errorString(), file.error() };
}

LoquoError LoquoError::fromNetworkReply(const QNetworkReply &reply)
{
    return LoquoError { reply.errorString(), reply.error() };
}

/*!
    Returns whether the payload is a QFileDevice::FileError.
*/
bool LoquoError::isFileError() const
{
    return error.type() == typeid(QFileDevice::FileError);
}

/*!
    Returns whether the payload is a QNetworkReply::NetworkError.
*/
bool LoquoError::isNetworkError() const
{
    return error.type() == typeid(QNetworkReply::NetworkError);
}

/*!
    Returns whether the payload is a LoquoStanza::Error, the error answer of a peer.
*/
bool LoquoError::isStanzaError() const
{
    return error.type() == typeid(LoquoStanza::Error);
}
