// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquopingmanager_p.h"

#include "loquopacket.h"
#include "loquopingiq.h"
#include "loquostreammanagement_p.h"

#include <chrono>

using namespace std::chrono_literals;

namespace Loquo::Private {

PingManager::PingManager(StreamAckManager &queue, std::function<Settings()> settings,
                         std::function<void()> keepAliveError)
    : m_queue(queue)
    , m_settings(std::move(settings))
{
    QObject::connect(&m_pingTimer, &QTimer::timeout, &m_pingTimer, [this] {
        sendPing();
    });
    m_timeoutTimer.setSingleShot(true);
    QObject::connect(&m_timeoutTimer, &QTimer::timeout, &m_timeoutTimer, [keepAliveError = std::move(keepAliveError)] {
        keepAliveError();
    });
}

PingManager::~PingManager() = default;

void PingManager::onConnected()
{
    const Settings settings = m_settings();
    if (settings.interval > 0) {
        m_pingTimer.setInterval(std::chrono::seconds(settings.interval));
        m_pingTimer.start();
    }
}

void PingManager::onDisconnected()
{
    m_pingTimer.stop();
    m_timeoutTimer.stop();
}

void PingManager::sendPing()
{
    const Settings settings = m_settings();
    if (m_queue.isStreamManagementEnabled()) {
        m_queue.sendAcknowledgementRequest();
    } else {
        LoquoPingIq ping;
        ping.setTo(settings.domain);
        // The answer is not tracked: it passes the element routing like any IQ result.
        m_queue.send(LoquoPacket(ping, LoquoPromise<LoquoSendResult>()));
    }
    // The deadline runs from the oldest unanswered ping: restarting it at every ping would never
    // let it pass when pings come at least as often as the timeout.
    if (settings.timeout >= 1 && !m_timeoutTimer.isActive())
        m_timeoutTimer.start(std::chrono::seconds(settings.timeout));
}

void PingManager::onDataReceived()
{
    m_timeoutTimer.stop();
}

} // namespace Loquo::Private
