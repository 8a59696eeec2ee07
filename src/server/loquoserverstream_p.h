// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSERVERSTREAM_P_H
#define LOQUOSERVERSTREAM_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include "loquologger.h"
#include "loquonamespaces_p.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

class QSslSocket;
class LoquoLoggable;

namespace Loquo::Private {

class XmppSocket;

// "address port" of the socket's peer, or "<unknown>" without a socket.
QString peerDescription(const QSslSocket *socket);

// Whether a socket holds what server-side TLS needs.
bool canStartServerTls(const QSslSocket *socket);

// The data log with the dialback keys masked, which the stream socket leaves in.
LOQUO_AUTOTEST_EXPORT QString maskDialbackKeys(const QString &xml);

// Routes the stream socket's log lines to the stream with dialback keys masked, in place of the
// direct link the loggable chain makes. Call after the socket became a child of the stream.
void forwardMaskedSocketLog(XmppSocket *socket, LoquoLoggable *stream);

} // namespace Loquo::Private

#endif // LOQUOSERVERSTREAM_P_H
