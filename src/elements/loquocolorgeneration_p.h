// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCOLORGENERATION_P_H
#define LOQUOCOLORGENERATION_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquocolorgeneration.h"

namespace Loquo::Private {

// The hue, in degrees from 0 up to 360, that XEP-0392 gives the text.
LOQUO_AUTOTEST_EXPORT double generateColorAngle(QStringView text);

} // namespace Loquo::Private

#endif // LOQUOCOLORGENERATION_P_H
