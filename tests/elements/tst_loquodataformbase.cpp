// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquodataformbase.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtTest/QTest>

#include <memory>

using namespace Qt::StringLiterals;

using Field = LoquoDataForm::Field;

// A typed form that takes one text field, "name", and optionally FORM_TYPE itself.
class NameForm : public LoquoExtensibleDataFormBase
{
public:
    // The default matches the hidden FORM_TYPE in receivedForm(); toDataForm() passes other texts,
    // including a null one, to see what is written for them.
    explicit NameForm(QString formType = u"urn:example:name"_s)
        : m_formType(std::move(formType))
    {
    }

    // Starts null, and serializeForm() writes no field for a null name. A test that leaves it
    // unset therefore expects one field less.
    QString name;
    // Decides who deals with FORM_TYPE: when false, parseField() declines it and the base handles
    // it; when true, parseField() claims it.
    bool takeFormType = false;
    // Overwritten by each FORM_TYPE field taken, so it holds the last one seen.
    QString seenFormType;
    bool writeUnknownFields = true;

    using LoquoDataFormBase::serializeNonEmptyText;
    using LoquoDataFormBase::serializeTextField;

protected:
    // Read when the form is written, to build the hidden FORM_TYPE field that comes first.
    QString formType() const override { return m_formType; }

    // Returning true marks the field as taken. Returning false hands it back to the base, which
    // keeps it in unknownFields() unless it is the hidden FORM_TYPE.
    bool parseField(const Field &field) override
    {
        if (field.key() == u"name") {
            name = field.value().toString();
            return true;
        }
        // Only the key is compared, not the field type, so a visible text-single field called
        // FORM_TYPE is taken as well as the hidden one.
        if (takeFormType && field.key() == u"FORM_TYPE") {
            seenFormType = field.value().toString();
            return true;
        }
        return false;
    }

    // The order of the two steps sets the order of the output: name first, then the collected
    // unknown fields.
    void serializeForm(LoquoDataForm &form) const override
    {
        serializeNonEmptyText(form, Field::TextSingleField, u"name", name);
        // Unknown fields are written by the base implementation, so an override that doesn't call
        // it drops them from the output.
        if (writeUnknownFields)
            LoquoExtensibleDataFormBase::serializeForm(form);
    }

private:
    QString m_formType;
};

// A typed form straight on the plain base.
class PlainForm : public LoquoDataFormBase
{
public:
    // Default-constructed, this is an invalid date, for which no field is written.
    QDateTime when;
    // Counts calls of parseForm(), which shows that parsing ran even when the form holds nothing
    // to read.
    int parsed = 0;

protected:
    QString formType() const override { return u"urn:example:plain"_s; }
    void parseForm(const LoquoDataForm &) override { ++parsed; }
    void serializeForm(LoquoDataForm &form) const override { serializeDatetime(form, u"when"_s, when, Field::TextSingleField); }
};

// Counts its destructions.
class CountedForm : public PlainForm
{
public:
    // The counter belongs to the caller and must outlive this object, since the destructor writes
    // through the pointer.
    explicit CountedForm(int *destroyed)
        : m_destroyed(destroyed)
    {
    }
    // Runs on deletion through a base pointer only because the base destructor is virtual.
    ~CountedForm() { ++*m_destroyed; }

private:
    int *m_destroyed;
};

// Five fields, chosen so that the counts tell the cases apart: one known field, a hidden
// FORM_TYPE, a visible field with the same key, and two fields NameForm doesn't know. The tests
// below depend on both the number and the order.
static LoquoDataForm receivedForm()
{
    return LoquoDataForm(LoquoDataForm::Submit,
                         {Field(Field::HiddenField, u"FORM_TYPE"_s, u"urn:example:name"_s),
                          Field(Field::TextSingleField, u"name"_s, u"Juliet"_s),
                          Field(Field::BooleanField, u"extra"_s, true),
                          Field(Field::TextSingleField, u"FORM_TYPE"_s, u"not hidden"_s),
                          Field(Field::ListMultiField, u"more"_s, QStringList({u"a"_s}))});
}

