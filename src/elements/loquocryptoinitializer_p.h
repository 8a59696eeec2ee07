// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCRYPTOINITIALIZER_P_H
#define LOQUOCRYPTOINITIALIZER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include <memory>

namespace Loquo::Private {

class CryptoState;

// A share of the crypto layer's process-wide state (the algorithms fetched from libcrypto).
// Objects that use the layer over their lifetime keep one as a member. All holders alive at the
// same time share one state: the first creates it, the last one to go frees it, and a holder
// created afterwards builds a fresh one. Copies share the same state. Holders may be created and
// destroyed on any thread.
class LOQUO_EXPORT CryptoInitializer
{
public:
    CryptoInitializer();
    CryptoInitializer(const CryptoInitializer &other);
    CryptoInitializer(CryptoInitializer &&other) noexcept;
    CryptoInitializer &operator=(const CryptoInitializer &other);
    CryptoInitializer &operator=(CryptoInitializer &&other) noexcept;
    ~CryptoInitializer();

    const CryptoState &state() const { return *m_state; }

    // Whether any holder (of an application object or of the layer itself) is alive.
    static bool isActive();

private:
    static std::shared_ptr<CryptoState> createInitializer();

    std::shared_ptr<CryptoState> m_state;
};

} // namespace Loquo::Private

#endif // LOQUOCRYPTOINITIALIZER_P_H
