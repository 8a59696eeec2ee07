// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSERVEREXTENSION_H
#define LOQUOSERVEREXTENSION_H

#include <loquo_export.h>

#include "loquologgable.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

// Gives server add-ons their hooks: a subclass overrides what it needs, and the base versions
// contribute nothing, let stanzas pass and report a successful start. LoquoServer is a friend so
// that it can call the private setServer().
class QDomElement;
class LoquoServer;
class LoquoServerExtensionPrivate;

class LOQUO_EXPORT LoquoServerExtension : public LoquoLoggable
{
    Q_OBJECT
public:
    LoquoServerExtension();
    ~LoquoServerExtension() override;

    virtual QString extensionName() const;
    virtual int extensionPriority() const;
    virtual QStringList discoveryFeatures() const;
    virtual QStringList discoveryItems() const;
    virtual bool handleStanza(const QDomElement &stanza);
    virtual QSet<QString> presenceSubscribers(const QString &jid);
    virtual QSet<QString> presenceSubscriptions(const QString &jid);

    virtual bool start();
    virtual void stop();

    // Backed by a QPointer, so it turns null again once the server is destroyed; check it before
    // use during shutdown.
    LoquoServer *server() const;

private:
    void setServer(LoquoServer *server);
    friend class LoquoServer;

    Q_DISABLE_COPY_MOVE(LoquoServerExtension)
    const std::unique_ptr<LoquoServerExtensionPrivate> d;
};

#endif // LOQUOSERVEREXTENSION_H
