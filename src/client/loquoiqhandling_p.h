// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOIQHANDLING_P_H
#define LOQUOIQHANDLING_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include "loquostanza.h"

#include <QtCore/QString>

#include <optional>
#include <tuple>

class QDomElement;
class LoquoClient;
class LoquoIq;

namespace Loquo::Private {

// For an IQ get or set: true, and the tag name and namespace of its first child element (empty
// when it has none). For anything else: false and empty strings.
LOQUO_AUTOTEST_EXPORT std::tuple<bool, QString, QString> checkIsIqRequest(const QDomElement &element);

// Answers a request: a get or set answer becomes a result, addressed to the request's sender with
// the request's id, and is encrypted exactly when the request arrived encrypted.
LOQUO_AUTOTEST_EXPORT void sendIqReply(LoquoClient *client, const QString &requestId, const QString &requestFrom,
                                       const std::optional<LoquoE2eeMetadata> &e2eeMetadata, LoquoIq &&iq);

} // namespace Loquo::Private

#endif // LOQUOIQHANDLING_P_H
