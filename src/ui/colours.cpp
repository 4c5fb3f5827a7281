/*
 * Measures contrast as WCAG does and moves a colour towards black or white until it can be read on
 * its ground. standingOut tests each blend with contrastRatio, which sets the lighter luminance
 * over the darker, so the order of its two arguments does not matter.
 */
#include "colours.h"

#include <algorithm>
#include <cmath>

namespace lantira::Colours {

namespace {

double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor blend(const QColor &from, const QColor &to, int step, int steps)
{
    // Integer division drops the fraction, so a step may leave a channel unchanged: from 139 to 0,
    // step 1 gives 139 and step 2 gives 138.
    const auto mix = [&](int a, int b) { return a + (b - a) * step / steps; };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

} // namespace

double relativeLuminance(const QColor &colour)
{
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor standingOut(const QColor &colour, const QColor &ground, double ratio)
{
    if (contrastRatio(colour, ground) >= ratio)
        return colour;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const QColor end = contrastRatio(black, ground) >= contrastRatio(white, ground) ? black : white;
    // In whole steps of the 8-bit channels, so the colour drawn is the colour measured.
    constexpr int Steps = 255;
    for (int step = 1; step < Steps; ++step) {
        const QColor moved = blend(colour.toRgb(), end, step, Steps);
        if (contrastRatio(moved, ground) >= ratio)
            return moved;
    }
    // No blend had the ratio; black or white is returned even if it too falls short.
    return end;
}

} // namespace lantira::Colours
