// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOSTREAMFEATURES_H
#define LOQUOSTREAMFEATURES_H

#include <loquo_export.h>

#include "loquononza.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

#include <optional>

// Holds the features a server offers on a stream as a value that is cheap to copy. parse() fills
// it from a received DOM element and toXml() writes it back, with getters and setters for the
// single entries. The entries live in the shared private class behind d, which is detached before
// a write, so a change does not show in other copies.
class LoquoStreamFeaturesPrivate;

namespace Loquo::Private::Sasl2 {
struct StreamFeature;
}

class LOQUO_EXPORT LoquoStreamFeatures : public LoquoNonza
{
    Q_GADGET
public:
    // An absent element reads as NotOffered, a present one as Offered, or as Required if it has a
    // "required" child.
    enum Mode {
        NotOffered = 0,
        Offered = 1,
        Required = 2,
    };
    Q_ENUM(Mode)

    LoquoStreamFeatures();
    // Defaulted in the .cpp file, because copying and destroying d needs the complete private
    // class.
    LoquoStreamFeatures(const LoquoStreamFeatures &other);
    LoquoStreamFeatures(LoquoStreamFeatures &&other) noexcept;
    ~LoquoStreamFeatures() override;

    LoquoStreamFeatures &operator=(const LoquoStreamFeatures &other);
    LoquoStreamFeatures &operator=(LoquoStreamFeatures &&other) noexcept;

    void swap(LoquoStreamFeatures &other) noexcept { d.swap(other.d); }

    Mode bindMode() const;
    void setBindMode(Mode mode);

    Mode sessionMode() const;
    void setSessionMode(Mode mode);

    Mode nonSaslAuthMode() const;
    void setNonSaslAuthMode(Mode mode);

    Mode tlsMode() const;
    void setTlsMode(Mode mode);

    Mode streamManagementMode() const;
    void setStreamManagementMode(Mode mode);

    Mode clientStateIndicationMode() const;
    void setClientStateIndicationMode(Mode mode);

    Mode registerMode() const;
    void setRegisterMode(const Mode &mode);

    bool preApprovedSubscriptionsSupported() const;
    void setPreApprovedSubscriptionsSupported(bool supported);

    bool rosterVersioningSupported() const;
    void setRosterVersioningSupported(bool supported);

    QList<QString> authMechanisms() const;
    void setAuthMechanisms(const QList<QString> &mechanisms);

    QList<QString> compressionMethods() const;
    void setCompressionMethods(const QList<QString> &methods);

    // Refers into the shared data, so take a copy if the value must outlast a change to this
    // object or its end.
    const std::optional<Loquo::Private::Sasl2::StreamFeature> &sasl2Feature() const;
    void setSasl2Feature(const std::optional<Loquo::Private::Sasl2::StreamFeature> &feature);

    static bool isStreamFeatures(const QDomElement &element);

    void parse(const QDomElement &element) override;
    void toXml(QXmlStreamWriter *writer) const override;

private:
    QSharedDataPointer<LoquoStreamFeaturesPrivate> d;
};

#endif // LOQUOSTREAMFEATURES_H
