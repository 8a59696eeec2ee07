// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOCOLORGENERATION_H
#define LOQUOCOLORGENERATION_H

#include <loquo_export.h>

#include <QtCore/QStringView>

// Maps a text to an sRGB colour through one static function; the deleted constructor rules out
// creating objects.
class LOQUO_EXPORT LoquoColorGeneration
{
public:
    struct Rgb
    {
        quint8 red;
        quint8 green;
        quint8 blue;
    };

    static Rgb generateRgb(QStringView text);

    LoquoColorGeneration() = delete;
};

#endif // LOQUOCOLORGENERATION_H
