// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquomessage.h"

#include "loquoelement.h"
#include "loquoenums_p.h"
#include "loquonamespaces_p.h"
#include "loquostanza_p.h"
#include "loquoutils.h"
#include "loquoutils_p.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTextStream>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Reads and writes the message stanza. For reading, parse() lets the base class take the common
// stanza parts, then parseExtensions() passes the children to parseExtension(), which picks a
// payload by namespace and stores it in the shared private data. For writing, toXml() sends the
// same data through serializeExtensions(). Both directions split the payloads by Loquo::SceMode
// into a public and a sensitive group, so a payload has to sit in the same group on both sides.
// The fallback readers use marker ranges to cut text out of subject and body.
Q_LOGGING_CATEGORY(lcLoquoMessage, "loquo.message")

namespace {

// Reading and writing share this table, so its order has to follow the enumerators of
// LoquoMessage::Type.
constexpr std::array<QStringView, 5> typeNames = {
    u"error", u"normal", u"chat", u"groupchat", u"headline",
};
// serializeExtensions() indexes this table directly with the state, so a new state needs its name
// at the matching position. The empty name at index 0 stands for None and is not written.
constexpr std::array<QStringView, 6> stateNames = {
    u"", u"active", u"inactive", u"gone", u"composing", u"paused",
};
// The empty name stands for NoMarker. The parser refuses a match with it and the writer skips it,
// so no element is written with an empty name.
constexpr std::array<QStringView, 4> markerNames = {
    u"", u"received", u"displayed", u"acknowledged",
};
// Bit i of the hint set belongs to the name at index i.
constexpr std::array<QStringView, 4> hintNames = {
    u"no-permanent-store", u"no-store", u"no-copy", u"store",
};

// The quoted T is a literal character. The format has no zone, which is why the reader and the
// writer both fix the time to UTC.
constexpr QStringView legacyStampFormat = u"yyyyMMdd'T'hh:mm:ss";

// The namespaces of the payloads a message reads. A child's namespace is looked up once and the
// child is then only tested against the steps of that namespace.
enum class Payload : quint8 {
    // The result for a namespace that is not in the table. No case handles it, so such a child
    // ends in the default branches and stays with the kept extensions, unless it was already read
    // by its tag name.
    Unknown,
    ChatStates,
    Receipts,
    Sid,
    Delay,
    Hints,
    Markers,
    Carbons,
    Eme,
    Omemo,
    Correct,
    Fallback,
    Reactions,
    Reply,
    MixCore,
    Sfs,
    Oob,
    Jmi,
    CallInvites,
    LegacyDelay,
    Conference,
    XhtmlIm,
    Attention,
    Bob,
    Attaching,
    Spoiler,
    MixMisc,
    TrustMessage,
};

// One row of the lookup table. A new payload needs a Payload value, a row, a larger array size and
// a case in parseExtension(), and its writing step in serializeExtensions().
struct PayloadNamespace {
    QStringView uri;
    Payload payload;
};

// Most frequent first; QStringView's comparison rejects different lengths at once.
constexpr std::array<PayloadNamespace, 27> payloadNamespaces = {{
    {nsChatStates, Payload::ChatStates},
    {nsReceipts, Payload::Receipts},
    {nsStanzaId, Payload::Sid},
    {nsDelay, Payload::Delay},
    {nsHints, Payload::Hints},
    {nsChatMarkers, Payload::Markers},
    {nsCarbons, Payload::Carbons},
    {nsEme, Payload::Eme},
    {nsOmemo, Payload::Omemo},
    {nsMessageCorrect, Payload::Correct},
    {nsFallback, Payload::Fallback},
    {nsReactions, Payload::Reactions},
    {nsReply, Payload::Reply},
    {nsMixCore, Payload::MixCore},
    {nsStatelessFileSharing, Payload::Sfs},
    {nsOutOfBandData, Payload::Oob},
    {nsJingleMessage, Payload::Jmi},
    {nsCallInvites, Payload::CallInvites},
    {nsLegacyDelay, Payload::LegacyDelay},
    {nsConference, Payload::Conference},
    {nsXhtmlIm, Payload::XhtmlIm},
    {nsAttention, Payload::Attention},
    {nsBitsOfBinary, Payload::Bob},
    {nsMessageAttaching, Payload::Attaching},
    {nsSpoiler, Payload::Spoiler},
    {nsMixMisc, Payload::MixMisc},
    {nsTrustMessage, Payload::TrustMessage},
}};

// Searches from the top, so a row's position sets its cost: the delay namespace is found at the
// fourth comparison, while an unknown one is compared with all 27 rows.
Payload payloadOf(QStringView namespaceUri)
{
    for (const auto &entry : payloadNamespaces) {
        if (entry.uri == namespaceUri)
            return entry.payload;
    }
    return Payload::Unknown;
}

// Records which of the two delay elements a stamp was read from, so that the same form is written
// back.
enum class StampType : quint8 {
    LegacyDelayedDelivery,
    DelayedDelivery,
};

// The XHTML body's content: the body element's markup without its own tags and without the
// XHTML namespace declarations.
QString xhtmlBodyContent(const QDomElement &body)
{
    QString xml;
    QTextStream stream(&xml);
    body.save(stream, 0);
    // QTextStream buffers its output; without the flush, xml could still lack text when it is cut
    // below.
    stream.flush();

    // The first closing angle bracket is taken as the end of the body's start tag. An empty body
    // saved as a single self-closing tag disappears completely here, which leaves an empty string.
    const qsizetype tagEnd = xml.indexOf(u'>');
    xml.remove(0, tagEnd + 1);
    // The declaration is removed wherever the saved text repeats it. Nothing is lost, since
    // serializeExtensions() declares the namespace again on the body it writes.
    xml.remove(uR"( xmlns="http://www.w3.org/1999/xhtml")"_s);
    xml.remove(u"</body>"_s);
    return xml.trimmed();
}

// XHTML text comes from the caller and is never written raw: wrapped in an XHTML body it must
// parse as one well-formed element, and is then replayed token by token through the writer, so
// no text can close the message or add elements to the stream.
bool isWellFormedXhtmlBody(const QString &wrapped)
{
    // atEnd() also turns true after an error, so the loop ends on broken input. Text that closes
    // the wrapping body early fails because something follows the root element, and a tag left
    // open fails because the document ends too soon.
    QXmlStreamReader reader(wrapped);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// Needs text that isWellFormedXhtmlBody() has accepted: on broken text the loop would stop early
// and leave elements open in the writer.
void writeXhtmlContent(QXmlStreamWriter *writer, const QString &wrapped)
{
    QXmlStreamReader reader(wrapped);
    reader.readNextStartElement(); // the wrapping body, already written by the caller
    // Counts the open elements, including the wrapping body. For the text "a" followed by one
    // element holding "c", depth runs 1, 2, 1, 0. The end tag is written when it falls to 1 but
    // not when it falls to 0, because the caller closes the body itself.
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            writer->writeStartElement(reader.qualifiedName().toString());
            // QXmlStreamReader reports namespace declarations apart from the attributes, so
            // without this loop a prefix used in the content would be undeclared in the output.
            for (const auto &declaration : reader.namespaceDeclarations()) {
                if (declaration.prefix().isEmpty())
                    writer->writeDefaultNamespace(declaration.namespaceUri().toString());
                else
                    writer->writeNamespace(declaration.namespaceUri().toString(), declaration.prefix().toString());
            }
            // The qualified name keeps an attribute's prefix, which the declarations written just
            // before have bound.
            for (const auto &attribute : reader.attributes())
                writer->writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            if (--depth > 0)
                writer->writeEndElement();
            break;
        // References are already resolved and CDATA sections arrive as ordinary characters here.
        // writeCharacters() escapes the text again, so an ampersand or an angle bracket in it
        // stays text.
        case QXmlStreamReader::Characters:
            writer->writeCharacters(reader.text().toString());
            break;
        default:
            // Comments and processing instructions carry no content for the reader.
            break;
        }
    }
}

// With a null ns the element takes the default namespace in force around it. The test is isNull(),
// so an empty but non-null string still counts as a namespace to declare.
void writeTextElementInNamespace(QXmlStreamWriter *writer, const QString &name, const QString &ns, const QString &text)
{
    writer->writeStartElement(name);
    // The declaration has to come before the text, since writing characters closes the start tag.
    if (!ns.isNull())
        writer->writeDefaultNamespace(ns);
    writer->writeCharacters(text);
    writer->writeEndElement();
}

} // namespace

