// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSTANZA_P_H
#define LOQUOSTANZA_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquostanza.h"

#include <QtCore/QStringView>

#include <optional>

namespace Loquo::Private {

// Wire names of the stanza error conditions and types. Converting a value outside the tables gives
// an empty string; reading an unknown name gives nothing.
LOQUO_EXPORT QString conditionToString(LoquoStanza::Error::Condition condition);
LOQUO_EXPORT std::optional<LoquoStanza::Error::Condition> conditionFromString(QStringView string);
LOQUO_EXPORT QString typeToString(LoquoStanza::Error::Type type);
LOQUO_EXPORT std::optional<LoquoStanza::Error::Type> typeFromString(QStringView string);

// Namespaces and display names of the end-to-end encryption methods. Both lookups take one of the
// eight methods; the namespace lookup returns the first method with exactly that namespace, so
// the empty text gives NoEncryption.
LOQUO_EXPORT std::optional<Loquo::EncryptionMethod> encryptionFromString(QStringView encryption);
LOQUO_EXPORT QStringView encryptionToString(Loquo::EncryptionMethod encryption);
LOQUO_EXPORT QStringView encryptionToName(Loquo::EncryptionMethod encryption);

} // namespace Loquo::Private

#endif // LOQUOSTANZA_P_H
