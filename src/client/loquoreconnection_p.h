// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUORECONNECTION_P_H
#define LOQUORECONNECTION_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <chrono>

namespace Loquo::Private {

// How long the client waits before the next reconnection after a socket error, given the
// reconnection attempts made since the last session started: the wait grows over a run of
// failures and is short again after a session.
constexpr std::chrono::milliseconds reconnectDelay(int reconnectionTries)
{
    using namespace std::chrono_literals;
    if (reconnectionTries < 5)
        return 10s;
    if (reconnectionTries < 10)
        return 20s;
    if (reconnectionTries < 15)
        return 40s;
    return 60s;
}

// After a keep-alive timeout the server is probably reachable again at once.
constexpr std::chrono::milliseconds KeepAliveReconnectDelay{1000};

} // namespace Loquo::Private

#endif // LOQUORECONNECTION_P_H
