// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOEXTENSION_H
#define LOQUOEXTENSION_H

#include <loquo_export.h>

// Empty base of the side interfaces a client extension may implement besides
// LoquoClientExtension (LoquoMessageHandler, LoquoE2eeExtension, LoquoPubSubEventHandler). Nothing
// is ever deleted through it.
class LOQUO_EXPORT LoquoExtension
{
protected:
    ~LoquoExtension() = default;
};

#endif // LOQUOEXTENSION_H
