// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosaslclient_p.h"

#include "loquologger.h"
#include "loquoutils_p.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QPasswordDigestor>

#include <algorithm>
#include <string_view>

using namespace Qt::StringLiterals;
using namespace Loquo::Private;

namespace {

// Process-wide nonce override, set only by tests.
QByteArray &overrideNonce()
{
    // A local static is built on the first call, so it does not depend on the start-up order of
    // other globals. setNonce writes through the returned reference and freshNonce reads it.
    static QByteArray nonce;
    return nonce;
}

// Gives the raw 16 bytes. Callers add toHex() where the digest formula wants hex text, and leave
// it off for the secret.
QByteArray md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

// RFC 2616 separators: a DIGEST-MD5 value that holds one of them is quoted.
bool needsQuoting(const QByteArray &value)
{
    static constexpr std::string_view separators = "()<>@,;:\\\"/[]?={} \t";
    // An empty value passes through the loop and stays unquoted, so it is written as a bare
    // "key=", which parseMessage reads back as an empty value.
    for (const char c : value) {
        if (separators.find(c) != std::string_view::npos)
            return true;
    }
    return false;
}

QByteArray quote(QByteArray value)
{
    // Backslashes go first; the other way round, the backslashes added for the quotes would be
    // doubled too. For example, a"b\c becomes "a\"b\\c" with its outer quotes.
    value.replace("\\", "\\\\");
    value.replace("\"", "\\\"");
    return '"' + value + '"';
}

// RFC 5802 section 5.1: "=" and "," in a user name are written as "=3D" and "=2C".
QByteArray scramSaslName(const QString &username)
{
    auto name = username.toUtf8();
    // "=" has to be replaced before ",": otherwise the "=" of a fresh "=2C" would turn into
    // "=3D2C". The name "a=b,c" becomes "a=3Db=2Cc".
    name.replace("=", "=3D");
    name.replace(",", "=2C");
    return name;
}

// Attributes of a SCRAM message: "a=value" parts separated by commas; later ones win.
QMap<char, QByteArray> parseScramMessage(const QByteArray &message)
{
    QMap<char, QByteArray> attributes;
    for (const auto &part : message.split(',')) {
        // Only the second character is tested for "=", so later ones stay in the value.
        // "r=abc,s=QUI=,i=4096" gives r "abc", s "QUI=" with its base64 padding, and i "4096".
        // Parts of another shape are skipped.
        if (part.size() >= 2 && part.at(1) == '=')
            attributes.insert(part.at(0), part.mid(2));
    }
    return attributes;
}

// Built afresh from the client's current service type and host, for example "xmpp/example.org".
// DIGEST-MD5 hashes it once for its response and again to check the server's, so neither value may
// change in between.
QByteArray digestUri(const LoquoSaslClient &client)
{
    return (client.serviceType() + u'/' + client.host()).toUtf8();
}

QByteArray plainMessage(const QString &username, const QString &secret)
{
    // The leading NUL leaves the authorization identity empty. User "a" with secret "b" gives the
    // bytes 00 61 00 62. The NULs must be char literals: a string literal "\0" would count as
    // empty and add nothing.
    return '\0' + username.toUtf8() + '\0' + secret.toUtf8();
}

} // namespace

//
// LoquoSaslDigestMd5
//

QMap<QByteArray, QByteArray> LoquoSaslDigestMd5::parseMessage(const QByteArray &message)
{
    QMap<QByteArray, QByteArray> map;
    qsizetype start = 0;
    while (start < message.size()) {
        // The search starts at the current pair, and a tail without "=" is dropped. A key that
        // appears twice keeps its last value, because insert() overwrites.
        const auto equals = message.indexOf('=', start);
        if (equals < 0)
            break;
        // Trimming the key allows white space after the comma that separates two pairs.
        const auto key = message.mid(start, equals - start).trimmed();

        // With "=" as the last character there is no value to look at, and reading at equals + 1
        // below would run past the end. The key is kept with an empty value.
        if (equals == message.size() - 1) {
            map.insert(key, QByteArray());
            break;
        }

        if (message.at(equals + 1) == '"') {
            // Starts on the opening quote, so the first search begins one character after it.
            auto end = equals + 1;
            do {
                end = message.indexOf('"', end + 1);
            } while (end > 0 && message.at(end - 1) == '\\');
            // indexOf gives -1 when no quote is left, which also ends the loop above. The pairs
            // read so far are returned, so callers must check for the keys they need.
            if (end < 0) {
                qWarning("Unfinished quoted string");
                return map;
            }
            // For k="ab", equals is 1 and end is 5, so mid(3, 2) yields ab without its quotes.
            auto value = message.mid(equals + 2, end - equals - 2);
            value.replace("\\\"", "\"");
            value.replace("\\\\", "\\");
            map.insert(key, value);
            // Skip the closing quote and the comma after it.
            start = end + 2;
        } else {
            // The last pair has no comma after it, so its value runs to the end of the message.
            // start then lies beyond the end and the outer loop stops.
            auto end = message.indexOf(',', equals);
            if (end < 0)
                end = message.size();
            map.insert(key, message.mid(equals + 1, end - equals - 1));
            start = end + 1;
        }
    }
    return map;
}

