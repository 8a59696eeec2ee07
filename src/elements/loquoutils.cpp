// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoutils.h"
#include "loquoutils_p.h"

#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QRandomGenerator64>
#include <QtCore/QRegularExpression>
#include <QtCore/QTime>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtCore/QXmlStreamWriter>

#include <array>
#include <bit>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Table of the reflected CRC-32 of IEEE 802.3 (polynomial 0xedb88320).
constexpr std::array<quint32, 256> makeCrc32Table()
{
    std::array<quint32, 256> table {};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xedb88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr auto crc32Table = makeCrc32Table();
static_assert(crc32Table[1] == 0x77073096u);

quint32 globalRandom()
{
    return QRandomGenerator64::global()->generate();
}


// Stamps of received stanzas almost always come as "yyyy-MM-ddThh:mm:ss[.zzz]Z"; reading and
// writing that form directly spares the generic date parser and formatter, which cost more than
// the rest of a message. Anything else goes the generic way.
std::optional<QDateTime> parseUtcDateTime(QStringView text)
{
    if (text.size() != 20 && text.size() != 24)
        return std::nullopt;
    const auto number = [text](qsizetype from, qsizetype length) {
        int value = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const auto is = [text](qsizetype at, char16_t c) {
        return text[at].unicode() == c;
    };
    if (!is(4, u'-') || !is(7, u'-') || !is(10, u'T') || !is(13, u':') || !is(16, u':') || !is(text.size() - 1, u'Z'))
        return std::nullopt;
    int msec = 0;
    if (text.size() == 24) {
        if (!is(19, u'.'))
            return std::nullopt;
        msec = number(20, 3);
    }
    const int year = number(0, 4);
    if (year < 0)
        return std::nullopt;
    const QDate date(year, number(5, 2), number(8, 2));
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    if (!date.isValid() || msec < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second, msec), Qt::UTC);
}

std::optional<QString> formatUtcDateTime(const QDateTime &utc)
{
    const QDate date = utc.date();
    const QTime time = utc.time();
    if (!date.isValid() || !time.isValid() || date.year() < 0 || date.year() > 9999)
        return std::nullopt;

    const int msec = time.msec();
    QString text(msec != 0 ? 24 : 20, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const auto put = [&out](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            out[i] = char16_t(u'0' + value % 10);
            value /= 10;
        }
        out += digits;
    };
    const auto putChar = [&out](char16_t c) {
        *out++ = c;
    };
    put(date.year(), 4);
    putChar(u'-');
    put(date.month(), 2);
    putChar(u'-');
    put(date.day(), 2);
    putChar(u'T');
    put(time.hour(), 2);
    putChar(u':');
    put(time.minute(), 2);
    putChar(u':');
    put(time.second(), 2);
    if (msec != 0) {
        putChar(u'.');
        put(msec, 3);
    }
    putChar(u'Z');
    return text;
}
} // namespace

/*!
    \class LoquoUtils
    \brief Static helpers for date-times, JIDs, checksums and random values.
*/

/*!
    Parses an XEP-0082 (ISO 8601) date-time and converts it to UTC; text that does not parse
    gives an invalid QDateTime.
*/
QDateTime LoquoUtils::datetimeFromString(QStringView text)
{
    if (const auto dateTime = parseUtcDateTime(text))
        return *dateTime;
    return datetimeFromString(text.toString());
}

/*!
    \overload
*/
QDateTime LoquoUtils::datetimeFromString(const QString &text)
{
    if (const auto dateTime = parseUtcDateTime(text))
        return *dateTime;
    const QDateTime dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dateTime.isValid())
        return {};
    return dateTime.toUTC();
}

/*!
    Formats \a dateTime in UTC as "yyyy-MM-ddThh:mm:ssZ", with ".zzz" milliseconds before the "Z"
    only when they are not zero.
*/
QString LoquoUtils::datetimeToString(const QDateTime &dateTime)
{
    const QDateTime utc = dateTime.toUTC();
    if (auto text = formatUtcDateTime(utc))
        return *std::move(text);
    if (utc.time().msec() != 0)
        return utc.toString(u"yyyy-MM-ddTHH:mm:ss.zzz'Z'"_s);
    return utc.toString(u"yyyy-MM-ddTHH:mm:ss'Z'"_s);
}

/*!
    Returns the offset in seconds of the first "Z" or "±hh:mm" found in \a text; 0 when there
    is none.
*/
int LoquoUtils::timezoneOffsetFromString(const QString &text)
{
    static const QRegularExpression offsetPattern(u"(Z|([+-])([0-9]{2}):([0-9]{2}))"_s);
    const QRegularExpressionMatch match = offsetPattern.match(text);
    if (!match.hasMatch() || match.captured(1) == u"Z")
        return 0;
    const int offset = match.captured(3).toInt() * 3600 + match.captured(4).toInt() * 60;
    return match.captured(2) == u"-" ? -offset : offset;
}

