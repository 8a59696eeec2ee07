// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquodataform.h"
#include "loquodataform_p.h"
#include "xmltesting.h"

#include <QtCore/QMimeDatabase>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;
using namespace LoquoTest;

using Field = LoquoDataForm::Field;
using Options = QList<std::pair<QString, QString>>;

// Checks how LoquoDataForm reads, holds and writes XEP-0004 forms and the XEP-0221 media inside
// their fields. The tests turn XML into a form, look at it through the accessors, and compare the
// written XML as exact text, so attribute order, child order and quoting all count. Some tests
// build the form in code instead, to reach states that no XML gives. The string conversions for
// form and field types are also called directly. Field::Type is declared as a meta type here
// because the table of field types carries it as a data column.
Q_DECLARE_METATYPE(Field::Type)

// XEP-0004, the form of a bot configuration as a service sends it.
static const auto xep0004FormXml = uR"(<x xmlns='jabber:x:data' type='form'>
  <title>Bot Configuration</title>
  <instructions>Fill out this form to configure your new bot!</instructions>
  <field type='hidden' var='FORM_TYPE'><value>jabber:bot</value></field>
  <field type='fixed'><value>Section 1: Bot Info</value></field>
  <field type='text-single' label='The name of your bot' var='botname'/>
  <field type='text-multi' label='Helpful description of your bot' var='description'/>
  <field type='boolean' label='Public bot?' var='public'><required/></field>
  <field type='text-private' label='Password for special access' var='password'/>
  <field type='fixed'><value>Section 2: Features</value></field>
  <field type='list-multi' label='What features will the bot support?' var='features'>
    <option label='Contests'><value>contests</value></option>
    <option label='News'><value>news</value></option>
    <option label='Polls'><value>polls</value></option>
    <option label='Reminders'><value>reminders</value></option>
    <option label='Search'><value>search</value></option>
    <value>news</value>
    <value>search</value>
  </field>
  <field type='fixed'><value>Section 3: Subscriber List</value></field>
  <field type='list-single' label='Maximum number of subscribers' var='maxsubs'>
    <value>20</value>
    <option label='10'><value>10</value></option>
    <option label='20'><value>20</value></option>
    <option label='30'><value>30</value></option>
    <option label='50'><value>50</value></option>
    <option label='100'><value>100</value></option>
    <option label='None'><value>none</value></option>
  </field>
  <field type='fixed'><value>Section 4: Invitations</value></field>
  <field type='jid-multi' label='People to invite' var='invitelist'>
    <desc>Tell all your friends about your new bot!</desc>
  </field>
</x>)"_s;

// The same form as this library writes it: values before options, a boolean always with a value.
static const auto xep0004FormWritten =
    u"<x xmlns=\"jabber:x:data\" type=\"form\">"
    "<title>Bot Configuration</title>"
    "<instructions>Fill out this form to configure your new bot!</instructions>"
    "<field type=\"hidden\" var=\"FORM_TYPE\"><value>jabber:bot</value></field>"
    "<field type=\"fixed\"><value>Section 1: Bot Info</value></field>"
    "<field type=\"text-single\" label=\"The name of your bot\" var=\"botname\"/>"
    "<field type=\"text-multi\" label=\"Helpful description of your bot\" var=\"description\"/>"
    "<field type=\"boolean\" label=\"Public bot?\" var=\"public\"><value>0</value><required/></field>"
    "<field type=\"text-private\" label=\"Password for special access\" var=\"password\"/>"
    "<field type=\"fixed\"><value>Section 2: Features</value></field>"
    "<field type=\"list-multi\" label=\"What features will the bot support?\" var=\"features\">"
    "<value>news</value><value>search</value>"
    "<option label=\"Contests\"><value>contests</value></option>"
    "<option label=\"News\"><value>news</value></option>"
    "<option label=\"Polls\"><value>polls</value></option>"
    "<option label=\"Reminders\"><value>reminders</value></option>"
    "<option label=\"Search\"><value>search</value></option>"
    "</field>"
    "<field type=\"fixed\"><value>Section 3: Subscriber List</value></field>"
    "<field type=\"list-single\" label=\"Maximum number of subscribers\" var=\"maxsubs\">"
    "<value>20</value>"
    "<option label=\"10\"><value>10</value></option>"
    "<option label=\"20\"><value>20</value></option>"
    "<option label=\"30\"><value>30</value></option>"
    "<option label=\"50\"><value>50</value></option>"
    "<option label=\"100\"><value>100</value></option>"
    "<option label=\"None\"><value>none</value></option>"
    "</field>"
    "<field type=\"fixed\"><value>Section 4: Invitations</value></field>"
    "<field type=\"jid-multi\" label=\"People to invite\" var=\"invitelist\">"
    "<desc>Tell all your friends about your new bot!</desc>"
    "</field>"
    "</x>"_s;

