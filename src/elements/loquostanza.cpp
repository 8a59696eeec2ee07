// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquostanza.h"
#include "loquonamespaces_p.h"
#include "loquostanza_p.h"

#include "loquoelement.h"
#include "loquoenums_p.h"
#include "loquoutils.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

#include <array>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

constexpr std::array<QStringView, 5> errorTypes = {
    u"cancel",
    u"continue",
    u"modify",
    u"auth",
    u"wait",
};

constexpr std::array<QStringView, 23> errorConditions = {
    u"bad-request",
    u"conflict",
    u"feature-not-implemented",
    u"forbidden",
    u"gone",
    u"internal-server-error",
    u"item-not-found",
    u"jid-malformed",
    u"not-acceptable",
    u"not-allowed",
    u"not-authorized",
    u"payment-required",
    u"recipient-unavailable",
    u"redirect",
    u"registration-required",
    u"remote-server-not-found",
    u"remote-server-timeout",
    u"resource-constraint",
    u"service-unavailable",
    u"subscription-required",
    u"undefined-condition",
    u"unexpected-request",
    u"policy-violation",
};

constexpr std::array<QStringView, 8> encryptionNamespaces = {
    u"",
    u"",
    Loquo::Private::nsOtr,
    Loquo::Private::nsLegacyOpenPgp,
    Loquo::Private::nsOpenPgp,
    Loquo::Private::nsOmemoLegacy,
    Loquo::Private::nsOmemo1,
    Loquo::Private::nsOmemo,
};

constexpr std::array<QStringView, 8> encryptionNames = {
    u"",
    u"",
    u"OTR",
    u"Legacy OpenPGP",
    u"OpenPGP for XMPP (OX)",
    u"OMEMO",
    u"OMEMO 1",
    u"OMEMO 2",
};

constexpr auto unsetType = LoquoStanza::Error::Type(-1);
constexpr auto unsetCondition = LoquoStanza::Error::Condition(-1);

bool carriesRedirection(LoquoStanza::Error::Condition condition)
{
    return condition == LoquoStanza::Error::Condition::Gone || condition == LoquoStanza::Error::Condition::Redirect;
}

} // namespace

namespace Loquo::Private {

QString conditionToString(LoquoStanza::Error::Condition condition)
{
    const auto index = std::size_t(condition);
    if (int(condition) < 0 || index >= errorConditions.size())
        return {};
    return errorConditions[index].toString();
}

std::optional<LoquoStanza::Error::Condition> conditionFromString(QStringView string)
{
    return enumFromString<LoquoStanza::Error::Condition>(errorConditions, string);
}

QString typeToString(LoquoStanza::Error::Type type)
{
    const auto index = std::size_t(type);
    if (int(type) < 0 || index >= errorTypes.size())
        return {};
    return errorTypes[index].toString();
}

std::optional<LoquoStanza::Error::Type> typeFromString(QStringView string)
{
    return enumFromString<LoquoStanza::Error::Type>(errorTypes, string);
}

std::optional<Loquo::EncryptionMethod> encryptionFromString(QStringView encryption)
{
    return enumFromString<Loquo::EncryptionMethod>(encryptionNamespaces, encryption);
}

QStringView encryptionToString(Loquo::EncryptionMethod encryption)
{
    return enumToString(encryptionNamespaces, encryption);
}

QStringView encryptionToName(Loquo::EncryptionMethod encryption)
{
    return enumToString(encryptionNames, encryption);
}

} // namespace Loquo::Private

using namespace Loquo::Private;

// ---------------------------------------------------------------------------------------------
// LoquoExtendedAddress

class LoquoExtendedAddressPrivate : public QSharedData
{
public:
    bool delivered = false;
    QString description;
    QString jid;
    QString type;
};

/*!
    \class LoquoExtendedAddress
    \brief One XEP-0033 extended address of a stanza. It is valid when both its type and its JID
    are set.
*/

LoquoExtendedAddress::LoquoExtendedAddress()
    : d(new LoquoExtendedAddressPrivate)
{
}

