// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquostreammanagement_p.h"

#include "loquonamespaces_p.h"
#include "loquostanza_p.h"
#include "loquoutils_p.h"
#include "loquoxmppsocket_p.h"

#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

namespace {

// Converts the XEP-0198 elements between DOM and XML and keeps sent stanzas until the server
// confirms them. internalSend() writes a packet and, while management is enabled, numbers a stanza
// and stores it in m_queue. Acknowledgements arrive through handleStanza() and end in
// acknowledgeRange(), which removes the confirmed stanzas and finishes their tasks.
// enableStreamManagement() resends what is left, onSessionClosed() only stops the numbering so
// that the queue outlives a lost connection, and resetCache() gives the queue up. The counter of
// incoming stanzas is what the client reports in its own acknowledgements.
bool isSmElement(const QDomElement &element, QStringView tagName)
{
    return isElement(element, tagName, nsSm);
}

void writeStart(QXmlStreamWriter *writer, QStringView tagName)
{
    writer->writeStartElement(tagName.toString());
    writeDefaultNamespace(writer, nsSm);
}

// Accepts both spellings of a true XML boolean; a missing attribute or other text reads as false.
bool readResume(const QDomElement &element)
{
    const QString value = element.attribute(u"resume"_s);
    return value == u"true" || value == u"1";
}

// A missing or unreadable value becomes 0, which the writers treat as "not given" and leave out.
quint64 readMax(const QDomElement &element)
{
    return parseInt<quint64>(element.attribute(u"max"_s)).value_or(0);
}

// A missing or unreadable count becomes 0, so the element itself is still accepted.
quint32 readH(const QDomElement &element)
{
    return parseInt<quint32>(element.attribute(u"h"_s)).value_or(0);
}

void writeResumeAndMax(QXmlStreamWriter *writer, bool resume, quint64 max)
{
    if (resume)
        writer->writeAttribute(u"resume"_s, u"true"_s);
    if (max > 0)
        writer->writeAttribute(u"max"_s, QString::number(max));
}

LoquoError disconnectedError()
{
    return LoquoError{u"Disconnected"_s, Loquo::SendError::Disconnected};
}

} // namespace

std::optional<SmEnable> SmEnable::fromDom(const QDomElement &element)
{
    if (!isSmElement(element, u"enable"))
        return std::nullopt;
    return SmEnable{readResume(element), readMax(element)};
}

void SmEnable::toXml(QXmlStreamWriter *writer) const
{
    writeStart(writer, u"enable");
    writeResumeAndMax(writer, resume, max);
    writer->writeEndElement();
}

std::optional<SmEnabled> SmEnabled::fromDom(const QDomElement &element)
{
    if (!isSmElement(element, u"enabled"))
        return std::nullopt;
    // The braces fill the members in declaration order, so this line must follow any reordering of
    // the struct's fields.
    return SmEnabled{readResume(element), element.attribute(u"id"_s), readMax(element),
                     element.attribute(u"location"_s)};
}

void SmEnabled::toXml(QXmlStreamWriter *writer) const
{
    writeStart(writer, u"enabled");
    // The id stands between the two attributes here, so writeResumeAndMax() does not fit.
    if (resume)
        writer->writeAttribute(u"resume"_s, u"true"_s);
    writeOptionalXmlAttribute(writer, u"id", id);
    if (max > 0)
        writer->writeAttribute(u"max"_s, QString::number(max));
    writeOptionalXmlAttribute(writer, u"location", location);
    writer->writeEndElement();
}

namespace {

// "resume" and "resumed" share their form.
template<typename Element>
std::optional<Element> readResumption(const QDomElement &element, QStringView tagName)
{
    if (!isSmElement(element, tagName))
        return std::nullopt;
    // Needs an Element whose members are h and then previd, as in SmResume and SmResumed.
    return Element{readH(element), element.attribute(u"previd"_s)};
}

void writeResumption(QXmlStreamWriter *writer, QStringView tagName, quint32 h, const QString &previd)
{
    writeStart(writer, tagName);
    writer->writeAttribute(u"h"_s, QString::number(h));
    writer->writeAttribute(u"previd"_s, previd);
    writer->writeEndElement();
}

} // namespace

std::optional<SmResume> SmResume::fromDom(const QDomElement &element)
{
    return readResumption<SmResume>(element, u"resume");
}

void SmResume::toXml(QXmlStreamWriter *writer) const
{
    writeResumption(writer, u"resume", h, previd);
}

