// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosasl_p.h"

#include "loquoenums_p.h"
#include "loquonamespaces_p.h"
#include "loquoutils.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

#include <array>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

namespace {

// Converts the login elements of an XMPP stream between DOM trees and plain structs, for SASL,
// SASL 2, Bind 2 and FAST. Each fromDom first checks tag and namespace and gives none on a
// mismatch; each toXml writes one complete element to the caller's writer. Composite elements hand
// nested ones to their own types through readChild and writeOptional. Base64 content passes
// through readPayload and writePayload, which keep a null array apart from an empty one. The
// functions share nothing but constant tables, so they can be called in any order.
constexpr std::array<QStringView, 11> errorConditionNames = {
    u"aborted",
    u"account-disabled",
    u"credentials-expired",
    u"encryption-required",
    u"incorrect-encoding",
    u"invalid-authzid",
    u"invalid-mechanism",
    u"malformed-request",
    u"mechanism-too-weak",
    u"not-authorized",
    u"temporary-auth-failure",
};

// Base64 payload of an element: null for no text, empty (not null) for "=" and other text that
// decodes to nothing, none when the text does not decode.
std::optional<QByteArray> readPayload(const QDomElement &element)
{
    const auto text = element.text();
    if (text.isEmpty())
        return QByteArray();
    auto decoded = parseBase64(text);
    // Building the array from a non-null pointer and length 0 makes it empty but not null,
    // whatever kind of empty array the decoder returned. Callers that test isNull rely on this.
    if (decoded && decoded->isEmpty())
        return QByteArray("", 0);
    return decoded;
}

// How writePayload spells a payload that is empty but not null. With NoText the element looks the
// same as one without data, so readPayload gives null for it; with EqualsSign the difference
// survives a round trip.
enum class EmptyPayload {
    NoText,
    EqualsSign,
};

// Writes the base64 text of a payload; a null payload writes nothing.
void writePayload(QXmlStreamWriter *writer, const QByteArray &payload, EmptyPayload empty)
{
    // This test has to come before isEmpty: a null array is also empty, and would otherwise go out
    // as "=" in the EqualsSign case.
    if (payload.isNull())
        return;
    if (payload.isEmpty()) {
        if (empty == EmptyPayload::EqualsSign)
            writer->writeCharacters(u"="_s);
        return;
    }
    writer->writeCharacters(QString::fromLatin1(payload.toBase64()));
}

// Declares xmlns as the default namespace of the new element, so children opened with a plain
// writeStartElement inherit it and only children of another namespace need their own declaration.
void writeStartElement(QXmlStreamWriter *writer, QStringView tagName, QStringView xmlns)
{
    writer->writeStartElement(tagName.toString());
    writeDefaultNamespace(writer, xmlns);
}

template<typename T>
void writeOptional(QXmlStreamWriter *writer, const std::optional<T> &value)
{
    if (value)
        value->toXml(writer);
}

// Looks at the first matching child only. A missing child and a child that T::fromDom refuses both
// give none, so the caller cannot tell them apart.
template<typename T>
std::optional<T> readChild(const QDomElement &parent, QStringView tagName, QStringView xmlns)
{
    const auto child = firstChildElement(parent, tagName, xmlns);
    if (child.isNull())
        return std::nullopt;
    return T::fromDom(child);
}

// A missing child is a null element whose text is empty, so absent and empty children read the
// same.
QString childText(const QDomElement &parent, QStringView tagName, QStringView xmlns)
{
    return firstChildElement(parent, tagName, xmlns).text();
}

struct PayloadElementName {
    QStringView tagName;
    QStringView xmlns;
};

// Indexed by PayloadElementKind.
constexpr std::array<PayloadElementName, 4> payloadElementNames = { {
    { u"challenge", nsSasl },
    { u"response", nsSasl },
    { u"challenge", nsSasl2 },
    { u"response", nsSasl2 },
} };

} // namespace

//
// Challenges and responses
//

template<PayloadElementKind Kind>
std::optional<PayloadElement<Kind>> PayloadElement<Kind>::fromDom(const QDomElement &element)
{
    // The enumerators and the table must keep the same order: Sasl2Challenge has the value 2 and
    // so picks the third entry, "challenge" in nsSasl2.
    const auto &name = payloadElementNames[std::size_t(Kind)];
    if (!isElement(element, name.tagName, name.xmlns))
        return std::nullopt;
    // Text that does not decode rejects the whole element, while an element without text is
    // accepted with a null value.
    if (auto value = readPayload(element))
        return PayloadElement { std::move(*value) };
    return std::nullopt;
}

