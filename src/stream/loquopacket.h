// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOPACKET_H
#define LOQUOPACKET_H

#include <loquo_export.h>

#include "loquoerror.h"
#include "loquotask.h"

#include <QtCore/QByteArray>

#include <variant>

class LoquoNonza;

namespace Loquo {

// A packet that left: acknowledged is true when the server confirmed it through stream
// management, false when the bytes were only written to the socket.
struct SendSuccess {
    bool acknowledged = false;
};

} // namespace Loquo

using LoquoSendResult = std::variant<Loquo::SendSuccess, LoquoError>;

class LOQUO_EXPORT LoquoPacket
{
public:
    LoquoPacket(const LoquoNonza &nonza, LoquoPromise<LoquoSendResult> promise);
    LoquoPacket(const QByteArray &data, bool isXmppStanza, LoquoPromise<LoquoSendResult> promise);

    QByteArray data() const { return m_data; }
    bool isXmppStanza() const { return m_isXmppStanza; }
    LoquoTask<LoquoSendResult> task() { return m_promise.task(); }
    void reportFinished(LoquoSendResult &&result);

private:
    LoquoPromise<LoquoSendResult> m_promise;
    QByteArray m_data;
    bool m_isXmppStanza;
};

#endif // LOQUOPACKET_H
