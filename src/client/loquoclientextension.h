// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCLIENTEXTENSION_H
#define LOQUOCLIENTEXTENSION_H

#include <loquo_export.h>

#include "loquologgable.h"
#include "loquostanza.h"

#include <QtCore/QStringList>

#include <optional>

// Base for the parts that plug into a client: subclasses override virtual hooks to report features
// and handle stanzas, and LoquoClient, as a friend, can call the protected ones.
class QDomElement;
class LoquoClient;
class LoquoMessage;

class LOQUO_EXPORT LoquoClientExtension : public LoquoLoggable
{
    Q_OBJECT

public:
    LoquoClientExtension();
    ~LoquoClientExtension() override;

    virtual QStringList discoveryFeatures() const;

    virtual bool handleStanza(const QDomElement &element);
    // A subclass that overrides one of the two overloads hides the other for calls made through
    // its own type.
    virtual bool handleStanza(const QDomElement &element, const std::optional<LoquoE2eeMetadata> &e2eeMetadata);

protected:
    virtual void setClient(LoquoClient *client);
    virtual void onRegistered(LoquoClient *client);
    virtual void onUnregistered(LoquoClient *client);

    LoquoClient *client() const;

    void injectIq(const QDomElement &element, const std::optional<LoquoE2eeMetadata> &e2eeMetadata);
    // Binds to an rvalue, so pass a named message with std::move and do not rely on its content
    // afterwards.
    void injectMessage(LoquoMessage &&message);

private:
    friend class LoquoClient;

    // Not owned: the client owns its extensions.
    LoquoClient *m_client = nullptr;
};

#endif // LOQUOCLIENTEXTENSION_H