std::optional<SmResumed> SmResumed::fromDom(const QDomElement &element)
{
    return readResumption<SmResumed>(element, u"resumed");
}

void SmResumed::toXml(QXmlStreamWriter *writer) const
{
    writeResumption(writer, u"resumed", h, previd);
}

std::optional<SmFailed> SmFailed::fromDom(const QDomElement &element)
{
    if (!isSmElement(element, u"failed"))
        return std::nullopt;
    SmFailed failed;
    // The child is looked up by namespace alone, since its tag name is the condition. Without such
    // a child the result is still a failure, with an empty error.
    const QDomElement condition = firstChildElement(element, {}, nsStanzaErrors);
    if (!condition.isNull())
        failed.error = conditionFromString(condition.tagName());
    return failed;
}

void SmFailed::toXml(QXmlStreamWriter *writer) const
{
    writeStart(writer, u"failed");
    if (error)
        writeEmptyElement(writer, conditionToString(*error), nsStanzaErrors);
    writer->writeEndElement();
}

std::optional<SmAck> SmAck::fromDom(const QDomElement &element)
{
    if (!isSmElement(element, u"a"))
        return std::nullopt;
    return SmAck{readH(element)};
}

void SmAck::toXml(QXmlStreamWriter *writer) const
{
    writeStart(writer, u"a");
    writer->writeAttribute(u"h"_s, QString::number(h));
    writer->writeEndElement();
}

std::optional<SmRequest> SmRequest::fromDom(const QDomElement &element)
{
    if (!isSmElement(element, u"r"))
        return std::nullopt;
    return SmRequest();
}

void SmRequest::toXml(QXmlStreamWriter *writer) const
{
    writeEmptyElement(writer, u"r", nsSm);
}

StreamAckManager::StreamAckManager(XmppSocket &socket)
    : m_socket(socket)
{
}

StreamAckManager::~StreamAckManager() = default;

LoquoTask<LoquoSendResult> StreamAckManager::send(LoquoPacket &&packet)
{
    return internalSend(std::move(packet)).second;
}

// Returns only whether the socket took the data. False does not mean the stanza is lost: while
// management is enabled it stays queued and is sent again later.
bool StreamAckManager::sendPacketCompat(LoquoPacket &&packet)
{
    return internalSend(std::move(packet)).first;
}

std::pair<bool, LoquoTask<LoquoSendResult>> StreamAckManager::internalSend(LoquoPacket &&packet)
{
    const bool written = m_socket.sendData(packet.data());
    // Taken before the packet is moved into the queue, after which it can no longer be used here.
    auto task = packet.task();
    if (m_enabled && packet.isXmppStanza()) {
        // Queued stanzas wait for an acknowledgement, written or not: unwritten ones go out again
        // on the next enable or resumption.
        const quint32 number = ++m_lastOutgoingSequenceNumber;
        if (auto it = m_queue.find(number); it != m_queue.end()) {
            // Only after 2^32 stanzas without an acknowledgement; the old one can no longer be told apart.
            auto old = std::move(it->second);
            m_queue.erase(it);
            old.reportFinished(disconnectedError());
        }
        m_queue.insert_or_assign(number, std::move(packet));
        sendAcknowledgementRequest();
    } else if (written) {
        // False means written but not acknowledged; acknowledgeRange() reports true.
        packet.reportFinished(Loquo::SendSuccess{false});
    } else {
        packet.reportFinished(LoquoError{u"Couldn't write data to socket. No stream management enabled."_s,
                                         Loquo::SendError::SocketWriteError});
    }
    return {written, std::move(task)};
}

// Returns true only for acknowledgements and requests, which are used up here. Stanzas are counted
// but return false, so the caller still has to process them.
bool StreamAckManager::handleStanza(const QDomElement &stanza)
{
    if (const auto ack = SmAck::fromDom(stanza)) {
        handleAcknowledgement(*ack);
        return true;
    }
    if (SmRequest::fromDom(stanza)) {
        sendAcknowledgement();
        return true;
    }
    const QString tagName = stanza.tagName();
    if (tagName == u"message" || tagName == u"presence" || tagName == u"iq")
        ++m_lastIncomingSequenceNumber;
    return false;
}

void StreamAckManager::handleAcknowledgement(SmAck ack)
{
    if (m_enabled)
        setAcknowledgedSequenceNumber(ack.h);
}

