// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoelement.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QAtomicInt>
#include <QtCore/QMap>
#include <QtCore/QTextStream>
#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomDocument>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;

// One node of the tree. Handles and the parent's children list each hold one reference; the
// parent link holds none.
class LoquoElementPrivate
{
public:
    LoquoElementPrivate() = default;
    LoquoElementPrivate(const QDomElement &element, LoquoElementPrivate *parent);
    ~LoquoElementPrivate();
    Q_DISABLE_COPY_MOVE(LoquoElementPrivate)

    void write(QXmlStreamWriter *writer) const;

    static void release(LoquoElementPrivate *node)
    {
        if (node && !node->ref.deref())
            delete node;
    }

    QAtomicInt ref = 1;
    LoquoElementPrivate *parent = nullptr;
    QMap<QString, QString> attributes;
    QList<LoquoElementPrivate *> children;
    QString name;
    QString value;
    QByteArray source;
};

static const QString xmlnsAttribute = u"xmlns"_s;
static const QString xmlNamespace = Loquo::Private::nsXml.toString();

LoquoElementPrivate::LoquoElementPrivate(const QDomElement &element, LoquoElementPrivate *parentNode)
    : parent(parentNode)
{
    if (element.isNull())
        return;

    name = element.tagName();

    // A namespace is only recorded where it changes, so writing the tree back declares it there.
    const QString namespaceUri = element.namespaceURI();
    const QString parentNamespace = element.parentNode().namespaceURI();
    if (!namespaceUri.isEmpty() && namespaceUri != parentNamespace)
        attributes.insert(xmlnsAttribute, namespaceUri);

    const QDomNamedNodeMap domAttributes = element.attributes();
    for (int i = 0; i < domAttributes.count(); ++i) {
        const QDomAttr attribute = domAttributes.item(i).toAttr();
        // The xml prefix needs no declaration, so xml:lang and the like keep their prefix
        // instead of turning into a plain attribute of another meaning.
        const QString attributeName =
            attribute.namespaceURI() == xmlNamespace ? u"xml:"_s + attribute.localName() : attribute.name();
        attributes.insert(attributeName, attribute.value());
    }

    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            children.append(new LoquoElementPrivate(child.toElement(), this));
        else if (child.isText()) // CDATA sections are text nodes too
            value += child.toText().data();
    }

    QTextStream stream(&source);
    element.save(stream, 0);
}

LoquoElementPrivate::~LoquoElementPrivate()
{
    for (LoquoElementPrivate *child : std::as_const(children)) {
        if (child->ref.deref())
            child->parent = nullptr;
        else
            delete child;
    }
}

void LoquoElementPrivate::write(QXmlStreamWriter *writer) const
{
    if (name.isEmpty())
        return;

    writer->writeStartElement(name);
    const auto namespaceUri = attributes.constFind(xmlnsAttribute);
    if (namespaceUri != attributes.cend())
        writer->writeDefaultNamespace(*namespaceUri);
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        // Empty values are written too: kept XML must come out as it came in.
        if (it.key() != xmlnsAttribute)
            writer->writeAttribute(it.key(), it.value());
    }
    if (!value.isEmpty())
        writer->writeCharacters(value);
    for (const LoquoElementPrivate *child : children)
        child->write(writer);
    writer->writeEndElement();
}

/*!
    \class LoquoElement
    \brief A generic XML element tree.

    LoquoElement keeps XML that no other class understands, so that it can be written out again.
    Copies are handles to the same node: a change made through one copy is seen through all of
    them. A tree is used from one thread at a time.
*/

/*!
    Constructs a null element.
*/
LoquoElement::LoquoElement()
    : d(new LoquoElementPrivate)
{
}

/*!
    Builds a new tree from \a element: tag name, attributes, the concatenated text directly
    below the element and its child elements. A namespace that differs from the parent's is kept
    as the "xmlns" attribute.
*/
LoquoElement::LoquoElement(const QDomElement &element)
    : d(new LoquoElementPrivate(element, nullptr))
{
}

LoquoElement::LoquoElement(LoquoElementPrivate *node)
    : d(node)
{
    d->ref.ref();
}

LoquoElement::LoquoElement(const LoquoElement &other)
    : d(other.d)
{
    d->ref.ref();
}

LoquoElement::LoquoElement(LoquoElement &&other) noexcept
    : d(std::exchange(other.d, nullptr))
{
}

