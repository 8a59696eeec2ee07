// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOMESSAGE_H
#define LOQUOMESSAGE_H

#include <loquo_export.h>

#include "loquobitsofbinarydata.h"
#include "loquocallinviteelement.h"
#include "loquofallback.h"
#include "loquofileshare.h"
#include "loquojinglemessageinitiationelement.h"
#include "loquomessagereaction.h"
#include "loquomixinvitation.h"
#include "loquoomemoelement.h"
#include "loquooutofbandurl.h"
#include "loquostanza.h"
#include "loquotrustmessageelement.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

// Declares an XMPP message stanza as a copyable value: XML goes in through parse(), application
// code reads and changes it through getters and setters, and toXml() writes it back out. All data
// sits behind one implicitly shared pointer, so copies are cheap until one of them is changed.
// Parsing and writing also come in variants that take a Loquo::SceMode, and subclasses can add
// their own payloads by overriding parseExtension() and serializeExtensions(). Optional payloads
// use std::optional, where an empty value means the message carries no such element. Two small
// structs hold the id pairs used for stanza ids and replies.
class LoquoMessagePrivate;

// An id given to a message by an archive or a group chat (XEP-0359).
struct LoquoStanzaId {
    QString id;
    // The entity that assigned the id. An id has meaning only together with this value, as two
    // archives may hand out the same string.
    QString by;

    // Compares both fields, so id "7" by "a" and id "7" by "b" are different. A field added later
    // joins the comparison without further code.
    friend bool operator==(const LoquoStanzaId &, const LoquoStanzaId &) = default;
};

namespace Loquo {
// The message a message replies to (XEP-0461).
struct Reply {
    QString to;
    QString id;

    friend bool operator==(const Reply &, const Reply &) = default;
};
} // namespace Loquo

class LOQUO_EXPORT LoquoMessage : public LoquoStanza
{
    // Provides the meta-object that Q_ENUM needs without making the class a QObject, so messages
    // stay copyable but cannot have signals or slots.
    Q_GADGET
public:
    enum Type {
        // Zero is Error here, not a neutral value: a zero-initialised Type reads as an error
        // message, so set the type explicitly.
        Error = 0,
        Normal,
        Chat,
        GroupChat,
        Headline,
    };
    Q_ENUM(Type)

    // Chat states (XEP-0085)
    enum State {
        None = 0,
        Active,
        Inactive,
        Gone,
        Composing,
        Paused,
    };
    Q_ENUM(State)

    // Chat markers (XEP-0333)
    enum Marker {
        // These enums are unscoped and share the class scope. None already belongs to State, so a
        // second enumerator of that name would not compile.
        NoMarker = 0,
        Received,
        Displayed,
        Acknowledged,
    };
    Q_ENUM(Marker)

    // Processing hints (XEP-0334); bits of one set.
    enum Hint {
        // The values are 1, 2, 4 and 8, so they can be combined without overlap: NoStore and
        // NoCopy together give 6. A new hint has to take the next free bit, 1 << 4.
        NoPermanentStore = 1 << 0,
        NoStore = 1 << 1,
        NoCopy = 1 << 2,
        Store = 1 << 3,
    };
    Q_ENUM(Hint)

    static bool isSlashMeCommand(QStringView body);
    // Takes a view that does not own its text, so the characters must stay alive during the call;
    // the returned string owns its own.
    static QString slashMeCommandText(QStringView body);

    // All arguments have defaults, so this is also the default constructor. It is not explicit: a
    // single QString converts to a message, and that string becomes the sender, not the body.
    LoquoMessage(const QString &from = QString(), const QString &to = QString(), const QString &body = QString(),
                 const QString &thread = QString());
    LoquoMessage(const LoquoMessage &other);
    // Has to be declared because the user-declared copy operations and destructor suppress the
    // implicit move; without it, moving would fall back to copying.
    LoquoMessage(LoquoMessage &&other) noexcept;
    // LoquoMessagePrivate is incomplete in this header, so the destructor must be defined where
    // the full type is known, because it may have to delete the shared data.
    ~LoquoMessage() override;

    LoquoMessage &operator=(const LoquoMessage &other);
    LoquoMessage &operator=(LoquoMessage &&other) noexcept;

    bool isXmppStanza() const override;

    QString body() const;
    void setBody(const QString &body);

