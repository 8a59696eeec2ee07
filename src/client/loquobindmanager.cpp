// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquobindmanager_p.h"

#include "loquobindiq.h"
#include "loquoiq.h"
#include "loquononsaslauthiq.h"
#include "loquoutils_p.h"
#include "loquoxmppsocket_p.h"

#include <QtCore/QRegularExpression>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

// Carries out resource binding and the jabber:iq:auth login as request and answer pairs over the
// stream socket. A request method stores a promise, sends the IQ and returns the promise's task;
// the caller then passes received elements to handleElement(), which matches the answer, clears
// the stored state and finishes the promise. The state is cleared before finishing, because a
// continuation may start the next request on the same object. Each manager holds one pending
// request, and the socket must outlive the manager, which keeps a reference to it.
BindManager::BindManager(SendDataInterface &socket)
    : m_socket(socket)
{
}

LoquoTask<BindManager::Result> BindManager::bindAddress(const QString &resource)
{
    // Replaces the promise of an earlier request, whose answer is then no longer matched because
    // m_iqId changes too. Both are set before sending, so they are in place when the answer
    // arrives.
    m_promise.emplace();
    const auto iq = LoquoBindIq::bindAddressIq(resource);
    m_iqId = iq.id();
    m_socket.sendData(serializeXml(iq));
    return m_promise->task();
}

HandleElementResult BindManager::handleElement(const QDomElement &element)
{
    if (element.tagName() != u"iq" || m_iqId.isEmpty() || element.attribute(u"id"_s) != m_iqId || !m_promise)
        return HandleElementResult::Rejected;
    // Error answers need not repeat the bind element (RFC 6120 section 7.6.2).
    if (!LoquoBindIq::isBindIq(element) && element.attribute(u"type"_s) != u"error")
        return HandleElementResult::Rejected;

    m_iqId.clear();
    auto promise = std::move(*m_promise);
    m_promise.reset();

    LoquoBindIq iq;
    iq.parse(element);

    switch (iq.type()) {
    case LoquoIq::Type::Result: {
        static const QRegularExpression jidPattern(u"^([^@/]+)@([^@/]+)/(.+)$"_s);
        const QString jid = iq.jid();
        if (jid.isEmpty()) {
            promise.finish(ProtocolError { u"Server did not return JID upon resource binding."_s });
        } else if (const auto match = jidPattern.match(jid); !match.hasMatch()) {
            promise.finish(ProtocolError { u"Bind IQ received with invalid JID"_s });
        } else {
            promise.finish(BoundAddress { match.captured(1), match.captured(2), match.captured(3) });
        }
        return HandleElementResult::Finished;
    }
    case LoquoIq::Type::Error:
        promise.finish(iq.error());
        return HandleElementResult::Finished;
    default:
        return HandleElementResult::Rejected;
    }
}

NonSaslAuthManager::NonSaslAuthManager(SendDataInterface &socket)
    : m_socket(socket)
{
}

LoquoTask<NonSaslAuthManager::OptionsResult> NonSaslAuthManager::queryOptions(const QString &to, const QString &username)
{
    auto &query = m_query.emplace<OptionsQuery>();
    // The task is taken before sending: query refers into m_query, and an answer handled during
    // sendData() would replace it.
    auto task = query.promise.task();

    LoquoNonSASLAuthIq iq;
    iq.setType(LoquoIq::Type::Get);
    iq.setTo(to);
    iq.setUsername(username);
    m_socket.sendData(serializeXml(iq));
    return task;
}

LoquoTask<NonSaslAuthManager::AuthResult> NonSaslAuthManager::authenticate(bool plainText, const QString &username,
                                                                            const QString &password,
                                                                            const QString &resource,
                                                                            const QString &streamId)
{
    LoquoNonSASLAuthIq iq;
    iq.setType(LoquoIq::Type::Set);
    iq.setUsername(username);
    // streamId is used only for the digest, which ties the password to this stream; the plain form
    // sends the password itself.
    if (plainText)
        iq.setPassword(password);
    else
        iq.setDigest(streamId, password);
    iq.setResource(resource);

    // The id is kept for handleElement(), which fails the login when the next IQ carries another
    // one.
    auto &query = m_query.emplace<AuthQuery>(AuthQuery { {}, iq.id() });
    auto task = query.promise.task();
    m_socket.sendData(serializeXml(iq));
    return task;
}

HandleElementResult NonSaslAuthManager::handleElement(const QDomElement &element)
{
    if (element.tagName() != u"iq" || std::holds_alternative<NoQuery>(m_query))
        return HandleElementResult::Rejected;

    if (auto *authQuery = std::get_if<AuthQuery>(&m_query)) {
        // authQuery points into m_query, so the query is moved out before the assignment below
        // destroys it.
        const AuthQuery query = std::move(*authQuery);
        m_query = NoQuery();

        auto promise = query.promise;
        if (element.attribute(u"id"_s) != query.id) {
            promise.finish(LoquoError { u"Received IQ response with wrong ID."_s, {} });
            return HandleElementResult::Finished;
        }
        const QString type = element.attribute(u"type"_s);
        if (type == u"result") {
            promise.finish(Loquo::Success());
        } else if (type == u"error") {
            LoquoIq iq;
            iq.parse(element);
            const auto error = iq.error();
            promise.finish(LoquoError { error.text(), error });
        } else {
            promise.finish(LoquoError { u"Received unexpected IQ response."_s, {} });
        }
        return HandleElementResult::Finished;
    }

    auto promise = std::get<OptionsQuery>(m_query).promise;
    m_query = NoQuery();

    if (LoquoNonSASLAuthIq::isNonSASLAuthIq(element) && element.attribute(u"type"_s) == u"result") {
        const auto query = firstChildElement(element, u"query", u"jabber:iq:auth");
        // The presence of the child element alone marks a method as offered: a query with only
        // username and digest gives plain false and digest true.
        promise.finish(NonSaslAuthOptions {
            !firstChildElement(query, u"password").isNull(),
            !firstChildElement(query, u"digest").isNull(),
        });
    } else {
        LoquoIq iq;
        iq.parse(element);
        const auto error = iq.error();
        promise.finish(LoquoError { error.text(), error });
    }

    // The continuation may have sent the authentication query, whose answer comes here too.
    return std::holds_alternative<AuthQuery>(m_query) ? HandleElementResult::Accepted : HandleElementResult::Finished;
}

} // namespace Loquo::Private