// Qt Test calls the private slots in the order of their declaration. A slot whose name ends in
// _data runs before the slot it is named after and fills its table; that slot then runs once for
// each row. The two names have to match exactly, or QFETCH finds no data. No slot relies on what
// another one left behind, as the class has no members to share.
class tst_LoquoDataForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void xep0004Form();
    void roundTrip_data();
    void roundTrip();
    void fieldTypes_data();
    void fieldTypes();
    void formTypes_data();
    void formTypes();
    void booleanValue_data();
    void booleanValue();
    void fieldValues_data();
    void fieldValues();
    void description_data();
    void description();
    void unknownFormType_data();
    void unknownFormType();
    void media_data();
    void media();
    void xep0221Example();
    void mediaCompatibilityView();
    void optionsOnlyForLists();
    void formType();
    void parseAppends();
    void nestedFieldsAreNotRead();
    void nullFormWritesNothing();
    void copyOnWrite();
    void fieldEquality();
};

// Takes one large form through the whole cycle: read the service's XML, check each kind of field,
// write it, and read the written text again.
void tst_LoquoDataForm::xep0004Form()
{
    const auto form = parsedFromXml<LoquoDataForm>(xep0004FormXml);
    QCOMPARE(form.type(), LoquoDataForm::Form);
    QCOMPARE(form.title(), u"Bot Configuration"_s);
    QCOMPARE(form.instructions(), u"Fill out this form to configure your new bot!"_s);
    QCOMPARE(form.formType(), u"jabber:bot"_s);

    const auto fields = form.fields();
    // One hidden field, four fixed ones and seven that a user fills in. Fields without a var, such
    // as the section headings, count too and keep their place, which the indexes below rely on.
    QCOMPARE(fields.size(), 12);

    // In document order, so that types[i] belongs to fields[i]. A field added to the XML above
    // needs an entry here at the same position, or the loop reads past the end of this list.
    const QList<Field::Type> types = {
        Field::HiddenField, Field::FixedField, Field::TextSingleField, Field::TextMultiField,
        Field::BooleanField, Field::TextPrivateField, Field::FixedField, Field::ListMultiField,
        Field::FixedField, Field::ListSingleField, Field::FixedField, Field::JidMultiField,
    };
    for (qsizetype i = 0; i < fields.size(); ++i)
        QCOMPARE(fields[i].type(), types[i]);

    QCOMPARE(fields[2].key(), u"botname"_s);
    QCOMPARE(fields[2].label(), u"The name of your bot"_s);
    // The field has no value element, and this reads as a null string, not merely an empty one.
    QVERIFY(fields[2].value().toString().isNull());

    // The XML gives this boolean no value. It still reads as a real false, not as an invalid
    // variant, and that is why the written form has a value of 0 here.
    QCOMPARE(fields[4].value(), QVariant(false));
    QVERIFY(fields[4].isRequired());
    QVERIFY(!fields[5].isRequired());

    // In the XML the five options come before the field's own two values, and each option has a
    // value element inside it. Only the direct children of the field may end up in this list.
    QCOMPARE(fields[7].value().toStringList(), QStringList({u"news"_s, u"search"_s}));
    // Each pair is the label first, then the value, in document order.
    QCOMPARE(fields[7].options(),
             Options({{u"Contests"_s, u"contests"_s},
                      {u"News"_s, u"news"_s},
                      {u"Polls"_s, u"polls"_s},
                      {u"Reminders"_s, u"reminders"_s},
                      {u"Search"_s, u"search"_s}}));

    // Here the selected value stands before the options in the XML, the reverse of the field
    // above; the order makes no difference to the reader. A list-single field holds a plain
    // string, not a list.
    QCOMPARE(fields[9].value(), QVariant(u"20"_s));
    QCOMPARE(fields[9].options().size(), 6);
    QCOMPARE(fields[9].options().last(), std::pair(u"None"_s, u"none"_s));

    QCOMPARE(fields[11].description(), u"Tell all your friends about your new bot!"_s);
    // A multi field without values gives an empty list, not a list with one empty string.
    QCOMPARE(fields[11].value().toStringList(), QStringList());

    // Beyond the order of children, the written text drops the white space between the elements
    // and puts type, label and var in that order, whatever order the peer used.
    QCOMPARE(writtenXml(form), xep0004FormWritten);

    // What is written reads back as the same form.
    const auto reread = parsedFromXml<LoquoDataForm>(xep0004FormWritten);
    QCOMPARE(reread.type(), form.type());
    QCOMPARE(reread.title(), form.title());
    QCOMPARE(reread.instructions(), form.instructions());
    // Equality of the fields holds although the written text has a value of 0 for "public" that
    // the source lacked: a missing value and a 0 both read as false.
    QCOMPARE(reread.fields(), form.fields());
}

