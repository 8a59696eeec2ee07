// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquopacket.h"

#include "loquononza.h"
#include "loquoutils_p.h"

/*!
    \class LoquoPacket
    The serialised bytes of one outgoing nonza or stanza with the promise that reports whether it
    was sent (and, with stream management, acknowledged). Copies share the bytes and the promise.
*/

LoquoPacket::LoquoPacket(const LoquoNonza &nonza, LoquoPromise<LoquoSendResult> promise)
    : m_promise(std::move(promise))
    , m_data(Loquo::Private::serializeXml(nonza))
    , m_isXmppStanza(nonza.isXmppStanza())
{
}

LoquoPacket::LoquoPacket(const QByteArray &data, bool isXmppStanza, LoquoPromise<LoquoSendResult> promise)
    : m_promise(std::move(promise))
    , m_data(data)
    , m_isXmppStanza(isXmppStanza)
{
}

void LoquoPacket::reportFinished(LoquoSendResult &&result)
{
    m_promise.finish(std::move(result));
}
