// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <memory>

class QAction;
class QPushButton;

class QStackedWidget;

namespace tidewell {

class AppListPane;
class AppState;
class Banner;
class EmptyState;
class ListProjection;
class MessageListPane;
class SidebarSplitter;

// The one main window: applications beside their messages (or, with nothing to show, a note that points to the
// settings), the offline and error banners, the confirmation of a link URL, and the application's menus. Closing
// it only hides it: Tidewell goes on syncing and notifying until "Quit Tidewell".
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    struct Texts
    {
        static QString windowTitle();
        static QString notConfigured();
        static QString notConfiguredDescription();
        static QString settings();
        static QString sync();
        static QString refresh();
        static QString offline();
        static QString dismiss();
        static QString linkAgain();
        static QString linkTitle();
        static QString linkMessage(const QUrl& serverURL);
        static QString link();
        static QString cancel();
        static QString markAllRead();
        static QString pasteLink();
        static QString find();
        static QString quit();
        static QString closeWindow();
        static QString settingsItem();
    };

    // Shows `projection`, the lists of `state` (a StateProjection where the program is wired).
    MainWindow(AppState& state, ListProjection& projection, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window, restored and in front, as a launch, a notification click or a hand-over asks.
    void showAndRaise();

    // The application-wide commands, for the other windows to carry too.
    QList<QAction*> applicationActions() const;

    ListProjection& projection() const { return m_projection; }
    AppListPane* appList() const { return m_appList; }
    MessageListPane* messageList() const { return m_messageList; }
    SidebarSplitter* splitter() const { return m_splitter; }
    QMessageBox* linkConfirmation() const { return m_confirmation; }

signals:
    void settingsRequested();
    // The server no longer knows this device, and the user asked to link it again.
    void linkRequested();
    void quitRequested();
    // The user closed the window; Tidewell runs on.
    void closed();
    // The window's first frame is on screen, or a second has passed since it was first shown without one (a window
    // started minimised, say).
    void firstFrameShown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void updateDetail();
    void updateBanners();
    void updateSyncEnabled();
    void showLinkConfirmation();
    void widenLinkConfirmation();
    void pasteLink();
    void start();
    void afterTheFrame();

    AppState& m_state;
    ListProjection& m_projection;
    SidebarSplitter* m_splitter;
    AppListPane* m_appList;
    QStackedWidget* m_detail;
    QWidget* m_placeholder;
    EmptyState* m_placeholderNote;
    MessageListPane* m_messageList;
    Banner* m_offline;
    Banner* m_error;
    QPushButton* m_linkAgain;
    QAction* m_sync;
    QAction* m_refresh;
    QAction* m_markAllRead;
    QAction* m_settings;
    QAction* m_quit;
    QPointer<QMessageBox> m_confirmation;
    bool m_startPending = false; // shown, and the start waits for the frame
    bool m_framed = false;
};

} // namespace tidewell
