// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOC2SSTREAMMANAGER_P_H
#define LOQUOC2SSTREAMMANAGER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include <loquo_export.h>

#include "loquoelementhandler_p.h"
#include "loquotask.h"

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

class QDomElement;
class LoquoLoggable;
class LoquoStreamFeatures;

namespace Loquo::Private {

class SendDataInterface;
class StreamAckManager;
struct Bind2Bound;
struct Bind2Request;
struct SmEnabled;
struct SmFailed;
struct SmResumed;
namespace Sasl2 {
struct Authenticate;
struct StreamFeature;
struct Success;
} // namespace Sasl2

// Negotiates XEP-0198 on the client stream: enables it (asking for resumption), resumes an
// earlier session, plainly or inline in SASL 2 and Bind 2, and keeps what a later connection needs
// to resume. The queue that numbers and resends stanzas is the StreamAckManager.
class LOQUO_AUTOTEST_EXPORT C2sStreamManager
{
public:
    // Log lines go out through logger.
    C2sStreamManager(StreamAckManager &queue, SendDataInterface &socket, LoquoLoggable *logger);
    ~C2sStreamManager();
    Q_DISABLE_COPY_MOVE(C2sStreamManager)

    void onStreamStart();
    void onStreamFeatures(const LoquoStreamFeatures &features);
    void onStreamClosed();

    LoquoTask<void> requestResume();
    LoquoTask<void> requestEnable();
    HandleElementResult handleElement(const QDomElement &element);

    void onResumed(const SmResumed &resumed);
    void onEnabled(const SmEnabled &enabled);
    void onResumeFailed(const SmFailed &failed);
    void onEnableFailed(const SmFailed &failed);
    bool setResumeAddress(const QString &address);

    // Runs when the server refuses a resumption, before stream management is enabled anew: what
    // belonged only to the old session (pending IQ requests) must go before the queue is resent.
    void setResumptionFailedHandler(std::function<void()> handler) { m_resumptionFailedHandler = std::move(handler); }

    void onSasl2Authenticate(Sasl2::Authenticate &request, const Sasl2::StreamFeature &feature);
    void onSasl2Success(const Sasl2::Success &success);
    void onBind2Request(Bind2Request &request, const std::vector<QString> &inlineFeatures);
    void onBind2Bound(const Bind2Bound &bound);

    bool isStreamManagementAvailable() const { return m_smAvailable; }
    bool isStreamManagementEnabled() const { return m_enabled; }
    bool isStreamResumed() const { return m_resumed; }
    bool canResume() const { return m_canResume; }
    QString smId() const { return m_smId; }
    QString resumeHost() const { return m_resumeHost; }
    quint16 resumePort() const { return m_resumePort; }
    bool hasResumeAddress() const { return !m_resumeHost.isEmpty() && m_resumePort != 0; }

private:
    enum class Request {
        None,
        Resume,
        Enable,
    };

    void debug(const QString &text);
    void warning(const QString &text);

    StreamAckManager &m_queue;
    SendDataInterface &m_socket;
    LoquoLoggable *const m_logger;

    Request m_request = Request::None;
    std::optional<LoquoPromise<void>> m_promise;
    bool m_smAvailable = false;
    QString m_smId;
    bool m_canResume = false;
    QString m_resumeHost;
    quint16 m_resumePort = 0;
    bool m_enabled = false;
    bool m_resumed = false;
    std::function<void()> m_resumptionFailedHandler;
};

} // namespace Loquo::Private

#endif // LOQUOC2SSTREAMMANAGER_P_H
