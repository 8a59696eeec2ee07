// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquostreamelements_p.h"

#include "loquoenums_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

#include <array>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

namespace {

constexpr QStringView NsStream = u"http://etherx.jabber.org/streams";
constexpr QStringView NsStreamErrors = u"urn:ietf:params:xml:ns:xmpp-streams";
constexpr QStringView NsTls = u"urn:ietf:params:xml:ns:xmpp-tls";
constexpr QStringView NsCsi = u"urn:xmpp:csi:0";
constexpr quint16 DefaultClientPort = 5222;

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

bool isElement(const QDomElement &element, QStringView tagName, QStringView xmlns)
{
    return element.tagName() == tagName && element.namespaceURI() == xmlns;
}

} // namespace

void StreamOpen::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartDocument();
    writer->writeStartElement(u"stream:stream"_s);
    writeOptionalXmlAttribute(writer, u"from", from);
    writer->writeAttribute(u"to"_s, to);
    writer->writeAttribute(u"version"_s, u"1.0"_s);
    writer->writeDefaultNamespace(xmlns.toString());
    writer->writeNamespace(NsStream.toString(), u"stream"_s);
    writer->writeCharacters({});
}

std::optional<StarttlsRequest> StarttlsRequest::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"starttls", NsTls))
        return std::nullopt;
    return StarttlsRequest();
}

void StarttlsRequest::toXml(QXmlStreamWriter *writer) const
{
    writeEmptyElement(writer, u"starttls", NsTls);
}

std::optional<StarttlsProceed> StarttlsProceed::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"proceed", NsTls))
        return std::nullopt;
    return StarttlsProceed();
}

void StarttlsProceed::toXml(QXmlStreamWriter *writer) const
{
    writeEmptyElement(writer, u"proceed", NsTls);
}

void CsiActive::toXml(QXmlStreamWriter *writer) const
{
    writeEmptyElement(writer, u"active", NsCsi);
}

void CsiInactive::toXml(QXmlStreamWriter *writer) const
{
    writeEmptyElement(writer, u"inactive", NsCsi);
}

QString StreamErrorElement::streamErrorToString(Loquo::StreamError condition)
{
    return enumToString(StreamErrors, condition).toString();
}

std::variant<StreamErrorElement, LoquoError> StreamErrorElement::fromDom(const QDomElement &element)
{
    if (!isElement(element, u"error", NsStream))
        return LoquoError{u"Invalid dom element."_s, {}};

    std::optional<Condition> condition;
    QString text;
    for (const auto &child : DomChildElements(element, {}, NsStreamErrors)) {
        const QString tagName = child.tagName();
        if (tagName == u"text") {
            text = child.text();
        } else if (const auto value = enumFromString<Loquo::StreamError>(StreamErrors, tagName)) {
            condition = *value;
        } else if (tagName == u"see-other-host") {
            const auto [host, port] = parseHostAddress(child.text());
            if (!host.isEmpty())
                condition = SeeOtherHost{host, port > 0 ? quint16(port) : DefaultClientPort};
        }
    }
    if (!condition)
        return LoquoError{u"Stream error is missing valid error condition."_s, {}};
    return StreamErrorElement{*condition, text};
}

} // namespace Loquo::Private
