// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loopbackstream.h"
#include "loquopacket.h"
#include "loquopingiq.h"
#include "loquostreammanagement_p.h"
#include "loquoxmppsocket_p.h"
#include "xmltesting.h"

#include <QtTest/QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::LoopbackStream;
using LoquoTest::writtenXml;
using LoquoTest::xmlToDom;

namespace {

// Tests stream management (XEP-0198) at two levels: the small protocol elements, written and read
// on their own, and the manager that numbers sent stanzas, keeps them until they are acknowledged
// and counts received ones. Fixture joins a manager to a socket and records the text the socket
// logs as sent, while each send gives an Outcome that stays empty until the packet is finished.
// The manager tests send packets, feed in elements through handleStanza() or change the session
// state, and then compare outcomes, counters and the recorded text.
const QString Request = u"<r xmlns=\"urn:xmpp:sm:3\"/>"_s;

// The result serves as input for handleStanza() and as expected output, so it has to match the
// writer character for character. The unsigned parameter covers the whole range of the counter, up
// to 4294967295.
QString ack(quint32 h)
{
    return u"<a xmlns=\"urn:xmpp:sm:3\" h=\"%1\"/>"_s.arg(h);
}

// The outcome of one send, filled in when its task finishes.
using Outcome = std::shared_ptr<std::optional<LoquoSendResult>>;

// The socket is not connected unless a test opens a LoopbackStream on it. Text is logged as sent
// even then, so many tests can check what the manager tried to write without any connection.
class Fixture : public QObject
{
public:
    Fixture()
    {
        // Only sent text is kept; other log messages would disturb the exact comparisons of the
        // list.
        connect(&socket, &LoquoLoggable::logMessage, this, [this](LoquoLogger::MessageType type, const QString &text) {
            if (type == LoquoLogger::SentMessage)
                sent << text;
        });
    }

    // The continuation shares ownership of the outcome, so it can fill it during this call or much
    // later, when an acknowledgement arrives. Passing false for isStanza sends an element that is
    // not numbered.
    Outcome send(const QByteArray &data, bool isStanza = true)
    {
        auto outcome = std::make_shared<std::optional<LoquoSendResult>>();
        manager.send(LoquoPacket(data, isStanza, LoquoPromise<LoquoSendResult>()))
            .then(this, [outcome](LoquoSendResult &&result) {
                *outcome = std::move(result);
            });
        return outcome;
    }

    XmppSocket socket;
    // The manager is given the socket, so it is declared after it: members are constructed in this
    // order and destroyed in reverse.
    StreamAckManager manager{socket};
    QStringList sent;
};

// False for a packet that is unfinished, failed, or only written. The order of the checks matters,
// because the optional may be dereferenced only once it is known to hold a value.
bool isAcknowledged(const Outcome &outcome)
{
    return outcome->has_value() && std::holds_alternative<Loquo::SendSuccess>(**outcome)
        && std::get<Loquo::SendSuccess>(**outcome).acknowledged;
}

// The success reported without an acknowledgement: the data went to the socket, but nothing tells
// whether the peer received it.
bool isWrittenOnly(const Outcome &outcome)
{
    return outcome->has_value() && std::holds_alternative<Loquo::SendSuccess>(**outcome)
        && !std::get<Loquo::SendSuccess>(**outcome).acknowledged;
}

// The description of the error, or a null string when the outcome is no error.
QString errorOf(const Outcome &outcome, Loquo::SendError expected)
{
    if (!outcome->has_value() || !std::holds_alternative<LoquoError>(**outcome))
        return {};
    const auto &error = std::get<LoquoError>(**outcome);
    // An error of another kind gives a text that no test expects, so the comparison fails visibly
    // instead of passing on the description alone.
    if (error.value<Loquo::SendError>() != expected)
        return u"wrong payload"_s;
    return error.description;
}

} // namespace

// The slots up to failed() test the elements and packetFromNonza() tests the packet. The remaining
// ones test the manager, each with its own Fixture, so numbers and queues never carry over between
// them.
class tst_LoquoStreamManagement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeElements_data();
    void writeElements();
    void readElements();
    void readH_data();
    void readH();
    void failed_data();
    void failed();
    void packetFromNonza();
    void everyStanzaIsFollowedByRequest();
    void acknowledgementCompletesUpToH();
    void acknowledgementWhileOff();
    void requestIsAnsweredWithCount();
    void nonzaIsNotNumbered();
    void stanzaWhileOff();
    void unwrittenStanzaIsResent();
    void enableOnEmptyQueue();
    void requeue_data();
    void requeue();
    void resetCache();
    void discardQueued();
    void counterWraps();
    void reusedNumberFailsOldEntry();
};

