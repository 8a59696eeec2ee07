// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoc2sstreammanager_p.h"

#include "loquologgable.h"
#include "loquosasl_p.h"
#include "loquostreamfeatures.h"
#include "loquostreammanagement_p.h"
#include "loquoutils_p.h"
#include "loquoxmppsocket_p.h"

#include <QtXml/QDomElement>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

namespace {

// Holds the client's side of the stream management negotiation and the session id, address and
// flags that a later resumption uses. Answers reach the same four handlers by two paths: as
// separate elements through requestResume() or requestEnable() and handleElement(), or inside SASL
// 2 and Bind 2 results through onSasl2Success() and onBind2Bound(). onStreamStart() must run for
// each new stream to drop the flags and request of the last one, while the session id and
// m_canResume outlive it. The returned tasks carry no outcome, so callers read isStreamResumed()
// or isStreamManagementEnabled() afterwards.
constexpr quint16 DefaultClientPort = 5222;

} // namespace

C2sStreamManager::C2sStreamManager(StreamAckManager &queue, SendDataInterface &socket, LoquoLoggable *logger)
    : m_queue(queue)
    , m_socket(socket)
    , m_logger(logger)
{
}

C2sStreamManager::~C2sStreamManager() = default;

void C2sStreamManager::debug(const QString &text)
{
    if (m_logger)
        Q_EMIT m_logger->logMessage(LoquoLogger::DebugMessage, text);
}

void C2sStreamManager::warning(const QString &text)
{
    if (m_logger)
        Q_EMIT m_logger->logMessage(LoquoLogger::WarningMessage, text);
}

void C2sStreamManager::onStreamStart()
{
    m_enabled = false;
    m_resumed = false;
    // A request of the previous stream is never answered.
    m_request = Request::None;
    m_promise.reset();
}

void C2sStreamManager::onStreamFeatures(const LoquoStreamFeatures &features)
{
    m_smAvailable = features.streamManagementMode() != LoquoStreamFeatures::NotOffered;
}

void C2sStreamManager::onStreamClosed()
{
    // Clearing the flag is enough to stop onSasl2Authenticate() from offering the stored session,
    // so m_smId may stay.
    m_canResume = false;
}

// Sends m_smId without checking it, so canResume() must be true when this is called.
LoquoTask<void> C2sStreamManager::requestResume()
{
    m_request = Request::Resume;
    m_promise.emplace();
    auto task = m_promise->task();
    m_socket.sendData(serializeXml(SmResume{m_queue.lastIncomingSequenceNumber(), m_smId}));
    return task;
}

LoquoTask<void> C2sStreamManager::requestEnable()
{
    m_request = Request::Enable;
    m_promise.emplace();
    auto task = m_promise->task();
    m_socket.sendData(serializeXml(SmEnable{true, 0}));
    return task;
}

HandleElementResult C2sStreamManager::handleElement(const QDomElement &element)
{
    // Both members are emptied before the answer is handled, so what the continuation stores for a
    // new request is not overwritten here. An element without a pending request is rejected.
    const Request request = std::exchange(m_request, Request::None);
    std::optional<LoquoPromise<void>> promise = std::exchange(m_promise, std::nullopt);
    switch (request) {
    case Request::None:
        return HandleElementResult::Rejected;
    case Request::Resume:
        if (const auto resumed = SmResumed::fromDom(element)) {
            onResumed(*resumed);
        } else if (const auto failed = SmFailed::fromDom(element)) {
            onResumeFailed(*failed);
        } else {
            return HandleElementResult::Rejected;
        }
        break;
    case Request::Enable:
        if (const auto enabled = SmEnabled::fromDom(element)) {
            onEnabled(*enabled);
        } else if (const auto failed = SmFailed::fromDom(element)) {
            onEnableFailed(*failed);
        } else {
            return HandleElementResult::Rejected;
        }
        break;
    }
    // Last: the continuation may start the next exchange or replace this handler.
    promise->finish();
    return HandleElementResult::Finished;
}

void C2sStreamManager::onResumed(const SmResumed &resumed)
{
    debug(u"Stream resumed"_s);
    // h is the count of this client's stanzas the server has handled. It reaches the queue before
    // enableStreamManagement(), where false marks a continued session and true, in onEnabled(), a
    // new one.
    m_queue.setAcknowledgedSequenceNumber(resumed.h);
    m_enabled = true;
    m_resumed = true;
    m_queue.enableStreamManagement(false);
}

void C2sStreamManager::onEnabled(const SmEnabled &enabled)
{
    debug(u"Stream management enabled"_s);
    m_smId = enabled.id;
    m_canResume = enabled.resume;
    if (enabled.resume && !enabled.location.isEmpty())
        setResumeAddress(enabled.location);
    m_enabled = true;
    m_queue.enableStreamManagement(true);
}

// Leaves m_enabled and m_resumed as onStreamStart() set them, that is false, so the caller can go
// on to a new session.
void C2sStreamManager::onResumeFailed(const SmFailed &)
{
    debug(u"Stream resumption failed"_s);
    if (m_resumptionFailedHandler)
        m_resumptionFailedHandler();
}

void C2sStreamManager::onEnableFailed(const SmFailed &)
{
    warning(u"Failed to enable stream management"_s);
}

bool C2sStreamManager::setResumeAddress(const QString &address)
{
    const auto [host, port] = parseHostAddress(address);
    if (host.isEmpty()) {
        // An unusable address also drops the stored one, so hasResumeAddress() turns false.
        m_resumeHost.clear();
        m_resumePort = 0;
        return false;
    }
    m_resumeHost = host;
    // The range check comes before the cast, which would wrap: 70000 would become 4464, but yields
    // 5222 here, as does a port of 0 or below.
    m_resumePort = port > 0 && port <= 0xffff ? quint16(port) : DefaultClientPort;
    return true;
}

void C2sStreamManager::onSasl2Authenticate(Sasl2::Authenticate &request, const Sasl2::StreamFeature &feature)
{
    if (feature.streamResumptionAvailable && !m_enabled && m_canResume)
        request.smResume = SmResume{m_queue.lastIncomingSequenceNumber(), m_smId};
}

void C2sStreamManager::onSasl2Success(const Sasl2::Success &success)
{
    // With neither field set, the state stays as it is.
    if (success.smResumed) {
        onResumed(*success.smResumed);
    } else if (success.smFailed) {
        onResumeFailed(*success.smFailed);
    }
}

void C2sStreamManager::onBind2Request(Bind2Request &request, const std::vector<QString> &inlineFeatures)
{
    if (std::ranges::find(inlineFeatures, u"urn:xmpp:sm:3"_s) != inlineFeatures.end())
        request.smEnable = SmEnable{true, 0};
}

void C2sStreamManager::onBind2Bound(const Bind2Bound &bound)
{
    if (bound.smEnabled) {
        onEnabled(*bound.smEnabled);
    } else if (bound.smFailed) {
        onEnableFailed(*bound.smFailed);
    }
}

} // namespace Loquo::Private
