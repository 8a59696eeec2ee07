// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUODATAFORM_H
#define LOQUODATAFORM_H

#include <loquo_export.h>

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QMimeType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <utility>

// Holds a data form as a value: a form type, a title, instructions and an ordered list of fields,
// which can be read from a DOM element and written to an XML stream. The form, its fields and
// their media types each keep their state behind one QSharedDataPointer, so objects sharing a
// private block separate when one is accessed for writing. Getters return values, while a few
// non-const overloads return references for editing in place, which is how LoquoDataFormBase
// appends the fields of a typed form.
class QDomElement;
class QXmlStreamWriter;
// Only declared, not included: loquodataformbase.h includes this header, so including it back
// would be circular.
class LoquoDataFormBase;
// The private classes stay incomplete in this header. QSharedDataPointer needs the full type to
// copy or delete it, so the copy operations and destructors below must be defined where these
// classes are complete.
class LoquoDataFormPrivate;
class LoquoDataFormFieldPrivate;
class LoquoDataFormMediaPrivate;
class LoquoDataFormMediaSourcePrivate;

class LOQUO_EXPORT LoquoDataForm
{
    Q_GADGET
public:
    enum Type {
        None,
        Form,
        Submit,
        Cancel,
        Result,
    };
    // Needs the Q_GADGET above; makes the enumerator names available through the meta-object.
    Q_ENUM(Type)

    class LOQUO_EXPORT MediaSource
    {
    public:
        MediaSource();
        MediaSource(const QUrl &uri, const QMimeType &contentType);
        MediaSource(const MediaSource &other);
        MediaSource(MediaSource &&other) noexcept;
        MediaSource &operator=(const MediaSource &other);
        MediaSource &operator=(MediaSource &&other) noexcept;
        ~MediaSource();
        // Exchanges the two pointers only, so no reference count changes and nothing is detached.
        void swap(MediaSource &other) noexcept { d.swap(other.d); }

        QUrl uri() const;
        void setUri(const QUrl &uri);

        QMimeType contentType() const;
        void setContentType(const QMimeType &contentType);

        bool operator==(const MediaSource &other) const;
        bool operator!=(const MediaSource &other) const { return !(*this == other); }

    private:
        QSharedDataPointer<LoquoDataFormMediaSourcePrivate> d;
    };

    // Width, height and (MIME type, URI) pairs of a field's media.
    class LOQUO_EXPORT Media
    {
    public:
        Media();
        Media(const Media &other);
        Media(Media &&other) noexcept;
        Media &operator=(const Media &other);
        Media &operator=(Media &&other) noexcept;
        ~Media();
        void swap(Media &other) noexcept { d.swap(other.d); }

        int height() const;
        void setHeight(int height);

        int width() const;
        void setWidth(int width);

        QList<std::pair<QString, QString>> uris() const;
        // The MIME type comes first in each pair, the reverse of the MediaSource constructor. Both
        // halves are strings, so the compiler does not notice when they are exchanged.
        void setUris(const QList<std::pair<QString, QString>> &uris);

        bool isNull() const;

    private:
        QSharedDataPointer<LoquoDataFormMediaPrivate> d;
    };

    class LOQUO_EXPORT Field
    {
    public:
        // Inside Field this name hides LoquoDataForm::Type. No enumerator stands for an unknown
        // type, which is why fieldTypeFromString() returns an optional.
        enum Type {
            BooleanField,
            FixedField,
            HiddenField,
            JidMultiField,
            JidSingleField,
            ListMultiField,
            ListSingleField,
            TextMultiField,
            TextPrivateField,
            TextSingleField,
        };

        // Every parameter has a default, so this also serves as default constructor and as
        // implicit conversion from Type.
        Field(Type type = TextSingleField,
              const QString &key = {},
              const QVariant &value = {},
              bool isRequired = false,
              const QString &label = {},
              const QString &description = {},
              const QList<std::pair<QString, QString>> &options = {});
        Field(const Field &other);
        Field(Field &&other) noexcept;
        Field &operator=(const Field &other);
        Field &operator=(Field &&other) noexcept;
        ~Field();
        void swap(Field &other) noexcept { d.swap(other.d); }

        QString description() const;
        void setDescription(const QString &description);

        QString key() const;
        void setKey(const QString &key);

        QString label() const;
        void setLabel(const QString &label);

        Media media() const;
        void setMedia(const Media &media);

        QSize mediaSize() const;
        QSize &mediaSize();
        void setMediaSize(const QSize &size);

        QList<MediaSource> mediaSources() const;
        QList<MediaSource> &mediaSources();
        void setMediaSources(const QList<MediaSource> &mediaSources);

        QList<std::pair<QString, QString>> options() const;
        void setOptions(const QList<std::pair<QString, QString>> &options);

        bool isRequired() const;
        void setRequired(bool required);

        Type type() const;
        void setType(Type type);

        QVariant value() const;
        void setValue(const QVariant &value);

        bool operator==(const Field &other) const;
        bool operator!=(const Field &other) const { return !(*this == other); }

    private:
        QSharedDataPointer<LoquoDataFormFieldPrivate> d;
    };

    LoquoDataForm(Type type = None,
                  const QList<Field> &fields = {},
                  const QString &title = {},
                  const QString &instructions = {});
    LoquoDataForm(const LoquoDataFormBase &based);
    LoquoDataForm(const LoquoDataForm &other);
    LoquoDataForm(LoquoDataForm &&other) noexcept;
    LoquoDataForm &operator=(const LoquoDataForm &other);
    LoquoDataForm &operator=(LoquoDataForm &&other) noexcept;
    ~LoquoDataForm();
    void swap(LoquoDataForm &other) noexcept { d.swap(other.d); }

    QString instructions() const;
    void setInstructions(const QString &instructions);

    QList<Field> fields() const;
    // Overload resolution picks this one on a non-const form, even for reading. Appending to the
    // result changes the form itself, whereas the const overload hands out a separate list. Do not
    // keep the reference across a copy of the form, since both may then share the list it points
    // to.
    QList<Field> &fields();
    void setFields(const QList<Field> &fields);

    QString title() const;
    void setTitle(const QString &title);

    Type type() const;
    void setType(Type type);

    // Differs from type(): this is the text that typed forms store in a hidden field with the key
    // FORM_TYPE, not the enum value.
    QString formType() const;

    bool isNull() const;

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoDataFormPrivate> d;
};

// Gives each type a free swap() that calls its member swap(), and lets Qt containers relocate
// objects by moving their bytes. Must follow the complete classes, at global scope.
Q_DECLARE_SHARED(LoquoDataForm)
Q_DECLARE_SHARED(LoquoDataForm::Field)
Q_DECLARE_SHARED(LoquoDataForm::Media)
Q_DECLARE_SHARED(LoquoDataForm::MediaSource)
Q_DECLARE_METATYPE(LoquoDataForm::Media)
Q_DECLARE_METATYPE(LoquoDataForm::MediaSource)

#endif // LOQUODATAFORM_H
