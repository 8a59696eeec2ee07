// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquostreamscanner_p.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

namespace {

// Cuts XML text that arrives in arbitrary pieces into stream headers, complete top-level elements
// and stream ends, without building a tree. feed() appends the text and scan() runs a state
// machine over it, adding items as offsets into m_buffer. The caller uses those offsets first and
// then calls discard() with at most consumable() characters, which shifts the buffer. Positions
// kept in members are therefore absolute, with m_base as the position of the buffer's first
// character. State, position and open element names survive between calls, so a token may be split
// anywhere.
constexpr QStringView StreamTag = u"stream:stream";
// Without the opening bracket and exclamation mark, which are already consumed when State::Bang
// compares it.
constexpr QStringView CDataMarker = u"[CDATA[";
// Bounds the search for the semicolon, so a stray ampersand fails soon instead of running through
// the text.
constexpr qsizetype MaximumEntityLength = 32;

inline bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Close to the XML name characters; the DOM parser checks complete elements exactly.
inline bool isNameStart(char16_t c)
{
    // The colon makes a prefixed name such as "stream:stream" one name. Surrogate halves lie above
    // 0xc0 and pass too, so characters of two code units need no decoding.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0xc0;
}

inline bool isNameChar(char16_t c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c >= 0x80;
}

StreamScanner::Error notWellFormed(const QString &text)
{
    return {Loquo::StreamError::NotWellFormed, text};
}

} // namespace

StreamScanner::StreamScanner() = default;

void StreamScanner::reset()
{
    // The limit is a setting rather than scan state, so it outlives the reset.
    const auto maximum = m_maximumItemSize;
    *this = StreamScanner();
    m_maximumItemSize = maximum;
}

qsizetype StreamScanner::consumable() const
{
    // Between items at stream level everything scanned so far is delivered or skipped.
    if (m_state == State::Text && m_openElements.empty() && m_declarationStart < 0)
        return m_buffer.size();
    // Skipped white space may have been discarded beyond the last item's end, which makes the
    // relative value negative.
    return std::max<qsizetype>(0, relative(m_lastItemEnd));
}

// Invalidates the offsets of items handed out earlier, so use those before calling this.
void StreamScanner::discard(qsizetype count)
{
    Q_ASSERT(count <= consumable());
    if (count == m_buffer.size())
        m_buffer = QString(); // leaves shared copies of the text alone
    else
        m_buffer.remove(0, count);
    // Moves the base along with the removed text, which keeps every stored absolute position
    // pointing at the same character.
    m_base += count;
}

// Returns a view into m_buffer that must not be kept across a change to it. Names of open elements
// can be looked up this way because consumable() does not reach past the last item's end while an
// element is open.
QStringView StreamScanner::nameAt(Name name) const
{
    return QStringView(m_buffer).mid(relative(name.begin), name.length);
}

std::optional<StreamScanner::Error> StreamScanner::feed(QStringView text, std::vector<Item> &items)
{
    m_buffer.append(text);
    auto error = scan(items);
    // addItem() limits only complete items. This check limits the unfinished rest, so an element
    // that never ends cannot grow the buffer without bound. Items found before the error remain in
    // the list.
    if (!error && m_buffer.size() - consumable() > m_maximumItemSize)
        error = Error{Loquo::StreamError::PolicyViolation, u"Element exceeds the size limit."_s};
    return error;
}

