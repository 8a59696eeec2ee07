// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquojinglecandidate.h"

#include "loquoenums_p.h"
#include "loquoutils_p.h"

#include <QtCore/QDebug>
#include <QtCore/QXmlStreamWriter>
#include <QtNetwork/QHostAddress>
#include <QtXml/QDomElement>

#include <array>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {

constexpr std::array<QStringView, 4> candidateTypes = {
    u"host",
    u"prflx",
    u"srflx",
    u"relay",
};

int parseIntAttribute(const QDomElement &element, const QString &name)
{
    return parseInt<int>(element.attribute(name)).value_or(0);
}

} // namespace

class LoquoJingleCandidatePrivate : public QSharedData
{
public:
    int component = 0;
    QString foundation;
    int generation = 0;
    QHostAddress host;
    QString id;
    int network = 0;
    quint16 port = 0;
    int priority = 0;
    QString protocol;
    LoquoJingleCandidate::Type type = LoquoJingleCandidate::HostType;
};

/*!
    \class LoquoJingleCandidate
    One ICE-UDP transport candidate: an address and port of one component with its priority,
    foundation and type.
*/

LoquoJingleCandidate::LoquoJingleCandidate()
    : d(new LoquoJingleCandidatePrivate)
{
}

LoquoJingleCandidate::LoquoJingleCandidate(const LoquoJingleCandidate &) = default;
LoquoJingleCandidate::LoquoJingleCandidate(LoquoJingleCandidate &&) noexcept = default;
LoquoJingleCandidate &LoquoJingleCandidate::operator=(const LoquoJingleCandidate &) = default;
LoquoJingleCandidate &LoquoJingleCandidate::operator=(LoquoJingleCandidate &&) noexcept = default;
LoquoJingleCandidate::~LoquoJingleCandidate() = default;

/*! The component id: 1 for RTP, 2 for RTCP. */
int LoquoJingleCandidate::component() const
{
    return d->component;
}

void LoquoJingleCandidate::setComponent(int component)
{
    d->component = component;
}

/*! Candidates of the same type from the same base and server share a foundation. */
QString LoquoJingleCandidate::foundation() const
{
    return d->foundation;
}

void LoquoJingleCandidate::setFoundation(const QString &foundation)
{
    d->foundation = foundation;
}

/*! The ICE generation this candidate belongs to. */
int LoquoJingleCandidate::generation() const
{
    return d->generation;
}

void LoquoJingleCandidate::setGeneration(int generation)
{
    d->generation = generation;
}

/*! The candidate's address. */
QHostAddress LoquoJingleCandidate::host() const
{
    return d->host;
}

void LoquoJingleCandidate::setHost(const QHostAddress &host)
{
    d->host = host;
}

/*! A unique identifier of the candidate within the session. */
QString LoquoJingleCandidate::id() const
{
    return d->id;
}

void LoquoJingleCandidate::setId(const QString &id)
{
    d->id = id;
}

/*! The network interface index the candidate was gathered on. */
int LoquoJingleCandidate::network() const
{
    return d->network;
}

void LoquoJingleCandidate::setNetwork(int network)
{
    d->network = network;
}

/*! The candidate's port; 0 when unknown or out of range. */
quint16 LoquoJingleCandidate::port() const
{
    return d->port;
}

void LoquoJingleCandidate::setPort(quint16 port)
{
    d->port = port;
}

/*! The ICE priority. */
int LoquoJingleCandidate::priority() const
{
    return d->priority;
}

void LoquoJingleCandidate::setPriority(int priority)
{
    d->priority = priority;
}

/*! The transport protocol, normally "udp". */
QString LoquoJingleCandidate::protocol() const
{
    return d->protocol;
}

void LoquoJingleCandidate::setProtocol(const QString &protocol)
{
    d->protocol = protocol;
}

LoquoJingleCandidate::Type LoquoJingleCandidate::type() const
{
    return d->type;
}

void LoquoJingleCandidate::setType(Type type)
{
    d->type = type;
}

/*! True when the candidate has no address or no port. */
bool LoquoJingleCandidate::isNull() const
{
    return d->host.isNull() || d->port == 0;
}

/*!
    Reads a "candidate" element. A port outside 0 to 65535 reads as 0, which makes the
    candidate null.
*/
void LoquoJingleCandidate::parse(const QDomElement &element)
{
    d->component = parseIntAttribute(element, u"component"_s);
    d->foundation = element.attribute(u"foundation"_s);
    d->generation = parseIntAttribute(element, u"generation"_s);
    d->host = QHostAddress(element.attribute(u"ip"_s));
    d->id = element.attribute(u"id"_s);
    d->network = parseIntAttribute(element, u"network"_s);
    d->port = parseInt<quint16>(element.attribute(u"port"_s)).value_or(0);
    d->priority = parseIntAttribute(element, u"priority"_s);
    d->protocol = element.attribute(u"protocol"_s);
    d->type = typeFromString(element.attribute(u"type"_s));
}

void LoquoJingleCandidate::toXml(QXmlStreamWriter *writer) const
{
    writer->writeEmptyElement(u"candidate"_s);
    writer->writeAttribute(u"component"_s, QString::number(d->component));
    writeOptionalXmlAttribute(writer, u"foundation", d->foundation);
    writer->writeAttribute(u"generation"_s, QString::number(d->generation));
    writeOptionalXmlAttribute(writer, u"id", d->id);
    writeOptionalXmlAttribute(writer, u"ip", d->host.toString());
    writer->writeAttribute(u"network"_s, QString::number(d->network));
    writer->writeAttribute(u"port"_s, QString::number(d->port));
    writer->writeAttribute(u"priority"_s, QString::number(d->priority));
    writeOptionalXmlAttribute(writer, u"protocol", d->protocol);
    writeOptionalXmlAttribute(writer, u"type", typeToString(d->type));
}

/*!
    The type named by \a typeStr ("host", "prflx", "srflx" or "relay"). Any other text logs a
    warning, sets \a ok to false and gives \c HostType.
*/
LoquoJingleCandidate::Type LoquoJingleCandidate::typeFromString(const QString &typeStr, bool *ok)
{
    const auto type = enumFromString<Type>(candidateTypes, typeStr);
    if (ok)
        *ok = type.has_value();
    if (!type) {
        qWarning() << "Unknown candidate type" << typeStr;
        return HostType;
    }
    return *type;
}

/*! The wire name of \a type; empty for a value outside the enumeration. */
QString LoquoJingleCandidate::typeToString(Type type)
{
    const auto index = std::size_t(type);
    return index < candidateTypes.size() ? candidateTypes[index].toString() : QString();
}