LoquoExtendedAddress::LoquoExtendedAddress(const LoquoExtendedAddress &) = default;
LoquoExtendedAddress::LoquoExtendedAddress(LoquoExtendedAddress &&) noexcept = default;
LoquoExtendedAddress &LoquoExtendedAddress::operator=(const LoquoExtendedAddress &) = default;
LoquoExtendedAddress &LoquoExtendedAddress::operator=(LoquoExtendedAddress &&) noexcept = default;
LoquoExtendedAddress::~LoquoExtendedAddress() = default;

QString LoquoExtendedAddress::description() const
{
    return d->description;
}

void LoquoExtendedAddress::setDescription(const QString &description)
{
    d->description = description;
}

QString LoquoExtendedAddress::jid() const
{
    return d->jid;
}

void LoquoExtendedAddress::setJid(const QString &jid)
{
    d->jid = jid;
}

QString LoquoExtendedAddress::type() const
{
    return d->type;
}

void LoquoExtendedAddress::setType(const QString &type)
{
    d->type = type;
}

bool LoquoExtendedAddress::isDelivered() const
{
    return d->delivered;
}

void LoquoExtendedAddress::setDelivered(bool delivered)
{
    d->delivered = delivered;
}

bool LoquoExtendedAddress::isValid() const
{
    return !d->type.isEmpty() && !d->jid.isEmpty();
}

/*!
    Reads the attributes of an "address" element; the element's name is not checked.
*/
void LoquoExtendedAddress::parse(const QDomElement &element)
{
    d->delivered = element.attribute(u"delivered"_s) == u"true";
    d->description = element.attribute(u"desc"_s);
    d->jid = element.attribute(u"jid"_s);
    d->type = element.attribute(u"type"_s);
}

/*!
    Writes the "address" element. It declares no namespace: the enclosing "addresses" element
    carries it.
*/
void LoquoExtendedAddress::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"address"_s);
    if (d->delivered)
        writer->writeAttribute(u"delivered"_s, u"true"_s);
    writeOptionalXmlAttribute(writer, u"desc", d->description);
    writer->writeAttribute(u"jid"_s, d->jid);
    writer->writeAttribute(u"type"_s, d->type);
    writer->writeEndElement();
}

// ---------------------------------------------------------------------------------------------
// LoquoE2eeMetadata

class LoquoE2eeMetadataPrivate : public QSharedData
{
public:
    Loquo::EncryptionMethod encryption = Loquo::NoEncryption;
    QByteArray senderKey;
    QDateTime sceTimestamp;
};

/*!
    \class LoquoE2eeMetadata
    \brief How a received stanza was protected end to end: the encryption method, the id of the
    sender's key and the time stamp of the content envelope. It is never written to XML.
*/

LoquoE2eeMetadata::LoquoE2eeMetadata()
    : d(new LoquoE2eeMetadataPrivate)
{
}

LoquoE2eeMetadata::LoquoE2eeMetadata(const LoquoE2eeMetadata &) = default;
LoquoE2eeMetadata::LoquoE2eeMetadata(LoquoE2eeMetadata &&) noexcept = default;
LoquoE2eeMetadata &LoquoE2eeMetadata::operator=(const LoquoE2eeMetadata &) = default;
LoquoE2eeMetadata &LoquoE2eeMetadata::operator=(LoquoE2eeMetadata &&) noexcept = default;
LoquoE2eeMetadata::~LoquoE2eeMetadata() = default;

Loquo::EncryptionMethod LoquoE2eeMetadata::encryption() const
{
    return d->encryption;
}

void LoquoE2eeMetadata::setEncryption(Loquo::EncryptionMethod encryption)
{
    d->encryption = encryption;
}

QByteArray LoquoE2eeMetadata::senderKey() const
{
    return d->senderKey;
}

void LoquoE2eeMetadata::setSenderKey(const QByteArray &keyId)
{
    d->senderKey = keyId;
}

QDateTime LoquoE2eeMetadata::sceTimestamp() const
{
    return d->sceTimestamp;
}

void LoquoE2eeMetadata::setSceTimestamp(const QDateTime &timestamp)
{
    d->sceTimestamp = timestamp;
}

// ---------------------------------------------------------------------------------------------
// LoquoStanza::Error

