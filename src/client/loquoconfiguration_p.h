// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCONFIGURATION_P_H
#define LOQUOCONFIGURATION_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquoconfiguration.h"

#include <QtCore/QString>

#include <optional>

namespace Loquo::Private {

// Why the configured server address cannot be used, or nothing. A port outside 0 to 65535 is
// refused here instead of being read as port 0 (port16()), which would connect to the wrong port.
LOQUO_AUTOTEST_EXPORT std::optional<QString> configuredAddressError(const LoquoConfiguration &configuration);

// Whether an anonymous SASL login may be chosen: only when no account is configured. A login to
// a named account must fail rather than end up in an anonymous session.
LOQUO_AUTOTEST_EXPORT bool isAnonymousLoginAllowed(const LoquoConfiguration &configuration);

} // namespace Loquo::Private

#endif // LOQUOCONFIGURATION_P_H
