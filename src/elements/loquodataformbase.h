// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUODATAFORMBASE_H
#define LOQUODATAFORMBASE_H

#include <loquo_export.h>

#include "loquodataform.h"

#include <QtCore/QSharedDataPointer>

class QDateTime;
class LoquoExtensibleDataFormBasePrivate;

// A typed view of a data form: subclasses know their "FORM_TYPE" and their fields and convert
// themselves to and from a generic LoquoDataForm.
class LOQUO_EXPORT LoquoDataFormBase
{
public:
    LoquoDataFormBase() = default;
    LoquoDataFormBase(const LoquoDataFormBase &) = default;
    LoquoDataFormBase(LoquoDataFormBase &&) noexcept = default;
    LoquoDataFormBase &operator=(const LoquoDataFormBase &) = default;
    LoquoDataFormBase &operator=(LoquoDataFormBase &&) noexcept = default;
    // Virtual, so that a typed form held by a base pointer is destroyed whole.
    virtual ~LoquoDataFormBase();

    virtual LoquoDataForm toDataForm() const;

    static bool fromDataForm(const LoquoDataForm &form, LoquoDataFormBase &output);
    static void serializeDatetime(LoquoDataForm &form,
                                  const QString &name,
                                  const QDateTime &value,
                                  LoquoDataForm::Field::Type type);

protected:
    virtual QString formType() const = 0;
    virtual void parseForm(const LoquoDataForm &form) = 0;
    virtual void serializeForm(LoquoDataForm &form) const = 0;

    static void serializeTextField(LoquoDataForm &form,
                                   LoquoDataForm::Field::Type type,
                                   const QString &name,
                                   const QString &value);
    static void serializeNonEmptyText(LoquoDataForm &form,
                                      LoquoDataForm::Field::Type type,
                                      QStringView name,
                                      const QString &value);
};

// A typed form that keeps every field its subclass does not take, so that they survive a read
// and are written back.
class LOQUO_EXPORT LoquoExtensibleDataFormBase : public LoquoDataFormBase
{
public:
    LoquoExtensibleDataFormBase();
    LoquoExtensibleDataFormBase(const LoquoExtensibleDataFormBase &other);
    LoquoExtensibleDataFormBase(LoquoExtensibleDataFormBase &&other) noexcept;
    LoquoExtensibleDataFormBase &operator=(const LoquoExtensibleDataFormBase &other);
    LoquoExtensibleDataFormBase &operator=(LoquoExtensibleDataFormBase &&other) noexcept;
    ~LoquoExtensibleDataFormBase() override;

    QList<LoquoDataForm::Field> unknownFields() const;
    void setUnknownFields(const QList<LoquoDataForm::Field> &unknownFields);

protected:
    void parseForm(const LoquoDataForm &form) override;
    void serializeForm(LoquoDataForm &form) const override;
    virtual bool parseField(const LoquoDataForm::Field &field);

private:
    QSharedDataPointer<LoquoExtensibleDataFormBasePrivate> d;
};

#endif // LOQUODATAFORMBASE_H
