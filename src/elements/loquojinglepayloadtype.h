// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOJINGLEPAYLOADTYPE_H
#define LOQUOJINGLEPAYLOADTYPE_H

#include <loquo_export.h>

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

// Value classes for the RTP parts of a Jingle description, which read themselves from a DOM
// element and write themselves to an XML stream. Except for the feedback interval, they keep their
// data behind a QSharedDataPointer, so a copy shares the data until one side is changed. They
// nest: a payload type holds feedback properties and intervals, feedback and header extension
// properties hold SDP parameters, and an encryption holds crypto elements. The SDP conversion of a
// Jingle content uses the setters and getters of the payload type directly, without the XML
// methods.
class QDomElement;
class QXmlStreamWriter;
class LoquoSdpParameterPrivate;
class LoquoJingleRtpCryptoElementPrivate;
class LoquoJingleRtpEncryptionPrivate;
class LoquoJingleRtpFeedbackPropertyPrivate;
class LoquoJingleRtpHeaderExtensionPropertyPrivate;
class LoquoJinglePayloadTypePrivate;

// A name and value pair that feedback and header extension properties keep in lists. The
// parameters of a payload type do not use this class; they are a string map.
class LOQUO_EXPORT LoquoSdpParameter
{
public:
    // The special members are only declared here because the private class is incomplete in this
    // header. QSharedDataPointer needs the full definition to copy or delete the data, so their
    // bodies belong where that definition is visible.
    LoquoSdpParameter();
    LoquoSdpParameter(const LoquoSdpParameter &other);
    LoquoSdpParameter(LoquoSdpParameter &&other) noexcept;
    LoquoSdpParameter &operator=(const LoquoSdpParameter &other);
    LoquoSdpParameter &operator=(LoquoSdpParameter &&other) noexcept;
    ~LoquoSdpParameter();

    // Exchanges the two data pointers without touching reference counts or copying data, which is
    // why it cannot throw.
    void swap(LoquoSdpParameter &other) noexcept { d.swap(other.d); }

    QString name() const;
    void setName(const QString &name);

    QString value() const;
    void setValue(const QString &value);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    // Static, so an element can be tested before an object exists. parse() returns nothing and
    // cannot report a mismatch to its caller.
    static bool isSdpParameter(const QDomElement &element);

private:
    // Non-const access through this pointer detaches: if another object shares the data, it is
    // copied first, so a change never shows up in other copies. Const access leaves it shared.
    QSharedDataPointer<LoquoSdpParameterPrivate> d;
};

// Tells Qt containers that the type can be moved in memory as raw bytes, and makes swapping go
// through the member swap(), which therefore has to exist.
Q_DECLARE_SHARED(LoquoSdpParameter)
Q_DECLARE_METATYPE(LoquoSdpParameter)

class LOQUO_EXPORT LoquoJingleRtpCryptoElement
{
public:
    LoquoJingleRtpCryptoElement();
    LoquoJingleRtpCryptoElement(const LoquoJingleRtpCryptoElement &other);
    LoquoJingleRtpCryptoElement(LoquoJingleRtpCryptoElement &&other) noexcept;
    LoquoJingleRtpCryptoElement &operator=(const LoquoJingleRtpCryptoElement &other);
    LoquoJingleRtpCryptoElement &operator=(LoquoJingleRtpCryptoElement &&other) noexcept;
    ~LoquoJingleRtpCryptoElement();

    void swap(LoquoJingleRtpCryptoElement &other) noexcept { d.swap(other.d); }

    quint32 tag() const;
    void setTag(quint32 tag);

    QString cryptoSuite() const;
    void setCryptoSuite(const QString &cryptoSuite);

    QString keyParams() const;
    void setKeyParams(const QString &keyParams);

    QString sessionParams() const;
    void setSessionParams(const QString &sessionParams);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    static bool isJingleRtpCryptoElement(const QDomElement &element);

private:
    QSharedDataPointer<LoquoJingleRtpCryptoElementPrivate> d;
};

Q_DECLARE_SHARED(LoquoJingleRtpCryptoElement)
Q_DECLARE_METATYPE(LoquoJingleRtpCryptoElement)

