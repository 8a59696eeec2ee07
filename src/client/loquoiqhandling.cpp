// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoiqhandling_p.h"

#include "loquoclient.h"
#include "loquoiq.h"

#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

// Recognises incoming IQ requests by tag and type, and sends answers to them back through the
// client.
std::tuple<bool, QString, QString> checkIsIqRequest(const QDomElement &element)
{
    if (element.tagName() != u"iq")
        return { false, {}, {} };
    const QString type = element.attribute(u"type"_s);
    if (type != u"get" && type != u"set")
        return { false, {}, {} };
    const QDomElement child = element.firstChildElement();
    return { true, child.tagName(), child.namespaceURI() };
}

void sendIqReply(LoquoClient *client, const QString &requestId, const QString &requestFrom,
                 const std::optional<LoquoE2eeMetadata> &e2eeMetadata, LoquoIq &&iq)
{
    // An answer that is already a result or an error keeps its type.
    if (iq.type() == LoquoIq::Type::Get || iq.type() == LoquoIq::Type::Set)
        iq.setType(LoquoIq::Type::Result);
    // Recipient and id are overwritten whatever the caller set, since the requester matches an
    // answer to its request by them.
    iq.setTo(requestFrom);
    iq.setId(requestId);
    client->reply(std::move(iq), e2eeMetadata);
}

} // namespace Loquo::Private
