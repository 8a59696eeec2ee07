// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include <loquopingiq.h>

#include <QtCore/QXmlStreamWriter>

int main()
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    LoquoPingIq().toXml(&writer);
    return bytes.contains("urn:xmpp:ping") ? 0 : 1;
}
