// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosasl_p.h"
#include "loquostreamfeatures.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::writtenXml;
using LoquoTest::xmlToDom;

using Mode = LoquoStreamFeatures::Mode;
using Modes = QList<Mode>;

namespace {


// The features element of a stream: the "stream" prefix is declared by the stream header.
QDomElement featuresElement(const QString &children)
{
    // The children are pasted in as raw text, so they have to declare their own namespaces. An
    // empty string gives a features element without children.
    return xmlToDom(u"<stream:features xmlns:stream='http://etherx.jabber.org/streams'>"_s + children
                    + u"</stream:features>"_s);
}

// Starts from a new object, because parse() adds to the lists already there instead of replacing
// them, as parseTwiceAppends() shows.
LoquoStreamFeatures parsed(const QDomElement &element)
{
    LoquoStreamFeatures features;
    features.parse(element);
    return features;
}

// Bind, session, auth, starttls, sm, csi, register.
Modes modesOf(const LoquoStreamFeatures &features)
{
    return { features.bindMode(),
             features.sessionMode(),
             features.nonSaslAuthMode(),
             features.tlsMode(),
             features.streamManagementMode(),
             features.clientStateIndicationMode(),
             features.registerMode() };
}

// The count has to equal the number of getters in modesOf(): a shorter list would never compare
// equal, and with() could index past its end.
const Modes nothingOffered(7, LoquoStreamFeatures::NotOffered);

// Takes the list by value, so the shared nothingOffered stays unchanged. The index has to lie
// within the list: with(nothingOffered, Sm, Offered) gives Offered at index 4 and NotOffered at
// the other six.
Modes with(Modes modes, int index, Mode mode)
{
    modes[index] = mode;
    return modes;
}

// The values are positions in the list that modesOf() returns, from Bind at 0 to Register at 6.
// Both orders have to change together, or rows would check the wrong feature.
enum { Bind, Session, Auth, StartTls, Sm, Csi, Register };

} // namespace

// Feeds features elements through parse() and looks at the result by way of the getters, the
// written XML, or both. The data-driven slots cover single features and their combinations; the
// others cover the SASL 2 offer in detail, recognition of the element, repeated parsing and value
// semantics.
class tst_LoquoStreamFeatures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void write_data();
    void write();
    void sasl2Offers();
    void isStreamFeatures();
    void parseTwiceAppends();
    void copies();
};

