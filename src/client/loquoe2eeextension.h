// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOE2EEEXTENSION_H
#define LOQUOE2EEEXTENSION_H

#include <loquo_export.h>

#include "loquoerror.h"
#include "loquoextension.h"
#include "loquoiq.h"
#include "loquomessage.h"
#include "loquosendstanzaparams.h"
#include "loquotask.h"

#include <QtXml/QDomElement>

#include <memory>
#include <optional>
#include <variant>

// Interface for end-to-end encryption of messages and IQs. Encryption and decryption return a
// LoquoTask whose variant holds either the result or a LoquoError, and decryption can also report
// NotEncrypted. The isEncrypted() overloads answer at once, without a task.
class LOQUO_EXPORT LoquoE2eeExtension : public LoquoExtension
{
public:
    // The input carried no encryption: the caller uses it as it is.
    struct NotEncrypted {
    };

    using MessageEncryptResult = std::variant<std::unique_ptr<LoquoMessage>, LoquoError>;
    using MessageDecryptResult = std::variant<LoquoMessage, NotEncrypted, LoquoError>;
    using IqEncryptResult = std::variant<std::unique_ptr<LoquoIq>, LoquoError>;
    using IqDecryptResult = std::variant<QDomElement, NotEncrypted, LoquoError>;

    virtual LoquoTask<MessageEncryptResult> encryptMessage(LoquoMessage &&message,
                                                           const std::optional<LoquoSendStanzaParams> &params) = 0;
    // NotEncrypted is empty and does not hand the message back, so a caller that may still need it
    // has to keep a copy before moving it in.
    virtual LoquoTask<MessageDecryptResult> decryptMessage(LoquoMessage &&message) = 0;
    virtual LoquoTask<IqEncryptResult> encryptIq(LoquoIq &&iq, const std::optional<LoquoSendStanzaParams> &params) = 0;
    virtual LoquoTask<IqDecryptResult> decryptIq(const QDomElement &element) = 0;
    virtual bool isEncrypted(const QDomElement &element) = 0;
    virtual bool isEncrypted(const LoquoMessage &message) = 0;

protected:
    // Protected, so outside code holding a LoquoE2eeExtension pointer cannot delete the object
    // through it.
    ~LoquoE2eeExtension() = default;
};

#endif // LOQUOE2EEEXTENSION_H
