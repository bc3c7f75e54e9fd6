// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dangertext.h"

#include "ui/colours.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace tidewell {

void DangerText::apply(QWidget* button, const QColor& wanted)
{
    new DangerText(button, wanted);
}

DangerText::DangerText(QWidget* button, const QColor& wanted)
    : QObject(button)
    , m_button(button)
    , m_wanted(wanted)
{
    button->installEventFilter(this);
    recolour();
}

// A new palette of the application's reaches a widget that has colours of its own with those colours kept and,
// with them, the old faces: the colours are worked out afresh from the new palette.
bool DangerText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_button
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange))
        recolour();
    return QObject::eventFilter(watched, event);
}

void DangerText::recolour()
{
    QPalette palette = QApplication::palette(m_button);
    // Only the text is the button's own; everything else goes on following the window's palette.
    palette.setResolveMask(0);
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        const QColor readable = Colours::readableOn(m_wanted, palette.color(group, QPalette::Button));
        palette.setColor(group, QPalette::ButtonText, readable);
        palette.setColor(group, QPalette::WindowText, readable);
    }
    // Setting it sends a change of palette again, which then finds nothing to change.
    const QPalette current = m_button->palette();
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        for (const QPalette::ColorRole role : { QPalette::Button, QPalette::ButtonText, QPalette::WindowText }) {
            if (current.color(group, role) != palette.color(group, role)) {
                m_button->setPalette(palette);
                return;
            }
        }
    }
}

} // namespace tidewell
