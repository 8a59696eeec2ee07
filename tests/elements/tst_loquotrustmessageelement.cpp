// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquotrustmessageelement.h"
#include "xmltesting.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

using KeyIds = QList<QByteArray>;

// Checks how trust messages (XEP-0434) and their key owners are read from XML, held as values and
// written back. Texts are turned into DOM elements, parsed into the classes under test and
// compared through their getters or through the XML they write. Reading is more tolerant than
// writing: mixed order, missing attributes and loosely formatted Base64 are accepted, while the
// output has one fixed form. The data-driven slots take their input from the slot of the same name
// ending in _data, which QtTest runs first.
class tst_LoquoTrustMessageElement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trustMessage();
    void keyOwner_data();
    void keyOwner();
    void written_data();
    void written();
    void setJidStoresBareJid();
    void elementTests_data();
    void elementTests();
    void copies();
};

void tst_LoquoTrustMessageElement::trustMessage()
{
    // In the form of the XEP-0434 example, with key ids in Base64 as OMEMO 2 sends them.
    const auto xml =
        u"<trust-message xmlns=\"urn:xmpp:tm:1\" usage=\"urn:xmpp:atm:1\" encryption=\"urn:xmpp:omemo:2\">"
        "<key-owner jid=\"alice@example.org\"><trust>aFABnX7Q/rbTgjBySYzrT2FsYCVYb49mbca5yB734KQ=</trust>"
        "<trust>IhpPjiKLchgrAG5cpSfTvdzPjZ5v6vTOluHEUehkgCA=</trust></key-owner>"
        "<key-owner jid=\"bob@example.com\"><trust>YjVI04NcbTPvXLaA95RO84HPcSvyOgEZ2r5cTyUs0C8=</trust>"
        "<distrust>tCP1CI3pqSTVGxWBcj2FDHzGfQpP5rJnw9Z/8j4tREQ=</distrust></key-owner>"
        "</trust-message>"_s;

    LoquoTrustMessageElement element;
    // The element test is static and takes the DOM, so a caller can check the type before parsing.
    QVERIFY(LoquoTrustMessageElement::isTrustMessageElement(xmlToDom(xml)));
    element.parse(xmlToDom(xml));
    QCOMPARE(element.usage(), u"urn:xmpp:atm:1"_s);
    QCOMPARE(element.encryption(), u"urn:xmpp:omemo:2"_s);

    const auto owners = element.keyOwners();
    QCOMPARE(owners.size(), 2);
    QCOMPARE(owners[0].jid(), u"alice@example.org"_s);
    // Getters return the decoded key ids, not the Base64 text. Each id here has 44 characters with
    // one padding sign, which makes 32 bytes.
    QCOMPARE(owners[0].trustedKeys(),
             KeyIds({QByteArray::fromBase64("aFABnX7Q/rbTgjBySYzrT2FsYCVYb49mbca5yB734KQ="),
                     QByteArray::fromBase64("IhpPjiKLchgrAG5cpSfTvdzPjZ5v6vTOluHEUehkgCA=")}));
    QVERIFY(owners[0].distrustedKeys().isEmpty());
    QCOMPARE(owners[1].distrustedKeys(), KeyIds({QByteArray::fromBase64("tCP1CI3pqSTVGxWBcj2FDHzGfQpP5rJnw9Z/8j4tREQ=")}));

    // The comparison is exact, so attribute order, double quotes and the padded Base64 form are
    // all fixed by it. The input is laid out the way the writer does it.
    QCOMPARE(writtenXml(element), xml);
}

void tst_LoquoTrustMessageElement::keyOwner_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("jid");
    QTest::addColumn<KeyIds>("trusted");
    QTest::addColumn<KeyIds>("distrusted");

    // Trust and distrust elements may alternate. Each list keeps its own document order: AQ== and
    // Aw== become bytes 1 and 3, Ag== and BA== become 2 and 4.
    QTest::newRow("alternating")
        << u"<key-owner xmlns='urn:xmpp:tm:1' jid='a@b'><trust>AQ==</trust><distrust>Ag==</distrust><trust>Aw==</trust><distrust>BA==</distrust></key-owner>"_s
        << u"a@b"_s << KeyIds({"\x01"_ba, "\x03"_ba}) << KeyIds({"\x02"_ba, "\x04"_ba});
    // The JID attribute is kept as sent.
    QTest::newRow("full-jid") << u"<key-owner xmlns='urn:xmpp:tm:1' jid='a@b/phone'/>"_s << u"a@b/phone"_s << KeyIds()
                              << KeyIds();
    // The namespace of a trust child is not looked at, and characters outside the Base64 alphabet
    // are skipped, so "A Q = =" reads as AQ== and gives byte 1.
    QTest::newRow("any-namespace-and-lenient")
        << u"<key-owner xmlns='urn:xmpp:tm:1' jid='a@b'><trust xmlns='urn:other'>A Q = =</trust></key-owner>"_s << u"a@b"_s
        << KeyIds({"\x01"_ba}) << KeyIds();
}