class LoquoStanzaErrorPrivate : public QSharedData
{
public:
    int code = 0;
    LoquoStanza::Error::Type type = unsetType;
    LoquoStanza::Error::Condition condition = unsetCondition;
    QString text;
    QString by;
    QString redirectionUri;
    bool fileTooLarge = false;
    qint64 maxFileSize = 0;
    QDateTime retryDate;
};

/*!
    \class LoquoStanza::Error
    \brief A stanza error (RFC 6120): type, defined condition, text, the generating entity, the
    legacy code, the target of a gone or redirect condition and the HTTP upload limits.

    A new error has type and condition unset (-1) and is not written at all.
*/

LoquoStanza::Error::Error()
    : d(new LoquoStanzaErrorPrivate)
{
}

LoquoStanza::Error::Error(Type type, Condition condition, const QString &text)
    : d(new LoquoStanzaErrorPrivate)
{
    d->type = type;
    d->condition = condition;
    d->text = text;
}

/*!
    Builds an error from the wire names of its type and condition; a name that is not known
    leaves that field unset.
*/
LoquoStanza::Error::Error(const QString &type, const QString &condition, const QString &text)
    : d(new LoquoStanzaErrorPrivate)
{
    d->type = typeFromString(type).value_or(unsetType);
    d->condition = conditionFromString(condition).value_or(unsetCondition);
    d->text = text;
}

LoquoStanza::Error::Error(QSharedDataPointer<LoquoStanzaErrorPrivate> d)
    : d(std::move(d))
{
}

LoquoStanza::Error::Error(const Error &) = default;
LoquoStanza::Error::Error(Error &&) noexcept = default;
LoquoStanza::Error &LoquoStanza::Error::operator=(const Error &) = default;
LoquoStanza::Error &LoquoStanza::Error::operator=(Error &&) noexcept = default;
LoquoStanza::Error::~Error() = default;

int LoquoStanza::Error::code() const
{
    return d->code;
}

void LoquoStanza::Error::setCode(int code)
{
    d->code = code;
}

QString LoquoStanza::Error::text() const
{
    return d->text;
}

void LoquoStanza::Error::setText(const QString &text)
{
    d->text = text;
}

LoquoStanza::Error::Condition LoquoStanza::Error::condition() const
{
    return d->condition;
}

void LoquoStanza::Error::setCondition(Condition condition)
{
    d->condition = condition;
}

LoquoStanza::Error::Type LoquoStanza::Error::type() const
{
    return d->type;
}

void LoquoStanza::Error::setType(Type type)
{
    d->type = type;
}

QString LoquoStanza::Error::by() const
{
    return d->by;
}

void LoquoStanza::Error::setBy(const QString &by)
{
    d->by = by;
}

QString LoquoStanza::Error::redirectionUri() const
{
    return d->redirectionUri;
}

/*!
    Sets the target of a gone or redirect condition; it is written only with one of those two.
*/
void LoquoStanza::Error::setRedirectionUri(const QString &redirectionUri)
{
    d->redirectionUri = redirectionUri;
}

bool LoquoStanza::Error::fileTooLarge() const
{
    return d->fileTooLarge;
}

void LoquoStanza::Error::setFileTooLarge(bool fileTooLarge)
{
    d->fileTooLarge = fileTooLarge;
}

qint64 LoquoStanza::Error::maxFileSize() const
{
    return d->maxFileSize;
}

/*!
    Sets the largest file size an HTTP upload service accepts and marks the file as too large.
*/
void LoquoStanza::Error::setMaxFileSize(qint64 maxFileSize)
{
    d->fileTooLarge = true;
    d->maxFileSize = maxFileSize;
}

QDateTime LoquoStanza::Error::retryDate() const
{
    return d->retryDate;
}

void LoquoStanza::Error::setRetryDate(const QDateTime &retryDate)
{
    d->retryDate = retryDate;
}

