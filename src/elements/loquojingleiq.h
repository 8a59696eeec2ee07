// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOJINGLEIQ_H
#define LOQUOJINGLEIQ_H

#include <loquo_export.h>

#include "loquoiq.h"
#include "loquojinglecandidate.h"
#include "loquojingledescription.h"
#include "loquojinglepayloadtype.h"
#include "loquojinglereason.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

#include <optional>
#include <variant>

// Declares the Jingle payload of an IQ stanza as a value object: one action, the session id and
// its parties, a list of contents, a reason and an optional RTP session state. A content groups an
// RTP description with the transport data for it. XML comes in through parseElementFromChild() and
// goes out through toXmlElementFromChild(); a content has its own parse() and toXml() and can also
// be exchanged as SDP text. Both classes keep their state behind a QSharedDataPointer, so a copy
// is cheap until one side is changed.
class LoquoJingleIqPrivate;
class LoquoJingleIqContentPrivate;

class LOQUO_EXPORT LoquoJingleIq : public LoquoIq
{
    Q_GADGET
public:
    enum class Action {
        // A missing or unknown action; a receiver answers such a request with bad-request.
        Invalid = -1,
        // The named actions run from 0 to 14 without gaps, which leaves Invalid at -1 outside
        // their range. An action inserted in the middle shifts the number of every one after it.
        ContentAccept = 0,
        ContentAdd,
        ContentModify,
        ContentReject,
        ContentRemove,
        DescriptionInfo,
        SecurityInfo,
        SessionAccept,
        SessionInfo,
        SessionInitiate,
        SessionTerminate,
        TransportAccept,
        TransportInfo,
        TransportReject,
        TransportReplace,
    };
    Q_ENUM(Action)

    enum class Creator {
        Initiator,
        Responder,
    };
    Q_ENUM(Creator)

    struct RtpSessionStateActive { };
    struct RtpSessionStateHold { };
    struct RtpSessionStateUnhold { };
    // Default-constructed, this mutes all contents of the initiator. With isMute false, creator
    // Responder and name "voice" it unmutes only the responder's content called "voice".
    struct RtpSessionStateMuting
    {
        // Mute when true, unmute when false.
        bool isMute = true;
        // The party whose content is (un)muted.
        Creator creator = Creator::Initiator;
        // The content's name; empty for all contents.
        QString name;
    };
    struct RtpSessionStateRinging { };

    using RtpSessionState = std::variant<RtpSessionStateActive, RtpSessionStateHold, RtpSessionStateUnhold,
                                         RtpSessionStateMuting, RtpSessionStateRinging>;

    // Declared here because contents() and its setters name the type; the full definition follows
    // the enclosing class.
    class Content;

    LoquoJingleIq();
    LoquoJingleIq(const LoquoJingleIq &other);
    LoquoJingleIq(LoquoJingleIq &&other) noexcept;
    ~LoquoJingleIq() override;

    LoquoJingleIq &operator=(const LoquoJingleIq &other);
    LoquoJingleIq &operator=(LoquoJingleIq &&other) noexcept;

    Action action() const;
    void setAction(Action action);

    QString initiator() const;
    void setInitiator(const QString &initiator);

    QString responder() const;
    void setResponder(const QString &responder);

    QString sid() const;
    void setSid(const QString &sid);

    QString mujiGroupChatJid() const;
    void setMujiGroupChatJid(const QString &mujiGroupChatJid);

    // Returns the list by value, so editing the result leaves the IQ unchanged; pass it back
    // through setContents() or use addContent().
    QList<Content> contents() const;
    void setContents(const QList<Content> &contents);
    void addContent(const Content &content);

    const LoquoJingleReason &reason() const;
    // Gives write access in place, which is why the class declares no setReason(). On a const
    // object the overload above is chosen instead.
    LoquoJingleReason &reason();

    // The optional is needed to express "no state": a default-constructed RtpSessionState already
    // holds its first alternative, RtpSessionStateActive.
    std::optional<RtpSessionState> rtpSessionState() const;
    void setRtpSessionState(const std::optional<RtpSessionState> &rtpSessionState);

