// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquojinglereason.h"

#include "loquoenums_p.h"
#include "loquojingle_p.h"
#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

#include <array>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {

// Condition element names; index 0 means no reason.
constexpr std::array<QStringView, 18> reasonTypes = {
    u"",
    u"alternative-session",
    u"busy",
    u"cancel",
    u"connectivity-error",
    u"decline",
    u"expired",
    u"failed-application",
    u"failed-transport",
    u"general-error",
    u"gone",
    u"incompatible-parameters",
    u"media-error",
    u"security-error",
    u"success",
    u"timeout",
    u"unsupported-applications",
    u"unsupported-transports",
};

constexpr std::array<QStringView, 3> rtpErrorConditions = {
    u"",
    u"invalid-crypto",
    u"crypto-required",
};

} // namespace

class LoquoJingleReasonPrivate : public QSharedData
{
public:
    QString text;
    LoquoJingleReason::Type type = LoquoJingleReason::Type::None;
    LoquoJingleReason::RtpErrorCondition rtpErrorCondition = LoquoJingleReason::RtpErrorCondition::NoErrorCondition;
};

/*!
    \class LoquoJingleReason
    The "reason" element of Jingle: a condition, an optional text and an optional RTP error
    condition. It ends Jingle sessions and is carried by the message initiation element.
*/

LoquoJingleReason::LoquoJingleReason()
    : d(new LoquoJingleReasonPrivate)
{
}

LoquoJingleReason::LoquoJingleReason(const LoquoJingleReason &) = default;
LoquoJingleReason::LoquoJingleReason(LoquoJingleReason &&) noexcept = default;
LoquoJingleReason &LoquoJingleReason::operator=(const LoquoJingleReason &) = default;
LoquoJingleReason &LoquoJingleReason::operator=(LoquoJingleReason &&) noexcept = default;
LoquoJingleReason::~LoquoJingleReason() = default;

/*! The human-readable text of the reason. */
QString LoquoJingleReason::text() const
{
    return d->text;
}

void LoquoJingleReason::setText(const QString &text)
{
    d->text = text;
}

/*! The condition; \c None means that there is no reason and nothing is written. */
LoquoJingleReason::Type LoquoJingleReason::type() const
{
    return d->type;
}

void LoquoJingleReason::setType(Type type)
{
    d->type = type;
}

/*! The RTP-specific error condition, written next to the condition. */
LoquoJingleReason::RtpErrorCondition LoquoJingleReason::rtpErrorCondition() const
{
    return d->rtpErrorCondition;
}

void LoquoJingleReason::setRtpErrorCondition(RtpErrorCondition rtpErrorCondition)
{
    d->rtpErrorCondition = rtpErrorCondition;
}

/*!
    Reads a "reason" element. When it holds several known conditions, the one that comes first
    in the list of conditions wins; without a known condition the type stays as it was.
*/
void LoquoJingleReason::parse(const QDomElement &element)
{
    d->text = firstChildElement(element, u"text").text();

    for (std::size_t i = 1; i < reasonTypes.size(); ++i) {
        if (!firstChildElement(element, reasonTypes[i]).isNull()) {
            d->type = Type(i);
            break;
        }
    }

    const auto errorElement = firstChildElement(element, {}, nsJingleRtpErrors);
    const auto condition = errorElement.isNull() ? std::nullopt
                                                 : enumFromString<RtpErrorCondition>(rtpErrorConditions, errorElement.tagName());
    d->rtpErrorCondition = condition.value_or(RtpErrorCondition::NoErrorCondition);
}

/*! Writes the reason; nothing when its type is \c None. */
void LoquoJingleReason::toXml(QXmlStreamWriter *writer) const
{
    const auto typeIndex = int(d->type);
    if (typeIndex < 1 || typeIndex >= int(reasonTypes.size()))
        return;

    writer->writeStartElement(u"reason"_s);
    writeDefaultNamespace(writer, nsJingle);
    if (!d->text.isEmpty())
        writeXmlTextElement(writer, u"text", d->text);
    writer->writeEmptyElement(reasonTypes[typeIndex].toString());
    const auto errorIndex = int(d->rtpErrorCondition);
    if (errorIndex > 0 && errorIndex < int(rtpErrorConditions.size()))
        writeEmptyElement(writer, rtpErrorConditions[errorIndex], nsJingleRtpErrors);
    writer->writeEndElement();
}
