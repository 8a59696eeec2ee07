// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquofasttokenmanager_p.h"

#include "loquoconfiguration.h"
#include "loquocredentials_p.h"
#include "loquosasl_p.h"

namespace Loquo::Private {

// Decides before each SASL 2 attempt whether to ask the server for a FAST token, and afterwards
// writes a granted token into the configuration's credential data. onSasl2Authenticate() must run
// first: it remembers the mechanism it requested, which onSasl2Success() needs because the granted
// token is stored together with a mechanism. Both work on the same stored token, which dropToken()
// can remove between attempts.
FastTokenManager::FastTokenManager(LoquoConfiguration &configuration)
    : m_configuration(configuration)
{
}

bool FastTokenManager::isFastEnabled(const LoquoConfiguration &configuration)
{
    return configuration.useFastTokenAuthentication() && configuration.sasl2UserAgent().has_value();
}

bool FastTokenManager::hasToken() const
{
    return m_configuration.credentialData().htToken.has_value();
}

bool FastTokenManager::isExpired(const QDateTime &expiry) const
{
    // A token without a readable expiry is the server's to refuse.
    if (!expiry.isValid())
        return false;
    const QDateTime now = m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc();
    // The expiry moment itself counts as expired: with an expiry of 12:00:00, a check at exactly
    // 12:00:00 drops the token.
    return expiry <= now;
}

bool FastTokenManager::dropToken()
{
    auto &token = m_configuration.credentialData().htToken;
    if (!token)
        return false;
    token.reset();
    m_tokenDropped = true;
    m_tokenChanged = true;
    return true;
}

void FastTokenManager::onSasl2Authenticate(Sasl2::Authenticate &request, const Sasl2::StreamFeature &feature)
{
    m_requestedMechanism.reset();
    // Starts from the drop flag instead of false, so a token dropped after a refused login still
    // counts as a change when the password login succeeds.
    m_tokenChanged = m_tokenDropped;

    if (const auto &token = m_configuration.credentialData().htToken; token && isExpired(token->expiry))
        dropToken();

    if (!feature.fast || !isFastEnabled(m_configuration) || hasToken())
        return;

    std::optional<SaslHtMechanism> best;
    for (const QString &name : feature.fast->mechanisms) {
        const auto mechanism = SaslHtMechanism::fromString(name);
        if (!mechanism || mechanism->channelBindingType != SaslHtMechanism::None)
            continue;
        // The hash first, then the channel binding; the first listed wins a tie.
        if (!best || *mechanism > *best)
            best = mechanism;
    }
    if (!best)
        return;
    m_requestedMechanism = best;
    request.tokenRequest = FastTokenRequest{best->toString()};
}

void FastTokenManager::onSasl2Success(const Sasl2::Success &success)
{
    // This attempt's flag already tells about an earlier drop.
    m_tokenDropped = false;
    if (!success.token)
        return;
    auto &stored = m_configuration.credentialData().htToken;
    std::optional<SaslHtMechanism> mechanism = m_requestedMechanism;
    // Without a request this token replaces the stored one and keeps its mechanism.
    if (!mechanism && stored)
        mechanism = stored->mechanism;
    if (!mechanism)
        return;
    stored = HtToken{*mechanism, success.token->token, success.token->expiry};
    m_tokenChanged = true;
}

} // namespace Loquo::Private
