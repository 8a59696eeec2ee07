// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOBINDMANAGER_P_H
#define LOQUOBINDMANAGER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquoelementhandler_p.h"
#include "loquoerror.h"
#include "loquostanza.h"
#include "loquotask.h"

#include <QtCore/QString>

#include <optional>
#include <variant>

class QDomElement;

namespace Loquo::Private {

class SendDataInterface;

struct BoundAddress {
    QString user;
    QString domain;
    QString resource;
};

struct ProtocolError {
    QString text;
};

// RFC 6120 resource binding. The bind IQ goes straight to the socket; the answer comes back here.
class LOQUO_AUTOTEST_EXPORT BindManager
{
public:
    using Result = std::variant<BoundAddress, LoquoStanza::Error, ProtocolError>;

    explicit BindManager(SendDataInterface &socket);
    Q_DISABLE_COPY_MOVE(BindManager)

    LoquoTask<Result> bindAddress(const QString &resource);
    HandleElementResult handleElement(const QDomElement &element);

private:
    SendDataInterface &m_socket;
    QString m_iqId;
    std::optional<LoquoPromise<Result>> m_promise;
};

struct NonSaslAuthOptions {
    bool plain = false;
    bool digest = false;
};

// The XEP-0078 jabber:iq:auth login: an options query, then the authentication query.
class LOQUO_AUTOTEST_EXPORT NonSaslAuthManager
{
public:
    using OptionsResult = std::variant<NonSaslAuthOptions, LoquoError>;
    using AuthResult = std::variant<Loquo::Success, LoquoError>;

    explicit NonSaslAuthManager(SendDataInterface &socket);
    Q_DISABLE_COPY_MOVE(NonSaslAuthManager)

    LoquoTask<OptionsResult> queryOptions(const QString &to, const QString &username);
    LoquoTask<AuthResult> authenticate(bool plainText, const QString &username, const QString &password,
                                       const QString &resource, const QString &streamId);
    HandleElementResult handleElement(const QDomElement &element);

private:
    struct NoQuery {
    };
    struct OptionsQuery {
        LoquoPromise<OptionsResult> promise;
    };
    struct AuthQuery {
        LoquoPromise<AuthResult> promise;
        QString id;
    };

    SendDataInterface &m_socket;
    std::variant<NoQuery, OptionsQuery, AuthQuery> m_query;
};

} // namespace Loquo::Private

#endif // LOQUOBINDMANAGER_P_H
