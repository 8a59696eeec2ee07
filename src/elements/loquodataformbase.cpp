// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquodataformbase.h"

#include <QtCore/QDateTime>

using namespace Qt::StringLiterals;

// Converts typed forms to generic LoquoDataForm objects and back. Writing starts with FORM_TYPE
// and then lets the subclass add its fields in serializeForm(); reading passes the form to the
// virtual parseForm(). The extensible variant offers each field to parseField() and stores the
// refused ones, which its own serializeForm() appends again, so a subclass overriding that method
// must call the base version to keep them.
LoquoDataFormBase::~LoquoDataFormBase() = default;

LoquoDataForm LoquoDataFormBase::toDataForm() const
{
    LoquoDataForm form(LoquoDataForm::Form);
    // Added before serializeForm() runs, so it is the first field. A null formType() leaves it
    // out.
    serializeNonEmptyText(form, LoquoDataForm::Field::HiddenField, u"FORM_TYPE", formType());
    serializeForm(form);
    return form;
}

bool LoquoDataFormBase::fromDataForm(const LoquoDataForm &form, LoquoDataFormBase &output)
{
    output.parseForm(form);
    return true;
}

// An invalid date-time adds no field. As an example, 14:30 at offset +02:00 is written as a text
// ending in T12:30:00Z.
void LoquoDataFormBase::serializeDatetime(LoquoDataForm &form,
                                          const QString &name,
                                          const QDateTime &value,
                                          LoquoDataForm::Field::Type type)
{
    // Qt::ISODate of a UTC date-time ends in "Z" and carries no milliseconds.
    if (value.isValid())
        serializeTextField(form, type, name, value.toUTC().toString(Qt::ISODate));
}

void LoquoDataFormBase::serializeTextField(LoquoDataForm &form,
                                           LoquoDataForm::Field::Type type,
                                           const QString &name,
                                           const QString &value)
{
    // Works because the non-const fields() returns a reference into the form. Keys are not
    // compared, so a repeated name gives a second field.
    form.fields().append(LoquoDataForm::Field(type, name, value));
}

void LoquoDataFormBase::serializeNonEmptyText(LoquoDataForm &form,
                                              LoquoDataForm::Field::Type type,
                                              QStringView name,
                                              const QString &value)
{
    // Only a null text is left out: a text set to the empty string is still sent.
    if (!value.isNull())
        serializeTextField(form, type, name.toString(), value);
}

class LoquoExtensibleDataFormBasePrivate : public QSharedData
{
public:
    QList<LoquoDataForm::Field> unknownFields;
};

// Allocates the private block at once, because the accessors dereference d without a null check.
LoquoExtensibleDataFormBase::LoquoExtensibleDataFormBase()
    : d(new LoquoExtensibleDataFormBasePrivate)
{
}

LoquoExtensibleDataFormBase::LoquoExtensibleDataFormBase(const LoquoExtensibleDataFormBase &) = default;
LoquoExtensibleDataFormBase::LoquoExtensibleDataFormBase(LoquoExtensibleDataFormBase &&) noexcept = default;
LoquoExtensibleDataFormBase &LoquoExtensibleDataFormBase::operator=(const LoquoExtensibleDataFormBase &) = default;
LoquoExtensibleDataFormBase &LoquoExtensibleDataFormBase::operator=(LoquoExtensibleDataFormBase &&) noexcept = default;
LoquoExtensibleDataFormBase::~LoquoExtensibleDataFormBase() = default;

QList<LoquoDataForm::Field> LoquoExtensibleDataFormBase::unknownFields() const
{
    return d->unknownFields;
}

void LoquoExtensibleDataFormBase::setUnknownFields(const QList<LoquoDataForm::Field> &unknownFields)
{
    d->unknownFields = unknownFields;
}

void LoquoExtensibleDataFormBase::parseForm(const LoquoDataForm &form)
{
    const auto fields = form.fields();
    for (const auto &field : fields) {
        // FORM_TYPE is offered to the subclass first, so it may take it.
        if (parseField(field))
            continue;
        // toDataForm() writes FORM_TYPE itself, so keeping it here would send it twice. Both
        // conditions must hold: a FORM_TYPE field of another type is kept as unknown.
        if (field.type() == LoquoDataForm::Field::HiddenField && field.key() == u"FORM_TYPE")
            continue;
        d->unknownFields.append(field);
    }
}

void LoquoExtensibleDataFormBase::serializeForm(LoquoDataForm &form) const
{
    // Order among the unknown fields is kept, but not their place between known ones: if a and c
    // are taken from a, b, c, a subclass that writes its own fields first yields a, c, b.
    form.fields().append(d->unknownFields);
}

// An override returns true for a field it has taken; this default takes none.
bool LoquoExtensibleDataFormBase::parseField(const LoquoDataForm::Field &)
{
    return false;
}
