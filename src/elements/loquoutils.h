// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOUTILS_H
#define LOQUOUTILS_H

#include <loquo_export.h>

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringView>

// Gathers stateless helpers as static functions: date-time and offset conversion, splitting a JID
// into its parts, checksums, keyed hashes and random values. No object is needed and nothing is
// shared between calls.
class LOQUO_EXPORT LoquoUtils
{
public:
    // XEP-0082 date-times and time zone offsets
    static QDateTime datetimeFromString(QStringView text);
    static QDateTime datetimeFromString(const QString &text);
    static QString datetimeToString(const QDateTime &dateTime);
    static int timezoneOffsetFromString(const QString &text);
    static QString timezoneOffsetToString(int seconds);

    // JID parts
    static QString jidToDomain(const QString &jid);
    // The incoming client stream calls this both to strip a resource before adding a new one and
    // to compare a sender with its own account.
    static QString jidToBareJid(const QString &jid);
    static QString jidToResource(const QString &jid);
    static QString jidToUser(const QString &jid);

    // checksums and message authentication codes
    static quint32 generateCrc32(const QByteArray &data);
    static QByteArray generateHmacMd5(const QByteArray &key, const QByteArray &text);
    static QByteArray generateHmacSha1(const QByteArray &key, const QByteArray &text);

    // random values
    static int generateRandomInteger(int n);
    static QByteArray generateRandomBytes(int count);
    static QString generateStanzaUuid();
    // Callers choose the length by use: 36 for stream ids and generated resources, 8 for the
    // suffix of a Bind 2 resource.
    static QString generateStanzaHash(int length = 36);
};

#endif // LOQUOUTILS_H
