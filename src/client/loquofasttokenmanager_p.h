// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOFASTTOKENMANAGER_P_H
#define LOQUOFASTTOKENMANAGER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include "loquosaslmechanism_p.h"

#include <QtCore/QDateTime>

#include <optional>

class LoquoConfiguration;

namespace Loquo::Private {

namespace Sasl2 {
struct Authenticate;
struct StreamFeature;
struct Success;
} // namespace Sasl2

// Asks the server for a FAST token (XEP-0484) when none is stored and keeps the token the
// server hands out, new or rotated, in the credentials of the connection's configuration.
class LOQUO_AUTOTEST_EXPORT FastTokenManager
{
public:
    explicit FastTokenManager(LoquoConfiguration &configuration);
    Q_DISABLE_COPY_MOVE(FastTokenManager)

    static bool isFastEnabled(const LoquoConfiguration &configuration);
    bool hasToken() const;

    // Before each SASL 2 attempt: drops a stored token that has expired, then asks for a new
    // token when none is stored.
    void onSasl2Authenticate(Sasl2::Authenticate &request, const Sasl2::StreamFeature &feature);
    void onSasl2Success(const Sasl2::Success &success);
    // A login with the stored token failed: the token is not used again. True when there was one
    // to drop, so a login with the other credentials may follow.
    bool dropToken();

    // A token was stored or dropped since the attempt began: the credentials need saving.
    bool tokenChanged() const { return m_tokenChanged; }
    std::optional<SaslHtMechanism> requestedMechanism() const { return m_requestedMechanism; }

    // The clock expiry is checked against; tests set it.
    void setCurrentTime(const QDateTime &now) { m_now = now; }

private:
    bool isExpired(const QDateTime &expiry) const;

    LoquoConfiguration &m_configuration;
    std::optional<SaslHtMechanism> m_requestedMechanism;
    bool m_tokenChanged = false;
    // A token was dropped after the last successful login; carried into the next attempt.
    bool m_tokenDropped = false;
    QDateTime m_now;
};

} // namespace Loquo::Private

#endif // LOQUOFASTTOKENMANAGER_P_H
