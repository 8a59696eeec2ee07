// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquologmask_p.h"

#include "loquonamespaces_p.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Loquo::Private {

namespace {

// Local names of the start tags without which nothing in a text needs masking.
constexpr std::array<QStringView, 7> Triggers = {u"auth", u"authenticate", u"response", u"query", u"x", u"field",
                                                  u"token"};

// What an open element means for its direct children. A password, digest, value or
// initial-response is masked according to the kind of its parent, so the same name elsewhere stays
// readable.
enum ElementKind : quint8 {
    Other,
    Sasl2Auth,
    PasswordQuery, // jabber:iq:auth or jabber:iq:register query
    AuthQuery, // jabber:iq:auth query (also has a digest)
    RoomX,
    TextPrivateField,
};

// One entry per open element. The mask flag is inherited by everything nested inside, and
// namespaceCount tells the end tag how far to cut back the declaration list.
struct Scope {
    ElementKind kind;
    bool mask;
    std::size_t namespaceCount; // declarations in force before this element
};

struct Declaration {
    QStringView prefix;
    QStringView uri;
};

// Keeps offsets instead of a view of the value, because masking needs positions in the whole text.
struct Attribute {
    QStringView name;
    qsizetype valueBegin;
    qsizetype valueEnd;
};

inline bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// A namespace that the fragment does not declare could be anything, so it matches.
inline bool matches(QStringView uri, QStringView expected)
{
    return uri.isNull() || uri == expected;
}

// Walks the text once with a stack of open elements. run() finds tags and text, startTag() opens
// scopes and decides what is secret, and both collect ranges that run() replaces at the end. Text,
// declarations and attribute names are referenced, not copied, so the string passed in must
// outlive the object.
class Masker
{
public:
    explicit Masker(const QString &text)
        : m_text(text)
    {
    }

    QString run();

private:
    // Returns the index after the needle, or the end of the text when it is missing, so an
    // unterminated comment or CDATA section consumes the rest and the loop in run() ends.
    qsizetype find(QStringView needle, qsizetype from) const
    {
        const auto index = m_text.indexOf(needle, from);
        return index < 0 ? m_text.size() : index + needle.size();
    }
    // Searches from the innermost declaration outwards. A null result means undeclared, which
    // matches() accepts for any namespace; a declaration with an empty value gives an empty but
    // non-null view, which it does not.
    QStringView resolve(QStringView prefix) const
    {
        for (auto it = m_namespaces.rbegin(); it != m_namespaces.rend(); ++it) {
            if (it->prefix == prefix)
                return it->uri.isNull() ? QStringView(u"") : it->uri;
        }
        return {};
    }
    bool masking() const { return !m_scopes.empty() && m_scopes.back().mask; }
    void maskRange(qsizetype begin, qsizetype end)
    {
        // A range of nothing but white space is left alone, so indentation around child elements
        // does not turn into a mask.
        for (qsizetype i = begin; i < end; ++i) {
            if (!isSpace(m_text[i])) {
                m_ranges.push_back({begin, end});
                return;
            }
        }
    }
    // Returns the index after the tag, or -1 when the tag is broken.
    qsizetype startTag(qsizetype i);

