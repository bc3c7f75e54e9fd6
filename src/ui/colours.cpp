// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/colours.h"

#include <algorithm>
#include <cmath>

namespace tidewell {

namespace {

double luminance(const QColor& colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double share)
{
    const auto channel = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

} // namespace

double Colours::contrast(const QColor& first, const QColor& second)
{
    const double one = luminance(first);
    const double other = luminance(second);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// Mixed towards white or black, whichever stands further from the background: one of the two always reads, and the
// least share of it that does keeps the most of the colour.
QColor Colours::readableOn(const QColor& wanted, const QColor& background)
{
    const QColor rgb = wanted.toRgb();
    if (contrast(rgb, background) >= readableContrast)
        return rgb;
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    const QColor towards = contrast(white, background) >= contrast(black, background) ? white : black;
    double enough = 1.0;
    double tooLittle = 0.0;
    for (int step = 0; step < 12; ++step) {
        const double share = (enough + tooLittle) / 2;
        if (contrast(mixed(rgb, towards, share), background) >= readableContrast)
            enough = share;
        else
            tooLittle = share;
    }
    return mixed(rgb, towards, enough);
}

} // namespace tidewell
