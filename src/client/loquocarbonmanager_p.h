// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCARBONMANAGER_P_H
#define LOQUOCARBONMANAGER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include <QtCore/QString>

#include <vector>

namespace Loquo::Private {

struct Bind2Request;

// Asks for XEP-0280 carbons inline in Bind 2 and remembers whether the session has them.
class LOQUO_AUTOTEST_EXPORT CarbonManager
{
public:
    bool enableViaBind2() const { return m_enableViaBind2; }
    void setEnableViaBind2(bool enable) { m_enableViaBind2 = enable; }
    bool isEnabled() const { return m_enabled; }
    bool isRequested() const { return m_requested; }

    void onBind2Request(Bind2Request &request, const std::vector<QString> &inlineFeatures);
    void onSessionOpened(bool resumed, bool bind2Used);

private:
    bool m_enableViaBind2 = false;
    bool m_enabled = false;
    bool m_requested = false;
};

} // namespace Loquo::Private

#endif // LOQUOCARBONMANAGER_P_H