// Shared between copies of a message until one of them is written to. Apart from the type, the
// defaults mean "not present", and serializeExtensions() tests for them to decide which elements
// to write.
class LoquoMessagePrivate : public QSharedData
{
public:
    QString body;
    // The body of the public part, kept apart from the sensitive body so that both can be set at
    // once. It is read and written in the ScePublic mode alone; SceAll ignores it.
    QString e2eeFallbackBody;
    QString subject;
    QString thread;
    QString parentThread;
    LoquoMessage::Type type = LoquoMessage::Chat;

    QList<LoquoOutOfBandUrl> outOfBandUrls;
    QString xhtml;
    LoquoMessage::State state = LoquoMessage::None;

    QDateTime stamp;
    // Set by the parser and left alone by setStamp(), so a message read with a legacy stamp keeps
    // the legacy form even after its time is changed.
    StampType stampType = StampType::DelayedDelivery;

    QString receiptId;
    bool receiptRequested = false;
    bool attentionRequested = false;

    LoquoBitsOfBinaryDataList bitsOfBinaryData;

    QString mucInvitationJid;
    QString mucInvitationPassword;
    QString mucInvitationReason;

    bool isPrivate = false;
    bool isCarbonForwarded = false;

    QString replaceId;

    bool markable = false;
    LoquoMessage::Marker marker = LoquoMessage::NoMarker;
    // This id and the thread below belong to marker and are not written while that is NoMarker.
    QString markedId;
    QString markedThread;

    // One bit for each entry of hintNames. The value 10, which is 2 + 8, stands for no-store and
    // store.
    quint8 hints = 0;

    std::optional<LoquoJingleMessageInitiationElement> jingleMessageInitiationElement;

    // Kept in the order in which they were read; the single-id getters use the last entry.
    QList<LoquoStanzaId> stanzaIds;
    QString originId;
    QString attachId;

    QString mixUserJid;
    QString mixUserNick;

    // The namespace is what is stored, and the enum value is derived from it on demand. A method
    // the library does not know therefore keeps its exact namespace when the message is written
    // back.
    QString encryptionMethodNs;
    QString encryptionName;

    // Decides whether the spoiler element is written; the hint alone does not.
    bool isSpoiler = false;
    QString spoilerHint;

    std::optional<LoquoOmemoElement> omemoElement;
    std::optional<LoquoMixInvitation> mixInvitation;
    QList<LoquoFallback> fallbackMarkers;
    std::optional<LoquoTrustMessageElement> trustMessageElement;
    std::optional<LoquoMessageReaction> reaction;
    QList<LoquoFileShare> sharedFiles;
    QList<LoquoFileSourcesAttachment> fileSourcesAttachments;
    std::optional<Loquo::Reply> reply;
    std::optional<LoquoCallInviteElement> callInviteElement;
};

/*!
    \class LoquoMessage
    \brief The message stanza (RFC 6121) with the payloads of the extensions the library knows.

    A message reads and writes its payloads by Loquo::SceMode: all of them for an unencrypted
    message, or split into the public part of the outer stanza and the sensitive part that
    end-to-end encryption carries. Children it does not know are kept and written back after the
    known ones.
*/

/*!
    Builds a message from \a from to \a to with \a body and \a thread; type chat.
*/
LoquoMessage::LoquoMessage(const QString &from, const QString &to, const QString &body, const QString &thread)
    : LoquoStanza(from, to),
      d(new LoquoMessagePrivate)
{
    d->body = body;
    d->thread = thread;
}

// The copy, move and destruction functions are defaulted here, where LoquoMessagePrivate is
// complete, because the shared pointer needs the full type to copy or delete it.
LoquoMessage::LoquoMessage(const LoquoMessage &) = default;
LoquoMessage::LoquoMessage(LoquoMessage &&) noexcept = default;
LoquoMessage::~LoquoMessage() = default;
LoquoMessage &LoquoMessage::operator=(const LoquoMessage &) = default;
LoquoMessage &LoquoMessage::operator=(LoquoMessage &&) noexcept = default;

bool LoquoMessage::isXmppStanza() const
{
    return true;
}

// The trailing space is part of the command: "/me waves" matches, while "/me" alone and "/measure"
// do not.
bool LoquoMessage::isSlashMeCommand(QStringView body)
{
    return body.startsWith(u"/me ");
}

// Skips the four characters of "/me ", so "/me waves" gives "waves". A body that is not a command
// gives a null string.
QString LoquoMessage::slashMeCommandText(QStringView body)
{
    if (isSlashMeCommand(body))
        return body.mid(4).toString();
    return {};
}

bool LoquoMessage::isSlashMeCommand() const
{
    return isSlashMeCommand(d->body);
}

QString LoquoMessage::slashMeCommandText() const
{
    return slashMeCommandText(d->body);
}

QString LoquoMessage::body() const
{
    return d->body;
}

void LoquoMessage::setBody(const QString &body)
{
    d->body = body;
}

QString LoquoMessage::e2eeFallbackBody() const
{
    return d->e2eeFallbackBody;
}