// The elements are serialised while the rows are built, so both columns are plain strings and one
// slot can check values of different types.
void tst_LoquoStreamManagement::writeElements_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("xml");

    // A false resume and a max of 0 are left out, not written as "false" and "0".
    QTest::newRow("enable") << writtenXml(SmEnable{false, 0}) << u"<enable xmlns=\"urn:xmpp:sm:3\"/>"_s;
    QTest::newRow("enable-resume-max") << writtenXml(SmEnable{true, 300})
                                       << u"<enable xmlns=\"urn:xmpp:sm:3\" resume=\"true\" max=\"300\"/>"_s;
    QTest::newRow("enabled-all")
        << writtenXml(SmEnabled{true, u"some-long-sm-id"_s, 600, u"[2001:41D0:1:A49b::1]:9222"_s})
        << u"<enabled xmlns=\"urn:xmpp:sm:3\" resume=\"true\" id=\"some-long-sm-id\" max=\"600\" "
           "location=\"[2001:41D0:1:A49b::1]:9222\"/>"_s;
    QTest::newRow("enabled-none") << writtenXml(SmEnabled{}) << u"<enabled xmlns=\"urn:xmpp:sm:3\"/>"_s;
    // previd is written even when it is empty, unlike id and location, which "enabled-none" leaves
    // out.
    QTest::newRow("resume-empty-previd") << writtenXml(SmResume{7, QString()})
                                         << u"<resume xmlns=\"urn:xmpp:sm:3\" h=\"7\" previd=\"\"/>"_s;
    // The largest 32-bit value has to come out unsigned; a signed conversion would write -1.
    QTest::newRow("resumed") << writtenXml(SmResumed{4294967295u, u"some-long-sm-id"_s})
                             << u"<resumed xmlns=\"urn:xmpp:sm:3\" h=\"4294967295\" previd=\"some-long-sm-id\"/>"_s;
    QTest::newRow("failed-with-condition")
        << writtenXml(SmFailed{LoquoStanza::Error::Condition::ItemNotFound})
        << u"<failed xmlns=\"urn:xmpp:sm:3\"><item-not-found xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></failed>"_s;
    QTest::newRow("failed-plain") << writtenXml(SmFailed{}) << u"<failed xmlns=\"urn:xmpp:sm:3\"/>"_s;
    QTest::newRow("a") << writtenXml(SmAck{5}) << ack(5);
    QTest::newRow("r") << writtenXml(SmRequest()) << Request;
}

void tst_LoquoStreamManagement::writeElements()
{
    QFETCH(QString, written);
    QFETCH(QString, xml);
    QCOMPARE(written, xml);
}

void tst_LoquoStreamManagement::readElements()
{
    // Round trips, and the readers' leniency on "resume".
    const SmEnabled enabled{true, u"some-long-sm-id"_s, 600, u"example.com:5222"_s};
    const auto read = SmEnabled::fromDom(xmlToDom(writtenXml(enabled)));
    QVERIFY(read);
    QCOMPARE(read->resume, true);
    QCOMPARE(read->id, enabled.id);
    QCOMPARE(read->max, 600u);
    QCOMPARE(read->location, enabled.location);

    // "1" counts as true just like "true". The unreadable max becomes 0, the value for which the
    // writer leaves the attribute out, and the element is still accepted.
    const auto enable = SmEnable::fromDom(xmlToDom(u"<enable xmlns='urn:xmpp:sm:3' resume='1' max='x'/>"_s));
    QVERIFY(enable);
    QCOMPARE(enable->resume, true);
    QCOMPARE(enable->max, 0u);
    // Any text that is not a known form of true, such as "yes", turns resumption off without
    // rejecting the element.
    QCOMPARE(SmEnable::fromDom(xmlToDom(u"<enable xmlns='urn:xmpp:sm:3' resume='yes'/>"_s))->resume, false);

    const auto resumed = SmResumed::fromDom(xmlToDom(u"<resumed xmlns='urn:xmpp:sm:3' h='12' previd='abc'/>"_s));
    QVERIFY(resumed);
    QCOMPARE(resumed->h, 12u);
    QCOMPARE(resumed->previd, u"abc"_s);
    QVERIFY(SmResume::fromDom(xmlToDom(writtenXml(SmResume{3, u"abc"_s}))));

    // Another name or namespace gives nothing.
    QVERIFY(!SmAck::fromDom(xmlToDom(u"<a xmlns='urn:xmpp:sm:2' h='1'/>"_s)));
    QVERIFY(!SmRequest::fromDom(xmlToDom(u"<a xmlns='urn:xmpp:sm:3' h='1'/>"_s)));
    // The names differ by one letter only, so this guards against a reader that mixes up the
    // request with its answer.
    QVERIFY(!SmEnabled::fromDom(xmlToDom(u"<enable xmlns='urn:xmpp:sm:3'/>"_s)));
    QVERIFY(SmRequest::fromDom(xmlToDom(Request)));
}

