// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>

class QWidget;

namespace tidewell {

// The coloured text of a button that destroys something. A fixed red reads on a light button and not on a dark
// one, so the colour is worked out from the button's face, and again whenever the desktop changes between light
// and dark. A disabled button keeps the palette's dimmed text.
class DangerText : public QObject
{
    Q_OBJECT
public:
    // Colours `button`'s text for as long as it lives.
    static void apply(QWidget* button, const QColor& wanted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DangerText(QWidget* button, const QColor& wanted);
    void recolour();

    QWidget* m_button;
    QColor m_wanted;
};

} // namespace tidewell
