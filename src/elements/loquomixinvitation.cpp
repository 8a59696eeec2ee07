// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquomixinvitation.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Keeps the three JIDs and the token of a channel invitation in implicitly shared data and maps
// them to child elements of "invitation". The getters read through the const pointer and leave the
// data shared, while the setters and parse() go through the non-const one and detach it first.
// parse() does not check which element it is given, so isMixInvitation() belongs before it. No JID
// is validated or normalised on the way in or out.
class LoquoMixInvitationPrivate : public QSharedData
{
public:
    QString inviterJid;
    QString inviteeJid;
    QString channelJid;
    QString token;
};

LoquoMixInvitation::LoquoMixInvitation()
    : d(new LoquoMixInvitationPrivate)
{
}

// The special members are defaulted where the private class is complete, since the pointer's copy
// and destructor must be able to copy and delete it.
LoquoMixInvitation::LoquoMixInvitation(const LoquoMixInvitation &) = default;
LoquoMixInvitation::LoquoMixInvitation(LoquoMixInvitation &&) noexcept = default;
LoquoMixInvitation &LoquoMixInvitation::operator=(const LoquoMixInvitation &) = default;
LoquoMixInvitation &LoquoMixInvitation::operator=(LoquoMixInvitation &&) noexcept = default;
LoquoMixInvitation::~LoquoMixInvitation() = default;

QString LoquoMixInvitation::inviterJid() const
{
    return d->inviterJid;
}

void LoquoMixInvitation::setInviterJid(const QString &inviterJid)
{
    d->inviterJid = inviterJid;
}

QString LoquoMixInvitation::inviteeJid() const
{
    return d->inviteeJid;
}

void LoquoMixInvitation::setInviteeJid(const QString &inviteeJid)
{
    d->inviteeJid = inviteeJid;
}

QString LoquoMixInvitation::channelJid() const
{
    return d->channelJid;
}

void LoquoMixInvitation::setChannelJid(const QString &channelJid)
{
    d->channelJid = channelJid;
}

QString LoquoMixInvitation::token() const
{
    return d->token;
}

void LoquoMixInvitation::setToken(const QString &token)
{
    d->token = token;
}

bool LoquoMixInvitation::isMixInvitation(const QDomElement &element)
{
    // Both tests are needed: the tag name is a common word, and the namespace alone does not tell
    // which element this is.
    return element.tagName() == u"invitation" && element.namespaceURI() == nsMixMisc;
}

void LoquoMixInvitation::parse(const QDomElement &element)
{
    // Each field is assigned even if its child is missing; the text is then empty, so nothing from
    // an earlier parse survives.
    d->inviterJid = firstChildElement(element, u"inviter").text();
    d->inviteeJid = firstChildElement(element, u"invitee").text();
    d->channelJid = firstChildElement(element, u"channel").text();
    d->token = firstChildElement(element, u"token").text();
}

void LoquoMixInvitation::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"invitation"_s);
    writeDefaultNamespace(writer, nsMixMisc);
    // The children are written in this fixed order, but parse() looks them up by name and does not
    // depend on it.
    writeOptionalXmlTextElement(writer, u"inviter", d->inviterJid);
    writeOptionalXmlTextElement(writer, u"invitee", d->inviteeJid);
    writeOptionalXmlTextElement(writer, u"channel", d->channelJid);
    writeOptionalXmlTextElement(writer, u"token", d->token);
    writer->writeEndElement();
}