void LoquoMessage::setE2eeFallbackBody(const QString &fallbackBody)
{
    d->e2eeFallbackBody = fallbackBody;
}

QString LoquoMessage::subject() const
{
    return d->subject;
}

void LoquoMessage::setSubject(const QString &subject)
{
    d->subject = subject;
}

QString LoquoMessage::thread() const
{
    return d->thread;
}

void LoquoMessage::setThread(const QString &thread)
{
    d->thread = thread;
}

QString LoquoMessage::parentThread() const
{
    return d->parentThread;
}

void LoquoMessage::setParentThread(const QString &parent)
{
    d->parentThread = parent;
}

LoquoMessage::Type LoquoMessage::type() const
{
    return d->type;
}

void LoquoMessage::setType(Type type)
{
    d->type = type;
}

// Gives the first entry alone; outOfBandUrls() returns the whole list.
QString LoquoMessage::outOfBandUrl() const
{
    if (d->outOfBandUrls.isEmpty())
        return {};
    return d->outOfBandUrls.constFirst().url();
}

// Replaces the whole list with one entry, so URLs set or read before are dropped along with their
// other data.
void LoquoMessage::setOutOfBandUrl(const QString &url)
{
    LoquoOutOfBandUrl data;
    data.setUrl(url);
    d->outOfBandUrls = {data};
}

QList<LoquoOutOfBandUrl> LoquoMessage::outOfBandUrls() const
{
    return d->outOfBandUrls;
}

void LoquoMessage::setOutOfBandUrls(const QList<LoquoOutOfBandUrl> &urls)
{
    d->outOfBandUrls = urls;
}

QString LoquoMessage::xhtml() const
{
    return d->xhtml;
}

void LoquoMessage::setXhtml(const QString &xhtml)
{
    d->xhtml = xhtml;
}

LoquoMessage::State LoquoMessage::state() const
{
    return d->state;
}

void LoquoMessage::setState(State state)
{
    d->state = state;
}

QDateTime LoquoMessage::stamp() const
{
    return d->stamp;
}

void LoquoMessage::setStamp(const QDateTime &stamp)
{
    d->stamp = stamp;
}

QString LoquoMessage::receiptId() const
{
    return d->receiptId;
}

void LoquoMessage::setReceiptId(const QString &id)
{
    d->receiptId = id;
}

bool LoquoMessage::isReceiptRequested() const
{
    return d->receiptRequested;
}

// An id that is already set is kept, and withdrawing the request does not take back a generated
// one.
void LoquoMessage::setReceiptRequested(bool requested)
{
    d->receiptRequested = requested;
    // A receipt names the message by its id, so the message needs one.
    if (requested && id().isEmpty())
        generateAndSetNextId();
}

bool LoquoMessage::isAttentionRequested() const
{
    return d->attentionRequested;
}

void LoquoMessage::setAttentionRequested(bool requested)
{
    d->attentionRequested = requested;
}

LoquoBitsOfBinaryDataList LoquoMessage::bitsOfBinaryData() const
{
    return d->bitsOfBinaryData;
}

// Gives direct access to the stored list. The call detaches the shared data even if the caller
// only reads, and the reference should not be held while the message is copied, because a later
// write through it would skip the detach.
LoquoBitsOfBinaryDataList &LoquoMessage::bitsOfBinaryData()
{
    return d->bitsOfBinaryData;
}

void LoquoMessage::setBitsOfBinaryData(const LoquoBitsOfBinaryDataList &bitsOfBinaryData)
{
    d->bitsOfBinaryData = bitsOfBinaryData;
}

QString LoquoMessage::mucInvitationJid() const
{
    return d->mucInvitationJid;
}

void LoquoMessage::setMucInvitationJid(const QString &jid)
{
    d->mucInvitationJid = jid;
}

QString LoquoMessage::mucInvitationPassword() const
{
    return d->mucInvitationPassword;
}

void LoquoMessage::setMucInvitationPassword(const QString &password)
{
    d->mucInvitationPassword = password;
}

QString LoquoMessage::mucInvitationReason() const
{
    return d->mucInvitationReason;
}

void LoquoMessage::setMucInvitationReason(const QString &reason)
{
    d->mucInvitationReason = reason;
}

bool LoquoMessage::isPrivate() const
{
    return d->isPrivate;
}

void LoquoMessage::setPrivate(bool isPrivate)
{
    d->isPrivate = isPrivate;
}

bool LoquoMessage::isCarbonForwarded() const
{
    return d->isCarbonForwarded;
}

void LoquoMessage::setCarbonForwarded(bool forwarded)
{
    d->isCarbonForwarded = forwarded;
}

QString LoquoMessage::replaceId() const
{
    return d->replaceId;
}

void LoquoMessage::setReplaceId(const QString &replaceId)
{
    d->replaceId = replaceId;
}

bool LoquoMessage::isMarkable() const
{
    return d->markable;
}

void LoquoMessage::setMarkable(bool markable)
{
    d->markable = markable;
}

LoquoMessage::Marker LoquoMessage::marker() const
{
    return d->marker;
}

void LoquoMessage::setMarker(Marker marker)
{
    d->marker = marker;
}

QString LoquoMessage::markedId() const
{
    return d->markedId;
}

// Fills the field that markedId() returns.
void LoquoMessage::setMarkerId(const QString &markerId)
{
    d->markedId = markerId;
}

QString LoquoMessage::markedThread() const
{
    return d->markedThread;
}

void LoquoMessage::setMarkedThread(const QString &markedThread)
{
    d->markedThread = markedThread;
}

// The hint is a bit mask, so the test is a bitwise one.
bool LoquoMessage::hasHint(Hint hint) const
{
    return d->hints & hint;
}

void LoquoMessage::addHint(Hint hint)
{
    d->hints |= hint;
}

// Clears one bit and keeps the others: with hints at 10, removing the hint of value 2 leaves 8.
void LoquoMessage::removeHint(Hint hint)
{
    d->hints &= ~quint8(hint);
}

void LoquoMessage::removeAllHints()
{
    d->hints = 0;
}

std::optional<LoquoJingleMessageInitiationElement> LoquoMessage::jingleMessageInitiationElement() const
{
    return d->jingleMessageInitiationElement;
}

void LoquoMessage::setJingleMessageInitiationElement(const std::optional<LoquoJingleMessageInitiationElement> &element)
{
    d->jingleMessageInitiationElement = element;
}

QList<LoquoStanzaId> LoquoMessage::stanzaIds() const
{
    return d->stanzaIds;
}

void LoquoMessage::setStanzaIds(const QList<LoquoStanzaId> &ids)
{
    d->stanzaIds = ids;
}

