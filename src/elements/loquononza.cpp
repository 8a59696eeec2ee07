// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquononza.h"

/*!
    \class LoquoNonza
    \brief The interface of every element that travels on an XMPP stream as a whole top-level
    element: the stanzas, the stream features and the STARTTLS packet.
*/

LoquoNonza::~LoquoNonza() = default;

/*!
    Returns whether the element is an IQ, message or presence stanza. Only stanzas are counted by
    stream management. The default is false.
*/
bool LoquoNonza::isXmppStanza() const
{
    return false;
}
