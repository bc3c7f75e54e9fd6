// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>

class QWidget;

namespace tidewell {

// Text in a colour that says something (the red of a button that destroys, of an error; the green of what is on),
// kept readable: a fixed colour reads on a light face and not on a dark one, or the other way round, so the colour
// is worked out from what the text stands on, and again whenever the desktop changes between light and dark. A
// disabled widget keeps the palette's dimmed text.
class ReadableText : public QObject
{
    Q_OBJECT
public:
    // Colours `widget`'s text for as long as it lives, as near to `wanted` as reads on the palette's `background`:
    // a button's face, or the window behind a label.
    // A later call for the same widget replaces the earlier colour.
    static void apply(QWidget* widget, const QColor& wanted, QPalette::ColorRole background = QPalette::Button);
    // Gives `widget` back the palette's own text colour.
    static void remove(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ReadableText(QWidget* widget, const QColor& wanted, QPalette::ColorRole background);
    void recolour();

    QWidget* m_widget;
    QColor m_wanted;
    QPalette::ColorRole m_background;
};

} // namespace tidewell
