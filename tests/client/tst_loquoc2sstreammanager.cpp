// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoc2sstreammanager_p.h"
#include "loquopacket.h"
#include "loquosasl_p.h"
#include "loquostreamfeatures.h"
#include "loquostreammanagement_p.h"
#include "loquoxmppsocket_p.h"
#include "warningcollector.h"
#include "xmltesting.h"

#include <QtTest/QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::xmlToDom;

namespace {

// The manager over an unconnected socket, whose sendData still logs what would go out.
class Fixture : public QObject
{
public:
    // The members are built before this body runs, so the lambda can write to both lists. Lines of
    // type SentMessage are what the tests compare as wire output, and DebugMessage lines tell how
    // a request ended. Other types are dropped here; the tests read warnings from the
    // WarningCollector instead.
    Fixture()
    {
        connect(&socket, &LoquoLoggable::logMessage, this, [this](LoquoLogger::MessageType type, const QString &text) {
            if (type == LoquoLogger::SentMessage)
                sent << text;
            else if (type == LoquoLogger::DebugMessage)
                debug << text;
        });
    }

    // Queues a stanza; the flag says whether the server acknowledged it.
    std::shared_ptr<bool> sendStanza(const QString &xml)
    {
        // The flag is shared because the continuation may run long after this function has
        // returned. It stays false when the send ends in an error, and also when it succeeds
        // without an acknowledgement.
        auto acknowledged = std::make_shared<bool>(false);
        queue.send(LoquoPacket(xml.toUtf8(), true, LoquoPromise<LoquoSendResult>())).then(this, [acknowledged](LoquoSendResult &&result) {
            if (const auto *success = std::get_if<Loquo::SendSuccess>(&result))
                *acknowledged = success->acknowledged;
        });
        return acknowledged;
    }

    // Hands the element straight to the manager, so an answer can be played without a connected
    // socket or a stream parser. Acknowledgements and ordinary stanzas go to queue.handleStanza()
    // in these tests.
    HandleElementResult receive(const QString &xml) { return manager.handleElement(xmlToDom(xml)); }

    // Enables stream management with resumption, as the server's "enabled" answer does.
    void enable(const QString &attributes = u"resume='true' id='sm-1'"_s)
    {
        // The request has to come first: without one pending, the manager rejects an "enabled"
        // element. A failing QCOMPARE leaves only this helper, so a test goes on after it and is
        // still marked as failed.
        manager.requestEnable();
        QCOMPARE(receive(u"<enabled xmlns='urn:xmpp:sm:3' %1/>"_s.arg(attributes)), HandleElementResult::Finished);
    }

    // The order of these members matters. The queue is built on the socket and the manager on
    // both, so the socket must be constructed first and destroyed after them.
    XmppSocket socket;
    StreamAckManager queue{socket};
    C2sStreamManager manager{queue, socket, &socket};
    LoquoTest::WarningCollector warnings{&socket};
    QStringList sent;
    QStringList debug;
};

// The acknowledgement request that the queue writes after it has sent kept stanzas again. Tests
// expect it as the last entry of the sent list.
const QString Request = u"<r xmlns=\"urn:xmpp:sm:3\"/>"_s;

} // namespace

// Plays the server's part by direct calls: a request method, then receive() with the answer, then
// checks on the flags, the sent lines and the log. A lost connection is played as
// queue.onSessionClosed() followed by manager.onStreamStart(). The tests build their own fixtures,
// so no state passes from one to the next.
class tst_LoquoC2sStreamManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enableWritesResumeRequest();
    void enabledAnswer_data();
    void enabledAnswer();
    void secondEnabledWithoutLocationKeepsAddress();
    void enabledWithoutResumeKeepsAddress();
    void resumedCompletesUpToH();
    void resumeRequestCarriesCountAndId();
    void failedResumption();
    void failedEnable();
    void unexpectedElement_data();
    void unexpectedElement();
    void streamStartDropsPendingRequest();
    void streamClosedEndsResumability();
    void featuresTellAvailability_data();
    void featuresTellAvailability();
    void bind2RequestAsksForResumption_data();
    void bind2RequestAsksForResumption();
    void bind2Bound();
    void sasl2InlineResume_data();
    void sasl2InlineResume();
    void sasl2Success();
};

