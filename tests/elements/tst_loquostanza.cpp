// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquostanza.h"
#include "loquostanza_p.h"
#include "xmltesting.h"

#include <QtCore/QXmlStreamWriter>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;
using Error = LoquoStanza::Error;
using Type = LoquoStanza::Error::Type;
using Condition = LoquoStanza::Error::Condition;

namespace {

// Checks the stanza base class, its error, address and encryption metadata types, and the private
// tables that map enum values to wire names. A small subclass supplies toXml, and its public mode
// field picks which part of the content is written. Errors are tested in three ways: writing
// alone, reading alone, and reading followed by writing. Expected XML is compared as text, so the
// attribute order of the writer is part of the result, and a null expected string means no output.
// The table tests look values up in both directions, so enum and table have to change together.
constexpr auto unsetType = Type(-1);
// Both constants hold -1, just below the first table entry at 0, and stand for no type or no
// condition given. Rows that carry the enums as int spell the same state as a plain -1.
constexpr auto unsetCondition = Condition(-1);

// The smallest concrete stanza: a "message" element with the common children.
class TestStanza : public LoquoStanza
{
public:
    // The to, from and id attributes and the error are left out here, so the expected output in
    // the tests is a message element with extension content alone.
    void toXml(QXmlStreamWriter *writer) const override
    {
        writer->writeStartElement(u"message"_s);
        extensionsToXml(writer, mode);
        writer->writeEndElement();
    }

    // Public so that a test can set it between filling the stanza and writing it; with the
    // default, both the extended addresses and the other extensions come out.
    Loquo::SceMode mode = Loquo::SceAll;
};

} // namespace

class tst_LoquoStanza : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void copiesDetach();
    void parseCommon();
    void extendedAddresses_data();
    void extendedAddresses();
    void extensionsByMode_data();
    void extensionsByMode();
    void errorToXml_data();
    void errorToXml();
    void errorParse_data();
    void errorParse();
    void errorRoundTrip_data();
    void errorRoundTrip();
    void errorFromWireNames();
    void conditionNames();
    void typeNames();
    void encryptionTables_data();
    void encryptionTables();
    void encryptionFromUnknown();
    void e2eeMetadata();
};

// An error can be read even when none is set: error() then gives an unset value, and
// errorOptional() is what tells absence from presence.
void tst_LoquoStanza::defaults()
{
    TestStanza stanza;
    QVERIFY(stanza.to().isEmpty());
    QVERIFY(stanza.from().isEmpty());
    QVERIFY(stanza.id().isEmpty());
    QVERIFY(stanza.lang().isEmpty());
    QVERIFY(!stanza.isXmppStanza());
    QVERIFY(!stanza.errorOptional());
    QVERIFY(!stanza.e2eeMetadata());
    QCOMPARE(stanza.error().type(), unsetType);
    QCOMPARE(stanza.error().condition(), unsetCondition);
    QCOMPARE(writtenXml(stanza.error()), QString());

    stanza.setError(Error(Type::Cancel, Condition::Conflict));
    QVERIFY(stanza.errorOptional());
    QCOMPARE(stanza.error().condition(), Condition::Conflict);
    // An empty optional takes the error away again, after which error() falls back to the unset
    // value.
    stanza.setError(std::optional<Error>());
    QVERIFY(!stanza.errorOptional());
    QCOMPARE(stanza.error().type(), unsetType);
}

// Changing a copy must not reach the object it was copied from, for stanzas as well as for errors
// on their own.
void tst_LoquoStanza::copiesDetach()
{
    TestStanza stanza;
    stanza.setTo(u"juliet@example.com"_s);
    stanza.setError(Error(Type::Wait, Condition::ResourceConstraint, u"busy"_s));

    TestStanza copy = stanza;
    copy.setTo(u"romeo@example.net"_s);
    // This is a separate value, so the new text reaches the copy only through setError.
    auto error = copy.error();
    error.setText(u"changed"_s);
    copy.setError(error);

    QCOMPARE(stanza.to(), u"juliet@example.com"_s);
    QCOMPARE(stanza.error().text(), u"busy"_s);
    QCOMPARE(copy.error().text(), u"changed"_s);

    Error original(Type::Auth, Condition::Forbidden);
    Error errorCopy = original;
    errorCopy.setCondition(Condition::NotAuthorized);
    QCOMPARE(original.condition(), Condition::Forbidden);
}

