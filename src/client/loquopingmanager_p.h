// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOPINGMANAGER_P_H
#define LOQUOPINGMANAGER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include <QtCore/QString>
#include <QtCore/QTimer>

#include <functional>

namespace Loquo::Private {

class StreamAckManager;

// Keeps an established stream alive and notices a dead one: every keep-alive interval it sends an
// acknowledgement request (stream management on) or a ping to the server, and when nothing at all
// arrives within the keep-alive timeout it reports the stream dead.
class LOQUO_AUTOTEST_EXPORT PingManager
{
public:
    struct Settings {
        int interval = 0; // seconds; 0: no pings
        int timeout = 0;  // seconds; below 1: no deadline
        QString domain;   // the ping's addressee
    };

    // settings is read when the stream is established and at every ping; keepAliveError runs
    // when the deadline passes.
    PingManager(StreamAckManager &queue, std::function<Settings()> settings, std::function<void()> keepAliveError);
    ~PingManager();
    Q_DISABLE_COPY_MOVE(PingManager)

    void onConnected();
    void onDisconnected();
    void sendPing();
    // Any received element, a whitespace keep-alive too, proves the peer alive.
    void onDataReceived();

    bool isPinging() const { return m_pingTimer.isActive(); }
    bool isWaitingForAnswer() const { return m_timeoutTimer.isActive(); }

private:
    StreamAckManager &m_queue;
    std::function<Settings()> m_settings;
    QTimer m_pingTimer;
    QTimer m_timeoutTimer;
};

} // namespace Loquo::Private

#endif // LOQUOPINGMANAGER_P_H
