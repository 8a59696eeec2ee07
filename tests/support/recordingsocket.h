// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef RECORDINGSOCKET_H
#define RECORDINGSOCKET_H

#include "loquoxmppsocket_p.h"
#include "xmltesting.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace LoquoTest {

// A send interface that keeps what an exchange writes instead of sending it.
class RecordingSocket : public Loquo::Private::SendDataInterface
{
public:
    bool sendData(const QByteArray &data) override
    {
        sent << data;
        return writable;
    }
    // The last element written, as DOM.
    QDomElement last() const { return xmlToDom(QString::fromUtf8(sent.constLast())); }

    // Everything written, as text.
    QStringList sentText() const
    {
        QStringList texts;
        for (const QByteArray &data : sent)
            texts << QString::fromUtf8(data);
        return texts;
    }

    QList<QByteArray> sent;
    // What sendData answers: false plays a socket that cannot write.
    bool writable = true;
};

} // namespace LoquoTest

#endif // RECORDINGSOCKET_H