class LOQUO_EXPORT LoquoJingleRtpEncryption
{
public:
    LoquoJingleRtpEncryption();
    LoquoJingleRtpEncryption(const LoquoJingleRtpEncryption &other);
    LoquoJingleRtpEncryption(LoquoJingleRtpEncryption &&other) noexcept;
    LoquoJingleRtpEncryption &operator=(const LoquoJingleRtpEncryption &other);
    LoquoJingleRtpEncryption &operator=(LoquoJingleRtpEncryption &&other) noexcept;
    ~LoquoJingleRtpEncryption();

    void swap(LoquoJingleRtpEncryption &other) noexcept { d.swap(other.d); }

    bool isRequired() const;
    void setRequired(bool isRequired);

    // Returned by value, so editing the list leaves this object as it was. To change one element,
    // edit the copy and hand it back with setCryptoElements().
    QList<LoquoJingleRtpCryptoElement> cryptoElements() const;
    void setCryptoElements(const QList<LoquoJingleRtpCryptoElement> &cryptoElements);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    static bool isJingleRtpEncryption(const QDomElement &element);

private:
    QSharedDataPointer<LoquoJingleRtpEncryptionPrivate> d;
};

Q_DECLARE_SHARED(LoquoJingleRtpEncryption)
Q_DECLARE_METATYPE(LoquoJingleRtpEncryption)

class LOQUO_EXPORT LoquoJingleRtpFeedbackProperty
{
public:
    LoquoJingleRtpFeedbackProperty();
    LoquoJingleRtpFeedbackProperty(const LoquoJingleRtpFeedbackProperty &other);
    LoquoJingleRtpFeedbackProperty(LoquoJingleRtpFeedbackProperty &&other) noexcept;
    LoquoJingleRtpFeedbackProperty &operator=(const LoquoJingleRtpFeedbackProperty &other);
    LoquoJingleRtpFeedbackProperty &operator=(LoquoJingleRtpFeedbackProperty &&other) noexcept;
    ~LoquoJingleRtpFeedbackProperty();

    void swap(LoquoJingleRtpFeedbackProperty &other) noexcept { d.swap(other.d); }

    QString type() const;
    void setType(const QString &type);

    QString subtype() const;
    void setSubtype(const QString &subtype);

    QList<LoquoSdpParameter> parameters() const;
    void setParameters(const QList<LoquoSdpParameter> &parameters);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    static bool isJingleRtpFeedbackProperty(const QDomElement &element);

private:
    QSharedDataPointer<LoquoJingleRtpFeedbackPropertyPrivate> d;
};

Q_DECLARE_SHARED(LoquoJingleRtpFeedbackProperty)
Q_DECLARE_METATYPE(LoquoJingleRtpFeedbackProperty)

// Holds one number, so it is a plain value without shared data.
class LOQUO_EXPORT LoquoJingleRtpFeedbackInterval
{
public:
    quint64 value() const { return m_value; }
    void setValue(quint64 value) { m_value = value; }

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    static bool isJingleRtpFeedbackInterval(const QDomElement &element);

private:
    // The initializer matters because the class declares no constructor: without it, a
    // default-constructed interval would hold an indeterminate number.
    quint64 m_value = 0;
};

Q_DECLARE_METATYPE(LoquoJingleRtpFeedbackInterval)

class LOQUO_EXPORT LoquoJingleRtpHeaderExtensionProperty
{
    // Gives the class a static meta-object without making it a QObject, which Q_ENUM below
    // requires.
    Q_GADGET
public:
    enum class Senders {
        Both,
        Initiator,
        Responder,
    };
    // Makes the enumerator names available at run time, for example in debug output, so renaming
    // one changes that text too.
    Q_ENUM(Senders)

    LoquoJingleRtpHeaderExtensionProperty();
    LoquoJingleRtpHeaderExtensionProperty(const LoquoJingleRtpHeaderExtensionProperty &other);
    LoquoJingleRtpHeaderExtensionProperty(LoquoJingleRtpHeaderExtensionProperty &&other) noexcept;
    LoquoJingleRtpHeaderExtensionProperty &operator=(const LoquoJingleRtpHeaderExtensionProperty &other);
    LoquoJingleRtpHeaderExtensionProperty &operator=(LoquoJingleRtpHeaderExtensionProperty &&other) noexcept;
    ~LoquoJingleRtpHeaderExtensionProperty();

