// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSTANZA_H
#define LOQUOSTANZA_H

#include <loquo_export.h>

#include "loquoelement.h"
#include "loquoglobal.h"
#include "loquononza.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

#include <optional>

// Declares the value types a stanza carries (errors, addresses and encryption metadata) and the
// abstract base that holds them. Each class keeps its data behind a QSharedDataPointer, so copying
// shares one block and the first write through a shared copy detaches it. The getters return by
// value, so a change to a returned error, list or metadata object reaches the stanza only through
// the matching setter. A concrete stanza derives from the base and supplies toXml().
class LoquoE2eeMetadataPrivate;
class LoquoExtendedAddressPrivate;
class LoquoStanzaErrorPrivate;
class LoquoStanzaPrivate;

class LOQUO_EXPORT LoquoExtendedAddress
{
public:
    // The private class is incomplete in this header. The special members are therefore only
    // declared here and must be defined where the class is complete, since QSharedDataPointer has
    // to copy and delete it.
    LoquoExtendedAddress();
    LoquoExtendedAddress(const LoquoExtendedAddress &other);
    LoquoExtendedAddress(LoquoExtendedAddress &&other) noexcept;
    LoquoExtendedAddress &operator=(const LoquoExtendedAddress &other);
    LoquoExtendedAddress &operator=(LoquoExtendedAddress &&other) noexcept;
    ~LoquoExtendedAddress();

    void swap(LoquoExtendedAddress &other) noexcept { d.swap(other.d); }

    QString description() const;
    void setDescription(const QString &description);

    QString jid() const;
    void setJid(const QString &jid);

    QString type() const;
    void setType(const QString &type);

    bool isDelivered() const;
    void setDelivered(bool delivered);

    bool isValid() const;

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoExtendedAddressPrivate> d;
};
// Generates a free swap() that calls the member swap(), and marks the type relocatable so that
// QList may move its elements as raw memory.
Q_DECLARE_SHARED(LoquoExtendedAddress)

class LOQUO_EXPORT LoquoE2eeMetadata
{
public:
    LoquoE2eeMetadata();
    LoquoE2eeMetadata(const LoquoE2eeMetadata &other);
    LoquoE2eeMetadata(LoquoE2eeMetadata &&other) noexcept;
    LoquoE2eeMetadata &operator=(const LoquoE2eeMetadata &other);
    LoquoE2eeMetadata &operator=(LoquoE2eeMetadata &&other) noexcept;
    ~LoquoE2eeMetadata();

    void swap(LoquoE2eeMetadata &other) noexcept { d.swap(other.d); }

    Loquo::EncryptionMethod encryption() const;
    void setEncryption(Loquo::EncryptionMethod encryption);

    QByteArray senderKey() const;
    void setSenderKey(const QByteArray &keyId);

    QDateTime sceTimestamp() const;
    void setSceTimestamp(const QDateTime &timestamp);

private:
    QSharedDataPointer<LoquoE2eeMetadataPrivate> d;
};
Q_DECLARE_SHARED(LoquoE2eeMetadata)

class LOQUO_EXPORT LoquoStanza : public LoquoNonza
{
public:
    // moc does not handle nested classes, so the enumerations of Error are not Q_ENUMs.
    class LOQUO_EXPORT Error
    {
    public:
        // -1 stands for an unset type or condition.
        enum class Type {
            // Numbering starts at 0, which keeps -1 free. A scoped enum has int as its underlying
            // type, so -1 is a legal value here, and a switch or table lookup over this enum has
            // to allow for it.
            Cancel = 0,
            Continue = 1,
            Modify = 2,
            Auth = 3,
            Wait = 4,
        };

        // In alphabetical order of the wire names, except PolicyViolation, which came last.
        enum class Condition {
            BadRequest = 0,
            Conflict,
            FeatureNotImplemented,
            Forbidden,
            Gone,
            InternalServerError,
            ItemNotFound,
            JidMalformed,
            NotAcceptable,
            NotAllowed,
            NotAuthorized,
            PaymentRequired,
            RecipientUnavailable,
            Redirect,
            RegistrationRequired,
            RemoteServerNotFound,
            RemoteServerTimeout,
            ResourceConstraint,
            ServiceUnavailable,
            SubscriptionRequired,
            UndefinedCondition,
            UnexpectedRequest,
            // Has the value 22. In its alphabetical place, after PaymentRequired (11), it would
            // take 12 and push RecipientUnavailable and the conditions after it up by one,
            // breaking code that relies on the numbers.
            PolicyViolation,
        };

