// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCREDENTIALS_H
#define LOQUOCREDENTIALS_H

#include <loquo_export.h>

#include <QtCore/QSharedDataPointer>

#include <optional>

// Holds login secrets in a copy-on-write record that applications cannot read directly.
// LoquoConfiguration and the debug operator reach it as friends through data(). The XML pair
// carries just the FAST token, so passwords and access tokens must be set again after a reload.
class QDebug;
class QXmlStreamReader;
class QXmlStreamWriter;
class LoquoConfiguration;
class LoquoCredentialsPrivate;

namespace Loquo::Private {
struct Credentials;
}

class LOQUO_EXPORT LoquoCredentials
{
public:
    LoquoCredentials();
    LoquoCredentials(const LoquoCredentials &other);
    LoquoCredentials(LoquoCredentials &&other) noexcept;
    LoquoCredentials &operator=(const LoquoCredentials &other);
    LoquoCredentials &operator=(LoquoCredentials &&other) noexcept;
    ~LoquoCredentials();

    void swap(LoquoCredentials &other) noexcept { d.swap(other.d); }

    // A matching element without a usable token still yields a value, so a result does not prove
    // that a token was read.
    static std::optional<LoquoCredentials> fromXml(QXmlStreamReader &reader);
    void toXml(QXmlStreamWriter &writer) const;

    // Credentials that differ just in their password compare equal, so this cannot detect a
    // password change.
    friend bool operator==(const LoquoCredentials &a, const LoquoCredentials &b) { return a.isEqual(b); }
    friend bool operator!=(const LoquoCredentials &a, const LoquoCredentials &b) { return !a.isEqual(b); }

private:
    friend class LoquoConfiguration;
    friend LOQUO_EXPORT QDebug operator<<(QDebug debug, const LoquoCredentials &credentials);

    bool isEqual(const LoquoCredentials &other) const;
    const Loquo::Private::Credentials &data() const;
    Loquo::Private::Credentials &data();

    QSharedDataPointer<LoquoCredentialsPrivate> d;
};

Q_DECLARE_SHARED(LoquoCredentials)

LOQUO_EXPORT QDebug operator<<(QDebug debug, const LoquoCredentials &credentials);

#endif // LOQUOCREDENTIALS_H
