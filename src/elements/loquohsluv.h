// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#ifndef LOQUOHSLUV_H
#define LOQUOHSLUV_H

#include <loquo_export.h>

// Conversions between sRGB and the HSLuv and HPLuv colour spaces, callable from C.
// Hue in degrees (0 to 360), saturation and lightness from 0 to 100, sRGB channels from 0 to 1.

#ifdef __cplusplus
extern "C" {
#endif

LOQUO_EXPORT void hsluv2rgb(double h, double s, double l, double *pr, double *pg, double *pb);
LOQUO_EXPORT void hpluv2rgb(double h, double s, double l, double *pr, double *pg, double *pb);
LOQUO_EXPORT void rgb2hsluv(double r, double g, double b, double *ph, double *ps, double *pl);
// The HPLuv saturation of a colour outside the pastel range exceeds 100.
LOQUO_EXPORT void rgb2hpluv(double r, double g, double b, double *ph, double *ps, double *pl);

#ifdef __cplusplus
}
#endif

#endif // LOQUOHSLUV_H
