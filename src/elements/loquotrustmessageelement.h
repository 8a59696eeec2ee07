// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOTRUSTMESSAGEELEMENT_H
#define LOQUOTRUSTMESSAGEELEMENT_H

#include <loquo_export.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

// Declares two implicitly shared value types for trust messages: a key owner with its key lists,
// and the message element that holds a list of such owners. Callers fill them through setters and
// write them with toXml(), or test a DOM element with the static function and then read it with
// parse(). The private classes are only named here, so their fields can change without changing
// the size of the public classes.
class QDomElement;
class QXmlStreamWriter;
class LoquoTrustMessageElementPrivate;
class LoquoTrustMessageKeyOwnerPrivate;

// The keys of one key owner that a trust message trusts or distrusts.
class LOQUO_EXPORT LoquoTrustMessageKeyOwner
{
public:
    LoquoTrustMessageKeyOwner();
    LoquoTrustMessageKeyOwner(const LoquoTrustMessageKeyOwner &other);
    LoquoTrustMessageKeyOwner(LoquoTrustMessageKeyOwner &&other) noexcept;
    LoquoTrustMessageKeyOwner &operator=(const LoquoTrustMessageKeyOwner &other);
    LoquoTrustMessageKeyOwner &operator=(LoquoTrustMessageKeyOwner &&other) noexcept;
    ~LoquoTrustMessageKeyOwner();
    // Exchanges only the two pointers, so no key list is copied; Q_DECLARE_SHARED below relies on
    // this member.
    void swap(LoquoTrustMessageKeyOwner &other) noexcept { d.swap(other.d); }

    QString jid() const;
    // Stores the bare JID.
    void setJid(const QString &jid);

    QList<QByteArray> trustedKeys() const;
    void setTrustedKeys(const QList<QByteArray> &keyIds);

    QList<QByteArray> distrustedKeys() const;
    void setDistrustedKeys(const QList<QByteArray> &keyIds);

    static bool isTrustMessageKeyOwner(const QDomElement &element);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    // Reference-counted: access through a non-const object first makes a separate copy when the
    // data is shared.
    QSharedDataPointer<LoquoTrustMessageKeyOwnerPrivate> d;
};

// Comes after the complete class; it also lets Qt containers relocate objects as raw memory.
Q_DECLARE_SHARED(LoquoTrustMessageKeyOwner)
Q_DECLARE_METATYPE(LoquoTrustMessageKeyOwner)

// Which keys of which key owners the sender trusts or distrusts, for one encryption protocol
// and one purpose (XEP-0434).
class LOQUO_EXPORT LoquoTrustMessageElement
{
public:
    LoquoTrustMessageElement();
    LoquoTrustMessageElement(const LoquoTrustMessageElement &other);
    LoquoTrustMessageElement(LoquoTrustMessageElement &&other) noexcept;
    LoquoTrustMessageElement &operator=(const LoquoTrustMessageElement &other);
    LoquoTrustMessageElement &operator=(LoquoTrustMessageElement &&other) noexcept;
    ~LoquoTrustMessageElement();
    void swap(LoquoTrustMessageElement &other) noexcept { d.swap(other.d); }

    QString usage() const;
    void setUsage(const QString &usage);

    QString encryption() const;
    void setEncryption(const QString &encryption);

    // Returns the list by value, so changes to it reach the element only through setKeyOwners().
    QList<LoquoTrustMessageKeyOwner> keyOwners() const;
    void setKeyOwners(const QList<LoquoTrustMessageKeyOwner> &keyOwners);
    void addKeyOwner(const LoquoTrustMessageKeyOwner &keyOwner);

    static bool isTrustMessageElement(const QDomElement &element);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoTrustMessageElementPrivate> d;
};

Q_DECLARE_SHARED(LoquoTrustMessageElement)
Q_DECLARE_METATYPE(LoquoTrustMessageElement)

#endif // LOQUOTRUSTMESSAGEELEMENT_H
