// SPDX-License-Identifier: GPL-3.0-or-later
// The least a Qt Widgets program takes to put a window on screen: one window with a line of text, which says on
// standard error when its first frame is on screen, as the program's first frame with rows is said. bench_ui starts
// it beside the program and times both from outside.
#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <cstdio>
#include <utility>

namespace {

class Window : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        // After the event that painted it, the frame has been handed to the display.
        if (!std::exchange(m_painted, true)) {
            QMetaObject::invokeMethod(
                this, [] { std::fputs("first frame\n", stderr); }, Qt::QueuedConnection);
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Window window(QStringLiteral("A window"));
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