// A bad or missing count never makes the reader fail; it is read as 0.
void tst_LoquoStreamManagement::readH_data()
{
    QTest::addColumn<QString>("h");
    QTest::addColumn<quint32>("value");

    QTest::newRow("number") << u"5"_s << 5u;
    QTest::newRow("largest") << u"4294967295"_s << 4294967295u;
    QTest::newRow("too-large") << u"4294967296"_s << 0u;
    // A wrapping conversion would turn -1 into 4294967295 and so acknowledge far too much. The
    // expected 0 shows that the value is refused instead.
    QTest::newRow("negative") << u"-1"_s << 0u;
    QTest::newRow("not-a-number") << u"five"_s << 0u;
    QTest::newRow("absent") << QString() << 0u;
}

void tst_LoquoStreamManagement::readH()
{
    QFETCH(QString, h);
    QFETCH(quint32, value);

    // A null string stands for the row without the attribute, so the element is then built with no
    // h at all.
    const QString attribute = h.isNull() ? QString() : u" h='%1'"_s.arg(h);
    const auto read = SmAck::fromDom(xmlToDom(u"<a xmlns='urn:xmpp:sm:3'%1/>"_s.arg(attribute)));
    QVERIFY(read);
    QCOMPARE(read->h, value);
}

// A condition is taken over only if both its namespace and its name are known. Otherwise the
// element is still read, with an empty error.
void tst_LoquoStreamManagement::failed_data()
{
    QTest::addColumn<QString>("children");
    // An int can hold the converted enum values and also -1 for no condition.
    QTest::addColumn<int>("condition"); // -1: none

    QTest::newRow("item-not-found") << u"<item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"_s
                                    << int(LoquoStanza::Error::Condition::ItemNotFound);
    QTest::newRow("other-namespace") << u"<item-not-found xmlns='urn:example'/>"_s << -1;
    QTest::newRow("unknown-condition") << u"<whatever xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"_s << -1;
    QTest::newRow("none") << QString() << -1;
}

void tst_LoquoStreamManagement::failed()
{
    QFETCH(QString, children);
    QFETCH(int, condition);

    const auto read = SmFailed::fromDom(xmlToDom(u"<failed xmlns='urn:xmpp:sm:3'>"_s + children + u"</failed>"_s));
    QVERIFY(read);
    QCOMPARE(read->error.has_value(), condition >= 0);
    if (condition >= 0)
        QCOMPARE(int(*read->error), condition);
}

void tst_LoquoStreamManagement::packetFromNonza()
{
    const LoquoPingIq ping;
    // The packet takes both its bytes and its stanza flag from the object. A ping is an iq, so the
    // flag has to be true.
    LoquoPacket packet(ping, LoquoPromise<LoquoSendResult>());
    QCOMPARE(packet.data(), Loquo::Private::serializeXml(ping));
    QVERIFY(packet.isXmppStanza());

    // Copies share the promise.
    LoquoPacket copy = packet;
    bool finished = false;
    QObject context;
    // The continuation is attached through the copy and the result is reported through the
    // original. With separate promises, finished would stay false.
    copy.task().then(&context, [&finished](LoquoSendResult &&) {
        finished = true;
    });
    packet.reportFinished(Loquo::SendSuccess{false});
    QVERIFY(finished);
}