// The same stanza is parsed twice, which shows what a second parse replaces and what it keeps.
void tst_LoquoStanza::parseCommon()
{
    TestStanza stanza;
    stanza.parse(xmlToDom(
        u"<message xmlns=\"jabber:client\" from=\"romeo@example.net/orchard\" to=\"juliet@example.com\" id=\"m1\" xml:lang=\"en\">"
        "<body>hi</body>"
        "<error type=\"cancel\"><item-not-found xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error>"
        "<error type=\"wait\"><conflict xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error>"
        "</message>"_s));
    QCOMPARE(stanza.from(), u"romeo@example.net/orchard"_s);
    QCOMPARE(stanza.to(), u"juliet@example.com"_s);
    QCOMPARE(stanza.id(), u"m1"_s);
    QCOMPARE(stanza.lang(), u"en"_s);
    // Only the first error element counts.
    QVERIFY(stanza.errorOptional());
    QCOMPARE(stanza.error().type(), Type::Cancel);
    QCOMPARE(stanza.error().condition(), Condition::ItemNotFound);

    // Without an error element the error is left as it was.
    stanza.parse(xmlToDom(u"<message/>"_s));
    // The attributes are overwritten even when absent, so from is now empty, but the error
    // survives. Code that reuses a stanza for another parse still sees the old error unless it
    // clears it first.
    QCOMPARE(stanza.error().condition(), Condition::ItemNotFound);
    QVERIFY(stanza.from().isEmpty());
}

void tst_LoquoStanza::extendedAddresses_data()
{
    // Holds the address elements alone; the test puts the message and addresses elements around
    // them.
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QStringList>("kept");
    // Expected output lists the attributes in the order of the writer, so desc comes before jid
    // and type whatever the order in the input.
    QTest::addColumn<QString>("written");

    // Each kept address as type|jid|desc|delivered.
    // XEP-0033 (multicast to two recipients)
    QTest::newRow("xep-0033")
        << u"<address type=\"to\" jid=\"hildjj@jabber.org/Work\" desc=\"Joe Hildebrand\"/>"
           "<address type=\"cc\" jid=\"jer@jabber.org/Home\" desc=\"Jeremie Miller\"/>"_s
        << QStringList { u"to|hildjj@jabber.org/Work|Joe Hildebrand|false"_s, u"cc|jer@jabber.org/Home|Jeremie Miller|false"_s }
        << u"<address desc=\"Joe Hildebrand\" jid=\"hildjj@jabber.org/Work\" type=\"to\"/>"
           "<address desc=\"Jeremie Miller\" jid=\"jer@jabber.org/Home\" type=\"cc\"/>"_s;
    QTest::newRow("delivered") << u"<address type=\"bcc\" jid=\"a@b\" delivered=\"true\"/>"_s
                               << QStringList { u"bcc|a@b||true"_s }
                               << u"<address delivered=\"true\" jid=\"a@b\" type=\"bcc\"/>"_s;
    // The value 1 reads as not delivered, and since a false flag is not written, the attribute is
    // gone from the output.
    QTest::newRow("delivered-1-is-not-true") << u"<address type=\"to\" jid=\"a@b\" delivered=\"1\"/>"_s
                                             << QStringList { u"to|a@b||false"_s }
                                             << u"<address jid=\"a@b\" type=\"to\"/>"_s;
    // An address needs both a type and a jid; the incomplete one is dropped while its valid
    // neighbour is kept.
    QTest::newRow("without-type-dropped") << u"<address jid=\"a@b\"/><address type=\"to\" jid=\"c@d\"/>"_s
                                          << QStringList { u"to|c@d||false"_s }
                                          << u"<address jid=\"c@d\" type=\"to\"/>"_s;
    QTest::newRow("without-jid-dropped") << u"<address type=\"to\"/>"_s << QStringList() << QString();
    // The attributes would make a complete address, so it is the element name that rules this
    // child out.
    QTest::newRow("other-children-ignored") << u"<other type=\"to\" jid=\"a@b\"/>"_s << QStringList() << QString();
}