// Forms that are written back unchanged.
void tst_LoquoDataForm::roundTrip_data()
{
    // Each row is input and expected output at once, so it has to be spelled just as the writer
    // does it: double quotes, type before label before var, width before height, no white space
    // between elements, and an explicit value for booleans.
    QTest::addColumn<QString>("xml");

    // XEP-0004, the bot configuration as the requester submits it.
    QTest::newRow("xep0004-submit")
        << u"<x xmlns=\"jabber:x:data\" type=\"submit\">"
           "<field type=\"hidden\" var=\"FORM_TYPE\"><value>jabber:bot</value></field>"
           "<field type=\"text-single\" var=\"botname\"><value>The Jabber Google Bot</value></field>"
           "<field type=\"text-multi\" var=\"description\">"
           "<value>This bot enables you to send requests to</value>"
           "<value>Google and receive the search results right</value>"
           "<value>in your Jabber client. It's really cool!</value>"
           "<value>It even supports Google News!</value>"
           "</field>"
           "<field type=\"boolean\" var=\"public\"><value>0</value></field>"
           "<field type=\"text-private\" var=\"password\"><value>v3r0na</value></field>"
           "<field type=\"list-multi\" var=\"features\"><value>news</value><value>search</value></field>"
           "<field type=\"list-single\" var=\"maxsubs\"><value>50</value></field>"
           "<field type=\"jid-multi\" var=\"invitelist\">"
           "<value>juliet@capulet.com</value><value>benvolio@montague.net</value>"
           "</field>"
           "</x>"_s;
    // A form without title and fields is still written, as an empty element, because its type
    // alone makes it non-null.
    QTest::newRow("cancel") << u"<x xmlns=\"jabber:x:data\" type=\"cancel\"/>"_s;
    QTest::newRow("result-with-title") << u"<x xmlns=\"jabber:x:data\" type=\"result\"><title>Done</title></x>"_s;
    // An empty entry in a multi field is kept, since dropping it would move "b" from the second
    // line to the first. A field with a single value treats an empty one differently and writes no
    // value element.
    QTest::newRow("empty-multi-entries")
        << u"<x xmlns=\"jabber:x:data\" type=\"form\"><field type=\"text-multi\" var=\"v\"><value/><value>b</value></field></x>"_s;
    // The missing label is not written as an empty attribute, while the empty option value is
    // written, so the option does not vanish.
    QTest::newRow("option-without-label")
        << u"<x xmlns=\"jabber:x:data\" type=\"form\"><field type=\"list-single\" var=\"v\"><option><value/></option></field></x>"_s;
    // XEP-0221, a CAPTCHA image in two places.
    QTest::newRow("xep0221-media")
        << u"<x xmlns=\"jabber:x:data\" type=\"form\">"
           "<field type=\"text-single\" label=\"Enter the text you see\" var=\"ocr\">"
           "<media xmlns=\"urn:xmpp:media-element\" width=\"290\" height=\"80\">"
           "<uri type=\"image/jpeg\">http://www.victim.com/challenges/ocr.jpeg?F3A6292C</uri>"
           "<uri type=\"image/jpeg\">cid:sha1+f24030b8d91d233bac14777be5ab531ca3b9f102@bob.xmpp.org</uri>"
           "</media>"
           "</field>"
           "</x>"_s;
}

void tst_LoquoDataForm::roundTrip()
{
    QFETCH(QString, xml);
    const auto form = parsedFromXml<LoquoDataForm>(xml);
    // A null form writes nothing, so this tells a form that was not read apart from one that was
    // written wrongly.
    QVERIFY(!form.isNull());
    QCOMPARE(writtenXml(form), xml);
}

void tst_LoquoDataForm::fieldTypes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Field::Type>("type");

    QTest::newRow("boolean") << u"boolean"_s << Field::BooleanField;
    QTest::newRow("fixed") << u"fixed"_s << Field::FixedField;
    QTest::newRow("hidden") << u"hidden"_s << Field::HiddenField;
    QTest::newRow("jid-multi") << u"jid-multi"_s << Field::JidMultiField;
    QTest::newRow("jid-single") << u"jid-single"_s << Field::JidSingleField;
    QTest::newRow("list-multi") << u"list-multi"_s << Field::ListMultiField;
    QTest::newRow("list-single") << u"list-single"_s << Field::ListSingleField;
    QTest::newRow("text-multi") << u"text-multi"_s << Field::TextMultiField;
    QTest::newRow("text-private") << u"text-private"_s << Field::TextPrivateField;
    QTest::newRow("text-single") << u"text-single"_s << Field::TextSingleField;
}

// Checks the mapping between text and type in both directions, then once more through a parsed
// field. The second step matters because an unknown type falls back to text-single in the parser,
// which the conversion functions alone would not show.
void tst_LoquoDataForm::fieldTypes()
{
    QFETCH(QString, text);
    QFETCH(Field::Type, type);

    QCOMPARE(Loquo::Private::fieldTypeFromString(text), type);
    QCOMPARE(Loquo::Private::fieldTypeToString(type), text);

    const auto form = parsedFromXml<LoquoDataForm>(u"<x xmlns='jabber:x:data' type='form'><field type='%1' var='f'/></x>"_s.arg(text));
    // constFirst needs at least one field in the list; the XML above always has exactly one.
    QCOMPARE(form.fields().constFirst().type(), type);
}

