// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPalette>

class QWidget;

namespace tidewell {

// Placeholder text that reads on the application's palette. A desktop theme that sets the text colours but not the
// placeholder's (Qt's own reading of a KDE colour scheme does so) leaves Qt's default, half-transparent black, which
// vanishes on a dark base: the search prompt, the banners' texts and the notes under headings with it. Such a
// placeholder is made again from the palette's own text, as dim as a placeholder is meant to be.
class ReadablePlaceholder : public QObject
{
    Q_OBJECT
public:
    // `palette` with a readable placeholder colour in each group; the same palette where it already has one.
    static QPalette mended(const QPalette& palette);
    // Mends the application's palette now and whenever it changes, for as long as `window` lives.
    static void keep(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ReadablePlaceholder(QWidget* window);
    static void mendApplication();

    QWidget* m_window;
};

} // namespace tidewell