void tst_LoquoStanza::extendedAddresses()
{
    QFETCH(QString, addresses);
    QFETCH(QStringList, kept);
    QFETCH(QString, written);

    TestStanza stanza;
    stanza.parse(xmlToDom(u"<message><addresses xmlns=\"http://jabber.org/protocol/address\">"_s + addresses
                          + u"</addresses></message>"_s));

    // Each address is flattened to one string so that a single comparison covers number, order and
    // fields, and a failure shows readable text.
    QStringList parsed;
    for (const auto &address : stanza.extendedAddresses()) {
        QVERIFY(address.isValid());
        parsed << QStringList { address.type(), address.jid(), address.description(),
                                address.isDelivered() ? u"true"_s : u"false"_s }
                      .join(u'|');
    }
    QCOMPARE(parsed, kept);

    // With no address kept, the addresses element is left out as well, so the message is empty.
    const QString expected = written.isEmpty()
        ? u"<message/>"_s
        : u"<message><addresses xmlns=\"http://jabber.org/protocol/address\">"_s + written + u"</addresses></message>"_s;
    QCOMPARE(writtenXml(stanza), expected);
}

// The addresses belong to the public part: they are written in the public and the combined mode
// and held back when just the sensitive part is asked for.
void tst_LoquoStanza::extensionsByMode_data()
{
    QTest::addColumn<Loquo::SceMode>("mode");
    QTest::addColumn<bool>("addressesWritten");

    QTest::newRow("all") << Loquo::SceAll << true;
    QTest::newRow("public") << Loquo::ScePublic << true;
    QTest::newRow("sensitive") << Loquo::SceSensitive << false;
}

void tst_LoquoStanza::extensionsByMode()
{
    QFETCH(Loquo::SceMode, mode);
    QFETCH(bool, addressesWritten);

    TestStanza stanza;
    LoquoExtendedAddress address;
    address.setType(u"to"_s);
    address.setJid(u"juliet@example.com"_s);
    stanza.setExtendedAddresses({ address });
    const auto extension = LoquoElement(xmlToDom(u"<x xmlns=\"urn:example\" a=\"1\"><y/></x>"_s));
    stanza.setExtensions({ extension });
    stanza.mode = mode;

    const QString addresses = u"<addresses xmlns=\"http://jabber.org/protocol/address\"><address jid=\"juliet@example.com\" type=\"to\"/></addresses>"_s;
    // Expected in every row: an extension held as a generic element is written in all three modes,
    // after the addresses.
    const QString kept = u"<x xmlns=\"urn:example\" a=\"1\"><y/></x>"_s;
    QCOMPARE(writtenXml(stanza), u"<message>"_s + (addressesWritten ? addresses : QString()) + kept + u"</message>"_s);
}

