// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOMESSAGEREACTION_H
#define LOQUOMESSAGEREACTION_H

#include <loquo_export.h>

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

// Offers the reactions as a value type whose data sits behind one shared pointer, so a copy costs
// a reference count until one side is changed. A receiver asks isMessageReaction() and then calls
// parse(), while a sender fills the setters and calls toXml(). The data class is only declared
// here, which keeps its layout out of the public interface.
class QDomElement;
class QXmlStreamWriter;
class LoquoMessageReactionPrivate;

// The reactions (usually emoji) to an earlier message, named by its id (XEP-0444).
class LOQUO_EXPORT LoquoMessageReaction
{
public:
    LoquoMessageReaction();
    LoquoMessageReaction(const LoquoMessageReaction &other);
    // The moved-from object is left without data, so it must be assigned to before its accessors
    // are used again.
    LoquoMessageReaction(LoquoMessageReaction &&other) noexcept;
    LoquoMessageReaction &operator=(const LoquoMessageReaction &other);
    LoquoMessageReaction &operator=(LoquoMessageReaction &&other) noexcept;
    ~LoquoMessageReaction();
    void swap(LoquoMessageReaction &other) noexcept { d.swap(other.d); }

    QString messageId() const;
    void setMessageId(const QString &messageId);

    QList<QString> emojis() const;
    void setEmojis(const QList<QString> &emojis);

    static bool isMessageReaction(const QDomElement &element);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoMessageReactionPrivate> d;
};

Q_DECLARE_SHARED(LoquoMessageReaction)
Q_DECLARE_METATYPE(LoquoMessageReaction)

#endif // LOQUOMESSAGEREACTION_H
