// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquodataform.h"
#include "loquodataform_p.h"

#include "loquodataformbase.h"
#include "loquoenums_p.h"
#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

#include <QtCore/QMimeDatabase>
#include <QtCore/QXmlStreamWriter>
#include <QtXml/QDomElement>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

// Holds a data form in memory and converts it to and from XML. A form owns a list of fields, and a
// field may carry options and media sources; each of these types keeps its data in a QSharedData
// payload behind d. parse() fills a form through parseFieldElement(), and toXml() writes it
// through fieldToXml(). Both directions use the same name tables and the same type predicates, so
// a new field type has to be considered in all of them. The size checks compare an enum's number
// with the table length, so table entries must stand in enum order.
static constexpr std::array<QStringView, 10> fieldTypes = {
    u"boolean",
    u"fixed",
    u"hidden",
    u"jid-multi",
    u"jid-single",
    u"list-multi",
    u"list-single",
    u"text-multi",
    u"text-private",
    u"text-single",
};

// None has no wire name: it is the absence of a form.
static constexpr std::array<QStringView, 5> formTypes = {
    u"",
    u"form",
    u"submit",
    u"cancel",
    u"result",
};

// Leaves the fallback to the caller: parseFieldElement() turns a missing result into a text-single
// field.
std::optional<LoquoDataForm::Field::Type> Loquo::Private::fieldTypeFromString(const QString &type)
{
    return enumFromString<LoquoDataForm::Field::Type>(fieldTypes, type);
}

QString Loquo::Private::fieldTypeToString(LoquoDataForm::Field::Type type)
{
    // The table has ten entries, so 0 to 9 pass and 10 is the first number refused. A negative
    // value turns into a huge std::size_t and is refused by the same test.
    if (std::size_t(type) >= fieldTypes.size())
        return {};
    return enumToString(fieldTypes, type).toString();
}

std::optional<LoquoDataForm::Type> Loquo::Private::formTypeFromString(const QString &type)
{
    // The table holds an empty string in the place of None, so an empty or missing attribute is
    // stopped here before the lookup. parse() therefore rejects such an element instead of
    // accepting it as a form of type None.
    if (type.isEmpty())
        return std::nullopt;
    return enumFromString<LoquoDataForm::Type>(formTypes, type);
}

QString Loquo::Private::formTypeToString(LoquoDataForm::Type type)
{
    // Numbers 0 to 4 have an entry; anything beyond gives an empty string rather than reading past
    // the table.
    if (std::size_t(type) >= formTypes.size())
        return {};
    return enumToString(formTypes, type).toString();
}

// Decides whether a field's value is a QStringList or a single string. parseFieldElement() and
// fieldToXml() both ask it, so what is read as a list is also written as one. A list-single field
// offers many options but has one value, so it is not included.
static bool isMultiValueField(LoquoDataForm::Field::Type type)
{
    return type == LoquoDataForm::Field::JidMultiField || type == LoquoDataForm::Field::ListMultiField
        || type == LoquoDataForm::Field::TextMultiField;
}

// Decides whether options are read and written. Options set on a field of another type stay in
// memory but do not reach the XML.
static bool isListField(LoquoDataForm::Field::Type type)
{
    return type == LoquoDataForm::Field::ListMultiField || type == LoquoDataForm::Field::ListSingleField;
}

class LoquoDataFormMediaSourcePrivate : public QSharedData
{
public:
    QUrl uri;
    QMimeType contentType;
};

LoquoDataForm::MediaSource::MediaSource()
    : d(new LoquoDataFormMediaSourcePrivate)
{
}

LoquoDataForm::MediaSource::MediaSource(const QUrl &uri, const QMimeType &contentType)
    : d(new LoquoDataFormMediaSourcePrivate)
{
    d->uri = uri;
    d->contentType = contentType;
}

LoquoDataForm::MediaSource::MediaSource(const MediaSource &) = default;
LoquoDataForm::MediaSource::MediaSource(MediaSource &&) noexcept = default;
LoquoDataForm::MediaSource &LoquoDataForm::MediaSource::operator=(const MediaSource &) = default;
LoquoDataForm::MediaSource &LoquoDataForm::MediaSource::operator=(MediaSource &&) noexcept = default;
LoquoDataForm::MediaSource::~MediaSource() = default;

QUrl LoquoDataForm::MediaSource::uri() const
{
    return d->uri;
}