// An error is written once it has a type or a condition; a code or a text alone is not enough. The
// rows cover both sides of this rule and the order of attributes and children.
void tst_LoquoStanza::errorToXml_data()
{
    QTest::addColumn<Error>("error");
    QTest::addColumn<QString>("xml");

    // QString::arg replaces every %1 with its argument, so one call fills the namespace into both
    // the condition and the text element.
    const QString ns = u"xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\""_s;

    QTest::newRow("unset") << Error() << QString();
    QTest::newRow("cancel-item-not-found") << Error(Type::Cancel, Condition::ItemNotFound)
                                           << u"<error type=\"cancel\"><item-not-found %1/></error>"_s.arg(ns);
    {
        // The redirection target becomes the text of the condition element, and the message
        // follows in its own element with xml:lang set to en.
        Error error(Type::Modify, Condition::Redirect, u"Moved"_s);
        error.setRedirectionUri(u"xmpp:characters@conference.example.org"_s);
        QTest::newRow("redirect-with-text")
            << error
            << u"<error type=\"modify\"><redirect %1>xmpp:characters@conference.example.org</redirect><text %1 xml:lang=\"en\">Moved</text></error>"_s
                   .arg(ns);
    }
    {
        Error error(Type::Cancel, Condition::Gone);
        error.setRedirectionUri(u"xmpp:romeo@afterlife.example.net"_s);
        error.setBy(u"example.net"_s);
        QTest::newRow("gone-with-by")
            << error << u"<error by=\"example.net\" type=\"cancel\"><gone %1>xmpp:romeo@afterlife.example.net</gone></error>"_s.arg(ns);
    }
    {
        // Only gone and redirect carry a target.
        Error error(Type::Cancel, Condition::Conflict);
        error.setRedirectionUri(u"xmpp:elsewhere.example"_s);
        QTest::newRow("uri-ignored-for-conflict") << error << u"<error type=\"cancel\"><conflict %1/></error>"_s.arg(ns);
    }
    {
        // One error is extended step by step, and the rows hold their own copies, so later setters
        // do not alter rows already added.
        Error error;
        error.setCode(404);
        QTest::newRow("code-alone-not-written") << error << QString();
        error.setCondition(Condition::ItemNotFound);
        QTest::newRow("code-with-condition") << error << u"<error code=\"404\"><item-not-found %1/></error>"_s.arg(ns);
        // With all three attributes present the order is by, type, code, which is not the order of
        // the setter calls.
        error.setType(Type::Cancel);
        error.setBy(u"example.org"_s);
        QTest::newRow("attribute-order") << error
                                         << u"<error by=\"example.org\" type=\"cancel\" code=\"404\"><item-not-found %1/></error>"_s.arg(ns);
    }
    {
        Error error(Type::Auth, unsetCondition);
        QTest::newRow("type-without-condition") << error << u"<error type=\"auth\"/>"_s;
        Error textOnly(unsetType, unsetCondition, u"text"_s);
        QTest::newRow("text-without-type-or-condition") << textOnly << QString();
    }
    {
        Error error(Type::Modify, Condition::NotAcceptable, u"File too large. The maximum file size is 20000 bytes"_s);
        error.setRetryDate(QDateTime(QDate(2017, 12, 3), QTime(23, 42, 5), Qt::UTC));
        // Setting the size also turns on the fileTooLarge flag, as the next check confirms.
        error.setMaxFileSize(20000);
        QVERIFY(error.fileTooLarge());
        // XEP-0363 (file too large); a retry date is not written next to the size.
        QTest::newRow("file-too-large-wins-over-retry")
            << error
            << u"<error type=\"modify\"><not-acceptable %1/><text %1 xml:lang=\"en\">File too large. The maximum file size is 20000 bytes</text>"
               "<file-too-large xmlns=\"urn:xmpp:http:upload:0\"><max-file-size>20000</max-file-size></file-too-large></error>"_s.arg(ns);
    }
    {
        Error error(Type::Wait, Condition::ResourceConstraint, u"Quota reached. You can only upload 5 files in 5 minutes"_s);
        // The date is in UTC, so the stamp ends in Z: 23:42:05 on 3 December 2017 becomes
        // 2017-12-03T23:42:05Z. With no file size set, the retry element is written.
        error.setRetryDate(QDateTime(QDate(2017, 12, 3), QTime(23, 42, 5), Qt::UTC));
        // XEP-0363 (quota reached)
        QTest::newRow("retry")
            << error
            << u"<error type=\"wait\"><resource-constraint %1/><text %1 xml:lang=\"en\">Quota reached. You can only upload 5 files in 5 minutes</text>"
               "<retry xmlns=\"urn:xmpp:http:upload:0\" stamp=\"2017-12-03T23:42:05Z\"/></error>"_s.arg(ns);
    }
    {
        Error error(Type::Modify, Condition::NotAcceptable);
        // The flag alone is enough for the element; with no size given, max-file-size is written
        // as 0.
        error.setFileTooLarge(true);
        QTest::newRow("file-too-large-size-zero")
            << error
            << u"<error type=\"modify\"><not-acceptable %1/><file-too-large xmlns=\"urn:xmpp:http:upload:0\"><max-file-size>0</max-file-size></file-too-large></error>"_s
                   .arg(ns);
    }
    QTest::newRow("policy-violation") << Error(Type::Modify, Condition::PolicyViolation)
                                      << u"<error type=\"modify\"><policy-violation %1/></error>"_s.arg(ns);
}