template<PayloadElementKind Kind>
void PayloadElement<Kind>::toXml(QXmlStreamWriter *writer) const
{
    const auto &name = payloadElementNames[std::size_t(Kind)];
    writeStartElement(writer, name.tagName, name.xmlns);
    writePayload(writer, value, EmptyPayload::NoText);
    writer->writeEndElement();
}

// The template members are defined in this source file, so other translation units can link only
// against the kinds instantiated here. A new PayloadElementKind needs a line here as well as an
// entry in payloadElementNames.
template struct PayloadElement<PayloadElementKind::SaslChallenge>;
template struct PayloadElement<PayloadElementKind::SaslResponse>;
template struct PayloadElement<PayloadElementKind::Sasl2Challenge>;
template struct PayloadElement<PayloadElementKind::Sasl2Response>;

//
// Bind 2
//

std::optional<Bind2Feature> Bind2Feature::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"bind", nsBind2))
        return std::nullopt;
    Bind2Feature feature;
    // Without an "inline" child this is a null element with no children, so a bare "bind" still
    // reads as a feature with an empty list.
    const auto inlineElement = firstChildElement(element, u"inline", nsBind2);
    for (const auto &child : DomChildElements(inlineElement, u"feature", nsBind2))
        feature.features.push_back(child.attribute(u"var"_s));
    return feature;
}

void Bind2Feature::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"bind", nsBind2);
    // With no features the "inline" wrapper is left out altogether, which fromDom reads back as
    // the same empty list.
    if (!features.empty()) {
        writer->writeStartElement(u"inline"_s);
        for (const auto &feature : features) {
            writer->writeStartElement(u"feature"_s);
            writer->writeAttribute(u"var"_s, feature);
            writer->writeEndElement();
        }
        writer->writeEndElement();
    }
    writer->writeEndElement();
}

std::optional<Bind2Request> Bind2Request::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"bind", nsBind2))
        return std::nullopt;
    // The initialisers follow the declaration order of the struct. Carbons and stream management
    // both use the tag "enable", so only the namespace keeps the two lookups apart.
    return Bind2Request {
        childText(element, u"tag", nsBind2),
        !firstChildElement(element, u"inactive", nsCsi).isNull(),
        !firstChildElement(element, u"enable", nsCarbons).isNull(),
        readChild<SmEnable>(element, u"enable", nsSm),
    };
}

void Bind2Request::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"bind", nsBind2);
    writeOptionalXmlTextElement(writer, u"tag", tag);
    // The two flags travel as the mere presence of an empty element; false writes nothing.
    if (csiInactive)
        writeEmptyElement(writer, u"inactive", nsCsi);
    if (carbonsEnable)
        writeEmptyElement(writer, u"enable", nsCarbons);
    writeOptional(writer, smEnable);
    writer->writeEndElement();
}

std::optional<Bind2Bound> Bind2Bound::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"bound", nsBind2))
        return std::nullopt;
    // The two results are read independently: a "bound" with both, or with neither, is still
    // accepted, and the caller has to decide what that means.
    return Bind2Bound {
        readChild<SmFailed>(element, u"failed", nsSm),
        readChild<SmEnabled>(element, u"enabled", nsSm),
    };
}

void Bind2Bound::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"bound", nsBind2);
    writeOptional(writer, smFailed);
    writeOptional(writer, smEnabled);
    writer->writeEndElement();
}

//
// FAST
//

std::optional<FastFeature> FastFeature::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"fast", nsFast))
        return std::nullopt;
    // The offer stays valid when "tls-0rtt" cannot be read as a boolean; the flag then falls back
    // to false.
    return FastFeature {
        parseTextElements(DomChildElements(element, u"mechanism", nsFast)),
        parseBoolean(element.attribute(u"tls-0rtt"_s)).value_or(false),
    };
}

void FastFeature::toXml(QXmlStreamWriter *writer) const
{
    // tls-0rtt is only ever read: the library offers no 0-RTT data.
    writeStartElement(writer, u"fast", nsFast);
    for (const auto &mechanism : mechanisms)
        writeXmlTextElement(writer, u"mechanism", mechanism);
    writer->writeEndElement();
}

std::optional<FastTokenRequest> FastTokenRequest::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"request-token", nsFast))
        return std::nullopt;
    // The attribute is not checked: without it the request is still returned, with an empty
    // mechanism.
    return FastTokenRequest { element.attribute(u"mechanism"_s) };
}

void FastTokenRequest::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"request-token", nsFast);
    writer->writeAttribute(u"mechanism"_s, mechanism);
    writer->writeEndElement();
}

