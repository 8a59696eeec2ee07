// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquosendstanzaparams.h"

class LoquoSendStanzaParamsPrivate : public QSharedData
{
public:
    QList<QString> encryptionJids;
    // 0 means not set, so an empty set reads back as not set.
    int acceptedTrustLevels = 0;
};

/*!
    \class LoquoSendStanzaParams

    Options for sending one stanza end to end encrypted, read only by the encryption extension
    (LoquoClient::sendSensitive()): the JIDs to encrypt for and the trust levels of the keys it may
    encrypt for. The client passes them on unchanged.
*/

/*!
    Constructs parameters without encryption JIDs or trust levels: the encryption extension then
    chooses the recipients and applies its own accepted levels.
*/
LoquoSendStanzaParams::LoquoSendStanzaParams()
    : d(new LoquoSendStanzaParamsPrivate)
{
}

LoquoSendStanzaParams::LoquoSendStanzaParams(const LoquoSendStanzaParams &) = default;
LoquoSendStanzaParams::LoquoSendStanzaParams(LoquoSendStanzaParams &&) noexcept = default;
LoquoSendStanzaParams &LoquoSendStanzaParams::operator=(const LoquoSendStanzaParams &) = default;
LoquoSendStanzaParams &LoquoSendStanzaParams::operator=(LoquoSendStanzaParams &&) noexcept = default;
LoquoSendStanzaParams::~LoquoSendStanzaParams() = default;

/*!
    Returns the JIDs to encrypt for; empty lets the encryption extension choose.
*/
QList<QString> LoquoSendStanzaParams::encryptionJids() const
{
    return d->encryptionJids;
}

/*!
    Sets the JIDs to encrypt for to \a encryptionJids.
*/
void LoquoSendStanzaParams::setEncryptionJids(QList<QString> encryptionJids)
{
    d->encryptionJids = std::move(encryptionJids);
}

/*!
    Returns the trust levels of the keys the encryption extension may encrypt for, or nothing when
    its own accepted levels apply.
*/
std::optional<QFlags<Loquo::TrustLevel>> LoquoSendStanzaParams::acceptedTrustLevels() const
{
    if (d->acceptedTrustLevels == 0)
        return std::nullopt;
    return QFlags<Loquo::TrustLevel>::fromInt(d->acceptedTrustLevels);
}

/*!
    Sets the accepted trust levels to \a trustLevels. An empty set means not set.
*/
void LoquoSendStanzaParams::setAcceptedTrustLevels(std::optional<QFlags<Loquo::TrustLevel>> trustLevels)
{
    d->acceptedTrustLevels = trustLevels ? trustLevels->toInt() : 0;
}
