// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquojinglemessageinitiationelement.h"

#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

using Jmi = LoquoJingleMessageInitiationElement;

// Checks how a Jingle message initiation element is recognised, parsed, filled through setters and
// written back as XML. Qt Test runs each private slot as a test, and a slot ending in _data first
// fills a table that the slot of the same name reads row by row. Tests share no state: each one
// builds its own element. Output is compared either as an exact string, which also fixes the order
// of attributes and children, or as a DOM tree, where quoting does not matter.
class tst_LoquoJingleMessageInitiationElement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void proposeExample();
    void retractWriteOrder();
    void isJingleMessageInitiationElement_data();
    void isJingleMessageInitiationElement();
    void parseByType_data();
    void parseByType();
    void roundTrip_data();
    void roundTrip();
    void writerIgnoresType();
    void unknownElementChangesNothing();
    void missingId();
    void noneIsNotWritten();
    void typeNames();
    void copiesAreIndependent();
};

void tst_LoquoJingleMessageInitiationElement::proposeExample()
{
    // Proposal of an audio call, as in the message initiation protocol's examples.
    const auto xml = QStringLiteral(
        "<propose xmlns='urn:xmpp:jingle-message:0' id='ca3cf894-5325-482f-a412-a6e9f832298d'>"
        "<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'/>"
        "</propose>");
    // The DOM is kept because it serves three times: for the recognition check, as input of
    // parse() and as the reference of the final comparison.
    const auto dom = LoquoTest::xmlToDom(xml);
    QVERIFY(Jmi::isJingleMessageInitiationElement(dom));

    Jmi element;
    element.parse(dom);
    QCOMPARE(element.type(), Jmi::Type::Propose);
    QCOMPARE(element.id(), u"ca3cf894-5325-482f-a412-a6e9f832298d"_s);
    // Checked before the arrows below dereference it: a failing QVERIFY returns from the test, so
    // an empty optional is not accessed.
    QVERIFY(element.description());
    QCOMPARE(element.description()->media(), u"audio"_s);
    QCOMPARE(element.description()->type(), u"urn:xmpp:jingle:apps:rtp:1"_s);
    QVERIFY(element.description()->payloadTypes().isEmpty());
    QVERIFY(!element.reason());
    QVERIFY(!element.containsTieBreak());

    QString difference;
    // The output is parsed again and compared as a tree, because the literal above uses single
    // quotes and a text comparison would fail on those alone.
    QVERIFY2(LoquoTest::isEquivalent(LoquoTest::xmlToDom(LoquoTest::writtenXml(element)), dom, &difference), qPrintable(difference));
}

void tst_LoquoJingleMessageInitiationElement::retractWriteOrder()
{
    LoquoJingleReason reason;
    reason.setType(LoquoJingleReason::Type::Cancel);
    // The text is set after the type but expected ahead of the cancel child, so the order of the
    // setter calls does not decide the order of the output.
    reason.setText(u"Retracted"_s);

    Jmi element;
    element.setType(Jmi::Type::Retract);
    element.setId(u"ca3cf894-5325-482f-a412-a6e9f832298d"_s);
    element.setReason(reason);
    element.setContainsTieBreak(true);

    // The exact string fixes the order: reason first, then tie-break. The tie-break has no xmlns
    // of its own and so inherits the namespace of the retract element.
    const auto expected = QStringLiteral(
        "<retract xmlns=\"urn:xmpp:jingle-message:0\" id=\"ca3cf894-5325-482f-a412-a6e9f832298d\">"
        "<reason xmlns=\"urn:xmpp:jingle:1\"><text>Retracted</text><cancel/></reason>"
        "<tie-break/>"
        "</retract>");
    QCOMPARE(LoquoTest::writtenXml(element), expected);

    // Feeding the same string back shows that the parser reads both children of a retract, the
    // reason and the tie-break.
    const auto parsed = LoquoTest::parsedFromXml<Jmi>(expected);
    QCOMPARE(parsed.type(), Jmi::Type::Retract);
    QVERIFY(parsed.containsTieBreak());
    QVERIFY(parsed.reason());
    QCOMPARE(parsed.reason()->type(), LoquoJingleReason::Type::Cancel);
    QCOMPARE(parsed.reason()->text(), u"Retracted"_s);
}