std::optional<StreamScanner::Error> StreamScanner::scan(std::vector<Item> &items)
{
    // Stays valid for the whole scan, since nothing below changes m_buffer.
    const char16_t *data = reinterpret_cast<const char16_t *>(m_buffer.constData());
    const qsizetype size = m_buffer.size();
    qsizetype i = relative(m_position);
    std::optional<Error> error;

    const auto addItem = [&](ItemType type, qsizetype begin, qsizetype end) {
        if (end - begin > m_maximumItemSize) {
            error = Error{Loquo::StreamError::PolicyViolation, u"Element exceeds the size limit."_s};
            return;
        }
        items.push_back({type, relative(begin), relative(end)});
        m_lastItemEnd = end;
    };
    const auto absolute = [&](qsizetype index) {
        return m_base + index;
    };

    // Called with the index just after the closing bracket. Inside an element only the nesting
    // matters; at stream level the tag is a header, a complete empty element or the start of a
    // longer one.
    const auto finishStartTag = [&](bool empty, qsizetype end) {
        const QStringView name = nameAt(m_name);
        if (!m_openElements.empty()) {
            if (!empty) {
                // Counts the top-level element but not the stream header. Empty elements add no
                // level, so they are still accepted at the limit.
                if (qsizetype(m_openElements.size()) >= MaximumDepth) {
                    error = Error{Loquo::StreamError::PolicyViolation, u"Elements are nested too deeply."_s};
                    return;
                }
                m_openElements.push_back(m_name);
            }
            return;
        }
        // Tested before m_inStream, so a further header within a running stream is accepted and
        // starts a new one. The header is not pushed as an open element, which leaves the elements
        // after it at top level.
        if (name == StreamTag) {
            if (empty) {
                error = notWellFormed(u"Empty stream header."_s);
                return;
            }
            // An XML declaration becomes part of the header item.
            const qsizetype begin = m_declarationStart >= 0 ? m_declarationStart : m_tagStart;
            m_declarationStart = -1;
            m_inStream = true;
            addItem(ItemType::Header, begin, end);
            return;
        }
        if (!m_inStream) {
            error = notWellFormed(u"The stream does not begin with a stream header."_s);
            return;
        }
        // State::PiTarget accepts a declaration between elements because a new header may follow;
        // here something else did.
        if (m_declarationStart >= 0) {
            error = notWellFormed(u"XML declaration inside the stream."_s);
            return;
        }
        if (empty) {
            addItem(ItemType::Element, m_tagStart, end);
            return;
        }
        m_itemStart = m_tagStart;
        m_openElements.push_back(m_name);
    };

    const auto finishEndTag = [&](qsizetype end) {
        const QStringView name = nameAt(m_name);
        if (m_openElements.empty()) {
            // The header is not in m_openElements, so its closing tag is the only one allowed when
            // that list is empty.
            if (name == StreamTag && m_inStream && m_declarationStart < 0) {
                m_inStream = false;
                addItem(ItemType::Close, m_tagStart, end);
            } else {
                error = notWellFormed(u"Unexpected closing tag."_s);
            }
            return;
        }
        if (nameAt(m_openElements.back()) != name) {
            error = notWellFormed(u"Closing tag does not match the open element."_s);
            return;
        }
        m_openElements.pop_back();
        // Closing the outermost element completes the item that began at m_itemStart.
        if (m_openElements.empty())
            addItem(ItemType::Element, m_itemStart, end);
    };

    // An error ends the loop. In each state the scan either consumes input, reaches the end of the
    // text or sets an error, apart from the early return for a split CDATA marker.
    while (i < size && !error) {
        const char16_t c = data[i];
        switch (m_state) {
        case State::Text:
            if (m_openElements.empty()) {
                if (c == u'<') {
                    m_tagStart = absolute(i);
                    m_state = State::TagOpen;
                } else if (!isSpace(c) && (!m_inStream || m_declarationStart >= 0)) {
                    // Before the header, and between an XML declaration and its header, only white
                    // space may stand.
                    error = notWellFormed(u"Text outside of the stream."_s);
                    break;
                }
                // Text between top-level elements carries nothing and is skipped.
                ++i;
                break;
            }
            while (i < size && data[i] != u'<' && data[i] != u'&')
                ++i;
            if (i == size)
                break;
            if (data[i] == u'<') {
                m_tagStart = absolute(i);
                m_state = State::TagOpen;
            } else {
                m_entityStart = absolute(i);
                // References occur in text and in attribute values, so the state to go back to is
                // remembered.
                m_entityReturn = State::Text;
                m_state = State::EntityReference;
            }
            ++i;
            break;
        case State::TagOpen:
            m_attributes = 0;
            if (c == u'/') {
                // The name begins after the slash. Its length is filled in once the end of the
                // name has been seen.
                m_name = {absolute(i + 1), 0};
                m_state = State::EndTagName;
            } else if (c == u'?') {
                m_name = {absolute(i + 1), 0};
                m_state = State::PiTarget;
            } else if (c == u'!') {
                m_state = State::Bang;
            } else if (isNameStart(c)) {
                m_name = {absolute(i), 0};
                m_state = State::StartTagName;
            } else {
                error = notWellFormed(u"Invalid character after '<'."_s);
                break;
            }
            ++i;
            break;
        case State::StartTagName:
            while (i < size && isNameChar(data[i]))
                ++i;
            // The name may go on in the next piece, so the state stays as it is.
            if (i == size)
                break;
            // Measured from the stored start, so a name split as "mess" and "age" still gets
            // length 7.
            m_name.length = absolute(i) - m_name.begin;
            if (isSpace(data[i])) {
                m_attributeAllowed = true;
                m_state = State::StartTagAfterName;
            } else if (data[i] == u'>') {
                m_state = State::Text;
                finishStartTag(false, absolute(i + 1));
            } else if (data[i] == u'/') {
                m_state = State::EmptyTagSlash;
            } else {
                error = notWellFormed(u"Invalid character in a tag name."_s);
                break;
            }
            ++i;
            break;
        case State::StartTagAfterName:
            if (isSpace(c)) {
                m_attributeAllowed = true;
            } else if (c == u'>') {
                m_state = State::Text;
                finishStartTag(false, absolute(i + 1));
            } else if (c == u'/') {
                m_state = State::EmptyTagSlash;
            } else if (m_attributeAllowed && isNameStart(c)) {
                // Counted before the comparison, so exactly MaximumAttributes attributes are still
                // allowed.
                if (++m_attributes > MaximumAttributes) {
                    error = Error{Loquo::StreamError::PolicyViolation, u"Too many attributes."_s};
                    break;
                }
                m_state = State::AttributeName;
            } else {
                error = notWellFormed(u"Invalid character in a start tag."_s);
                break;
            }
            ++i;
            break;
        case State::AttributeName:
            while (i < size && isNameChar(data[i]))
                ++i;
            if (i == size)
                break;
            if (isSpace(data[i])) {
                m_state = State::AttributeAfterName;
            } else if (data[i] == u'=') {
                m_state = State::AttributeAfterEquals;
            } else {
                error = notWellFormed(u"Invalid character in an attribute name."_s);
                break;
            }
            ++i;
            break;
        case State::AttributeAfterName:
            if (c == u'=') {
                m_state = State::AttributeAfterEquals;
            } else if (!isSpace(c)) {
                error = notWellFormed(u"Attribute without a value."_s);
                break;
            }
            ++i;
            break;
        case State::AttributeAfterEquals:
            if (c == u'"' || c == u'\'') {
                // Kept in a member because the value may end in a later piece. The other kind of
                // quote is ordinary text inside the value.
                m_quote = QChar(c);
                m_state = State::AttributeValue;
            } else if (!isSpace(c)) {
                error = notWellFormed(u"Attribute value without quotes."_s);
                break;
            }
            ++i;
            break;
        case State::AttributeValue: {
            const char16_t quote = m_quote.unicode();
            // A closing angle bracket is allowed in a value and must not end the tag, which is why
            // quotes are tracked at all.
            while (i < size && data[i] != quote && data[i] != u'<' && data[i] != u'&')
                ++i;
            if (i == size)
                break;
            if (data[i] == quote) {
                // White space must come before the next attribute, so a name directly after the
                // closing quote is an error.
                m_attributeAllowed = false;
                m_state = State::StartTagAfterName;
            } else if (data[i] == u'&') {
                m_entityStart = absolute(i);
                m_entityReturn = State::AttributeValue;
                m_state = State::EntityReference;
            } else {
                error = notWellFormed(u"'<' in an attribute value."_s);
                break;
            }
            ++i;
            break;
        }
        case State::EmptyTagSlash:
            if (c != u'>') {
                error = notWellFormed(u"Invalid character after '/' in a tag."_s);
                break;
            }
            m_state = State::Text;
            finishStartTag(true, absolute(i + 1));
            ++i;
            break;
        case State::EndTagName:
            while (i < size && isNameChar(data[i]))
                ++i;
            if (i == size)
                break;
            m_name.length = absolute(i) - m_name.begin;
            // The loop above also takes names that begin with a digit, but those match no open
            // element and fail in finishEndTag().
            if (m_name.length == 0) {
                error = notWellFormed(u"Closing tag without a name."_s);
                break;
            }
            if (data[i] == u'>') {
                m_state = State::Text;
                finishEndTag(absolute(i + 1));
            } else if (isSpace(data[i])) {
                m_state = State::EndTagAfterName;
            } else {
                error = notWellFormed(u"Invalid character in a closing tag."_s);
                break;
            }
            ++i;
            break;
        case State::EndTagAfterName:
            if (c == u'>') {
                m_state = State::Text;
                finishEndTag(absolute(i + 1));
            } else if (!isSpace(c)) {
                error = notWellFormed(u"Invalid character in a closing tag."_s);
                break;
            }
            ++i;
            break;
        case State::Bang: {
            // Only CDATA sections are allowed; comments and DTDs are restricted XML.
            if (c == u'-' || (c >= u'A' && c <= u'Z')) {
                error = Error{Loquo::StreamError::RestrictedXml,
                              c == u'-' ? u"Comments are not allowed."_s : u"DTDs are not allowed."_s};
                break;
            }
            // Compares as much of the marker as has arrived: with only "[CD" present, three
            // characters are checked and the rest is awaited.
            const qsizetype available = std::min(size - i, CDataMarker.size());
            if (QStringView(data + i, available) != CDataMarker.first(available)) {
                error = notWellFormed(u"Invalid markup after '<!'."_s);
                break;
            }
            if (available < CDataMarker.size()) {
                // Returns instead of breaking, because the loop would otherwise see the same
                // character again without end. The position stays at the start of the marker,
                // which is compared anew on the next call.
                m_position = absolute(i); // wait for the rest of the marker
                return error;
            }
            if (m_openElements.empty()) {
                error = notWellFormed(u"CDATA section outside of an element."_s);
                break;
            }
            m_markerCount = 0;
            m_state = State::CData;
            i += CDataMarker.size();
            break;
        }
        case State::CData:
            while (i < size) {
                const char16_t d = data[i++];
                // The count of brackets directly before this character lives in a member, so an
                // end marker split between pieces is recognised. Three brackets in a row also end
                // the section, while a single one does not.
                if (d == u'>' && m_markerCount >= 2) {
                    m_state = State::Text;
                    break;
                }
                m_markerCount = d == u']' ? m_markerCount + 1 : 0;
            }
            break;
        case State::PiTarget:
            while (i < size && isNameChar(data[i]))
                ++i;
            if (i == size)
                break;
            m_name.length = absolute(i) - m_name.begin;
            // The XML declaration may open a stream; any other processing instruction is restricted.
            if (nameAt(m_name) != u"xml" || !isSpace(data[i])) {
                error = Error{Loquo::StreamError::RestrictedXml, u"Processing instructions are not allowed."_s};
                break;
            }
            // Rejects a declaration inside an element and a second one before the header.
            if (!m_openElements.empty() || m_declarationStart >= 0) {
                error = notWellFormed(u"XML declaration inside the stream."_s);
                break;
            }
            m_declarationStart = m_tagStart;
            m_markerCount = 0;
            m_state = State::XmlDeclaration;
            ++i;
            break;
        case State::XmlDeclaration:
            while (i < size) {
                const char16_t d = data[i++];
                // Here the counter only tells whether the previous character was a question mark.
                if (d == u'>' && m_markerCount == 1) {
                    m_state = State::Text;
                    break;
                }
                if (d == u'<') {
                    error = notWellFormed(u"Invalid XML declaration."_s);
                    break;
                }
                m_markerCount = d == u'?' ? 1 : 0;
            }
            break;
        case State::EntityReference: {
            // Allows up to 32 characters after the ampersand; the next one must then be the
            // semicolon.
            while (i < size && (isNameChar(data[i]) || data[i] == u'#') && absolute(i) - m_entityStart <= MaximumEntityLength)
                ++i;
            if (i == size)
                break;
            if (data[i] != u';') {
                error = notWellFormed(u"Invalid entity reference."_s);
                break;
            }
            // Leaves out the ampersand and the semicolon: with the ampersand at 10 and the
            // semicolon at 14, the length is 14 - 10 - 1 = 3, as for "amp".
            const auto entity = QStringView(data, size).mid(relative(m_entityStart) + 1, absolute(i) - m_entityStart - 1);
            if (entity.isEmpty()) {
                error = notWellFormed(u"Empty entity reference."_s);
                break;
            }
            // Only the five names predefined in XML and numeric references pass. Other names would
            // need a DTD, which State::Bang rejects. The digits of a numeric reference are not
            // checked here.
            if (entity.front() != u'#' && entity != u"lt" && entity != u"gt" && entity != u"amp" && entity != u"apos"
                && entity != u"quot") {
                error = Error{Loquo::StreamError::RestrictedXml, u"Entity references are not allowed."_s};
                break;
            }
            m_state = m_entityReturn;
            ++i;
            break;
        }
        }
    }
    // The next call continues here in the current state, so text already scanned is not read
    // again.
    m_position = absolute(i);
    return error;
}

} // namespace Loquo::Private
