// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquotrustmessageelement.h"

#include "loquonamespaces_p.h"
#include "loquoutils.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Holds a trust message and converts it from and to XML: for each key owner's JID the key ids to
// trust and to distrust, plus the usage and encryption of the whole message. The outer element
// handles its two attributes itself and hands its key-owner children to the inner class. Key ids
// are raw bytes in memory and Base64 text in XML. Both public classes keep their fields in a
// shared private object, so a copy is cheap and a setter detaches before it writes. Neither
// parse() checks its own element, so the matching static test has to come first.
class LoquoTrustMessageKeyOwnerPrivate : public QSharedData
{
public:
    QString jid;
    QList<QByteArray> trustedKeys;
    QList<QByteArray> distrustedKeys;
};

LoquoTrustMessageKeyOwner::LoquoTrustMessageKeyOwner()
    : d(new LoquoTrustMessageKeyOwnerPrivate)
{
}

LoquoTrustMessageKeyOwner::LoquoTrustMessageKeyOwner(const LoquoTrustMessageKeyOwner &) = default;
// Moving takes over the shared pointer and leaves the source without data, so a moved-from object
// may only be assigned to or destroyed.
LoquoTrustMessageKeyOwner::LoquoTrustMessageKeyOwner(LoquoTrustMessageKeyOwner &&) noexcept = default;
LoquoTrustMessageKeyOwner &LoquoTrustMessageKeyOwner::operator=(const LoquoTrustMessageKeyOwner &) = default;
LoquoTrustMessageKeyOwner &LoquoTrustMessageKeyOwner::operator=(LoquoTrustMessageKeyOwner &&) noexcept = default;
LoquoTrustMessageKeyOwner::~LoquoTrustMessageKeyOwner() = default;

QString LoquoTrustMessageKeyOwner::jid() const
{
    return d->jid;
}

void LoquoTrustMessageKeyOwner::setJid(const QString &jid)
{
    d->jid = LoquoUtils::jidToBareJid(jid);
}

QList<QByteArray> LoquoTrustMessageKeyOwner::trustedKeys() const
{
    return d->trustedKeys;
}

void LoquoTrustMessageKeyOwner::setTrustedKeys(const QList<QByteArray> &keyIds)
{
    d->trustedKeys = keyIds;
}

QList<QByteArray> LoquoTrustMessageKeyOwner::distrustedKeys() const
{
    return d->distrustedKeys;
}

void LoquoTrustMessageKeyOwner::setDistrustedKeys(const QList<QByteArray> &keyIds)
{
    d->distrustedKeys = keyIds;
}

bool LoquoTrustMessageKeyOwner::isTrustMessageKeyOwner(const QDomElement &element)
{
    return element.tagName() == u"key-owner" && element.namespaceURI() == nsTrustMessage;
}

// Assigns the JID but appends the keys, so a second call on the same object would add to the keys
// of the first. Start from a new object.
void LoquoTrustMessageKeyOwner::parse(const QDomElement &element)
{
    // The JID is kept as sent; only setJid() reduces it.
    d->jid = element.attribute(u"jid"_s);
    for (const auto &trust : DomChildElements(element, u"trust"))
        d->trustedKeys.append(parseBase64(trust.text()).value_or(QByteArray()));
    for (const auto &distrust : DomChildElements(element, u"distrust"))
        d->distrustedKeys.append(parseBase64(distrust.text()).value_or(QByteArray()));
}

// Writes no namespace itself: key-owner inherits the default namespace declared by the enclosing
// trust-message, and isTrustMessageKeyOwner() requires that namespace on reading.
void LoquoTrustMessageKeyOwner::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"key-owner"_s);
    writer->writeAttribute(u"jid"_s, d->jid);
    // The key bytes 01 02 03, for example, are written as the text "AQID".
    for (const auto &keyId : std::as_const(d->trustedKeys))
        writeXmlTextElement(writer, u"trust", QString::fromLatin1(keyId.toBase64()));
    for (const auto &keyId : std::as_const(d->distrustedKeys))
        writeXmlTextElement(writer, u"distrust", QString::fromLatin1(keyId.toBase64()));
    writer->writeEndElement();
}

class LoquoTrustMessageElementPrivate : public QSharedData
{
public:
    QString usage;
    QString encryption;
    QList<LoquoTrustMessageKeyOwner> keyOwners;
};

LoquoTrustMessageElement::LoquoTrustMessageElement()
    : d(new LoquoTrustMessageElementPrivate)
{
}

LoquoTrustMessageElement::LoquoTrustMessageElement(const LoquoTrustMessageElement &) = default;
LoquoTrustMessageElement::LoquoTrustMessageElement(LoquoTrustMessageElement &&) noexcept = default;
LoquoTrustMessageElement &LoquoTrustMessageElement::operator=(const LoquoTrustMessageElement &) = default;
LoquoTrustMessageElement &LoquoTrustMessageElement::operator=(LoquoTrustMessageElement &&) noexcept = default;
LoquoTrustMessageElement::~LoquoTrustMessageElement() = default;

QString LoquoTrustMessageElement::usage() const
{
    return d->usage;
}

void LoquoTrustMessageElement::setUsage(const QString &usage)
{
    d->usage = usage;
}

QString LoquoTrustMessageElement::encryption() const
{
    return d->encryption;
}

void LoquoTrustMessageElement::setEncryption(const QString &encryption)
{
    d->encryption = encryption;
}

QList<LoquoTrustMessageKeyOwner> LoquoTrustMessageElement::keyOwners() const
{
    return d->keyOwners;
}

void LoquoTrustMessageElement::setKeyOwners(const QList<LoquoTrustMessageKeyOwner> &keyOwners)
{
    d->keyOwners = keyOwners;
}

// Appends without looking for the same JID, so two entries for one owner stay separate.
void LoquoTrustMessageElement::addKeyOwner(const LoquoTrustMessageKeyOwner &keyOwner)
{
    d->keyOwners.append(keyOwner);
}

bool LoquoTrustMessageElement::isTrustMessageElement(const QDomElement &element)
{
    return element.tagName() == u"trust-message" && element.namespaceURI() == nsTrustMessage;
}

void LoquoTrustMessageElement::parse(const QDomElement &element)
{
    // A missing attribute reads as an empty string and is not reported.
    d->usage = element.attribute(u"usage"_s);
    d->encryption = element.attribute(u"encryption"_s);
    for (const auto &child : DomChildElements(element, u"key-owner")) {
        // The loop selects by tag name; this test also demands the namespace, so a key-owner
        // element from another namespace is skipped.
        if (LoquoTrustMessageKeyOwner::isTrustMessageKeyOwner(child)) {
            // Each child gets a new object because parse() appends to the keys already present.
            LoquoTrustMessageKeyOwner keyOwner;
            keyOwner.parse(child);
            d->keyOwners.append(keyOwner);
        }
    }
}

void LoquoTrustMessageElement::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"trust-message"_s);
    // Must come while the start tag is still open, so that the declaration lands on trust-message
    // and covers its children.
    writeDefaultNamespace(writer, nsTrustMessage);
    writer->writeAttribute(u"usage"_s, d->usage);
    writer->writeAttribute(u"encryption"_s, d->encryption);
    for (const auto &keyOwner : std::as_const(d->keyOwners))
        keyOwner.toXml(writer);
    writer->writeEndElement();
}