// Each row gives the children of a features element, the seven modes in the order of modesOf(),
// the classic SASL mechanisms in document order, and whether a SASL 2 offer is expected.
void tst_LoquoStreamFeatures::parse_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<Modes>("modes");
    QTest::addColumn<QStringList>("mechanisms");
    QTest::addColumn<bool>("sasl2");

    // RFC 6120 section 9: the features of each stream of a client login.
    QTest::newRow("rfc6120-starttls-required")
        << u"<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"_s
        << with(nothingOffered, StartTls, LoquoStreamFeatures::Required) << QStringList() << false;
    // Mechanisms have no mode of their own, so all seven stay NotOffered and only the list is
    // filled.
    QTest::newRow("rfc6120-sasl")
        << u"<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>SCRAM-SHA-1-PLUS</mechanism>"
           "<mechanism>SCRAM-SHA-1</mechanism><mechanism>PLAIN</mechanism></mechanisms>"_s
        << nothingOffered << QStringList { u"SCRAM-SHA-1-PLUS"_s, u"SCRAM-SHA-1"_s, u"PLAIN"_s } << false;
    QTest::newRow("rfc6120-bind") << u"<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"_s
                                  << with(nothingOffered, Bind, LoquoStreamFeatures::Offered) << QStringList() << false;
    // A required child turns the bind mode into Required, while the optional child of session
    // leaves it at plain Offered. StartTls, at index 3, is absent from the input and so is the one
    // NotOffered entry.
    QTest::newRow("everything-after-login")
        << u"<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><required/></bind>"
           "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'><optional/></session>"
           "<sm xmlns='urn:xmpp:sm:3'/><csi xmlns='urn:xmpp:csi:0'/>"
           "<register xmlns='http://jabber.org/features/iq-register'/>"
           "<auth xmlns='http://jabber.org/features/iq-auth'/>"_s
        << Modes { LoquoStreamFeatures::Required, LoquoStreamFeatures::Offered, LoquoStreamFeatures::Offered,
                   LoquoStreamFeatures::NotOffered, LoquoStreamFeatures::Offered, LoquoStreamFeatures::Offered,
                   LoquoStreamFeatures::Offered }
        << QStringList() << false;
    // Only a child named required raises the mode; with another child the feature still counts as
    // Offered.
    QTest::newRow("starttls-other-child") << u"<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><optional/></starttls>"_s
                                          << with(nothingOffered, StartTls, LoquoStreamFeatures::Offered) << QStringList()
                                          << false;
    QTest::newRow("starttls-wrong-namespace") << u"<starttls xmlns='urn:xmpp:tls'><required/></starttls>"_s << nothingOffered
                                              << QStringList() << false;
    // The required child is matched by its name alone: its foreign namespace does not lower the
    // mode to Offered.
    QTest::newRow("required-in-other-namespace")
        << u"<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required xmlns='urn:other'/></starttls>"_s
        << with(nothingOffered, StartTls, LoquoStreamFeatures::Required) << QStringList() << false;
    // The version at the end of the namespace is part of the match, so an element of sm:2 does not
    // count as an offer of sm:3.
    QTest::newRow("sm-old-namespace") << u"<sm xmlns='urn:xmpp:sm:2'/>"_s << nothingOffered << QStringList() << false;
    // The first mechanism sits directly below the features element and has to be skipped, although
    // its name and namespace fit. Only children of mechanisms are collected.
    QTest::newRow("mechanism-outside-mechanisms")
        << u"<mechanism xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>PLAIN</mechanism>"
           "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>SCRAM-SHA-1</mechanism></mechanisms>"_s
        << nothingOffered << QStringList { u"SCRAM-SHA-1"_s } << false;
    // XEP-0388, with Bind 2 (XEP-0386) and FAST (XEP-0484) inline, next to SASL.
    QTest::newRow("xep0388-sasl2")
        << u"<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>SCRAM-SHA-1</mechanism></mechanisms>"
           "<authentication xmlns='urn:xmpp:sasl:2'><mechanism>SCRAM-SHA-1</mechanism><mechanism>SCRAM-SHA-1-PLUS</mechanism>"
           "<inline><sm xmlns='urn:xmpp:sm:3'/><bind xmlns='urn:xmpp:bind:0'><inline><feature var='urn:xmpp:carbons:2'/>"
           "<feature var='urn:xmpp:csi:0'/><feature var='urn:xmpp:sm:3'/></inline></bind>"
           "<fast xmlns='urn:xmpp:fast:0'><mechanism>HT-SHA-256-NONE</mechanism></fast></inline></authentication>"
           "<sm xmlns='urn:xmpp:sm:3'/>"_s
        << with(nothingOffered, Sm, LoquoStreamFeatures::Offered) << QStringList { u"SCRAM-SHA-1"_s } << true;
}

// Checks the getters after one parse, then writes the features, parses the text again and expects
// the same answers. A value that is read but not written, or the reverse, shows up in the second
// half.
void tst_LoquoStreamFeatures::parse()
{
    QFETCH(QString, children);
    QFETCH(Modes, modes);
    QFETCH(QStringList, mechanisms);
    QFETCH(bool, sasl2);

    const auto features = parsed(featuresElement(children));
    QCOMPARE(modesOf(features), modes);
    QCOMPARE(features.authMechanisms(), mechanisms);
    QCOMPARE(features.sasl2Feature().has_value(), sasl2);

    // Written and read again, the features stay the same.
    const auto written = writtenXml(features);
    // The writer uses the stream prefix without declaring it, so the text can't be parsed alone
    // with its namespace. The wrapper declares the prefix as a stream header would, and
    // firstChildElement() takes the features element out of it again.
    const auto reread = parsed(xmlToDom(u"<stream:stream xmlns:stream='http://etherx.jabber.org/streams'>"_s + written
                                        + u"</stream:stream>"_s)
                                   .firstChildElement());
    QCOMPARE(modesOf(reread), modes);
    QCOMPARE(reread.authMechanisms(), mechanisms);
    QCOMPARE(reread.sasl2Feature().has_value(), sasl2);
    // The optional is empty in the other rows and must not be dereferenced there. Comparing the
    // written form covers the nested offers in one step.
    if (sasl2)
        QCOMPARE(writtenXml(*reread.sasl2Feature()), writtenXml(*features.sasl2Feature()));
}

