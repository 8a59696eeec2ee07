// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSASLMANAGER_P_H
#define LOQUOSASLMANAGER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquoelementhandler_p.h"
#include "loquooutgoingclient.h"
#include "loquotask.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

class QDomElement;
class LoquoConfiguration;
class LoquoLoggable;
class LoquoSaslClient;

namespace Loquo::Private {

class SendDataInterface;

// The message the connection logs and reports, with the typed detail.
using AuthenticationFailure = std::pair<QString, Loquo::AuthenticationError>;

struct ChosenSaslMechanism {
    std::unique_ptr<LoquoSaslClient> client;
    // Null when the mechanism sends no initial response.
    QByteArray initialResponse;
};

// Picks the best usable mechanism among those offered and asks it for its initial response. The
// mechanism object is a child of parent, which also receives the log line.
LOQUO_AUTOTEST_EXPORT std::variant<ChosenSaslMechanism, AuthenticationFailure>
chooseSaslMechanism(const LoquoConfiguration &config, const QList<QString> &offeredMechanisms,
                    LoquoLoggable *parent);

// Maps a SASL failure condition to the kind of authentication error.
LOQUO_AUTOTEST_EXPORT Loquo::AuthenticationError::Type authenticationErrorType(int condition);

// The client side of RFC 6120 SASL on the client stream.
class LOQUO_AUTOTEST_EXPORT SaslManager
{
public:
    using Result = std::variant<Loquo::Success, AuthenticationFailure>;

    explicit SaslManager(SendDataInterface &socket);
    ~SaslManager();
    Q_DISABLE_COPY_MOVE(SaslManager)

    LoquoTask<Result> authenticate(const LoquoConfiguration &config, const QList<QString> &offeredMechanisms,
                                   LoquoLoggable *parent);
    HandleElementResult handleElement(const QDomElement &element);

private:
    // Takes the pending promise out before finishing it: the continuation may destroy this.
    void finish(Result &&result);

    SendDataInterface &m_socket;
    std::unique_ptr<LoquoSaslClient> m_mechanism;
    std::optional<LoquoPromise<Result>> m_promise;
};

} // namespace Loquo::Private

#endif // LOQUOSASLMANAGER_P_H
