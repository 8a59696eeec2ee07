// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOMESSAGEHANDLER_H
#define LOQUOMESSAGEHANDLER_H

#include <loquo_export.h>

#include "loquoextension.h"

class LoquoMessage;

class LOQUO_EXPORT LoquoMessageHandler : public LoquoExtension
{
public:
    virtual bool handleMessage(const LoquoMessage &message) = 0;

protected:
    ~LoquoMessageHandler() = default;
};

#endif // LOQUOMESSAGEHANDLER_H
