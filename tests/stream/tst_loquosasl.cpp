// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosasl_p.h"
#include "xmltesting.h"

#include <QtTest/QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;
using LoquoTest::writtenXml;
using LoquoTest::xmlToDom;

namespace {

// Reads the element as the structure of that kind and writes it back; none when it does not read.
template<typename Structure>
std::optional<QString> roundTrip(const QDomElement &element)
{
    // An empty optional from fromDom() means that the element was refused. It is passed on as
    // nullopt, so that a refusal stays distinct from a structure that writes little.
    if (const auto value = Structure::fromDom(element))
        return writtenXml(*value);
    return std::nullopt;
}

// Maps the "kind" column of readWrite_data() to the matching instance of roundTrip(). The
// instances share one signature, which lets a single test cover structures that have no common
// base. A new structure needs an entry here before a row can name it.
const QHash<QString, std::function<std::optional<QString>(const QDomElement &)>> &readers()
{
    // Built on the first call and kept until the program ends, so returning a reference is fine.
    static const QHash<QString, std::function<std::optional<QString>(const QDomElement &)>> table = {
        { u"Sasl::Auth"_s, roundTrip<Sasl::Auth> },
        { u"Sasl::Challenge"_s, roundTrip<Sasl::Challenge> },
        { u"Sasl::Response"_s, roundTrip<Sasl::Response> },
        { u"Sasl::Success"_s, roundTrip<Sasl::Success> },
        { u"Sasl::Failure"_s, roundTrip<Sasl::Failure> },
        { u"Sasl2::StreamFeature"_s, roundTrip<Sasl2::StreamFeature> },
        { u"Sasl2::UserAgent"_s, roundTrip<Sasl2::UserAgent> },
        { u"Sasl2::Authenticate"_s, roundTrip<Sasl2::Authenticate> },
        { u"Sasl2::Challenge"_s, roundTrip<Sasl2::Challenge> },
        { u"Sasl2::Response"_s, roundTrip<Sasl2::Response> },
        { u"Sasl2::Success"_s, roundTrip<Sasl2::Success> },
        { u"Sasl2::Failure"_s, roundTrip<Sasl2::Failure> },
        { u"Sasl2::Continue"_s, roundTrip<Sasl2::Continue> },
        { u"Sasl2::Abort"_s, roundTrip<Sasl2::Abort> },
        { u"Bind2Feature"_s, roundTrip<Bind2Feature> },
        { u"Bind2Request"_s, roundTrip<Bind2Request> },
        { u"Bind2Bound"_s, roundTrip<Bind2Bound> },
        { u"FastFeature"_s, roundTrip<FastFeature> },
        { u"FastTokenRequest"_s, roundTrip<FastTokenRequest> },
        { u"FastToken"_s, roundTrip<FastToken> },
        { u"FastRequest"_s, roundTrip<FastRequest> },
    };
    return table;
}

} // namespace

// Checks the structures for SASL, SASL 2, Bind 2 and FAST by reading XML, writing it again and
// comparing the text. readWrite() covers every kind through the table in readers(), with one row
// for each form of input. The remaining tests look at what text alone cannot show: null against
// empty data, optional values, and the parsed fields. Several rows pin down where SASL and SASL 2
// treat the same input differently, so a change to one should be held against the rows of the
// other.
class tst_LoquoSasl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readWrite_data();
    void readWrite();
    void initialResponse_data();
    void initialResponse();
    void successAdditionalData_data();
    void successAdditionalData();
    void failureConditions();
    void sasl2Values();
    void errorConditionNames();
};