/*!
    Formats an offset in seconds as "Z" (for 0) or "±hh:mm"; seconds are dropped.
*/
QString LoquoUtils::timezoneOffsetToString(int seconds)
{
    if (seconds == 0)
        return u"Z"_s;
    // 64 bits, so that the absolute value of the smallest int exists; a day or more wraps.
    const qint64 magnitude = qAbs(qint64(seconds)) % 86400;
    const QString time = QTime(0, 0).addSecs(int(magnitude)).toString(u"hh:mm"_s);
    return (seconds < 0 ? u"-"_s : u"+"_s) + time;
}

/*!
    Returns the domain part of \a jid: what follows the local part's "@" in the text before the
    first "/". The text is not validated.
*/
QString LoquoUtils::jidToDomain(const QString &jid)
{
    const QString bare = jidToBareJid(jid);
    const qsizetype at = bare.indexOf(u'@');
    return at < 0 ? bare : bare.mid(at + 1);
}

/*!
    Returns the text before the first "/", or \a jid itself when it has none.
*/
QString LoquoUtils::jidToBareJid(const QString &jid)
{
    const qsizetype slash = jid.indexOf(u'/');
    return slash < 0 ? jid : jid.left(slash);
}

/*!
    Returns the text after the first "/" (which may contain further slashes and at signs), or an
    empty string.
*/
QString LoquoUtils::jidToResource(const QString &jid)
{
    const qsizetype slash = jid.indexOf(u'/');
    return slash < 0 ? QString() : jid.mid(slash + 1);
}

/*!
    Returns the local part of \a jid: the text before the first "@" of the part before the first
    "/", or an empty string when there is none. An "@" in the resource does not count.
*/
QString LoquoUtils::jidToUser(const QString &jid)
{
    const QString bare = jidToBareJid(jid);
    const qsizetype at = bare.indexOf(u'@');
    return at < 0 ? QString() : bare.left(at);
}

/*!
    Returns the CRC-32 of IEEE 802.3 of \a data (0 for empty data).
*/
quint32 LoquoUtils::generateCrc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data)
        crc = crc32Table[(crc ^ quint8(byte)) & 0xff] ^ (crc >> 8);
    return ~crc;
}

/*!
    Returns the HMAC-MD5 (RFC 2104) of \a text under \a key, 16 bytes.
*/
QByteArray LoquoUtils::generateHmacMd5(const QByteArray &key, const QByteArray &text)
{
    return QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Md5);
}

/*!
    Returns the HMAC-SHA1 (RFC 2104) of \a text under \a key, 20 bytes.
*/
QByteArray LoquoUtils::generateHmacSha1(const QByteArray &key, const QByteArray &text)
{
    return QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha1);
}

/*!
    Returns a uniformly distributed value from 0 to \a n - 1. \a n must be positive; 0 is
    returned otherwise.
*/
int LoquoUtils::generateRandomInteger(int n)
{
    if (n <= 0)
        return 0;
    const quint32 divisor = quint32(0x7fffffff / n);
    quint32 value;
    do {
        value = globalRandom() / divisor;
    } while (value >= quint32(n));
    return int(value);
}

/*!
    Returns \a count random bytes (none for a count of 0 or less). They come from the operating
    system's generator, so they may serve as nonces or keys.
*/
QByteArray LoquoUtils::generateRandomBytes(int count)
{
    if (count <= 0)
        return {};
    QByteArray bytes(count, Qt::Uninitialized);
    Loquo::Private::generateRandomBytes(reinterpret_cast<unsigned char *>(bytes.data()), std::size_t(count));
    return bytes;
}

/*!
    Returns a new random UUID in lower case without braces, for example
    "1b4e28ba-2fa1-11d2-883f-0016d3cca427".
*/
QString LoquoUtils::generateStanzaUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

/*!
    Returns a random identifier of \a length letters and digits; a UUID for a length of 36 and
    an empty string for a length of 0 or less.
*/
QString LoquoUtils::generateStanzaHash(int length)
{
    if (length == 36)
        return generateStanzaUuid();
    if (length <= 0)
        return {};

    static constexpr QStringView alphabet = u"1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static_assert(alphabet.size() == 62);
    constexpr quint32 divisor = 0x7fffffff / 62;

    QString hash;
    hash.reserve(length);
    for (int i = 0; i < length; ++i) {
        quint32 value;
        do {
            value = globalRandom();
        } while (value > 0x7ffffffdu);
        hash.append(alphabet[value / divisor]);
    }
    return hash;
}