void tst_LoquoC2sStreamManager::enableWritesResumeRequest()
{
    Fixture f;
    bool finished = false;
    f.manager.requestEnable().then(&f, [&finished] {
        finished = true;
    });
    // Comparing the whole list also proves that nothing else was written. The task must still be
    // open here, because it is the server's answer that finishes it.
    QCOMPARE(f.sent, QStringList{u"<enable xmlns=\"urn:xmpp:sm:3\" resume=\"true\"/>"_s});
    QVERIFY(!finished);
    QCOMPARE(f.receive(u"<enabled xmlns='urn:xmpp:sm:3' resume='true' id='abc'/>"_s), HandleElementResult::Finished);
    QVERIFY(finished);
    QVERIFY(f.manager.isStreamManagementEnabled());
    QVERIFY(!f.manager.isStreamResumed());
    // The manager's flag and the queue's flag are separate and have to change together; the queue
    // is the part that numbers and keeps stanzas.
    QVERIFY(f.queue.isStreamManagementEnabled());
    QCOMPARE(f.manager.smId(), u"abc"_s);
    QVERIFY(f.debug.contains(u"Stream management enabled"_s));
}

// Rows pair the attributes of an "enabled" answer with the address that must come out of it. An
// empty host with port 0 stands for no address.
void tst_LoquoC2sStreamManager::enabledAnswer_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("canResume");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // The brackets keep the colons of the address apart from the one before the port. The host
    // comes out without them: "[2001:db8::1]:5223" gives 2001:db8::1 and 5223.
    QTest::newRow("ipv6-in-brackets-with-port") << u"resume='true' id='x' location='[2001:db8::1]:5223'"_s << true
                                                << u"2001:db8::1"_s << 5223;
    QTest::newRow("host-without-port") << u"resume='true' id='x' location='sm.example.org'"_s << true
                                       << u"sm.example.org"_s << 5222;
    QTest::newRow("host-and-port") << u"resume='1' id='x' location='127.0.0.1:15222'"_s << true << u"127.0.0.1"_s
                                   << 15222;
    // Port 0 cannot be connected to, so it is treated like a missing port and becomes 5222.
    QTest::newRow("zero-port-means-default") << u"resume='true' id='x' location='sm.example.org:0'"_s << true
                                             << u"sm.example.org"_s << 5222;
    // The closing bracket is missing, so no address is taken. The session itself remains
    // resumable; only the hint where to reconnect is lost.
    QTest::newRow("location-does-not-parse") << u"resume='true' id='x' location='[::1'"_s << true << QString() << 0;
    QTest::newRow("no-location") << u"resume='true' id='x'"_s << true << QString() << 0;
    // Without the resume attribute the location is ignored, although it would parse.
    QTest::newRow("no-resume") << u"id='x' location='sm.example.org'"_s << false << QString() << 0;
}

void tst_LoquoC2sStreamManager::enabledAnswer()
{
    QFETCH(QString, attributes);
    QFETCH(bool, canResume);
    QFETCH(QString, host);
    QFETCH(int, port);

    Fixture f;
    f.enable(attributes);
    QCOMPARE(f.manager.canResume(), canResume);
    QCOMPARE(f.manager.resumeHost(), host);
    QCOMPARE(int(f.manager.resumePort()), port);
    QCOMPARE(f.manager.hasResumeAddress(), !host.isEmpty());
}

// The id belongs to one session and is replaced by each resumable answer here, while the address
// outlives an answer that names none. After the second answer the id is "two", with
// sm.example.org:5224 still from the first.
void tst_LoquoC2sStreamManager::secondEnabledWithoutLocationKeepsAddress()
{
    Fixture f;
    f.enable(u"resume='true' id='one' location='sm.example.org:5224'"_s);
    f.manager.onStreamStart();
    f.enable(u"resume='true' id='two'"_s);
    QCOMPARE(f.manager.smId(), u"two"_s);
    QCOMPARE(f.manager.resumeHost(), u"sm.example.org"_s);
    QCOMPARE(f.manager.resumePort(), quint16(5224));
}

// An answer without resume switches resumption off and its location is not read, so the address
// stays sm.example.org and does not become other.example.org.
void tst_LoquoC2sStreamManager::enabledWithoutResumeKeepsAddress()
{
    Fixture f;
    f.enable(u"resume='true' id='one' location='sm.example.org'"_s);
    f.manager.onStreamStart();
    f.enable(u"id='two' location='other.example.org'"_s);
    QVERIFY(!f.manager.canResume());
    QCOMPARE(f.manager.resumeHost(), u"sm.example.org"_s);
}