void tst_LoquoJingleMessageInitiationElement::isJingleMessageInitiationElement_data()
{
    // Columns have to be added before the first row, and QFETCH finds them by name at run time, so
    // a renamed column needs the same change in the test slot.
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("expected");

    QTest::newRow("proceed") << QStringLiteral("<proceed xmlns='urn:xmpp:jingle-message:0' id='a'/>") << true;
    QTest::newRow("finish") << QStringLiteral("<finish xmlns='urn:xmpp:jingle-message:0' id='a'/>") << true;
    // The id attribute has to be present but may be empty: this row is accepted, while the next
    // one, without the attribute, is refused.
    QTest::newRow("empty-id") << QStringLiteral("<ringing xmlns='urn:xmpp:jingle-message:0' id=''/>") << true;
    QTest::newRow("no-id") << QStringLiteral("<ringing xmlns='urn:xmpp:jingle-message:0'/>") << false;
    // Element names are matched with their case, so the capital letter alone is enough to refuse
    // an otherwise valid element.
    QTest::newRow("capitalised") << QStringLiteral("<Proceed xmlns='urn:xmpp:jingle-message:0' id='a'/>") << false;
    // Name and namespace both have to match. Here only the last digit of the namespace differs;
    // the row below has the right namespace but an unknown name.
    QTest::newRow("other-namespace") << QStringLiteral("<proceed xmlns='urn:xmpp:jingle-message:1' id='a'/>") << false;
    QTest::newRow("unknown-name") << QStringLiteral("<invite xmlns='urn:xmpp:jingle-message:0' id='a'/>") << false;
}

void tst_LoquoJingleMessageInitiationElement::isJingleMessageInitiationElement()
{
    QFETCH(QString, xml);
    QFETCH(bool, expected);
    // This check is stricter than parse(): the row without an id is refused here, whereas
    // missingId() shows that parse() still reads the type of such an element.
    QCOMPARE(Jmi::isJingleMessageInitiationElement(LoquoTest::xmlToDom(xml)), expected);
}

void tst_LoquoJingleMessageInitiationElement::parseByType_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<Jmi::Type>("type");
    QTest::addColumn<bool>("hasDescription");
    QTest::addColumn<bool>("hasReason");
    QTest::addColumn<bool>("containsTieBreak");
    QTest::addColumn<QString>("migratedTo");

    // Children are read only for the types they belong to.
    QTest::newRow("proceed-empty") << QStringLiteral("<proceed xmlns='urn:xmpp:jingle-message:0' id='a'/>")
                                   << Jmi::Type::Proceed << false << false << false << QString();
    // The same reason child is picked up in the reject row further down. Under ringing it is
    // skipped, so all three flags stay false.
    QTest::newRow("ringing-ignores-reason")
        << QStringLiteral("<ringing xmlns='urn:xmpp:jingle-message:0' id='a'><reason xmlns='urn:xmpp:jingle:1'><busy/></reason></ringing>")
        << Jmi::Type::Ringing << false << false << false << QString();
    QTest::newRow("propose-ignores-tie-break")
        << QStringLiteral("<propose xmlns='urn:xmpp:jingle-message:0' id='a'><tie-break/></propose>")
        << Jmi::Type::Propose << false << false << false << QString();
    // This description is one that a propose would take over, as proposeExample() shows, so its
    // absence here comes from the type and not from malformed content.
    QTest::newRow("proceed-ignores-description")
        << QStringLiteral("<proceed xmlns='urn:xmpp:jingle-message:0' id='a'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'/></proceed>")
        << Jmi::Type::Proceed << false << false << false << QString();
    QTest::newRow("reject-without-tie-break")
        << QStringLiteral("<reject xmlns='urn:xmpp:jingle-message:0' id='a'><reason xmlns='urn:xmpp:jingle:1'><busy/></reason></reject>")
        << Jmi::Type::Reject << false << true << false << QString();
    // The tie-break is recognised by its name alone, even in a foreign namespace. There is no
    // reason child, so the two flags are shown to be independent.
    QTest::newRow("reject-tie-break-any-namespace")
        << QStringLiteral("<reject xmlns='urn:xmpp:jingle-message:0' id='a'><tie-break xmlns='urn:example'/></reject>")
        << Jmi::Type::Reject << false << false << true << QString();
    QTest::newRow("finish-migrated")
        << QStringLiteral("<finish xmlns='urn:xmpp:jingle-message:0' id='a'><reason xmlns='urn:xmpp:jingle:1'><success/></reason><migrated to='b'/></finish>")
        << Jmi::Type::Finish << false << true << false << u"b"_s;
    // A migrated child without a target gives the same empty string as no migrated child, so
    // migratedTo() cannot tell the two cases apart.
    QTest::newRow("finish-migrated-without-to")
        << QStringLiteral("<finish xmlns='urn:xmpp:jingle-message:0' id='a'><migrated/></finish>")
        << Jmi::Type::Finish << false << false << false << QString();
    // A tie-break is read for reject and retract, but not for finish, although finish does take a
    // reason.
    QTest::newRow("finish-ignores-tie-break")
        << QStringLiteral("<finish xmlns='urn:xmpp:jingle-message:0' id='a'><tie-break/></finish>")
        << Jmi::Type::Finish << false << false << false << QString();
}