    QString e2eeFallbackBody() const;
    void setE2eeFallbackBody(const QString &fallbackBody);

    QString subject() const;
    void setSubject(const QString &subject);

    QString thread() const;
    void setThread(const QString &thread);

    QString parentThread() const;
    void setParentThread(const QString &parent);

    Type type() const;
    void setType(Type type);

    // Out-of-band data (XEP-0066)
    QString outOfBandUrl() const;
    void setOutOfBandUrl(const QString &url);

    QList<LoquoOutOfBandUrl> outOfBandUrls() const;
    void setOutOfBandUrls(const QList<LoquoOutOfBandUrl> &urls);

    // XHTML-IM (XEP-0071): the content of the XHTML body as XML text
    QString xhtml() const;
    void setXhtml(const QString &xhtml);

    State state() const;
    void setState(State state);

    // Delayed delivery (XEP-0203, XEP-0091)
    QDateTime stamp() const;
    void setStamp(const QDateTime &stamp);

    // Delivery receipts (XEP-0184)
    QString receiptId() const;
    void setReceiptId(const QString &id);

    bool isReceiptRequested() const;
    void setReceiptRequested(bool requested);

    // Attention (XEP-0224)
    bool isAttentionRequested() const;
    void setAttentionRequested(bool requested);

    // Bits of Binary (XEP-0231)
    LoquoBitsOfBinaryDataList bitsOfBinaryData() const;
    // Overload resolution picks this version for any non-const message, even if the caller only
    // reads. Use a const reference to the message to get a copy of the list instead.
    LoquoBitsOfBinaryDataList &bitsOfBinaryData();
    void setBitsOfBinaryData(const LoquoBitsOfBinaryDataList &bitsOfBinaryData);

    // Direct group chat invitations (XEP-0249)
    QString mucInvitationJid() const;
    void setMucInvitationJid(const QString &jid);

    QString mucInvitationPassword() const;
    void setMucInvitationPassword(const QString &password);

    QString mucInvitationReason() const;
    void setMucInvitationReason(const QString &reason);

    // Message carbons (XEP-0280)
    bool isPrivate() const;
    void setPrivate(bool isPrivate);

    bool isCarbonForwarded() const;
    void setCarbonForwarded(bool forwarded);

    // Last message correction (XEP-0308)
    QString replaceId() const;
    void setReplaceId(const QString &replaceId);

    // Chat markers (XEP-0333)
    bool isMarkable() const;
    void setMarkable(bool markable);

    Marker marker() const;
    void setMarker(Marker marker);

    QString markedId() const;
    void setMarkerId(const QString &markerId);

    QString markedThread() const;
    void setMarkedThread(const QString &markedThread);

    // Processing hints (XEP-0334)
    bool hasHint(Hint hint) const;
    // Takes one hint per call. NoStore | NoCopy is an int in C++ and does not convert back to
    // Hint, so add each one separately.
    void addHint(Hint hint);
    void removeHint(Hint hint);
    void removeAllHints();

    // Jingle message initiation (XEP-0353)
    std::optional<LoquoJingleMessageInitiationElement> jingleMessageInitiationElement() const;
    void setJingleMessageInitiationElement(const std::optional<LoquoJingleMessageInitiationElement> &element);

    // Stanza and origin ids (XEP-0359)
    QList<LoquoStanzaId> stanzaIds() const;
    void setStanzaIds(const QList<LoquoStanzaId> &ids);

    QString stanzaId() const;
    void setStanzaId(const QString &id);

    QString stanzaIdBy() const;
    void setStanzaIdBy(const QString &by);

    QString originId() const;
    void setOriginId(const QString &id);

    // Message attaching (XEP-0367)
    QString attachId() const;
    void setAttachId(const QString &id);

    // Mediated channels (XEP-0369)
    QString mixUserJid() const;
    void setMixUserJid(const QString &jid);

    QString mixUserNick() const;
    void setMixUserNick(const QString &nick);

    QString mixParticipantId() const;

    // Explicit message encryption (XEP-0380)
    Loquo::EncryptionMethod encryptionMethod() const;
    void setEncryptionMethod(Loquo::EncryptionMethod method);

    QString encryptionMethodNs() const;
    void setEncryptionMethodNs(const QString &encryptionMethod);