QByteArray LoquoSaslDigestMd5::serializeMessage(const QMap<QByteArray, QByteArray> &message)
{
    QByteArray result;
    // QMap iterates in ascending key order, so the output order depends on the key names and not
    // on the order in which the caller filled the map.
    for (auto it = message.cbegin(); it != message.cend(); ++it) {
        if (!result.isEmpty())
            result += ',';
        result += it.key() + '=' + (needsQuoting(it.value()) ? quote(it.value()) : it.value());
    }
    return result;
}

QByteArray LoquoSaslDigestMd5::calculateDigest(const QByteArray &method, const QByteArray &digestUri,
                                               const QByteArray &secret, const QByteArray &serverNonce,
                                               const QByteArray &clientNonce, const QByteArray &nonceCount)
{
    // The secret enters as raw MD5 bytes, while this result and ha2 enter the final hash as hex
    // text. Mixing up the two forms gives a digest the other side rejects.
    const auto ha1 = md5(secret + ':' + serverNonce + ':' + clientNonce).toHex();
    // The client's response uses the method "AUTHENTICATE". For the server's rspauth the method is
    // empty, so the hashed text begins with the colon.
    const auto ha2 = md5(method + ':' + digestUri).toHex();
    // nonceCount is hashed as text and must match the "nc" value sent, leading zeros included. The
    // result is 32 lower-case hex digits.
    return md5(ha1 + ':' + serverNonce + ':' + nonceCount + ':' + clientNonce + ":auth:" + ha2).toHex();
}

QByteArray LoquoSaslDigestMd5::secret(const QString &username, const QByteArray &realm, const QString &password)
{
    // An empty realm still keeps both colons, as in "user::password". The result is binary and is
    // passed to calculateDigest as it is.
    return md5(username.toUtf8() + ':' + realm + ':' + password.toUtf8());
}

void LoquoSaslDigestMd5::setNonce(const QByteArray &nonce)
{
    overrideNonce() = nonce;
}

QByteArray LoquoSaslDigestMd5::freshNonce()
{
    // The override is returned unchanged, so all objects created while it is set share one nonce.
    if (!overrideNonce().isEmpty())
        return overrideNonce();
    // 32 bytes become 44 base64 characters ending in "=". Base64 has no comma, so the nonce fits
    // into a SCRAM message without escaping, and its "=" makes serializeMessage quote it.
    QByteArray bytes(32, Qt::Uninitialized);
    generateRandomBytes(reinterpret_cast<unsigned char *>(bytes.data()), std::size_t(bytes.size()));
    return bytes.toBase64();
}

//
// LoquoSaslClient
//

LoquoSaslClient::LoquoSaslClient(QObject *parent)
    : LoquoLoggable(parent)
{
}

LoquoSaslClient::~LoquoSaslClient() = default;

