// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosaslmanager_p.h"

#include "loquoconfiguration.h"
#include "loquologgable.h"
#include "loquosasl_p.h"
#include "loquosaslclient_p.h"
#include "loquosaslmechanism_p.h"
#include "loquoutils_p.h"
#include "loquoxmppsocket_p.h"

#include <QtCore/QStringList>
#include <QtXml/QDomElement>

#include <array>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

// Logs the client in with SASL and holds the mechanism choice that Sasl2Manager shares.
// chooseSaslMechanism() filters the offered names, creates the client for the best one and obtains
// its initial response. SaslManager::authenticate() sends that as the auth element, and
// handleElement() passes challenges and the final success to the same mechanism object. The
// outcome reaches the caller through m_promise, which also marks an exchange as pending; finish()
// clears it before resolving it.
static AuthenticationFailure failure(const QString &message, Loquo::AuthenticationError::Type type)
{
    return { message, Loquo::AuthenticationError { type, {}, {} } };
}

// Takes a plain int so that the conditions of both SASL versions can be passed after a cast. The
// table must stay in step with the enum's order: 2 gives CredentialsExpired, while 11 lies past
// the end and gives NotAuthorized.
Loquo::AuthenticationError::Type authenticationErrorType(int condition)
{
    using Type = Loquo::AuthenticationError::Type;
    // Indexed by the SASL condition, in the alphabetical order of their names.
    constexpr std::array<Type, 11> types = {
        Type::NotAuthorized,      // aborted
        Type::AccountDisabled,    // account-disabled
        Type::CredentialsExpired, // credentials-expired
        Type::EncryptionRequired, // encryption-required
        Type::ProcessingError,    // incorrect-encoding
        Type::ProcessingError,    // invalid-authzid
        Type::ProcessingError,    // invalid-mechanism
        Type::ProcessingError,    // malformed-request
        Type::ProcessingError,    // mechanism-too-weak
        Type::NotAuthorized,      // not-authorized
        Type::NotAuthorized,      // temporary-auth-failure
    };
    if (condition < 0 || condition >= int(types.size()))
        return Type::NotAuthorized;
    return types[condition];
}

// Returns a failure when nothing usable is offered, the client cannot be created or the initial
// response fails. Nothing is sent here, so a caller can return the failure without touching the
// stream.
std::variant<ChosenSaslMechanism, AuthenticationFailure>
chooseSaslMechanism(const LoquoConfiguration &config, const QList<QString> &offeredMechanisms, LoquoLoggable *parent)
{
    const QList<QString> disabled = config.disabledSaslMechanisms();
    const Credentials &credentials = config.credentialData();
    const QString preferredName = config.saslAuthMechanism();
    // A configured name that is not recognized counts as no preference, so the ranking below
    // decides.
    const auto preferred = preferredName.isEmpty() ? std::nullopt : SaslMechanism::fromString(preferredName);
    const QString user = config.user();

    QStringList disabledOffered;
    std::vector<SaslMechanism> usable;
    for (const QString &name : offeredMechanisms) {
        if (disabled.contains(name)) {
            // Remembered only for the error text: if PLAIN is the sole offer and is disabled, the
            // message ends with "(PLAIN is disabled)".
            disabledOffered << name;
            continue;
        }
        const auto mechanism = SaslMechanism::fromString(name);
        // Servers may offer mechanisms this library does not know; they are skipped without an
        // error.
        if (!mechanism)
            continue;
        // The availability check is told about the preference, so its answer may depend on whether
        // the user asked for this mechanism.
        const bool isPreferred = preferred && *preferred == *mechanism;
        if (!LoquoSaslClient::isMechanismAvailable(*mechanism, credentials, user, isPreferred))
            continue;
        usable.push_back(*mechanism);
    }

    if (usable.empty()) {
        if (disabledOffered.isEmpty())
            return failure(u"No supported SASL mechanism available"_s, Loquo::AuthenticationError::NoSupportedMechanism);
        return failure(u"No supported SASL mechanism available (%1 is disabled)"_s.arg(disabledOffered.join(u", "_s)),
                       Loquo::AuthenticationError::NoSupportedMechanism);
    }

    std::optional<SaslMechanism> chosen;
    // The preference beats the ranking, but only if it was offered and passed the filters;
    // otherwise the highest-ranking usable mechanism is taken.
    if (preferred && std::find(usable.cbegin(), usable.cend(), *preferred) != usable.cend()) {
        chosen = *preferred;
    } else {
        // The first offered wins a tie.
        for (const auto &mechanism : usable) {
            if (!chosen || mechanism > *chosen)
                chosen = mechanism;
        }
    }

    auto client = LoquoSaslClient::create(*chosen, parent);
    if (!client)
        return failure(u"SASL mechanism negotiation failed"_s, Loquo::AuthenticationError::ProcessingError);

    Q_EMIT parent->logMessage(LoquoLogger::InformationMessage,
                              u"SASL mechanism '%1' selected"_s.arg(client->mechanism().toString()));

    // The host, service type, user name and credentials must be set before the first respond()
    // call, which may already build its answer from them.
    client->setHost(config.domain());
    client->setServiceType(u"xmpp"_s);
    client->setUsername(user);
    client->setCredentials(credentials);

    // An empty input asks for the initial response. A missing optional is an error, whereas a null
    // byte array inside it is valid and means that there is none to send.
    auto initialResponse = client->respond(QByteArray());
    if (!initialResponse)
        return failure(u"SASL initial response failed"_s, Loquo::AuthenticationError::ProcessingError);

    return ChosenSaslMechanism { std::move(client), std::move(*initialResponse) };
}