std::optional<FastToken> FastToken::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"token", nsFast))
        return std::nullopt;
    // Only the tag and namespace decide whether a token is returned. A missing "token" attribute
    // gives an empty string, so a caller that needs a usable token must check the fields.
    return FastToken {
        LoquoUtils::datetimeFromString(element.attribute(u"expiry"_s)),
        element.attribute(u"token"_s),
    };
}

void FastToken::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"token", nsFast);
    writer->writeAttribute(u"expiry"_s, LoquoUtils::datetimeToString(expiry));
    writer->writeAttribute(u"token"_s, token);
    writer->writeEndElement();
}

std::optional<FastRequest> FastRequest::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"fast", nsFast))
        return std::nullopt;
    return FastRequest {
        parseInt<quint64>(element.attribute(u"count"_s)),
        parseBoolean(element.attribute(u"invalidate"_s)).value_or(false),
    };
}

void FastRequest::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"fast", nsFast);
    // Tests whether a count is set, not its value, so a count of 0 is still written as "0".
    if (count)
        writer->writeAttribute(u"count"_s, QString::number(*count));
    // Written only when true, since false is the value the reader falls back to.
    if (invalidate)
        writer->writeAttribute(u"invalidate"_s, u"true"_s);
    writer->writeEndElement();
}

//
// SASL
//

QString Sasl::errorConditionToString(ErrorCondition condition)
{
    // The name table and ErrorCondition must list the conditions in the same order: NotAuthorized
    // has the value 9, and entry 9 of the table is "not-authorized". A new condition has to go
    // into the same position in both.
    return enumToString(errorConditionNames, condition).toString();
}

std::optional<Sasl::ErrorCondition> Sasl::errorConditionFromString(QStringView text)
{
    return enumFromString<ErrorCondition>(errorConditionNames, text);
}

std::optional<Sasl::Auth> Sasl::Auth::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"auth", nsSasl))
        return std::nullopt;
    // Undecodable text rejects the element, but missing text does not: the value is then null,
    // meaning that no initial response was sent.
    auto value = readPayload(element);
    if (!value)
        return std::nullopt;
    return Auth { element.attribute(u"mechanism"_s), std::move(*value) };
}

void Sasl::Auth::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"auth", nsSasl);
    writer->writeAttribute(u"mechanism"_s, mechanism);
    // RFC 6120 section 6.4.2: a zero-length initial response is a single "=".
    writePayload(writer, value, EmptyPayload::EqualsSign);
    writer->writeEndElement();
}

std::optional<Sasl::Success> Sasl::Success::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"success", nsSasl))
        return std::nullopt;
    Success success;
    // Text that does not decode leaves the data unset: a mechanism that needs it then fails.
    if (auto data = readPayload(element); data && !data->isNull())
        success.additionalData = std::move(*data);
    return success;
}

void Sasl::Success::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"success", nsSasl);
    // A set but null array counts as empty data here and becomes "=", whereas an unset optional
    // leaves the element without text.
    if (additionalData)
        writePayload(writer, additionalData->isNull() ? QByteArray("", 0) : *additionalData, EmptyPayload::EqualsSign);
    writer->writeEndElement();
}

std::optional<Sasl::Failure> Sasl::Failure::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"failure", nsSasl))
        return std::nullopt;
    Failure failure;
    // The first child is taken as the condition. If "text" comes first, its name matches no
    // condition and the condition stays unset.
    const auto conditionTag = element.firstChildElement().tagName();
    // An unknown condition does not reject the failure, so the caller still learns that the login
    // failed. Sasl2::Failure is stricter and gives none.
    failure.condition = errorConditionFromString(conditionTag);
    // "bad-auth" is the condition of RFC 3920 servers.
    if (!failure.condition && conditionTag == u"bad-auth")
        failure.condition = ErrorCondition::NotAuthorized;
    failure.text = childText(element, u"text", {});
    return failure;
}

void Sasl::Failure::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"failure", nsSasl);
    if (condition)
        writer->writeEmptyElement(errorConditionToString(*condition));
    if (!text.isEmpty()) {
        writer->writeStartElement(u"text"_s);
        // The language is always given as "en", as the struct has no field for it and fromDom does
        // not keep the one it receives.
        writer->writeAttribute(u"xml:lang"_s, u"en"_s);
        writer->writeCharacters(text);
        writer->writeEndElement();
    }
    writer->writeEndElement();
}

//
// SASL 2
//