// With several ids this is the last one, and stanzaIdBy() reads the same entry, so the two values
// belong together.
QString LoquoMessage::stanzaId() const
{
    if (d->stanzaIds.isEmpty())
        return {};
    return d->stanzaIds.constLast().id;
}

// A single entry keeps its "by" value, so this setter and setStanzaIdBy() can be called in either
// order to fill one entry. With no entry or with several, the list is replaced by one new entry
// whose "by" is null.
void LoquoMessage::setStanzaId(const QString &id)
{
    if (d->stanzaIds.size() == 1)
        d->stanzaIds.first().id = id;
    else
        d->stanzaIds = {LoquoStanzaId {id, QString()}};
}

QString LoquoMessage::stanzaIdBy() const
{
    if (d->stanzaIds.isEmpty())
        return {};
    return d->stanzaIds.constLast().by;
}

// The counterpart of setStanzaId(): a single entry keeps its id, and otherwise the list becomes
// one entry with a null id.
void LoquoMessage::setStanzaIdBy(const QString &by)
{
    if (d->stanzaIds.size() == 1)
        d->stanzaIds.first().by = by;
    else
        d->stanzaIds = {LoquoStanzaId {QString(), by}};
}

QString LoquoMessage::originId() const
{
    return d->originId;
}

void LoquoMessage::setOriginId(const QString &id)
{
    d->originId = id;
}

QString LoquoMessage::attachId() const
{
    return d->attachId;
}

void LoquoMessage::setAttachId(const QString &id)
{
    d->attachId = id;
}

QString LoquoMessage::mixUserJid() const
{
    return d->mixUserJid;
}

void LoquoMessage::setMixUserJid(const QString &jid)
{
    d->mixUserJid = jid;
}

QString LoquoMessage::mixUserNick() const
{
    return d->mixUserNick;
}

void LoquoMessage::setMixUserNick(const QString &nick)
{
    d->mixUserNick = nick;
}

// The participant id is not stored: it is the resource of the sender address. It is given only
// when a MIX user address or nick is set, because the resource of an ordinary sender has another
// meaning.
QString LoquoMessage::mixParticipantId() const
{
    if (d->mixUserJid.isEmpty() && d->mixUserNick.isEmpty())
        return {};
    return LoquoUtils::jidToResource(from());
}

// Separates two cases: no namespace means NoEncryption, while a namespace that
// encryptionFromString() does not map gives UnknownEncryption. encryptionMethodNs() still returns
// the original text in the second case.
Loquo::EncryptionMethod LoquoMessage::encryptionMethod() const
{
    if (d->encryptionMethodNs.isEmpty())
        return Loquo::NoEncryption;
    return encryptionFromString(d->encryptionMethodNs).value_or(Loquo::UnknownEncryption);
}

// Stores the namespace of the method and leaves a name set earlier as it is, so encryptionName()
// goes on returning that name.
void LoquoMessage::setEncryptionMethod(Loquo::EncryptionMethod method)
{
    d->encryptionMethodNs = encryptionToString(method).toString();
}

QString LoquoMessage::encryptionMethodNs() const
{
    return d->encryptionMethodNs;
}

void LoquoMessage::setEncryptionMethodNs(const QString &encryptionMethod)
{
    d->encryptionMethodNs = encryptionMethod;
}

// A name that was set or read wins; otherwise the name is derived from the method.
// serializeExtensions() writes this result, so the written element can carry a name that was not
// set.
QString LoquoMessage::encryptionName() const
{
    if (!d->encryptionName.isEmpty())
        return d->encryptionName;
    return encryptionToName(encryptionMethod()).toString();
}

void LoquoMessage::setEncryptionName(const QString &encryptionName)
{
    d->encryptionName = encryptionName;
}

bool LoquoMessage::isSpoiler() const
{
    return d->isSpoiler;
}

// Clearing the flag keeps the hint in memory, but the hint is then not written.
void LoquoMessage::setIsSpoiler(bool isSpoiler)
{
    d->isSpoiler = isSpoiler;
}

QString LoquoMessage::spoilerHint() const
{
    return d->spoilerHint;
}

void LoquoMessage::setSpoilerHint(const QString &spoilerHint)
{
    d->spoilerHint = spoilerHint;
    // A hint has no place outside the spoiler element, so setting one turns the flag on. An empty
    // hint leaves the flag unchanged, since a spoiler may have no hint.
    if (!spoilerHint.isEmpty())
        d->isSpoiler = true;
}

std::optional<LoquoOmemoElement> LoquoMessage::omemoElement() const
{
    return d->omemoElement;
}

void LoquoMessage::setOmemoElement(const std::optional<LoquoOmemoElement> &omemoElement)
{
    d->omemoElement = omemoElement;
}

std::optional<LoquoMixInvitation> LoquoMessage::mixInvitation() const
{
    return d->mixInvitation;
}

void LoquoMessage::setMixInvitation(const std::optional<LoquoMixInvitation> &mixInvitation)
{
    d->mixInvitation = mixInvitation;
}

// True for any marker, whatever its namespace and whether it covers the whole text or a part.
bool LoquoMessage::isFallback() const
{
    return !d->fallbackMarkers.isEmpty();
}

// Both values discard the present markers: true leaves a single one with a null namespace, and
// false leaves none. Use setFallbackMarkers() to keep namespaces or ranges.
void LoquoMessage::setIsFallback(bool isFallback)
{
    if (isFallback)
        d->fallbackMarkers = {LoquoFallback(QString(), {})};
    else
        d->fallbackMarkers.clear();
}

// Refers to the stored list without copying it, so the reference must not be used after the
// message is destroyed or its markers are replaced.
const QList<LoquoFallback> &LoquoMessage::fallbackMarkers() const
{
    return d->fallbackMarkers;
}

void LoquoMessage::setFallbackMarkers(const QList<LoquoFallback> &fallbackMarkers)
{
    d->fallbackMarkers = fallbackMarkers;
}

namespace {

// The ranges of the references to `element` in the markers that `takeMarker` accepts, sorted by
// their start; nothing when a reference covers the whole text.
template<typename Predicate>
std::optional<QList<LoquoFallback::Range>> fallbackRanges(const QList<LoquoFallback> &markers, LoquoFallback::Element element,
                                                          Predicate takeMarker, bool *found)
{
    QList<LoquoFallback::Range> ranges;
    for (const auto &marker : markers) {
        if (!takeMarker(marker.forNamespace()))
            continue;
        for (const auto &reference : marker.references()) {
            if (reference.element != element)
                continue;
            *found = true;
            // A reference without a range covers the whole text and outweighs the partial ranges
            // collected so far. The null result keeps this case apart from an empty list, which
            // means that nothing matched.
            if (!reference.range)
                return std::nullopt;
            ranges.append(*reference.range);
        }
    }
    // Markers may come in any order, while the callers build their text from front to back.
    std::sort(ranges.begin(), ranges.end(), [](const auto &a, const auto &b) {
        return a.start < b.start;
    });
    return ranges;
}

// The end is exclusive. In a text of 10 characters, 0 to 10 and 3 to 7 pass, but 3 to 12 and 10 to
// 10 do not. The callers need this check before sliced(), which requires positions inside the
// text.
bool rangeLiesInText(const LoquoFallback::Range &range, qsizetype length)
{
    return range.start < length && range.end != 0 && range.end <= length;
}

} // namespace

