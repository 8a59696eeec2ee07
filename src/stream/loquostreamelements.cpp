// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquostreamelements_p.h"

#include "loquoenums_p.h"
#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

#include <array>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

namespace {

// Writes and reads stream-level XMPP elements: the opening header, STARTTLS request and proceed,
// client state and stream errors. The toXml() methods write into the caller's writer. The
// fromDom() methods check name and namespace first; on a mismatch the STARTTLS ones return an
// empty optional and the stream error one a LoquoError.
constexpr quint16 DefaultClientPort = 5222;

// Indexed by Loquo::StreamError, so the order must match that enum. "see-other-host" is left out
// because it carries an address, and fromDom() handles it separately.
constexpr std::array<QStringView, 25> StreamErrors = {
    u"bad-format",
    u"bad-namespace-prefix",
    u"conflict",
    u"connection-timeout",
    u"host-gone",
    u"host-unknown",
    u"improper-addressing",
    u"internal-server-error",
    u"invalid-from",
    u"invalid-id",
    u"invalid-namespace",
    u"invalid-xml",
    u"not-authorized",
    u"not-well-formed",
    u"policy-violation",
    u"remote-connection-failed",
    u"reset",
    u"resource-constraint",
    u"restricted-xml",
    u"system-shutdown",
    u"undefined-condition",
    u"unsupported-encoding",
    u"unsupported-feature",
    u"unsupported-stanza-type",
    u"unsupported-version",
};

} // namespace

void StreamOpen::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartDocument();
    // The prefix is part of the literal name, so the namespace declaration below must bind the
    // same "stream" prefix. The element is left open, since the stream's content follows inside
    // it.
    writer->writeStartElement(u"stream:stream"_s);
    writeOptionalXmlAttribute(writer, u"from", from);
    writer->writeAttribute(u"to"_s, to);
    writer->writeAttribute(u"version"_s, u"1.0"_s);
    writeDefaultNamespace(writer, xmlns);
    writer->writeNamespace(nsStream.toString(), u"stream"_s);
    // QXmlStreamWriter holds back the ">" of a start tag until more is written; the empty text
    // forces it out, so the peer gets a complete header.
    writer->writeCharacters({});
}

std::optional<StarttlsRequest> StarttlsRequest::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"starttls", nsTls))
        return std::nullopt;
    return StarttlsRequest();
}

void StarttlsRequest::toXml(QXmlStreamWriter *writer) const
{
    writeEmptyElement(writer, u"starttls", nsTls);
}

std::optional<StarttlsProceed> StarttlsProceed::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"proceed", nsTls))
        return std::nullopt;
    return StarttlsProceed();
}

void StarttlsProceed::toXml(QXmlStreamWriter *writer) const
{
    writeEmptyElement(writer, u"proceed", nsTls);
}

void CsiActive::toXml(QXmlStreamWriter *writer) const
{
    writeEmptyElement(writer, u"active", nsCsi);
}

void CsiInactive::toXml(QXmlStreamWriter *writer) const
{
    writeEmptyElement(writer, u"inactive", nsCsi);
}

QString StreamErrorElement::streamErrorToString(Loquo::StreamError condition)
{
    return enumToString(StreamErrors, condition).toString();
}

std::variant<StreamErrorElement, LoquoError> StreamErrorElement::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"error", nsStream))
        return LoquoError{u"Invalid dom element."_s, {}};

    std::optional<Condition> condition;
    QString text;
    // Text and condition may come in either order; if several valid conditions occur, the last one
    // wins.
    for (const auto &child : DomChildElements(element, {}, nsStreamErrors)) {
        const QString tagName = child.tagName();
        if (tagName == u"text") {
            text = child.text();
        } else if (const auto value = enumFromString<Loquo::StreamError>(StreamErrors, tagName)) {
            condition = *value;
        } else if (tagName == u"see-other-host") {
            const auto [host, port] = parseHostAddress(child.text());
            // An empty host leaves the condition as it was. A port of 5269 is kept, while 0 or
            // less becomes 5222.
            if (!host.isEmpty())
                condition = SeeOtherHost{host, port > 0 ? quint16(port) : DefaultClientPort};
        }
    }
    // Text alone, or a condition name not known here, is not enough for a stream error.
    if (!condition)
        return LoquoError{u"Stream error is missing valid error condition."_s, {}};
    return StreamErrorElement{*condition, text};
}

} // namespace Loquo::Private
