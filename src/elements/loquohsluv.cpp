// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquohsluv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

// HSLuv: CIE LCh(uv) with the chroma given as a percentage of the largest chroma that stays
// inside the sRGB gamut (for HPLuv: inside it for every hue at that lightness).

namespace {

using Triple = std::array<double, 3>;

// CIE XYZ to linear sRGB, and back (sRGB primaries, D65 white).
constexpr std::array<Triple, 3> xyzToRgb = {{
    {3.240969941904521, -1.537383177570093, -0.498610760293},
    {-0.96924363628087, 1.87596750150772, 0.041555057407175},
    {0.055630079696993, -0.20397695888897, 1.056971514242878},
}};
constexpr std::array<Triple, 3> rgbToXyz = {{
    {0.41239079926595, 0.35758433938387, 0.18048078840183},
    {0.21263900587151, 0.71516867876775, 0.072192315360733},
    {0.019330818715591, 0.11919477979462, 0.95053215224966},
}};

// The reference white's u' and v', and the constants of the CIE lightness curve.
constexpr double refU = 0.19783000664283;
constexpr double refV = 0.46831999493879;
constexpr double kappa = 903.2962962;
constexpr double epsilon = 0.0088564516;

constexpr double maxLightness = 99.9999999;
constexpr double minimum = 1e-8;

struct Line
{
    double slope;
    double intercept;
};

// The six lines (each channel at 0 and at 1) that bound the gamut in the u*v* plane at a lightness.
std::array<Line, 6> gamutBounds(double l)
{
    const double sub1 = std::pow(l + 16, 3) / 1560896;
    const double sub2 = sub1 > epsilon ? sub1 : l / kappa;
    std::array<Line, 6> bounds {};
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const auto [m1, m2, m3] = xyzToRgb[channel];
        for (int t = 0; t < 2; ++t) {
            const double top1 = (284517 * m1 - 94839 * m3) * sub2;
            const double top2 = (838422 * m3 + 769860 * m2 + 731718 * m1) * l * sub2 - 769860 * t * l;
            const double bottom = (632260 * m3 - 126452 * m2) * sub2 + 126452 * t;
            bounds[channel * 2 + std::size_t(t)] = {top1 / bottom, top2 / bottom};
        }
    }
    return bounds;
}

double maxChromaForHue(double l, double h)
{
    const double hueRadians = h / 360 * 2 * std::numbers::pi;
    double result = std::numeric_limits<double>::max();
    for (const Line &line : gamutBounds(l)) {
        // Length of the ray from the origin at the hue's angle until it meets the line.
        const double length = line.intercept / (std::sin(hueRadians) - line.slope * std::cos(hueRadians));
        if (length >= 0)
            result = std::min(result, length);
    }
    return result;
}

double maxChromaForAnyHue(double l)
{
    double result = std::numeric_limits<double>::max();
    for (const Line &line : gamutBounds(l))
        result = std::min(result, std::abs(line.intercept) / std::sqrt(line.slope * line.slope + 1));
    return result;
}

double fromLinear(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

double toLinear(double c)
{
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

double dot(const Triple &a, const Triple &b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Triple lchToRgb(double l, double c, double h)
{
    // LCh to L*u*v*.
    const double hueRadians = h / 360 * 2 * std::numbers::pi;
    const double u = std::cos(hueRadians) * c;
    const double v = std::sin(hueRadians) * c;

    // L*u*v* to XYZ; the white point's Y is 1.
    Triple xyz {0, 0, 0};
    if (l > minimum) {
        const double varU = u / (13 * l) + refU;
        const double varV = v / (13 * l) + refV;
        const double y = l <= 8 ? l / kappa : std::pow((l + 16) / 116, 3);
        const double x = -(9 * y * varU) / ((varU - 4) * varV - varU * varV);
        const double z = (9 * y - 15 * varV * y - varV * x) / (3 * varV);
        xyz = {x, y, z};
    }

    Triple rgb;
    for (std::size_t i = 0; i < 3; ++i)
        rgb[i] = std::clamp(fromLinear(dot(xyzToRgb[i], xyz)), 0.0, 1.0);
    return rgb;
}

// L, C, H of an sRGB colour.
Triple rgbToLch(double r, double g, double b)
{
    const Triple linear {toLinear(r), toLinear(g), toLinear(b)};
    const double x = dot(rgbToXyz[0], linear);
    const double y = dot(rgbToXyz[1], linear);
    const double z = dot(rgbToXyz[2], linear);

    // XYZ to L*u*v*.
    const double l = y <= epsilon ? y * kappa : 116 * std::cbrt(y) - 16;
    double u = 0;
    double v = 0;
    if (l != 0) {
        const double divisor = x + 15 * y + 3 * z;
        u = 13 * l * (4 * x / divisor - refU);
        v = 13 * l * (9 * y / divisor - refV);
    }

    // L*u*v* to LCh.
    const double c = std::sqrt(u * u + v * v);
    double h = 0;
    if (c >= minimum) {
        h = std::atan2(v, u) * 180 / std::numbers::pi;
        if (h < 0)
            h += 360;
    }
    return {l, c, h};
}

bool isAchromaticLightness(double l)
{
    return l > maxLightness || l < minimum;
}

void writeRgb(const Triple &rgb, double *pr, double *pg, double *pb)
{
    *pr = rgb[0];
    *pg = rgb[1];
    *pb = rgb[2];
}

void writeHsl(double h, double s, double l, double *ph, double *ps, double *pl)
{
    *ph = std::clamp(h, 0.0, 360.0);
    *ps = s;
    *pl = std::clamp(l, 0.0, 100.0);
}

} // namespace

extern "C" {

void hsluv2rgb(double h, double s, double l, double *pr, double *pg, double *pb)
{
    const double c = isAchromaticLightness(l) ? 0 : maxChromaForHue(l, h) / 100 * s;
    if (s < minimum)
        h = 0;
    writeRgb(lchToRgb(l, c, h), pr, pg, pb);
}

void hpluv2rgb(double h, double s, double l, double *pr, double *pg, double *pb)
{
    const double c = isAchromaticLightness(l) ? 0 : maxChromaForAnyHue(l) / 100 * s;
    if (s < minimum)
        h = 0;
    writeRgb(lchToRgb(l, c, h), pr, pg, pb);
}

void rgb2hsluv(double r, double g, double b, double *ph, double *ps, double *pl)
{
    const auto [l, c, h] = rgbToLch(r, g, b);
    const double s = isAchromaticLightness(l) ? 0 : c / maxChromaForHue(l, h) * 100;
    writeHsl(h, std::clamp(s, 0.0, 100.0), l, ph, ps, pl);
}

void rgb2hpluv(double r, double g, double b, double *ph, double *ps, double *pl)
{
    const auto [l, c, h] = rgbToLch(r, g, b);
    // Not clamped: colours outside the pastel range have a saturation above 100.
    const double s = isAchromaticLightness(l) ? 0 : c / maxChromaForAnyHue(l) * 100;
    writeHsl(h, s, l, ph, ps, pl);
}

} // extern "C"