void LoquoDataForm::MediaSource::setUri(const QUrl &uri)
{
    d->uri = uri;
}

QMimeType LoquoDataForm::MediaSource::contentType() const
{
    return d->contentType;
}

void LoquoDataForm::MediaSource::setContentType(const QMimeType &contentType)
{
    d->contentType = contentType;
}

// QMimeType compares by name, so two sources whose types are both invalid are equal when their
// URIs are.
bool LoquoDataForm::MediaSource::operator==(const MediaSource &other) const
{
    return d->uri == other.d->uri && d->contentType == other.d->contentType;
}

class LoquoDataFormMediaPrivate : public QSharedData
{
public:
    // -1 stands for a size that is not given, as in the field's mediaSize.
    int height = -1;
    int width = -1;
    // Each pair is the MIME type name first, then the URI; Field::media() and Field::setMedia()
    // rely on this order.
    QList<std::pair<QString, QString>> uris;
};

LoquoDataForm::Media::Media()
    : d(new LoquoDataFormMediaPrivate)
{
}

LoquoDataForm::Media::Media(const Media &) = default;
LoquoDataForm::Media::Media(Media &&) noexcept = default;
LoquoDataForm::Media &LoquoDataForm::Media::operator=(const Media &) = default;
LoquoDataForm::Media &LoquoDataForm::Media::operator=(Media &&) noexcept = default;
LoquoDataForm::Media::~Media() = default;

int LoquoDataForm::Media::height() const
{
    return d->height;
}

void LoquoDataForm::Media::setHeight(int height)
{
    d->height = height;
}

int LoquoDataForm::Media::width() const
{
    return d->width;
}

void LoquoDataForm::Media::setWidth(int width)
{
    d->width = width;
}

QList<std::pair<QString, QString>> LoquoDataForm::Media::uris() const
{
    return d->uris;
}

void LoquoDataForm::Media::setUris(const QList<std::pair<QString, QString>> &uris)
{
    d->uris = uris;
}

// Only the URIs count: a width or height alone still leaves the media null.
bool LoquoDataForm::Media::isNull() const
{
    return d->uris.isEmpty();
}

// A field keeps its media as typed sources plus a size. The Media class is only a string-based
// form of the same data, built by media() and taken apart by setMedia().
class LoquoDataFormFieldPrivate : public QSharedData
{
public:
    QString description;
    QString key;
    QString label;
    QList<std::pair<QString, QString>> options;
    bool required = false;
    // The same type that parseFieldElement() falls back to when the type attribute is missing or
    // unknown.
    LoquoDataForm::Field::Type type = LoquoDataForm::Field::TextSingleField;
    QVariant value;
    QSize mediaSize = QSize(-1, -1);
    QList<LoquoDataForm::MediaSource> mediaSources;
};

// The value is stored as given and is not checked against the type; it is converted only when the
// field is written. Media has no parameter here, so it starts with no sources and a size of -1 by
// -1.
LoquoDataForm::Field::Field(Type type,
                            const QString &key,
                            const QVariant &value,
                            bool isRequired,
                            const QString &label,
                            const QString &description,
                            const QList<std::pair<QString, QString>> &options)
    : d(new LoquoDataFormFieldPrivate)
{
    d->description = description;
    d->key = key;
    d->label = label;
    d->options = options;
    d->required = isRequired;
    d->type = type;
    d->value = value;
}

LoquoDataForm::Field::Field(const Field &) = default;
LoquoDataForm::Field::Field(Field &&) noexcept = default;
LoquoDataForm::Field &LoquoDataForm::Field::operator=(const Field &) = default;
LoquoDataForm::Field &LoquoDataForm::Field::operator=(Field &&) noexcept = default;
LoquoDataForm::Field::~Field() = default;

QString LoquoDataForm::Field::description() const
{
    return d->description;
}

void LoquoDataForm::Field::setDescription(const QString &description)
{
    d->description = description;
}

QString LoquoDataForm::Field::key() const
{
    return d->key;
}

void LoquoDataForm::Field::setKey(const QString &key)
{
    d->key = key;
}

QString LoquoDataForm::Field::label() const
{
    return d->label;
}

void LoquoDataForm::Field::setLabel(const QString &label)
{
    d->label = label;
}

