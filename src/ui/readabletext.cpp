// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/readabletext.h"

#include "ui/colours.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace tidewell {

void ReadableText::apply(QWidget* widget, const QColor& wanted, QPalette::ColorRole background)
{
    // One a widget: two would each colour it again at every change of palette, the older one last.
    if (auto* earlier = widget->findChild<ReadableText*>(QString(), Qt::FindDirectChildrenOnly)) {
        earlier->m_wanted = wanted;
        earlier->m_background = background;
        earlier->recolour();
        return;
    }
    new ReadableText(widget, wanted, background);
}

void ReadableText::remove(QWidget* widget)
{
    delete widget->findChild<ReadableText*>(QString(), Qt::FindDirectChildrenOnly);
    widget->setPalette(QPalette());
}

ReadableText::ReadableText(QWidget* widget, const QColor& wanted, QPalette::ColorRole background)
    : QObject(widget)
    , m_widget(widget)
    , m_wanted(wanted)
    , m_background(background)
{
    widget->installEventFilter(this);
    recolour();
}

// A new palette of the application's reaches a widget that has colours of its own with those colours kept and,
// with them, the old faces: the colours are worked out afresh from the new palette.
bool ReadableText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange))
        recolour();
    return QObject::eventFilter(watched, event);
}

void ReadableText::recolour()
{
    QPalette palette = QApplication::palette(m_widget);
    // Only the text is the widget's own; everything else goes on following the window's palette.
    palette.setResolveMask(0);
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        const QColor readable = Colours::readableOn(m_wanted, palette.color(group, m_background));
        palette.setColor(group, QPalette::ButtonText, readable);
        palette.setColor(group, QPalette::WindowText, readable);
    }
    // Setting it sends a change of palette again, which then finds nothing to change.
    const QPalette current = m_widget->palette();
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        for (const QPalette::ColorRole role : { m_background, QPalette::ButtonText, QPalette::WindowText }) {
            if (current.color(group, role) != palette.color(group, role)) {
                m_widget->setPalette(palette);
                return;
            }
        }
    }
}

} // namespace tidewell