// Qt Test runs a slot once per row of the slot with the same name plus "_data", so the two names
// must stay in step.
class tst_LoquoDataFormBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toDataForm_data();
    void toDataForm();
    void unknownFieldsSurvive();
    void subclassMayTakeFormType();
    void parseTwiceCollectsTwice();
    void unknownFieldsOnlyWhenSubclassWritesThem();
    void serializeDatetime_data();
    void serializeDatetime();
    void serializeNonEmptyText();
    void fromDataFormAlwaysSucceeds();
    void copies();
    void destroyedThroughBase();
};

void tst_LoquoDataFormBase::toDataForm_data()
{
    QTest::addColumn<QString>("formType");
    QTest::addColumn<bool>("hasFormTypeField");

    QTest::newRow("namespace") << u"urn:example:name"_s << true;
    // Only a null text leaves FORM_TYPE out; an empty one is still sent.
    QTest::newRow("empty") << u""_s << true;
    // QString() is null while u""_s is empty but not null, so these two rows differ only in
    // isNull().
    QTest::newRow("null") << QString() << false;
}

void tst_LoquoDataFormBase::toDataForm()
{
    QFETCH(QString, formType);
    QFETCH(bool, hasFormTypeField);

    NameForm typed(formType);
    typed.name = u"Romeo"_s;
    // Converts through the constructor that takes a typed form; the result has type Form and no
    // title.
    const LoquoDataForm form(typed);
    QCOMPARE(form.type(), LoquoDataForm::Form);
    QVERIFY(form.title().isEmpty());

    const auto fields = form.fields();
    // The name field is present in each row, so the count is 1 without FORM_TYPE and 2 with it.
    QCOMPARE(fields.size(), hasFormTypeField ? 2 : 1);
    if (hasFormTypeField) {
        QCOMPARE(fields[0].type(), Field::HiddenField);
        QCOMPARE(fields[0].key(), u"FORM_TYPE"_s);
        QCOMPARE(fields[0].value(), QVariant(formType));
    }
    // Using last() finds the name field at index 0 or 1, whichever the row produces.
    QCOMPARE(fields.last(), Field(Field::TextSingleField, u"name"_s, u"Romeo"_s));
}

void tst_LoquoDataFormBase::unknownFieldsSurvive()
{
    NameForm typed;
    QVERIFY(LoquoDataFormBase::fromDataForm(receivedForm(), typed));
    QCOMPARE(typed.name, u"Juliet"_s);

    // Every field except the hidden FORM_TYPE that the subclass did not take, in order.
    const auto unknown = typed.unknownFields();
    // Five fields received, less the hidden FORM_TYPE and the name taken by parseField(), leaves
    // three.
    QCOMPARE(unknown.size(), 3);
    QCOMPARE(unknown[0].key(), u"extra"_s);
    // The text-single FORM_TYPE is kept because the base sets aside only a hidden one.
    QCOMPARE(unknown[1], Field(Field::TextSingleField, u"FORM_TYPE"_s, u"not hidden"_s));
    QCOMPARE(unknown[2].key(), u"more"_s);

    // They are written back after the subclass's own fields.
    const auto fields = typed.toDataForm().fields();
    // One FORM_TYPE built from formType(), one name and three unknown fields make five. The hidden
    // field isn't doubled, because parsing didn't collect it.
    QCOMPARE(fields.size(), 5);
    QCOMPARE(fields[0].key(), u"FORM_TYPE"_s);
    QCOMPARE(fields[1].key(), u"name"_s);
    QCOMPARE(fields.mid(2), unknown);
}

void tst_LoquoDataFormBase::subclassMayTakeFormType()
{
    NameForm typed;
    typed.takeFormType = true;
    LoquoDataFormBase::fromDataForm(receivedForm(), typed);
    // The hidden field was offered first; the text-single one came later and was taken too.
    QCOMPARE(typed.seenFormType, u"not hidden"_s);
    // With both FORM_TYPE fields and the name taken, only "extra" and "more" remain.
    QCOMPARE(typed.unknownFields().size(), 2);
}

void tst_LoquoDataFormBase::parseTwiceCollectsTwice()
{
    NameForm typed;
    LoquoDataFormBase::fromDataForm(receivedForm(), typed);
    LoquoDataFormBase::fromDataForm(receivedForm(), typed);
    // Parsing appends to the unknown fields and doesn't clear them first: 3 from the first pass
    // plus 3 from the second.
    QCOMPARE(typed.unknownFields().size(), 6);
}