void tst_LoquoStanza::errorToXml()
{
    QFETCH(Error, error);
    QFETCH(QString, xml);
    QCOMPARE(writtenXml(error), xml);
}

// Each row lists what the getters give after reading; -1 marks a type or condition that was absent
// or not recognised, and 0 a code that was absent or unreadable.
void tst_LoquoStanza::errorParse_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("condition");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("redirectionUri");
    QTest::addColumn<int>("code");

    const QString ns = u"xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\""_s;

    QTest::newRow("gone-with-uri") << u"<error type=\"cancel\"><gone %1>xmpp:romeo@afterlife.example.net</gone></error>"_s.arg(ns)
                                   << int(Type::Cancel) << int(Condition::Gone) << QString()
                                   << u"xmpp:romeo@afterlife.example.net"_s << 0;
    QTest::newRow("redirect-empty") << u"<error type=\"modify\"><redirect %1/></error>"_s.arg(ns) << int(Type::Modify)
                                    << int(Condition::Redirect) << QString() << QString() << 0;
    QTest::newRow("unknown-condition") << u"<error type=\"cancel\"><no-such-condition %1/></error>"_s.arg(ns)
                                       << int(Type::Cancel) << -1 << QString() << QString() << 0;
    // Names compare exactly, also the type's.
    QTest::newRow("condition-in-capitals") << u"<error type=\"Cancel\"><Conflict %1/></error>"_s.arg(ns) << -1 << -1
                                           << QString() << QString() << 0;
    // Text is taken from the stanza error namespace; this element shares the name but not the
    // namespace, so its content is ignored.
    QTest::newRow("text-in-other-namespace")
        << u"<error type=\"auth\"><forbidden %1/><text xmlns=\"urn:example\">no</text></error>"_s.arg(ns) << int(Type::Auth)
        << int(Condition::Forbidden) << QString() << QString() << 0;
    QTest::newRow("condition-in-other-namespace") << u"<error type=\"auth\"><forbidden xmlns=\"urn:example\"/></error>"_s
                                                  << int(Type::Auth) << -1 << QString() << QString() << 0;
    // The last text element replaces the earlier one without regard to xml:lang, unlike repeated
    // error elements in a stanza, where the first one counts.
    QTest::newRow("later-text-wins")
        << u"<error type=\"wait\"><text %1 xml:lang=\"en\">first</text><text %1 xml:lang=\"de\">zweite</text></error>"_s.arg(ns)
        << int(Type::Wait) << -1 << u"zweite"_s << QString() << 0;
    QTest::newRow("legacy-code") << u"<error code=\"404\" type=\"cancel\"><item-not-found %1/></error>"_s.arg(ns)
                                 << int(Type::Cancel) << int(Condition::ItemNotFound) << QString() << QString() << 404;
    // The digits at the front do not count: 40x is rejected as a whole and gives 0, not 40.
    QTest::newRow("code-not-a-number") << u"<error code=\"40x\"/>"_s << -1 << -1 << QString() << QString() << 0;
    // The value does not fit into a 32-bit int, so the code is 0 as if it were absent.
    QTest::newRow("code-out-of-range") << u"<error code=\"99999999999\"/>"_s << -1 << -1 << QString() << QString() << 0;
    QTest::newRow("condition-of-other-name") << u"<error type=\"continue\"><policy-violation %1/></error>"_s.arg(ns)
                                             << int(Type::Continue) << int(Condition::PolicyViolation) << QString()
                                             << QString() << 0;
}

