// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOHASH_P_H
#define LOQUOHASH_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquohash.h"

#include <cstdint>

namespace Loquo::Private {

// True for the algorithms from SHA-224 up that a download may be checked against.
LOQUO_AUTOTEST_EXPORT bool isHashingAlgorithmSecure(Loquo::HashAlgorithm algorithm);
// Preference among algorithms, larger is better; 0 for Unknown and values outside the enumeration.
LOQUO_AUTOTEST_EXPORT std::uint16_t hashPriority(Loquo::HashAlgorithm algorithm);

} // namespace Loquo::Private

#endif // LOQUOHASH_P_H