void LoquoStanza::Error::parse(const QDomElement &element)
{
    d->code = parseInt<int>(element.attribute(u"code"_s)).value_or(0);
    d->type = typeFromString(element.attribute(u"type"_s)).value_or(unsetType);
    d->by = element.attribute(u"by"_s);

    for (const auto &child : DomChildElements(element, {}, {})) {
        const auto ns = child.namespaceURI();
        if (ns == nsStanzaErrors) {
            if (child.tagName() == u"text") {
                d->text = child.text();
            } else {
                d->condition = conditionFromString(child.tagName()).value_or(unsetCondition);
                if (carriesRedirection(d->condition))
                    d->redirectionUri = child.text();
            }
        } else if (ns == nsHttpUpload) {
            if (child.tagName() == u"file-too-large") {
                d->fileTooLarge = true;
                d->maxFileSize =
                    parseInt<qint64>(firstChildElement(child, u"max-file-size", {}).text()).value_or(0);
            } else if (child.tagName() == u"retry") {
                d->retryDate = LoquoUtils::datetimeFromString(child.attribute(u"stamp"_s));
            }
        }
    }
}

void LoquoStanza::Error::toXml(QXmlStreamWriter *writer) const
{
    if (d->type == unsetType && d->condition == unsetCondition)
        return;

    // No namespace declaration: the error inherits the namespace of its stanza.
    writer->writeStartElement(u"error"_s);
    writeOptionalXmlAttribute(writer, u"by", d->by);
    if (d->type != unsetType)
        writer->writeAttribute(u"type"_s, typeToString(d->type));
    if (d->code > 0)
        writer->writeAttribute(u"code"_s, QString::number(d->code));

    if (d->condition != unsetCondition) {
        const auto uri = carriesRedirection(d->condition) ? QStringView(d->redirectionUri) : QStringView();
        writeXmlTextElement(writer, conditionToString(d->condition), nsStanzaErrors, uri);
    }

    if (!d->text.isEmpty()) {
        writer->writeStartElement(u"text"_s);
        writeDefaultNamespace(writer, nsStanzaErrors);
        writer->writeAttribute(u"xml:lang"_s, u"en"_s);
        writer->writeCharacters(d->text);
        writer->writeEndElement();
    }

    if (d->fileTooLarge) {
        writer->writeStartElement(u"file-too-large"_s);
        writeDefaultNamespace(writer, nsHttpUpload);
        writeXmlTextElement(writer, u"max-file-size", QString::number(d->maxFileSize));
        writer->writeEndElement();
    } else if (d->retryDate.isValid()) {
        writer->writeStartElement(u"retry"_s);
        writeDefaultNamespace(writer, nsHttpUpload);
        writer->writeAttribute(u"stamp"_s, LoquoUtils::datetimeToString(d->retryDate));
        writer->writeEndElement();
    }

    writer->writeEndElement();
}

// ---------------------------------------------------------------------------------------------
// LoquoStanza

class LoquoStanzaPrivate : public QSharedData
{
public:
    QString to;
    QString from;
    QString id;
    QString lang;
    std::optional<LoquoStanza::Error> error;
    QList<LoquoElement> extensions;
    QList<LoquoExtendedAddress> extendedAddresses;
    std::optional<LoquoE2eeMetadata> e2eeMetadata;
};

uint LoquoStanza::s_uniqeIdNo = 0;

/*!
    \class LoquoStanza
    \brief The abstract base of IQ, message and presence stanzas: addresses, id, language, an
    optional stanza error, XEP-0033 extended addresses, the child elements no class reads and the
    end-to-end metadata of a decrypted stanza.
*/

LoquoStanza::LoquoStanza(const QString &from, const QString &to)
    : d(new LoquoStanzaPrivate)
{
    d->from = from;
    d->to = to;
}

LoquoStanza::LoquoStanza(const LoquoStanza &) = default;
LoquoStanza::LoquoStanza(LoquoStanza &&) noexcept = default;
LoquoStanza::~LoquoStanza() = default;
LoquoStanza &LoquoStanza::operator=(const LoquoStanza &) = default;
LoquoStanza &LoquoStanza::operator=(LoquoStanza &&) noexcept = default;

QString LoquoStanza::to() const
{
    return d->to;
}

void LoquoStanza::setTo(const QString &to)
{
    d->to = to;
}

QString LoquoStanza::from() const
{
    return d->from;
}

void LoquoStanza::setFrom(const QString &from)
{
    d->from = from;
}