void tst_LoquoStanza::errorParse()
{
    QFETCH(QString, xml);
    QFETCH(int, type);
    QFETCH(int, condition);
    QFETCH(QString, text);
    QFETCH(QString, redirectionUri);
    QFETCH(int, code);

    const auto error = parsedFromXml<Error>(xml);
    QCOMPARE(int(error.type()), type);
    QCOMPARE(int(error.condition()), condition);
    QCOMPARE(error.text(), text);
    QCOMPARE(error.redirectionUri(), redirectionUri);
    QCOMPARE(error.code(), code);
    // None of the rows contains an upload element, so neither of these may be set by the parser.
    QVERIFY(!error.fileTooLarge());
    QVERIFY(!error.retryDate().isValid());
}

// Error answers read and written again, from the examples of RFC 6120 section 8.3 (with the
// attributes in the order the writer uses) and XEP-0363.
void tst_LoquoStanza::errorRoundTrip_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("condition");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("redirectionUri");
    QTest::addColumn<QString>("by");

    const QString ns = u"xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\""_s;

    QTest::newRow("bad-request") << u"<error type=\"modify\"><bad-request %1/></error>"_s.arg(ns) << int(Type::Modify)
                                 << int(Condition::BadRequest) << QString() << QString() << QString();
    QTest::newRow("gone") << u"<error by=\"example.net\" type=\"cancel\"><gone %1>xmpp:romeo@afterlife.example.net</gone></error>"_s.arg(ns)
                          << int(Type::Cancel) << int(Condition::Gone) << QString() << u"xmpp:romeo@afterlife.example.net"_s
                          << u"example.net"_s;
    QTest::newRow("redirect") << u"<error type=\"modify\"><redirect %1>xmpp:characters@conference.example.org</redirect></error>"_s.arg(ns)
                              << int(Type::Modify) << int(Condition::Redirect) << QString()
                              << u"xmpp:characters@conference.example.org"_s << QString();
    QTest::newRow("text-with-lang")
        << u"<error type=\"cancel\"><service-unavailable %1/><text %1 xml:lang=\"en\">[ ... application-specific information ... ]</text></error>"_s.arg(ns)
        << int(Type::Cancel) << int(Condition::ServiceUnavailable) << u"[ ... application-specific information ... ]"_s
        << QString() << QString();
    QTest::newRow("jid-malformed") << u"<error by=\"muc.example.com\" type=\"modify\"><jid-malformed %1/></error>"_s.arg(ns)
                                   << int(Type::Modify) << int(Condition::JidMalformed) << QString() << QString()
                                   << u"muc.example.com"_s;
    QTest::newRow("policy-violation")
        << u"<error by=\"example.net\" type=\"modify\"><policy-violation %1/></error>"_s.arg(ns) << int(Type::Modify)
        << int(Condition::PolicyViolation) << QString() << QString() << u"example.net"_s;
    QTest::newRow("recipient-unavailable") << u"<error type=\"wait\"><recipient-unavailable %1/></error>"_s.arg(ns)
                                           << int(Type::Wait) << int(Condition::RecipientUnavailable) << QString()
                                           << QString() << QString();
    QTest::newRow("not-authorized") << u"<error type=\"auth\"><not-authorized %1/></error>"_s.arg(ns) << int(Type::Auth)
                                    << int(Condition::NotAuthorized) << QString() << QString() << QString();
    // No column holds the size; it is checked through the final text comparison, which fails if
    // 20000 is lost.
    QTest::newRow("file-too-large")
        << u"<error type=\"modify\"><not-acceptable %1/><text %1 xml:lang=\"en\">File too large. The maximum file size is 20000 bytes</text>"
           "<file-too-large xmlns=\"urn:xmpp:http:upload:0\"><max-file-size>20000</max-file-size></file-too-large></error>"_s.arg(ns)
        << int(Type::Modify) << int(Condition::NotAcceptable) << u"File too large. The maximum file size is 20000 bytes"_s
        << QString() << QString();
    QTest::newRow("retry")
        << u"<error type=\"wait\"><resource-constraint %1/><text %1 xml:lang=\"en\">Quota reached. You can only upload 5 files in 5 minutes</text>"
           "<retry xmlns=\"urn:xmpp:http:upload:0\" stamp=\"2017-12-03T23:42:05Z\"/></error>"_s.arg(ns)
        << int(Type::Wait) << int(Condition::ResourceConstraint) << u"Quota reached. You can only upload 5 files in 5 minutes"_s
        << QString() << QString();
}

