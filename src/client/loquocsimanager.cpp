// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquocsimanager_p.h"

#include "loquosasl_p.h"
#include "loquostreamelements_p.h"
#include "loquostreamfeatures.h"
#include "loquoutils_p.h"
#include "loquoxmppsocket_p.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

// Tracks whether the client is active or inactive and tells the server when it may not know.
// onStreamFeatures() must run before onSessionOpened(), because sendState() writes nothing until
// the feature is known to be offered. m_synced links the steps: it records whether the server is
// believed to hold the current state.
CsiManager::CsiManager(SendDataInterface &socket, std::function<bool()> isAuthenticated)
    : m_socket(socket)
    , m_isAuthenticated(std::move(isAuthenticated))
{
}

void CsiManager::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    sendState();
}

void CsiManager::sendState()
{
    if (m_isAuthenticated() && m_available) {
        const QByteArray data = m_state == Inactive ? serializeXml(CsiInactive()) : serializeXml(CsiActive());
        // A false result leaves the state unsynced, so the next resumed session sends it again.
        m_synced = m_socket.sendData(data);
    } else {
        m_synced = false;
    }
}

void CsiManager::onStreamFeatures(const LoquoStreamFeatures &features)
{
    m_available = features.clientStateIndicationMode() == LoquoStreamFeatures::Offered;
}

void CsiManager::onBind2Request(Bind2Request &request, const std::vector<QString> &inlineFeatures)
{
    const bool inactive = m_state == Inactive && std::ranges::find(inlineFeatures, u"urn:xmpp:csi:0"_s) != inlineFeatures.end();
    request.csiInactive = inactive;
    m_bind2Inactive = inactive;
}

void CsiManager::onSessionOpened(bool resumed, bool bind2Used)
{
    if (resumed) {
        // A resumed session keeps the state the server already had.
        if (!m_synced)
            sendState();
        return;
    }
    // A new session starts active unless Bind 2 asked for inactive.
    const State assumed = bind2Used && m_bind2Inactive ? Inactive : Active;
    // Inactive without Bind 2 differs from the assumed Active and is sent; Active matches and
    // costs no traffic.
    if (m_state == assumed)
        m_synced = true;
    else
        sendState();
}

} // namespace Loquo::Private
