// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCREDENTIALS_P_H
#define LOQUOCREDENTIALS_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquosaslmechanism_p.h"

#include <QtCore/QString>

#include <optional>

namespace Loquo::Private {

// What the SASL client mechanisms may use to log in. The mechanisms copy from it and never change
// it. Secrets only: nothing here is ever logged or printed.
struct Credentials {
    QString password;
    std::optional<HtToken> htToken;
    QString facebookAccessToken;
    QString facebookAppId;
    QString googleAccessToken;
    // Held in base64.
    QString windowsLiveAccessToken;
};

} // namespace Loquo::Private

#endif // LOQUOCREDENTIALS_P_H