bool LoquoSaslClient::isMechanismAvailable(const SaslMechanism &mechanism, const Credentials &credentials,
                                           QStringView username, bool preferred)
{
    // Computed once outside the visitor because both the ANONYMOUS branch and the final password
    // branch use it.
    const auto hasPassword = !credentials.password.isEmpty();
    return std::visit(
        [&](const auto &alternative) {
            using T = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<T, SaslXGoogleMechanism>) {
                return !credentials.googleAccessToken.isEmpty();
            } else if constexpr (std::is_same_v<T, SaslXWindowsLiveMechanism>) {
                return !credentials.windowsLiveAccessToken.isEmpty();
            } else if constexpr (std::is_same_v<T, SaslXFacebookMechanism>) {
                return !credentials.facebookAccessToken.isEmpty() && !credentials.facebookAppId.isEmpty();
            } else if constexpr (std::is_same_v<T, SaslAnonymousMechanism>) {
                // An explicit request for ANONYMOUS overrides the checks below, even when a user
                // name or credentials are set.
                if (preferred)
                    return true;
                // A single configured item is enough to rule ANONYMOUS out, even a Facebook
                // application id without its access token.
                return username.isEmpty() && !hasPassword && !credentials.htToken
                    && credentials.facebookAccessToken.isEmpty() && credentials.facebookAppId.isEmpty()
                    && credentials.googleAccessToken.isEmpty() && credentials.windowsLiveAccessToken.isEmpty();
            } else if constexpr (std::is_same_v<T, SaslHtMechanism>) {
                // The client sends no channel-binding data.
                return credentials.htToken && credentials.htToken->mechanism == alternative
                    && alternative.channelBindingType == SaslHtMechanism::None;
            } else {
                // PLAIN, DIGEST-MD5 and every SCRAM variant.
                return hasPassword;
            }
        },
        static_cast<const SaslMechanism::variant &>(mechanism));
}

std::unique_ptr<LoquoSaslClient> LoquoSaslClient::create(const SaslMechanism &mechanism, QObject *parent)
{
    // The visitor picks the class at compile time for each alternative. SCRAM and HT also receive
    // the alternative itself, since it carries their parameters, such as the hash algorithm. Host,
    // service type, user name and credentials still have to be set on the new object before
    // respond() is called.
    return std::visit(
        [parent](const auto &alternative) -> std::unique_ptr<LoquoSaslClient> {
            using T = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<T, SaslXGoogleMechanism>)
                return std::make_unique<LoquoSaslClientGoogle>(parent);
            else if constexpr (std::is_same_v<T, SaslXWindowsLiveMechanism>)
                return std::make_unique<LoquoSaslClientWindowsLive>(parent);
            else if constexpr (std::is_same_v<T, SaslXFacebookMechanism>)
                return std::make_unique<LoquoSaslClientFacebook>(parent);
            else if constexpr (std::is_same_v<T, SaslAnonymousMechanism>)
                return std::make_unique<LoquoSaslClientAnonymous>(parent);
            else if constexpr (std::is_same_v<T, SaslPlainMechanism>)
                return std::make_unique<LoquoSaslClientPlain>(parent);
            else if constexpr (std::is_same_v<T, SaslDigestMd5Mechanism>)
                return std::make_unique<LoquoSaslClientDigestMd5>(parent);
            else if constexpr (std::is_same_v<T, SaslScramMechanism>)
                return std::make_unique<LoquoSaslClientScram>(alternative, parent);
            else
                return std::make_unique<LoquoSaslClientHt>(alternative, parent);
        },
        static_cast<const SaslMechanism::variant &>(mechanism));
}

std::unique_ptr<LoquoSaslClient> LoquoSaslClient::create(const QString &mechanism, QObject *parent)
{
    // An unrecognised name ends here with a null pointer, so callers must test the result before
    // they use it.
    if (const auto parsed = SaslMechanism::fromString(mechanism))
        return create(*parsed, parent);
    return nullptr;
}

QString LoquoSaslClient::host() const
{
    return m_host;
}

void LoquoSaslClient::setHost(const QString &host)
{
    m_host = host;
}

QString LoquoSaslClient::serviceType() const
{
    return m_serviceType;
}

void LoquoSaslClient::setServiceType(const QString &serviceType)
{
    m_serviceType = serviceType;
}

QString LoquoSaslClient::username() const
{
    return m_username;
}

void LoquoSaslClient::setUsername(const QString &username)
{
    m_username = username;
}

bool LoquoSaslClient::acceptSuccess(const std::optional<QByteArray> &)
{
    // Mechanisms without a server proof have nothing to check.
    return true;
}

void LoquoSaslClient::warning(const QString &message)
{
    Q_EMIT logMessage(LoquoLogger::WarningMessage, message);
}

//
// One initial response
//

LoquoSaslClientSingleResponse::LoquoSaslClientSingleResponse(QObject *parent)
    : LoquoSaslClient(parent)
{
}

