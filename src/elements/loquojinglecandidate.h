// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOJINGLECANDIDATE_H
#define LOQUOJINGLECANDIDATE_H

#include <loquo_export.h>

#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

// Holds one transport candidate of a Jingle session as a value and converts it from and to XML.
// The properties live in a private class behind a shared data pointer, so copies share them until
// one side is changed. parse() fills the object from a DOM element, the accessors work on the
// single fields and toXml() writes them out again.
class QDomElement;
class QHostAddress;
class QXmlStreamWriter;
class LoquoJingleCandidatePrivate;

class LOQUO_EXPORT LoquoJingleCandidate
{
    Q_GADGET
public:
    enum Type {
        HostType,
        PeerReflexiveType,
        ServerReflexiveType,
        RelayedType,
    };
    Q_ENUM(Type)

    LoquoJingleCandidate();
    LoquoJingleCandidate(const LoquoJingleCandidate &other);
    LoquoJingleCandidate(LoquoJingleCandidate &&other) noexcept;
    LoquoJingleCandidate &operator=(const LoquoJingleCandidate &other);
    LoquoJingleCandidate &operator=(LoquoJingleCandidate &&other) noexcept;
    ~LoquoJingleCandidate();

    // Exchanges just the two pointers, so nothing is copied or detached.
    void swap(LoquoJingleCandidate &other) noexcept { d.swap(other.d); }

    int component() const;
    void setComponent(int component);

    QString foundation() const;
    void setFoundation(const QString &foundation);

    int generation() const;
    void setGeneration(int generation);

    QHostAddress host() const;
    void setHost(const QHostAddress &host);

    QString id() const;
    void setId(const QString &id);

    int network() const;
    void setNetwork(int network);

    quint16 port() const;
    void setPort(quint16 port);

    int priority() const;
    void setPriority(int priority);

    QString protocol() const;
    void setProtocol(const QString &protocol);

    Type type() const;
    void setType(Type type);

    bool isNull() const;

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    static Type typeFromString(const QString &typeStr, bool *ok = nullptr);
    static QString typeToString(Type type);

private:
    // The private class is only forward declared here. Deleting or cloning it needs the full
    // definition, so the destructor and the copy operations cannot be defined inline.
    QSharedDataPointer<LoquoJingleCandidatePrivate> d;
};

Q_DECLARE_SHARED(LoquoJingleCandidate)

#endif // LOQUOJINGLECANDIDATE_H