        Error();
        Error(Type type, Condition condition, const QString &text = QString());
        Error(const QString &type, const QString &condition, const QString &text = QString());
        // Accepts an existing data block; explicit, so that a bare pointer does not turn into an
        // Error unasked.
        explicit Error(QSharedDataPointer<LoquoStanzaErrorPrivate> d);
        Error(const Error &other);
        Error(Error &&other) noexcept;
        Error &operator=(const Error &other);
        Error &operator=(Error &&other) noexcept;
        ~Error();

        void swap(Error &other) noexcept { d.swap(other.d); }

        int code() const;
        void setCode(int code);

        QString text() const;
        void setText(const QString &text);

        Condition condition() const;
        void setCondition(Condition condition);

        Type type() const;
        void setType(Type type);

        QString by() const;
        void setBy(const QString &by);

        QString redirectionUri() const;
        void setRedirectionUri(const QString &redirectionUri);

        bool fileTooLarge() const;
        void setFileTooLarge(bool fileTooLarge);

        qint64 maxFileSize() const;
        void setMaxFileSize(qint64 maxFileSize);

        QDateTime retryDate() const;
        void setRetryDate(const QDateTime &retryDate);

        void parse(const QDomElement &element);
        void toXml(QXmlStreamWriter *writer) const;

    private:
        QSharedDataPointer<LoquoStanzaErrorPrivate> d;
    };

    // Both parameters are QStrings, with the sender first, so swapped arguments compile without
    // complaint.
    LoquoStanza(const QString &from = QString(), const QString &to = QString());
    LoquoStanza(const LoquoStanza &other);
    LoquoStanza(LoquoStanza &&other) noexcept;
    ~LoquoStanza() override;

    // Through base references this assigns only the part held here; fields added by a subclass
    // keep their old values.
    LoquoStanza &operator=(const LoquoStanza &other);
    LoquoStanza &operator=(LoquoStanza &&other) noexcept;

    QString to() const;
    void setTo(const QString &to);

    QString from() const;
    void setFrom(const QString &from);

    QString id() const;
    void setId(const QString &id);

    QString lang() const;
    void setLang(const QString &lang);

    Error error() const;
    // Can tell a missing error apart from a default-constructed one, which the plain Error
    // returned by error() cannot express.
    std::optional<Error> errorOptional() const;
    void setError(const Error &error);
    void setError(const std::optional<Error> &error);

    QList<LoquoElement> extensions() const;
    void setExtensions(const QList<LoquoElement> &extensions);

    QList<LoquoExtendedAddress> extendedAddresses() const;
    void setExtendedAddresses(const QList<LoquoExtendedAddress> &extendedAddresses);

    std::optional<LoquoE2eeMetadata> e2eeMetadata() const;
    void setE2eeMetadata(const std::optional<LoquoE2eeMetadata> &e2eeMetadata);

    void generateAndSetNextId();

    bool isXmppStanza() const override;
    void parse(const QDomElement &element) override;
    // Pure although it overrides: LoquoStanza cannot be instantiated, and a concrete subclass must
    // write its own element.
    void toXml(QXmlStreamWriter *writer) const override = 0;
    void extensionsToXml(QXmlStreamWriter *writer, Loquo::SceMode mode = Loquo::SceAll) const;

    // Process-wide counter behind the generated ids; advanced atomically.
    static uint s_uniqeIdNo;

private:
    QSharedDataPointer<LoquoStanzaPrivate> d;
};

// The macro specialises a Qt template and so must stand at namespace scope, after the enclosing
// class is complete. LoquoStanza itself is not listed: it is polymorphic and has no swap().
Q_DECLARE_SHARED(LoquoStanza::Error)
Q_DECLARE_METATYPE(LoquoStanza::Error)
Q_DECLARE_METATYPE(LoquoExtendedAddress)
Q_DECLARE_METATYPE(LoquoE2eeMetadata)

#endif // LOQUOSTANZA_H
