// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCSIMANAGER_P_H
#define LOQUOCSIMANAGER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include <QtCore/QString>

#include <functional>
#include <vector>

class LoquoStreamFeatures;

namespace Loquo::Private {

class SendDataInterface;
struct Bind2Request;

// The client's XEP-0352 activity state and whether the server knows it. The state survives
// reconnections; what the server was told is sent again where it is not known.
class LOQUO_AUTOTEST_EXPORT CsiManager
{
public:
    enum State : qint32 {
        Active = 0,
        Inactive = 1,
    };

    // isAuthenticated tells whether the stream is authenticated right now.
    CsiManager(SendDataInterface &socket, std::function<bool()> isAuthenticated);

    State state() const { return m_state; }
    void setState(State state);
    void sendState();

    void onStreamFeatures(const LoquoStreamFeatures &features);
    void onBind2Request(Bind2Request &request, const std::vector<QString> &inlineFeatures);
    void onSessionOpened(bool resumed, bool bind2Used);

    bool isSynced() const { return m_synced; }
    bool isAvailable() const { return m_available; }

private:
    SendDataInterface &m_socket;
    std::function<bool()> m_isAuthenticated;
    State m_state = Active;
    bool m_synced = true;
    bool m_available = false;
    bool m_bind2Inactive = false;
};

} // namespace Loquo::Private

#endif // LOQUOCSIMANAGER_P_H