// Builds a new Media from the typed sources on each call. Changing the result does not change the
// field until it is passed to setMedia().
LoquoDataForm::Media LoquoDataForm::Field::media() const
{
    Media media;
    media.setWidth(d->mediaSize.width());
    media.setHeight(d->mediaSize.height());

    QList<std::pair<QString, QString>> uris;
    uris.reserve(d->mediaSources.size());
    // std::as_const picks the const iterators, so looping does not detach the shared list.
    for (const auto &source : std::as_const(d->mediaSources))
        uris.append({source.contentType().name(), source.uri().toString()});
    media.setUris(uris);
    return media;
}

// Replaces both the sources and the size. A type name the MIME database does not know becomes an
// invalid QMimeType, so media() later returns an empty name for it; an alias comes back as the
// canonical name.
void LoquoDataForm::Field::setMedia(const Media &media)
{
    const QMimeDatabase database;
    const auto uris = media.uris();

    QList<MediaSource> sources;
    sources.reserve(uris.size());
    for (const auto &[type, uri] : uris)
        sources.append(MediaSource(QUrl(uri, QUrl::TolerantMode), database.mimeTypeForName(type)));

    d->mediaSources = sources;
    d->mediaSize = QSize(media.width(), media.height());
}

QSize LoquoDataForm::Field::mediaSize() const
{
    return d->mediaSize;
}

// Gives direct access to the stored size, so writing through the reference changes the field. The
// reference must not be kept beyond the life of the field's data.
QSize &LoquoDataForm::Field::mediaSize()
{
    return d->mediaSize;
}

void LoquoDataForm::Field::setMediaSize(const QSize &size)
{
    d->mediaSize = size;
}

QList<LoquoDataForm::MediaSource> LoquoDataForm::Field::mediaSources() const
{
    return d->mediaSources;
}

// The same kind of direct access as mediaSize(); parseFieldElement() appends the parsed sources
// through it.
QList<LoquoDataForm::MediaSource> &LoquoDataForm::Field::mediaSources()
{
    return d->mediaSources;
}

void LoquoDataForm::Field::setMediaSources(const QList<MediaSource> &mediaSources)
{
    d->mediaSources = mediaSources;
}

QList<std::pair<QString, QString>> LoquoDataForm::Field::options() const
{
    return d->options;
}

void LoquoDataForm::Field::setOptions(const QList<std::pair<QString, QString>> &options)
{
    d->options = options;
}

bool LoquoDataForm::Field::isRequired() const
{
    return d->required;
}

void LoquoDataForm::Field::setRequired(bool required)
{
    d->required = required;
}

LoquoDataForm::Field::Type LoquoDataForm::Field::type() const
{
    return d->type;
}

void LoquoDataForm::Field::setType(Type type)
{
    d->type = type;
}

QVariant LoquoDataForm::Field::value() const
{
    return d->value;
}

void LoquoDataForm::Field::setValue(const QVariant &value)
{
    d->value = value;
}

// Compares the lists in order, so the same options or sources in a different order make two fields
// unequal.
bool LoquoDataForm::Field::operator==(const Field &other) const
{
    return d->description == other.d->description && d->key == other.d->key && d->label == other.d->label
        && d->options == other.d->options && d->required == other.d->required && d->type == other.d->type
        && d->value == other.d->value && d->mediaSources == other.d->mediaSources
        && d->mediaSize == other.d->mediaSize;
}

class LoquoDataFormPrivate : public QSharedData
{
public:
    QString instructions;
    QList<LoquoDataForm::Field> fields;
    QString title;
    // A new form is null until it gets a type from the constructor, setType() or parse().
    LoquoDataForm::Type type = LoquoDataForm::None;
};

LoquoDataForm::LoquoDataForm(Type type, const QList<Field> &fields, const QString &title, const QString &instructions)
    : d(new LoquoDataFormPrivate)
{
    d->instructions = instructions;
    d->fields = fields;
    d->title = title;
    d->type = type;
}

// Lets the typed form build a plain LoquoDataForm and takes that over, so the result has whatever
// type and fields toDataForm() chose.
LoquoDataForm::LoquoDataForm(const LoquoDataFormBase &based)
    : LoquoDataForm(based.toDataForm())
{
}

LoquoDataForm::LoquoDataForm(const LoquoDataForm &) = default;
LoquoDataForm::LoquoDataForm(LoquoDataForm &&) noexcept = default;
LoquoDataForm &LoquoDataForm::operator=(const LoquoDataForm &) = default;
LoquoDataForm &LoquoDataForm::operator=(LoquoDataForm &&) noexcept = default;
LoquoDataForm::~LoquoDataForm() = default;

