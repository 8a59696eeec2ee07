// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquojingledescription.h"

#include "loquojingle_p.h"
#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

class LoquoJingleDescriptionPrivate : public QSharedData
{
public:
    QString media;
    quint32 ssrc = 0;
    QString type;
    QList<LoquoJinglePayloadType> payloadTypes;
};

/*!
    \class LoquoJingleDescription
    An RTP application description: the media, its synchronisation source, the namespace of the
    description and the payload types offered. This is what a call proposal carries.
*/

LoquoJingleDescription::LoquoJingleDescription()
    : d(new LoquoJingleDescriptionPrivate)
{
}

LoquoJingleDescription::LoquoJingleDescription(const LoquoJingleDescription &) = default;
LoquoJingleDescription::LoquoJingleDescription(LoquoJingleDescription &&) noexcept = default;
LoquoJingleDescription &LoquoJingleDescription::operator=(const LoquoJingleDescription &) = default;
LoquoJingleDescription &LoquoJingleDescription::operator=(LoquoJingleDescription &&) noexcept = default;
LoquoJingleDescription::~LoquoJingleDescription() = default;

/*! The media: "audio", "video" and the like. */
QString LoquoJingleDescription::media() const
{
    return d->media;
}

void LoquoJingleDescription::setMedia(const QString &media)
{
    d->media = media;
}

/*! The RTP synchronisation source; 0 means none. */
quint32 LoquoJingleDescription::ssrc() const
{
    return d->ssrc;
}

void LoquoJingleDescription::setSsrc(quint32 ssrc)
{
    d->ssrc = ssrc;
}

/*! The namespace of the description element. */
QString LoquoJingleDescription::type() const
{
    return d->type;
}

void LoquoJingleDescription::setType(const QString &type)
{
    d->type = type;
}

const QList<LoquoJinglePayloadType> &LoquoJingleDescription::payloadTypes() const
{
    return d->payloadTypes;
}

/*! Appends a payload type; the description becomes an RTP description. */
void LoquoJingleDescription::addPayloadType(const LoquoJinglePayloadType &payloadType)
{
    d->type = nsJingleRtp.toString();
    d->payloadTypes.append(payloadType);
}

/*!
    Replaces the payload types. The description becomes an RTP description, or one without a
    namespace when the list is empty.
*/
void LoquoJingleDescription::setPayloadTypes(const QList<LoquoJinglePayloadType> &payloadTypes)
{
    d->type = payloadTypes.isEmpty() ? QString() : nsJingleRtp.toString();
    d->payloadTypes = payloadTypes;
}

/*! Reads a "description" element. An SSRC that is no 32-bit number reads as 0. */
void LoquoJingleDescription::parse(const QDomElement &element)
{
    d->type = element.namespaceURI();
    d->media = element.attribute(u"media"_s);
    d->ssrc = parseInt<quint32>(element.attribute(u"ssrc"_s)).value_or(0);

    for (const auto &child : DomChildElements(element, u"payload-type")) {
        LoquoJinglePayloadType payloadType;
        payloadType.parse(child);
        d->payloadTypes.append(payloadType);
    }
}

void LoquoJingleDescription::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"description"_s);
    writer->writeDefaultNamespace(d->type);
    writeOptionalXmlAttribute(writer, u"media", d->media);
    if (d->ssrc)
        writer->writeAttribute(u"ssrc"_s, QString::number(d->ssrc));
    for (const auto &payloadType : std::as_const(d->payloadTypes))
        payloadType.toXml(writer);
    writer->writeEndElement();
}