// Returns the parts of the text that are marked as fallback for exactly forNamespace, joined in
// the order of their starts. Without a matching marker the result is empty. For the body ">
// Hi\nHello" and the range 0 to 5 it is "> Hi\n".
QString LoquoMessage::readFallbackText(LoquoFallback::Element element, QStringView forNamespace) const
{
    const QString &source = element == LoquoFallback::Subject ? d->subject : d->body;
    bool found = false;
    const auto ranges = fallbackRanges(d->fallbackMarkers, element, [&](const QString &ns) {
        return ns == forNamespace;
    }, &found);
    // No list means that a reference covers the whole text, so all of it is fallback.
    if (!ranges)
        return source;

    QString text;
    for (const auto &range : *ranges) {
        // A range outside the text is skipped and not shortened, and the second test keeps the
        // length passed to sliced() above zero.
        if (rangeLiesInText(range, source.size()) && range.end > range.start)
            text += QStringView(source).sliced(range.start, range.end - range.start);
    }
    return text;
}

// The complement of readFallbackText(): returns what remains when the ranges marked for the given
// namespaces are left out. For the body "> Hi\nHello" and the range 0 to 5 it returns "Hello". If
// no marker matches, the text comes back unchanged.
QString LoquoMessage::readFallbackRemovedText(LoquoFallback::Element element, const QList<QString> &namespaces) const
{
    const QString &source = element == LoquoFallback::Subject ? d->subject : d->body;
    bool found = false;
    const auto ranges = fallbackRanges(d->fallbackMarkers, element, [&](const QString &ns) {
        return namespaces.contains(ns);
    }, &found);
    // The whole text is fallback, so nothing remains.
    if (!ranges)
        return {};

    QString text;
    // The start of the text that is not yet copied or left out. For "0123456789" with the ranges 0
    // to 3 and 5 to 7, it moves to 3, "34" is copied, it moves to 7, and the tail "789" follows
    // after the loop.
    qsizetype position = 0;
    for (const auto &range : *ranges) {
        if (!rangeLiesInText(range, source.size()))
            continue;
        if (position < qsizetype(range.start))
            text += QStringView(source).sliced(position, range.start - position);
        // A range nested in an earlier one must not move the position back, or text already
        // written would be written again.
        position = std::max(position, qsizetype(range.end));
    }
    // Copies what follows the last range, or the whole text if no range was usable. A range that
    // reaches the end of the text leaves nothing to copy.
    if (position < source.size())
        text += QStringView(source).sliced(position);
    return text;
}

std::optional<LoquoTrustMessageElement> LoquoMessage::trustMessageElement() const
{
    return d->trustMessageElement;
}

void LoquoMessage::setTrustMessageElement(const std::optional<LoquoTrustMessageElement> &trustMessageElement)
{
    d->trustMessageElement = trustMessageElement;
}

std::optional<LoquoMessageReaction> LoquoMessage::reaction() const
{
    return d->reaction;
}

void LoquoMessage::setReaction(const std::optional<LoquoMessageReaction> &reaction)
{
    d->reaction = reaction;
}

const QList<LoquoFileShare> &LoquoMessage::sharedFiles() const
{
    return d->sharedFiles;
}

void LoquoMessage::setSharedFiles(const QList<LoquoFileShare> &sharedFiles)
{
    d->sharedFiles = sharedFiles;
}

QList<LoquoFileSourcesAttachment> LoquoMessage::fileSourcesAttachments() const
{
    return d->fileSourcesAttachments;
}

void LoquoMessage::setFileSourcesAttachments(const QList<LoquoFileSourcesAttachment> &attachments)
{
    d->fileSourcesAttachments = attachments;
}

std::optional<Loquo::Reply> LoquoMessage::reply() const
{
    return d->reply;
}

void LoquoMessage::setReply(const std::optional<Loquo::Reply> &reply)
{
    d->reply = reply;
}

// Takes the body part marked as reply fallback and strips one level of quoting from each line. ">
// Hi\n> > you" becomes "Hi\n> you", so a quote within the quote keeps its own mark.
QString LoquoMessage::readReplyQuoteFromBody() const
{
    const QString quote = readFallbackText(LoquoFallback::Body, nsReply);
    QStringList lines = quote.split(u'\n');
    for (auto &line : lines) {
        // A quoted empty line may be a lone mark without the space, which the prefix test below
        // would miss. Lines without a mark are left as they are.
        if (line == u">")
            line.clear();
        else if (line.startsWith(u"> "))
            line.remove(0, 2);
    }
    return lines.join(u'\n');
}

std::optional<LoquoCallInviteElement> LoquoMessage::callInviteElement() const
{
    return d->callInviteElement;
}

void LoquoMessage::setCallInviteElement(std::optional<LoquoCallInviteElement> callInviteElement)
{
    d->callInviteElement = std::move(callInviteElement);
}

// Reads an unencrypted message, in which public and sensitive payloads stand side by side.
void LoquoMessage::parse(const QDomElement &element)
{
    parse(element, Loquo::SceAll);
}

void LoquoMessage::parse(const QDomElement &element, Loquo::SceMode mode)
{
    // Has to run before the extensions: a receipt without an id falls back to the id() of this
    // message.
    LoquoStanza::parse(element);
    // A missing or unknown type attribute is read as Normal, although a newly built message starts
    // as Chat.
    d->type = enumFromString<Type>(typeNames, element.attribute(u"type"_s)).value_or(Normal);
    parseExtensions(element, mode);
}

/*!
    Reads the children of \a element that \a mode covers; the others become the kept extensions,
    replacing those read before. The encryption code reads decrypted content with this in the
    sensitive mode.
*/
void LoquoMessage::parseExtensions(const QDomElement &element, Loquo::SceMode mode)
{
    QList<LoquoElement> unknown;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // LoquoStanza::parse reads these two.
        const QString tag = child.tagName();
        // Skipped without being kept; otherwise toXml() would write them a second time as unknown
        // extensions. The address element is also checked by namespace, so a foreign element of
        // the same name is kept.
        if (tag == u"error" || (tag == u"addresses" && child.namespaceURI() == nsAddress))
            continue;
        if (!parseExtension(child, mode))
            unknown.append(LoquoElement(child));
    }
    setExtensions(unknown);
}

