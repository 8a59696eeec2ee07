// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOFILESHARE_P_H
#define LOQUOFILESHARE_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquofileshare.h"

#include <QtCore/QStringView>

#include <array>

namespace Loquo::Private {

// Cipher URIs, indexed by Loquo::Cipher.
inline constexpr std::array<QStringView, 3> cipherUris = {
    u"urn:xmpp:ciphers:aes-128-gcm-nopadding:0",
    u"urn:xmpp:ciphers:aes-256-gcm-nopadding:0",
    u"urn:xmpp:ciphers:aes-256-cbc-pkcs7:0",
};

// The sources held by a "sources" element; malformed ones are left out.
struct LOQUO_AUTOTEST_EXPORT FileSources {
    QList<LoquoHttpFileSource> httpSources;
    QList<LoquoEncryptedFileSource> encryptedSources;

    static FileSources fromSourcesDom(const QDomElement &element);
    void innerToXml(QXmlStreamWriter *writer) const;
};

} // namespace Loquo::Private

#endif // LOQUOFILESHARE_P_H