QString LoquoDataForm::instructions() const
{
    return d->instructions;
}

void LoquoDataForm::setInstructions(const QString &instructions)
{
    d->instructions = instructions;
}

QList<LoquoDataForm::Field> LoquoDataForm::fields() const
{
    return d->fields;
}

// Changes made through this reference go straight into the form; it must not outlive the form's
// data.
QList<LoquoDataForm::Field> &LoquoDataForm::fields()
{
    return d->fields;
}

void LoquoDataForm::setFields(const QList<Field> &fields)
{
    d->fields = fields;
}

QString LoquoDataForm::title() const
{
    return d->title;
}

void LoquoDataForm::setTitle(const QString &title)
{
    d->title = title;
}

LoquoDataForm::Type LoquoDataForm::type() const
{
    return d->type;
}

void LoquoDataForm::setType(Type type)
{
    d->type = type;
}

// The first hidden field with the key FORM_TYPE decides. A field with that key but another type is
// passed over, and without a match the result is an empty string.
QString LoquoDataForm::formType() const
{
    for (const auto &field : std::as_const(d->fields)) {
        if (field.type() == Field::HiddenField && field.key() == u"FORM_TYPE")
            return field.value().toString();
    }
    return {};
}

// Looks at the type alone: a form with a title and fields but type None is null, and toXml()
// writes nothing for it.
bool LoquoDataForm::isNull() const
{
    return d->type == None;
}

// Sets the type first, because it decides how the value is stored and whether options are read.
// The MIME database is passed in so that one instance serves all fields of a form.
static LoquoDataForm::Field parseFieldElement(const QDomElement &element, const QMimeDatabase &database)
{
    LoquoDataForm::Field field;
    // A missing or unknown type is not an error. The original name is not kept, so such a field is
    // written back as text-single.
    const auto type = fieldTypeFromString(element.attribute(u"type"_s)).value_or(LoquoDataForm::Field::TextSingleField);
    field.setType(type);
    field.setLabel(element.attribute(u"label"_s));
    field.setKey(element.attribute(u"var"_s));

    if (type == LoquoDataForm::Field::BooleanField) {
        // A missing value element gives empty text; text that parseBoolean() does not recognise
        // counts as false.
        const auto text = firstChildElement(element, u"value", {}).text();
        field.setValue(parseBoolean(text).value_or(false));
    } else if (isMultiValueField(type)) {
        // The value is a list even for one entry: two value elements "a" and "b" give a list of
        // two, and none gives an empty list.
        QStringList values;
        for (const auto &value : DomChildElements(element, u"value", {}))
            values.append(value.text());
        field.setValue(values);
    } else {
        // Takes the first value element only; without one the value is an empty string.
        field.setValue(firstChildElement(element, u"value", {}).text());
    }

    if (const auto media = firstChildElement(element, u"media", nsMediaElement); !media.isNull()) {
        // Missing sizes stay -1; text that is no 32-bit number reads as 0.
        field.setMediaSize(QSize(media.attribute(u"width"_s, u"-1"_s).toInt(), media.attribute(u"height"_s, u"-1"_s).toInt()));
        // A reference, not a copy: the sources appended below land in the field itself.
        auto &sources = field.mediaSources();
        // The URI is an xs:anyURI: whitespace around it (pretty-printed XML) is not part of it.
        for (const auto &uri : DomChildElements(media, u"uri", {}))
            sources.append(LoquoDataForm::MediaSource(QUrl(uri.text().trimmed(), QUrl::TolerantMode),
                                                      database.mimeTypeForName(uri.attribute(u"type"_s))));
    }

    if (isListField(type)) {
        QList<std::pair<QString, QString>> options;
        for (const auto &option : DomChildElements(element, u"option", {}))
            options.append({option.attribute(u"label"_s), firstChildElement(option, u"value", {}).text()});
        // Pairs hold the label first and the value second, the order fieldToXml() unpacks them in.
        field.setOptions(options);
    }

    // Standard peers send "desc"; "description" is read as well so older output survives.
    auto description = firstChildElement(element, u"desc", {});
    // The test is for a missing element, not for empty text: an empty desc element still wins over
    // a description element.
    if (description.isNull())
        description = firstChildElement(element, u"description", {});
    field.setDescription(description.text());

    // The presence of the element is what counts; its content is not looked at.
    field.setRequired(!firstChildElement(element, u"required", {}).isNull());
    return field;
}