std::optional<QByteArray> LoquoSaslClientSingleResponse::respond(const QByteArray &)
{
    // The first call answers whatever the challenge holds. The flag is set before the response is
    // built, so a second call falls through to the warning and ends the exchange.
    if (!m_responded) {
        m_responded = true;
        return initialResponse();
    }
    // metaObject() is virtual, so the warning names the concrete mechanism class and not this
    // shared base.
    warning(QString::fromLatin1(metaObject()->className()) + u" : Invalid step"_s);
    return std::nullopt;
}

//
// ANONYMOUS
//

LoquoSaslClientAnonymous::LoquoSaslClientAnonymous(QObject *parent)
    : LoquoSaslClientSingleResponse(parent)
{
}

// ANONYMOUS sends no identity, so there is nothing to store. The override exists because the base
// method is pure virtual.
void LoquoSaslClientAnonymous::setCredentials(const Credentials &)
{
}

SaslMechanism LoquoSaslClientAnonymous::mechanism() const
{
    return SaslAnonymousMechanism();
}

QByteArray LoquoSaslClientAnonymous::initialResponse() const
{
    // An empty initial response, not none: servers would otherwise ask for it in a challenge.
    return QByteArray("", 0);
}

//
// PLAIN
//

LoquoSaslClientPlain::LoquoSaslClientPlain(QObject *parent)
    : LoquoSaslClientSingleResponse(parent)
{
}

void LoquoSaslClientPlain::setCredentials(const Credentials &credentials)
{
    // Kept until initialResponse() reads it, so credentials have to be set before the first
    // respond().
    m_password = credentials.password;
}

SaslMechanism LoquoSaslClientPlain::mechanism() const
{
    return SaslPlainMechanism();
}

QByteArray LoquoSaslClientPlain::initialResponse() const
{
    return plainMessage(username(), m_password);
}

//
// X-OAUTH2
//

LoquoSaslClientGoogle::LoquoSaslClientGoogle(QObject *parent)
    : LoquoSaslClientSingleResponse(parent)
{
}

void LoquoSaslClientGoogle::setCredentials(const Credentials &credentials)
{
    m_accessToken = credentials.googleAccessToken;
}

SaslMechanism LoquoSaslClientGoogle::mechanism() const
{
    return SaslXGoogleMechanism();
}

QByteArray LoquoSaslClientGoogle::initialResponse() const
{
    // Same layout as PLAIN, with the access token in the place of the password.
    return plainMessage(username(), m_accessToken);
}

//
// X-MESSENGER-OAUTH2
//

LoquoSaslClientWindowsLive::LoquoSaslClientWindowsLive(QObject *parent)
    : LoquoSaslClientSingleResponse(parent)
{
}

void LoquoSaslClientWindowsLive::setCredentials(const Credentials &credentials)
{
    m_accessToken = credentials.windowsLiveAccessToken;
}

SaslMechanism LoquoSaslClientWindowsLive::mechanism() const
{
    return SaslXWindowsLiveMechanism();
}

QByteArray LoquoSaslClientWindowsLive::initialResponse() const
{
    // The token is held as base64 text and decoded here, so the response consists of the raw
    // bytes.
    return QByteArray::fromBase64(m_accessToken.toLatin1());
}

//
// X-FACEBOOK-PLATFORM
//

LoquoSaslClientFacebook::LoquoSaslClientFacebook(QObject *parent)
    : LoquoSaslClient(parent)
{
}

void LoquoSaslClientFacebook::setCredentials(const Credentials &credentials)
{
    m_accessToken = credentials.facebookAccessToken;
    m_appId = credentials.facebookAppId;
}

SaslMechanism LoquoSaslClientFacebook::mechanism() const
{
    return SaslXFacebookMechanism();
}

std::optional<QByteArray> LoquoSaslClientFacebook::respond(const QByteArray &challenge)
{
    if (m_step == 0) {
        // The server speaks first.
        m_step++;
        // A null array, unlike the empty one ANONYMOUS returns: it says that the mechanism has no
        // initial response.
        return QByteArray();
    }
    if (m_step == 1) {
        // The challenge is read as a URL query string, such as "method=m&nonce=n", and the answer
        // is written in the same form.
        const QUrlQuery requestUrl(QString::fromUtf8(challenge));
        // A refused challenge leaves m_step at 1, since the step only advances once a response has
        // been built.
        if (!requestUrl.hasQueryItem(u"method"_s) || !requestUrl.hasQueryItem(u"nonce"_s)) {
            warning(u"LoquoSaslClientFacebook : Invalid challenge, nonce or method missing"_s);
            return std::nullopt;
        }
        QUrlQuery response;
        response.addQueryItem(u"access_token"_s, m_accessToken);
        response.addQueryItem(u"api_key"_s, m_appId);
        response.addQueryItem(u"call_id"_s, QString());
        // The method and nonce are taken over from the challenge, which ties the response to this
        // exchange.
        response.addQueryItem(u"method"_s, requestUrl.queryItemValue(u"method"_s));
        response.addQueryItem(u"nonce"_s, requestUrl.queryItemValue(u"nonce"_s));
        response.addQueryItem(u"v"_s, u"1.0"_s);
        m_step++;
        return response.toString().toUtf8();
    }
    warning(u"LoquoSaslClientFacebook : Invalid step"_s);
    return std::nullopt;
}