void tst_LoquoDataForm::formTypes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<LoquoDataForm::Type>("type");

    QTest::newRow("form") << u"form"_s << LoquoDataForm::Form;
    QTest::newRow("submit") << u"submit"_s << LoquoDataForm::Submit;
    QTest::newRow("cancel") << u"cancel"_s << LoquoDataForm::Cancel;
    QTest::newRow("result") << u"result"_s << LoquoDataForm::Result;
}

// Form types have no fallback: text that is not one of the four names gives no type at all, unlike
// field types, where the parser settles for text-single.
void tst_LoquoDataForm::formTypes()
{
    QFETCH(QString, text);
    QFETCH(LoquoDataForm::Type, type);

    QCOMPARE(Loquo::Private::formTypeFromString(text), type);
    QCOMPARE(Loquo::Private::formTypeToString(type), text);
    // Matching is case-sensitive, so "FORM" is not "form".
    QCOMPARE(Loquo::Private::formTypeFromString(text.toUpper()), std::nullopt);
    // None is the type of a null form and has no text in the protocol. This check and those after
    // it do not use the row, so they repeat for each one.
    QCOMPARE(Loquo::Private::formTypeToString(LoquoDataForm::None), QString());
    QCOMPARE(Loquo::Private::formTypeFromString({}), std::nullopt);
    // The numbers 10 here and 5 below stand for values without a name of their own. If an
    // enumerator is added that takes one of them, the number has to move up. Comparing with
    // QString() accepts an empty string as well as a null one.
    QCOMPARE(Loquo::Private::fieldTypeToString(Field::Type(10)), QString());
    QCOMPARE(Loquo::Private::formTypeToString(LoquoDataForm::Type(5)), QString());
}

void tst_LoquoDataForm::booleanValue_data()
{
    QTest::addColumn<QString>("fieldXml");
    QTest::addColumn<bool>("value");

    QTest::newRow("true") << u"<value>true</value>"_s << true;
    QTest::newRow("one") << u"<value>1</value>"_s << true;
    QTest::newRow("zero") << u"<value>0</value>"_s << false;
    QTest::newRow("false") << u"<value>false</value>"_s << false;
    // Only "true" and "1" in exactly this spelling mean true. Anything else is false and raises no
    // error.
    QTest::newRow("capitals") << u"<value>TRUE</value>"_s << false;
    QTest::newRow("yes") << u"<value>yes</value>"_s << false;
    QTest::newRow("no-value") << QString() << false;
    // With more than one value the first decides: 0 followed by 1 gives false, and only the 0 is
    // written back.
    QTest::newRow("first-value-counts") << u"<value>0</value><value>1</value>"_s << false;
}

void tst_LoquoDataForm::booleanValue()
{
    QFETCH(QString, fieldXml);
    QFETCH(bool, value);

    const auto form = parsedFromXml<LoquoDataForm>(
        u"<x xmlns='jabber:x:data' type='submit'><field type='boolean' var='b'>%1</field></x>"_s.arg(fieldXml));
    const auto field = form.fields().constFirst();
    // The type has to be checked on its own, because a QVariant holding the string "1" or "false"
    // would also convert to the expected bool.
    QCOMPARE(field.value().typeId(), QMetaType::Bool);
    QCOMPARE(field.value().toBool(), value);
    // Writing normalises the value to 1 or 0 whatever the peer sent: "true" becomes 1, "yes"
    // becomes 0, and a field without a value gains a 0.
    QCOMPARE(writtenXml(form),
             u"<x xmlns=\"jabber:x:data\" type=\"submit\"><field type=\"boolean\" var=\"b\"><value>%1</value></field></x>"_s.arg(
                 value ? u"1"_s : u"0"_s));
}

