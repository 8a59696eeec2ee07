// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef RECORDINGSOCKET_H
#define RECORDINGSOCKET_H

#include "loquoxmppsocket_p.h"
#include "xmltesting.h"

#include <QtCore/QList>

namespace LoquoTest {

// A send interface that keeps what an exchange writes instead of sending it.
class RecordingSocket : public Loquo::Private::SendDataInterface
{
public:
    bool sendData(const QByteArray &data) override
    {
        sent << data;
        return true;
    }
    // The last element written, as DOM.
    QDomElement last() const { return xmlToDom(QString::fromUtf8(sent.constLast())); }

    QList<QByteArray> sent;
};

} // namespace LoquoTest

#endif // RECORDINGSOCKET_H
