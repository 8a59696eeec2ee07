// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquopresence.h"

#include "loquoelement.h"
#include "loquoenums_p.h"
#include "loquonamespaces_p.h"
#include "loquoutils.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {
// Reads a presence stanza from a DOM element and writes it back as XML, keeping the payloads in an
// implicitly shared private object. parse lets LoquoStanza read the common attributes, the error
// and the addresses, then takes type, show, status and priority itself and passes the children it
// has no branch for to parseExtension. Children matched there fill fields; the rest are collected
// for setExtensions, so that toXml can write them after the known payloads. The two name tables
// are indexed by enum value, so their order must follow the enums in the header: Unavailable is 2
// and typeNames[2] is "unavailable".
constexpr std::array<QStringView, 8> typeNames = {
    u"error", u"", u"unavailable", u"subscribe", u"subscribed", u"unsubscribe", u"unsubscribed", u"probe",
};
// Index 0, Online, has an empty name because XMPP expresses that state by leaving the show element
// out.
constexpr std::array<QStringView, 6> showNames = {
    u"", u"away", u"xa", u"dnd", u"chat", u"invisible",
};

} // namespace

// Copies of a presence share one instance until a setter writes through the non-const d, which
// detaches a separate copy first.
class LoquoPresencePrivate : public QSharedData
{
public:
    LoquoPresence::Type type = LoquoPresence::Available;
    LoquoPresence::AvailableStatusType availableStatusType = LoquoPresence::Online;
    QString statusText;
    int priority = 0;

    LoquoMucItem mucItem;
    QString mucPassword;
    QList<int> mucStatusCodes;
    // Set by the mere presence of the "x" element in nsMuc, with or without a password; toXml
    // writes that element only while this is true.
    bool isMucSupported = false;

    QString capabilityHash;
    QString capabilityNode;
    // Raw bytes, not the base64 text of the attribute: parse decodes it and toXml encodes it
    // again.
    QByteArray capabilityVer;
    QStringList capabilityExt;

    // Raw bytes as well, but hexadecimal in the XML.
    QByteArray photoHash;
    LoquoPresence::VCardUpdateType vCardUpdateType = LoquoPresence::VCardUpdateNone;

    bool isPreparingMujiSession = false;
    QList<LoquoJingleIq::Content> mujiContents;

    // A default QDateTime is invalid, which stands for "no idle time known".
    QDateTime lastUserInteraction;

    QString mixUserJid;
    QString mixUserNick;

    QString oldJid;
};

/*!
    \class LoquoPresence
    \brief The presence stanza (RFC 6121) with group chat, capabilities, avatar, Muji, move, idle
    and channel payloads; children it does not know are kept and written back.
*/

LoquoPresence::LoquoPresence(Type type)
    : d(new LoquoPresencePrivate)
{
    d->type = type;
}

// The special members are defaulted here and not in the header because QSharedDataPointer needs
// the complete LoquoPresencePrivate to copy or delete it.
LoquoPresence::LoquoPresence(const LoquoPresence &) = default;
// Moving leaves the source with a null d, so a moved-from presence may only be assigned to or
// destroyed; its getters would dereference null.
LoquoPresence::LoquoPresence(LoquoPresence &&) noexcept = default;
LoquoPresence::~LoquoPresence() = default;
LoquoPresence &LoquoPresence::operator=(const LoquoPresence &) = default;
LoquoPresence &LoquoPresence::operator=(LoquoPresence &&) noexcept = default;

bool LoquoPresence::isXmppStanza() const
{
    return true;
}

LoquoPresence::Type LoquoPresence::type() const
{
    return d->type;
}

void LoquoPresence::setType(Type type)
{
    d->type = type;
}

LoquoPresence::AvailableStatusType LoquoPresence::availableStatusType() const
{
    return d->availableStatusType;
}

void LoquoPresence::setAvailableStatusType(AvailableStatusType type)
{
    d->availableStatusType = type;
}

QString LoquoPresence::statusText() const
{
    return d->statusText;
}

void LoquoPresence::setStatusText(const QString &statusText)
{
    d->statusText = statusText;
}

int LoquoPresence::priority() const
{
    return d->priority;
}

void LoquoPresence::setPriority(int priority)
{
    d->priority = priority;
}

LoquoMucItem LoquoPresence::mucItem() const
{
    return d->mucItem;
}

void LoquoPresence::setMucItem(const LoquoMucItem &item)
{
    d->mucItem = item;
}

QString LoquoPresence::mucPassword() const
{
    return d->mucPassword;
}

void LoquoPresence::setMucPassword(const QString &password)
{
    d->mucPassword = password;
}

