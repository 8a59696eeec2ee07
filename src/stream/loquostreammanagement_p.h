// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSTREAMMANAGEMENT_P_H
#define LOQUOSTREAMMANAGEMENT_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquopacket.h"
#include "loquostanza.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>

class QDomElement;
class QXmlStreamWriter;

namespace Loquo::Private {

class XmppSocket;

// The XEP-0198 elements (namespace nsSm).
struct LOQUO_AUTOTEST_EXPORT SmEnable {
    static std::optional<SmEnable> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    bool resume = false;
    quint64 max = 0; // seconds; 0: not given
};

struct LOQUO_AUTOTEST_EXPORT SmEnabled {
    static std::optional<SmEnabled> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    bool resume = false;
    QString id;
    quint64 max = 0;
    QString location;
};

struct LOQUO_AUTOTEST_EXPORT SmResume {
    static std::optional<SmResume> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    quint32 h = 0;
    QString previd;
};

struct LOQUO_AUTOTEST_EXPORT SmResumed {
    static std::optional<SmResumed> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    quint32 h = 0;
    QString previd;
};

struct LOQUO_AUTOTEST_EXPORT SmFailed {
    static std::optional<SmFailed> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    std::optional<LoquoStanza::Error::Condition> error;
};

struct LOQUO_AUTOTEST_EXPORT SmAck {
    static std::optional<SmAck> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    quint32 h = 0;
};

struct LOQUO_AUTOTEST_EXPORT SmRequest {
    static std::optional<SmRequest> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;
};

// The outbound half of stream management: writes every packet, and while enabled numbers each
// stanza, keeps it until the server acknowledges it and resends what is left on enable or resume.
class LOQUO_AUTOTEST_EXPORT StreamAckManager
{
public:
    explicit StreamAckManager(XmppSocket &socket);
    ~StreamAckManager();
    Q_DISABLE_COPY_MOVE(StreamAckManager)

    bool isStreamManagementEnabled() const { return m_enabled; }
    quint32 lastOutgoingSequenceNumber() const { return m_lastOutgoingSequenceNumber; }
    quint32 lastIncomingSequenceNumber() const { return m_lastIncomingSequenceNumber; }
    // The next stanza queued is numbered one above this (modulo 2^32).
    void setLastOutgoingSequenceNumber(quint32 number) { m_lastOutgoingSequenceNumber = number; }
    qsizetype queuedCount() const { return qsizetype(m_queue.size()); }

    LoquoTask<LoquoSendResult> send(LoquoPacket &&packet);
    bool sendPacketCompat(LoquoPacket &&packet);
    std::pair<bool, LoquoTask<LoquoSendResult>> internalSend(LoquoPacket &&packet);

    bool handleStanza(const QDomElement &stanza);
    void handleAcknowledgement(SmAck ack);
    void setAcknowledgedSequenceNumber(quint32 h);

    void enableStreamManagement(bool resetSequenceNumber);
    void onSessionClosed();
    void resetCache();
    // Removes the kept stanzas whose bytes match and finishes them with "Disconnected": what the
    // client has given up on must not reach the server when the queue is resent.
    void discardQueued(const std::function<bool(const QByteArray &data)> &matches);

    void sendAcknowledgement();
    void sendAcknowledgementRequest();

private:
    std::vector<quint32> queueInSendOrder() const;
    void acknowledgeRange(quint32 first, quint32 last);

    XmppSocket &m_socket;
    bool m_enabled = false;
    std::map<quint32, LoquoPacket> m_queue;
    quint32 m_lastOutgoingSequenceNumber = 0;
    quint32 m_lastIncomingSequenceNumber = 0;
};

} // namespace Loquo::Private

#endif // LOQUOSTREAMMANAGEMENT_P_H