QString LoquoStanza::id() const
{
    return d->id;
}

void LoquoStanza::setId(const QString &id)
{
    d->id = id;
}

QString LoquoStanza::lang() const
{
    return d->lang;
}

void LoquoStanza::setLang(const QString &lang)
{
    d->lang = lang;
}

/*!
    Returns the stanza error, or an unset error (type and condition -1) when there is none.
*/
LoquoStanza::Error LoquoStanza::error() const
{
    return d->error.value_or(Error());
}

std::optional<LoquoStanza::Error> LoquoStanza::errorOptional() const
{
    return d->error;
}

void LoquoStanza::setError(const Error &error)
{
    d->error = error;
}

/*!
    Sets the stanza error; an empty optional removes it.
*/
void LoquoStanza::setError(const std::optional<Error> &error)
{
    d->error = error;
}

/*!
    Returns the child elements that no class reads; they are written back unchanged.
*/
QList<LoquoElement> LoquoStanza::extensions() const
{
    return d->extensions;
}

void LoquoStanza::setExtensions(const QList<LoquoElement> &extensions)
{
    d->extensions = extensions;
}

QList<LoquoExtendedAddress> LoquoStanza::extendedAddresses() const
{
    return d->extendedAddresses;
}

void LoquoStanza::setExtendedAddresses(const QList<LoquoExtendedAddress> &extendedAddresses)
{
    d->extendedAddresses = extendedAddresses;
}

/*!
    Returns how the stanza was protected end to end when it arrived; nothing for a stanza
    received in the clear.
*/
std::optional<LoquoE2eeMetadata> LoquoStanza::e2eeMetadata() const
{
    return d->e2eeMetadata;
}

void LoquoStanza::setE2eeMetadata(const std::optional<LoquoE2eeMetadata> &e2eeMetadata)
{
    d->e2eeMetadata = e2eeMetadata;
}

/*!
    Gives the stanza the next id of the process: "loquo" followed by a counter that starts at 1.
    The ids are unique within the process, not random.
*/
void LoquoStanza::generateAndSetNextId()
{
    const uint next = std::atomic_ref<uint>(s_uniqeIdNo).fetch_add(1, std::memory_order_relaxed) + 1;
    setId(u"loquo"_s + QString::number(next));
}

bool LoquoStanza::isXmppStanza() const
{
    return false;
}

/*!
    Reads the attributes and children common to all stanzas: from, to, id, xml:lang, the stanza
    error and the extended addresses. Subclasses read their type and payload themselves.
*/
void LoquoStanza::parse(const QDomElement &element)
{
    d->from = element.attribute(u"from"_s);
    d->to = element.attribute(u"to"_s);
    d->id = element.attribute(u"id"_s);
    d->lang = element.attribute(u"lang"_s);

    // One walk finds both children: every received stanza passes here.
    QDomElement errorElement;
    QDomElement addressesElement;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == u"error") {
            if (errorElement.isNull())
                errorElement = child;
        } else if (tag == u"addresses") {
            if (addressesElement.isNull())
                addressesElement = child;
        } else {
            continue;
        }
        if (!errorElement.isNull() && !addressesElement.isNull())
            break;
    }

    if (!errorElement.isNull()) {
        Error error;
        error.parse(errorElement);
        d->error = error;
    }

    for (const auto &addressElement : DomChildElements(addressesElement, u"address", {})) {
        LoquoExtendedAddress address;
        address.parse(addressElement);
        if (address.isValid())
            d->extendedAddresses.append(address);
    }
}

/*!
    Writes the extended addresses (not in the sensitive-only mode) and then the kept extension
    elements.
*/
void LoquoStanza::extensionsToXml(QXmlStreamWriter *writer, Loquo::SceMode mode) const
{
    if (mode != Loquo::SceSensitive && !d->extendedAddresses.isEmpty()) {
        writer->writeStartElement(u"addresses"_s);
        writeDefaultNamespace(writer, nsAddress);
        for (const auto &address : std::as_const(d->extendedAddresses))
            address.toXml(writer);
        writer->writeEndElement();
    }

    for (const auto &extension : std::as_const(d->extensions))
        extension.toXml(writer);
}