std::optional<Sasl2::StreamFeature> Sasl2::StreamFeature::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"authentication", nsSasl2))
        return std::nullopt;
    StreamFeature feature;
    for (const auto &mechanism : DomChildElements(element, u"mechanism", nsSasl2))
        feature.mechanisms.append(mechanism.text());
    // Without an "inline" child the two optionals stay unset and resumption stays false, while the
    // mechanisms already read are kept.
    if (const auto inlineElement = firstChildElement(element, u"inline", nsSasl2); !inlineElement.isNull()) {
        feature.bind2Feature = readChild<Bind2Feature>(inlineElement, u"bind", nsBind2);
        feature.fast = readChild<FastFeature>(inlineElement, u"fast", nsFast);
        // The presence of "sm" is the whole signal; its content is not looked at.
        feature.streamResumptionAvailable = !firstChildElement(inlineElement, u"sm", nsSm).isNull();
    }
    return feature;
}

void Sasl2::StreamFeature::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"authentication", nsSasl2);
    for (const auto &mechanism : mechanisms)
        writeXmlTextElement(writer, u"mechanism", mechanism);
    // The wrapper is opened only if at least one of its three possible children will be written,
    // which avoids an empty "inline".
    if (bind2Feature || fast || streamResumptionAvailable) {
        writer->writeStartElement(u"inline"_s);
        writeOptional(writer, bind2Feature);
        writeOptional(writer, fast);
        if (streamResumptionAvailable)
            writeEmptyElement(writer, u"sm", nsSm);
        writer->writeEndElement();
    }
    writer->writeEndElement();
}

std::optional<Sasl2::UserAgent> Sasl2::UserAgent::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"user-agent", nsSasl2))
        return std::nullopt;
    // A missing or malformed id becomes a null QUuid rather than an error, and toXml leaves a null
    // id out again.
    return UserAgent {
        QUuid::fromString(element.attribute(u"id"_s)),
        childText(element, u"software", nsSasl2),
        childText(element, u"device", nsSasl2),
    };
}

void Sasl2::UserAgent::toXml(QXmlStreamWriter *writer) const
{
    // No namespace is declared here: the element relies on the enclosing "authenticate", which has
    // made nsSasl2 the default. Written on its own it would lack the namespace that fromDom
    // checks.
    writer->writeStartElement(u"user-agent"_s);
    // QUuid puts braces around its text by default, so the plain form has to be requested for the
    // attribute.
    if (!id.isNull())
        writer->writeAttribute(u"id"_s, id.toString(QUuid::WithoutBraces));
    writeOptionalXmlTextElement(writer, u"software", software);
    writeOptionalXmlTextElement(writer, u"device", device);
    writer->writeEndElement();
}

std::optional<Sasl2::Authenticate> Sasl2::Authenticate::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"authenticate", nsSasl2))
        return std::nullopt;
    Authenticate authenticate;
    authenticate.mechanism = element.attribute(u"mechanism"_s);
    // The field stays null if the child is missing, has no text or does not decode; only text such
    // as "=" gives an empty array that is not null.
    if (const auto initialResponse = firstChildElement(element, u"initial-response", nsSasl2); !initialResponse.isNull())
        authenticate.initialResponse = readPayload(initialResponse).value_or(QByteArray());
    // The nested requests are optional one by one: a child that its own fromDom refuses is left
    // unset and does not reject the "authenticate" around it.
    authenticate.userAgent = readChild<UserAgent>(element, u"user-agent", nsSasl2);
    authenticate.bindRequest = readChild<Bind2Request>(element, u"bind", nsBind2);
    authenticate.smResume = readChild<SmResume>(element, u"resume", nsSm);
    authenticate.tokenRequest = readChild<FastTokenRequest>(element, u"request-token", nsFast);
    authenticate.fast = readChild<FastRequest>(element, u"fast", nsFast);
    return authenticate;
}

void Sasl2::Authenticate::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"authenticate", nsSasl2);
    writer->writeAttribute(u"mechanism"_s, mechanism);
    // Tests for null and not for empty, because an empty response must still produce the element
    // with "=" as its text.
    if (!initialResponse.isNull()) {
        writer->writeStartElement(u"initial-response"_s);
        writePayload(writer, initialResponse, EmptyPayload::EqualsSign);
        writer->writeEndElement();
    }
    writeOptional(writer, userAgent);
    writeOptional(writer, bindRequest);
    writeOptional(writer, smResume);
    writeOptional(writer, tokenRequest);
    writeOptional(writer, fast);
    writer->writeEndElement();
}