void tst_LoquoJingleMessageInitiationElement::parseByType()
{
    QFETCH(QString, xml);
    QFETCH(Jmi::Type, type);
    QFETCH(bool, hasDescription);
    QFETCH(bool, hasReason);
    QFETCH(bool, containsTieBreak);
    QFETCH(QString, migratedTo);

    const auto element = LoquoTest::parsedFromXml<Jmi>(xml);
    QCOMPARE(element.type(), type);
    // Every row uses the id a, which is why it is compared here and has no column. A new row has
    // to use the same id.
    QCOMPARE(element.id(), u"a"_s);
    QCOMPARE(element.description().has_value(), hasDescription);
    QCOMPARE(element.reason().has_value(), hasReason);
    QCOMPARE(element.containsTieBreak(), containsTieBreak);
    // QString treats null and empty strings as equal, so rows that expect QString() pass with
    // either.
    QCOMPARE(element.migratedTo(), migratedTo);
}

void tst_LoquoJingleMessageInitiationElement::roundTrip_data()
{
    QTest::addColumn<QString>("xml");

    // The rows have to be spelled exactly as the writer does it, with double quotes, its attribute
    // order and no whitespace between elements. An equivalent but differently spelled row would
    // fail.
    QTest::newRow("proceed") << QStringLiteral("<proceed xmlns=\"urn:xmpp:jingle-message:0\" id=\"a\"/>");
    QTest::newRow("ringing") << QStringLiteral("<ringing xmlns=\"urn:xmpp:jingle-message:0\" id=\"a\"/>");
    QTest::newRow("propose-with-payload")
        << QStringLiteral("<propose xmlns=\"urn:xmpp:jingle-message:0\" id=\"a\">"
                             "<description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"video\">"
                             "<payload-type id=\"96\" name=\"VP8\" clockrate=\"90000\"/>"
                             "</description></propose>");
    QTest::newRow("reject-busy-tie-break")
        << QStringLiteral("<reject xmlns=\"urn:xmpp:jingle-message:0\" id=\"a\">"
                             "<reason xmlns=\"urn:xmpp:jingle:1\"><busy/></reason><tie-break/></reject>");
    QTest::newRow("finish-migrated")
        << QStringLiteral("<finish xmlns=\"urn:xmpp:jingle-message:0\" id=\"a\">"
                             "<reason xmlns=\"urn:xmpp:jingle:1\"><success/></reason><migrated to=\"b\"/></finish>");
}

void tst_LoquoJingleMessageInitiationElement::roundTrip()
{
    QFETCH(QString, xml);
    // The input is its own expected value, so a child the parser drops or the writer moves shows
    // up as a difference.
    QCOMPARE(LoquoTest::writtenXml(LoquoTest::parsedFromXml<Jmi>(xml)), xml);
}

void tst_LoquoJingleMessageInitiationElement::writerIgnoresType()
{
    LoquoJingleReason reason;
    reason.setType(LoquoJingleReason::Type::Decline);

    Jmi element;
    element.setType(Jmi::Type::Propose);
    element.setId(u"a"_s);
    // The parser filters children by type, but the writer is expected to emit a reason that was
    // set, even on a propose.
    element.setReason(reason);
    QCOMPARE(LoquoTest::writtenXml(element),
             QStringLiteral("<propose xmlns=\"urn:xmpp:jingle-message:0\" id=\"a\"><reason xmlns=\"urn:xmpp:jingle:1\"><decline/></reason></propose>"));
}