void tst_LoquoDataFormBase::unknownFieldsOnlyWhenSubclassWritesThem()
{
    NameForm typed;
    typed.setUnknownFields({Field(Field::FixedField, {}, u"kept"_s)});
    // The name is null here, so the two fields are FORM_TYPE and the kept one.
    QCOMPARE(typed.toDataForm().fields().size(), 2);

    typed.writeUnknownFields = false;
    // Only FORM_TYPE is left; the unknown field is still stored but no longer written.
    QCOMPARE(typed.toDataForm().fields().size(), 1);
}

void tst_LoquoDataFormBase::serializeDatetime_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("text");

    // The offset is two hours in seconds. 07:08:09.123 at +02:00 becomes 05:08:09 in UTC, and the
    // milliseconds are dropped from the text.
    QTest::newRow("east-of-utc") << QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123), QTimeZone(2 * 3600))
                                 << u"2024-05-06T05:08:09Z"_s;
    QTest::newRow("utc") << QDateTime(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc()) << u"2000-01-01T00:00:00Z"_s;
    // The null text isn't an expected value but a mark that no field should be written.
    QTest::newRow("invalid") << QDateTime() << QString();
}

void tst_LoquoDataFormBase::serializeDatetime()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, text);

    PlainForm typed;
    typed.when = value;
    const auto fields = typed.toDataForm().fields();
    // Just the FORM_TYPE field remains when the date is invalid.
    if (text.isNull()) {
        QCOMPARE(fields.size(), 1);
        return;
    }
    QCOMPARE(fields.size(), 2);
    QCOMPARE(fields[1], Field(Field::TextSingleField, u"when"_s, text));
}

void tst_LoquoDataFormBase::serializeNonEmptyText()
{
    LoquoDataForm form(LoquoDataForm::Form);
    // Callable from here because the using-declarations in NameForm make these base helpers
    // public.
    NameForm::serializeNonEmptyText(form, Field::TextSingleField, u"null", QString());
    QVERIFY(form.fields().isEmpty());

    NameForm::serializeNonEmptyText(form, Field::TextSingleField, u"empty", u""_s);
    QCOMPARE(form.fields().size(), 1);
    QCOMPARE(form.fields()[0].key(), u"empty"_s);
    // An empty text must still be stored as a string; a value without a type would also give an
    // empty toString().
    QCOMPARE(form.fields()[0].value().typeId(), QMetaType::QString);
    QVERIFY(form.fields()[0].value().toString().isEmpty());

    NameForm::serializeTextField(form, Field::JidSingleField, u"jid"_s, u"a@b"_s);
    QCOMPARE(form.fields()[1], Field(Field::JidSingleField, u"jid"_s, u"a@b"_s));
}

void tst_LoquoDataFormBase::fromDataFormAlwaysSucceeds()
{
    PlainForm typed;
    QVERIFY(LoquoDataFormBase::fromDataForm(LoquoDataForm(), typed));
    // A default-constructed form has no fields, yet parseForm() is called once and fromDataForm()
    // still returns true.
    QCOMPARE(typed.parsed, 1);
}

void tst_LoquoDataFormBase::copies()
{
    NameForm typed;
    typed.setUnknownFields({Field(Field::FixedField, {}, u"a"_s)});
    const NameForm copy = typed;
    typed.setUnknownFields({});
    // Clearing the original leaves the copy's list alone, so each typed form has its own unknown
    // fields.
    QCOMPARE(copy.unknownFields().size(), 1);

    NameForm moved = std::move(typed);
    QVERIFY(moved.unknownFields().isEmpty());
}

void tst_LoquoDataFormBase::destroyedThroughBase()
{
    // Applications keep typed forms of several kinds behind base pointers.
    int destroyed = 0;
    std::unique_ptr<LoquoDataFormBase> form = std::make_unique<CountedForm>(&destroyed);
    form.reset();
    // Exactly one: the derived destructor ran, and ran once.
    QCOMPARE(destroyed, 1);
}

QTEST_GUILESS_MAIN(tst_LoquoDataFormBase)
#include "tst_loquodataformbase.moc"