std::optional<Sasl2::Success> Sasl2::Success::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"success", nsSasl2))
        return std::nullopt;
    Success success;
    if (const auto additionalData = firstChildElement(element, u"additional-data", nsSasl2); !additionalData.isNull()) {
        auto data = readPayload(additionalData);
        // Undecodable data rejects the whole success here, unlike Sasl::Success, which only leaves
        // its data unset.
        if (!data)
            return std::nullopt;
        // The child exists, so data was sent even if it has no text. Turning null into an empty
        // array that is not null records this, and an unset optional is left to mean that there
        // was no child.
        success.additionalData = data->isNull() ? QByteArray("", 0) : std::move(*data);
    }
    success.authorizationIdentifier = childText(element, u"authorization-identifier", nsSasl2);
    success.bound = readChild<Bind2Bound>(element, u"bound", nsBind2);
    success.smResumed = readChild<SmResumed>(element, u"resumed", nsSm);
    // This is a "failed" directly under "success"; one inside "bound" is read by Bind2Bound into
    // its own smFailed.
    success.smFailed = readChild<SmFailed>(element, u"failed", nsSm);
    success.token = readChild<FastToken>(element, u"token", nsFast);
    return success;
}

void Sasl2::Success::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"success", nsSasl2);
    if (additionalData) {
        writer->writeStartElement(u"additional-data"_s);
        // Empty data gives a child without text, which fromDom turns back into a set, empty array,
        // so no "=" is needed to keep the difference.
        writePayload(writer, *additionalData, EmptyPayload::NoText);
        writer->writeEndElement();
    }
    writeXmlTextElement(writer, u"authorization-identifier", authorizationIdentifier);
    writeOptional(writer, bound);
    writeOptional(writer, smResumed);
    writeOptional(writer, smFailed);
    writeOptional(writer, token);
    writer->writeEndElement();
}

std::optional<Sasl2::Failure> Sasl2::Failure::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"failure", nsSasl2))
        return std::nullopt;
    // The condition is looked up by namespace alone, as its tag name is the value wanted. It lies
    // in nsSasl although the failure itself is in nsSasl2. A missing child has an empty tag name,
    // which matches no condition.
    const auto condition = Sasl::errorConditionFromString(firstChildElement(element, {}, nsSasl).tagName());
    if (!condition)
        return std::nullopt;
    return Failure { *condition, childText(element, u"text", nsSasl2) };
}

void Sasl2::Failure::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"failure", nsSasl2);
    // The namespace is given explicitly because the default at this point is nsSasl2, under which
    // fromDom would not find the condition.
    writeEmptyElement(writer, Sasl::errorConditionToString(condition), nsSasl);
    writeOptionalXmlTextElement(writer, u"text", text);
    writer->writeEndElement();
}

std::optional<Sasl2::Continue> Sasl2::Continue::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"continue", nsSasl2))
        return std::nullopt;
    Continue result;
    if (const auto additionalData = firstChildElement(element, u"additional-data", nsSasl2); !additionalData.isNull()) {
        auto data = readPayload(additionalData);
        if (!data)
            return std::nullopt;
        // A child without text leaves null data here, the same value as no child at all.
        result.additionalData = std::move(*data);
    }
    result.tasks = parseTextElements(DomChildElements(firstChildElement(element, u"tasks", nsSasl2)));
    // A "continue" must name at least one task. A missing "tasks" element and one without children
    // both end here.
    if (result.tasks.empty())
        return std::nullopt;
    result.text = childText(element, u"text", nsSasl2);
    return result;
}

void Sasl2::Continue::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"continue", nsSasl2);
    // Null and empty data are treated alike and leave the child out, unlike in Sasl2::Success,
    // where an empty array still writes it.
    if (!additionalData.isEmpty()) {
        writer->writeStartElement(u"additional-data"_s);
        writePayload(writer, additionalData, EmptyPayload::NoText);
        writer->writeEndElement();
    }
    // Written even when the list is empty, but fromDom refuses such an element, so the caller must
    // supply at least one task.
    writer->writeStartElement(u"tasks"_s);
    for (const auto &task : tasks)
        writeXmlTextElement(writer, u"task", task);
    writer->writeEndElement();
    writeOptionalXmlTextElement(writer, u"text", text);
    writer->writeEndElement();
}

std::optional<Sasl2::Abort> Sasl2::Abort::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"abort", nsSasl2))
        return std::nullopt;
    // The text is optional: a missing child gives an empty string and the abort is still valid.
    return Abort { childText(element, u"text", nsSasl2) };
}

void Sasl2::Abort::toXml(QXmlStreamWriter *writer) const
{
    writeStartElement(writer, u"abort", nsSasl2);
    writeOptionalXmlTextElement(writer, u"text", text);
    writer->writeEndElement();
}

} // namespace Loquo::Private