    bool ringing() const;
    void setRinging(bool ringing);

    static bool isJingleIq(const QDomElement &element);

    void parseElementFromChild(const QDomElement &element) override;
    void toXmlElementFromChild(QXmlStreamWriter *writer) const override;

private:
    // The private class is incomplete in this header, so the constructors, assignments and
    // destructor must be defined where it is complete. Non-const access through this pointer
    // detaches from other copies first.
    QSharedDataPointer<LoquoJingleIqPrivate> d;
};

class LOQUO_EXPORT LoquoJingleIq::Content
{
public:
    Content();
    Content(const Content &other);
    Content(Content &&other) noexcept;
    Content &operator=(const Content &other);
    Content &operator=(Content &&other) noexcept;
    ~Content();

    void swap(Content &other) noexcept { d.swap(other.d); }

    // Plain text here, unlike the Creator enum that RtpSessionStateMuting uses.
    QString creator() const;
    void setCreator(const QString &creator);

    QString name() const;
    void setName(const QString &name);

    QString senders() const;
    void setSenders(const QString &senders);

    LoquoJingleDescription description() const;
    void setDescription(const LoquoJingleDescription &description);

    QString descriptionMedia() const;
    void setDescriptionMedia(const QString &media);

    quint32 descriptionSsrc() const;
    void setDescriptionSsrc(quint32 ssrc);

    QList<LoquoJinglePayloadType> payloadTypes() const;
    void addPayloadType(const LoquoJinglePayloadType &payloadType);
    void setPayloadTypes(const QList<LoquoJinglePayloadType> &payloadTypes);

    bool isRtpMultiplexingSupported() const;
    void setRtpMultiplexingSupported(bool isRtpMultiplexingSupported);

    std::optional<LoquoJingleRtpEncryption> rtpEncryption() const;
    void setRtpEncryption(const std::optional<LoquoJingleRtpEncryption> &rtpEncryption);

    QList<LoquoJingleRtpFeedbackProperty> rtpFeedbackProperties() const;
    void setRtpFeedbackProperties(const QList<LoquoJingleRtpFeedbackProperty> &rtpFeedbackProperties);

    QList<LoquoJingleRtpFeedbackInterval> rtpFeedbackIntervals() const;
    void setRtpFeedbackIntervals(const QList<LoquoJingleRtpFeedbackInterval> &rtpFeedbackIntervals);

    QList<LoquoJingleRtpHeaderExtensionProperty> rtpHeaderExtensionProperties() const;
    void setRtpHeaderExtensionProperties(const QList<LoquoJingleRtpHeaderExtensionProperty> &rtpHeaderExtensionProperties);

    bool isRtpHeaderExtensionMixingAllowed() const;
    void setRtpHeaderExtensionMixingAllowed(bool isRtpHeaderExtensionMixingAllowed);

    QString transportUser() const;
    void setTransportUser(const QString &user);

    QString transportPassword() const;
    void setTransportPassword(const QString &password);

    QList<LoquoJingleCandidate> transportCandidates() const;
    void addTransportCandidate(const LoquoJingleCandidate &candidate);
    void setTransportCandidates(const QList<LoquoJingleCandidate> &candidates);

    QByteArray transportFingerprint() const;
    void setTransportFingerprint(const QByteArray &fingerprint);

    QString transportFingerprintHash() const;
    void setTransportFingerprintHash(const QString &hash);

    QString transportFingerprintSetup() const;
    void setTransportFingerprintSetup(const QString &setup);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    // Reports its outcome through the return value, whereas parse() returns nothing.
    bool parseSdp(const QString &sdp);
    QString toSdp() const;

private:
    QSharedDataPointer<LoquoJingleIqContentPrivate> d;
};

// Has to follow the complete class, at global scope: it specialises a Qt type trait and adds a
// free swap() that calls the member swap(). It also lets QList move contents as raw memory.
Q_DECLARE_SHARED(LoquoJingleIq::Content)

#endif // LOQUOJINGLEIQ_H