QList<int> LoquoPresence::mucStatusCodes() const
{
    return d->mucStatusCodes;
}

void LoquoPresence::setMucStatusCodes(const QList<int> &codes)
{
    d->mucStatusCodes = codes;
}

bool LoquoPresence::isMucSupported() const
{
    return d->isMucSupported;
}

void LoquoPresence::setMucSupported(bool supported)
{
    d->isMucSupported = supported;
}

QString LoquoPresence::capabilityHash() const
{
    return d->capabilityHash;
}

void LoquoPresence::setCapabilityHash(const QString &hash)
{
    d->capabilityHash = hash;
}

QString LoquoPresence::capabilityNode() const
{
    return d->capabilityNode;
}

void LoquoPresence::setCapabilityNode(const QString &node)
{
    d->capabilityNode = node;
}

QByteArray LoquoPresence::capabilityVer() const
{
    return d->capabilityVer;
}

void LoquoPresence::setCapabilityVer(const QByteArray &ver)
{
    d->capabilityVer = ver;
}

QStringList LoquoPresence::capabilityExt() const
{
    return d->capabilityExt;
}

QByteArray LoquoPresence::photoHash() const
{
    return d->photoHash;
}

void LoquoPresence::setPhotoHash(const QByteArray &photoHash)
{
    d->photoHash = photoHash;
}

LoquoPresence::VCardUpdateType LoquoPresence::vCardUpdateType() const
{
    return d->vCardUpdateType;
}

void LoquoPresence::setVCardUpdateType(VCardUpdateType type)
{
    d->vCardUpdateType = type;
}

bool LoquoPresence::isPreparingMujiSession() const
{
    return d->isPreparingMujiSession;
}

void LoquoPresence::setIsPreparingMujiSession(bool isPreparingMujiSession)
{
    d->isPreparingMujiSession = isPreparingMujiSession;
}

QList<LoquoJingleIq::Content> LoquoPresence::mujiContents() const
{
    return d->mujiContents;
}

void LoquoPresence::setMujiContents(const QList<LoquoJingleIq::Content> &mujiContents)
{
    d->mujiContents = mujiContents;
}

QDateTime LoquoPresence::lastUserInteraction() const
{
    return d->lastUserInteraction;
}

void LoquoPresence::setLastUserInteraction(const QDateTime &lastUserInteraction)
{
    d->lastUserInteraction = lastUserInteraction;
}

QString LoquoPresence::mixUserJid() const
{
    return d->mixUserJid;
}

void LoquoPresence::setMixUserJid(const QString &jid)
{
    d->mixUserJid = jid;
}

QString LoquoPresence::mixUserNick() const
{
    return d->mixUserNick;
}

void LoquoPresence::setMixUserNick(const QString &nick)
{
    d->mixUserNick = nick;
}

QString LoquoPresence::oldJid() const
{
    return d->oldJid;
}

void LoquoPresence::setOldJid(const QString &oldJid)
{
    d->oldJid = oldJid;
}

void LoquoPresence::parse(const QDomElement &element)
{
    // The base fills its own fields first; this includes the error and the addresses that the loop
    // below skips.
    LoquoStanza::parse(element);

    // Detaches once for the whole parse. parseExtension calls d.data() again, but as no copy is
    // made in between, both work on the same instance.
    LoquoPresencePrivate *data = d.data();
    // A missing type attribute means Available in XMPP, and an unknown name falls back to the same
    // value, so a bad type does not make parsing fail.
    data->type = enumFromString<Type>(typeNames, element.attribute(u"type"_s)).value_or(Available);

    QList<LoquoElement> unknown;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == u"show") {
            // Text that is not in showNames reads as Online, the same as an absent show element.
            data->availableStatusType = enumFromString<AvailableStatusType>(showNames, child.text()).value_or(Online);
        } else if (tag == u"status") {
            data->statusText = child.text();
        } else if (tag == u"priority") {
            // Text that is not a number counts as 0, the default priority.
            data->priority = parseInt<int>(child.text()).value_or(0);
        } else if (tag == u"error" || (tag == u"addresses" && child.namespaceURI() == nsAddress)) {
            // read by LoquoStanza::parse
        } else {
            // Error and address children must not get here: kept as unknown elements, they would
            // be written twice, once from their own fields and once as extensions.
            parseExtension(child, unknown);
        }
    }
    // Replaces the whole list after the loop, even with an empty one, so no extensions from before
    // this call remain.
    setExtensions(unknown);
}