// The input uses single quotes and the output double quotes, so the expected text cannot be met by
// passing the input through. Attribute and child order in the output is the order of the writer,
// not that of the input.
void tst_LoquoSasl::readWrite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("input");
    // What the structure writes after reading the input; empty when the input reads as none.
    QTest::addColumn<QString>("output");

    // SASL (RFC 6120 section 6 and RFC 4616)
    QTest::newRow("auth-plain")
        << u"Sasl::Auth"_s
        << u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AHRpbQB0YW5zdGFhZnRhbnN0YWFm</auth>"_s
        << u"<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"PLAIN\">AHRpbQB0YW5zdGFhZnRhbnN0YWFm</auth>"_s;
    // "=" stands for a response that is present but has no bytes. It must come back as "=",
    // because an element without text means that no response was sent, as in the next row.
    QTest::newRow("auth-empty-response")
        << u"Sasl::Auth"_s << u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='ANONYMOUS'>=</auth>"_s
        << u"<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"ANONYMOUS\">=</auth>"_s;
    QTest::newRow("auth-no-response")
        << u"Sasl::Auth"_s << u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='DIGEST-MD5'/>"_s
        << u"<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"DIGEST-MD5\"/>"_s;
    // A missing mechanism does not make the element unreadable. It reads as an empty string, and
    // the attribute is written even so.
    QTest::newRow("auth-no-mechanism") << u"Sasl::Auth"_s << u"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"_s
                                       << u"<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"\"/>"_s;
    // The name fits but the namespace is that of SASL 2, so it reads as none, which the empty
    // output stands for.
    QTest::newRow("auth-wrong-namespace") << u"Sasl::Auth"_s << u"<auth xmlns='urn:xmpp:sasl:2' mechanism='PLAIN'/>"_s
                                          << QString();
    // The line breaks around the base64 text must not get into the data or make decoding fail.
    // They are gone from the output because the text is encoded anew.
    QTest::newRow("challenge-scram")
        << u"Sasl::Challenge"_s
        << u"<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>\n"
           "cj1meWtvK2QybGJiRmdPTlJ2OXFreGRhd0wzcmZjTkhZSlkxWlZ2V1ZzN2oscz1RU1hDUitRNnNlazhiZjkyLGk9NDA5Ng==\n"
           "</challenge>"_s
        << u"<challenge xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\">"
           "cj1meWtvK2QybGJiRmdPTlJ2OXFreGRhd0wzcmZjTkhZSlkxWlZ2V1ZzN2oscz1RU1hDUitRNnNlazhiZjkyLGk9NDA5Ng==</challenge>"_s;
    // Unlike for auth, an empty challenge is written as an element without text. The "=" is read
    // as no bytes, and the difference between missing and empty is not kept here.
    QTest::newRow("challenge-empty") << u"Sasl::Challenge"_s << u"<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>=</challenge>"_s
                                     << u"<challenge xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\"/>"_s;
    QTest::newRow("response") << u"Sasl::Response"_s << u"<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>AAEC</response>"_s
                              << u"<response xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\">AAEC</response>"_s;
    // The counterpart to "auth-wrong-namespace": SASL and SASL 2 share the name "response", so the
    // namespace has to tell them apart.
    QTest::newRow("response-in-sasl2-namespace")
        << u"Sasl::Response"_s << u"<response xmlns='urn:xmpp:sasl:2'>AAEC</response>"_s << QString();
    // Success without additional data. Together with "success-empty-additional-data" this shows
    // that missing data and empty data stay apart: the first writes no text, the second writes
    // "=".
    QTest::newRow("success-empty") << u"Sasl::Success"_s << u"<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"_s
                                   << u"<success xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\"/>"_s;
    QTest::newRow("success-additional-data")
        << u"Sasl::Success"_s
        << u"<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>dj1ybUY5cHFWOFM3c3VBb1pXamE0ZEpSa0ZzS1E9</success>"_s
        << u"<success xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\">dj1ybUY5cHFWOFM3c3VBb1pXamE0ZEpSa0ZzS1E9</success>"_s;
    QTest::newRow("success-empty-additional-data")
        << u"Sasl::Success"_s << u"<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>=</success>"_s
        << u"<success xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\">=</success>"_s;
    // The condition is written first and the text after it, with the language as an attribute.
    QTest::newRow("failure-rfc6120")
        << u"Sasl::Failure"_s
        << u"<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><account-disabled/>"
           "<text xml:lang='en'>Call 212-555-1212 for assistance.</text></failure>"_s
        << u"<failure xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\"><account-disabled/>"
           "<text xml:lang=\"en\">Call 212-555-1212 for assistance.</text></failure>"_s;
    // "bad-auth" is accepted as another name for "not-authorized" and leaves as the latter, so
    // input and output differ on purpose.
    QTest::newRow("failure-bad-auth") << u"Sasl::Failure"_s << u"<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><bad-auth/></failure>"_s
                                      << u"<failure xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\"><not-authorized/></failure>"_s;
    // With the text ahead of it, the condition is not picked up, yet the failure still reads and
    // keeps its text. The text had no language, and "en" is written for it.
    QTest::newRow("failure-text-first")
        << u"Sasl::Failure"_s
        << u"<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><text>Try again</text><not-authorized/></failure>"_s
        << u"<failure xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\"><text xml:lang=\"en\">Try again</text></failure>"_s;
    // A condition that is not known is dropped, but the element still reads as a failure. A client
    // can therefore react to the failure without understanding its reason. SASL 2 is stricter, see
    // "sasl2-failure-no-condition".
    QTest::newRow("failure-unknown-condition")
        << u"Sasl::Failure"_s << u"<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><out-of-coffee/></failure>"_s
        << u"<failure xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\"/>"_s;

    // SASL 2 (XEP-0388), Bind 2 (XEP-0386), FAST (XEP-0484)
    QTest::newRow("authentication-feature")
        << u"Sasl2::StreamFeature"_s
        << u"<authentication xmlns='urn:xmpp:sasl:2'><mechanism>SCRAM-SHA-1</mechanism>"
           "<mechanism>SCRAM-SHA-1-PLUS</mechanism><inline><sm xmlns='urn:xmpp:sm:3'/>"
           "<bind xmlns='urn:xmpp:bind:0'><inline><feature var='urn:xmpp:carbons:2'/><feature var='urn:xmpp:csi:0'/>"
           "<feature var='urn:xmpp:sm:3'/></inline></bind>"
           "<fast xmlns='urn:xmpp:fast:0' tls-0rtt='true'><mechanism>HT-SHA-256-ENDP</mechanism>"
           "<mechanism>HT-SHA-256-NONE</mechanism></fast></inline></authentication>"_s
        << u"<authentication xmlns=\"urn:xmpp:sasl:2\"><mechanism>SCRAM-SHA-1</mechanism>"
           "<mechanism>SCRAM-SHA-1-PLUS</mechanism><inline>"
           "<bind xmlns=\"urn:xmpp:bind:0\"><inline><feature var=\"urn:xmpp:carbons:2\"/><feature var=\"urn:xmpp:csi:0\"/>"
           "<feature var=\"urn:xmpp:sm:3\"/></inline></bind>"
           "<fast xmlns=\"urn:xmpp:fast:0\"><mechanism>HT-SHA-256-ENDP</mechanism>"
           "<mechanism>HT-SHA-256-NONE</mechanism></fast><sm xmlns=\"urn:xmpp:sm:3\"/></inline></authentication>"_s;
    // Bind, FAST and stream management count as inline features only inside the "inline" element.
    // As direct children of "authentication" they are ignored, and with none found no "inline"
    // element is written.
    QTest::newRow("authentication-without-inline")
        << u"Sasl2::StreamFeature"_s
        << u"<authentication xmlns='urn:xmpp:sasl:2'><mechanism>PLAIN</mechanism><bind xmlns='urn:xmpp:bind:0'/>"
           "<fast xmlns='urn:xmpp:fast:0'/><sm xmlns='urn:xmpp:sm:3'/></authentication>"_s
        << u"<authentication xmlns=\"urn:xmpp:sasl:2\"><mechanism>PLAIN</mechanism></authentication>"_s;
    // The entity in the device name is resolved on reading, and the writer leaves the apostrophe
    // as it is in text. The user agent carries no xmlns of its own here, as it inherits that of
    // "authenticate".
    QTest::newRow("authenticate")
        << u"Sasl2::Authenticate"_s
        << u"<authenticate xmlns='urn:xmpp:sasl:2' mechanism='SCRAM-SHA-1-PLUS'>"
           "<initial-response>cD10bHMtZXhwb3J0ZXIsLG49dXNlcixyPTEyQzRDRDVDLUUzOEUtNEE5OC04RjZELTE1QzM4RjUxQ0NDNg==</initial-response>"
           "<user-agent id='d4565fa7-4d72-4749-b3d3-740edbf87770'><software>AwesomeXMPP</software>"
           "<device>Kiva&apos;s Phone</device></user-agent></authenticate>"_s
        << u"<authenticate xmlns=\"urn:xmpp:sasl:2\" mechanism=\"SCRAM-SHA-1-PLUS\">"
           "<initial-response>cD10bHMtZXhwb3J0ZXIsLG49dXNlcixyPTEyQzRDRDVDLUUzOEUtNEE5OC04RjZELTE1QzM4RjUxQ0NDNg==</initial-response>"
           "<user-agent id=\"d4565fa7-4d72-4749-b3d3-740edbf87770\"><software>AwesomeXMPP</software>"
           "<device>Kiva's Phone</device></user-agent></authenticate>"_s;
    // Covers the optional children together, and so their order in the output: response, bind,
    // token request, fast. The boolean '1' is read as true and written in its long form "true".
    QTest::newRow("authenticate-bind-fast")
        << u"Sasl2::Authenticate"_s
        << u"<authenticate xmlns='urn:xmpp:sasl:2' mechanism='HT-SHA-256-NONE'><initial-response>=</initial-response>"
           "<bind xmlns='urn:xmpp:bind:0'><tag>AwesomeXMPP</tag><inactive xmlns='urn:xmpp:csi:0'/>"
           "<enable xmlns='urn:xmpp:carbons:2'/></bind>"
           "<request-token xmlns='urn:xmpp:fast:0' mechanism='HT-SHA-256-NONE'/>"
           "<fast xmlns='urn:xmpp:fast:0' count='123' invalidate='1'/></authenticate>"_s
        << u"<authenticate xmlns=\"urn:xmpp:sasl:2\" mechanism=\"HT-SHA-256-NONE\"><initial-response>=</initial-response>"
           "<bind xmlns=\"urn:xmpp:bind:0\"><tag>AwesomeXMPP</tag><inactive xmlns=\"urn:xmpp:csi:0\"/>"
           "<enable xmlns=\"urn:xmpp:carbons:2\"/></bind>"
           "<request-token xmlns=\"urn:xmpp:fast:0\" mechanism=\"HT-SHA-256-NONE\"/>"
           "<fast xmlns=\"urn:xmpp:fast:0\" count=\"123\" invalidate=\"true\"/></authenticate>"_s;
    // XEP-0388 and XEP-0386: stream management inline, resumed or enabled through Bind 2.
    QTest::newRow("authenticate-sm-resume")
        << u"Sasl2::Authenticate"_s
        << u"<authenticate xmlns='urn:xmpp:sasl:2' mechanism='PLAIN'><initial-response>AGp1bGlldAByMG0zMA==</initial-response>"
           "<resume xmlns='urn:xmpp:sm:3' previd='some-long-sm-id' h='5'/></authenticate>"_s
        << u"<authenticate xmlns=\"urn:xmpp:sasl:2\" mechanism=\"PLAIN\"><initial-response>AGp1bGlldAByMG0zMA==</initial-response>"
           "<resume xmlns=\"urn:xmpp:sm:3\" h=\"5\" previd=\"some-long-sm-id\"/></authenticate>"_s;
    // The "enable" for stream management sits inside the bind request, not beside it, and its
    // "resume" attribute has to survive the round trip.
    QTest::newRow("bind2-request-sm-enable")
        << u"Bind2Request"_s
        << u"<bind xmlns='urn:xmpp:bind:0'><tag>AwesomeXMPP</tag><enable xmlns='urn:xmpp:sm:3' resume='true'/></bind>"_s
        << u"<bind xmlns=\"urn:xmpp:bind:0\"><tag>AwesomeXMPP</tag><enable xmlns=\"urn:xmpp:sm:3\" resume=\"true\"/></bind>"_s;
    // The input has "id" before "resume" and the output has them the other way round, which shows
    // that attributes follow the writer.
    QTest::newRow("sasl2-success-bound")
        << u"Sasl2::Success"_s
        << u"<success xmlns='urn:xmpp:sasl:2'><authorization-identifier>juliet@montague.example/Balcony/a987dsh9a87sdh</authorization-identifier>"
           "<bound xmlns='urn:xmpp:bind:0'><enabled xmlns='urn:xmpp:sm:3' id='sm-id' resume='true'/></bound></success>"_s
        << u"<success xmlns=\"urn:xmpp:sasl:2\"><authorization-identifier>juliet@montague.example/Balcony/a987dsh9a87sdh</authorization-identifier>"
           "<bound xmlns=\"urn:xmpp:bind:0\"><enabled xmlns=\"urn:xmpp:sm:3\" resume=\"true\" id=\"sm-id\"/></bound></success>"_s;
    // A resumed stream has no "bound" element, so "resumed" stands directly in "success".
    QTest::newRow("sasl2-success-resumed")
        << u"Sasl2::Success"_s
        << u"<success xmlns='urn:xmpp:sasl:2'><authorization-identifier>juliet@montague.example/Balcony</authorization-identifier>"
           "<resumed xmlns='urn:xmpp:sm:3' h='7' previd='sm-id'/></success>"_s
        << u"<success xmlns=\"urn:xmpp:sasl:2\"><authorization-identifier>juliet@montague.example/Balcony</authorization-identifier>"
           "<resumed xmlns=\"urn:xmpp:sm:3\" h=\"7\" previd=\"sm-id\"/></success>"_s;
    // "failed" occurs twice with different meaning: inside "bound" for enabling, and directly in
    // "success" for resuming. The two must not be mixed up; only the outer one holds a condition,
    // and it has to stay there.
    QTest::newRow("sasl2-success-resume-failed")
        << u"Sasl2::Success"_s
        << u"<success xmlns='urn:xmpp:sasl:2'><authorization-identifier>juliet@montague.example</authorization-identifier>"
           "<bound xmlns='urn:xmpp:bind:0'><failed xmlns='urn:xmpp:sm:3'/></bound>"
           "<failed xmlns='urn:xmpp:sm:3'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></failed></success>"_s
        << u"<success xmlns=\"urn:xmpp:sasl:2\"><authorization-identifier>juliet@montague.example</authorization-identifier>"
           "<bound xmlns=\"urn:xmpp:bind:0\"><failed xmlns=\"urn:xmpp:sm:3\"/></bound>"
           "<failed xmlns=\"urn:xmpp:sm:3\"><item-not-found xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></failed></success>"_s;
    // An id that is not a UUID is dropped while the rest of the user agent is kept. The output has
    // no namespace, so readWrite() does not read it a second time.
    QTest::newRow("user-agent-bad-id")
        << u"Sasl2::UserAgent"_s << u"<user-agent xmlns='urn:xmpp:sasl:2' id='not-a-uuid'><device>Phone</device></user-agent>"_s
        << u"<user-agent><device>Phone</device></user-agent>"_s;
    QTest::newRow("sasl2-challenge") << u"Sasl2::Challenge"_s << u"<challenge xmlns='urn:xmpp:sasl:2'>AAEC</challenge>"_s
                                     << u"<challenge xmlns=\"urn:xmpp:sasl:2\">AAEC</challenge>"_s;
    // An element without text reads as an empty response rather than as none, since a response
    // with no data is valid.
    QTest::newRow("sasl2-response-empty") << u"Sasl2::Response"_s << u"<response xmlns='urn:xmpp:sasl:2'/>"_s
                                          << u"<response xmlns=\"urn:xmpp:sasl:2\"/>"_s;
    QTest::newRow("sasl2-success")
        << u"Sasl2::Success"_s
        << u"<success xmlns='urn:xmpp:sasl:2'><additional-data>dj1tc1ZIcy9CeklPSERxWGVWSDdFbW1EdTlpZDg9</additional-data>"
           "<authorization-identifier>user@example.org/abc</authorization-identifier>"
           "<token xmlns='urn:xmpp:fast:0' expiry='2020-03-12T14:36:15Z' token='WXZzciBwYmFjIHQgZGQgZA=='/></success>"_s
        << u"<success xmlns=\"urn:xmpp:sasl:2\"><additional-data>dj1tc1ZIcy9CeklPSERxWGVWSDdFbW1EdTlpZDg9</additional-data>"
           "<authorization-identifier>user@example.org/abc</authorization-identifier>"
           "<token xmlns=\"urn:xmpp:fast:0\" expiry=\"2020-03-12T14:36:15Z\" token=\"WXZzciBwYmFjIHQgZGQgZA==\"/></success>"_s;
    // The authorization identifier is written even when it is empty, so the output has one child
    // more than the input. Missing additional data, on the other hand, leaves no element.
    QTest::newRow("sasl2-success-minimal") << u"Sasl2::Success"_s << u"<success xmlns='urn:xmpp:sasl:2'/>"_s
                                           << u"<success xmlns=\"urn:xmpp:sasl:2\"><authorization-identifier/></success>"_s;
    // Here the element itself shows that there is data, so empty data is written as an element
    // without text instead of "=". Reading that form must give empty data again, or the second
    // pass in readWrite() would lose the element.
    QTest::newRow("sasl2-success-empty-data")
        << u"Sasl2::Success"_s << u"<success xmlns='urn:xmpp:sasl:2'><additional-data>=</additional-data></success>"_s
        << u"<success xmlns=\"urn:xmpp:sasl:2\"><additional-data/><authorization-identifier/></success>"_s;
    // The condition is in the namespace of the first SASL while the text is in that of SASL 2. The
    // writer has to put the namespace on the condition itself.
    QTest::newRow("sasl2-failure")
        << u"Sasl2::Failure"_s
        << u"<failure xmlns='urn:xmpp:sasl:2'><aborted xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"
           "<text>This is a terrible example.</text></failure>"_s
        << u"<failure xmlns=\"urn:xmpp:sasl:2\"><aborted xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\"/>"
           "<text>This is a terrible example.</text></failure>"_s;
    // The other name "bad-auth" is accepted for SASL only. In SASL 2 it is an unknown condition,
    // and without a known condition the failure does not read.
    QTest::newRow("sasl2-failure-bad-auth")
        << u"Sasl2::Failure"_s << u"<failure xmlns='urn:xmpp:sasl:2'><bad-auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/></failure>"_s
        << QString();
    // "not-authorized" inherits the SASL 2 namespace here, so it does not count as a condition.
    // The text does not make up for that.
    QTest::newRow("sasl2-failure-no-condition")
        << u"Sasl2::Failure"_s << u"<failure xmlns='urn:xmpp:sasl:2'><not-authorized/><text>No</text></failure>"_s << QString();
    QTest::newRow("sasl2-continue")
        << u"Sasl2::Continue"_s
        << u"<continue xmlns='urn:xmpp:sasl:2'><additional-data>SSdtIGJvcmVkIG5vdy4=</additional-data>"
           "<tasks><task>HOTP-EXAMPLE</task><task>TOTP-EXAMPLE</task></tasks><text>This account requires 2FA</text></continue>"_s
        << u"<continue xmlns=\"urn:xmpp:sasl:2\"><additional-data>SSdtIGJvcmVkIG5vdy4=</additional-data>"
           "<tasks><task>HOTP-EXAMPLE</task><task>TOTP-EXAMPLE</task></tasks><text>This account requires 2FA</text></continue>"_s;
    // At least one task is required: an empty list is refused just like a missing one in the next
    // row.
    QTest::newRow("sasl2-continue-no-tasks")
        << u"Sasl2::Continue"_s << u"<continue xmlns='urn:xmpp:sasl:2'><tasks/></continue>"_s << QString();
    QTest::newRow("sasl2-continue-missing-tasks")
        << u"Sasl2::Continue"_s << u"<continue xmlns='urn:xmpp:sasl:2'><text>?</text></continue>"_s << QString();
    QTest::newRow("sasl2-abort") << u"Sasl2::Abort"_s << u"<abort xmlns='urn:xmpp:sasl:2'><text>I changed my mind.</text></abort>"_s
                                 << u"<abort xmlns=\"urn:xmpp:sasl:2\"><text>I changed my mind.</text></abort>"_s;
    // Without features there is no "inline" element either, and the bare element is still a valid
    // feature.
    QTest::newRow("bind2-feature-empty") << u"Bind2Feature"_s << u"<bind xmlns='urn:xmpp:bind:0'/>"_s
                                         << u"<bind xmlns=\"urn:xmpp:bind:0\"/>"_s;
    QTest::newRow("bind2-request-tag-only") << u"Bind2Request"_s << u"<bind xmlns='urn:xmpp:bind:0'><tag>AwesomeXMPP</tag></bind>"_s
                                            << u"<bind xmlns=\"urn:xmpp:bind:0\"><tag>AwesomeXMPP</tag></bind>"_s;
    // This is the namespace of the older resource binding, which LoquoBindIq reads.
    QTest::newRow("bind2-request-wrong-namespace") << u"Bind2Request"_s << u"<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"_s
                                                   << QString();
    // The "tls-0rtt" attribute is read, as sasl2Values() checks, but the expected output does not
    // have it. This is why the row compares with a shorter element.
    QTest::newRow("fast-feature-0rtt")
        << u"FastFeature"_s << u"<fast xmlns='urn:xmpp:fast:0' tls-0rtt='true'><mechanism>HT-SHA-256-NONE</mechanism></fast>"_s
        << u"<fast xmlns=\"urn:xmpp:fast:0\"><mechanism>HT-SHA-256-NONE</mechanism></fast>"_s;
    // "12a" is not a number and "yes" is not a boolean. Either value is treated as not given
    // instead of making the element unreadable, so nothing but the bare element is left.
    QTest::newRow("fast-request-bad-count")
        << u"FastRequest"_s << u"<fast xmlns='urn:xmpp:fast:0' count='12a' invalidate='yes'/>"_s
        << u"<fast xmlns=\"urn:xmpp:fast:0\"/>"_s;
    QTest::newRow("fast-token-request") << u"FastTokenRequest"_s << u"<request-token xmlns='urn:xmpp:fast:0' mechanism='HT-SHA-256-NONE'/>"_s
                                        << u"<request-token xmlns=\"urn:xmpp:fast:0\" mechanism=\"HT-SHA-256-NONE\"/>"_s;
    // The expiry is converted to UTC on its way through: 15:36:15 at +01:00 is 14:36:15Z. Code
    // that compares expiry texts can therefore rely on one form.
    QTest::newRow("fast-token")
        << u"FastToken"_s << u"<token xmlns='urn:xmpp:fast:0' expiry='2020-03-12T15:36:15+01:00' token='WXZzciBwYmFjIHQgZGQgZA=='/>"_s
        << u"<token xmlns=\"urn:xmpp:fast:0\" expiry=\"2020-03-12T14:36:15Z\" token=\"WXZzciBwYmFjIHQgZGQgZA==\"/>"_s;
}