// What a field of each kind keeps of its values, and how it writes them back.
void tst_LoquoDataForm::fieldValues_data()
{
    QTest::addColumn<QString>("fieldXml");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("written");

    // The expected value is a string list for multi fields and a single string for the others; the
    // third column is the whole field element as it is written.
    QTest::newRow("text-multi-keeps-all")
        << u"<field type='text-multi' var='v'><value>a</value><value>b</value><value>c</value></field>"_s
        << QVariant(QStringList({u"a"_s, u"b"_s, u"c"_s}))
        << u"<field type=\"text-multi\" var=\"v\"><value>a</value><value>b</value><value>c</value></field>"_s;
    QTest::newRow("jid-multi") << u"<field type='jid-multi' var='v'><value>a@b</value><value>c@d</value></field>"_s
                               << QVariant(QStringList({u"a@b"_s, u"c@d"_s}))
                               << u"<field type=\"jid-multi\" var=\"v\"><value>a@b</value><value>c@d</value></field>"_s;
    // The second value is lost on reading, so it is missing from the written field too.
    QTest::newRow("text-single-keeps-first")
        << u"<field type='text-single' var='v'><value>a</value><value>b</value></field>"_s << QVariant(u"a"_s)
        << u"<field type=\"text-single\" var=\"v\"><value>a</value></field>"_s;
    // The default is made explicit on writing: a field that came without a type leaves with type
    // text-single.
    QTest::newRow("no-type-is-text-single")
        << u"<field var='v'><value>a</value></field>"_s << QVariant(u"a"_s)
        << u"<field type=\"text-single\" var=\"v\"><value>a</value></field>"_s;
    // The peer's own type name is not kept, so the field goes out as text-single and not as
    // "colour".
    QTest::newRow("unknown-type-is-text-single")
        << u"<field type='colour' var='v'><value>red</value></field>"_s << QVariant(u"red"_s)
        << u"<field type=\"text-single\" var=\"v\"><value>red</value></field>"_s;
    // For a single value, empty and missing are the same on the wire. The element disappears, and
    // a reader gets an empty string either way.
    QTest::newRow("empty-value-not-written")
        << u"<field type='jid-single' var='v'><value></value></field>"_s << QVariant(QString())
        << u"<field type=\"jid-single\" var=\"v\"/>"_s;
    // Children of a field are matched by local name alone here, and the foreign namespace is gone
    // after writing. Media elements are stricter and need their own namespace.
    QTest::newRow("value-in-any-namespace")
        << u"<field type='hidden' var='v'><value xmlns='urn:other'>x</value></field>"_s << QVariant(u"x"_s)
        << u"<field type=\"hidden\" var=\"v\"><value>x</value></field>"_s;
    QTest::newRow("label-and-required")
        << u"<field type='text-private' label='Password' var='pw'><required/></field>"_s << QVariant(QString())
        << u"<field type=\"text-private\" label=\"Password\" var=\"pw\"><required/></field>"_s;
}

void tst_LoquoDataForm::fieldValues()
{
    QFETCH(QString, fieldXml);
    QFETCH(QVariant, value);
    QFETCH(QString, written);

    const auto form = parsedFromXml<LoquoDataForm>(u"<x xmlns='jabber:x:data' type='form'>%1</x>"_s.arg(fieldXml));
    QCOMPARE(form.fields().size(), 1);
    // Both conversions are compared because each covers one kind of row. A list of three strings
    // converts to an empty string, so only the list comparison says something about it; for a
    // single value the string comparison is the direct one.
    QCOMPARE(form.fields().constFirst().value().toString(), value.toString());
    QCOMPARE(form.fields().constFirst().value().toStringList(), value.toStringList());
    QCOMPARE(writtenXml(form), u"<x xmlns=\"jabber:x:data\" type=\"form\">%1</x>"_s.arg(written));
}

// Standard peers write the description as "desc"; it must survive a read and a write.
void tst_LoquoDataForm::description_data()
{
    QTest::addColumn<QString>("fieldXml");
    QTest::addColumn<QString>("description");

    QTest::newRow("desc") << u"<field var='v'><desc>Say it</desc></field>"_s << u"Say it"_s;
    QTest::newRow("description") << u"<field var='v'><description>Say it</description></field>"_s << u"Say it"_s;
    // The older element comes first in this row, so "desc" wins by its name and not by its
    // position.
    QTest::newRow("desc-wins") << u"<field var='v'><description>old</description><desc>new</desc></field>"_s
                               << u"new"_s;
    QTest::newRow("none") << u"<field var='v'/>"_s << QString();
}

void tst_LoquoDataForm::description()
{
    QFETCH(QString, fieldXml);
    QFETCH(QString, description);

    const auto form = parsedFromXml<LoquoDataForm>(u"<x xmlns='jabber:x:data' type='form'>%1</x>"_s.arg(fieldXml));
    const auto field = form.fields().constFirst();
    QCOMPARE(field.description(), description);

    // Whichever element was read, only "desc" may be written, and none at all when the description
    // is empty. For the row "none" the text looked for is an empty desc element, which must be
    // absent.
    const auto written = writtenXml(form);
    QCOMPARE(written.contains(u"<description>"), false);
    QCOMPARE(written.contains(u"<desc>%1</desc>"_s.arg(description)), !description.isEmpty());
    // Reading the output again shows that a description taken from the other element name is not
    // lost on the way.
    QCOMPARE(parsedFromXml<LoquoDataForm>(written).fields().constFirst().description(), description);
}

void tst_LoquoDataForm::unknownFormType_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("warning");

    // A missing attribute is reported like an empty one, hence the empty quotes in the warning.
    // The title and the field are there to show that nothing of such a form is read.
    QTest::newRow("missing") << u"<x xmlns='jabber:x:data'><title>T</title><field var='a'/></x>"_s
                             << u"Unknown form type \"\""_s;
    // The type is compared case-sensitively, and the warning quotes the text as the peer sent it.
    QTest::newRow("capitals") << u"<x xmlns='jabber:x:data' type='Form'><field var='a'/></x>"_s
                              << u"Unknown form type \"Form\""_s;
    QTest::newRow("unknown") << u"<x xmlns='jabber:x:data' type='query'/>"_s << u"Unknown form type \"query\""_s;
}