    QString encryptionName() const;
    void setEncryptionName(const QString &encryptionName);

    // Spoiler messages (XEP-0382)
    bool isSpoiler() const;
    void setIsSpoiler(bool isSpoiler);

    QString spoilerHint() const;
    void setSpoilerHint(const QString &spoilerHint);

    // OMEMO (XEP-0384)
    std::optional<LoquoOmemoElement> omemoElement() const;
    void setOmemoElement(const std::optional<LoquoOmemoElement> &omemoElement);

    // Channel invitations (XEP-0407)
    std::optional<LoquoMixInvitation> mixInvitation() const;
    void setMixInvitation(const std::optional<LoquoMixInvitation> &mixInvitation);

    // Fallback indication (XEP-0428)
    bool isFallback() const;
    void setIsFallback(bool isFallback);

    // Returns a reference, unlike most getters here. Copy the list if it has to outlive the
    // message or a later change to it.
    const QList<LoquoFallback> &fallbackMarkers() const;
    void setFallbackMarkers(const QList<LoquoFallback> &fallbackMarkers);

    QString readFallbackText(LoquoFallback::Element element, QStringView forNamespace) const;
    // Accepts several namespaces, as one body can hold fallback text for more than one extension.
    // The method is const and returns a new string, leaving the body as it is.
    QString readFallbackRemovedText(LoquoFallback::Element element, const QList<QString> &namespaces) const;

    // Trust messages (XEP-0434)
    std::optional<LoquoTrustMessageElement> trustMessageElement() const;
    void setTrustMessageElement(const std::optional<LoquoTrustMessageElement> &trustMessageElement);

    // Message reactions (XEP-0444)
    std::optional<LoquoMessageReaction> reaction() const;
    void setReaction(const std::optional<LoquoMessageReaction> &reaction);

    // Stateless file sharing (XEP-0447)
    const QList<LoquoFileShare> &sharedFiles() const;
    void setSharedFiles(const QList<LoquoFileShare> &sharedFiles);

    QList<LoquoFileSourcesAttachment> fileSourcesAttachments() const;
    void setFileSourcesAttachments(const QList<LoquoFileSourcesAttachment> &attachments);

    // Message replies (XEP-0461)
    std::optional<Loquo::Reply> reply() const;
    // Pass std::nullopt to drop the reply; a Reply with empty strings is still a present value.
    void setReply(const std::optional<Loquo::Reply> &reply);

    QString readReplyQuoteFromBody() const;

    // Call invitations
    std::optional<LoquoCallInviteElement> callInviteElement() const;
    // Takes its argument by value, so a caller that no longer needs the element can move it in.
    void setCallInviteElement(std::optional<LoquoCallInviteElement> callInviteElement);

    // "/me" commands
    bool isSlashMeCommand() const;
    QString slashMeCommandText() const;

    void parse(const QDomElement &element) override;
    // Overloads the inherited parse(). A subclass that overrides just one of the two hides the
    // other from calls made through the subclass type, unless it adds a using declaration. The
    // same holds for toXml().
    virtual void parse(const QDomElement &element, Loquo::SceMode mode);
    void toXml(QXmlStreamWriter *writer) const override;
    virtual void toXml(QXmlStreamWriter *writer, Loquo::SceMode mode) const;

    void parseExtensions(const QDomElement &element, Loquo::SceMode mode);
    virtual bool parseExtension(const QDomElement &element, Loquo::SceMode mode);
    // Default arguments of virtual methods are chosen by the static type of the call, so an
    // override should repeat the same default for ns.
    virtual void serializeExtensions(QXmlStreamWriter *writer, Loquo::SceMode mode, const QString &ns = QString()) const;

private:
    // Non-const access clones the data if it is shared. With two copies of a message the count is
    // 2; the first write through one clones the block, and each then owns its own. Const methods
    // read without cloning.
    QSharedDataPointer<LoquoMessagePrivate> d;
};

// Lets Qt containers move entries as raw bytes. This holds while the struct has only relocatable
// members such as QString; a pointer into the object itself would break it.
Q_DECLARE_TYPEINFO(LoquoStanzaId, Q_RELOCATABLE_TYPE);
// Allows the struct to be stored in a QVariant.
Q_DECLARE_METATYPE(LoquoStanzaId)

#endif // LOQUOMESSAGE_H