    void swap(LoquoJingleRtpHeaderExtensionProperty &other) noexcept { d.swap(other.d); }

    quint32 id() const;
    void setId(quint32 id);

    QString uri() const;
    void setUri(const QString &uri);

    Senders senders() const;
    void setSenders(Senders senders);

    QList<LoquoSdpParameter> parameters() const;
    void setParameters(const QList<LoquoSdpParameter> &parameters);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    static bool isJingleRtpHeaderExtensionProperty(const QDomElement &element);

private:
    QSharedDataPointer<LoquoJingleRtpHeaderExtensionPropertyPrivate> d;
};

Q_DECLARE_SHARED(LoquoJingleRtpHeaderExtensionProperty)

class LOQUO_EXPORT LoquoJinglePayloadType
{
public:
    LoquoJinglePayloadType();
    LoquoJinglePayloadType(const LoquoJinglePayloadType &other);
    LoquoJinglePayloadType(LoquoJinglePayloadType &&other) noexcept;
    LoquoJinglePayloadType &operator=(const LoquoJinglePayloadType &other);
    LoquoJinglePayloadType &operator=(LoquoJinglePayloadType &&other) noexcept;
    ~LoquoJinglePayloadType();

    void swap(LoquoJinglePayloadType &other) noexcept { d.swap(other.d); }

    // parseSdp() takes the numbers from the fourth field of the "m=" line on: "m=audio 9 RTP/AVP
    // 111" yields one payload type with id 111. Later "rtpmap" and "fmtp" lines are matched to it
    // by this id.
    quint8 id() const;
    void setId(quint8 id);

    // Also decides how format parameters are read and written: "telephone-event" gets special
    // treatment. parseSdp() checks the name when it meets an "fmtp" line, so the "rtpmap" line
    // that sets it has to come first.
    QString name() const;
    void setName(const QString &name);

    // toSdp() adds the count to the "rtpmap" line only above 1, so 0 and 1 look the same there.
    quint8 channels() const;
    void setChannels(quint8 channels);

    // From "a=rtpmap:111 opus/48000/2", parseSdp() takes the name "opus", the clock rate 48000 and
    // 2 channels. A rate that is not a valid 32-bit number becomes 0.
    quint32 clockrate() const;
    void setClockrate(quint32 clockrate);

    // Neither this nor ptime() takes part in the SDP conversion, so both are lost on a round trip
    // through SDP.
    quint32 maxptime() const;
    void setMaxptime(quint32 maxptime);

    quint32 ptime() const;
    void setPtime(quint32 ptime);

    // The map is sorted by key, so toSdp() writes parameters in key order, whatever order they
    // arrived in. For "telephone-event" the whole "fmtp" text, such as "0-15", is stored under the
    // single key "events".
    QMap<QString, QString> parameters() const;
    void setParameters(const QMap<QString, QString> &parameters);

    QList<LoquoJingleRtpFeedbackProperty> rtpFeedbackProperties() const;
    void setRtpFeedbackProperties(const QList<LoquoJingleRtpFeedbackProperty> &rtpFeedbackProperties);

    QList<LoquoJingleRtpFeedbackInterval> rtpFeedbackIntervals() const;
    void setRtpFeedbackIntervals(const QList<LoquoJingleRtpFeedbackInterval> &rtpFeedbackIntervals);

    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

    // Both operators rest on isEqual(), so they cannot disagree. As friends defined in the class
    // they can reach that private method.
    friend bool operator==(const LoquoJinglePayloadType &a, const LoquoJinglePayloadType &b) { return a.isEqual(b); }
    friend bool operator!=(const LoquoJinglePayloadType &a, const LoquoJinglePayloadType &b) { return !a.isEqual(b); }

private:
    bool isEqual(const LoquoJinglePayloadType &other) const;

    QSharedDataPointer<LoquoJinglePayloadTypePrivate> d;
};

Q_DECLARE_SHARED(LoquoJinglePayloadType)
Q_DECLARE_METATYPE(LoquoJinglePayloadType)

#endif // LOQUOJINGLEPAYLOADTYPE_H
