// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosessioniq.h"

#include "loquonamespaces_p.h"
#include "loquoutils_p.h"

/*!
    \class LoquoSessionIq
    \brief The session establishment IQ of RFC 3921: an empty "session" payload. A session request
    is an IQ of type set; the type is the creator's to choose.
*/

/*!
    Returns whether the first child element of the iq element is "session" in
    "urn:ietf:params:xml:ns:xmpp-session".
*/
bool LoquoSessionIq::isSessionIq(const QDomElement &element)
{
    return Loquo::Private::isIqType(element, u"session", Loquo::Private::nsSession);
}

void LoquoSessionIq::toXmlElementFromChild(QXmlStreamWriter *writer) const
{
    Loquo::Private::writeEmptyElement(writer, u"session", Loquo::Private::nsSession);
}
