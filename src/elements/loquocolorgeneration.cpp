// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquocolorgeneration.h"

#include "loquocolorgeneration_p.h"
#include "loquohsluv.h"

#include <QtCore/QCryptographicHash>

/*!
    \class LoquoColorGeneration
    \brief Gives every text (a JID, a nickname, a group name) the same colour on every device, as
    XEP-0392 describes.

    No correction for colour vision deficiencies is applied: the colour depends on the text alone.
*/

/*!
    \struct LoquoColorGeneration::Rgb
    \brief An sRGB colour with 8 bits per channel.
*/

/*!
    Returns the colour of \a text: its hue angle at HSLuv saturation 100 and lightness 50.
*/
LoquoColorGeneration::Rgb LoquoColorGeneration::generateRgb(QStringView text)
{
    double red = 0;
    double green = 0;
    double blue = 0;
    hsluv2rgb(Loquo::Private::generateColorAngle(text), 100, 50, &red, &green, &blue);
    // Truncated, not rounded: a channel reaches 255 only at exactly 1.
    return {quint8(red * 255), quint8(green * 255), quint8(blue * 255)};
}

namespace Loquo::Private {

double generateColorAngle(QStringView text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    // The first two digest bytes as a little-endian 16-bit number, scaled to a full turn.
    const auto value = quint16(quint8(digest[0]) | (quint8(digest[1]) << 8));
    return double(value) / 65536.0 * 360.0;
}

} // namespace Loquo::Private
