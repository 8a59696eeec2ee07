// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquobindiq.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

/*!
    \class LoquoBindIq
    \brief Resource binding (RFC 6120 section 7): the request for a resource and the answer with
    the JID the server bound.
*/

/*!
    A bind IQ of type get with neither JID nor resource.
*/
LoquoBindIq::LoquoBindIq() = default;

/*!
    A bind request (type set) for the resource; an empty resource leaves the choice to the server.
*/
LoquoBindIq LoquoBindIq::bindAddressIq(const QString &resource)
{
    LoquoBindIq iq;
    iq.setType(LoquoIq::Type::Set);
    iq.setResource(resource);
    return iq;
}

/*!
    Returns whether the first child element of the iq element is "bind" in
    "urn:ietf:params:xml:ns:xmpp-bind".
*/
bool LoquoBindIq::isBindIq(const QDomElement &element)
{
    return Loquo::Private::isIqType(element, u"bind", Loquo::Private::nsBind);
}

QString LoquoBindIq::jid() const
{
    return m_jid;
}

void LoquoBindIq::setJid(const QString &jid)
{
    m_jid = jid;
}

QString LoquoBindIq::resource() const
{
    return m_resource;
}

void LoquoBindIq::setResource(const QString &resource)
{
    m_resource = resource;
}

void LoquoBindIq::parseElementFromChild(const QDomElement &element)
{
    const QDomElement bind = Loquo::Private::firstChildElement(element, u"bind");
    m_jid = Loquo::Private::firstChildElement(bind, u"jid").text();
    m_resource = Loquo::Private::firstChildElement(bind, u"resource").text();
}

void LoquoBindIq::toXmlElementFromChild(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(QStringLiteral("bind"));
    Loquo::Private::writeDefaultNamespace(writer, Loquo::Private::nsBind);
    Loquo::Private::writeOptionalXmlTextElement(writer, u"jid", m_jid);
    Loquo::Private::writeOptionalXmlTextElement(writer, u"resource", m_resource);
    writer->writeEndElement();
}
