// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOOMEMOELEMENT_H
#define LOQUOOMEMOELEMENT_H

#include <loquo_export.h>

#include <QtCore/QByteArray>
#include <QtCore/QMetaType>
#include <QtCore/QMultiMap>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

class QDomElement;
class QXmlStreamWriter;

// The encrypted key material of an OMEMO 2 message for one recipient device ("key").
class LOQUO_EXPORT LoquoOmemoEnvelope
{
public:
    std::uint32_t recipientDeviceId() const { return m_recipientDeviceId; }
    void setRecipientDeviceId(std::uint32_t id) { m_recipientDeviceId = id; }

    // The envelope carries a key-exchange message that builds a new session.
    bool isUsedForKeyExchange() const { return m_isUsedForKeyExchange; }
    void setIsUsedForKeyExchange(bool isUsed) { m_isUsedForKeyExchange = isUsed; }

    QByteArray data() const { return m_data; }
    void setData(const QByteArray &data) { m_data = data; }

    static bool isOmemoEnvelope(const QDomElement &element);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    std::uint32_t m_recipientDeviceId = 0;
    bool m_isUsedForKeyExchange = false;
    QByteArray m_data;
};

Q_DECLARE_METATYPE(LoquoOmemoEnvelope)

// The OMEMO 2 "encrypted" element: the sender's device, one envelope per recipient device grouped
// by bare JID, and the encrypted payload (none for a key-transport element).
class LOQUO_EXPORT LoquoOmemoElement
{
public:
    std::uint32_t senderDeviceId() const { return m_senderDeviceId; }
    void setSenderDeviceId(std::uint32_t id) { m_senderDeviceId = id; }

    QByteArray payload() const { return m_payload; }
    void setPayload(const QByteArray &payload) { m_payload = payload; }

    // Files the envelope under the bare JID, in front of those already held for it.
    void addEnvelope(const QString &recipientJid, const LoquoOmemoEnvelope &envelope);
    std::optional<LoquoOmemoEnvelope> searchEnvelope(const QString &recipientJid, std::uint32_t recipientDeviceId) const;

    static bool isOmemoElement(const QDomElement &element);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    std::uint32_t m_senderDeviceId = 0;
    QByteArray m_payload;
    QMultiMap<QString, LoquoOmemoEnvelope> m_envelopes;
};

Q_DECLARE_METATYPE(LoquoOmemoElement)

#endif // LOQUOOMEMOELEMENT_H
