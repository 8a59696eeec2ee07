// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoomemoelement.h"

#include "loquonamespaces_p.h"
#include "loquoutils.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Device ids that are missing, no number or beyond 32 bits read as 0.
static std::uint32_t parseDeviceId(const QDomElement &element, const QString &attribute)
{
    return parseInt<std::uint32_t>(element.attribute(attribute)).value_or(0);
}

bool LoquoOmemoEnvelope::isOmemoEnvelope(const QDomElement &element)
{
    return element.tagName() == u"key" && element.namespaceURI() == nsOmemo;
}

void LoquoOmemoEnvelope::parse(const QDomElement &element)
{
    m_recipientDeviceId = parseDeviceId(element, u"rid"_s);
    if (parseBoolean(element.attribute(u"kex"_s)).value_or(false))
        m_isUsedForKeyExchange = true;
    // Text that is not valid Base64 gives empty data and no error, so a caller has to check data()
    // before using it.
    m_data = parseBase64(element.text()).value_or(QByteArray());
}

void LoquoOmemoEnvelope::toXml(QXmlStreamWriter *writer) const
{
    // No namespace is declared here. The element takes the default one that
    // LoquoOmemoElement::toXml() has opened around it, which isOmemoEnvelope() then expects.
    writer->writeStartElement(u"key"_s);
    writer->writeAttribute(u"rid"_s, QString::number(m_recipientDeviceId));
    if (m_isUsedForKeyExchange)
        writer->writeAttribute(u"kex"_s, u"true"_s);
    writer->writeCharacters(QString::fromLatin1(m_data.toBase64()));
    writer->writeEndElement();
}

void LoquoOmemoElement::addEnvelope(const QString &recipientJid, const LoquoOmemoEnvelope &envelope)
{
    // Resources are stripped so that all devices of one account fall into one group and are
    // written under one "keys" element.
    const auto jid = LoquoUtils::jidToBareJid(recipientJid);
    // Inserting before the lower bound puts the new envelope first in its JID's group.
    m_envelopes.insert(std::as_const(m_envelopes).lowerBound(jid), jid, envelope);
}

std::optional<LoquoOmemoEnvelope> LoquoOmemoElement::searchEnvelope(const QString &recipientJid,
                                                                    std::uint32_t recipientDeviceId) const
{
    // Equal keys are adjacent in the map, so the walk ends at the first other JID. The JID is
    // compared as given with the bare JIDs used as keys. If a device id occurs twice, the envelope
    // added last is found, as it stands first.
    for (auto it = m_envelopes.constFind(recipientJid); it != m_envelopes.cend() && it.key() == recipientJid; ++it) {
        if (it->recipientDeviceId() == recipientDeviceId)
            return *it;
    }
    return std::nullopt;
}

bool LoquoOmemoElement::isOmemoElement(const QDomElement &element)
{
    return element.tagName() == u"encrypted" && element.namespaceURI() == nsOmemo;
}

void LoquoOmemoElement::parse(const QDomElement &element)
{
    const auto header = firstChildElement(element, u"header");
    m_senderDeviceId = parseDeviceId(header, u"sid"_s);

    for (const auto &keys : DomChildElements(header, u"keys")) {
        const auto jid = keys.attribute(u"jid"_s);
        for (const auto &key : DomChildElements(keys, u"key")) {
            LoquoOmemoEnvelope envelope;
            envelope.parse(key);
            // Since each envelope goes in front of its group, ids 1, 2, 3 read for one JID are
            // held, and later written, as 3, 2, 1.
            addEnvelope(jid, envelope);
        }
    }

    // A missing payload and an undecodable one both become empty, and toXml() leaves an empty
    // payload out.
    m_payload = parseBase64(firstChildElement(element, u"payload").text()).value_or(QByteArray());
}

void LoquoOmemoElement::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"encrypted"_s);
    writeDefaultNamespace(writer, nsOmemo);

    writer->writeStartElement(u"header"_s);
    writer->writeAttribute(u"sid"_s, QString::number(m_senderDeviceId));
    // The outer loop has no step of its own because the inner one advances the iterator. The inner
    // loop runs at least once, as its first key is the JID itself. Envelopes for a, a, b thus give
    // two "keys" elements, the first holding two keys.
    for (auto it = m_envelopes.cbegin(); it != m_envelopes.cend();) {
        const auto &jid = it.key();
        writer->writeStartElement(u"keys"_s);
        writer->writeAttribute(u"jid"_s, jid);
        for (; it != m_envelopes.cend() && it.key() == jid; ++it)
            it->toXml(writer);
        writer->writeEndElement();
    }
    writer->writeEndElement();

    if (!m_payload.isEmpty())
        writeXmlTextElement(writer, u"payload", QString::fromLatin1(m_payload.toBase64()));
    writer->writeEndElement();
}