SaslManager::SaslManager(SendDataInterface &socket)
    : m_socket(socket)
{
}

SaslManager::~SaslManager() = default;

// A failed choice comes back as an already finished task and leaves any pending exchange
// untouched. Otherwise the task finishes when handleElement() sees the outcome.
LoquoTask<SaslManager::Result> SaslManager::authenticate(const LoquoConfiguration &config,
                                                         const QList<QString> &offeredMechanisms,
                                                         LoquoLoggable *parent)
{
    auto choice = chooseSaslMechanism(config, offeredMechanisms, parent);
    if (auto *error = std::get_if<AuthenticationFailure>(&choice))
        return readyTask(Result(std::move(*error)));

    auto &chosen = std::get<ChosenSaslMechanism>(choice);
    m_socket.sendData(serializeXml(Sasl::Auth { chosen.client->mechanism().toString(), chosen.initialResponse }));

    // Replaces the promise of an earlier exchange, whose task then stays unfinished.
    m_promise.emplace();
    m_mechanism = std::move(chosen.client);
    return m_promise->task();
}

// Accepted means that the exchange goes on, Finished that the promise has been resolved, and
// Rejected that the element is not part of a pending exchange. After Finished this object may
// already be gone, so no member is touched once finish() returns.
HandleElementResult SaslManager::handleElement(const QDomElement &element)
{
    if (!m_promise)
        return HandleElementResult::Rejected;

    if (const auto success = Sasl::Success::fromDom(element)) {
        // A mechanism that authenticates the server must have seen a valid proof by now.
        if (!m_mechanism->acceptSuccess(success->additionalData)) {
            finish(failure(u"Authentication failed: the server could not prove that it knows the credentials"_s,
                           Loquo::AuthenticationError::ProcessingError));
        } else {
            finish(Loquo::Success());
        }
        return HandleElementResult::Finished;
    }

    if (const auto challenge = Sasl::Challenge::fromDom(element)) {
        // The mechanism keeps its state between calls, so each challenge must reach it once and in
        // order of arrival.
        if (const auto response = m_mechanism->respond(challenge->value)) {
            m_socket.sendData(serializeXml(Sasl::Response { *response }));
            return HandleElementResult::Accepted;
        }
        finish(failure(u"Could not respond to SASL challenge"_s, Loquo::AuthenticationError::ProcessingError));
        return HandleElementResult::Finished;
    }

    if (const auto saslFailure = Sasl::Failure::fromDom(element)) {
        // A failure without a condition is treated as not-authorized for the message and error
        // type, while the attached failure stays as received.
        const auto condition = saslFailure->condition.value_or(Sasl::ErrorCondition::NotAuthorized);
        const QString reason = saslFailure->text.isEmpty() ? Sasl::errorConditionToString(condition) : saslFailure->text;
        finish(AuthenticationFailure {
            u"Authentication failed: %1"_s.arg(reason),
            Loquo::AuthenticationError { authenticationErrorType(int(condition)), saslFailure->text, *saslFailure },
        });
        return HandleElementResult::Finished;
    }

    return HandleElementResult::Rejected;
}

void SaslManager::finish(Result &&result)
{
    // With the promise in a local and m_promise empty, the continuation can start a new
    // authenticate() or destroy the manager. m_mechanism is left in place until the next exchange
    // replaces it.
    auto promise = std::move(*m_promise);
    m_promise.reset();
    promise.finish(std::move(result));
}

} // namespace Loquo::Private