/*!
    Reads one child \a element if it is a payload of \a mode and returns true; false leaves it to
    the kept extensions. Subclasses hand every child they do not read themselves to this.
*/
bool LoquoMessage::parseExtension(const QDomElement &element, Loquo::SceMode mode)
{
    // SceAll turns both flags on, so one pass covers both groups; the other two modes turn on one
    // each.
    const bool publicPart = mode == Loquo::SceAll || mode == Loquo::ScePublic;
    const bool sensitivePart = mode == Loquo::SceAll || mode == Loquo::SceSensitive;
    const QString tag = element.tagName();
    // Detaches once; every field below is written through this pointer.
    LoquoMessagePrivate *data = d.data();

    // In the public mode the body is only the substitute text beside the encrypted content. It
    // goes to its own field, so it cannot overwrite the real body.
    if (mode == Loquo::ScePublic && tag == u"body") {
        data->e2eeFallbackBody = element.text();
        return true;
    }
    // Body, subject and thread are read in any namespace; no payload of the other steps has one
    // of these names, so testing them first keeps the order of precedence.
    if (sensitivePart) {
        if (tag == u"body") {
            data->body = element.text();
            return true;
        }
        if (tag == u"subject") {
            data->subject = element.text();
            return true;
        }
        if (tag == u"thread") {
            data->thread = element.text();
            // The parent is an attribute of the thread element, so it is replaced together with
            // the thread, and by an empty string if the attribute is absent.
            data->parentThread = element.attribute(u"parent"_s);
            return true;
        }
    }

    const Payload payload = payloadOf(element.namespaceURI());
    // Handled before the split into groups, because fallback markers are read in every mode, just
    // as serializeExtensions() writes them in every mode.
    if (payload == Payload::Fallback) {
        if (tag != u"fallback")
            return false;
        // A fallback element that fromDom() rejects is still reported as read, so it is dropped
        // and not kept as an unknown extension.
        if (auto marker = LoquoFallback::fromDom(element))
            data->fallbackMarkers.append(std::move(*marker));
        return true;
    }

    if (publicPart) {
        switch (payload) {
        case Payload::Carbons:
            if (tag == u"private") {
                data->isPrivate = true;
                return true;
            }
            return false;
        case Payload::Hints:
            // Hints add up over several elements, each setting its own bit. A name outside
            // hintNames is left to the kept extensions.
            if (const auto hint = flagFromString<Hint>(hintNames, tag)) {
                data->hints |= *hint;
                return true;
            }
            return false;
        case Payload::Sid:
            if (tag == u"stanza-id") {
                // A message may carry several of these, so each one is appended. A missing "by"
                // becomes an empty string, which the writer omits.
                data->stanzaIds.append({element.attribute(u"id"_s), element.attribute(u"by"_s)});
                return true;
            }
            if (tag == u"origin-id") {
                data->originId = element.attribute(u"id"_s);
                return true;
            }
            return false;
        case Payload::MixCore:
            if (tag == u"mix") {
                // A missing child gives an empty string, so a message with only one of the two
                // values is still accepted.
                data->mixUserJid = firstChildElement(element, u"jid").text();
                data->mixUserNick = firstChildElement(element, u"nick").text();
                return true;
            }
            return false;
        case Payload::Eme:
            if (tag == u"encryption") {
                data->encryptionMethodNs = element.attribute(u"namespace"_s);
                data->encryptionName = element.attribute(u"name"_s);
                return true;
            }
            return false;
        case Payload::Omemo:
            if (LoquoOmemoElement::isOmemoElement(element)) {
                LoquoOmemoElement omemo;
                omemo.parse(element);
                data->omemoElement = std::move(omemo);
                return true;
            }
            return false;
        // The namespace is not one of the public group, so it goes on to the sensitive steps
        // below. The cases above return in every path, since no sensitive step reads their
        // namespaces.
        default:
            break;
        }
    }

    // In the public mode a sensitive payload found in the outer stanza stays an unknown extension
    // and does not set a field.
    if (!sensitivePart)
        return false;

    switch (payload) {
    case Payload::ChatStates:
        // Every element of this namespace counts as read: an unknown name resets the state to None
        // and is not kept.
        data->state = enumFromString<State>(stateNames, tag).value_or(None);
        return true;
    case Payload::Receipts:
        if (tag == u"received") {
            data->receiptId = element.attribute(u"id"_s);
            // A receipt without an id is taken to refer to the id of the message that carries it.
            if (data->receiptId.isEmpty())
                data->receiptId = id();
            return true;
        }
        if (tag == u"request") {
            data->receiptRequested = true;
            return true;
        }
        return false;
    case Payload::Delay:
        if (tag == u"delay") {
            data->stamp = LoquoUtils::datetimeFromString(element.attribute(u"stamp"_s));
            data->stampType = StampType::DelayedDelivery;
            return true;
        }
        return false;
    case Payload::LegacyDelay:
        if (tag == u"x") {
            // The current form wins over the legacy one, whatever their order.
            if (data->stamp.isNull()) {
                data->stamp = QDateTime::fromString(element.attribute(u"stamp"_s), legacyStampFormat);
                // fromString() yields local time because the format names no zone. This call
                // relabels the same clock time as UTC without shifting it. Without it, 12:00:00
                // read in a zone two hours ahead of UTC would be written back as 10:00:00.
                data->stamp.setTimeSpec(Qt::UTC);
                data->stampType = StampType::LegacyDelayedDelivery;
            }
            // The element counts as read even when a stamp was already there, so the redundant
            // form is dropped and not written back as an extension.
            return true;
        }
        return false;
    case Payload::Conference:
        if (tag == u"x") {
            data->mucInvitationJid = element.attribute(u"jid"_s);
            data->mucInvitationPassword = element.attribute(u"password"_s);
            data->mucInvitationReason = element.attribute(u"reason"_s);
            return true;
        }
        return false;
    case Payload::Oob:
        if (tag == u"x") {
            LoquoOutOfBandUrl url;
            url.parse(element);
            data->outOfBandUrls.append(std::move(url));
            return true;
        }
        return false;
    case Payload::XhtmlIm:
        if (tag == u"html") {
            const QDomElement body = firstChildElement(element, u"body");
            // Only a body in the XHTML namespace is taken. An html element without one still
            // counts as read, and xhtml keeps its value.
            if (!body.isNull() && body.namespaceURI() == nsXhtml)
                data->xhtml = xhtmlBodyContent(body);
            return true;
        }
        return false;
    case Payload::Attention:
        if (tag == u"attention") {
            data->attentionRequested = true;
            return true;
        }
        return false;
    case Payload::Bob:
        if (LoquoBitsOfBinaryData::isBitsOfBinaryData(element)) {
            LoquoBitsOfBinaryData item;
            item.parseElementFromChild(element);
            data->bitsOfBinaryData.append(std::move(item));
            return true;
        }
        return false;
    case Payload::Correct:
        if (tag == u"replace") {
            data->replaceId = element.attribute(u"id"_s);
            return true;
        }
        return false;
    case Payload::Markers:
        // A markable element and a marker set different fields, so one message can hold both.
        // Other names in this namespace are dropped, since the step returns true for them too.
        if (tag == u"markable") {
            data->markable = true;
        } else if (const auto marker = enumFromString<Marker>(markerNames, tag); marker && *marker != NoMarker) {
            data->marker = *marker;
            data->markedId = element.attribute(u"id"_s);
            data->markedThread = element.attribute(u"thread"_s);
        }
        return true;
    case Payload::Attaching:
        if (tag == u"attach-to") {
            data->attachId = element.attribute(u"id"_s);
            return true;
        }
        return false;
    case Payload::Spoiler:
        if (tag == u"spoiler") {
            // The element itself makes the message a spoiler, even when it has no text for a hint.
            data->isSpoiler = true;
            data->spoilerHint = element.text();
            return true;
        }
        return false;
    case Payload::MixMisc:
        if (tag == u"invitation") {
            LoquoMixInvitation invitation;
            invitation.parse(element);
            data->mixInvitation = std::move(invitation);
            return true;
        }
        return false;
    case Payload::TrustMessage:
        if (LoquoTrustMessageElement::isTrustMessageElement(element)) {
            LoquoTrustMessageElement trustMessage;
            trustMessage.parse(element);
            data->trustMessageElement = std::move(trustMessage);
            return true;
        }
        return false;
    case Payload::Reactions:
        if (LoquoMessageReaction::isMessageReaction(element)) {
            LoquoMessageReaction reaction;
            reaction.parse(element);
            data->reaction = std::move(reaction);
            return true;
        }
        return false;
    case Payload::Sfs:
        if (tag == u"file-sharing") {
            LoquoFileShare share;
            // A share that cannot be parsed is dropped, yet the element counts as read and does
            // not turn up among the extensions.
            if (share.parse(element))
                data->sharedFiles.append(std::move(share));
            return true;
        }
        if (tag == u"sources") {
            if (auto attachment = LoquoFileSourcesAttachment::fromDom(element))
                data->fileSourcesAttachments.append(std::move(*attachment));
            return true;
        }
        return false;
    case Payload::Reply:
        if (tag == u"reply") {
            data->reply = Loquo::Reply {element.attribute(u"to"_s), element.attribute(u"id"_s)};
            return true;
        }
        return false;
    // The call-signalling elements are written with the sensitive part, so they are read with it
    // too: otherwise they would not survive encryption and decryption.
    case Payload::Jmi:
        if (LoquoJingleMessageInitiationElement::isJingleMessageInitiationElement(element)) {
            LoquoJingleMessageInitiationElement jmi;
            jmi.parse(element);
            data->jingleMessageInitiationElement = std::move(jmi);
            return true;
        }
        return false;
    case Payload::CallInvites:
        if (LoquoCallInviteElement::isCallInviteElement(element)) {
            LoquoCallInviteElement invite;
            invite.parse(element);
            data->callInviteElement = std::move(invite);
            return true;
        }
        return false;
    // Reached by unknown namespaces, and in the sensitive mode also by those of the public group.
    // Returning false keeps the child as an extension.
    default:
        return false;
    }
}