void tst_LoquoTrustMessageElement::keyOwner()
{
    QFETCH(QString, xml);
    QFETCH(QString, jid);
    QFETCH(KeyIds, trusted);
    QFETCH(KeyIds, distrusted);

    const auto owner = parsedFromXml<LoquoTrustMessageKeyOwner>(xml);
    QCOMPARE(owner.jid(), jid);
    QCOMPARE(owner.trustedKeys(), trusted);
    QCOMPARE(owner.distrustedKeys(), distrusted);
}

void tst_LoquoTrustMessageElement::written_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("written");

    // All trust elements come before all distrust elements.
    QTest::newRow("alternating")
        << u"<trust-message xmlns='urn:xmpp:tm:1'><key-owner jid='a@b'><trust>AQ==</trust><distrust>Ag==</distrust><trust>Aw==</trust></key-owner></trust-message>"_s
        << u"<trust-message xmlns=\"urn:xmpp:tm:1\" usage=\"\" encryption=\"\"><key-owner jid=\"a@b\"><trust>AQ==</trust><trust>Aw==</trust><distrust>Ag==</distrust></key-owner></trust-message>"_s;
    // Key owners are matched with their namespace, unlike the trust elements inside them. The one
    // in urn:other vanishes from the output instead of being passed through.
    QTest::newRow("foreign-key-owner-ignored")
        << u"<trust-message xmlns='urn:xmpp:tm:1' usage='u' encryption='e'><key-owner xmlns='urn:other' jid='x@y'/><key-owner jid='a@b'/></trust-message>"_s
        << u"<trust-message xmlns=\"urn:xmpp:tm:1\" usage=\"u\" encryption=\"e\"><key-owner jid=\"a@b\"/></trust-message>"_s;
    // Missing attributes are read as empty strings and written as empty attributes, so this output
    // is longer than its input.
    QTest::newRow("empty") << u"<trust-message xmlns='urn:xmpp:tm:1'/>"_s
                           << u"<trust-message xmlns=\"urn:xmpp:tm:1\" usage=\"\" encryption=\"\"/>"_s;
}

void tst_LoquoTrustMessageElement::written()
{
    QFETCH(QString, xml);
    QFETCH(QString, written);
    // One pass through reading and writing. The second column differs from the first where the
    // writer brings the text into its own form.
    QCOMPARE(writtenXml(parsedFromXml<LoquoTrustMessageElement>(xml)), written);
}

void tst_LoquoTrustMessageElement::setJidStoresBareJid()
{
    LoquoTrustMessageKeyOwner owner;
    // The setter cuts off the resource, while parsing keeps the attribute as it came. Code that
    // compares JIDs has to allow for both forms.
    owner.setJid(u"alice@example.org/phone"_s);
    QCOMPARE(owner.jid(), u"alice@example.org"_s);

    LoquoTrustMessageElement element;
    element.addKeyOwner(owner);
    // An owner without JID and keys is still added and counted. The element does not filter what
    // it is given.
    element.addKeyOwner(LoquoTrustMessageKeyOwner());
    QCOMPARE(element.keyOwners().size(), 2);
    QCOMPARE(element.keyOwners()[0].jid(), u"alice@example.org"_s);
}

void tst_LoquoTrustMessageElement::elementTests_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("isTrustMessage");
    QTest::addColumn<bool>("isKeyOwner");

    // These elements carry no attributes or children, so the tests must decide by tag name and
    // namespace alone.
    QTest::newRow("trust-message") << u"<trust-message xmlns='urn:xmpp:tm:1'/>"_s << true << false;
    QTest::newRow("key-owner") << u"<key-owner xmlns='urn:xmpp:tm:1'/>"_s << false << true;
    // The right tag in another version of the namespace is not accepted.
    QTest::newRow("old-namespace") << u"<trust-message xmlns='urn:xmpp:tm:0'/>"_s << false << false;
}

void tst_LoquoTrustMessageElement::elementTests()
{
    QFETCH(QString, xml);
    QFETCH(bool, isTrustMessage);
    QFETCH(bool, isKeyOwner);

    const auto dom = xmlToDom(xml);
    QCOMPARE(LoquoTrustMessageElement::isTrustMessageElement(dom), isTrustMessage);
    QCOMPARE(LoquoTrustMessageKeyOwner::isTrustMessageKeyOwner(dom), isKeyOwner);
}

void tst_LoquoTrustMessageElement::copies()
{
    LoquoTrustMessageKeyOwner owner;
    owner.setTrustedKeys({"a"_ba});
    const auto ownerCopy = owner;
    // Changing the original after the copy must not reach the copy, which keeps its one key.
    owner.setTrustedKeys({});
    QCOMPARE(ownerCopy.trustedKeys().size(), 1);

    LoquoTrustMessageElement element;
    element.setUsage(u"u"_s);
    const auto copy = element;
    element.setUsage(u"v"_s);
    // Adding to the list is checked as well as replacing a string, since both must leave the
    // earlier copy alone.
    element.addKeyOwner(owner);
    QCOMPARE(copy.usage(), u"u"_s);
    QVERIFY(copy.keyOwners().isEmpty());
}

// A core application is enough here, as XML handling needs neither a display nor an event loop.
QTEST_GUILESS_MAIN(tst_LoquoTrustMessageElement)
#include "tst_loquotrustmessageelement.moc"
