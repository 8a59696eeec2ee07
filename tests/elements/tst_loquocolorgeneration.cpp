// Copyright (C) 2026 The Loquo developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "loquocolorgeneration.h"

#include "loquocolorgeneration_p.h"
#include "loquohsluv.h"

#include <QtTest/QTest>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;
using Loquo::Private::generateColorAngle;

namespace {

using Triple = std::array<double, 3>;

// Turns the converters' three out-parameters into one value that can be compared and printed. The
// parameter type is taken from hsluv2rgb, so another function with that signature fits as well,
// which is how hpluv2rgb goes through the same helper.
Triple toRgb(decltype(&hsluv2rgb) convert, double h, double s, double l)
{
    // Starts outside 0 to 1, so a channel that the converter left unwritten cannot pass for a
    // valid one.
    Triple rgb {-1, -1, -1};
    convert(h, s, l, &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

Triple fromRgb(decltype(&rgb2hsluv) convert, const Triple &rgb)
{
    // As in toRgb(), -1 matches no expected hue, saturation or lightness.
    Triple hsl {-1, -1, -1};
    convert(rgb[0], rgb[1], rgb[2], &hsl[0], &hsl[1], &hsl[2]);
    return hsl;
}

// Builds the message for QVERIFY2. Nine decimals are enough to show a miss of the tightest
// tolerance passed to isClose(), 1e-9.
QByteArray describe(const Triple &actual, const Triple &expected)
{
    return QString::asprintf("got (%.9f, %.9f, %.9f), expected (%.9f, %.9f, %.9f)", actual[0],
                             actual[1], actual[2], expected[0], expected[1], expected[2])
        .toLatin1();
}

// Compares each component on its own, with an absolute and inclusive tolerance. Hues get no
// wrap-around: 359.999999 and 0 count as far apart.
bool isClose(const Triple &a, const Triple &b, double tolerance)
{
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    }
    return true;
}

} // namespace

// Checks the path from a text to its colour angle and on to RGB, and the HSLuv and HPLuv
// conversions beneath it in both directions. Qt Test runs a slot once for each row that its _data
// twin adds. The free helpers above carry the colours, so that one comparison and one message
// format serve all three-channel checks.
class tst_LoquoColorGeneration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void angle_data();
    void angle();
    void rgb_data();
    void rgb();
    void noNormalisation();
    void hsluvToRgbEdges();
    void rgbToHsluv_data();
    void rgbToHsluv();
    void roundTrips_data();
    void roundTrips();
};

void tst_LoquoColorGeneration::angle_data()
{
    // QFETCH looks columns up by name and type while the test runs, so these must stay in step
    // with angle().
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("tolerance");

    // The test vectors of XEP-0392 (without colour vision deficiency correction), given there to
    // six decimals.
    QTest::newRow("Romeo") << u"Romeo"_s << 327.255249 << 1e-6;
    QTest::newRow("juliet@capulet.lit") << u"juliet@capulet.lit"_s << 209.410400 << 1e-6;
    // A single code point that QString stores as two surrogates. Encoding the halves separately
    // would change the hashed bytes and so the angle.
    QTest::newRow("cat-face-emoji") << u"\U0001F63A"_s << 331.199341 << 1e-6;
    // The largest angle possible: 65535 / 65536 * 360 = 359.994507, one step of about 0.0055 below
    // 360.
    QTest::newRow("council") << u"council"_s << 359.994507 << 1e-6;
    // SHA-1 "abc" starts with a9 99: 0x99a9 / 65536 * 360, exact in binary.
    QTest::newRow("abc") << u"abc"_s << 216.0845947265625 << 0.0;
    // SHA-1 of nothing starts with da 39: 0x39da / 65536 * 360.
    QTest::newRow("empty") << QString() << 81.353759765625 << 0.0;
}

void tst_LoquoColorGeneration::angle()
{
    QFETCH(QString, text);
    QFETCH(double, angle);
    QFETCH(double, tolerance);
    const double actual = generateColorAngle(text);
    // The comparison includes equality because the rows with tolerance 0.0 demand an exact match,
    // which a plain less-than could not pass.
    QVERIFY2(std::abs(actual - angle) <= tolerance,
             qPrintable(QString::asprintf("angle %.12f, expected %.12f", actual, angle)));
    // The range is half-open, as 360 would be the same hue as 0.
    QVERIFY(actual >= 0 && actual < 360);
}

