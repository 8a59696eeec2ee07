// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquocredentials.h"

#include "loquocredentials_p.h"

#include <QtCore/QDebug>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace {
constexpr QStringView credentialsNamespace = u"org.loquo.credentials";
}

class LoquoCredentialsPrivate : public QSharedData
{
public:
    Loquo::Private::Credentials data;
};

/*!
    \class LoquoCredentials

    The secrets a client logs in with: the password, a FAST token and the access tokens of the
    OAuth-style mechanisms. Only the FAST token is persisted by toXml(): after
    LoquoClient::credentialsChanged() the application stores the element and gives it back with
    fromXml() at the next start. Passwords and access tokens are never written and never printed.
*/

/*!
    Constructs empty credentials.
*/
LoquoCredentials::LoquoCredentials()
    : d(new LoquoCredentialsPrivate)
{
}

LoquoCredentials::LoquoCredentials(const LoquoCredentials &) = default;
LoquoCredentials::LoquoCredentials(LoquoCredentials &&) noexcept = default;
LoquoCredentials &LoquoCredentials::operator=(const LoquoCredentials &) = default;
LoquoCredentials &LoquoCredentials::operator=(LoquoCredentials &&) noexcept = default;
LoquoCredentials::~LoquoCredentials() = default;

/*!
    Reads a "credentials" element of namespace "org.loquo.credentials" that \a reader stands on.

    Returns nothing and leaves the reader where it is when it does not stand on such an element.
    Otherwise the reader is left on the end of the element; an "ht-token" child that does not parse
    is ignored, and so is every other child.
*/
std::optional<LoquoCredentials> LoquoCredentials::fromXml(QXmlStreamReader &reader)
{
    if (!reader.isStartElement() || reader.name() != u"credentials" || reader.namespaceUri() != credentialsNamespace)
        return std::nullopt;

    LoquoCredentials credentials;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"ht-token" && !credentials.d->data.htToken) {
            if (auto token = Loquo::Private::HtToken::fromXml(reader))
                credentials.d->data.htToken = std::move(*token);
        }
        reader.skipCurrentElement();
    }
    return credentials;
}

/*!
    Writes the credentials as a "credentials" element of namespace "org.loquo.credentials" to
    \a writer. It holds the FAST token, if any; no password or access token is written.
*/
void LoquoCredentials::toXml(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(u"credentials"_s);
    writer.writeDefaultNamespace(credentialsNamespace.toString());
    if (d->data.htToken)
        d->data.htToken->toXml(writer);
    writer.writeEndElement();
}

// Only the persisted part takes part: two credentials are equal when they hold the same FAST token.
bool LoquoCredentials::isEqual(const LoquoCredentials &other) const
{
    return d->data.htToken == other.d->data.htToken;
}

const Loquo::Private::Credentials &LoquoCredentials::data() const
{
    return d->data;
}

Loquo::Private::Credentials &LoquoCredentials::data()
{
    return d->data;
}

namespace {
const char *setOrEmpty(const QString &secret)
{
    return secret.isEmpty() ? "(empty)" : "(is set)";
}
} // namespace

/*!
    Writes a description of \a credentials to \a debug: which secrets are set, never their values.
    \relates LoquoCredentials
*/
QDebug operator<<(QDebug debug, const LoquoCredentials &credentials)
{
    const QDebugStateSaver saver(debug);
    const auto &data = credentials.data();
    debug.nospace() << "LoquoCredentials(password " << setOrEmpty(data.password) << ", FAST token ";
    if (data.htToken)
        debug << data.htToken->mechanism.toString() << " (is set), expiry " << data.htToken->expiry;
    else
        debug << "(none)";
    debug << ", Facebook access token " << setOrEmpty(data.facebookAccessToken)
          << ", Facebook app id " << setOrEmpty(data.facebookAppId)
          << ", Google access token " << setOrEmpty(data.googleAccessToken)
          << ", Windows Live access token " << setOrEmpty(data.windowsLiveAccessToken) << ')';
    return debug;
}