// The input holds the children to parse and the output is the exact text expected from the writer,
// including the order of elements and the double quotes.
void tst_LoquoStreamFeatures::write_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");

    // The outer element is written even when there is nothing to put in it.
    QTest::newRow("nothing") << QString() << u"<stream:features/>"_s;
    // Required is written as a required child. Plain Offered gives an empty element, as for bind
    // in the row "all".
    QTest::newRow("bind-required") << u"<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><required/></bind>"_s
                                   << u"<stream:features><bind xmlns=\"urn:ietf:params:xml:ns:xmpp-bind\"><required/></bind>"
                                      "</stream:features>"_s;
    // Children are written in a fixed order, whatever the order they came in.
    QTest::newRow("all")
        << u"<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism></mechanisms>"
           "<ver xmlns='urn:xmpp:features:rosterver'/><sub xmlns='urn:xmpp:features:pre-approval'><x/></sub>"
           "<compression xmlns='http://jabber.org/features/compress'><method>zlib</method><method>lzw</method></compression>"
           "<register xmlns='http://jabber.org/features/iq-register'/><csi xmlns='urn:xmpp:csi:0'/>"
           "<sm xmlns='urn:xmpp:sm:3'><required/></sm><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"
           "<auth xmlns='http://jabber.org/features/iq-auth'/><session xmlns='urn:ietf:params:xml:ns:xmpp-session'/>"
           "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"
           "<authentication xmlns='urn:xmpp:sasl:2'><mechanism>SCRAM-SHA-256</mechanism></authentication>"_s
        << u"<stream:features><bind xmlns=\"urn:ietf:params:xml:ns:xmpp-bind\"/>"
           "<session xmlns=\"urn:ietf:params:xml:ns:xmpp-session\"/><auth xmlns=\"http://jabber.org/features/iq-auth\"/>"
           "<starttls xmlns=\"urn:ietf:params:xml:ns:xmpp-tls\"/><sm xmlns=\"urn:xmpp:sm:3\"><required/></sm>"
           "<csi xmlns=\"urn:xmpp:csi:0\"/><register xmlns=\"http://jabber.org/features/iq-register\"/>"
           "<sub xmlns=\"urn:xmpp:features:pre-approval\"/><ver xmlns=\"urn:xmpp:features:rosterver\"/>"
           "<compression xmlns=\"http://jabber.org/features/compress\"><method>zlib</method><method>lzw</method></compression>"
           "<mechanisms xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\"><mechanism>PLAIN</mechanism></mechanisms>"
           "<authentication xmlns=\"urn:xmpp:sasl:2\"><mechanism>SCRAM-SHA-256</mechanism></authentication>"
           "</stream:features>"_s;
    // An element without entries leaves its list empty, and an empty list is not written. Such
    // input therefore disappears instead of coming back as an empty element.
    QTest::newRow("empty-lists") << u"<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"
                                    "<compression xmlns='http://jabber.org/features/compress'/>"_s
                                 << u"<stream:features/>"_s;
}

// The input goes through parse() first, so only what the object stores can reach the output. In
// the row "all" the x child of sub is lost, because just the presence of sub is kept.
void tst_LoquoStreamFeatures::write()
{
    QFETCH(QString, input);
    QFETCH(QString, output);

    const auto features = parsed(featuresElement(input));
    QCOMPARE(writtenXml(features), output);
}