// Follows five stanzas through a lost connection. With h = 3 in the answer, m1 to m3 are completed
// as acknowledged, and m4 and m5 are written again with the numbers 4 and 5.
void tst_LoquoC2sStreamManager::resumedCompletesUpToH()
{
    Fixture f;
    f.enable();
    std::vector<std::shared_ptr<bool>> acknowledged;
    for (int i = 1; i <= 5; ++i)
        acknowledged.push_back(f.sendStanza(u"<message xmlns=\"jabber:client\" id=\"m%1\"/>"_s.arg(i)));

    // The connection drops; a new stream resumes the old session.
    f.queue.onSessionClosed();
    // The new stream starts with management off, but the id of the old session is kept, which is
    // what makes the following requestResume() possible.
    f.manager.onStreamStart();
    QVERIFY(!f.manager.isStreamManagementEnabled());
    // Drops the output of the first session, so that entry 0 is the resume request and the entries
    // from 1 on are what the resumption itself wrote.
    f.sent.clear();
    bool finished = false;
    f.manager.requestResume().then(&f, [&finished] {
        finished = true;
    });
    QCOMPARE(f.receive(u"<resumed xmlns='urn:xmpp:sm:3' h='3' previd='sm-1'/>"_s), HandleElementResult::Finished);
    QVERIFY(finished);
    // Index i holds stanza i + 1, so i < 3 covers m1 to m3. The other two must still be open,
    // since the server did not count them.
    for (int i = 0; i < 5; ++i)
        QVERIFY2(*acknowledged[i] == (i < 3), qPrintable(u"stanza %1"_s.arg(i + 1)));
    QVERIFY(f.manager.isStreamManagementEnabled());
    QVERIFY(f.manager.isStreamResumed());
    QVERIFY(f.debug.contains(u"Stream resumed"_s));
    // The resume request, then the two stanzas the server lacks, in order, then a request.
    QCOMPARE(f.sent.mid(1),
             (QStringList{u"<message xmlns=\"jabber:client\" id=\"m4\"/>"_s, u"<message xmlns=\"jabber:client\" id=\"m5\"/>"_s,
                          Request}));
    // Their numbers are kept: an acknowledgement of 5 completes both.
    QVERIFY(f.queue.handleStanza(xmlToDom(u"<a xmlns='urn:xmpp:sm:3' h='5'/>"_s)));
    QVERIFY(*acknowledged[3] && *acknowledged[4]);
}

// The h of a resume request is the number of stanzas received from the server, not sent to it.
// Four presences give h="4", and the count must survive both the closed session and the start of
// the new stream.
void tst_LoquoC2sStreamManager::resumeRequestCarriesCountAndId()
{
    Fixture f;
    f.enable(u"resume='true' id='some-long-sm-id'"_s);
    for (int i = 0; i < 4; ++i)
        f.queue.handleStanza(xmlToDom(u"<presence xmlns='jabber:client'/>"_s));
    f.queue.onSessionClosed();
    f.manager.onStreamStart();
    f.sent.clear();
    f.manager.requestResume();
    QCOMPARE(f.sent, QStringList{u"<resume xmlns=\"urn:xmpp:sm:3\" h=\"4\" previd=\"some-long-sm-id\"/>"_s});
}

// A refused resumption finishes the task just as an accepted one does, so callers must ask
// isStreamResumed() for the outcome. The handler is told once, which gives the owner of the
// session its chance to react.
void tst_LoquoC2sStreamManager::failedResumption()
{
    Fixture f;
    f.enable();
    int handlerCalls = 0;
    f.manager.setResumptionFailedHandler([&handlerCalls] {
        ++handlerCalls;
    });
    f.queue.onSessionClosed();
    f.manager.onStreamStart();
    bool finished = false;
    f.manager.requestResume().then(&f, [&finished] {
        finished = true;
    });
    QCOMPARE(f.receive(u"<failed xmlns='urn:xmpp:sm:3'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></failed>"_s),
             HandleElementResult::Finished);
    QVERIFY(finished);
    QCOMPARE(handlerCalls, 1);
    QVERIFY(!f.manager.isStreamManagementEnabled());
    QVERIFY(!f.manager.isStreamResumed());
    // Only a new "enabled" answer decides about resumption.
    QVERIFY(f.manager.canResume());
    QVERIFY(f.debug.contains(u"Stream resumption failed"_s));
    // A refused resumption is logged as a debug line, unlike a refused enable request, which gives
    // a warning.
    QVERIFY(f.warnings.warnings.isEmpty());
}

