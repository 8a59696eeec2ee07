// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSASL_P_H
#define LOQUOSASL_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include "loquostreammanagement_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>
#include <vector>

class QDomElement;
class QXmlStreamWriter;

// The wire elements of SASL (RFC 6120), SASL 2 (XEP-0388), Bind 2 (XEP-0386) and FAST
// (XEP-0484). Readers never fail loudly: an element that is not the one described reads as none.
//
// Payloads are QByteArray values that tell "no data" (a null array) from "empty data" (an empty
// array that is not null) where the protocol does: an initial response or additional data of
// zero length goes on the wire as "=", no data at all as no text.

namespace Loquo::Private {

enum class PayloadElementKind {
    SaslChallenge,
    SaslResponse,
    Sasl2Challenge,
    Sasl2Response,
};

// A challenge or a response: an element that carries nothing but a payload. Sasl::Challenge,
// Sasl::Response, Sasl2::Challenge and Sasl2::Response name the four kinds.
template<PayloadElementKind Kind>
struct LOQUO_AUTOTEST_EXPORT PayloadElement {
    static std::optional<PayloadElement> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    QByteArray value;
};

// Inline features a server accepts inside a Bind 2 request.
struct LOQUO_AUTOTEST_EXPORT Bind2Feature {
    static std::optional<Bind2Feature> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    std::vector<QString> features;
};

struct LOQUO_AUTOTEST_EXPORT Bind2Request {
    static std::optional<Bind2Request> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    QString tag;
    bool csiInactive = false;
    bool carbonsEnable = false;
    std::optional<SmEnable> smEnable;
};

struct LOQUO_AUTOTEST_EXPORT Bind2Bound {
    static std::optional<Bind2Bound> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    std::optional<SmFailed> smFailed;
    std::optional<SmEnabled> smEnabled;
};

// The FAST offer inside a SASL 2 "authentication" feature.
struct LOQUO_AUTOTEST_EXPORT FastFeature {
    static std::optional<FastFeature> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    std::vector<QString> mechanisms;
    bool tls0rtt = false;
};

struct LOQUO_AUTOTEST_EXPORT FastTokenRequest {
    static std::optional<FastTokenRequest> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    QString mechanism;
};

struct LOQUO_AUTOTEST_EXPORT FastToken {
    static std::optional<FastToken> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    QDateTime expiry;
    QString token;
};

// The FAST request inside "authenticate".
struct LOQUO_AUTOTEST_EXPORT FastRequest {
    static std::optional<FastRequest> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    std::optional<quint64> count;
    bool invalidate = false;
};

namespace Sasl {

enum class ErrorCondition {
    Aborted,
    AccountDisabled,
    CredentialsExpired,
    EncryptionRequired,
    IncorrectEncoding,
    InvalidAuthzid,
    InvalidMechanism,
    MalformedRequest,
    MechanismTooWeak,
    NotAuthorized,
    TemporaryAuthFailure,
};

// Throws std::out_of_range for a value outside the enumeration.
LOQUO_AUTOTEST_EXPORT QString errorConditionToString(ErrorCondition condition);
LOQUO_AUTOTEST_EXPORT std::optional<ErrorCondition> errorConditionFromString(QStringView text);

struct LOQUO_AUTOTEST_EXPORT Auth {
    static std::optional<Auth> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    QString mechanism;
    // The initial response: null for none, empty (not null) for an empty one, written as "=".
    QByteArray value;
};

using Challenge = PayloadElement<PayloadElementKind::SaslChallenge>;
using Response = PayloadElement<PayloadElementKind::SaslResponse>;

struct LOQUO_AUTOTEST_EXPORT Success {
    static std::optional<Success> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    // Additional data with success (RFC 6120 section 6.4.6), such as the SCRAM server
    // signature; unset when the element has no text or the text does not decode.
    std::optional<QByteArray> additionalData;
};

struct LOQUO_AUTOTEST_EXPORT Failure {
    static std::optional<Failure> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    std::optional<ErrorCondition> condition;
    QString text;
};

} // namespace Sasl

namespace Sasl2 {

// The "authentication" stream feature.
struct LOQUO_AUTOTEST_EXPORT StreamFeature {
    static std::optional<StreamFeature> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    QList<QString> mechanisms;
    std::optional<Bind2Feature> bind2Feature;
    std::optional<FastFeature> fast;
    bool streamResumptionAvailable = false;
};

struct LOQUO_AUTOTEST_EXPORT UserAgent {
    static std::optional<UserAgent> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    QUuid id;
    QString software;
    QString device;
};

struct LOQUO_AUTOTEST_EXPORT Authenticate {
    static std::optional<Authenticate> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    QString mechanism;
    // As Sasl::Auth::value: null for none, empty (not null) for an empty one.
    QByteArray initialResponse;
    std::optional<UserAgent> userAgent;
    std::optional<Bind2Request> bindRequest;
    std::optional<SmResume> smResume;
    std::optional<FastTokenRequest> tokenRequest;
    std::optional<FastRequest> fast;
};

using Challenge = PayloadElement<PayloadElementKind::Sasl2Challenge>;
using Response = PayloadElement<PayloadElementKind::Sasl2Response>;

struct LOQUO_AUTOTEST_EXPORT Success {
    static std::optional<Success> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    std::optional<QByteArray> additionalData;
    QString authorizationIdentifier;
    std::optional<Bind2Bound> bound;
    std::optional<SmResumed> smResumed;
    std::optional<SmFailed> smFailed;
    std::optional<FastToken> token;
};

struct LOQUO_AUTOTEST_EXPORT Failure {
    static std::optional<Failure> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    Sasl::ErrorCondition condition = Sasl::ErrorCondition::Aborted;
    QString text;
};

struct LOQUO_AUTOTEST_EXPORT Continue {
    static std::optional<Continue> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    QByteArray additionalData;
    std::vector<QString> tasks;
    QString text;
};

struct LOQUO_AUTOTEST_EXPORT Abort {
    static std::optional<Abort> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    QString text;
};

} // namespace Sasl2

} // namespace Loquo::Private

#endif // LOQUOSASL_P_H