void tst_LoquoColorGeneration::rgb_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue");

    // XEP-0392's colours of its test vectors, to three decimals.
    QTest::newRow("Romeo") << u"Romeo"_s << 0.865 << 0.000 << 0.686;
    QTest::newRow("juliet@capulet.lit") << u"juliet@capulet.lit"_s << 0.000 << 0.515 << 0.573;
    QTest::newRow("cat-face-emoji") << u"\U0001F63A"_s << 0.872 << 0.000 << 0.659;
    QTest::newRow("council") << u"council"_s << 0.918 << 0.000 << 0.394;
}

void tst_LoquoColorGeneration::rgb()
{
    QFETCH(QString, text);
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);

    // Saturation 100 and lightness 50 are fixed; only the hue depends on the text.
    const Triple channels = toRgb(hsluv2rgb, generateColorAngle(text), 100, 50);
    // Rounding to three decimals moves a value by at most 0.0005, so that is the tolerance.
    QVERIFY2(isClose(channels, {red, green, blue}, 0.0005), describe(channels, {red, green, blue}));

    // The 8-bit colour truncates each channel times 255.
    const auto color = LoquoColorGeneration::generateRgb(text);
    // For Romeo, red is 0.865 * 255 = 220.6, which becomes 220; rounding would give 221.
    QCOMPARE(color.red, quint8(channels[0] * 255));
    QCOMPARE(color.green, quint8(channels[1] * 255));
    QCOMPARE(color.blue, quint8(channels[2] * 255));
}

// The text is hashed as given, even for addresses that XMPP treats as equal regardless of case. A
// caller that wants one colour for both spellings has to normalise them first.
void tst_LoquoColorGeneration::noNormalisation()
{
    QVERIFY(generateColorAngle(u"Romeo") != generateColorAngle(u"romeo"));
    QVERIFY(generateColorAngle(u"juliet@capulet.lit") != generateColorAngle(u"Juliet@Capulet.lit"));
}

void tst_LoquoColorGeneration::hsluvToRgbEdges()
{
    for (double hue : {0.0, 90.0, 327.255249, 359.9}) {
        for (double saturation : {0.0, 50.0, 100.0}) {
            // Lightness 0 must give exact zeros whatever the saturation, while white may be off by
            // floating-point rounding.
            const Triple black = toRgb(hsluv2rgb, hue, saturation, 0);
            QVERIFY2(black == (Triple {0, 0, 0}), describe(black, {0, 0, 0}));
            const Triple white = toRgb(hsluv2rgb, hue, saturation, 100);
            QVERIFY2(isClose(white, {1, 1, 1}, 1e-9), describe(white, {1, 1, 1}));
        }
        // Without saturation the hue does not matter: a grey.
        const Triple grey = toRgb(hsluv2rgb, hue, 0, 50);
        // Compared exactly with hue 0: the hue has to drop out completely, not just nearly.
        const Triple reference = toRgb(hsluv2rgb, 0, 0, 50);
        QVERIFY2(grey == reference, describe(grey, reference));
        QVERIFY(std::abs(grey[0] - grey[1]) < 1e-9 && std::abs(grey[1] - grey[2]) < 1e-9);
    }

    // Channels stay within 0 to 1 even for a saturation beyond the gamut.
    for (auto convert : {hsluv2rgb, hpluv2rgb}) {
        // Steps of 15 give 24 hues, 0 to 345, for each of the two converters.
        for (double hue = 0; hue < 360; hue += 15) {
            const Triple rgb = toRgb(convert, hue, 400, 60);
            for (double channel : rgb)
                QVERIFY2(channel >= 0 && channel <= 1, describe(rgb, {}));
        }
    }
}