namespace Loquo::Private {

void writeDefaultNamespace(QXmlStreamWriter *writer, QStringView namespaceUri)
{
    writer->writeDefaultNamespace(QString::fromRawData(namespaceUri.data(), namespaceUri.size()));
}

void writeOptionalXmlAttribute(QXmlStreamWriter *writer, QStringView name, QStringView value)
{
    if (!value.isEmpty())
        writer->writeAttribute(name.toString(), value.toString());
}

void writeXmlTextElement(QXmlStreamWriter *writer, QStringView name, QStringView value)
{
    if (value.isEmpty())
        writer->writeEmptyElement(name.toString());
    else
        writer->writeTextElement(name.toString(), value.toString());
}

void writeXmlTextElement(QXmlStreamWriter *writer, QStringView name, QStringView namespaceUri, QStringView value)
{
    writer->writeStartElement(name.toString());
    writeDefaultNamespace(writer, namespaceUri);
    if (!value.isEmpty())
        writer->writeCharacters(value.toString());
    writer->writeEndElement();
}

void writeOptionalXmlTextElement(QXmlStreamWriter *writer, QStringView name, QStringView value)
{
    if (!value.isEmpty())
        writer->writeTextElement(name.toString(), value.toString());
}

void writeEmptyElement(QXmlStreamWriter *writer, QStringView name, QStringView namespaceUri)
{
    writer->writeStartElement(name.toString());
    writeDefaultNamespace(writer, namespaceUri);
    writer->writeEndElement();
}

std::optional<QByteArray> parseBase64(const QString &text)
{
    auto result = QByteArray::fromBase64Encoding(text.toUtf8());
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return std::move(result.decoded);
}

std::optional<bool> parseBoolean(const QString &text)
{
    if (text == u"1" || text == u"true")
        return true;
    if (text == u"0" || text == u"false")
        return false;
    return std::nullopt;
}

bool isIqType(const QDomElement &element, QStringView tagName, QStringView xmlns)
{
    const QDomElement child = element.firstChildElement();
    return !child.isNull() && isElement(child, tagName, xmlns);
}

static bool matches(const QDomElement &element, QStringView tagName, QStringView xmlns)
{
    return (xmlns.isEmpty() || element.namespaceURI() == xmlns) && (tagName.isEmpty() || element.tagName() == tagName);
}

QDomElement firstChildElement(const QDomElement &element, QStringView tagName, QStringView xmlns)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (matches(child, tagName, xmlns))
            return child;
    }
    return {};
}

QDomElement nextSiblingElement(const QDomElement &element, QStringView tagName, QStringView xmlns)
{
    for (QDomElement sibling = element.nextSiblingElement(); !sibling.isNull(); sibling = sibling.nextSiblingElement()) {
        if (matches(sibling, tagName, xmlns))
            return sibling;
    }
    return {};
}

std::vector<QString> parseTextElements(const DomChildElements &elements)
{
    std::vector<QString> texts;
    for (const QDomElement &element : elements)
        texts.push_back(element.text());
    return texts;
}

QByteArray serializeXml(const void *object, XmlWriterFunction write)
{
    QByteArray data;
    QXmlStreamWriter writer(&data);
    write(object, &writer);
    // The writer closes an empty element only when something follows; writing no characters
    // finishes an element that was written with writeEmptyElement at the top level.
    writer.writeCharacters(QString());
    return data;
}

void generateRandomBytes(unsigned char *buffer, std::size_t length)
{
    auto *generator = QRandomGenerator64::system();
    const std::size_t whole = length - length % 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        const quint32 value = generator->generate();
        std::memcpy(buffer + i, &value, sizeof(value));
    }
    for (std::size_t i = whole; i < length; ++i)
        buffer[i] = static_cast<unsigned char>(generator->generate() >> 24);
}

QByteArray generateRandomBytes(std::size_t minimum, std::size_t maximum)
{
    if (maximum <= minimum)
        return {};
    const quint64 span = maximum - minimum;
    // All ones over the bit length of span - 1, so that a draw lands below span at least half the time.
    const quint64 mask = span == 1 ? 0 : (~quint64(0) >> std::countl_zero(quint64(span - 1)));
    quint64 offset;
    do {
        offset = QRandomGenerator64::system()->generate64() & mask;
    } while (offset >= span);

    QByteArray bytes(qsizetype(minimum + offset), Qt::Uninitialized);
    generateRandomBytes(reinterpret_cast<unsigned char *>(bytes.data()), std::size_t(bytes.size()));
    return bytes;
}

float calculateProgress(qint64 transferred, qint64 total)
{
    if (total <= 0)
        return 0;
    if (transferred > total)
        return 1;
    return float(transferred) / float(total);
}

std::pair<QString, int> parseHostAddress(const QString &address)
{
    const QUrl url(u"//"_s + address, QUrl::TolerantMode);
    if (url.isValid()) {
        const QString host = url.host(QUrl::FullyDecoded);
        if (!host.isEmpty())
            return {host, url.port(-1)};
    }
    return {QString(), -1};
}

} // namespace Loquo::Private
