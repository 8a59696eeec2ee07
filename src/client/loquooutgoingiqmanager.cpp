// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquooutgoingiqmanager_p.h"

#include "loquoiq.h"
#include "loquologgable.h"
#include "loquooutgoingclient_p.h"
#include "loquopacket.h"
#include "loquostreammanagement_p.h"
#include "loquoutils.h"

#include <QtCore/QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

// Matches responses to outgoing IQ requests. Both sendIq() overloads go through start(), which
// stores a promise under the IQ's id, before the packet goes to the stream ack manager. The
// promise finishes when sending fails, when handleStanza() meets a fitting response, or when
// cancelAll() runs because the stream is not carried on. Entries leave m_requests before their
// promise finishes, so continuations can call back into the manager.
static LoquoError cancelledError()
{
    return LoquoError { u"IQ has been cancelled."_s, Loquo::SendError::Disconnected };
}

OutgoingIqManager::OutgoingIqManager(LoquoLoggable *logger, StreamAckManager &streamAckManager)
    : m_logger(logger)
    , m_streamAckManager(streamAckManager)
{
}

OutgoingIqManager::~OutgoingIqManager() = default;

LoquoTask<IqResult> OutgoingIqManager::sendIq(LoquoIq &&iq, const QString &expectedSender)
{
    if (iq.id().isEmpty()) {
        warning(u"Loquo: sendIq() error: ID is empty. Using random ID."_s);
        iq.setId(LoquoUtils::generateStanzaUuid());
    }
    // A duplicate id would be refused by start(). If "a1" is still pending, a second "a1" goes out
    // under a fresh UUID and the first keeps its entry.
    if (hasId(iq.id())) {
        warning(u"Loquo: sendIq() error:The IQ's ID (\"%1\") is already in use. Using random ID."_s.arg(iq.id()));
        iq.setId(LoquoUtils::generateStanzaUuid());
    }
    // Read after any replacement, because the key in m_requests must equal the id in the sent
    // stanza.
    const QString id = iq.id();
    return sendIq(LoquoPacket(iq, LoquoPromise<LoquoSendResult>()), id, expectedSender);
}

LoquoTask<IqResult> OutgoingIqManager::sendIq(LoquoPacket &&packet, const QString &id, const QString &expectedSender)
{
    // Registered before sending, so that a send error reported at once already finds its entry.
    auto task = start(id, expectedSender);
    // Already finished means start() refused the id or the sender; the packet is then not sent.
    if (task.isFinished())
        return task;

    // A successful send leaves the request pending, as the answer comes through handleStanza().
    m_streamAckManager.send(std::move(packet)).then(m_logger, [this, id](LoquoSendResult &&result) {
        if (auto *error = std::get_if<LoquoError>(&result))
            finish(id, std::move(*error));
    });
    return task;
}

bool OutgoingIqManager::hasId(const QString &id) const
{
    return m_requests.contains(id);
}

bool OutgoingIqManager::isIdValid(const QString &id) const
{
    return !id.isEmpty() && !hasId(id);
}

LoquoTask<IqResult> OutgoingIqManager::start(const QString &id, const QString &expectedSender)
{
    if (!isIdValid(id))
        return readyTask(IqResult(LoquoError { u"Invalid IQ id: empty or in use."_s, Loquo::SendError::Disconnected }));
    if (expectedSender.isEmpty()) {
        return readyTask(IqResult(LoquoError { u"The 'to' address must be set so the stream can match the response."_s,
                                               Loquo::SendError::Disconnected }));
    }
    IqState state { LoquoPromise<IqResult>(), expectedSender };
    // Taken before the state, and the promise in it, is moved into the map.
    auto task = state.promise.task();
    m_requests.insert(id, std::move(state));
    return task;
}

void OutgoingIqManager::finish(const QString &id, IqResult &&result)
{
    const auto it = m_requests.find(id);
    if (it == m_requests.end())
        return;
    // Removed before it finishes: the continuation may send the next request with the same id.
    auto promise = std::move(it->promise);
    m_requests.erase(it);
    promise.finish(std::move(result));
}

// The id of the IQ a queued packet holds, or a null string for any other packet.
static QString queuedIqId(const QByteArray &data)
{
    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        // Only the first start element is read, not the payload. Malformed data ends the loop and
        // yields a null string.
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name() == u"iq" ? reader.attributes().value(u"id"_s).toString() : QString();
    }
    return {};
}

void OutgoingIqManager::cancelAll()
{
    // The continuations may start new requests; only those pending now are cancelled.
    auto requests = std::exchange(m_requests, {});
    if (requests.isEmpty())
        return;
    // A request its caller was told is cancelled must not reach the server later, when stream
    // management sends the queue again.
    m_streamAckManager.discardQueued([&requests](const QByteArray &data) {
        const QString id = queuedIqId(data);
        return !id.isNull() && requests.contains(id);
    });
    // Runs after the queue was purged, so a request that a continuation sends under one of these
    // ids is not discarded with the old ones.
    for (auto &state : requests)
        state.promise.finish(cancelledError());
}

void OutgoingIqManager::onSessionOpened(const SessionBegin &session)
{
    // A new stream will not bring the answers to requests made on the old one.
    if (!session.smResumed)
        cancelAll();
}

void OutgoingIqManager::onSessionClosed(const SessionEnd &session)
{
    // While resumption is possible the requests stay pending, and onSessionOpened() settles their
    // fate.
    if (!session.smCanResume)
        cancelAll();
}

bool OutgoingIqManager::handleStanza(const QDomElement &stanza)
{
    if (stanza.tagName() != u"iq")
        return false;
    const QString type = stanza.attribute(u"type"_s);
    if (type != u"result" && type != u"error")
        return false;
    const QString id = stanza.attribute(u"id"_s);
    const auto it = m_requests.constFind(id);
    if (it == m_requests.cend())
        return false;

    const QString from = stanza.attribute(u"from"_s);
    if (!from.isEmpty() && from != it->expectedSender) {
        warning(u"Ignored received IQ response to request '%1' because of wrong sender '%2' instead of expected sender '%3'"_s
                    .arg(id, from, it->expectedSender));
        return false;
    }

    if (type == u"error") {
        LoquoIq iq;
        iq.parse(stanza);
        if (const auto error = iq.errorOptional()) {
            finish(id, LoquoError { error->text(), *error });
        } else {
            // An error response without a readable error still has to end the request.
            finish(id, LoquoError { u"IQ error"_s,
                                    LoquoStanza::Error(LoquoStanza::Error::Type::Cancel,
                                                       LoquoStanza::Error::Condition::UndefinedCondition) });
        }
    } else {
        finish(id, stanza);
    }
    return true;
}

void OutgoingIqManager::warning(const QString &message)
{
    Q_EMIT m_logger->logMessage(LoquoLogger::WarningMessage, message);
}

} // namespace Loquo::Private