void tst_LoquoSasl::readWrite()
{
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(QString, output);

    // An unknown kind gives an empty function, which the check below reports instead of letting
    // the call throw.
    const auto reader = readers().value(kind);
    QVERIFY(reader);
    const auto written = reader(xmlToDom(input));
    // An empty output column means that the input must be refused. There is nothing further to
    // compare, and the value must not be dereferenced below.
    if (output.isEmpty()) {
        // The message shows what was written by mistake; value_or() keeps it valid when nothing
        // was, since it is evaluated in either case.
        QVERIFY2(!written, qPrintable(written.value_or(QString())));
        return;
    }
    QVERIFY(written);
    // Compared before the second pass, as a reader and writer that make the same mistake would
    // still agree with each other.
    QCOMPARE(*written, output);
    // What was written reads back to the same. The user agent is written without a namespace
    // of its own, for inside "authenticate".
    if (kind != u"Sasl2::UserAgent")
        QCOMPARE(reader(xmlToDom(*written)), written);
}

// Each row gives one value and its form in both protocols. SASL puts the response into the text of
// "auth", SASL 2 into a child element. The value has three states: null for no response, empty for
// "=", and bytes for base64.
void tst_LoquoSasl::initialResponse_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("auth");
    QTest::addColumn<QString>("authenticate");

    // A default QByteArray is null, which means that there is no response at all. The next row has
    // the same size of zero but is not null.
    QTest::newRow("none") << QByteArray() << u"<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"X\"/>"_s
                          << u"<authenticate xmlns=\"urn:xmpp:sasl:2\" mechanism=\"X\"/>"_s;
    // RFC 6120 section 6.4.2: a zero-length initial response is sent as "=".
    QTest::newRow("empty") << QByteArray("", 0) << u"<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"X\">=</auth>"_s
                           << u"<authenticate xmlns=\"urn:xmpp:sasl:2\" mechanism=\"X\"><initial-response>=</initial-response></authenticate>"_s;
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    QTest::newRow("data") << QByteArray("\0\1\2", 3) << u"<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"X\">AAEC</auth>"_s
                          << u"<authenticate xmlns=\"urn:xmpp:sasl:2\" mechanism=\"X\"><initial-response>AAEC</initial-response></authenticate>"_s;
}

