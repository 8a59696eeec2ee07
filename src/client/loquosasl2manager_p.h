// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSASL2MANAGER_P_H
#define LOQUOSASL2MANAGER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include "loquoelementhandler_p.h"
#include "loquosasl_p.h"
#include "loquosaslmanager_p.h"
#include "loquotask.h"

#include <memory>
#include <optional>
#include <variant>

class QDomElement;
class LoquoConfiguration;
class LoquoLoggable;
class LoquoSaslClient;

namespace Loquo::Private {

class SendDataInterface;

// The client side of SASL 2 (XEP-0388): completes the prepared authenticate request with the
// chosen mechanism, answers challenges, refuses additional tasks and reports the outcome.
class LOQUO_AUTOTEST_EXPORT Sasl2Manager
{
public:
    using Result = std::variant<Sasl2::Success, AuthenticationFailure>;

    explicit Sasl2Manager(SendDataInterface &socket);
    ~Sasl2Manager();
    Q_DISABLE_COPY_MOVE(Sasl2Manager)

    LoquoTask<Result> authenticate(Sasl2::Authenticate &&request, const LoquoConfiguration &config,
                                   const Sasl2::StreamFeature &feature, LoquoLoggable *parent);
    HandleElementResult handleElement(const QDomElement &element);

    // Whether the last request sent logged in with a FAST token.
    bool usedFastToken() const { return m_usedFastToken; }

private:
    struct State {
        std::unique_ptr<LoquoSaslClient> mechanism;
        LoquoPromise<Result> promise;
        std::optional<Sasl2::Continue> refusedContinue;
    };

    // Takes the state out before finishing: the continuation may destroy this.
    void finish(Result &&result);

    SendDataInterface &m_socket;
    std::optional<State> m_state;
    bool m_usedFastToken = false;
};

} // namespace Loquo::Private

#endif // LOQUOSASL2MANAGER_P_H
