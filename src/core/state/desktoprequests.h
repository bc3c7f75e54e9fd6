// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

namespace tidewell {

class AppState;

// What the desktop around Tidewell asks of the running program from outside its windows: a panel or a script over
// the session bus, a launcher's action through a second launch. Each request does what the same command does in
// the window, so none has rules of its own: a sync is one more request to the scheduler, marking read moves the one
// read position, and showing a message is routed as a click on its notification is (select it, sync, mark read,
// bring the window forward).
class DesktopRequests : public QObject
{
    Q_OBJECT
public:
    // The options a launch carries to make a request; the desktop file's actions pass them, and a second launch
    // hands them to the running Tidewell with its other arguments.
    static constexpr auto syncOption = "--sync";
    static constexpr auto markAllReadOption = "--mark-all-read";
    static bool isRequestOption(const QString& argument);

    explicit DesktopRequests(AppState& state, QObject* parent = nullptr);

    void sync();
    // Marks everything cached read. While the stored credential is still being read at start there is no account to
    // tell yet; the request then waits for it.
    void markAllRead();
    void showWindow();
    // False, and nothing happens, when no cached message has that id.
    bool showMessage(qint64 messageId);
    // Makes the requests that a launch's arguments ask for, in their order; other arguments are left alone. Returns
    // whether there was one.
    bool perform(const QStringList& arguments);

signals:
    // The main window should come to the front.
    void windowRequested();

private:
    AppState& m_state;
    bool m_markReadWhenLoaded = false;
};

} // namespace tidewell