//
// DIGEST-MD5
//

LoquoSaslClientDigestMd5::LoquoSaslClientDigestMd5(QObject *parent)
    : LoquoSaslClient(parent),
      m_cnonce(LoquoSaslDigestMd5::freshNonce()),
      m_nc("00000001")
{
}

void LoquoSaslClientDigestMd5::setCredentials(const Credentials &credentials)
{
    m_password = credentials.password;
}

SaslMechanism LoquoSaslClientDigestMd5::mechanism() const
{
    return SaslDigestMd5Mechanism();
}

std::optional<QByteArray> LoquoSaslClientDigestMd5::respond(const QByteArray &challenge)
{
    // The steps are 0 for nothing sent, 1 for waiting for the server's nonce, 2 for response sent,
    // and 3 for server verified. A step advances only on success, and acceptSuccess() relies on
    // these numbers.
    switch (m_step) {
    case 0:
        // The server speaks first.
        m_step++;
        return QByteArray();
    case 1: {
        const auto input = LoquoSaslDigestMd5::parseMessage(challenge);
        if (!input.contains("nonce")) {
            warning(u"LoquoSaslClientDigestMd5 : Invalid input on step 1"_s);
            return std::nullopt;
        }
        const auto realm = input.value("realm");
        // A server that leaves qop out is treated as offering "auth". A list such as "auth-int,
        // auth" passes as well, because one matching item is enough.
        const auto qop = input.value("qop", "auth").split(',');
        // RFC 2831 lists may have white space around their items.
        if (std::none_of(qop.cbegin(), qop.cend(), [](const QByteArray &item) { return item.trimmed() == "auth"; })) {
            warning(u"LoquoSaslClientDigestMd5 : Invalid quality of protection"_s);
            return std::nullopt;
        }

        // The nonce and the secret are stored, not just used here, because checkResponseAuth()
        // needs the same values to compute the digest expected from the server.
        m_nonce = input.value("nonce");
        m_secret = LoquoSaslDigestMd5::secret(username(), realm, m_password);

        QMap<QByteArray, QByteArray> output;
        output["username"] = username().toUtf8();
        // An empty realm is left out of the message but still takes part in the secret as an empty
        // string.
        if (!realm.isEmpty())
            output["realm"] = realm;
        output["nonce"] = m_nonce;
        output["qop"] = "auth";
        output["cnonce"] = m_cnonce;
        output["nc"] = m_nc;
        output["digest-uri"] = digestUri(*this);
        // The arguments must equal the nonce, cnonce, nc and digest-uri fields written above, as
        // the server recomputes the digest from what it receives.
        output["response"] =
            LoquoSaslDigestMd5::calculateDigest("AUTHENTICATE", digestUri(*this), m_secret, m_nonce, m_cnonce, m_nc);
        output["charset"] = "utf-8";

        m_step++;
        return LoquoSaslDigestMd5::serializeMessage(output);
    }
    case 2:
        // The second challenge has to carry the server's rspauth. Without a match the step stays
        // at 2 and the exchange yields no response.
        if (!checkResponseAuth(challenge)) {
            warning(u"LoquoSaslClientDigestMd5 : Invalid challenge on step 2"_s);
            return std::nullopt;
        }
        m_step++;
        // The proof has been checked, so this empty response only lets the server go on to report
        // success.
        return QByteArray();
    default:
        warning(u"LoquoSaslClientDigestMd5 : Invalid step"_s);
        return std::nullopt;
    }
}

