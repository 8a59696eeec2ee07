// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOJINGLEREASON_H
#define LOQUOJINGLEREASON_H

#include <loquo_export.h>

#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

// Value class for a Jingle reason, with its data in a shared private object that parse() fills and
// toXml() writes out. Its enums double as indexes into the element name tables of the
// implementation.
class QDomElement;
class QXmlStreamWriter;
class LoquoJingleReasonPrivate;

class LOQUO_EXPORT LoquoJingleReason
{
    Q_GADGET
public:
    // The order must match the reasonTypes table: Busy is 2 and entry 2 is "busy". A value
    // inserted in one place alone would shift the names after it.
    enum class Type {
        None,
        AlternativeSession,
        Busy,
        Cancel,
        ConnectivityError,
        Decline,
        Expired,
        FailedApplication,
        FailedTransport,
        GeneralError,
        Gone,
        IncompatibleParameters,
        MediaError,
        SecurityError,
        Success,
        Timeout,
        UnsupportedApplications,
        UnsupportedTransports,
    };
    Q_ENUM(Type)

    enum class RtpErrorCondition {
        NoErrorCondition,
        InvalidCrypto,
        // Written as "crypto-required", entry 2 of rtpErrorConditions, which must keep the order
        // of this enum.
        CryptoRequired,
    };
    Q_ENUM(RtpErrorCondition)

    LoquoJingleReason();
    LoquoJingleReason(const LoquoJingleReason &other);
    // Leaves the source without data, so it may then only be assigned to or destroyed.
    LoquoJingleReason(LoquoJingleReason &&other) noexcept;
    LoquoJingleReason &operator=(const LoquoJingleReason &other);
    LoquoJingleReason &operator=(LoquoJingleReason &&other) noexcept;
    ~LoquoJingleReason();

    void swap(LoquoJingleReason &other) noexcept { d.swap(other.d); }

    QString text() const;
    void setText(const QString &text);

    Type type() const;
    void setType(Type type);

    RtpErrorCondition rtpErrorCondition() const;
    void setRtpErrorCondition(RtpErrorCondition rtpErrorCondition);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoJingleReasonPrivate> d;
};

Q_DECLARE_SHARED(LoquoJingleReason)

#endif // LOQUOJINGLEREASON_H
