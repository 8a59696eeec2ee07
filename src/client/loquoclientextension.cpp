// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoclientextension.h"

#include "loquoclient.h"
#include "loquomessage.h"

/*!
    \class LoquoClientExtension

    Base of every protocol manager of a LoquoClient. The client offers each extension, in
    registration order, every element of the established stream that is not an answer to a
    pending IQ request; the first whose handleStanza() returns true takes it. Registering makes the
    extension a child of the client.
*/

/*!
    Constructs an extension that is not registered with a client yet.
*/
LoquoClientExtension::LoquoClientExtension()
    : LoquoLoggable(nullptr)
{
}

LoquoClientExtension::~LoquoClientExtension() = default;

/*!
    Returns the service discovery features of the extension; none by default.
*/
QStringList LoquoClientExtension::discoveryFeatures() const
{
    return {};
}

/*!
    Offered every received element; returns true to take it. Returns false by default.
*/
bool LoquoClientExtension::handleStanza(const QDomElement &element)
{
    Q_UNUSED(element)
    return false;
}

/*!
    Offered every received element, with the end-to-end metadata of a decrypted one, before the
    element-only form; returns true to take it. Returns false by default.
*/
bool LoquoClientExtension::handleStanza(const QDomElement &element,
                                        const std::optional<LoquoE2eeMetadata> &e2eeMetadata)
{
    Q_UNUSED(element)
    Q_UNUSED(e2eeMetadata)
    return false;
}

/*!
    Called with the client when the extension is registered and with null when it is removed: it
    runs onUnregistered() for the previous client, then onRegistered() for the new one.
*/
void LoquoClientExtension::setClient(LoquoClient *client)
{
    if (m_client)
        onUnregistered(m_client);
    m_client = client;
    if (client)
        onRegistered(client);
}

/*!
    Called when the extension was registered with \a client; the extensions registered before it
    are visible there. Does nothing by default.
*/
void LoquoClientExtension::onRegistered(LoquoClient *client)
{
    Q_UNUSED(client)
}

/*!
    Called when the extension is removed from \a client. Does nothing by default.
*/
void LoquoClientExtension::onUnregistered(LoquoClient *client)
{
    Q_UNUSED(client)
}

/*!
    Returns the client the extension is registered with, or null.
*/
LoquoClient *LoquoClientExtension::client() const
{
    return m_client;
}

/*!
    Hands the IQ \a element with its \a e2eeMetadata to the client's extensions; see
    LoquoClient::injectIq(). Only while registered.
*/
void LoquoClientExtension::injectIq(const QDomElement &element, const std::optional<LoquoE2eeMetadata> &e2eeMetadata)
{
    m_client->injectIq(element, e2eeMetadata);
}

/*!
    Hands \a message to the client's message handlers; see LoquoClient::injectMessage(). Only while
    registered.
*/
void LoquoClientExtension::injectMessage(LoquoMessage &&message)
{
    m_client->injectMessage(std::move(message));
}
