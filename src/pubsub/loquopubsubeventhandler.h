// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOPUBSUBEVENTHANDLER_H
#define LOQUOPUBSUBEVENTHANDLER_H

#include <loquo_export.h>

#include "loquoextension.h"

class QDomElement;
class QString;

// Side interface of client extensions that take publish-subscribe events.
class LOQUO_EXPORT LoquoPubSubEventHandler : public LoquoExtension
{
public:
    // True when the event of the node on the service was handled.
    virtual bool handlePubSubEvent(const QDomElement &element, const QString &pubSubService, const QString &nodeName) = 0;

protected:
    ~LoquoPubSubEventHandler() = default;
};

#endif // LOQUOPUBSUBEVENTHANDLER_H