void tst_LoquoStreamManagement::everyStanzaIsFollowedByRequest()
{
    Fixture f;
    LoopbackStream loopback;
    QVERIFY(loopback.open(f.socket));
    // Passing true starts a fresh count, so the two stanzas below get the numbers 1 and 2.
    f.manager.enableStreamManagement(true);

    const auto first = f.send("<message id='1'/>");
    const auto second = f.send("<iq id='2'/>");
    QCOMPARE(f.sent, (QStringList{u"<message id='1'/>"_s, Request, u"<iq id='2'/>"_s, Request}));
    // Both stanzas have been written, but with stream management on a task finishes only when the
    // acknowledgement arrives.
    QVERIFY(!first->has_value());
    QVERIFY(!second->has_value());
    QCOMPARE(f.manager.lastOutgoingSequenceNumber(), 2u);

    const QByteArray expected = "<message id='1'/>" + Request.toUtf8() + "<iq id='2'/>" + Request.toUtf8();
    // The log shows what was meant to be sent; reading the other end confirms that the same bytes,
    // in the same order, went through the socket.
    QCOMPARE(loopback.read(expected.size()), expected);
}

void tst_LoquoStreamManagement::acknowledgementCompletesUpToH()
{
    Fixture f;
    f.manager.enableStreamManagement(true);
    // The next number is one above this, so the loop sends 3, 4, 5 and 6. The count 5 then
    // completes outcomes 0 to 2 and leaves number 6 as the only one queued.
    f.manager.setLastOutgoingSequenceNumber(2);
    std::vector<Outcome> outcomes;
    for (int i = 3; i <= 6; ++i)
        outcomes.push_back(f.send("<message/>"));

    QVERIFY(f.manager.handleStanza(xmlToDom(ack(5))));
    QVERIFY(isAcknowledged(outcomes[0]));
    QVERIFY(isAcknowledged(outcomes[1]));
    QVERIFY(isAcknowledged(outcomes[2]));
    QVERIFY(!outcomes[3]->has_value());
    QCOMPARE(f.manager.queuedCount(), 1);

    // An older or repeated count completes nothing more.
    QVERIFY(f.manager.handleStanza(xmlToDom(ack(4))));
    // The unreadable h is read as 0, which is older than the 5 already acknowledged. The element
    // is still consumed.
    QVERIFY(f.manager.handleStanza(xmlToDom(u"<a xmlns='urn:xmpp:sm:3' h='x'/>"_s)));
    QVERIFY(!outcomes[3]->has_value());
}

void tst_LoquoStreamManagement::acknowledgementWhileOff()
{
    Fixture f;
    f.manager.enableStreamManagement(true);
    const auto outcome = f.send("<message/>");
    // Closing the session turns stream management off but keeps the queue, so the outcome stays
    // open for a later session.
    f.manager.onSessionClosed();
    f.sent.clear();

    // The element is consumed although it has no effect, and the same goes for the request below,
    // which gets no answer.
    QVERIFY(f.manager.handleStanza(xmlToDom(ack(1))));
    QVERIFY(!outcome->has_value());
    QVERIFY(f.manager.handleStanza(xmlToDom(Request)));
    QVERIFY(f.sent.isEmpty());
}

void tst_LoquoStreamManagement::requestIsAnsweredWithCount()
{
    Fixture f;
    // Stanzas count in any namespace, also before enabling; they are not consumed.
    QVERIFY(!f.manager.handleStanza(xmlToDom(u"<message xmlns='jabber:client'/>"_s)));
    // Passing false keeps the counters, so the message received before still counts. With the
    // presence and the iq that makes 3, and the enabled element adds nothing.
    f.manager.enableStreamManagement(false);
    QVERIFY(!f.manager.handleStanza(xmlToDom(u"<presence xmlns='jabber:server'/>"_s)));
    QVERIFY(!f.manager.handleStanza(xmlToDom(u"<iq/>"_s)));
    QVERIFY(!f.manager.handleStanza(xmlToDom(u"<enabled xmlns='urn:xmpp:sm:3'/>"_s)));
    QCOMPARE(f.manager.lastIncomingSequenceNumber(), 3u);

    QVERIFY(f.manager.handleStanza(xmlToDom(Request)));
    QCOMPARE(f.sent, QStringList{ack(3)});
}

// An element that is no stanza finishes as soon as it is written, takes no number and is followed
// by no request, even with stream management on.
void tst_LoquoStreamManagement::nonzaIsNotNumbered()
{
    Fixture f;
    LoopbackStream loopback;
    QVERIFY(loopback.open(f.socket));
    f.manager.enableStreamManagement(true);

    const auto outcome = f.send("<inactive xmlns='urn:xmpp:csi:0'/>", false);
    QVERIFY(isWrittenOnly(outcome));
    QCOMPARE(f.manager.lastOutgoingSequenceNumber(), 0u);
    QCOMPARE(f.sent, QStringList{u"<inactive xmlns='urn:xmpp:csi:0'/>"_s});
}

