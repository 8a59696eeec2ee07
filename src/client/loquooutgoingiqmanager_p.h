// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOOUTGOINGIQMANAGER_P_H
#define LOQUOOUTGOINGIQMANAGER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquoerror.h"
#include "loquotask.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtXml/QDomElement>

#include <variant>

class LoquoIq;
class LoquoLoggable;
class LoquoPacket;

namespace Loquo::Private {

class StreamAckManager;
struct SessionBegin;
struct SessionEnd;

using IqResult = std::variant<QDomElement, LoquoError>;

struct IqState {
    LoquoPromise<IqResult> promise;
    QString expectedSender;
};

// Tracks every IQ request of the client until its answer arrives, its write fails or the
// session ends without resumption. There is no timeout.
class LOQUO_AUTOTEST_EXPORT OutgoingIqManager
{
public:
    OutgoingIqManager(LoquoLoggable *logger, StreamAckManager &streamAckManager);
    ~OutgoingIqManager();
    Q_DISABLE_COPY_MOVE(OutgoingIqManager)

    LoquoTask<IqResult> sendIq(LoquoIq &&iq, const QString &expectedSender);
    LoquoTask<IqResult> sendIq(LoquoPacket &&packet, const QString &id, const QString &expectedSender);

    bool hasId(const QString &id) const;
    bool isIdValid(const QString &id) const;

    LoquoTask<IqResult> start(const QString &id, const QString &expectedSender);
    void finish(const QString &id, IqResult &&result);
    void cancelAll();

    void onSessionOpened(const SessionBegin &session);
    void onSessionClosed(const SessionEnd &session);

    bool handleStanza(const QDomElement &stanza);

private:
    void warning(const QString &message);

    LoquoLoggable *m_logger;
    StreamAckManager &m_streamAckManager;
    QHash<QString, IqState> m_requests;
};

} // namespace Loquo::Private

#endif // LOQUOOUTGOINGIQMANAGER_P_H
