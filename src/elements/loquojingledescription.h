// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOJINGLEDESCRIPTION_H
#define LOQUOJINGLEDESCRIPTION_H

#include <loquo_export.h>

#include "loquojinglepayloadtype.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

// Describes the media side of a Jingle content as an implicitly shared value, which is read from
// and written to a "description" element. The type is the namespace of that element, and the
// methods that change the payload types set it as well, so a setType() meant to last has to come
// after them.
class QDomElement;
class QXmlStreamWriter;
class LoquoJingleDescriptionPrivate;

class LOQUO_EXPORT LoquoJingleDescription
{
public:
    LoquoJingleDescription();
    LoquoJingleDescription(const LoquoJingleDescription &other);
    LoquoJingleDescription(LoquoJingleDescription &&other) noexcept;
    LoquoJingleDescription &operator=(const LoquoJingleDescription &other);
    LoquoJingleDescription &operator=(LoquoJingleDescription &&other) noexcept;
    ~LoquoJingleDescription();

    void swap(LoquoJingleDescription &other) noexcept { d.swap(other.d); }

    QString media() const;
    void setMedia(const QString &media);

    quint32 ssrc() const;
    void setSsrc(quint32 ssrc);

    QString type() const;
    void setType(const QString &type);

    // The reference points into the shared data; copy the list before changing or destroying the
    // description.
    const QList<LoquoJinglePayloadType> &payloadTypes() const;
    void addPayloadType(const LoquoJinglePayloadType &payloadType);
    void setPayloadTypes(const QList<LoquoJinglePayloadType> &payloadTypes);

    // Appends to the payload types already held, so start from a new object.
    void parse(const QDomElement &element);
    void toXml(QXmlStreamWriter *writer) const;

private:
    QSharedDataPointer<LoquoJingleDescriptionPrivate> d;
};

Q_DECLARE_SHARED(LoquoJingleDescription)
Q_DECLARE_METATYPE(LoquoJingleDescription)

#endif // LOQUOJINGLEDESCRIPTION_H