void tst_LoquoStreamManagement::stanzaWhileOff()
{
    Fixture f;
    const auto unwritten = f.send("<message/>");
    // With stream management off nothing would send the stanza again, so a failed write is
    // reported at once instead of being queued.
    QCOMPARE(errorOf(unwritten, Loquo::SendError::SocketWriteError),
             u"Couldn't write data to socket. No stream management enabled."_s);

    LoopbackStream loopback;
    QVERIFY(loopback.open(f.socket));
    QVERIFY(isWrittenOnly(f.send("<message/>")));
    QCOMPARE(f.manager.queuedCount(), 0);
}

// With stream management on, a failed write is no error: the stanza stays queued and goes out at
// the next enable. It is renumbered as 1 there, so the count 1 completes the original task.
void tst_LoquoStreamManagement::unwrittenStanzaIsResent()
{
    Fixture f;
    f.manager.enableStreamManagement(true);
    const auto outcome = f.send("<message id='lost'/>");
    QVERIFY(!outcome->has_value());
    QCOMPARE(f.manager.queuedCount(), 1);

    f.manager.onSessionClosed();
    f.sent.clear();
    f.manager.enableStreamManagement(true);
    QCOMPARE(f.sent, (QStringList{u"<message id='lost'/>"_s, Request}));
    QVERIFY(f.manager.handleStanza(xmlToDom(ack(1))));
    QVERIFY(isAcknowledged(outcome));
}

void tst_LoquoStreamManagement::enableOnEmptyQueue()
{
    Fixture f;
    // Both counters are moved away from 0 first, so that the zeros below prove the reset. With
    // nothing queued, the enable sends no request either.
    f.manager.setLastOutgoingSequenceNumber(9);
    f.manager.handleStanza(xmlToDom(u"<message/>"_s));
    f.manager.enableStreamManagement(true);
    QVERIFY(f.sent.isEmpty());
    QCOMPARE(f.manager.lastOutgoingSequenceNumber(), 0u);
    QCOMPARE(f.manager.lastIncomingSequenceNumber(), 0u);
}

void tst_LoquoStreamManagement::requeue_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<quint32>("lastNumber");
    QTest::addColumn<quint32>("firstNumber");

    // A resumption keeps the numbers 7 and 8; a fresh enable renumbers them 1 and 2.
    QTest::newRow("resume-keeps-numbers") << false << 8u << 7u;
    QTest::newRow("fresh-enable-renumbers") << true << 2u << 1u;
}

// Sends two stanzas, closes the session and enables again with or without a reset. The resent text
// is the same in both cases; only the numbers differ.
void tst_LoquoStreamManagement::requeue()
{
    QFETCH(bool, reset);
    QFETCH(quint32, lastNumber);
    QFETCH(quint32, firstNumber);

    Fixture f;
    f.manager.enableStreamManagement(true);
    // Makes the two stanzas below 7 and 8.
    f.manager.setLastOutgoingSequenceNumber(6);
    const auto seven = f.send("<message id='7'/>");
    const auto eight = f.send("<message id='8'/>");
    f.manager.onSessionClosed();
    f.sent.clear();

    f.manager.enableStreamManagement(reset);
    // The queue is resent as one batch with a single request at the end, whereas new stanzas each
    // get their own.
    QCOMPARE(f.sent, (QStringList{u"<message id='7'/>"_s, u"<message id='8'/>"_s, Request}));
    QCOMPARE(f.manager.lastOutgoingSequenceNumber(), lastNumber);
    // Acknowledges the first stanza under its current number, 7 or 1, so the second, 8 or 2, has
    // to stay open. A wrong renumbering would complete both or neither.
    f.manager.setAcknowledgedSequenceNumber(firstNumber);
    QVERIFY(isAcknowledged(seven));
    QVERIFY(!eight->has_value());
}

