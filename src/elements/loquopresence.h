// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOPRESENCE_H
#define LOQUOPRESENCE_H

#include <loquo_export.h>

#include "loquojingleiq.h"
#include "loquomucitem.h"
#include "loquostanza.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

// Declares a copyable value class for a presence stanza. Its own payloads live behind d, while
// addresses, id, error and unknown children stay in the LoquoStanza base. A caller fills it
// through the setters or with parse, and toXml then writes what is set. Some fields depend on each
// other, so setting one alone does not always reach the XML.
class LoquoElement;
class LoquoPresencePrivate;

class LOQUO_EXPORT LoquoPresence : public LoquoStanza
{
    Q_GADGET
public:
    // The values index typeNames in loquopresence.cpp; an enumerator added or moved here needs the
    // same change there, or types are read and written wrongly.
    enum Type {
        Error,
        Available,
        Unavailable,
        Subscribe,
        Subscribed,
        Unsubscribe,
        Unsubscribed,
        Probe,
    };
    Q_ENUM(Type)

    enum AvailableStatusType {
        // The same rule holds for showNames, where Online must stay at 0 to meet the empty name.
        Online,
        Away,
        XA,
        DND,
        Chat,
        Invisible,
    };
    Q_ENUM(AvailableStatusType)

    enum VCardUpdateType {
        // Writes no avatar element at all, unlike VCardUpdateNotReady, which writes one without a
        // photo.
        VCardUpdateNone,
        VCardUpdateNoPhoto,
        VCardUpdateValidPhoto,
        VCardUpdateNotReady,
    };
    Q_ENUM(VCardUpdateType)

    LoquoPresence(Type type = Available);
    LoquoPresence(const LoquoPresence &other);
    LoquoPresence(LoquoPresence &&other) noexcept;
    ~LoquoPresence() override;

    LoquoPresence &operator=(const LoquoPresence &other);
    LoquoPresence &operator=(LoquoPresence &&other) noexcept;

    bool isXmppStanza() const override;

    Type type() const;
    void setType(Type type);

    AvailableStatusType availableStatusType() const;
    void setAvailableStatusType(AvailableStatusType type);

    QString statusText() const;
    void setStatusText(const QString &statusText);

    int priority() const;
    void setPriority(int priority);

    // Group chat (XEP-0045)
    LoquoMucItem mucItem() const;
    void setMucItem(const LoquoMucItem &item);

    QString mucPassword() const;
    // The password is written only when setMucSupported(true) has been called too.
    void setMucPassword(const QString &password);

    QList<int> mucStatusCodes() const;
    void setMucStatusCodes(const QList<int> &codes);

    bool isMucSupported() const;
    void setMucSupported(bool supported);

    // Entity capabilities (XEP-0115)
    QString capabilityHash() const;
    void setCapabilityHash(const QString &hash);

    QString capabilityNode() const;
    void setCapabilityNode(const QString &node);

    QByteArray capabilityVer() const;
    void setCapabilityVer(const QByteArray &ver);

    // Filled by parse only; it has no setter and toXml does not write it.
    QStringList capabilityExt() const;

    // vCard-based avatars (XEP-0153)
    QByteArray photoHash() const;
    // Takes raw bytes, not hex text, and leaves the update type alone: the hash is written only
    // with VCardUpdateValidPhoto.
    void setPhotoHash(const QByteArray &photoHash);

    VCardUpdateType vCardUpdateType() const;
    void setVCardUpdateType(VCardUpdateType type);

    // Muji conference preparation (XEP-0272)
    bool isPreparingMujiSession() const;
    void setIsPreparingMujiSession(bool isPreparingMujiSession);

    QList<LoquoJingleIq::Content> mujiContents() const;
    void setMujiContents(const QList<LoquoJingleIq::Content> &mujiContents);

    // Last user interaction (XEP-0319)
    QDateTime lastUserInteraction() const;
    // An invalid QDateTime removes the idle element from the output.
    void setLastUserInteraction(const QDateTime &lastUserInteraction);

    // Channel participant (XEP-0403)
    QString mixUserJid() const;
    void setMixUserJid(const QString &jid);

    QString mixUserNick() const;
    void setMixUserNick(const QString &nick);

    // Account moving (XEP-0283)
    QString oldJid() const;
    void setOldJid(const QString &oldJid);

    void parse(const QDomElement &element) override;
    // Called by parse for each child it does not handle itself; not virtual.
    void parseExtension(const QDomElement &child, QList<LoquoElement> &unknown);
    void toXml(QXmlStreamWriter *writer) const override;

private:
    QSharedDataPointer<LoquoPresencePrivate> d;
};


#endif // LOQUOPRESENCE_H