void tst_LoquoJingleMessageInitiationElement::unknownElementChangesNothing()
{
    Jmi element;
    // Values that differ from the defaults are set first, so that a parse() which resets the
    // element before looking at the name would be noticed.
    element.setId(u"kept"_s);
    element.setContainsTieBreak(true);
    // The namespace is right and only the name is unknown. The id has to stay at kept and not
    // become other, so nothing may be read before the name is accepted.
    element.parse(LoquoTest::xmlToDom(QStringLiteral("<invite xmlns='urn:xmpp:jingle-message:0' id='other'><tie-break/></invite>")));
    QCOMPARE(element.type(), Jmi::Type::None);
    QCOMPARE(element.id(), u"kept"_s);
    QVERIFY(element.containsTieBreak());
}

void tst_LoquoJingleMessageInitiationElement::missingId()
{
    const auto element = LoquoTest::parsedFromXml<Jmi>(QStringLiteral("<proceed xmlns='urn:xmpp:jingle-message:0'/>"));
    QCOMPARE(element.type(), Jmi::Type::Proceed);
    QVERIFY(element.id().isEmpty());
    // An empty id is left out instead of being written as an empty attribute, so this output would
    // not pass isJingleMessageInitiationElement().
    QCOMPARE(LoquoTest::writtenXml(element), QStringLiteral("<proceed xmlns=\"urn:xmpp:jingle-message:0\"/>"));
}

void tst_LoquoJingleMessageInitiationElement::noneIsNotWritten()
{
    // Without a type the element has no name.
    Jmi element;
    // The id and the tie-break are set to show that content does not matter: with the type still
    // None the whole output stays empty.
    element.setId(u"a"_s);
    element.setContainsTieBreak(true);
    QVERIFY(LoquoTest::writtenXml(element).isEmpty());
}

void tst_LoquoJingleMessageInitiationElement::typeNames()
{
    // None is missing from this list because it has no name to look up. A new type needs an entry
    // here to be covered in both directions.
    const QList<std::pair<Jmi::Type, QString>> names = {
        {Jmi::Type::Propose, u"propose"_s}, {Jmi::Type::Ringing, u"ringing"_s}, {Jmi::Type::Proceed, u"proceed"_s},
        {Jmi::Type::Reject, u"reject"_s},   {Jmi::Type::Retract, u"retract"_s}, {Jmi::Type::Finish, u"finish"_s},
    };
    for (const auto &[type, name] : names) {
        QCOMPARE(Jmi::jmiElementTypeToString(type), name);
        QCOMPARE(Jmi::stringToJmiElementType(name), std::optional(type));
    }
    QVERIFY(Jmi::jmiElementTypeToString(Jmi::Type::None).isEmpty());
    // A number cast to the enum, here 42, has to give an empty string just as None does.
    QVERIFY(Jmi::jmiElementTypeToString(Jmi::Type(42)).isEmpty());
    // The empty name gives no value instead of None, so the two conversions are not inverse for
    // None.
    QCOMPARE(Jmi::stringToJmiElementType(QString()), std::nullopt);
    QCOMPARE(Jmi::stringToJmiElementType(u"Propose"_s), std::nullopt);
}

void tst_LoquoJingleMessageInitiationElement::copiesAreIndependent()
{
    Jmi original;
    original.setType(Jmi::Type::Finish);
    original.setMigratedTo(u"b"_s);

    // The copy is taken between two rounds of changes: the original goes on to reject and c, while
    // the copy has to stay at finish and b.
    const Jmi copy = original;
    original.setMigratedTo(u"c"_s);
    original.setType(Jmi::Type::Reject);
    QCOMPARE(copy.type(), Jmi::Type::Finish);
    QCOMPARE(copy.migratedTo(), u"b"_s);

    // The move takes over the later value c. The original is not read after this line, since its
    // content is no longer something to rely on.
    Jmi moved = std::move(original);
    QCOMPARE(moved.migratedTo(), u"c"_s);
}

// Creates a QCoreApplication, so the test runs without a display. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_LoquoJingleMessageInitiationElement)
#include "tst_loquojinglemessageinitiationelement.moc"
