// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSTREAMSCANNER_P_H
#define LOQUOSTREAMSCANNER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquoglobal.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace Loquo::Private {

// Finds the boundaries of the top-level items of an XML stream (stream headers, top-level elements
// and the closing stream tag) in text that arrives piece by piece. Every character is looked at
// once: the scanner keeps its place and its state between calls. It checks just enough syntax to
// tell an incomplete item from a malformed one and rejects what RFC 6120 forbids (comments,
// processing instructions, DTDs, entity references other than the predefined ones); complete
// elements are checked fully by the DOM parser afterwards.
class LOQUO_AUTOTEST_EXPORT StreamScanner
{
public:
    enum class ItemType {
        Header,
        Element,
        Close,
    };
    // One complete item; offsets are into buffer().
    struct Item {
        ItemType type;
        qsizetype begin;
        qsizetype end;
    };
    struct Error {
        Loquo::StreamError condition;
        QString text;
    };

    // Deeper nesting or more attributes than this would cost the DOM parser time that grows much
    // faster than the input; no real stanza comes close.
    static constexpr qsizetype MaximumDepth = 128;
    static constexpr qsizetype MaximumAttributes = 128;

    StreamScanner();

    void reset();

    // Largest number of characters an item may span (and the undelivered text may reach).
    qsizetype maximumItemSize() const { return m_maximumItemSize; }
    void setMaximumItemSize(qsizetype size) { m_maximumItemSize = size; }

    // Appends text and scans it; complete items are appended to items in stream order. Scanning
    // stops at the first error, after the items completed before it.
    std::optional<Error> feed(QStringView text, std::vector<Item> &items);

    QStringView buffer() const { return m_buffer; }
    const QString &text() const { return m_buffer; }
    // How much of the start of the buffer holds only delivered items and text between them.
    qsizetype consumable() const;
    // Drops the first count characters of the buffer; count must not exceed consumable().
    void discard(qsizetype count);

    bool isInStream() const { return m_inStream; }

private:
    enum class State {
        Text,
        TagOpen,
        StartTagName,
        StartTagAfterName,
        AttributeName,
        AttributeAfterName,
        AttributeAfterEquals,
        AttributeValue,
        EmptyTagSlash,
        EndTagName,
        EndTagAfterName,
        Bang,
        CData,
        PiTarget,
        XmlDeclaration,
        EntityReference,
    };
    struct Name {
        qsizetype begin; // absolute offset
        qsizetype length;
    };

    std::optional<Error> scan(std::vector<Item> &items);
    QStringView nameAt(Name name) const;
    qsizetype relative(qsizetype absolute) const { return absolute - m_base; }

    QString m_buffer;
    qsizetype m_base = 0; // absolute offset of m_buffer[0]
    qsizetype m_position = 0; // absolute offset of the next character to scan
    qsizetype m_maximumItemSize = 1 << 20;
    State m_state = State::Text;
    State m_entityReturn = State::Text;
    std::vector<Name> m_openElements;
    Name m_name = {0, 0};
    qsizetype m_tagStart = 0;
    qsizetype m_itemStart = 0;
    qsizetype m_declarationStart = -1;
    qsizetype m_entityStart = 0;
    qsizetype m_lastItemEnd = 0;
    qsizetype m_attributes = 0;
    int m_markerCount = 0;
    QChar m_quote;
    bool m_attributeAllowed = false;
    bool m_inStream = false;
};

} // namespace Loquo::Private

#endif // LOQUOSTREAMSCANNER_P_H