// The task finishes on refusal too, so its completion alone does not mean that stream management
// is on. Both flags must stay false, or the queue would wait for acknowledgements that do not
// come.
void tst_LoquoC2sStreamManager::failedEnable()
{
    Fixture f;
    bool finished = false;
    f.manager.requestEnable().then(&f, [&finished] {
        finished = true;
    });
    QCOMPARE(f.receive(u"<failed xmlns='urn:xmpp:sm:3'/>"_s), HandleElementResult::Finished);
    QVERIFY(finished);
    QVERIFY(!f.manager.isStreamManagementEnabled());
    QVERIFY(!f.queue.isStreamManagementEnabled());
    QCOMPARE(f.warnings.warnings, QStringList{u"Failed to enable stream management"_s});
}

// The pending column names the request made beforehand; an empty one means none. The rows cover a
// missing request, the answer to the other request, an ordinary stanza and a foreign namespace.
void tst_LoquoC2sStreamManager::unexpectedElement_data()
{
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("xml");

    QTest::newRow("nothing-pending") << QString() << u"<enabled xmlns='urn:xmpp:sm:3' id='x'/>"_s;
    QTest::newRow("resume-gets-enabled") << u"resume"_s << u"<enabled xmlns='urn:xmpp:sm:3' id='x'/>"_s;
    QTest::newRow("enable-gets-resumed") << u"enable"_s << u"<resumed xmlns='urn:xmpp:sm:3' h='0' previd='x'/>"_s;
    QTest::newRow("enable-gets-stanza") << u"enable"_s << u"<message xmlns='jabber:client'/>"_s;
    // The tag name fits, but the namespace is the one of version 2. Matching the name alone would
    // wrongly accept it.
    QTest::newRow("enable-gets-other-namespace") << u"enable"_s << u"<enabled xmlns='urn:xmpp:sm:2' id='x'/>"_s;
}

void tst_LoquoC2sStreamManager::unexpectedElement()
{
    QFETCH(QString, pending);
    QFETCH(QString, xml);

    Fixture f;
    bool finished = false;
    if (pending == u"resume") {
        f.manager.requestResume().then(&f, [&finished] {
            finished = true;
        });
    } else if (pending == u"enable") {
        f.manager.requestEnable().then(&f, [&finished] {
            finished = true;
        });
    }
    // A rejected element also drops the pending request without finishing its task, so the
    // continuation does not run.
    QCOMPARE(f.receive(xml), HandleElementResult::Rejected);
    QVERIFY(!finished);
    QVERIFY(!f.manager.isStreamManagementEnabled());
    // The request is gone: a proper answer after the rejection is not taken either.
    QCOMPARE(f.receive(u"<enabled xmlns='urn:xmpp:sm:3' id='x'/>"_s), HandleElementResult::Rejected);
}

// A request belongs to the stream it was written on. Once a new stream starts, an "enabled"
// element no longer has a request to answer, and the old task is left unfinished.
void tst_LoquoC2sStreamManager::streamStartDropsPendingRequest()
{
    Fixture f;
    bool finished = false;
    f.manager.requestEnable().then(&f, [&finished] {
        finished = true;
    });
    f.manager.onStreamStart();
    QCOMPARE(f.receive(u"<enabled xmlns='urn:xmpp:sm:3' id='x'/>"_s), HandleElementResult::Rejected);
    QVERIFY(!finished);
}

// Closing the stream for good ends the session, in contrast to a lost connection, after which
// canResume() holds so that the session can be picked up again.
void tst_LoquoC2sStreamManager::streamClosedEndsResumability()
{
    Fixture f;
    f.enable(u"resume='true' id='x' location='sm.example.org'"_s);
    QVERIFY(f.manager.canResume());
    f.manager.onStreamClosed();
    QVERIFY(!f.manager.canResume());
    // The id and the address stay for the record; without the flag they are not used.
    QCOMPARE(f.manager.smId(), u"x"_s);
    QCOMPARE(f.manager.resumeHost(), u"sm.example.org"_s);
}

