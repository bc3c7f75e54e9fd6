// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"

#include "notify/notificationhandler.h"
#include "platform/dbusnotificationcentre.h"
#include "platform/notificationsettings.h"
#include "platform/singleinstance.h"
#include "ui/readableplaceholder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QUrl>

namespace tidewell {

Application::Application(const QString& profile, SingleInstance& instance, QObject* parent)
    : QObject(parent)
    , m_profile(profile)
    , m_delegate(profile)
    , m_lists(m_delegate.state())
    , m_window(m_delegate.state(), m_lists)
    , m_requests(m_delegate.state())
{
    if (profile.isEmpty())
        m_autostart.emplace();
    ReadablePlaceholder::keep(&m_window);
    connect(&m_window, &MainWindow::settingsRequested, this, [this] { settings().showAndRaise(); });
    connect(&m_window, &MainWindow::linkRequested, this, [this] { settings().showAndLink(); });
    connect(&m_window, &MainWindow::quitRequested, &m_delegate, &AppDelegate::quit);

    // A notification click and a second launch bring the window forward with the token the desktop gave them.
    connect(&m_delegate.notifications(), &DBusNotificationCentre::activationTokenReceived, &m_activation,
        &WindowActivation::setToken);
    connect(&m_delegate, &AppDelegate::activationRequested, this, &Application::bringToFront);
    connect(&instance, &SingleInstance::argumentsReceived, this, &Application::takeHandOver);
    connect(&m_requests, &DesktopRequests::windowRequested, this, &Application::bringToFront);
}

SettingsWindow& Application::settings()
{
    if (m_settings)
        return *m_settings;
    // The demo's profile may point linking and the dashboard at its own server; only a profile may.
    const QString demoServer = qEnvironmentVariable("TIDEWELL_DEFAULT_URL");
    SettingsWindow::Services services;
    services.serverURL = !m_profile.isEmpty() && !demoServer.isEmpty() ? QUrl(demoServer) : tidewellDefaultURL();
    services.registerForRemoteNotifications
        = [registrar = &m_delegate.pushRegistrar()] { registrar->registerForRemoteNotifications(); };
    services.openNotificationSettings = [] { return NotificationSettings::open(); };
    services.pushServiceAvailable = m_delegate.pushRegistrar().hasPushService();
    services.loginItem = m_autostart ? &*m_autostart : nullptr;
    services.preferences = &m_delegate.preferences();
    services.notifications = &NotificationHandler::shared();
    services.shortVersion = QStringLiteral(TIDEWELL_VERSION);
    services.buildVersion = QStringLiteral(TIDEWELL_BUILD_ID); // the version itself when there is no other
    m_settings = std::make_unique<SettingsWindow>(m_delegate.state(), services, &m_window); // over it, as its transient
    m_settings->addActions(m_window.applicationActions()); // Ctrl+Shift+U and the others work there too
    m_settings->setStatusIconShown(m_statusItem && m_statusItem->isShown());
    return *m_settings;
}

void Application::joinDesktop()
{
    AppState& state = m_delegate.state();
    m_delegate.launch();
    // The status item follows the desktop's status area, which may be missing, come late or restart; without one
    // the window (and a second launch) is the way back in, and closing it says so once.
    m_trayHost = std::make_unique<TrayHostWatcher>();
    m_statusItem = std::make_unique<StatusItemPresence>(state);
    m_closedNotice
        = std::make_unique<ClosedWindowNotice>(*m_trayHost, m_delegate.notifications(), m_delegate.preferences());
    connect(m_trayHost.get(), &TrayHostWatcher::hostPresentChanged, m_statusItem.get(),
        &StatusItemPresence::setHostPresent);
    connect(m_statusItem.get(), &StatusItemPresence::openRequested, &m_window, &MainWindow::showAndRaise);
    connect(m_statusItem.get(), &StatusItemPresence::quitRequested, &m_delegate, &AppDelegate::quit);
    connect(m_statusItem.get(), &StatusItemPresence::shownChanged, this, [this](bool shown) {
        if (m_settings)
            m_settings->setStatusIconShown(shown);
    });
    connect(&m_window, &MainWindow::closed, m_closedNotice.get(), &ClosedWindowNotice::windowClosed);
    m_bus = std::make_unique<DesktopBus>(
        QDBusConnection::sessionBus(), DesktopBus::serviceName(m_profile), state, m_requests);
}

Application::~Application() = default;

void Application::bringToFront()
{
    m_window.showAndRaise();
    m_activation.activate(m_window.windowHandle());
}

// A launch's requests are answered without the window: a launcher action such as "Sync Now" asks for the sync, not
// for Tidewell to come forward. A plain second launch, or one with a link URL, brings the window as before.
void Application::takeHandOver(const QStringList& received, const QString& token)
{
    QStringList links = received;
    links.removeIf([](const QString& argument) { return argument.startsWith(u'-'); });
    if (m_requests.perform(received) && links.isEmpty())
        return;
    m_activation.setToken(token);
    bringToFront();
    if (!links.isEmpty())
        m_delegate.state().handleIncomingURL(QUrl(links.first()));
}

void Application::start(
    const QStringList& arguments, const QStringList& requests, bool background, const QString& launchToken)
{
    if (!arguments.isEmpty())
        m_delegate.state().handleIncomingURL(QUrl(arguments.first()));
    // Coming back to Tidewell syncs and marks what is cached read.
    connect(qApp, &QGuiApplication::applicationStateChanged, &m_delegate, [this](Qt::ApplicationState now) {
        if (now == Qt::ApplicationActive)
            m_delegate.becameActive();
    });
    m_requests.perform(requests);
    if (background) {
        joinDesktop(); // a start at login syncs first when the stored credential has arrived (AppDelegate::launch)
        return;
    }
    // The rest comes once the first frame is on screen.
    connect(&m_window, &MainWindow::firstFrameShown, this, &Application::joinDesktop, Qt::SingleShotConnection);
    m_window.show();
    if (!launchToken.isEmpty()) {
        m_activation.setToken(launchToken);
        m_activation.activate(m_window.windowHandle());
    }
}

} // namespace tidewell