bool LoquoSaslClientDigestMd5::acceptSuccess(const std::optional<QByteArray> &additionalData)
{
    // Step 3 is reached only after rspauth matched, so no further proof is needed. Success at step
    // 0 or 1 is refused below, since the values to check against have not been computed yet.
    if (m_step == 3)
        return true;
    // rspauth may come as the additional data of success instead of in a challenge.
    if (m_step != 2 || !additionalData || !checkResponseAuth(*additionalData))
        return false;
    m_step++;
    return true;
}

bool LoquoSaslClientDigestMd5::checkResponseAuth(const QByteArray &message)
{
    const auto input = LoquoSaslDigestMd5::parseMessage(message);
    // The same inputs as in the client's response apart from the empty method. The server can only
    // produce this digest if it knows the secret.
    const auto expected = LoquoSaslDigestMd5::calculateDigest(QByteArray(), digestUri(*this), m_secret, m_nonce, m_cnonce, m_nc);
    const auto rspauth = input.constFind("rspauth");
    // A message without rspauth fails here, just like one with a wrong value.
    return rspauth != input.cend() && *rspauth == expected;
}

//
// SCRAM
//

LoquoSaslClientScram::LoquoSaslClientScram(SaslScramMechanism mechanism, QObject *parent)
    : LoquoSaslClient(parent),
      m_mechanism(mechanism),
      m_dklen(QCryptographicHash::hashLength(mechanism.qtAlgorithm())),
      m_nonce(LoquoSaslDigestMd5::freshNonce())
{
}

void LoquoSaslClientScram::setCredentials(const Credentials &credentials)
{
    m_password = credentials.password;
}

SaslMechanism LoquoSaslClientScram::mechanism() const
{
    return m_mechanism;
}

int LoquoSaslClientScram::maximumIterationCount() const
{
    return m_maximumIterationCount;
}

void LoquoSaslClientScram::setMaximumIterationCount(int count)
{
    // Takes effect when the server's first message is handled, so it must be set before that. A
    // limit of zero or less refuses every exchange, because the count has to be at least 1.
    m_maximumIterationCount = count;
}

std::optional<QByteArray> LoquoSaslClientScram::respond(const QByteArray &challenge)
{
    const auto algorithm = m_mechanism.qtAlgorithm();

    switch (m_step) {
    case 0:
        // "n" says that the client does not support channel binding, and the empty field between
        // the commas that no authorization identity is given. The header is stored because its
        // base64 form, "biws", is repeated in the final message.
        m_gs2Header = "n,,";
        // Stored without the GS2 header, because the signed text built in the next step starts
        // with exactly this part.
        m_clientFirstMessageBare = "n=" + scramSaslName(username()) + ",r=" + m_nonce;
        m_step++;
        return m_gs2Header + m_clientFirstMessageBare;
    case 1: {
        const auto input = parseScramMessage(challenge);
        const auto nonce = input.value('r');
        const auto salt = QByteArray::fromBase64(input.value('s'));
        // toInt() gives 0 for a missing, non-numeric or overflowing count, so the check below
        // refuses all of these.
        const auto iterations = input.value('i').toInt();
        // The server must extend the client's nonce, which shows that its message belongs to this
        // exchange. A missing nonce, salt or count fails here too.
        if (!nonce.startsWith(m_nonce) || salt.isEmpty() || iterations <= 0)
            return std::nullopt;
        // This must come before the key derivation, whose running time grows with the count chosen
        // by the server.
        if (iterations > m_maximumIterationCount) {
            warning(u"LoquoSaslClientScram : Iteration count %1 is above the limit of %2"_s.arg(
                QString::number(iterations), QString::number(m_maximumIterationCount)));
            return std::nullopt;
        }

        // Uses the full nonce, client part plus server part. The proof is left out because it is
        // computed over this very text.
        const auto clientFinalMessageBare = "c=" + m_gs2Header.toBase64() + ",r=" + nonce;
        // The only costly call of the exchange. It runs synchronously, and the derived key is as
        // long as the output of the hash.
        const auto saltedPassword =
            QPasswordDigestor::deriveKeyPbkdf2(algorithm, m_password.toUtf8(), salt, iterations, quint64(m_dklen));
        const auto clientKey = QMessageAuthenticationCode::hash("Client Key", saltedPassword, algorithm);
        const auto storedKey = QCryptographicHash::hash(clientKey, algorithm);
        // The challenge goes in byte for byte as received. Rebuilding it from the parsed
        // attributes could change their order or drop unknown ones, and the signatures would no
        // longer match.
        const auto authMessage = m_clientFirstMessageBare + ',' + challenge + ',' + clientFinalMessageBare;
        const auto clientSignature = QMessageAuthenticationCode::hash(authMessage, storedKey, algorithm);

        QByteArray clientProof(clientKey.size(), Qt::Uninitialized);
        // Both operands are outputs of the same hash and so have equal length. The server, which
        // holds the stored key, can undo the XOR to recover the client key and check its hash.
        for (qsizetype i = 0; i < clientProof.size(); ++i)
            clientProof[i] = char(clientKey.at(i) ^ clientSignature.at(i));

        const auto serverKey = QMessageAuthenticationCode::hash("Server Key", saltedPassword, algorithm);
        // Computed now, while the salted password and the signed text are at hand, so that only
        // this signature has to be kept for checking the server's last message.
        m_serverSignature = QMessageAuthenticationCode::hash(authMessage, serverKey, algorithm);

        m_step++;
        return clientFinalMessageBare + ",p=" + clientProof.toBase64();
    }
    case 2:
        // On a mismatch the exchange stops, and a success reported afterwards is refused too,
        // because m_serverVerified stays false.
        if (!checkServerFinal(challenge))
            return std::nullopt;
        return QByteArray();
    default:
        warning(u"LoquoSaslClientScram : Invalid step"_s);
        return std::nullopt;
    }
}