void tst_LoquoColorGeneration::rgbToHsluv_data()
{
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue");
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("saturation");
    QTest::addColumn<double>("lightness");

    // The sRGB primaries as published for HSLuv: fully saturated, at their own lightness.
    QTest::newRow("red") << 1.0 << 0.0 << 0.0 << 12.177051 << 100.0 << 53.237116;
    QTest::newRow("green") << 0.0 << 1.0 << 0.0 << 127.715013 << 100.0 << 87.735519;
    QTest::newRow("blue") << 0.0 << 0.0 << 1.0 << 265.874320 << 100.0 << 32.300873;
    // Black, white and grey have no hue, so hue and saturation are expected as plain 0 instead of
    // rounding noise.
    QTest::newRow("black") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("white") << 1.0 << 1.0 << 1.0 << 0.0 << 0.0 << 100.0;
    // Lightness is not 50 here because sRGB values are gamma-encoded: 0.5 is about 0.214 in linear
    // light.
    QTest::newRow("grey") << 0.5 << 0.5 << 0.5 << 0.0 << 0.0 << 53.388965;
}

void tst_LoquoColorGeneration::rgbToHsluv()
{
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);
    QFETCH(double, hue);
    QFETCH(double, saturation);
    QFETCH(double, lightness);

    const Triple hsluv = fromRgb(rgb2hsluv, {red, green, blue});
    QVERIFY2(isClose(hsluv, {hue, saturation, lightness}, 1e-5),
             describe(hsluv, {hue, saturation, lightness}));

    // HPLuv shares hue and lightness; its saturation is not clamped, so the primaries, which lie
    // outside the pastel circle, exceed 100.
    const Triple hpluv = fromRgb(rgb2hpluv, {red, green, blue});
    // The -1 in the expected part of the message marks the saturation, which this check leaves
    // out.
    QVERIFY2(std::abs(hpluv[0] - hue) < 1e-5 && std::abs(hpluv[2] - lightness) < 1e-5,
             describe(hpluv, {hue, -1, lightness}));
    if (saturation == 100)
        QVERIFY2(hpluv[1] > 100, describe(hpluv, {hue, -1, lightness}));
    else
        QVERIFY2(std::abs(hpluv[1]) < 1e-5, describe(hpluv, {hue, 0, lightness}));
}

void tst_LoquoColorGeneration::roundTrips_data()
{
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue");

    QTest::newRow("red") << 1.0 << 0.0 << 0.0;
    QTest::newRow("yellow") << 1.0 << 1.0 << 0.0;
    QTest::newRow("cyan") << 0.0 << 1.0 << 1.0;
    QTest::newRow("magenta") << 1.0 << 0.0 << 1.0;
    // All three channels lie below 0.04045, where the sRGB curve is a straight line instead of a
    // power function.
    QTest::newRow("dark-linear-segment") << 0.01 << 0.02 << 0.03;
    QTest::newRow("olive") << 0.5 << 0.5 << 0.0;
    QTest::newRow("pastel") << 0.8 << 0.7 << 0.75;
    QTest::newRow("grey") << 0.3 << 0.3 << 0.3;
    QTest::newRow("romeo") << 0.865 << 0.0 << 0.686;
}

void tst_LoquoColorGeneration::roundTrips()
{
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);
    const Triple rgb {red, green, blue};

    const Triple hsluv = fromRgb(rgb2hsluv, rgb);
    const Triple viaHsluv = toRgb(hsluv2rgb, hsluv[0], hsluv[1], hsluv[2]);
    // Far tighter than the 1e-5 used against published values, since no rounded decimals are
    // involved here.
    QVERIFY2(isClose(viaHsluv, rgb, 1e-9), describe(viaHsluv, rgb));

    // This way back relies on rgb2hpluv leaving saturations above 100 alone. Clamping them would
    // turn the saturated rows, such as red, into paler colours.
    const Triple hpluv = fromRgb(rgb2hpluv, rgb);
    const Triple viaHpluv = toRgb(hpluv2rgb, hpluv[0], hpluv[1], hpluv[2]);
    QVERIFY2(isClose(viaHpluv, rgb, 1e-9), describe(viaHpluv, rgb));
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_LoquoColorGeneration)
#include "tst_loquocolorgeneration.moc"