// Matches one child by namespace, and in most branches also by tag, and stores its data. A child
// without a branch is only appended to the caller's list; the caller has to pass that list to
// setExtensions or the element is lost.
void LoquoPresence::parseExtension(const QDomElement &child, QList<LoquoElement> &unknown)
{
    LoquoPresencePrivate *data = d.data();
    const QString tag = child.tagName();
    const QString ns = child.namespaceURI();

    if (ns == nsVCardUpdate) {
        const QDomElement photo = firstChildElement(child, u"photo");
        // A missing photo element differs from an empty one: the first says that the avatar state
        // is not known yet, the second that there is no avatar.
        if (photo.isNull()) {
            data->photoHash = QByteArray();
            data->vCardUpdateType = VCardUpdateNotReady;
        } else {
            data->photoHash = QByteArray::fromHex(photo.text().toLatin1());
            // Judged after decoding: "0aff" gives two bytes and a valid photo, while empty text or
            // text without any hex digit gives no bytes and counts as no photo.
            data->vCardUpdateType = data->photoHash.isEmpty() ? VCardUpdateNoPhoto : VCardUpdateValidPhoto;
        }
    } else if (tag == u"x" && ns == nsMuc) {
        data->isMucSupported = true;
        data->mucPassword = firstChildElement(child, u"password").text();
    } else if (tag == u"x" && ns == nsMucUser) {
        QDomElement item;
        // The codes of this element replace earlier ones instead of adding to them.
        data->mucStatusCodes.clear();
        for (QDomElement sub = child.firstChildElement(); !sub.isNull(); sub = sub.nextSiblingElement()) {
            const QString subTag = sub.tagName();
            if (subTag == u"item") {
                // The first item wins; later ones are ignored.
                if (item.isNull())
                    item = sub;
            } else if (subTag == u"status") {
                // A missing or unreadable code still adds an entry, with the value 0, so the list
                // has one entry per status element.
                data->mucStatusCodes.append(parseInt<int>(sub.attribute(u"code"_s)).value_or(0));
            }
        }
        // Runs after the loop so that item and status children may come in any order; without an
        // item, parse gets a null element.
        data->mucItem.parse(item);
    } else if (tag == u"c" && ns == nsCaps) {
        data->capabilityNode = child.attribute(u"node"_s);
        data->capabilityVer = QByteArray::fromBase64(child.attribute(u"ver"_s).toLatin1());
        data->capabilityHash = child.attribute(u"hash"_s);
        // Skipping empty parts makes "a  b" two entries, and an absent attribute an empty list
        // instead of a list with one empty string.
        data->capabilityExt = child.attribute(u"ext"_s).split(u' ', Qt::SkipEmptyParts);
    } else if (tag == u"muji" && ns == nsJingleMuji) {
        for (QDomElement sub = child.firstChildElement(); !sub.isNull(); sub = sub.nextSiblingElement()) {
            const QString subTag = sub.tagName();
            if (subTag == u"preparing") {
                data->isPreparingMujiSession = true;
            } else if (subTag == u"content") {
                LoquoJingleIq::Content content;
                content.parse(sub);
                data->mujiContents.append(std::move(content));
            }
        }
    } else if (tag == u"moved" && ns == nsMoved) {
        data->oldJid = firstChildElement(child, u"old-jid").text();
    } else if (tag == u"idle" && ns == nsIdle) {
        // The check keeps an idle element without a time from overwriting the field.
        if (child.hasAttribute(u"since"_s))
            data->lastUserInteraction = LoquoUtils::datetimeFromString(child.attribute(u"since"_s));
    } else if (tag == u"mix" && ns == nsMixPresence) {
        data->mixUserJid = firstChildElement(child, u"jid").text();
        data->mixUserNick = firstChildElement(child, u"nick").text();
    } else {
        unknown.append(LoquoElement(child));
    }
}

