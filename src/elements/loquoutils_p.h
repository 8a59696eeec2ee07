// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOUTILS_P_H
#define LOQUOUTILS_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquoutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtXml/QDomElement>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

class QXmlStreamWriter;

namespace Loquo::Private {

// Writing XML

// Writes the default namespace declaration without copying the text first (the writer keeps its
// own copy), so that the namespace constants cost no allocation.
LOQUO_EXPORT void writeDefaultNamespace(QXmlStreamWriter *writer, QStringView namespaceUri);
// Writes the attribute only when the value is not empty.
LOQUO_EXPORT void writeOptionalXmlAttribute(QXmlStreamWriter *writer, QStringView name, QStringView value);
// Writes <name>value</name>, or <name/> when the value is empty.
LOQUO_EXPORT void writeXmlTextElement(QXmlStreamWriter *writer, QStringView name, QStringView value);
// Writes <name xmlns="namespaceUri">value</name>; the value only when it is not empty.
LOQUO_EXPORT void writeXmlTextElement(QXmlStreamWriter *writer, QStringView name, QStringView namespaceUri,
                                      QStringView value);
// Writes <name>value</name> only when the value is not empty.
LOQUO_EXPORT void writeOptionalXmlTextElement(QXmlStreamWriter *writer, QStringView name, QStringView value);
// Writes <name xmlns="namespaceUri"/>.
LOQUO_EXPORT void writeEmptyElement(QXmlStreamWriter *writer, QStringView name, QStringView namespaceUri);

inline QStringView serializeBoolean(bool value)
{
    return value ? QStringView(u"true") : QStringView(u"false");
}

// Reading values

// Standard base64 with lenient decoding (characters outside the alphabet are skipped).
LOQUO_EXPORT std::optional<QByteArray> parseBase64(const QString &text);
// "1"/"true" and "0"/"false", case-sensitive.
LOQUO_EXPORT std::optional<bool> parseBoolean(const QString &text);

// Decimal integer of type Int; nothing when the text is no number or the value does not fit.
// 8-bit unsigned values only go up to 127.
template<std::integral Int>
std::optional<Int> parseInt(QStringView text)
{
    bool ok = false;
    if constexpr (std::is_signed_v<Int>) {
        const qlonglong value = text.toLongLong(&ok);
        if (!ok || value < qlonglong(std::numeric_limits<Int>::min()) || value > qlonglong(std::numeric_limits<Int>::max()))
            return std::nullopt;
        return Int(value);
    } else {
        const qulonglong value = text.toULongLong(&ok);
        constexpr qulonglong maximum = sizeof(Int) == 1 ? 127 : qulonglong(std::numeric_limits<Int>::max());
        if (!ok || value > maximum)
            return std::nullopt;
        return Int(value);
    }
}

// Reading DOM elements

// True when `element` has exactly this tag name and namespace (empty ones match only empty ones).
inline bool isElement(const QDomElement &element, QStringView tagName, QStringView xmlns)
{
    return element.tagName() == tagName && element.namespaceURI() == xmlns;
}
// True when the first child element of `element` has exactly this tag name and namespace.
LOQUO_EXPORT bool isIqType(const QDomElement &element, QStringView tagName, QStringView xmlns);
// The first child element with this tag name and namespace; an empty tag or namespace matches any.
LOQUO_EXPORT QDomElement firstChildElement(const QDomElement &element, QStringView tagName = {},
                                           QStringView xmlns = {});
// The next following sibling that matches in the same way.
LOQUO_EXPORT QDomElement nextSiblingElement(const QDomElement &element, QStringView tagName = {},
                                            QStringView xmlns = {});

// Range over the child elements of `parent` that match a tag name and a namespace (an empty one
// matches any), in document order:
//   for (const auto &item : DomChildElements(query, u"item", u"jabber:iq:roster")) ...
// The tag and namespace views must outlive the range.
class DomChildElements
{
public:
    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QDomElement;
        using difference_type = std::ptrdiff_t;
        using pointer = const QDomElement *;
        using reference = const QDomElement &;

        Iterator() = default;
        Iterator(QDomElement element, QStringView tagName, QStringView xmlns)
            : m_element(std::move(element)), m_tagName(tagName), m_xmlns(xmlns)
        {
        }

        reference operator*() const { return m_element; }
        pointer operator->() const { return &m_element; }
        Iterator &operator++()
        {
            m_element = nextSiblingElement(m_element, m_tagName, m_xmlns);
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator previous = *this;
            ++*this;
            return previous;
        }
        friend bool operator==(const Iterator &a, const Iterator &b) { return a.m_element == b.m_element; }
        friend bool operator!=(const Iterator &a, const Iterator &b) { return !(a == b); }

    private:
        QDomElement m_element;
        QStringView m_tagName;
        QStringView m_xmlns;
    };

    explicit DomChildElements(QDomElement parent, QStringView tagName = {}, QStringView xmlns = {})
        : m_parent(std::move(parent)), m_tagName(tagName), m_xmlns(xmlns)
    {
    }

    Iterator begin() const { return Iterator(firstChildElement(m_parent, m_tagName, m_xmlns), m_tagName, m_xmlns); }
    // A null QDomElement compares equal to every other null element, so it ends the range.
    Iterator end() const { return Iterator(QDomElement(), m_tagName, m_xmlns); }

private:
    QDomElement m_parent;
    QStringView m_tagName;
    QStringView m_xmlns;
};

// Text content of each element of the range, in document order.
LOQUO_EXPORT std::vector<QString> parseTextElements(const DomChildElements &elements);

// Serialisation

using XmlWriterFunction = void (*)(const void *object, QXmlStreamWriter *writer);

// UTF-8 bytes of whatever `write` writes for `object`: no document header, no indentation.
LOQUO_EXPORT QByteArray serializeXml(const void *object, XmlWriterFunction write);

// UTF-8 bytes of an element written through its toXml(QXmlStreamWriter *) const.
template<typename Element>
QByteArray serializeXml(const Element &element)
{
    return serializeXml(&element, [](const void *object, QXmlStreamWriter *writer) {
        static_cast<const Element *>(object)->toXml(writer);
    });
}

// Random bytes from the operating system's generator; use these for secrets (keys, nonces).

// Fills the buffer.
LOQUO_EXPORT void generateRandomBytes(unsigned char *buffer, std::size_t length);
// A count drawn uniformly from minimum to maximum - 1 of random bytes; empty unless maximum > minimum.
LOQUO_EXPORT QByteArray generateRandomBytes(std::size_t minimum, std::size_t maximum);

// Lets generateRandomBytes(0, 200) pick the count form: a literal 0 would otherwise convert
// to a null buffer pointer just as well as to a size.
template<std::integral Minimum, std::integral Maximum>
QByteArray generateRandomBytes(Minimum minimum, Maximum maximum)
{
    if (std::cmp_less(minimum, 0) || std::cmp_less_equal(maximum, minimum))
        return {};
    return generateRandomBytes(std::size_t(minimum), std::size_t(maximum));
}

// Other

// Fraction of a transfer done, from 0 to 1.
LOQUO_EXPORT float calculateProgress(qint64 transferred, qint64 total);

// "host", "host:port" or "[v6-address]:port" into host and port (-1 when none); an empty host
// and -1 when the text does not parse.
LOQUO_EXPORT std::pair<QString, int> parseHostAddress(const QString &address);

} // namespace Loquo::Private

#endif // LOQUOUTILS_P_H
