// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquocryptoinitializer_p.h"

#include "loquocrypto_p.h"

#include <mutex>

namespace Loquo::Private {

namespace {

struct SharedState
{
    std::mutex mutex;
    std::weak_ptr<CryptoState> current;
};

SharedState &sharedState()
{
    static SharedState state;
    return state;
}

} // namespace

CryptoInitializer::CryptoInitializer()
    : m_state(createInitializer())
{
}

CryptoInitializer::CryptoInitializer(const CryptoInitializer &) = default;
CryptoInitializer::CryptoInitializer(CryptoInitializer &&) noexcept = default;
CryptoInitializer &CryptoInitializer::operator=(const CryptoInitializer &) = default;
CryptoInitializer &CryptoInitializer::operator=(CryptoInitializer &&) noexcept = default;
CryptoInitializer::~CryptoInitializer() = default;

bool CryptoInitializer::isActive()
{
    auto &shared = sharedState();
    const std::lock_guard lock(shared.mutex);
    return !shared.current.expired();
}

std::shared_ptr<CryptoState> CryptoInitializer::createInitializer()
{
    // Check and replace under one lock: two holders created at once must not build two states,
    // and a holder created while the last other one goes must not end up with a dying one
    // (lock() either wins the last reference or sees the pointer expired).
    auto &shared = sharedState();
    const std::lock_guard lock(shared.mutex);
    if (auto state = shared.current.lock())
        return state;
    auto state = Crypto::createCryptoState();
    shared.current = state;
    return state;
}

} // namespace Loquo::Private
