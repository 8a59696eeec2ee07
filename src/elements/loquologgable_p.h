// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOLOGGABLE_P_H
#define LOQUOLOGGABLE_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquologgable.h"

namespace Loquo::Private {

// Moves the log lines, gauges and counters of source (a client or a server at the top of its
// object tree) from oldLogger to newLogger; either may be null.
LOQUO_EXPORT void switchLogger(LoquoLoggable *source, LoquoLogger *oldLogger, LoquoLogger *newLogger);

} // namespace Loquo::Private

#endif // LOQUOLOGGABLE_P_H
