// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/appdelegate.h"
#include "platform/closedwindownotice.h"
#include "platform/desktopbus.h"
#include "platform/trayhostwatcher.h"
#include "platform/windowactivation.h"
#include "platform/xdgautostart.h"
#include "state/desktoprequests.h"
#include "state/stateprojection.h"
#include "ui/mainwindow.h"
#include "ui/settingswindow.h"
#include "ui/statusitempresence.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

namespace tidewell {

class SingleInstance;

// The one place that builds the program: the state and the desktop services (through the delegate), the windows,
// the status item and the notice for a desktop without one, and what connects them. Each part is handed what it uses
// here; none of them reaches for another on its own.
//
// What the window's first frame needs is built first, and the rest of the desktop's services (the status item, the
// bus name, the network watch) only after that frame is on screen: a start shows its rows before it talks to the
// desktop. The settings window is built when it is first asked for.
class Application : public QObject
{
    Q_OBJECT
public:
    // `profile` keeps a separate link, cache and preferences (the demo uses one); empty for the real ones.
    Application(const QString& profile, SingleInstance& instance, QObject* parent = nullptr);
    ~Application() override;

    AppDelegate& delegate() { return m_delegate; }

    // Takes the link URL of the command line, if any, starts the syncs and, unless started at login
    // (`background`), shows the window with the activation token the launch came with; then makes the requests
    // (--sync, --mark-all-read) the launch carried.
    void start(const QStringList& arguments, const QStringList& requests, bool background, const QString& launchToken);

private:
    void bringToFront();
    void takeHandOver(const QStringList& received, const QString& token);
    // Builds the services the first frame does not need (called once).
    void joinDesktop();
    SettingsWindow& settings();

    QString m_profile;
    AppDelegate m_delegate;
    StateProjection m_lists;
    MainWindow m_window;
    // Start at login writes one entry for the real Tidewell; a profile (the demo) must not replace it.
    std::optional<XdgAutostart> m_autostart;
    std::unique_ptr<SettingsWindow> m_settings;
    WindowActivation m_activation;
    DesktopRequests m_requests;
    std::unique_ptr<TrayHostWatcher> m_trayHost;
    std::unique_ptr<StatusItemPresence> m_statusItem;
    std::unique_ptr<ClosedWindowNotice> m_closedNotice;
    // Last, so that it leaves the bus first, before anything its calls reach.
    std::unique_ptr<DesktopBus> m_bus;
};

} // namespace tidewell
