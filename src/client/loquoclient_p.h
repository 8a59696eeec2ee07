// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCLIENT_P_H
#define LOQUOCLIENT_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquoclient.h"
#include "loquooutgoingclient.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <optional>

class QDomElement;
class LoquoE2eeExtension;
class LoquoLogger;
class LoquoMessage;

class LOQUO_AUTOTEST_EXPORT LoquoClientPrivate
{
public:
    explicit LoquoClientPrivate(LoquoClient *q);

    // The features every client supports, ahead of those of its extensions.
    static QStringList discoveryFeatures();

    void onErrorOccurred(const QString &text, const LoquoOutgoingClient::ConnectionError &details,
                         LoquoClient::Error oldError);
    // Milliseconds until the next reconnection attempt, growing with the attempts made.
    int getNextReconnectTime() const;
    bool sendPresence();

    LoquoPresence clientPresence;
    QList<LoquoClientExtension *> extensions;
    LoquoLogger *logger = nullptr;
    LoquoOutgoingClient *stream = nullptr;
    QList<Loquo::StreamError> ignoredStreamErrors;
    LoquoE2eeExtension *encryptionExtension = nullptr;
    bool receivedConflict = false;
    int reconnectionTries = 0;
    QTimer *reconnectionTimer = nullptr;

    LoquoClient *const q;
};

namespace Loquo::Private {

namespace StanzaPipeline {
// Offers the element to each extension in order, first with the metadata, then (only when there
// is none) through the element-only form; true when one took it.
LOQUO_AUTOTEST_EXPORT bool process(const QList<LoquoClientExtension *> &extensions, const QDomElement &element,
                                   const std::optional<LoquoE2eeMetadata> &e2eeMetadata);
} // namespace StanzaPipeline

namespace MessagePipeline {
// Offers the message to the extensions that are message handlers, in order; true when one took it.
LOQUO_AUTOTEST_EXPORT bool process(LoquoClient *client, const QList<LoquoClientExtension *> &extensions,
                                   LoquoMessage &&message);
// Parses a message element and offers it as above; false for any other element.
LOQUO_AUTOTEST_EXPORT bool process(LoquoClient *client, const QList<LoquoClientExtension *> &extensions,
                                   LoquoE2eeExtension *e2eeExtension, const QDomElement &element);
} // namespace MessagePipeline

} // namespace Loquo::Private

#endif // LOQUOCLIENT_P_H
