// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquobindiq.h"
#include "loquosessioniq.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using LoquoTest::parsedFromXml;
using LoquoTest::writtenXml;
using LoquoTest::xmlToDom;

// Compares the XML of bind and session requests with fixed strings and checks the values read back
// from such XML. The comparisons are textual, so attribute order, quotes and the absence of empty
// elements are part of what is tested. The tests share no state; the _data() slots feed the rows
// of the test with the same name.
class tst_LoquoBindIq : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void request_data();
    void request();
    void result();
    void roundTrip();
    void isBindIq_data();
    void isBindIq();
    void session();
};

void tst_LoquoBindIq::defaults()
{
    const LoquoBindIq iq;
    // A plain object is a "get"; bindAddressIq() is what makes it a "set", see request().
    QCOMPARE(iq.type(), LoquoIq::Type::Get);
    QVERIFY(iq.jid().isEmpty());
    QVERIFY(iq.resource().isEmpty());
    QVERIFY(iq.isXmppStanza());
}

void tst_LoquoBindIq::request_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("payload");

    // RFC 6120 section 7.6: server-generated and client-submitted resource.
    QTest::newRow("server-generated") << QString() << u"<bind xmlns=\"urn:ietf:params:xml:ns:xmpp-bind\"/>"_s;
    QTest::newRow("client-submitted")
        << u"balcony"_s << u"<bind xmlns=\"urn:ietf:params:xml:ns:xmpp-bind\"><resource>balcony</resource></bind>"_s;
}

void tst_LoquoBindIq::request()
{
    QFETCH(QString, resource);
    QFETCH(QString, payload);

    LoquoBindIq iq = LoquoBindIq::bindAddressIq(resource);
    // Replaces the generated id, which differs from call to call, so that the output can be
    // compared with a fixed string.
    iq.setId(u"tn281v37"_s);
    QCOMPARE(iq.type(), LoquoIq::Type::Set);
    QCOMPARE(writtenXml(iq), u"<iq id=\"tn281v37\" type=\"set\">"_s + payload + u"</iq>"_s);

    // Every request carries a fresh id.
    QVERIFY(!LoquoBindIq::bindAddressIq(resource).id().isEmpty());
    QVERIFY(LoquoBindIq::bindAddressIq(resource).id() != LoquoBindIq::bindAddressIq(resource).id());
}

void tst_LoquoBindIq::result()
{
    // RFC 6120 section 7.6.1
    const auto iq = parsedFromXml<LoquoBindIq>(
        u"<iq id='tn281v37' type='result'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
        "<jid>juliet@im.example.com/4db06f06-1ea4-11dc-aca3-000bcd821bfb</jid></bind></iq>"_s);
    QCOMPARE(iq.type(), LoquoIq::Type::Result);
    QCOMPARE(iq.id(), u"tn281v37"_s);
    QCOMPARE(iq.jid(), u"juliet@im.example.com/4db06f06-1ea4-11dc-aca3-000bcd821bfb"_s);
    // The result names the resource only inside the JID. It is not split off into resource(),
    // which reflects the "resource" element alone.
    QVERIFY(iq.resource().isEmpty());
}

void tst_LoquoBindIq::roundTrip()
{
    LoquoBindIq iq;
    iq.setType(LoquoIq::Type::Result);
    iq.setJid(u"juliet@im.example.com/balcony"_s);
    // Both fields are set together, so that the round trip would show one being lost or written in
    // place of the other.
    iq.setResource(u"balcony"_s);
    const auto read = parsedFromXml<LoquoBindIq>(writtenXml(iq));
    QCOMPARE(read.jid(), iq.jid());
    QCOMPARE(read.resource(), iq.resource());
    QCOMPARE(writtenXml(read), writtenXml(iq));

    // Reading assigns both fields, also when they are missing.
    LoquoBindIq reused = read;
    // Parsing into an object that already holds values must not leave the old JID and resource
    // behind.
    reused.parse(xmlToDom(u"<iq type='set'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></iq>"_s));
    QVERIFY(reused.jid().isEmpty());
    QVERIFY(reused.resource().isEmpty());
    // "reused" began as a copy of "read", so parsing into it must leave "read" as it was.
    QCOMPARE(read.jid(), iq.jid());
}

void tst_LoquoBindIq::isBindIq_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("isBind");

    QTest::newRow("bind") << u"<iq type='set'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></iq>"_s << true;
    // The first child decides: a bind element after another payload does not make this a bind
    // request.
    QTest::newRow("bind-second") << u"<iq type='set'><query xmlns='jabber:iq:roster'/>"
                                    "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></iq>"_s
                                 << false;
    // The element name alone is not enough. This is the Bind 2 namespace, which Bind2Request
    // reads.
    QTest::newRow("other-namespace") << u"<iq type='set'><bind xmlns='urn:xmpp:bind:0'/></iq>"_s << false;
}

void tst_LoquoBindIq::isBindIq()
{
    QFETCH(QString, xml);
    QFETCH(bool, isBind);
    QCOMPARE(LoquoBindIq::isBindIq(xmlToDom(xml)), isBind);
}

void tst_LoquoBindIq::session()
{
    // RFC 3921 section 3
    LoquoSessionIq iq(LoquoIq::Type::Set);
    iq.setId(u"sess_1"_s);
    iq.setTo(u"example.com"_s);
    QCOMPARE(writtenXml(iq), u"<iq id=\"sess_1\" to=\"example.com\" type=\"set\">"
                             "<session xmlns=\"urn:ietf:params:xml:ns:xmpp-session\"/></iq>"_s);
    QVERIFY(LoquoSessionIq::isSessionIq(xmlToDom(writtenXml(iq))));
    // The right element name in the bind namespace must be refused, so both name and namespace are
    // checked.
    QVERIFY(!LoquoSessionIq::isSessionIq(
        xmlToDom(u"<iq type='set'><session xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></iq>"_s)));
}

QTEST_GUILESS_MAIN(tst_LoquoBindIq)
#include "tst_loquobindiq.moc"