void tst_LoquoSasl::initialResponse()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, auth);
    QFETCH(QString, authenticate);

    QCOMPARE(writtenXml(Sasl::Auth { u"X"_s, value }), auth);
    // Only the two fields under test are set, so the optional children must be left out of the
    // output.
    Sasl2::Authenticate request;
    request.mechanism = u"X"_s;
    request.initialResponse = value;
    QCOMPARE(writtenXml(request), authenticate);

    const auto readAuth = Sasl::Auth::fromDom(xmlToDom(auth));
    QVERIFY(readAuth);
    QCOMPARE(readAuth->value, value);
    // QByteArray treats null and empty as equal, so the comparison above would pass if the two
    // were mixed up. Writing depends on the difference: null gives no response, empty gives "=".
    QCOMPARE(readAuth->value.isNull(), value.isNull());
    const auto readAuthenticate = Sasl2::Authenticate::fromDom(xmlToDom(authenticate));
    QVERIFY(readAuthenticate);
    QCOMPARE(readAuthenticate->initialResponse, value);
    // The same check for SASL 2, where a missing "initial-response" element has to read as null
    // and one with "=" as not null.
    QCOMPARE(readAuthenticate->initialResponse.isNull(), value.isNull());
}

// "hasData" tells whether the optional holds a value and "data" what it holds. For the rows
// without data the last column is not looked at.
void tst_LoquoSasl::successAdditionalData_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("sasl-none") << u"<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"_s << false << QByteArray();
    // Whether the empty data is null does not matter here, as its presence is carried by the
    // optional and not by the byte array.
    QTest::newRow("sasl-empty") << u"<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>=</success>"_s << true << QByteArray();
    // The expected value is the decoded text, which shows that the structure holds bytes and not
    // base64.
    QTest::newRow("sasl-server-final")
        << u"<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>dj1ybUY5cHFWOFM3c3VBb1pXamE0ZEpSa0ZzS1E9</success>"_s << true
        << QByteArray("v=rmF9pqV8S7suAoZWja4dJRkFsKQ=");
    QTest::newRow("sasl2-none") << u"<success xmlns='urn:xmpp:sasl:2'/>"_s << false << QByteArray();
    QTest::newRow("sasl2-empty") << u"<success xmlns='urn:xmpp:sasl:2'><additional-data>=</additional-data></success>"_s << true
                                 << QByteArray();
    // The element without text counts as data too. For "success" of the first SASL, by contrast,
    // no text means no data, as in "sasl-none".
    QTest::newRow("sasl2-empty-element") << u"<success xmlns='urn:xmpp:sasl:2'><additional-data/></success>"_s << true
                                         << QByteArray();
}

