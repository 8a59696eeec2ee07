// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosasl2manager_p.h"

#include "loquoconfiguration.h"
#include "loquofasttokenmanager_p.h"
#include "loquologgable.h"
#include "loquosasl2useragent.h"
#include "loquosaslclient_p.h"
#include "loquoutils_p.h"
#include "loquoxmppsocket_p.h"

#include <QtXml/QDomElement>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Loquo::Private {

namespace {

// Runs the SASL 2 login exchange on the client stream. authenticate() has chooseSaslMechanism()
// pick from the ordinary and FAST mechanisms, sends the completed request and stores the mechanism
// with a promise in m_state. handleElement() then feeds each received element to that mechanism,
// and finish() resolves the promise with success or an AuthenticationFailure. m_state is set only
// while an exchange is pending, so elements are rejected before authenticate() has sent a request
// and after the outcome.
AuthenticationFailure processingError(const QString &message)
{
    return {message, Loquo::AuthenticationError{Loquo::AuthenticationError::ProcessingError, {}, {}}};
}

} // namespace

Sasl2Manager::Sasl2Manager(SendDataInterface &socket)
    : m_socket(socket)
{
}

Sasl2Manager::~Sasl2Manager() = default;

LoquoTask<Sasl2Manager::Result> Sasl2Manager::authenticate(Sasl2::Authenticate &&request, const LoquoConfiguration &config,
                                                           const Sasl2::StreamFeature &feature, LoquoLoggable *parent)
{
    // The early returns below leave this false; it is raised again only once a request that uses a
    // token has been sent.
    m_usedFastToken = false;
    QList<QString> candidates = feature.mechanisms;
    const bool fastUsable = feature.fast && FastTokenManager::isFastEnabled(config);
    // FAST names go after the ordinary ones, so an ordinary mechanism comes first where two rank
    // equal.
    if (fastUsable) {
        for (const QString &name : feature.fast->mechanisms)
            candidates.append(name);
    }

    auto choice = chooseSaslMechanism(config, candidates, parent);
    if (auto *error = std::get_if<AuthenticationFailure>(&choice))
        return readyTask(Result(std::move(*error)));
    auto &chosen = std::get<ChosenSaslMechanism>(choice);

    // Read the name while chosen still owns the client, which is moved into m_state at the end.
    const QString name = chosen.client->mechanism().toString();
    request.mechanism = name;
    request.initialResponse = chosen.initialResponse;

    // The choice returns only a mechanism, not which list it came from, so looking its name up
    // among the FAST names tells whether a token is used.
    const bool usesToken = fastUsable && std::ranges::find(feature.fast->mechanisms, name) != feature.fast->mechanisms.end();
    if (usesToken)
        request.fast = FastRequest{std::nullopt, false};

    if (const auto userAgent = config.sasl2UserAgent()) {
        // A configured user agent needs a device ID; without one the login fails here, before
        // anything is sent. Without a user agent the request goes out as prepared.
        if (userAgent->deviceId().isNull())
            return readyTask(Result(processingError(u"Invalid user-agent: device ID must be set."_s)));
        request.userAgent = Sasl2::UserAgent{userAgent->deviceId(), userAgent->softwareName(), userAgent->deviceName()};
    }

    m_socket.sendData(serializeXml(request));
    m_usedFastToken = usesToken;

    // An earlier exchange is dropped unfinished.
    m_state.emplace(State{std::move(chosen.client), LoquoPromise<Result>(), std::nullopt});
    return m_state->promise.task();
}

HandleElementResult Sasl2Manager::handleElement(const QDomElement &element)
{
    if (!m_state)
        return HandleElementResult::Rejected;

    if (const auto challenge = Sasl2::Challenge::fromDom(element)) {
        // No response means the mechanism could not handle the challenge, which ends the exchange
        // locally without sending an abort.
        if (const auto response = m_state->mechanism->respond(challenge->value)) {
            m_socket.sendData(serializeXml(Sasl2::Response{*response}));
            return HandleElementResult::Accepted;
        }
        finish(processingError(u"Could not respond to SASL challenge"_s));
        return HandleElementResult::Finished;
    }

    if (auto success = Sasl2::Success::fromDom(element)) {
        // A mechanism that authenticates the server must have seen a valid proof by now.
        if (!m_state->mechanism->acceptSuccess(success->additionalData)) {
            finish(processingError(u"Authentication failed: the server could not prove that it knows the credentials"_s));
        } else {
            finish(std::move(*success));
        }
        return HandleElementResult::Finished;
    }

    if (const auto failure = Sasl2::Failure::fromDom(element)) {
        const QString reason = failure->text.isEmpty() ? Sasl::errorConditionToString(failure->condition) : failure->text;
        // An aborted condition after a refused continue is the answer to our own abort, so it is
        // reported as UnsupportedTasks with the refused tasks attached. Any other failure keeps
        // its own condition, even if a continue was refused earlier.
        if (failure->condition == Sasl::ErrorCondition::Aborted && m_state->refusedContinue) {
            const auto refused = *m_state->refusedContinue;
            finish(AuthenticationFailure{
                u"Required authentication tasks not supported."_s,
                Loquo::AuthenticationError{Loquo::AuthenticationError::UnsupportedTasks, refused.text, refused},
            });
        } else {
            finish(AuthenticationFailure{
                u"Authentication failed: %1"_s.arg(reason),
                Loquo::AuthenticationError{authenticationErrorType(int(failure->condition)), failure->text, *failure},
            });
        }
        return HandleElementResult::Finished;
    }

    if (auto refused = Sasl2::Continue::fromDom(element)) {
        // No task is supported: the server either offers another way or fails the exchange.
        m_state->refusedContinue = std::move(*refused);
        m_socket.sendData(serializeXml(Sasl2::Abort{u"SASL 2 tasks are not supported."_s}));
        // The exchange stays pending after the abort, and the promise resolves with a later
        // success, failure or unanswerable challenge.
        return HandleElementResult::Accepted;
    }

    return HandleElementResult::Rejected;
}

void Sasl2Manager::finish(Result &&result)
{
    auto state = std::move(*m_state);
    m_state.reset();
    state.promise.finish(std::move(result));
    // The continuation may have destroyed this manager; state is a local and dies here with the
    // mechanism object.
}

} // namespace Loquo::Private