LoquoElement &LoquoElement::operator=(const LoquoElement &other)
{
    if (d != other.d) {
        other.d->ref.ref();
        LoquoElementPrivate::release(std::exchange(d, other.d));
    }
    return *this;
}

LoquoElement &LoquoElement::operator=(LoquoElement &&other) noexcept
{
    swap(other);
    return *this;
}

LoquoElement::~LoquoElement()
{
    LoquoElementPrivate::release(d);
}

/*!
    Returns the DOM element this tree was built from, parsed again from its saved text, or a
    null element when the tree was not built from one. Later edits of the tree are not
    reflected.
*/
QDomElement LoquoElement::sourceDomElement() const
{
    if (d->source.isEmpty())
        return {};

    QDomDocument document;
    if (!document.setContent(d->source, true)) {
        qWarning("[Loquo] LoquoElement::sourceDomElement(): cannot parse source element");
        return {};
    }
    return document.documentElement();
}

/*!
    Returns the attribute names in sorted order, "xmlns" included when the element has a
    namespace of its own.
*/
QStringList LoquoElement::attributeNames() const
{
    return d->attributes.keys();
}

/*!
    Returns the value of the attribute \a name, or an empty string when there is none.
*/
QString LoquoElement::attribute(const QString &name) const
{
    return d->attributes.value(name);
}

/*!
    Adds or replaces the attribute \a name. An attribute named "xmlns" is written as the
    element's default namespace.
*/
void LoquoElement::setAttribute(const QString &name, const QString &value)
{
    d->attributes.insert(name, value);
}

/*!
    Makes \a child the last child of this element. A child of another element is moved here; a
    child of this element stays where it is.
*/
void LoquoElement::appendChild(const LoquoElement &child)
{
    LoquoElementPrivate *node = child.d;
    if (node->parent == d)
        return;
    // Neither an element nor one of its ancestors may become its own child.
    for (const LoquoElementPrivate *ancestor = d; ancestor; ancestor = ancestor->parent) {
        if (ancestor == node)
            return;
    }

    if (node->parent)
        node->parent->children.removeOne(node); // the reference of that list moves over here
    else
        node->ref.ref();
    node->parent = d;
    d->children.append(node);
}

/*!
    Removes \a child from the children of this element; nothing happens when it is not one of
    them.
*/
void LoquoElement::removeChild(const LoquoElement &child)
{
    LoquoElementPrivate *node = child.d;
    if (node->parent != d)
        return;
    d->children.removeOne(node);
    node->parent = nullptr;
    // The caller's handle still holds a reference, so this never frees the node.
    node->ref.deref();
}

/*!
    Returns the first child named \a name, or the first child at all when \a name is empty; a
    null element when there is none.
*/
LoquoElement LoquoElement::firstChildElement(const QString &name) const
{
    for (LoquoElementPrivate *child : std::as_const(d->children)) {
        if (name.isEmpty() || child->name == name)
            return LoquoElement(child);
    }
    return LoquoElement();
}

/*!
    Returns the next sibling named \a name, or simply the next one when \a name is empty; a null
    element when there is none or this element has no parent.
*/
LoquoElement LoquoElement::nextSiblingElement(const QString &name) const
{
    if (!d->parent)
        return LoquoElement();

    const QList<LoquoElementPrivate *> &siblings = d->parent->children;
    for (qsizetype i = siblings.indexOf(d) + 1; i > 0 && i < siblings.size(); ++i) {
        if (name.isEmpty() || siblings.at(i)->name == name)
            return LoquoElement(siblings.at(i));
    }
    return LoquoElement();
}

/*!
    Returns true when the element has no tag name.
*/
bool LoquoElement::isNull() const
{
    return d->name.isEmpty();
}

QString LoquoElement::tagName() const
{
    return d->name;
}

void LoquoElement::setTagName(const QString &tagName)
{
    d->name = tagName;
}

/*!
    Returns the text of the element, without the text of its children.
*/
QString LoquoElement::value() const
{
    return d->value;
}

void LoquoElement::setValue(const QString &value)
{
    d->value = value;
}

/*!
    Writes the tree: namespace, attributes sorted by name (also those with an empty value), the
    text, then the children. A null element writes nothing.
*/
void LoquoElement::toXml(QXmlStreamWriter *writer) const
{
    d->write(writer);
}
