// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquodialback.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtXml/QDomElement>
#include <QtCore/QXmlStreamWriter>

using namespace Qt::StringLiterals;

// Turns server dialback elements into values and back. The fields sit in this shared data block,
// which copies of a LoquoDialback have in common until a setter writes to one of them and so
// detaches it. A received element is tested with isDialback, read by parse, and written out again
// by toXml.
class LoquoDialbackPrivate : public QSharedData
{
public:
    LoquoDialback::Command command = LoquoDialback::Result;
    QString key;
    QString type;
};

/*!
    \class LoquoDialback
    \brief A dialback result or verify element; a request carries a key, an answer a type
    ("valid" or "invalid").
*/

LoquoDialback::LoquoDialback()
    : d(new LoquoDialbackPrivate)
{
}

// The copy and move members are defaulted here, where the private class is complete; the header
// has just a forward declaration of it.
LoquoDialback::LoquoDialback(const LoquoDialback &) = default;
LoquoDialback::LoquoDialback(LoquoDialback &&) noexcept = default;
LoquoDialback::~LoquoDialback() = default;
LoquoDialback &LoquoDialback::operator=(const LoquoDialback &) = default;
LoquoDialback &LoquoDialback::operator=(LoquoDialback &&) noexcept = default;

LoquoDialback::Command LoquoDialback::command() const
{
    return d->command;
}

void LoquoDialback::setCommand(Command command)
{
    d->command = command;
}

QString LoquoDialback::key() const
{
    return d->key;
}

void LoquoDialback::setKey(const QString &key)
{
    d->key = key;
}

QString LoquoDialback::type() const
{
    return d->type;
}

void LoquoDialback::setType(const QString &type)
{
    d->type = type;
}

/*!
    True for a "result" or "verify" element in "jabber:server:dialback".
*/
bool LoquoDialback::isDialback(const QDomElement &element)
{
    return element.namespaceURI() == Loquo::Private::nsDialback
        && (element.tagName() == u"result" || element.tagName() == u"verify");
}

void LoquoDialback::parse(const QDomElement &element)
{
    LoquoStanza::parse(element);
    // Any tag other than "result" becomes Verify, so callers must test the element with isDialback
    // first.
    d->command = element.tagName() == u"result" ? Result : Verify;
    d->type = element.attribute(u"type"_s);
    d->key = element.text();
}

void LoquoDialback::toXml(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(d->command == Result ? u"db:result"_s : u"db:verify"_s);
    Loquo::Private::writeOptionalXmlAttribute(writer, u"id", id());
    Loquo::Private::writeOptionalXmlAttribute(writer, u"to", to());
    Loquo::Private::writeOptionalXmlAttribute(writer, u"from", from());
    Loquo::Private::writeOptionalXmlAttribute(writer, u"type", d->type);
    // Empty text is skipped so that the element closes itself: a Verify with id "a1", type "valid"
    // and no key becomes <db:verify id="a1" type="valid"/>.
    if (!d->key.isEmpty())
        writer->writeCharacters(d->key);
    writer->writeEndElement();
}
