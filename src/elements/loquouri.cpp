// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquouri.h"

#include "loquoenums_p.h"

#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

#include <array>

using namespace Qt::StringLiterals;
using namespace Loquo::Uri;

namespace {

// Converts between "xmpp:" URI text and a JID with an optional typed query. Reading splits the
// query into items, looks up the first one as the action keyword and lets the parse function of
// that action build its struct, which is stored in a std::any. Writing goes the other way: the
// type found in the std::any selects the keyword and the items to add. Both directions must set
// the same two delimiters on their QUrlQuery. Keywords without a type here travel as CustomQuery.
constexpr QChar valueDelimiter = u'=';
constexpr QChar pairDelimiter = u';';

// Same names and order as the message type values.
constexpr std::array<QStringView, 5> messageTypeNames = {
    u"error", u"normal", u"chat", u"groupchat", u"headline",
};

// In the same order as actionNames. The lookup is given only this type and that array, so position
// is the link between them: a new action needs its entry at the same place in both.
enum class Action {
    Command,
    Invite,
    Join,
    Login,
    Message,
    Register,
    Remove,
    Roster,
    Subscribe,
    TrustMessage,
    Unregister,
    Unsubscribe,
};

constexpr std::array<QStringView, 12> actionNames = {
    u"command", u"invite", u"join", u"login", u"message", u"register",
    u"remove", u"roster", u"subscribe", u"trust-message", u"unregister", u"unsubscribe",
};

// Returns the first value when a key is repeated and an empty string when it is absent, so callers
// cannot tell a missing item from an empty one.
QString value(const QUrlQuery &query, const QString &key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

Command parseCommandQuery(const QUrlQuery &query)
{
    return {value(query, u"node"_s), value(query, u"action"_s)};
}

Invite parseInviteQuery(const QUrlQuery &query)
{
    return {value(query, u"jid"_s), value(query, u"password"_s)};
}

Join parseJoinQuery(const QUrlQuery &query)
{
    return {value(query, u"password"_s)};
}

Login parseLoginQuery(const QUrlQuery &query)
{
    return {value(query, u"password"_s)};
}

Loquo::Uri::Message parseMessageQuery(const QUrlQuery &query)
{
    Loquo::Uri::Message message;
    message.subject = value(query, u"subject"_s);
    message.body = value(query, u"body"_s);
    message.thread = value(query, u"thread"_s);
    message.id = value(query, u"id"_s);
    message.from = value(query, u"from"_s);
    // An absent or unknown type leaves the optional unset instead of failing the whole URI.
    if (const auto type = Loquo::Private::enumFromString<LoquoMessage::Type>(messageTypeNames, value(query, u"type"_s)))
        message.type = *type;
    return message;
}

Roster parseRosterQuery(const QUrlQuery &query)
{
    return {value(query, u"name"_s), value(query, u"group"_s)};
}

Loquo::Uri::TrustMessage parseTrustMessageQuery(const QUrlQuery &query)
{
    // The trust and distrust keys may repeat, so all their values are collected:
    // "trust=a;trust=b;distrust=c" gives the lists {a, b} and {c}. The ids stay text as found in
    // the URI.
    return {
        value(query, u"encryption"_s),
        query.allQueryItemValues(u"trust"_s, QUrl::FullyDecoded),
        query.allQueryItemValues(u"distrust"_s, QUrl::FullyDecoded),
    };
}

// Needs at least one item, which fromString() has checked, because takeFirst() must not run on an
// empty list. For "foo;a=1;b=2" the keyword is "foo" and the parameters are (a, 1) and (b, 2),
// with order and repeated keys kept.
CustomQuery parseCustomQuery(const QUrlQuery &query)
{
    auto items = query.queryItems(QUrl::PrettyDecoded);
    CustomQuery custom;
    custom.query = items.takeFirst().first;
    custom.parameters = std::move(items);
    return custom;
}

// Leaves out empty values, so an unset field adds nothing to the URI.
void addItem(QUrlQuery &query, const QString &key, const QString &value)
{
    if (!value.isEmpty())
        query.addQueryItem(key, value);
}

void addKeyword(QUrlQuery &query, QStringView keyword)
{
    // A null value is written as the bare key, without "=".
    query.addQueryItem(keyword.toString(), QString());
}

template<typename T>
bool writeQuery(QUrlQuery &query, const std::any &any, QStringView keyword, void (*writeItems)(QUrlQuery &, const T &))
{
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, and it
    // matches the exact type only. The result tells the caller whether to try the next type.
    const T *value = std::any_cast<T>(&any);
    if (!value)
        return false;
    // The keyword has to be the first item, since fromString() takes the action from there.
    addKeyword(query, keyword);
    writeItems(query, *value);
    return true;
}

template<typename T>
bool writeKeywordQuery(QUrlQuery &query, const std::any &any, QStringView keyword)
{
    if (!std::any_cast<T>(&any))
        return false;
    addKeyword(query, keyword);
    return true;
}

void writeQueryItems(QUrlQuery &query, const std::any &any)
{
    // Each call returns true once its type matches, so the || chain stops at the first hit and
    // writes at most one action. T is named explicitly, which lets the captureless lambdas convert
    // to function pointers.
    writeQuery<Command>(query, any, u"command", [](QUrlQuery &q, const Command &c) {
        addItem(q, u"node"_s, c.node);
        addItem(q, u"action"_s, c.action);
    }) || writeQuery<Invite>(query, any, u"invite", [](QUrlQuery &q, const Invite &i) {
        addItem(q, u"jid"_s, i.jid);
        addItem(q, u"password"_s, i.password);
    }) || writeQuery<Join>(query, any, u"join", [](QUrlQuery &q, const Join &j) {
        addItem(q, u"password"_s, j.password);
    }) || writeQuery<Login>(query, any, u"login", [](QUrlQuery &q, const Login &l) {
        addItem(q, u"password"_s, l.password);
    }) || writeQuery<Loquo::Uri::Message>(query, any, u"message", [](QUrlQuery &q, const Loquo::Uri::Message &m) {
        addItem(q, u"from"_s, m.from);
        addItem(q, u"id"_s, m.id);
        if (m.type)
            addItem(q, u"type"_s, Loquo::Private::enumToString(messageTypeNames, *m.type).toString());
        addItem(q, u"subject"_s, m.subject);
        addItem(q, u"body"_s, m.body);
        addItem(q, u"thread"_s, m.thread);
    }) || writeKeywordQuery<Unregister>(query, any, u"unregister")
        || writeKeywordQuery<Unsubscribe>(query, any, u"unsubscribe")
        || writeKeywordQuery<Register>(query, any, u"register")
        || writeKeywordQuery<Remove>(query, any, u"remove")
        || writeQuery<Roster>(query, any, u"roster", [](QUrlQuery &q, const Roster &r) {
        addItem(q, u"name"_s, r.name);
        addItem(q, u"group"_s, r.group);
    }) || writeKeywordQuery<Subscribe>(query, any, u"subscribe")
        || writeQuery<Loquo::Uri::TrustMessage>(query, any, u"trust-message", [](QUrlQuery &q, const Loquo::Uri::TrustMessage &t) {
        addItem(q, u"encryption"_s, t.encryption);
        // One item per key id, the repeated form that parseTrustMessageQuery() collects again.
        for (const auto &keyId : t.trust)
            addItem(q, u"trust"_s, keyId);
        for (const auto &keyId : t.distrust)
            addItem(q, u"distrust"_s, keyId);
    });

    // CustomQuery brings its own keyword and so stays outside the chain. A value of a type not
    // handled here adds nothing, and the URI is written without a query.
    if (const auto *custom = std::any_cast<CustomQuery>(&any)) {
        addKeyword(query, custom->query);
        // Added directly rather than through addItem(), so parameters with empty values are kept.
        for (const auto &[key, value] : custom->parameters)
            query.addQueryItem(key, value);
    }
}

} // namespace

// Shared between copies of a LoquoUri until one of them is changed. An empty std::any means that
// there is no query.
class LoquoUriPrivate : public QSharedData
{
public:
    QString jid;
    std::any query;
};

/*!
    \class LoquoUri
    \brief An "xmpp:" URI (XEP-0147): a JID and optionally one query action with its parameters.

    The query is a std::any holding one of the Loquo::Uri types.
*/

LoquoUri::LoquoUri()
    : d(new LoquoUriPrivate)
{
}

LoquoUri::LoquoUri(const LoquoUri &) = default;
LoquoUri::LoquoUri(LoquoUri &&) noexcept = default;
LoquoUri::~LoquoUri() = default;
LoquoUri &LoquoUri::operator=(const LoquoUri &) = default;
LoquoUri &LoquoUri::operator=(LoquoUri &&) noexcept = default;

/*!
    Reads \a input; fails with a LoquoError for text that is not a URI, a scheme other than
    "xmpp", or a first query item that carries a value.
*/
std::variant<LoquoUri, LoquoError> LoquoUri::fromString(const QString &input)
{
    const QUrl url(input, QUrl::TolerantMode);
    if (!url.isValid())
        return LoquoError {u"Invalid URI"_s, {}};

    // QUrl gives the scheme in lower case, so "XMPP:" is accepted too.
    const QString scheme = url.scheme();
    if (scheme != u"xmpp")
        return LoquoError {u"Wrong URI scheme (is '%1', must be xmpp)"_s.arg(scheme), {}};

    LoquoUri uri;
    uri.d->jid = url.path(QUrl::FullyDecoded);

    if (!url.hasQuery())
        return uri;

    QUrlQuery query;
    // The delimiters must be set before setQuery(), which splits the text with them; the default
    // pair delimiter is "&".
    query.setQueryDelimiters(valueDelimiter, pairDelimiter);
    // Still encoded at this point, so that a percent-encoded ";" or "=" inside a value is not
    // taken for a delimiter.
    query.setQuery(url.query(QUrl::FullyEncoded));
    const auto items = query.queryItems(QUrl::PrettyDecoded);
    if (items.isEmpty())
        return uri;

    const auto &[keyword, keywordValue] = items.constFirst();
    // Tests for empty rather than null, so "?join=" is read like "?join", while "?join=x" is an
    // error.
    if (!keywordValue.isEmpty())
        return LoquoError {u"Invalid URI query: got key-value pair (instead of key only) for first query parameter."_s, {}};

    const auto action = Loquo::Private::enumFromString<Action>(actionNames, keyword);
    // An unknown keyword is not an error; it is kept with its parameters so that toString() can
    // write it again.
    if (!action) {
        uri.d->query = parseCustomQuery(query);
        return uri;
    }
    switch (*action) {
    case Action::Command:
        uri.d->query = parseCommandQuery(query);
        break;
    case Action::Invite:
        uri.d->query = parseInviteQuery(query);
        break;
    case Action::Join:
        uri.d->query = parseJoinQuery(query);
        break;
    case Action::Login:
        uri.d->query = parseLoginQuery(query);
        break;
    case Action::Message:
        uri.d->query = parseMessageQuery(query);
        break;
    case Action::Register:
        // This type has no fields, so further items in the query are not kept.
        uri.d->query = Register();
        break;
    case Action::Remove:
        uri.d->query = Remove();
        break;
    case Action::Roster:
        uri.d->query = parseRosterQuery(query);
        break;
    case Action::Subscribe:
        uri.d->query = Subscribe();
        break;
    case Action::TrustMessage:
        uri.d->query = parseTrustMessageQuery(query);
        break;
    case Action::Unregister:
        uri.d->query = Unregister();
        break;
    case Action::Unsubscribe:
        uri.d->query = Unsubscribe();
        break;
    }
    return uri;
}

QString LoquoUri::toString() const
{
    QUrl url;
    url.setScheme(u"xmpp"_s);
    // In decoded mode a "%" in the JID is a literal character and is written as "%25", which
    // fromString() decodes again.
    url.setPath(d->jid, QUrl::DecodedMode);

    QUrlQuery query;
    query.setQueryDelimiters(valueDelimiter, pairDelimiter);
    if (d->query.has_value())
        writeQueryItems(query, d->query);
    if (!query.isEmpty())
        url.setQuery(query);

    return QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded));
}

QString LoquoUri::jid() const
{
    return d->jid;
}

// Stores the text unchanged, including any resource.
void LoquoUri::setJid(const QString &jid)
{
    d->jid = jid;
}

std::any LoquoUri::query() const
{
    return d->query;
}

// The value should hold one of the Loquo::Uri structs itself, not a pointer to it, because writing
// matches the exact type. An empty std::any removes the query.
void LoquoUri::setQuery(std::any &&query)
{
    d->query = std::move(query);
}