// Writes in a fixed order, not in the order the children were received. Payloads at their default
// value are left out, so a default presence gets none of the extension elements.
void LoquoPresence::toXml(QXmlStreamWriter *writer) const
{
    const LoquoPresencePrivate *data = d.constData();

    writer->writeStartElement(u"presence"_s);
    writeOptionalXmlAttribute(writer, u"xml:lang", lang());
    writeOptionalXmlAttribute(writer, u"id", id());
    writeOptionalXmlAttribute(writer, u"to", to());
    writeOptionalXmlAttribute(writer, u"from", from());
    // The type comes from the type field alone; setting an error on the stanza does not turn this
    // attribute into "error".
    writeOptionalXmlAttribute(writer, u"type", enumToString(typeNames, data->type));

    writeOptionalXmlTextElement(writer, u"show", enumToString(showNames, data->availableStatusType));
    writeOptionalXmlTextElement(writer, u"status", data->statusText);
    // 0 is the default on the reading side too, so leaving it out loses nothing; negative values
    // are written.
    if (data->priority != 0)
        writer->writeTextElement(u"priority"_s, QString::number(data->priority));

    // Without an error this is an unset Error object, whose toXml writes nothing.
    error().toXml(writer);

    if (data->isMucSupported) {
        writer->writeStartElement(u"x"_s);
        writeDefaultNamespace(writer, nsMuc);
        writeOptionalXmlTextElement(writer, u"password", data->mucPassword);
        writer->writeEndElement();
    }

    const bool hasMucItem = !data->mucItem.isNull();
    // Either part is enough for the element: status codes are written even when there is no item.
    if (hasMucItem || !data->mucStatusCodes.isEmpty()) {
        writer->writeStartElement(u"x"_s);
        writeDefaultNamespace(writer, nsMucUser);
        if (hasMucItem)
            data->mucItem.toXml(writer);
        for (const int code : data->mucStatusCodes) {
            writer->writeStartElement(u"status"_s);
            writer->writeAttribute(u"code"_s, QString::number(code));
            writer->writeEndElement();
        }
        writer->writeEndElement();
    }

    // All three attributes are needed. If one is empty, the element is left out as a whole.
    if (!data->capabilityNode.isEmpty() && !data->capabilityVer.isEmpty() && !data->capabilityHash.isEmpty()) {
        writer->writeStartElement(u"c"_s);
        writeDefaultNamespace(writer, nsCaps);
        writer->writeAttribute(u"hash"_s, data->capabilityHash);
        writer->writeAttribute(u"node"_s, data->capabilityNode);
        // Base64 makes four characters of every three bytes, padded at the end: a 20-byte hash
        // becomes 28 characters.
        writer->writeAttribute(u"ver"_s, QString::fromLatin1(data->capabilityVer.toBase64()));
        writer->writeEndElement();
    }

    if (data->vCardUpdateType != VCardUpdateNone) {
        writer->writeStartElement(u"x"_s);
        writeDefaultNamespace(writer, nsVCardUpdate);
        // VCardUpdateNotReady leaves the "x" element empty, which parseExtension reads back as the
        // same state. VCardUpdateNone cannot occur inside this block and is listed so that the
        // switch covers the whole enum.
        switch (data->vCardUpdateType) {
        case VCardUpdateNoPhoto:
            writer->writeEmptyElement(u"photo"_s);
            break;
        case VCardUpdateValidPhoto:
            writeXmlTextElement(writer, u"photo", QString::fromLatin1(data->photoHash.toHex()));
            break;
        case VCardUpdateNone:
        case VCardUpdateNotReady:
            break;
        }
        writer->writeEndElement();
    }

    // Contents alone are enough for the element; the preparing mark is independent of them and may
    // stand beside them.
    if (data->isPreparingMujiSession || !data->mujiContents.isEmpty()) {
        writer->writeStartElement(u"muji"_s);
        writeDefaultNamespace(writer, nsJingleMuji);
        if (data->isPreparingMujiSession)
            writer->writeEmptyElement(u"preparing"_s);
        for (const auto &content : data->mujiContents)
            content.toXml(writer);
        writer->writeEndElement();
    }

    if (!data->oldJid.isEmpty()) {
        writer->writeStartElement(u"moved"_s);
        writeDefaultNamespace(writer, nsMoved);
        writer->writeTextElement(u"old-jid"_s, data->oldJid);
        writer->writeEndElement();
    }

    if (data->lastUserInteraction.isValid()) {
        writer->writeStartElement(u"idle"_s);
        writeDefaultNamespace(writer, nsIdle);
        writer->writeAttribute(u"since"_s, LoquoUtils::datetimeToString(data->lastUserInteraction));
        writer->writeEndElement();
    }

    // One of the two values is enough, so a participant may be announced by JID or by nick alone.
    if (!data->mixUserJid.isEmpty() || !data->mixUserNick.isEmpty()) {
        writer->writeStartElement(u"mix"_s);
        writeDefaultNamespace(writer, nsMixPresence);
        writeOptionalXmlTextElement(writer, u"jid", data->mixUserJid);
        writeOptionalXmlTextElement(writer, u"nick", data->mixUserNick);
        writer->writeEndElement();
    }

    // SceAll is not the sensitive-only mode, so the extended addresses are written here too,
    // followed by the unknown children kept by parse.
    extensionsToXml(writer, Loquo::SceAll);
    writer->writeEndElement();
}