// Finishes the queued stanzas numbered first to last, both included. Each is taken out of the
// queue before its result is reported, so code run by the report no longer finds it there.
void StreamAckManager::acknowledgeRange(quint32 first, quint32 last)
{
    auto it = m_queue.lower_bound(first);
    while (it != m_queue.end() && it->first <= last) {
        auto packet = std::move(it->second);
        it = m_queue.erase(it);
        packet.reportFinished(Loquo::SendSuccess{true});
    }
}

void StreamAckManager::setAcknowledgedSequenceNumber(quint32 h)
{
    // Numbers wrap at 2^32 (XEP-0198), so "up to h" means the 2^31 numbers that end at h
    // (serial number arithmetic): after a wrap, 4294967295 comes before 0.
    constexpr quint32 Window = 0x7fffffff;
    // For h = 5 the other branch covers 2147483654 to 4294967295 and then 0 to 5, together 2^31
    // numbers. The older part goes first, so results are reported in send order.
    if (h >= Window) {
        acknowledgeRange(h - Window, h);
    } else {
        acknowledgeRange(h + Window + 2, 0xffffffff);
        acknowledgeRange(0, h);
    }
}

std::vector<quint32> StreamAckManager::queueInSendOrder() const
{
    std::vector<quint32> numbers;
    numbers.reserve(m_queue.size());
    for (const auto &entry : m_queue)
        numbers.push_back(entry.first);
    // The oldest stanza is the one furthest behind the last number given out.
    const quint32 last = m_lastOutgoingSequenceNumber;
    // The unsigned subtraction wraps, which puts the oldest number lowest. With last = 1, the
    // numbers 4294967295, 0 and 1 give 4294967293, 4294967294 and 4294967295, although the map
    // itself would list 0 first.
    std::stable_sort(numbers.begin(), numbers.end(), [last](quint32 a, quint32 b) {
        return quint32(a - last - 1) < quint32(b - last - 1);
    });
    return numbers;
}

// Pass true for a new session, where both counters start again, and false for a resumed one, where
// the stanzas keep their numbers. Stanzas acknowledged before this call are not sent again.
void StreamAckManager::enableStreamManagement(bool resetSequenceNumber)
{
    m_enabled = true;
    const auto order = queueInSendOrder(); // before the counter is reset
    if (resetSequenceNumber) {
        m_lastOutgoingSequenceNumber = 0;
        m_lastIncomingSequenceNumber = 0;
    }
    if (m_queue.empty())
        return;
    if (resetSequenceNumber) {
        // Moved out first, because the new numbers can equal old ones that are still waiting: a
        // queue of 2 and 3 becomes 1 and 2.
        auto old = std::move(m_queue);
        m_queue.clear();
        for (const quint32 number : order) {
            auto &packet = old.at(number);
            m_socket.sendData(packet.data());
            m_queue.insert_or_assign(++m_lastOutgoingSequenceNumber, std::move(packet));
        }
    } else {
        for (const quint32 number : order)
            m_socket.sendData(m_queue.at(number).data());
    }
    // One request at the end covers all the stanzas resent above.
    sendAcknowledgementRequest();
}

// Queue and counters stay as they are, since a resumption continues from them.
void StreamAckManager::onSessionClosed()
{
    m_enabled = false;
}

// Finishes each waiting task with an error, oldest first. The member is emptied before the first
// report; the counters and the enabled state are not touched.
void StreamAckManager::resetCache()
{
    const auto numbers = queueInSendOrder();
    auto queue = std::move(m_queue);
    m_queue.clear();
    for (const quint32 number : numbers)
        queue.at(number).reportFinished(disconnectedError());
}

void StreamAckManager::discardQueued(const std::function<bool(const QByteArray &data)> &matches)
{
    // The remaining stanzas keep their numbers, so gaps can stay in the queue until a reset
    // numbers it anew.
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (!matches(it->second.data())) {
            ++it;
            continue;
        }
        auto packet = std::move(it->second);
        it = m_queue.erase(it);
        packet.reportFinished(disconnectedError());
    }
}

void StreamAckManager::sendAcknowledgement()
{
    // Reports the number of stanzas counted since the last reset of the counters.
    if (m_enabled)
        m_socket.sendData(serializeXml(SmAck{m_lastIncomingSequenceNumber}));
}

void StreamAckManager::sendAcknowledgementRequest()
{
    if (m_enabled)
        m_socket.sendData(serializeXml(SmRequest()));
}

} // namespace Loquo::Private