// Title and instructions are replaced, while parsed fields are appended to those already in the
// form. The element's own name and namespace are not checked here, so the caller has to pick the
// right element.
void LoquoDataForm::parse(const QDomElement &element)
{
    if (element.isNull())
        return;

    const auto typeText = element.attribute(u"type"_s);
    const auto type = formTypeFromString(typeText);
    // Comes before the first assignment, so an element with an unknown type leaves the form
    // exactly as it was.
    if (!type) {
        qWarning("Unknown form type \"%s\"", qUtf8Printable(typeText));
        return;
    }

    d->type = *type;
    d->title = firstChildElement(element, u"title", {}).text();
    d->instructions = firstChildElement(element, u"instructions", {}).text();

    const QMimeDatabase database;
    for (const auto &fieldElement : DomChildElements(element, u"field", {}))
        d->fields.append(parseFieldElement(fieldElement, database));
}

// The counterpart of parseFieldElement(). Attributes must be written before the first child
// element, since QXmlStreamWriter can add them only while the start tag is open.
static void fieldToXml(QXmlStreamWriter *writer, const LoquoDataForm::Field &field)
{
    writer->writeStartElement(u"field"_s);
    writer->writeAttribute(u"type"_s, fieldTypeToString(field.type()));
    writeOptionalXmlAttribute(writer, u"label", field.label());
    writeOptionalXmlAttribute(writer, u"var", field.key());

    const auto value = field.value();
    if (field.type() == LoquoDataForm::Field::BooleanField) {
        // A boolean field has a value element in every case; an unset QVariant converts to false
        // and is written as 0.
        writeXmlTextElement(writer, u"value", value.toBool() ? u"1" : u"0");
    } else if (isMultiValueField(field.type())) {
        // A QVariant holding a single string converts to a list of one, so it is written as one
        // value element. An empty list writes none.
        const auto values = value.toStringList();
        for (const auto &entry : values)
            writeXmlTextElement(writer, u"value", entry);
    } else {
        writeOptionalXmlTextElement(writer, u"value", value.toString());
    }

    // Without sources the whole media element is left out, and a size set on the field is not
    // written.
    if (const auto sources = field.mediaSources(); !sources.isEmpty()) {
        writer->writeStartElement(u"media"_s);
        writeDefaultNamespace(writer, nsMediaElement);
        const auto size = field.mediaSize();
        // Sizes of 0 and -1 are both left out. A size of 0 by 120 writes only the height, and
        // reading it back gives -1 by 120.
        if (size.width() > 0)
            writer->writeAttribute(u"width"_s, QString::number(size.width()));
        if (size.height() > 0)
            writer->writeAttribute(u"height"_s, QString::number(size.height()));
        for (const auto &source : sources) {
            writer->writeStartElement(u"uri"_s);
            // The name is empty when the content type is invalid, for example after an unknown
            // type was parsed.
            writeOptionalXmlAttribute(writer, u"type", source.contentType().name());
            writer->writeCharacters(source.uri().toString());
            writer->writeEndElement();
        }
        writer->writeEndElement();
    }

    if (isListField(field.type())) {
        const auto options = field.options();
        for (const auto &[label, optionValue] : options) {
            writer->writeStartElement(u"option"_s);
            writeOptionalXmlAttribute(writer, u"label", label);
            writeXmlTextElement(writer, u"value", optionValue);
            writer->writeEndElement();
        }
    }

    // The text goes out as desc even when it was read from a description element.
    writeOptionalXmlTextElement(writer, u"desc", field.description());
    if (field.isRequired())
        writer->writeEmptyElement(u"required"_s);
    writer->writeEndElement();
}

void LoquoDataForm::toXml(QXmlStreamWriter *writer) const
{
    // None has no wire name, so a null form produces no element at all, not even an empty one.
    if (d->type == None)
        return;

    writer->writeStartElement(u"x"_s);
    writeDefaultNamespace(writer, nsDataForm);
    writer->writeAttribute(u"type"_s, formTypeToString(d->type));
    writeOptionalXmlTextElement(writer, u"title", d->title);
    writeOptionalXmlTextElement(writer, u"instructions", d->instructions);
    // Fields are written in list order, the order in which parse() appends them.
    for (const auto &field : std::as_const(d->fields))
        fieldToXml(writer, field);
    writer->writeEndElement();
}
