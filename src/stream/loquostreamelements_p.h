// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSTREAMELEMENTS_P_H
#define LOQUOSTREAMELEMENTS_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Loquo API. It exists purely as an implementation detail and may
// change from version to version without notice.
//

#include "loquoerror.h"
#include "loquoglobal.h"

#include <QtCore/QString>

#include <optional>
#include <variant>

class QDomElement;
class QXmlStreamWriter;

namespace Loquo::Private {

// The opening stream header an initiating entity sends.
struct LOQUO_AUTOTEST_EXPORT StreamOpen {
    void toXml(QXmlStreamWriter *writer) const;

    QString to;
    QString from; // empty: no "from" attribute
    QStringView xmlns; // a string with static lifetime, such as "jabber:client"
};

struct LOQUO_AUTOTEST_EXPORT StarttlsRequest {
    static std::optional<StarttlsRequest> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;
};

struct LOQUO_AUTOTEST_EXPORT StarttlsProceed {
    static std::optional<StarttlsProceed> fromDom(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;
};

struct LOQUO_AUTOTEST_EXPORT CsiActive {
    void toXml(QXmlStreamWriter *writer) const;
};

struct LOQUO_AUTOTEST_EXPORT CsiInactive {
    void toXml(QXmlStreamWriter *writer) const;
};

// A stream error received from the peer.
struct LOQUO_AUTOTEST_EXPORT StreamErrorElement {
    struct SeeOtherHost {
        QString host;
        quint16 port;
    };
    using Condition = std::variant<Loquo::StreamError, SeeOtherHost>;

    static QString streamErrorToString(Loquo::StreamError condition);
    static std::variant<StreamErrorElement, LoquoError> fromDom(const QDomElement &element);

    Condition condition;
    QString text;
};

} // namespace Loquo::Private

#endif // LOQUOSTREAMELEMENTS_P_H
