// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOOUTGOINGSERVER_P_H
#define LOQUOOUTGOINGSERVER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class LoquoOutgoingServer;

namespace Loquo::Private {

// One SRV record: where a server of the looked-up domain listens.
struct ServiceTarget {
    QString host;
    quint16 port = 0;
};

// The outcome of an SRV look-up: the records in the order the resolver gave them, or the error
// text of a failed look-up.
struct ServiceLookupResult {
    QList<ServiceTarget> targets;
    bool failed = false;
    QString errorString;
};

// Looks up the SRV records of name and calls answer once with the result, now or later. The
// answer does nothing when the stream is gone by then.
using ServiceLookup = std::function<void(const QString &name, std::function<void(const ServiceLookupResult &)> answer)>;

// Replaces the stream's QDnsLookup; an empty function restores it.
LOQUO_AUTOTEST_EXPORT void setServiceLookup(LoquoOutgoingServer *stream, ServiceLookup lookup);

// The wait after the peer's stream header for stream features before the dialback goes out
// anyway, in milliseconds.
LOQUO_AUTOTEST_EXPORT int dialbackInterval(const LoquoOutgoingServer *stream);
LOQUO_AUTOTEST_EXPORT void setDialbackInterval(LoquoOutgoingServer *stream, int milliseconds);

} // namespace Loquo::Private

#endif // LOQUOOUTGOINGSERVER_P_H
