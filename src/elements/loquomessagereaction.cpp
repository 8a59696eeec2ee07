// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquomessagereaction.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Keeps the reactions to one message in implicitly shared data and converts them from and to the
// "reactions" element. Copies share one data object until a setter or parse() reaches it through
// the non-const d, which detaches it first. parse() does not look at the element's own tag or
// namespace, so isMessageReaction() has to be asked before it. parse() leaves the texts sorted and
// without repeats, while setEmojis() stores its list as given and toXml() writes whatever order is
// held.
class LoquoMessageReactionPrivate : public QSharedData
{
public:
    QString messageId;
    QList<QString> emojis;
};

LoquoMessageReaction::LoquoMessageReaction()
    : d(new LoquoMessageReactionPrivate)
{
}

// Defaulted here and not in the header, because copying or destroying the shared pointer needs the
// complete private class.
LoquoMessageReaction::LoquoMessageReaction(const LoquoMessageReaction &) = default;
LoquoMessageReaction::LoquoMessageReaction(LoquoMessageReaction &&) noexcept = default;
LoquoMessageReaction &LoquoMessageReaction::operator=(const LoquoMessageReaction &) = default;
LoquoMessageReaction &LoquoMessageReaction::operator=(LoquoMessageReaction &&) noexcept = default;
LoquoMessageReaction::~LoquoMessageReaction() = default;

QString LoquoMessageReaction::messageId() const
{
    return d->messageId;
}

void LoquoMessageReaction::setMessageId(const QString &messageId)
{
    d->messageId = messageId;
}

QList<QString> LoquoMessageReaction::emojis() const
{
    return d->emojis;
}

void LoquoMessageReaction::setEmojis(const QList<QString> &emojis)
{
    d->emojis = emojis;
}

bool LoquoMessageReaction::isMessageReaction(const QDomElement &element)
{
    return element.tagName() == u"reactions" && element.namespaceURI() == nsReactions;
}

void LoquoMessageReaction::parse(const QDomElement &element)
{
    d->messageId = element.attribute(u"id"_s);

    auto &emojis = d->emojis;
    for (const auto &child : DomChildElements(element))
        emojis.append(child.text());

    // A reaction is a set: each text counts once, whatever order and repetitions the sender used.
    std::sort(emojis.begin(), emojis.end());
    // std::unique drops only adjacent repeats, hence the sort before it, and erase() cuts off the
    // leftover tail: "b", "a", "b" sorts to "a", "b", "b" and ends as "a", "b".
    emojis.erase(std::unique(emojis.begin(), emojis.end()), emojis.end());
}

void LoquoMessageReaction::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(u"reactions"_s);
    writeDefaultNamespace(writer, nsReactions);
    writer->writeAttribute(u"id"_s, d->messageId);
    // With no emojis the element is still written, without children, which in XEP-0444 withdraws
    // the sender's earlier reactions.
    for (const auto &emoji : std::as_const(d->emojis))
        writeXmlTextElement(writer, u"reaction", emoji);
    writer->writeEndElement();
}