void tst_LoquoSasl::successAdditionalData()
{
    QFETCH(QString, xml);
    QFETCH(bool, hasData);
    QFETCH(QByteArray, data);

    const auto element = xmlToDom(xml);
    std::optional<QByteArray> additionalData;
    // The namespace picks the structure, since both protocols name the element "success". Both
    // branches end in the same optional, so the checks below are shared.
    if (element.namespaceURI() == u"urn:xmpp:sasl:2") {
        const auto success = Sasl2::Success::fromDom(element);
        QVERIFY(success);
        additionalData = success->additionalData;
    } else {
        const auto success = Sasl::Success::fromDom(element);
        QVERIFY(success);
        additionalData = success->additionalData;
    }
    QCOMPARE(additionalData.has_value(), hasData);
    // Without data the optional must not be dereferenced.
    if (hasData)
        QCOMPARE(*additionalData, data);
}

void tst_LoquoSasl::failureConditions()
{
    const auto failure = Sasl::Failure::fromDom(
        xmlToDom(u"<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><bad-auth/><text>Wrong</text></failure>"_s));
    QVERIFY(failure);
    // readWrite() sees just the written name; this shows that the mapping from "bad-auth" happens
    // on reading, so callers get the usual condition.
    QCOMPARE(failure->condition, Sasl::ErrorCondition::NotAuthorized);
    QCOMPARE(failure->text, u"Wrong"_s);

    const auto noCondition = Sasl::Failure::fromDom(xmlToDom(u"<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"_s));
    QVERIFY(noCondition);
    // A failure without a condition is valid for SASL, so users of the field have to test it
    // before taking its value.
    QVERIFY(!noCondition->condition);

    const auto sasl2 = Sasl2::Failure::fromDom(xmlToDom(
        u"<failure xmlns='urn:xmpp:sasl:2'><credentials-expired xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/></failure>"_s));
    QVERIFY(sasl2);
    // Both protocols share one enumeration, so code that handles conditions need not know which of
    // them was used.
    QCOMPARE(sasl2->condition, Sasl::ErrorCondition::CredentialsExpired);
    QVERIFY(sasl2->text.isEmpty());
}