void tst_LoquoDataForm::unknownFormType()
{
    QFETCH(QString, xml);
    QFETCH(QString, warning);

    // This has to stand before parse: it announces the message, and the test fails if exactly this
    // warning does not follow.
    QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    LoquoDataForm form;
    form.parse(xmlToDom(xml));
    QVERIFY(form.isNull());
    // Parsing stops at the unknown type, before title and fields, so the form stays as empty as it
    // was constructed.
    QVERIFY(form.fields().isEmpty());
    QVERIFY(form.title().isEmpty());
    QCOMPARE(writtenXml(form), QString());
}

void tst_LoquoDataForm::media_data()
{
    QTest::addColumn<QString>("mediaXml");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("sources");
    QTest::addColumn<QString>("written");

    // QSize(-1, -1) means that no size was given, and neither attribute is written.
    QTest::newRow("no-size") << u"<media xmlns='urn:xmpp:media-element'><uri type='image/png'>http://a/b.png</uri></media>"_s
                             << QSize(-1, -1) << 1
                             << u"<media xmlns=\"urn:xmpp:media-element\"><uri type=\"image/png\">http://a/b.png</uri></media>"_s;
    // A width that is not a number reads as 0, unlike a missing size, which is -1. Neither is
    // written, so the height stands alone in the output.
    QTest::newRow("width-no-number")
        << u"<media xmlns='urn:xmpp:media-element' width='wide' height='80'><uri>http://a/b</uri></media>"_s
        << QSize(0, 80) << 1 << u"<media xmlns=\"urn:xmpp:media-element\" height=\"80\"><uri>http://a/b</uri></media>"_s;
    // 4294967296 is 2 to the power of 32 and does not fit into 32 bits. It reads as 0 and is left
    // out on writing, while the width of 10 survives.
    QTest::newRow("height-too-large")
        << u"<media xmlns='urn:xmpp:media-element' width='10' height='4294967296'><uri>http://a/b</uri></media>"_s
        << QSize(10, 0) << 1 << u"<media xmlns=\"urn:xmpp:media-element\" width=\"10\"><uri>http://a/b</uri></media>"_s;
    // A type that QMimeDatabase does not know leaves the source without a content type, but the
    // URI itself is kept and written.
    QTest::newRow("unknown-mime-type-dropped")
        << u"<media xmlns='urn:xmpp:media-element'><uri type='x-no/such-type'>http://a/b</uri></media>"_s << QSize(-1, -1)
        << 1 << u"<media xmlns=\"urn:xmpp:media-element\"><uri>http://a/b</uri></media>"_s;
    QTest::newRow("other-namespace-ignored") << u"<media xmlns='urn:other'><uri>http://a/b</uri></media>"_s
                                             << QSize(-1, -1) << 0 << QString();
    // The size is read, but without a source there is nothing to show, so the media element is not
    // written at all.
    QTest::newRow("size-without-sources") << u"<media xmlns='urn:xmpp:media-element' width='5' height='5'/>"_s
                                          << QSize(5, 5) << 0 << QString();
}

void tst_LoquoDataForm::media()
{
    QFETCH(QString, mediaXml);
    QFETCH(QSize, size);
    QFETCH(int, sources);
    QFETCH(QString, written);

    const auto form = parsedFromXml<LoquoDataForm>(
        u"<x xmlns='jabber:x:data' type='form'><field var='v'>%1</field></x>"_s.arg(mediaXml));
    const auto field = form.fields().constFirst();
    QCOMPARE(field.mediaSize(), size);
    QCOMPARE(field.mediaSources().size(), sources);
    // Without media the field closes itself; otherwise the expected media element is put inside
    // it. The field is sent without a type and so comes back as text-single.
    QCOMPARE(writtenXml(form),
             u"<x xmlns=\"jabber:x:data\" type=\"form\"><field type=\"text-single\" var=\"v\"%1</x>"_s.arg(
                 written.isEmpty() ? u"/>"_s : u">"_s + written + u"</field>"_s));
}

void tst_LoquoDataForm::xep0221Example()
{
    // XEP-0221, a CAPTCHA field as the XEP prints it, with the URIs on lines of their own.
    const auto form = parsedFromXml<LoquoDataForm>(uR"(<x xmlns='jabber:x:data' type='form'>
  <field var='ocr' type='text-single' label='Enter the text you see'>
    <media xmlns='urn:xmpp:media-element'
           height='80'
           width='290'>
      <uri type='image/jpeg'>
        http://www.victim.com/challenges/ocr.jpeg?F3A6292C
      </uri>
      <uri type='image/jpeg'>
        cid:sha1+f24030b8d91d233bac14777be5ab531ca3b9f102@bob.xmpp.org
      </uri>
    </media>
  </field>
</x>)"_s);

    const auto field = form.fields().constFirst();
    // The XML gives the height first; width and height are still told apart by name.
    QCOMPARE(field.mediaSize(), QSize(290, 80));
    const auto jpeg = QMimeDatabase().mimeTypeForName(u"image/jpeg"_s);
    // The expected sources are built from the bare URIs, so the line breaks and spaces around each
    // URI must have been removed by the reader.
    QCOMPARE(field.mediaSources(),
             QList<LoquoDataForm::MediaSource>(
                 {LoquoDataForm::MediaSource(QUrl(u"http://www.victim.com/challenges/ocr.jpeg?F3A6292C"_s), jpeg),
                  LoquoDataForm::MediaSource(QUrl(u"cid:sha1+f24030b8d91d233bac14777be5ab531ca3b9f102@bob.xmpp.org"_s), jpeg)}));
    QVERIFY(field.mediaSources().constFirst().uri().isValid());
}