// Dropping the queue fails its packets with Disconnected, so no task is left waiting. It does not
// end stream management or turn back the counter, which stays at 2.
void tst_LoquoStreamManagement::resetCache()
{
    Fixture f;
    f.manager.resetCache(); // nothing queued: nothing happens
    f.manager.enableStreamManagement(true);
    const auto first = f.send("<message/>");
    const auto second = f.send("<message/>");
    f.manager.resetCache();
    QCOMPARE(errorOf(first, Loquo::SendError::Disconnected), u"Disconnected"_s);
    QCOMPARE(errorOf(second, Loquo::SendError::Disconnected), u"Disconnected"_s);
    QCOMPARE(f.manager.queuedCount(), 0);
    QVERIFY(f.manager.isStreamManagementEnabled());
    QCOMPARE(f.manager.lastOutgoingSequenceNumber(), 2u);
}

void tst_LoquoStreamManagement::discardQueued()
{
    Fixture f;
    f.manager.enableStreamManagement(true);
    const auto kept = f.send("<message id='m'/>");
    const auto dropped = f.send("<iq id='q' type='get'/>");
    const auto alsoKept = f.send("<iq id='r' type='get'/>");
    // The predicate sees the serialised bytes of a packet, and returning true drops it. Here that
    // is the second of three, which leaves a gap in the numbers.
    f.manager.discardQueued([](const QByteArray &data) {
        return data.contains("id='q'");
    });
    QCOMPARE(errorOf(dropped, Loquo::SendError::Disconnected), u"Disconnected"_s);
    QVERIFY(!kept->has_value());
    QCOMPARE(f.manager.queuedCount(), 2);

    // A fresh enable resends only what is left, renumbered.
    f.manager.onSessionClosed();
    f.sent.clear();
    f.manager.enableStreamManagement(true);
    QCOMPARE(f.sent, (QStringList{u"<message id='m'/>"_s, u"<iq id='r' type='get'/>"_s, Request}));
    // The two that are left were 1 and 3 and are now 1 and 2, so the count 2 completes both.
    QVERIFY(f.manager.handleStanza(xmlToDom(ack(2))));
    QVERIFY(isAcknowledged(kept));
    QVERIFY(isAcknowledged(alsoKept));
}

void tst_LoquoStreamManagement::counterWraps()
{
    // XEP-0198: the counter wraps to 0 after 2^32 - 1; 4294967295 comes before 0 and 1.
    Fixture f;
    f.manager.enableStreamManagement(true);
    // The three stanzas get the numbers 4294967295, 0 and 1.
    f.manager.setLastOutgoingSequenceNumber(4294967294u);
    const auto last = f.send("<message id='a'/>");
    const auto zero = f.send("<message id='b'/>");
    const auto one = f.send("<message id='c'/>");
    QCOMPARE(f.manager.lastOutgoingSequenceNumber(), 1u);

    // Resent in the order they were sent, not by plain value.
    f.manager.onSessionClosed();
    f.sent.clear();
    // Passing false keeps the numbers across the wrap. Sorted by plain value, the order would be
    // b, c, a.
    f.manager.enableStreamManagement(false);
    QCOMPARE(f.sent, (QStringList{u"<message id='a'/>"_s, u"<message id='b'/>"_s, u"<message id='c'/>"_s, Request}));

    // By plain comparison 0 and 1 are below this count and would be completed too. Only a may
    // finish here; the count 1 further down then completes b and c.
    f.manager.handleStanza(xmlToDom(ack(4294967295u)));
    QVERIFY(isAcknowledged(last));
    QVERIFY(!zero->has_value());
    QVERIFY(!one->has_value());
    f.manager.handleStanza(xmlToDom(ack(1)));
    QVERIFY(isAcknowledged(zero));
    QVERIFY(isAcknowledged(one));

}

void tst_LoquoStreamManagement::reusedNumberFailsOldEntry()
{
    Fixture f;
    f.manager.enableStreamManagement(true);
    const auto old = f.send("<message id='old'/>");
    // Turning the counter back makes the next stanza number 1 again, the number the old one still
    // holds in the queue.
    f.manager.setLastOutgoingSequenceNumber(0);
    const auto replacement = f.send("<message id='new'/>");

    // The old promise is not left open for ever.
    QCOMPARE(errorOf(old, Loquo::SendError::Disconnected), u"Disconnected"_s);
    QVERIFY(!replacement->has_value());
    // The new stanza takes the place of the old one, so an acknowledgement of 1 now belongs to it
    // alone.
    QCOMPARE(f.manager.queuedCount(), 1);
    f.manager.setAcknowledgedSequenceNumber(1);
    QVERIFY(isAcknowledged(replacement));
}

QTEST_GUILESS_MAIN(tst_LoquoStreamManagement)
#include "tst_loquostreammanagement.moc"
