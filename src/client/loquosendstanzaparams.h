// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSENDSTANZAPARAMS_H
#define LOQUOSENDSTANZAPARAMS_H

#include <loquo_export.h>

#include "loquoglobal.h"

#include <QtCore/QList>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

#include <optional>

// Holds the encryption recipients and accepted trust levels for one send as an implicitly shared
// value: copies share one private object until a setter writes to it.
class LoquoSendStanzaParamsPrivate;

class LOQUO_EXPORT LoquoSendStanzaParams
{
public:
    LoquoSendStanzaParams();
    LoquoSendStanzaParams(const LoquoSendStanzaParams &other);
    LoquoSendStanzaParams(LoquoSendStanzaParams &&other) noexcept;
    LoquoSendStanzaParams &operator=(const LoquoSendStanzaParams &other);
    LoquoSendStanzaParams &operator=(LoquoSendStanzaParams &&other) noexcept;
    ~LoquoSendStanzaParams();

    void swap(LoquoSendStanzaParams &other) noexcept { d.swap(other.d); }

    QList<QString> encryptionJids() const;
    void setEncryptionJids(QList<QString> encryptionJids);

    std::optional<QFlags<Loquo::TrustLevel>> acceptedTrustLevels() const;
    void setAcceptedTrustLevels(std::optional<QFlags<Loquo::TrustLevel>> trustLevels);

private:
    // The private class is incomplete here, so the special members are only declared above and
    // defaulted in the source file.
    QSharedDataPointer<LoquoSendStanzaParamsPrivate> d;
};

// Lets Qt containers relocate the type in memory and relies on the member swap().
Q_DECLARE_SHARED(LoquoSendStanzaParams)
Q_DECLARE_METATYPE(LoquoSendStanzaParams)

#endif // LOQUOSENDSTANZAPARAMS_H
