// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquocarbonmanager_p.h"

#include "loquosasl_p.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

// Requests message carbons in Bind 2 when switched on and offered, and takes over that choice as
// the enabled state once the session opens.
void CarbonManager::onBind2Request(Bind2Request &request, const std::vector<QString> &inlineFeatures)
{
    m_requested = m_enableViaBind2 && std::ranges::find(inlineFeatures, u"urn:xmpp:carbons:2"_s) != inlineFeatures.end();
    request.carbonsEnable = m_requested;
}

void CarbonManager::onSessionOpened(bool resumed, bool bind2Used)
{
    if (!resumed)
        m_enabled = false;
    // Checked last, so a Bind 2 session sets the state from its own request, even when resumed.
    if (bind2Used)
        m_enabled = m_requested;
}

} // namespace Loquo::Private