    const QString &m_text;
    std::vector<Scope> m_scopes;
    std::vector<Declaration> m_namespaces;
    std::vector<std::pair<qsizetype, qsizetype>> m_ranges;
};

// Expects the index just after the opening bracket. Scopes and declarations change only once the
// whole tag has been read, so a broken tag leaves them as they were.
qsizetype Masker::startTag(qsizetype i)
{
    const qsizetype size = m_text.size();
    const auto nameEnd = [&](qsizetype from) {
        while (from < size && !isSpace(m_text[from]) && m_text[from] != u'>' && m_text[from] != u'/'
               && m_text[from] != u'=')
            ++from;
        return from;
    };
    qsizetype end = nameEnd(i);
    const QStringView qname = QStringView(m_text).mid(i, end - i);
    i = end;

    std::vector<Attribute> attributes;
    bool empty = false;
    for (;;) {
        while (i < size && isSpace(m_text[i]))
            ++i;
        if (i >= size)
            return -1;
        if (m_text[i] == u'>') {
            ++i;
            break;
        }
        if (m_text[i] == u'/') {
            empty = true;
            ++i;
            continue;
        }
        end = nameEnd(i);
        if (end == i)
            return -1;
        const QStringView name = QStringView(m_text).mid(i, end - i);
        i = end;
        while (i < size && isSpace(m_text[i]))
            ++i;
        if (i >= size || m_text[i] != u'=')
            return -1;
        ++i;
        while (i < size && isSpace(m_text[i]))
            ++i;
        if (i >= size || (m_text[i] != u'"' && m_text[i] != u'\''))
            return -1;
        const QChar quote = m_text[i];
        const qsizetype valueBegin = ++i;
        // Skipping to the matching quote keeps a closing bracket or slash inside a value from
        // ending the tag.
        while (i < size && m_text[i] != quote)
            ++i;
        if (i >= size)
            return -1;
        attributes.push_back({name, valueBegin, i});
        ++i;
    }

    // Taken before this tag's own declarations are added, so that they go away with the element.
    // They must be in the list before the name is resolved, since a tag may use a prefix it
    // declares itself.
    const std::size_t namespaceCount = m_namespaces.size();
    for (const auto &attribute : attributes) {
        const QStringView value = QStringView(m_text).mid(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
        // An empty declared namespace is the empty string, not "unknown".
        const QStringView uri = value.isEmpty() ? QStringView(u"") : value;
        if (attribute.name == u"xmlns")
            m_namespaces.push_back({QStringView(u""), uri});
        else if (attribute.name.startsWith(u"xmlns:"))
            m_namespaces.push_back({attribute.name.mid(6), uri});
    }
    const auto colon = qname.indexOf(u':');
    const QStringView local = colon < 0 ? qname : qname.mid(colon + 1);
    const QStringView uri = resolve(colon < 0 ? QStringView(u"") : qname.first(colon));
    const QStringView attributeValue = [&](QStringView name) {
        for (const auto &attribute : attributes) {
            if (attribute.name == name)
                return QStringView(m_text).mid(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
        }
        return QStringView();
    }(u"type");

    // Points into m_scopes, so nothing may be pushed there until its last use below.
    const Scope *parent = m_scopes.empty() ? nullptr : &m_scopes.back();
    const ElementKind parentKind = parent ? parent->kind : Other;
    Scope scope = {Other, false, namespaceCount};
    // These count only as the outermost element of the text; an auth or response nested in another
    // element is not treated as SASL.
    if (!parent && (local == u"auth" || local == u"response")
        && (matches(uri, nsSasl) || matches(uri, nsSasl2))) {
        scope.mask = true;
    } else if (!parent && local == u"authenticate" && matches(uri, nsSasl2)) {
        scope.kind = Sasl2Auth;
    } else if (local == u"initial-response" && parentKind == Sasl2Auth) {
        scope.mask = true;
    } else if (local == u"query" && matches(uri, nsIqAuth)) {
        scope.kind = AuthQuery;
    } else if (local == u"query" && matches(uri, nsRegister)) {
        scope.kind = PasswordQuery;
    } else if (local == u"x" && (matches(uri, nsMuc) || matches(uri, nsMucUser))) {
        scope.kind = RoomX;
    } else if (local == u"field" && attributeValue == u"text-private") {
        scope.kind = TextPrivateField;
    } else if (local == u"password") {
        scope.mask = parentKind == AuthQuery || parentKind == PasswordQuery || parentKind == RoomX;
    } else if (local == u"digest") {
        scope.mask = parentKind == AuthQuery;
    } else if (local == u"value") {
        scope.mask = parentKind == TextPrivateField;
    }
    // Text in children of a masked element is hidden too, whatever those children are called.
    if (parent && parent->mask)
        scope.mask = true;

    QStringView maskedAttribute;
    if (local == u"token" && matches(uri, nsFast))
        maskedAttribute = u"token";
    else if (local == u"x" && uri == nsConference)
        maskedAttribute = u"password";
    if (!maskedAttribute.isNull()) {
        for (const auto &attribute : attributes) {
            if (attribute.name == maskedAttribute && attribute.valueEnd > attribute.valueBegin)
                m_ranges.push_back({attribute.valueBegin, attribute.valueEnd});
        }
    }

    // A self-closing element gets no end tag to pop it, so it opens no scope and its declarations
    // are dropped at once.
    if (empty)
        m_namespaces.resize(namespaceCount);
    else
        m_scopes.push_back(scope);
    return i;
}

QString Masker::run()
{
    const qsizetype size = m_text.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype tag = m_text.indexOf(u'<', i);
        const qsizetype textEnd = tag < 0 ? size : tag;
        if (masking())
            maskRange(i, textEnd);
        if (tag < 0)
            break;
        const QStringView rest = QStringView(m_text).mid(tag);
        if (rest.startsWith(u"<![CDATA[")) {
            const qsizetype end = find(u"]]>", tag);
            if (masking())
                m_ranges.push_back({tag, end});
            i = end;
        } else if (rest.startsWith(u"<!--")) {
            i = find(u"-->", tag);
        } else if (rest.startsWith(u"<?")) {
            i = find(u"?>", tag);
        } else if (rest.startsWith(u"<!")) {
            i = find(u">", tag);
        } else if (rest.startsWith(u"</")) {
            // Names are not compared: an end tag closes the innermost scope, and a surplus one is
            // ignored.
            if (!m_scopes.empty()) {
                m_namespaces.resize(m_scopes.back().namespaceCount);
                m_scopes.pop_back();
            }
            i = find(u">", tag);
        } else {
            const qsizetype next = startTag(tag + 1);
            if (next < 0) {
                // Broken markup: keep what follows out of the log if a credential may be in it.
                if (masking())
                    m_ranges.push_back({tag, size});
                break;
            }
            i = next;
        }
    }

    if (m_ranges.empty())
        return m_text;
    std::sort(m_ranges.begin(), m_ranges.end());
    QString result;
    result.reserve(size);
    qsizetype copied = 0;
    // Copies the text between ranges and puts the mask in place of each. With a 6-character auth
    // start tag followed by "abc", the range is 6 to 9: characters 0 to 5 are kept, the mask is
    // added and copying resumes at 9. The mask has a fixed length, so the length of the secret
    // does not show.
    for (const auto &[begin, end] : m_ranges) {
        if (begin < copied)
            continue;
        result.append(QStringView(m_text).mid(copied, begin - copied));
        result.append(CredentialMask);
        copied = end;
    }
    result.append(QStringView(m_text).mid(copied));
    return result;
}

// One quick pass over the start tags: most stanzas hold nothing to mask.
bool hasTriggerTag(const QString &xml)
{
    const qsizetype size = xml.size();
    for (qsizetype i = xml.indexOf(u'<'); i >= 0; i = xml.indexOf(u'<', i + 1)) {
        qsizetype begin = i + 1;
        qsizetype end = begin;
        // Moving begin past a colon drops the prefix. An end tag stops at its slash with an empty
        // name and so never matches.
        while (end < size && !isSpace(xml[end]) && xml[end] != u'>' && xml[end] != u'/') {
            if (xml[end] == u':')
                begin = end + 1;
            ++end;
        }
        const QStringView local = QStringView(xml).mid(begin, end - begin);
        // Password, digest, value and initial-response need no entry in Triggers, because they are
        // masked only below a parent that has one. An element newly masked on its own must be
        // added there, or Masker never runs for it.
        if (std::find(Triggers.begin(), Triggers.end(), local) != Triggers.end())
            return true;
    }
    return false;
}

} // namespace

QString maskCredentials(const QString &xml)
{
    if (!hasTriggerTag(xml))
        return xml;
    return Masker(xml).run();
}

} // namespace Loquo::Private