// Looks into the parsed SASL 2 offer field by field, which parse() does not do, and then builds an
// offer with the setters to check the writing side without any parsing.
void tst_LoquoStreamFeatures::sasl2Offers()
{
    const auto features = parsed(featuresElement(
        u"<authentication xmlns='urn:xmpp:sasl:2'><mechanism>SCRAM-SHA-1</mechanism><mechanism>PLAIN</mechanism>"
        "<inline><sm xmlns='urn:xmpp:sm:3'/><bind xmlns='urn:xmpp:bind:0'><inline><feature var='urn:xmpp:carbons:2'/>"
        "</inline></bind><fast xmlns='urn:xmpp:fast:0' tls-0rtt='true'><mechanism>HT-SHA-256-NONE</mechanism></fast>"
        "</inline></authentication>"_s));
    const auto &offer = features.sasl2Feature();
    // A failed QVERIFY leaves the slot, so the dereferences below are reached only when there is
    // an offer. The checks of bind2Feature and fast guard the lines after them in the same way.
    QVERIFY(offer);
    // The extra parentheses are needed because the preprocessor would split the macro argument at
    // the comma inside the braces.
    QCOMPARE(offer->mechanisms, (QList<QString> { u"SCRAM-SHA-1"_s, u"PLAIN"_s }));
    QVERIFY(offer->streamResumptionAvailable);
    QVERIFY(offer->bind2Feature);
    QCOMPARE(offer->bind2Feature->features, std::vector<QString> { u"urn:xmpp:carbons:2"_s });
    QVERIFY(offer->fast);
    QCOMPARE(offer->fast->mechanisms, std::vector<QString> { u"HT-SHA-256-NONE"_s });
    QVERIFY(offer->fast->tls0rtt);
    // SASL 2 mechanisms stay in the offer and are not mixed into the classic list, which is filled
    // from the mechanisms element only.
    QVERIFY(features.authMechanisms().isEmpty());

    // The server sets the offer and writes it.
    LoquoStreamFeatures server;
    Sasl2::StreamFeature sasl2;
    sasl2.mechanisms = { u"PLAIN"_s };
    sasl2.streamResumptionAvailable = true;
    server.setSasl2Feature(sasl2);
    // This is separate from streamResumptionAvailable: the mode writes sm as a child of the
    // features, the flag writes it inside inline. With both set, sm appears twice in the output.
    server.setStreamManagementMode(LoquoStreamFeatures::Offered);
    QCOMPARE(writtenXml(server),
             u"<stream:features><sm xmlns=\"urn:xmpp:sm:3\"/><authentication xmlns=\"urn:xmpp:sasl:2\">"
             "<mechanism>PLAIN</mechanism><inline><sm xmlns=\"urn:xmpp:sm:3\"/></inline></authentication>"
             "</stream:features>"_s);
}

void tst_LoquoStreamFeatures::isStreamFeatures()
{
    // No child is needed: the name and namespace of the element are enough.
    QVERIFY(LoquoStreamFeatures::isStreamFeatures(featuresElement(QString())));
    // The two rejected elements each miss one half of the match: this one has the right name in
    // another namespace, the next has the right namespace with another name.
    QVERIFY(!LoquoStreamFeatures::isStreamFeatures(xmlToDom(u"<features xmlns='jabber:client'/>"_s)));
    QVERIFY(!LoquoStreamFeatures::isStreamFeatures(
        xmlToDom(u"<stream:error xmlns:stream='http://etherx.jabber.org/streams'/>"_s)));
}

// Pins down that parse() merges into the object. Code that wants the features of one element only
// has to parse into a new object.
void tst_LoquoStreamFeatures::parseTwiceAppends()
{
    const auto element = featuresElement(
        u"<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism></mechanisms>"
        "<sub xmlns='urn:xmpp:features:pre-approval'/>"_s);
    LoquoStreamFeatures features;
    features.parse(element);
    features.parse(element);
    // Entries are appended without removing duplicates, so one PLAIN parsed twice gives two.
    QCOMPARE(features.authMechanisms(), (QList<QString> { u"PLAIN"_s, u"PLAIN"_s }));
    QVERIFY(features.preApprovedSubscriptionsSupported());
    QVERIFY(!features.rosterVersioningSupported());
}

// Checks the default values first, then that a copy and its source can be changed independently,
// and last that moving and assigning carry the values over.
void tst_LoquoStreamFeatures::copies()
{
    LoquoStreamFeatures features;
    QCOMPARE(modesOf(features), nothingOffered);
    QVERIFY(!features.sasl2Feature());

    features.setTlsMode(LoquoStreamFeatures::Required);
    features.setAuthMechanisms({ u"SCRAM-SHA-1"_s });
    // The copy changes a mode and a list that were set before copying, and a mode that was not.
    // The original is then read for all three, so a setter that wrote into storage common to both
    // objects would fail here.
    auto copy = features;
    copy.setTlsMode(LoquoStreamFeatures::Offered);
    copy.setAuthMechanisms({});
    copy.setRegisterMode(LoquoStreamFeatures::Offered);
    QCOMPARE(features.tlsMode(), LoquoStreamFeatures::Required);
    QCOMPARE(features.authMechanisms(), QList<QString> { u"SCRAM-SHA-1"_s });
    QCOMPARE(features.registerMode(), LoquoStreamFeatures::NotOffered);
    QCOMPARE(copy.tlsMode(), LoquoStreamFeatures::Offered);

    auto moved = std::move(copy);
    QCOMPARE(moved.registerMode(), LoquoStreamFeatures::Offered);
    // After the move, copy is not read again until this assignment has given it a new value.
    copy = features;
    QCOMPARE(copy.tlsMode(), LoquoStreamFeatures::Required);
}

QTEST_GUILESS_MAIN(tst_LoquoStreamFeatures)
#include "tst_loquostreamfeatures.moc"