void tst_LoquoSasl::sasl2Values()
{
    const auto feature = Sasl2::StreamFeature::fromDom(xmlToDom(
        u"<authentication xmlns='urn:xmpp:sasl:2'><mechanism>SCRAM-SHA-1</mechanism><mechanism>PLAIN</mechanism>"
        "<inline><bind xmlns='urn:xmpp:bind:0'><inline><feature var='urn:xmpp:carbons:2'/></inline></bind>"
        "<fast xmlns='urn:xmpp:fast:0' tls-0rtt='1'><mechanism>HT-SHA-256-NONE</mechanism></fast></inline></authentication>"_s));
    QVERIFY(feature);
    // The parentheses keep the comma inside the braces from being taken as another macro argument.
    // The lists with one entry below do not need them.
    QCOMPARE(feature->mechanisms, (QList<QString> { u"SCRAM-SHA-1"_s, u"PLAIN"_s }));
    QVERIFY(feature->bind2Feature);
    QCOMPARE(feature->bind2Feature->features, std::vector<QString> { u"urn:xmpp:carbons:2"_s });
    QVERIFY(feature->fast);
    // The attribute is given as '1' here and as 'true' in readWrite_data(). As it is not written
    // back, this is the place where its value is checked.
    QVERIFY(feature->fast->tls0rtt);
    QCOMPARE(feature->fast->mechanisms, std::vector<QString> { u"HT-SHA-256-NONE"_s });
    // The inline element has no stream management child, and its absence has to read as false.
    QVERIFY(!feature->streamResumptionAvailable);

    const auto request = FastRequest::fromDom(xmlToDom(u"<fast xmlns='urn:xmpp:fast:0' count='18446744073709551615'/>"_s));
    QVERIFY(request);
    // The largest value of 64 bits, 2^64 - 1. Reading it through a signed or a 32-bit type would
    // fail or change it.
    QCOMPARE(request->count, std::optional<quint64>(18446744073709551615ULL));
    // A missing attribute means false, the same as a value that cannot be read.
    QVERIFY(!request->invalidate);

    const auto token = FastToken::fromDom(
        xmlToDom(u"<token xmlns='urn:xmpp:fast:0' expiry='2020-03-12T14:36:15Z' token='WXZzciBwYmFjIHQgZGQgZA=='/>"_s));
    QVERIFY(token);
    // The time has to be marked as UTC. Read as local time it would shift by the offset of the
    // machine running the test.
    QCOMPARE(token->expiry, QDateTime(QDate(2020, 3, 12), QTime(14, 36, 15), Qt::UTC));
    // The token is kept as the text it came in. It is not decoded, although it looks like base64.
    QCOMPARE(token->token, u"WXZzciBwYmFjIHQgZGQgZA=="_s);

    const auto agent = Sasl2::UserAgent::fromDom(xmlToDom(
        u"<user-agent xmlns='urn:xmpp:sasl:2' id='d4565fa7-4d72-4749-b3d3-740edbf87770'><software>AwesomeXMPP</software></user-agent>"_s));
    QVERIFY(agent);
    // The id is held as a QUuid, which is why "user-agent-bad-id" has no way to keep its text.
    QCOMPARE(agent->id, QUuid::fromString(u"d4565fa7-4d72-4749-b3d3-740edbf87770"_s));
    QCOMPARE(agent->software, u"AwesomeXMPP"_s);
    QVERIFY(agent->device.isEmpty());
}

