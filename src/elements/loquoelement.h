// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOELEMENT_H
#define LOQUOELEMENT_H

#include <loquo_export.h>

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>

// Declares a value-type handle for an XML element with attributes, children and text, which can be
// taken from a QDomElement or built up through the setters and written out with toXml(). Child
// lookups hand back further handles by value, so a tree is walked without exposing the private
// node.
class QDomElement;
class QXmlStreamWriter;
class LoquoElementPrivate;

class LOQUO_EXPORT LoquoElement
{
public:
    LoquoElement();
    LoquoElement(const QDomElement &element); // implicit: kept DOM children convert directly
    LoquoElement(const LoquoElement &other);
    LoquoElement(LoquoElement &&other) noexcept;
    LoquoElement &operator=(const LoquoElement &other);
    LoquoElement &operator=(LoquoElement &&other) noexcept;
    ~LoquoElement();

    // Exchanges only the two pointers, so no node is copied and nothing can throw.
    void swap(LoquoElement &other) noexcept { std::swap(d, other.d); }

    QDomElement sourceDomElement() const;

    QStringList attributeNames() const;
    QString attribute(const QString &name) const;
    void setAttribute(const QString &name, const QString &value);

    void appendChild(const LoquoElement &child);
    void removeChild(const LoquoElement &child);
    LoquoElement firstChildElement(const QString &name = QString()) const;
    LoquoElement nextSiblingElement(const QString &name = QString()) const;

    bool isNull() const;

    QString tagName() const;
    void setTagName(const QString &tagName);

    QString value() const;
    void setValue(const QString &value);

    void toXml(QXmlStreamWriter *writer) const;

private:
    explicit LoquoElement(LoquoElementPrivate *node);

    // A raw pointer, so the copy and move operations and the destructor must manage the node
    // themselves; defaulted copies would merely duplicate the address.
    LoquoElementPrivate *d;
};

Q_DECLARE_SHARED(LoquoElement)
Q_DECLARE_METATYPE(LoquoElement)

#endif // LOQUOELEMENT_H