// Media is a second way to look at a field's media, as a list of string pairs with a width and a
// height. What is set through it must show up in mediaSources and mediaSize, and come back
// unchanged through media().
void tst_LoquoDataForm::mediaCompatibilityView()
{
    LoquoDataForm::Media media;
    QVERIFY(media.isNull());
    QCOMPARE(media.width(), -1);
    QCOMPARE(media.height(), -1);

    // The content type comes first in each pair and the URI second, the opposite of the
    // MediaSource constructor. Type names pass through a QMimeType on the way, so they have to be
    // names the MIME database knows to come back the same.
    const Options uris = {{u"image/png"_s, u"http://example.org/a.png"_s}, {u"audio/ogg"_s, u"cid:abc"_s}};
    media.setUris(uris);
    media.setWidth(32);
    media.setHeight(16);
    QVERIFY(!media.isNull());

    Field field;
    field.setMedia(media);
    QCOMPARE(field.mediaSize(), QSize(32, 16));
    QCOMPARE(field.mediaSources().size(), 2);
    QCOMPARE(field.mediaSources().constFirst().uri(), QUrl(u"http://example.org/a.png"_s));
    QCOMPARE(field.mediaSources().constFirst().contentType(), QMimeDatabase().mimeTypeForName(u"image/png"_s));

    const auto view = field.media();
    QCOMPARE(view.uris(), uris);
    QCOMPARE(view.width(), 32);
    QCOMPARE(view.height(), 16);
}

void tst_LoquoDataForm::optionsOnlyForLists()
{
    const Options options = {{u"One"_s, u"1"_s}, {u"Two"_s, u"2"_s}};
    // Both fields get the same options, so the only reason for a difference in the output is the
    // field type. The two empty arguments are label and description.
    LoquoDataForm form(LoquoDataForm::Form,
                       {Field(Field::TextSingleField, u"t"_s, u"x"_s, false, {}, {}, options),
                        Field(Field::ListSingleField, u"l"_s, u"1"_s, false, {}, {}, options)});
    // Changes the field inside the form, as fields() on a non-const form returns a reference to
    // its list. The media is set here to fix its place in the output: after the value and before
    // the options.
    form.fields()[1].setMediaSources({LoquoDataForm::MediaSource(QUrl(u"http://a/b"_s), QMimeType())});

    QCOMPARE(writtenXml(form),
             u"<x xmlns=\"jabber:x:data\" type=\"form\">"
             "<field type=\"text-single\" var=\"t\"><value>x</value></field>"
             "<field type=\"list-single\" var=\"l\"><value>1</value>"
             "<media xmlns=\"urn:xmpp:media-element\"><uri>http://a/b</uri></media>"
             "<option label=\"One\"><value>1</value></option><option label=\"Two\"><value>2</value></option>"
             "</field></x>"_s);

    // Options that a peer sends on other fields are not read.
    const auto parsed = parsedFromXml<LoquoDataForm>(
        u"<x xmlns='jabber:x:data' type='form'><field type='text-single' var='t'><option><value>1</value></option></field></x>"_s);
    QVERIFY(parsed.fields().constFirst().options().isEmpty());
}

void tst_LoquoDataForm::formType()
{
    const auto form = parsedFromXml<LoquoDataForm>(
        u"<x xmlns='jabber:x:data' type='result'>"
        "<field type='text-single' var='FORM_TYPE'><value>not-hidden</value></field>"
        "<field type='hidden' var='form_type'><value>wrong-case</value></field>"
        "<field type='hidden' var='FORM_TYPE'><value>urn:first</value></field>"
        "<field type='hidden' var='FORM_TYPE'><value>urn:second</value></field>"
        "</x>"_s);
    // Of the four candidates the first is not hidden and the second has the wrong case, so the
    // third gives the answer. The fourth would qualify too, but the first match wins.
    QCOMPARE(form.formType(), u"urn:first"_s);

    QVERIFY(LoquoDataForm(LoquoDataForm::Form).formType().isNull());
}

void tst_LoquoDataForm::parseAppends()
{
    const auto element = xmlToDom(u"<x xmlns='jabber:x:data' type='form'><field var='a'/><field var='b'/></x>"_s);
    LoquoDataForm form;
    form.parse(element);
    form.parse(element);
    // The second parse adds its two fields behind the first two, so index 2 is "a" again. A caller
    // who wants to replace the content has to start from a new form.
    QCOMPARE(form.fields().size(), 4);
    QCOMPARE(form.fields()[2].key(), u"a"_s);

    // A null element changes nothing.
    form.parse(QDomElement());
    QCOMPARE(form.fields().size(), 4);
}

