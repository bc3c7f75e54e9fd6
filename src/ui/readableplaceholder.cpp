// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/readableplaceholder.h"

#include "ui/colours.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace tidewell {

namespace {

// Below this a placeholder is not dim but gone; a placeholder may read more faintly than text.
constexpr double leastPlaceholderContrast = 3.0;
// How much of the text colour a made placeholder shows over the base.
constexpr float placeholderStrength = 0.6f;

// `colour` as it shows when drawn over `base`.
QColor over(const QColor& colour, const QColor& base)
{
    const float a = colour.alphaF();
    return QColor::fromRgbF(colour.redF() * a + base.redF() * (1 - a), colour.greenF() * a + base.greenF() * (1 - a),
        colour.blueF() * a + base.blueF() * (1 - a));
}

} // namespace

QPalette ReadablePlaceholder::mended(const QPalette& palette)
{
    QPalette result = palette;
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        const QColor base = palette.color(group, QPalette::Base);
        if (Colours::contrast(over(palette.color(group, QPalette::PlaceholderText), base), base)
            >= leastPlaceholderContrast)
            continue;
        QColor made = palette.color(group, QPalette::Text);
        made.setAlphaF(placeholderStrength);
        result.setColor(group, QPalette::PlaceholderText, made);
    }
    return result;
}

void ReadablePlaceholder::keep(QWidget* window)
{
    new ReadablePlaceholder(window);
}

ReadablePlaceholder::ReadablePlaceholder(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
    mendApplication();
}

// Every widget hears of a new palette of the application's; one window is enough to mend it. Setting the mended
// palette sends the change again, which then finds nothing to mend.
bool ReadablePlaceholder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::ApplicationPaletteChange)
        mendApplication();
    return QObject::eventFilter(watched, event);
}

void ReadablePlaceholder::mendApplication()
{
    const QPalette current = QApplication::palette();
    const QPalette palette = mended(current);
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        if (palette.color(group, QPalette::PlaceholderText) != current.color(group, QPalette::PlaceholderText)) {
            QApplication::setPalette(palette);
            return;
        }
    }
}

} // namespace tidewell