// The mode travels as an int and is cast back in the test. A feature that the server requires
// counts as available, just like one it merely offers.
void tst_LoquoC2sStreamManager::featuresTellAvailability_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("available");

    QTest::newRow("not-offered") << int(LoquoStreamFeatures::NotOffered) << false;
    QTest::newRow("offered") << int(LoquoStreamFeatures::Offered) << true;
    QTest::newRow("required") << int(LoquoStreamFeatures::Required) << true;
}

void tst_LoquoC2sStreamManager::featuresTellAvailability()
{
    QFETCH(int, mode);
    QFETCH(bool, available);

    Fixture f;
    LoquoStreamFeatures features;
    features.setStreamManagementMode(LoquoStreamFeatures::Mode(mode));
    f.manager.onStreamFeatures(features);
    QCOMPARE(f.manager.isStreamManagementAvailable(), available);
}

void tst_LoquoC2sStreamManager::bind2RequestAsksForResumption_data()
{
    QTest::addColumn<std::vector<QString>>("inlineFeatures");
    QTest::addColumn<bool>("enableRequested");

    QTest::newRow("offered") << std::vector<QString>{u"urn:xmpp:carbons:2"_s, u"urn:xmpp:sm:3"_s} << true;
    QTest::newRow("not-offered") << std::vector<QString>{u"urn:xmpp:carbons:2"_s} << false;
    // The match is on the full namespace, so version 2 of the protocol does not count as an offer
    // of version 3.
    QTest::newRow("old-namespace") << std::vector<QString>{u"urn:xmpp:sm:2"_s} << false;
}

void tst_LoquoC2sStreamManager::bind2RequestAsksForResumption()
{
    QFETCH(std::vector<QString>, inlineFeatures);
    QFETCH(bool, enableRequested);

    Fixture f;
    Bind2Request request;
    f.manager.onBind2Request(request, inlineFeatures);
    QCOMPARE(request.smEnable.has_value(), enableRequested);
    if (enableRequested) {
        QVERIFY(request.smEnable->resume);
        QCOMPARE(request.smEnable->max, 0u);
    }
    // The manager only fills in the Bind 2 request; nothing may reach the socket from here, since
    // the element travels inside the request of the caller.
    QVERIFY(f.sent.isEmpty());
}

// With Bind 2 the answer arrives inside "bound", so there is no requestEnable() before it. The
// first half checks a new session that takes over a kept stanza, the second a refusal on a fresh
// fixture.
void tst_LoquoC2sStreamManager::bind2Bound()
{
    Fixture f;
    auto acknowledged = std::make_shared<bool>();
    {
        // A stanza kept from an earlier session is renumbered from 1 when Bind 2 enables.
        f.enable();
        acknowledged = f.sendStanza(u"<message xmlns=\"jabber:client\" id=\"kept\"/>"_s);
        f.queue.onSessionClosed();
        f.manager.onStreamStart();
    }
    const auto bound = Bind2Bound::fromDom(
        xmlToDom(u"<bound xmlns='urn:xmpp:bind:0'><enabled xmlns='urn:xmpp:sm:3' resume='true' id='new-id'/></bound>"_s));
    QVERIFY(bound);
    f.sent.clear();
    f.manager.onBind2Bound(*bound);
    QVERIFY(f.manager.isStreamManagementEnabled());
    QVERIFY(!f.manager.isStreamResumed());
    QCOMPARE(f.manager.smId(), u"new-id"_s);
    // The kept stanza is sent again on the new session and followed by an acknowledgement request.
    // As the only stanza of that session it has number 1, so h='1' completes it.
    QCOMPARE(f.sent, (QStringList{u"<message xmlns=\"jabber:client\" id=\"kept\"/>"_s, Request}));
    QVERIFY(f.queue.handleStanza(xmlToDom(u"<a xmlns='urn:xmpp:sm:3' h='1'/>"_s)));
    QVERIFY(*acknowledged);

    Fixture refused;
    const auto failed = Bind2Bound::fromDom(xmlToDom(u"<bound xmlns='urn:xmpp:bind:0'><failed xmlns='urn:xmpp:sm:3'/></bound>"_s));
    QVERIFY(failed);
    // A refusal inside "bound" gives the same warning as a refusal of a separate enable request.
    refused.manager.onBind2Bound(*failed);
    QVERIFY(!refused.manager.isStreamManagementEnabled());
    QCOMPARE(refused.warnings.warnings, QStringList{u"Failed to enable stream management"_s});
}