// The getters are compared before writing, since two matching mistakes in reader and writer could
// otherwise cancel out and still give the same XML.
void tst_LoquoStanza::errorRoundTrip()
{
    QFETCH(QString, xml);
    QFETCH(int, type);
    QFETCH(int, condition);
    QFETCH(QString, text);
    QFETCH(QString, redirectionUri);
    QFETCH(QString, by);

    const auto error = parsedFromXml<Error>(xml);
    QCOMPARE(int(error.type()), type);
    QCOMPARE(int(error.condition()), condition);
    QCOMPARE(error.text(), text);
    QCOMPARE(error.redirectionUri(), redirectionUri);
    QCOMPARE(error.by(), by);
    QCOMPARE(writtenXml(error), xml);
}

// The constructor that takes strings goes by the names used on the wire, and the text argument can
// be left out.
void tst_LoquoStanza::errorFromWireNames()
{
    const Error error(u"wait"_s, u"remote-server-timeout"_s, u"later"_s);
    QCOMPARE(error.type(), Type::Wait);
    QCOMPARE(error.condition(), Condition::RemoteServerTimeout);
    QCOMPARE(error.text(), u"later"_s);

    // Names missing from the tables give unset values. The word later served as text above, but it
    // is no type.
    const Error unknown(u"later"_s, u"timeout"_s);
    QCOMPARE(unknown.type(), unsetType);
    QCOMPARE(unknown.condition(), unsetCondition);
}

// Walks the condition table in both directions and pins the order of its names, so a condition
// added, moved or renamed on one side alone shows up here.
void tst_LoquoStanza::conditionNames()
{
    // The tables stand in alphabetical order of the names, except the last one.
    QStringList names;
    // The bound relies on PolicyViolation being the last condition and on the values running from
    // 0 without gaps.
    for (int value = 0; value <= int(Condition::PolicyViolation); ++value) {
        const auto name = Loquo::Private::conditionToString(Condition(value));
        QVERIFY(!name.isEmpty());
        QCOMPARE(Loquo::Private::conditionFromString(name), std::optional(Condition(value)));
        names << name;
    }
    // Removed before the order is checked, since it stands at the end although it would sort
    // between not-authorized and recipient-unavailable.
    QCOMPARE(names.takeLast(), u"policy-violation"_s);
    QStringList sorted = names;
    sorted.sort();
    QCOMPARE(names, sorted);
    // 22 sorted names plus the one removed make 23 conditions with values 0 to 22, so 23 is the
    // first value out of range below.
    QCOMPARE(names.size(), 22);
    QCOMPARE(Loquo::Private::conditionToString(Condition::ItemNotFound), u"item-not-found"_s);

    QCOMPARE(Loquo::Private::conditionToString(unsetCondition), QString());
    QCOMPARE(Loquo::Private::conditionToString(Condition(23)), QString());
    // Lookup is case-sensitive: bad-request is a known name, Bad-Request is not.
    QVERIFY(!Loquo::Private::conditionFromString(u"Bad-Request"));
    QVERIFY(!Loquo::Private::conditionFromString(u""));
}

void tst_LoquoStanza::typeNames()
{
    // The list is in enum order, since the index doubles as the value: cancel is 0 and wait is 4.
    // A new type needs its name at the matching position.
    const QStringList expected { u"cancel"_s, u"continue"_s, u"modify"_s, u"auth"_s, u"wait"_s };
    for (int value = 0; value < expected.size(); ++value) {
        QCOMPARE(Loquo::Private::typeToString(Type(value)), expected[value]);
        QCOMPARE(Loquo::Private::typeFromString(expected[value]), std::optional(Type(value)));
    }
    QCOMPARE(Loquo::Private::typeToString(unsetType), QString());
    // The word error names the element, not one of the five types.
    QVERIFY(!Loquo::Private::typeFromString(u"error"));
}