void tst_LoquoDataForm::nestedFieldsAreNotRead()
{
    // XEP-0004, a search result with reported fields and items.
    const auto form = parsedFromXml<LoquoDataForm>(uR"(<x xmlns='jabber:x:data' type='result'>
  <field type='hidden' var='FORM_TYPE'><value>jabber:iq:search</value></field>
  <reported>
    <field var='first' label='Given Name' type='text-single'/>
    <field var='last' label='Family Name' type='text-single'/>
  </reported>
  <item>
    <field var='first'><value>Benvolio</value></field>
    <field var='last'><value>Montague</value></field>
  </item>
</x>)"_s);
    // Only field elements directly below x are read. The four inside reported and item are
    // skipped, so column headers and result rows never mix with the form's own fields.
    QCOMPARE(form.fields().size(), 1);
    QCOMPARE(form.formType(), u"jabber:iq:search"_s);
}

// The type alone decides whether a form is null. Title and fields may be set already; they stay in
// place and are written as soon as the form gets a type.
void tst_LoquoDataForm::nullFormWritesNothing()
{
    LoquoDataForm form(LoquoDataForm::None, {Field(Field::TextSingleField, u"a"_s, u"b"_s)}, u"Title"_s);
    QVERIFY(form.isNull());
    QCOMPARE(writtenXml(form), QString());

    form.setType(LoquoDataForm::Submit);
    QCOMPARE(writtenXml(form),
             u"<x xmlns=\"jabber:x:data\" type=\"submit\"><title>Title</title>"
             "<field type=\"text-single\" var=\"a\"><value>b</value></field></x>"_s);
}

void tst_LoquoDataForm::copyOnWrite()
{
    LoquoDataForm form(LoquoDataForm::Form, {Field(Field::TextSingleField, u"a"_s, u"1"_s)});
    // From here on each change to the form must leave this copy alone, both in the form's own
    // title and list and in the data of the field inside the list.
    const auto copy = form;

    form.fields()[0].setValue(u"2"_s);
    // mediaSize() and mediaSources() return references on a non-const field, so these lines change
    // the field without a setter. The field has to part from the copy's data when the reference is
    // handed out, not later.
    form.fields()[0].mediaSize() = QSize(3, 4);
    form.fields()[0].mediaSources().append(LoquoDataForm::MediaSource(QUrl(u"http://a"_s), QMimeType()));
    form.setTitle(u"changed"_s);

    QCOMPARE(copy.fields().constFirst().value(), QVariant(u"1"_s));
    // An untouched field still has the size that stands for none given.
    QCOMPARE(copy.fields().constFirst().mediaSize(), QSize(-1, -1));
    QVERIFY(copy.fields().constFirst().mediaSources().isEmpty());
    QVERIFY(copy.title().isEmpty());
    QCOMPARE(form.fields().constFirst().value(), QVariant(u"2"_s));
    QCOMPARE(form.fields().constFirst().mediaSize(), QSize(3, 4));
}

// Starts from a field with each constructor argument set and changes one property at a time, so
// each inequality can have only one cause.
void tst_LoquoDataForm::fieldEquality()
{
    const Field field(Field::ListSingleField, u"k"_s, u"v"_s, true, u"L"_s, u"D"_s, {{u"a"_s, u"b"_s}});
    QCOMPARE(field, field);

    auto other = field;
    QCOMPARE(other, field);
    other.setMediaSize(QSize(1, 1));
    QVERIFY(other != field);

    // Assigning afresh undoes the previous change; otherwise the size would still make the two
    // differ and hide a comparison that ignores sources.
    other = field;
    other.setMediaSources({LoquoDataForm::MediaSource(QUrl(u"http://a"_s), QMimeType())});
    QVERIFY(other != field);

    other = field;
    // The label stays "a" and only the option's value changes, so the comparison has to look at
    // both halves of the pair.
    other.setOptions({{u"a"_s, u"c"_s}});
    QVERIFY(other != field);

    // The MIME types come from two separate database objects, so equality must go by content and
    // not by identity. The next check keeps the URI and drops the type, which is enough to make
    // the sources differ.
    QCOMPARE(LoquoDataForm::MediaSource(QUrl(u"http://a"_s), QMimeDatabase().mimeTypeForName(u"image/png"_s)),
             LoquoDataForm::MediaSource(QUrl(u"http://a"_s), QMimeDatabase().mimeTypeForName(u"image/png"_s)));
    QVERIFY(LoquoDataForm::MediaSource(QUrl(u"http://a"_s), QMimeType())
            != LoquoDataForm::MediaSource(QUrl(u"http://a"_s), QMimeDatabase().mimeTypeForName(u"image/png"_s)));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_LoquoDataForm)
#include "tst_loquodataform.moc"