// A resume request needs three things: the server announces it, an earlier session can be resumed,
// and management is not already on for this stream. Each of the last three rows breaks exactly one
// of them.
void tst_LoquoC2sStreamManager::sasl2InlineResume_data()
{
    QTest::addColumn<bool>("featureAnnounces");
    QTest::addColumn<bool>("resumable");
    QTest::addColumn<bool>("enabledOnThisStream");
    QTest::addColumn<bool>("resumeSent");

    QTest::newRow("resumable") << true << true << false << true;
    QTest::newRow("not-announced") << false << true << false << false;
    QTest::newRow("nothing-to-resume") << true << false << false << false;
    QTest::newRow("already-enabled") << true << true << true << false;
}

void tst_LoquoC2sStreamManager::sasl2InlineResume()
{
    QFETCH(bool, featureAnnounces);
    QFETCH(bool, resumable);
    QFETCH(bool, enabledOnThisStream);
    QFETCH(bool, resumeSent);

    Fixture f;
    f.enable(resumable ? u"resume='true' id='prev'"_s : u"id='prev'"_s);
    // One received stanza makes the expected h equal to 1, so a count that was lost or never
    // started would show.
    f.queue.handleStanza(xmlToDom(u"<iq xmlns='jabber:client' type='result' id='1'/>"_s));
    // Skipping the restart leaves management enabled on the running stream, which is the state the
    // "already-enabled" row needs.
    if (!enabledOnThisStream) {
        f.queue.onSessionClosed();
        f.manager.onStreamStart();
    }
    Sasl2::StreamFeature feature;
    feature.streamResumptionAvailable = featureAnnounces;
    Sasl2::Authenticate request;
    f.manager.onSasl2Authenticate(request, feature);
    QCOMPARE(request.smResume.has_value(), resumeSent);
    if (resumeSent) {
        QCOMPARE(request.smResume->h, 1u);
        QCOMPARE(request.smResume->previd, u"prev"_s);
    }
}

// The outcome of an inline resumption arrives inside the SASL 2 success, without a requestResume()
// before it. With h='1' the single kept stanza counts as delivered; a "failed" child calls the
// resumption handler instead.
void tst_LoquoC2sStreamManager::sasl2Success()
{
    Fixture f;
    f.enable();
    auto acknowledged = f.sendStanza(u"<message xmlns=\"jabber:client\" id=\"one\"/>"_s);
    f.queue.onSessionClosed();
    f.manager.onStreamStart();

    auto resumed = Sasl2::Success::fromDom(
        xmlToDom(u"<success xmlns='urn:xmpp:sasl:2'><authorization-identifier>a@b/c</authorization-identifier>"
                 "<resumed xmlns='urn:xmpp:sm:3' h='1' previd='sm-1'/></success>"_s));
    QVERIFY(resumed && resumed->smResumed);
    f.manager.onSasl2Success(*resumed);
    QVERIFY(f.manager.isStreamResumed());
    QVERIFY(*acknowledged);

    // A second fixture, so that the resumed state of the first cannot hide a missing reset. It
    // never had a session, yet the failure is still reported.
    Fixture g;
    int handlerCalls = 0;
    g.manager.setResumptionFailedHandler([&handlerCalls] {
        ++handlerCalls;
    });
    auto failed = Sasl2::Success::fromDom(
        xmlToDom(u"<success xmlns='urn:xmpp:sasl:2'><authorization-identifier>a@b/c</authorization-identifier>"
                 "<failed xmlns='urn:xmpp:sm:3'/></success>"_s));
    QVERIFY(failed && failed->smFailed);
    g.manager.onSasl2Success(*failed);
    QVERIFY(!g.manager.isStreamResumed());
    QCOMPARE(handlerCalls, 1);
    QVERIFY(g.debug.contains(u"Stream resumption failed"_s));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(tst_LoquoC2sStreamManager)
#include "tst_loquoc2sstreammanager.moc"
