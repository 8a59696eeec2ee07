// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOLOGMASK_P_H
#define LOQUOLOGMASK_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include <QtCore/QString>

namespace Loquo::Private {

// The text that stands in for masked credential material in the data log.
inline constexpr QStringView CredentialMask = u"***";

// The XML text with every credential replaced by CredentialMask: the content of SASL auth and
// response, SASL 2 response and initial-response elements, jabber:iq:auth password and digest,
// jabber:iq:register password, room passwords (MUC join and invitation, direct invitations),
// text-private data form values and the token of a FAST token element. Works on fragments and
// broken XML alike, in one pass; text without any of these is returned unchanged.
LOQUO_AUTOTEST_EXPORT QString maskCredentials(const QString &xml);

} // namespace Loquo::Private

#endif // LOQUOLOGMASK_P_H
