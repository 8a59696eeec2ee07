// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoserverextension.h"

#include <QtCore/QMetaClassInfo>
#include <QtCore/QPointer>
#include <QtXml/QDomElement>

#include "loquoserver.h"

class LoquoServerExtensionPrivate
{
public:
    QPointer<LoquoServer> server;
};

/*!
    \class LoquoServerExtension
    \brief Base of the server's extensions, which see every stanza before it is routed.

    Extensions are offered stanzas in descending extensionPriority(); the first whose
    handleStanza() returns true takes the stanza. Name an extension with the class information
    entry "ExtensionName".
*/

LoquoServerExtension::LoquoServerExtension()
    : LoquoLoggable(nullptr),
      d(std::make_unique<LoquoServerExtensionPrivate>())
{
}

LoquoServerExtension::~LoquoServerExtension() = default;

/*!
    The value of the class information entry "ExtensionName" of the extension's class or of one
    of its bases; empty when none declares it.
*/
QString LoquoServerExtension::extensionName() const
{
    const QMetaObject *meta = metaObject();
    const int index = meta->indexOfClassInfo("ExtensionName");
    if (index < 0)
        return {};
    return QString::fromLatin1(meta->classInfo(index).value());
}

/*!
    A higher priority is offered stanzas earlier; 0 by default.
*/
int LoquoServerExtension::extensionPriority() const
{
    return 0;
}

QStringList LoquoServerExtension::discoveryFeatures() const
{
    return {};
}

QStringList LoquoServerExtension::discoveryItems() const
{
    return {};
}

/*!
    Returns true when the extension takes \a stanza; nothing else sees it then.
*/
bool LoquoServerExtension::handleStanza(const QDomElement &)
{
    return false;
}

QSet<QString> LoquoServerExtension::presenceSubscribers(const QString &)
{
    return {};
}

QSet<QString> LoquoServerExtension::presenceSubscriptions(const QString &)
{
    return {};
}

/*!
    Called when the server first listens; returning false is logged and changes nothing else.
*/
bool LoquoServerExtension::start()
{
    return true;
}

/*!
    Called when the server closes, in reverse priority order.
*/
void LoquoServerExtension::stop()
{
}

/*!
    The server the extension was added to; null before.
*/
LoquoServer *LoquoServerExtension::server() const
{
    return d->server;
}

void LoquoServerExtension::setServer(LoquoServer *server)
{
    d->server = server;
}
