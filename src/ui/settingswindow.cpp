// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settingswindow.h"

#include "notify/notificationhandler.h"
#include "ui/settings/aboutsection.h"
#include "ui/settings/connectionsection.h"
#include "ui/settings/notificationssection.h"
#include "ui/settings/syncsection.h"
#include "ui/showandraise.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace tidewell {

SettingsWindow::SettingsWindow(AppState& state, Services services, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_services(std::move(services))
{
    if (!m_services.openURL)
        m_services.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!m_services.notifications)
        m_services.notifications = &NotificationHandler::shared();

    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(Texts::windowTitle());
    setMinimumSize(480, 560);
    resize(520, 680);

    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("settingsContent"));
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(14);
    m_connection = new ConnectionSection(state, m_services, content);
    m_notifications = new NotificationsSection(state, m_services, content);
    m_sync = new SyncSection(state, m_services, content);
    m_about = new AboutSection(m_services, content);
    for (QWidget* section : { static_cast<QWidget*>(m_connection), static_cast<QWidget*>(m_notifications),
             static_cast<QWidget*>(m_sync), static_cast<QWidget*>(m_about) })
        sections->addWidget(section);
    sections->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = new QPushButton(Texts::done(), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(done);
    outer->addLayout(buttons);

    addCloseKeys();
    connect(m_notifications, &NotificationsSection::statusRead, this, &SettingsWindow::notificationStatusRead);
    connect(m_sync, &SyncSection::checkIntervalChanged, this, &SettingsWindow::checkIntervalChanged);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::setStatusIconShown(bool shown)
{
    m_sync->setStatusIconShown(shown);
}

void SettingsWindow::addCloseKeys()
{
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setObjectName(QStringLiteral("escapeShortcut"));
    connect(close, &QShortcut::activated, this, &QWidget::close);
    // The main window's Close Window keys close this one too, Ctrl+W wherever the desktop's own key differs.
    QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    if (!closeKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_W)))
        closeKeys.append(QKeySequence(Qt::CTRL | Qt::Key_W));
    auto* closeWindow = new QShortcut(this);
    closeWindow->setObjectName(QStringLiteral("closeShortcut"));
    closeWindow->setKeys(closeKeys);
    connect(closeWindow, &QShortcut::activated, this, &QWidget::close);
}

NotificationCentre::AuthorizationStatus SettingsWindow::notificationStatus() const
{
    return m_notifications->status();
}

QMessageBox* SettingsWindow::unlinkConfirmation() const
{
    return m_connection->unlinkConfirmation();
}

QMessageBox* SettingsWindow::clearConfirmation() const
{
    return m_sync->clearConfirmation();
}

void SettingsWindow::showAndRaise()
{
    if (!isVisible())
        placeOverMainWindow();
    tidewell::showAndRaise(this);
}

// Each time it opens: centred over the main window, which the user is looking at, and whole within the screen's
// room for windows, shorter when its own height does not fit there. Placed by itself it opened at the screen's
// edge, and on a small screen ran past the panel at the bottom. The frame is taken to be the one the window manager
// put around the main window; it is not known for a window that has not been shown yet.
void SettingsWindow::placeOverMainWindow()
{
    QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    if (over && !over->isVisible())
        over = nullptr;
    QScreen* screen = over ? over->screen() : this->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QMargins frame = over && over->windowHandle() ? over->windowHandle()->frameMargins() : QMargins();
    const auto fitted = [](int wanted, int least, int most) { return std::max(least, std::min(wanted, most)); };
    const QSize inner(fitted(width(), minimumWidth(), room.width() - frame.left() - frame.right()),
        fitted(height(), minimumHeight(), room.height() - frame.top() - frame.bottom()));
    QRect outer(QPoint(), inner.grownBy(frame));
    outer.moveCenter(over ? over->frameGeometry().center() : room.center());
    outer.moveLeft(fitted(outer.left(), room.left(), room.right() + 1 - outer.width()));
    outer.moveTop(fitted(outer.top(), room.top(), room.bottom() + 1 - outer.height()));
    setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), inner));
}

void SettingsWindow::showAndLink()
{
    showAndRaise();
    m_connection->beginLink();
}

// Read each time the window is shown: a change made in the desktop's settings shows on the next opening.
void SettingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_notifications->readStatus();
}

} // namespace tidewell