// Writes everything unencrypted, with public and sensitive payloads in one stanza.
void LoquoMessage::toXml(QXmlStreamWriter *writer) const
{
    toXml(writer, Loquo::SceAll);
}

void LoquoMessage::toXml(QXmlStreamWriter *writer, Loquo::SceMode mode) const
{
    // Attributes have to follow the start element at once, because the first child closes the
    // start tag.
    writer->writeStartElement(u"message"_s);
    writeOptionalXmlAttribute(writer, u"xml:lang", lang());
    writeOptionalXmlAttribute(writer, u"id", id());
    writeOptionalXmlAttribute(writer, u"to", to());
    writeOptionalXmlAttribute(writer, u"from", from());
    writer->writeAttribute(u"type"_s, enumToString(typeNames, d->type).toString());
    error().toXml(writer);
    // The null string leaves subject, body and thread without a declaration of their own, so they
    // take the default namespace in force around the message.
    serializeExtensions(writer, mode, QString());
    extensionsToXml(writer, Loquo::SceAll);
    writer->writeEndElement();
}

/*!
    Writes the known payloads of \a mode. When \a ns is not a null string, subject, body and
    thread declare it as their default namespace (the encryption code passes "jabber:client" for
    the sensitive part).
*/
void LoquoMessage::serializeExtensions(QXmlStreamWriter *writer, Loquo::SceMode mode, const QString &ns) const
{
    const LoquoMessagePrivate *data = d.constData();

    // The substitute body is written in the public mode alone, where the real body is left out, so
    // one call does not write two bodies.
    if (mode == Loquo::ScePublic && !data->e2eeFallbackBody.isEmpty())
        writer->writeTextElement(u"body"_s, data->e2eeFallbackBody);

    if (mode == Loquo::SceAll || mode == Loquo::ScePublic) {
        if (data->isPrivate)
            writeEmptyElement(writer, u"private", nsCarbons);

        for (std::size_t i = 0; i < hintNames.size(); ++i) {
            // Tests the bits in table order: hints of 10 match at i = 1 and i = 3 and write
            // no-store and store.
            if (data->hints & (1 << i))
                writeEmptyElement(writer, hintNames[i], nsHints);
        }

        for (const auto &stanzaId : data->stanzaIds) {
            writer->writeStartElement(u"stanza-id"_s);
            writeDefaultNamespace(writer, nsStanzaId);
            writer->writeAttribute(u"id"_s, stanzaId.id);
            writeOptionalXmlAttribute(writer, u"by", stanzaId.by);
            writer->writeEndElement();
        }

        if (!data->originId.isEmpty()) {
            writer->writeStartElement(u"origin-id"_s);
            writeDefaultNamespace(writer, nsStanzaId);
            writer->writeAttribute(u"id"_s, data->originId);
            writer->writeEndElement();
        }

        // One value is enough to write the element; parseExtension() reads both children back by
        // name.
        if (!data->mixUserJid.isEmpty() || !data->mixUserNick.isEmpty()) {
            writer->writeStartElement(u"mix"_s);
            writeDefaultNamespace(writer, nsMixCore);
            writeXmlTextElement(writer, u"jid", data->mixUserJid);
            writeXmlTextElement(writer, u"nick", data->mixUserNick);
            writer->writeEndElement();
        }

        if (!data->encryptionMethodNs.isEmpty()) {
            writer->writeStartElement(u"encryption"_s);
            writeDefaultNamespace(writer, nsEme);
            writer->writeAttribute(u"namespace"_s, data->encryptionMethodNs);
            // Uses the getter and not the field, so a name derived from the method is written when
            // none was set.
            writeOptionalXmlAttribute(writer, u"name", encryptionName());
            writer->writeEndElement();
        }

        if (data->omemoElement)
            data->omemoElement->toXml(writer);
    }

    if (mode == Loquo::SceAll || mode == Loquo::SceSensitive) {
        // An empty string means "not set" for subject, body and thread, so no empty element is
        // written for them.
        if (!data->subject.isEmpty())
            writeTextElementInNamespace(writer, u"subject"_s, ns, data->subject);

        if (!data->body.isEmpty())
            writeTextElementInNamespace(writer, u"body"_s, ns, data->body);

        // Written step by step and not with the helper above, because the parent attribute has to
        // stand between the start tag and the text. A parent without a thread is not written.
        if (!data->thread.isEmpty()) {
            writer->writeStartElement(u"thread"_s);
            if (!ns.isNull())
                writer->writeDefaultNamespace(ns);
            writeOptionalXmlAttribute(writer, u"parent", data->parentThread);
            writer->writeCharacters(data->thread);
            writer->writeEndElement();
        }

        for (const auto &url : data->outOfBandUrls)
            url.toXml(writer);

        if (!data->xhtml.isEmpty()) {
            // Wraps the content in a root element that declares the XHTML namespace, as the check
            // and the replay both need one document with a single root.
            const QString wrapped = u"<body xmlns=\"http://www.w3.org/1999/xhtml\">"_s + data->xhtml + u"</body>"_s;
            if (isWellFormedXhtmlBody(wrapped)) {
                writer->writeStartElement(u"html"_s);
                writeDefaultNamespace(writer, nsXhtmlIm);
                writer->writeStartElement(u"body"_s);
                writeDefaultNamespace(writer, nsXhtml);
                // Writes the content only; the html and body elements around it are opened and
                // closed here.
                writeXhtmlContent(writer, wrapped);
                writer->writeEndElement();
                writer->writeEndElement();
            } else {
                // Only the XHTML part is left out; the plain body and the other payloads are still
                // written.
                qCWarning(lcLoquoMessage) << "XHTML body is not well-formed XML and is not sent.";
            }
        }

        // Keeps the index between 1 and 5, inside stateNames and past its empty first name.
        if (data->state > None && data->state <= Paused)
            writeEmptyElement(writer, stateNames[data->state], nsChatStates);

        if (data->stamp.isValid()) {
            // Neither form is written from local time: the legacy format has no place for a zone,
            // and its reader assumes UTC.
            const QDateTime utc = data->stamp.toUTC();
            if (data->stampType == StampType::DelayedDelivery) {
                writer->writeStartElement(u"delay"_s);
                writeDefaultNamespace(writer, nsDelay);
                writeOptionalXmlAttribute(writer, u"stamp", LoquoUtils::datetimeToString(utc));
            } else {
                writer->writeStartElement(u"x"_s);
                writeDefaultNamespace(writer, nsLegacyDelay);
                writeOptionalXmlAttribute(writer, u"stamp", utc.toString(legacyStampFormat));
            }
            writer->writeEndElement();
        }

        // A message that is itself a receipt does not ask for one: when both are set, only the
        // received element is written.
        if (!data->receiptId.isEmpty()) {
            writer->writeStartElement(u"received"_s);
            writeDefaultNamespace(writer, nsReceipts);
            writer->writeAttribute(u"id"_s, data->receiptId);
            writer->writeEndElement();
        } else if (data->receiptRequested) {
            writeEmptyElement(writer, u"request", nsReceipts);
        }

        if (data->attentionRequested)
            writeEmptyElement(writer, u"attention", nsAttention);

        // The room address decides whether an invitation exists; a password or reason without it
        // is not written.
        if (!data->mucInvitationJid.isEmpty()) {
            writer->writeStartElement(u"x"_s);
            writeDefaultNamespace(writer, nsConference);
            writer->writeAttribute(u"jid"_s, data->mucInvitationJid);
            writeOptionalXmlAttribute(writer, u"password", data->mucInvitationPassword);
            writeOptionalXmlAttribute(writer, u"reason", data->mucInvitationReason);
            writer->writeEndElement();
        }

        for (const auto &item : data->bitsOfBinaryData)
            item.toXmlElementFromChild(writer);

        if (!data->replaceId.isEmpty()) {
            writer->writeStartElement(u"replace"_s);
            writeDefaultNamespace(writer, nsMessageCorrect);
            writer->writeAttribute(u"id"_s, data->replaceId);
            writer->writeEndElement();
        }

        if (data->markable)
            writeEmptyElement(writer, u"markable", nsChatMarkers);

        // The marker's name in the table becomes the element name. The id is written even if it is
        // empty, while the thread is optional.
        if (data->marker != NoMarker) {
            writer->writeStartElement(enumToString(markerNames, data->marker).toString());
            writeDefaultNamespace(writer, nsChatMarkers);
            writer->writeAttribute(u"id"_s, data->markedId);
            writeOptionalXmlAttribute(writer, u"thread", data->markedThread);
            writer->writeEndElement();
        }

        if (data->jingleMessageInitiationElement)
            data->jingleMessageInitiationElement->toXml(writer);

        if (!data->attachId.isEmpty()) {
            writer->writeStartElement(u"attach-to"_s);
            writeDefaultNamespace(writer, nsMessageAttaching);
            writer->writeAttribute(u"id"_s, data->attachId);
            writer->writeEndElement();
        }

        // The flag decides, so a spoiler without a hint still writes its element, with empty text.
        if (data->isSpoiler)
            writeXmlTextElement(writer, u"spoiler", nsSpoiler, data->spoilerHint);

        if (data->mixInvitation)
            data->mixInvitation->toXml(writer);

        if (data->trustMessageElement)
            data->trustMessageElement->toXml(writer);

        if (data->reaction)
            data->reaction->toXml(writer);

        for (const auto &share : data->sharedFiles)
            share.toXml(writer);

        for (const auto &attachment : data->fileSourcesAttachments)
            attachment.toXml(writer);

        if (data->reply) {
            writer->writeStartElement(u"reply"_s);
            writeDefaultNamespace(writer, nsReply);
            writeOptionalXmlAttribute(writer, u"to", data->reply->to);
            writer->writeAttribute(u"id"_s, data->reply->id);
            writer->writeEndElement();
        }

        if (data->callInviteElement)
            data->callInviteElement->toXml(writer);
    }

    // Stands outside both groups, so the markers are written in every mode.
    for (const auto &marker : data->fallbackMarkers)
        marker.toXml(writer);
}