void tst_LoquoStanza::encryptionTables_data()
{
    QTest::addColumn<Loquo::EncryptionMethod>("method");
    QTest::addColumn<QString>("xmlns");
    QTest::addColumn<QString>("name");

    // The rows none and unknown have neither namespace nor name, so their strings are the same and
    // the reverse lookup cannot tell them apart.
    QTest::newRow("none") << Loquo::NoEncryption << QString() << QString();
    QTest::newRow("unknown") << Loquo::UnknownEncryption << QString() << QString();
    QTest::newRow("otr") << Loquo::Otr << u"urn:xmpp:otr:0"_s << u"OTR"_s;
    QTest::newRow("legacy-openpgp") << Loquo::LegacyOpenPgp << u"jabber:x:encrypted"_s << u"Legacy OpenPGP"_s;
    QTest::newRow("ox") << Loquo::OpenPgpForXmpp << u"urn:xmpp:openpgp:0"_s << u"OpenPGP for XMPP (OX)"_s;
    QTest::newRow("omemo0") << Loquo::Omemo0 << u"eu.siacs.conversations.axolotl"_s << u"OMEMO"_s;
    QTest::newRow("omemo1") << Loquo::Omemo1 << u"urn:xmpp:omemo:1"_s << u"OMEMO 1"_s;
    QTest::newRow("omemo2") << Loquo::Omemo2 << u"urn:xmpp:omemo:2"_s << u"OMEMO 2"_s;
}

void tst_LoquoStanza::encryptionTables()
{
    QFETCH(Loquo::EncryptionMethod, method);
    QFETCH(QString, xmlns);
    QFETCH(QString, name);

    QCOMPARE(Loquo::Private::encryptionToString(method).toString(), xmlns);
    QCOMPARE(Loquo::Private::encryptionToName(method).toString(), name);
    // The empty namespace of both first entries reads as NoEncryption.
    const auto expected = method == Loquo::UnknownEncryption ? Loquo::NoEncryption : method;
    // UnknownEncryption is the one method here that does not come back as itself; the others must
    // return the exact value they started from.
    QCOMPARE(Loquo::Private::encryptionFromString(xmlns), std::optional(expected));
}

// A namespace outside the table gives an empty optional, not UnknownEncryption, so callers have to
// handle the missing value.
void tst_LoquoStanza::encryptionFromUnknown()
{
    QVERIFY(!Loquo::Private::encryptionFromString(u"urn:xmpp:omemo:3"));
    // Differs from the OMEMO 2 namespace in case alone, which is enough to miss.
    QVERIFY(!Loquo::Private::encryptionFromString(u"URN:XMPP:OMEMO:2"));
}

void tst_LoquoStanza::e2eeMetadata()
{
    LoquoE2eeMetadata metadata;
    QVERIFY(metadata.senderKey().isEmpty());
    QVERIFY(!metadata.sceTimestamp().isValid());
    metadata.setEncryption(Loquo::Omemo2);
    metadata.setSenderKey(QByteArray::fromHex("0102"));
    const QDateTime stamp(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    metadata.setSceTimestamp(stamp);

    // Taken before the next line switches the source to Otr, so finding Omemo2 in the stanza shows
    // that the copy is independent.
    const LoquoE2eeMetadata copy = metadata;
    metadata.setEncryption(Loquo::Otr);

    TestStanza stanza;
    stanza.setE2eeMetadata(copy);
    QCOMPARE(stanza.e2eeMetadata()->encryption(), Loquo::Omemo2);
    QCOMPARE(stanza.e2eeMetadata()->senderKey(), QByteArray::fromHex("0102"));
    QCOMPARE(stanza.e2eeMetadata()->sceTimestamp(), stamp);
    // Never written.
    QCOMPARE(writtenXml(stanza), u"<message/>"_s);
    stanza.setE2eeMetadata(std::nullopt);
    QVERIFY(!stanza.e2eeMetadata());
}

QTEST_GUILESS_MAIN(tst_LoquoStanza)
#include "tst_loquostanza.moc"
