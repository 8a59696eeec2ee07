// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSERVERPLUGIN_H
#define LOQUOSERVERPLUGIN_H

#include <loquo_export.h>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

class LoquoServerExtension;

class LOQUO_EXPORT LoquoServerPluginInterface
{
public:
    virtual ~LoquoServerPluginInterface() = default;

    // A new extension for key, owned by the caller; null for a key the plugin does not know.
    virtual LoquoServerExtension *createExtension(const QString &key) = 0;
    virtual QStringList extensionKeys() const = 0;
};

#define LoquoServerPluginInterface_iid "org.loquo.LoquoServerPluginInterface/1.0"
Q_DECLARE_INTERFACE(LoquoServerPluginInterface, LoquoServerPluginInterface_iid)

class LOQUO_EXPORT LoquoServerPlugin : public QObject, public LoquoServerPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(LoquoServerPluginInterface)
public:
    explicit LoquoServerPlugin(QObject *parent = nullptr);
    ~LoquoServerPlugin() override;
};

#endif // LOQUOSERVERPLUGIN_H
