// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUODATAFORM_P_H
#define LOQUODATAFORM_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquodataform.h"

#include <optional>

namespace Loquo::Private {

// Wire names of the form and field types ("form", "text-single", ...); exact and case-sensitive.
LOQUO_AUTOTEST_EXPORT std::optional<LoquoDataForm::Field::Type> fieldTypeFromString(const QString &type);
LOQUO_AUTOTEST_EXPORT QString fieldTypeToString(LoquoDataForm::Field::Type type);
LOQUO_AUTOTEST_EXPORT std::optional<LoquoDataForm::Type> formTypeFromString(const QString &type);
LOQUO_AUTOTEST_EXPORT QString formTypeToString(LoquoDataForm::Type type);

} // namespace Loquo::Private

#endif // LOQUODATAFORM_P_H