void tst_LoquoSasl::errorConditionNames()
{
    // Converts each condition to its name and back. This relies on the enumeration running from 0
    // without gaps and on TemporaryAuthFailure being the last; a condition added after it would
    // not be tested.
    for (int i = 0; i <= int(Sasl::ErrorCondition::TemporaryAuthFailure); ++i) {
        const auto name = Sasl::errorConditionToString(Sasl::ErrorCondition(i));
        QCOMPARE(Sasl::errorConditionFromString(name), Sasl::ErrorCondition(i));
    }
    QCOMPARE(Sasl::errorConditionToString(Sasl::ErrorCondition::TemporaryAuthFailure), u"temporary-auth-failure"_s);
    // The other name is unknown to the plain lookup. The mapping to NotAuthorized belongs to
    // reading a SASL failure, which is why SASL 2 does not get it.
    QCOMPARE(Sasl::errorConditionFromString(u"bad-auth"), std::nullopt);
    // Names are compared with regard to case, as XML element names are.
    QCOMPARE(Sasl::errorConditionFromString(u"Not-Authorized"), std::nullopt);
    // A value outside the enumeration throws instead of giving an empty name. 11 has to lie beyond
    // the last condition, so it must be raised when one is added.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, Sasl::errorConditionToString(Sasl::ErrorCondition(11)));
}

QTEST_GUILESS_MAIN(tst_LoquoSasl)
#include "tst_loquosasl.moc"
