// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquoserverplugin.h"

/*!
    \class LoquoServerPlugin
    \brief Base of a static Qt plugin that creates server extensions.

    A server creates the extensions of every key of every statically linked LoquoServerPlugin
    the first time it listens, handles a stanza or is asked for its extensions.
*/

LoquoServerPlugin::LoquoServerPlugin(QObject *parent)
    : QObject(parent)
{
}

LoquoServerPlugin::~LoquoServerPlugin() = default;
