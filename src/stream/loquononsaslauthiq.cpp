// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquononsaslauthiq.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

/*!
    \class LoquoNonSASLAuthIq
    \brief The legacy jabber:iq:auth login of XEP-0078: user name, the password in plain text or
    as a SHA-1 digest, and the resource.
*/

/*!
    An IQ of type set with every field empty.
*/
LoquoNonSASLAuthIq::LoquoNonSASLAuthIq()
    : LoquoIq(LoquoIq::Type::Set)
{
}

/*!
    Returns whether the first child element of the iq element is "query" in "jabber:iq:auth".
*/
bool LoquoNonSASLAuthIq::isNonSASLAuthIq(const QDomElement &element)
{
    return Loquo::Private::isIqType(element, u"query", Loquo::Private::nsIqAuth);
}

QString LoquoNonSASLAuthIq::username() const
{
    return m_username;
}

void LoquoNonSASLAuthIq::setUsername(const QString &username)
{
    m_username = username;
}

/*!
    The 20 bytes of the SHA-1 digest; hexadecimal only on the wire.
*/
QByteArray LoquoNonSASLAuthIq::digest() const
{
    return m_digest;
}

/*!
    Stores the SHA-1 digest of the stream id (the "id" of the server's stream header) followed by
    the password, both as UTF-8.
*/
void LoquoNonSASLAuthIq::setDigest(const QString &streamId, const QString &password)
{
    m_digest = QCryptographicHash::hash(streamId.toUtf8() + password.toUtf8(), QCryptographicHash::Sha1);
}

QString LoquoNonSASLAuthIq::password() const
{
    return m_password;
}

void LoquoNonSASLAuthIq::setPassword(const QString &password)
{
    m_password = password;
}

QString LoquoNonSASLAuthIq::resource() const
{
    return m_resource;
}

void LoquoNonSASLAuthIq::setResource(const QString &resource)
{
    m_resource = resource;
}

void LoquoNonSASLAuthIq::parseElementFromChild(const QDomElement &element)
{
    using Loquo::Private::firstChildElement;
    const QDomElement query = firstChildElement(element, u"query");
    m_username = firstChildElement(query, u"username").text();
    m_password = firstChildElement(query, u"password").text();
    m_digest = QByteArray::fromHex(firstChildElement(query, u"digest").text().toLatin1());
    m_resource = firstChildElement(query, u"resource").text();
}

void LoquoNonSASLAuthIq::toXmlElementFromChild(QXmlStreamWriter *writer) const
{
    using Loquo::Private::writeOptionalXmlTextElement;
    writer->writeStartElement(QStringLiteral("query"));
    Loquo::Private::writeDefaultNamespace(writer, Loquo::Private::nsIqAuth);
    writeOptionalXmlTextElement(writer, u"username", m_username);
    writeOptionalXmlTextElement(writer, u"digest", QString::fromLatin1(m_digest.toHex()));
    writeOptionalXmlTextElement(writer, u"password", m_password);
    writeOptionalXmlTextElement(writer, u"resource", m_resource);
    writer->writeEndElement();
}