bool LoquoSaslClientScram::acceptSuccess(const std::optional<QByteArray> &additionalData)
{
    // Step 3 means the server's final message has already been examined, so its stored outcome
    // decides and further data is ignored. Before step 2 there is no signature to compare with,
    // and success is refused.
    if (m_step == 3)
        return m_serverVerified;
    // RFC 6120 section 6.4.6: the server-final-message may come with success.
    return m_step == 2 && additionalData && checkServerFinal(*additionalData);
}

bool LoquoSaslClientScram::checkServerFinal(const QByteArray &message)
{
    // The step moves on whatever the outcome: the server's one proof has been used up.
    m_step++;
    const auto input = parseScramMessage(message);
    const auto signature = input.constFind('v');
    // The comparison is made on decoded bytes. A final message without "v", such as one that
    // reports an error with "e", counts as not verified.
    m_serverVerified = signature != input.cend() && QByteArray::fromBase64(*signature) == m_serverSignature;
    return m_serverVerified;
}

//
// HT (FAST)
//

LoquoSaslClientHt::LoquoSaslClientHt(SaslHtMechanism mechanism, QObject *parent)
    : LoquoSaslClient(parent),
      m_mechanism(mechanism)
{
}

void LoquoSaslClientHt::setCredentials(const Credentials &credentials)
{
    // The whole token is kept, with its mechanism as well as its secret, because respond()
    // compares that mechanism with its own.
    m_token = credentials.htToken;
}

SaslMechanism LoquoSaslClientHt::mechanism() const
{
    return m_mechanism;
}

std::optional<QByteArray> LoquoSaslClientHt::respond(const QByteArray &challenge)
{
    // Only one response is given, and only to an empty challenge. The token check also protects
    // hashedToken(), which dereferences m_token without testing it.
    if (m_responded || !challenge.isEmpty() || !m_token || m_token->mechanism != m_mechanism)
        return std::nullopt;
    m_responded = true;
    // The user name, a NUL and the raw HMAC bytes, without hex or base64 encoding at this level.
    return username().toUtf8() + '\0' + hashedToken("Initiator");
}

bool LoquoSaslClientHt::acceptSuccess(const std::optional<QByteArray> &additionalData)
{
    // Success before the client has sent its token is refused. Past this point respond() has seen
    // a token, so hashedToken() may be called as long as the credentials have not been replaced.
    if (!m_responded)
        return false;
    // A server that proves it knows the token does so with the responder's hashed token.
    if (!additionalData || additionalData->isEmpty())
        return true;
    // The responder label differs from the initiator's, so a server that merely echoes the
    // client's hash does not match.
    return *additionalData == hashedToken("Responder");
}

// The token's secret is the HMAC key and the label is the message. m_token must hold a value when
// this is called.
QByteArray LoquoSaslClientHt::hashedToken(QByteArrayView label) const
{
    // No channel-binding data: only mechanisms with binding type NONE are ever used.
    return QMessageAuthenticationCode::hash(label.toByteArray(), m_token->secret.toUtf8(),
                                            ianaHashAlgorithmToQt(m_mechanism.hashAlgorithm));
}
