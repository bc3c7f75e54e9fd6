// SPDX-License-Identifier: GPL-3.0-or-later
#include "cache/store.h"
#include "coro.h"
#include "fakenotificationcentre.h"
#include "fakeserver.h"
#include "memorycredentialstore.h"
#include "notify/notificationhandler.h"
#include "scriptedclient.h"
#include "scriptedservices.h"
#include "services/loginitem.h"
#include "state/appstate.h"
#include "state/checkinterval.h"
#include "sync/syncerror.h"
#include "triggeraction.h"
#include "ui/colours.h"
#include "ui/readableplaceholder.h"
#include "ui/relativetime.h"
#include "ui/settingswindow.h"
#include "ui/statusitem.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>
#include <cmath>

using namespace tidewell;
using Status = NotificationCentre::AuthorizationStatus;
using Response = FakeServer::Response;

namespace {

// The widget's text is in the colour's own hue, lightened or darkened as far as it must be to read on the window
// behind it: what a status shown in red or green is in a light and in a dark palette alike.
bool readsAs(const QWidget* widget, const QColor& wanted)
{
    // The colour is read from the label's own palette, not the application's, and from WindowText,
    // the role a QLabel paints its text with, so a colour set on that one widget is what gets
    // judged.
    const QColor shown = widget->palette().color(QPalette::WindowText);
    // Hues are angles on a circle of 360 degrees, so the distance is taken both ways round: hues
    // 358 and 2 are 356 apart one way and 4 the other, and the min keeps 4.
    const int hueApart = std::abs(shown.hsvHue() - wanted.hsvHue());
    // Qt gives a hue of -1 for a grey, so grey text never passes however well it reads. The
    // 3-degree tolerance lets the lightened or darkened colour drift a little in hue, and the
    // contrast must reach the project's own readable threshold against the window colour.
    return shown.hsvHue() >= 0 && std::min(hueApart, 360 - hueApart) <= 3
        && Colours::contrast(shown, widget->palette().color(QPalette::Window)) >= Colours::readableContrast;
}

// A start-at-login switch in memory that can refuse.
class FakeLoginItem : public LoginItem
{
public:
    // What isEnabled reports. It changes only when a request is not refused.
    bool enabled = false;
    // When set, setEnabled still records the request but keeps the old state and reports failure,
    // as a desktop that will not register the program would.
    bool refuse = false;
    // Every value asked for, in order, refused ones included, so a test can check that each click
    // asked exactly once.
    QList<bool> requests;
    bool isEnabled() const override { return enabled; }
    // Records first and only then decides, so a refused request still shows in requests while
    // enabled stays as it was.
    bool setEnabled(bool on) override
    {
        requests.append(on);
        if (refuse)
            return false;
        enabled = on;
        return true;
    }
};

// What one of the link phases looks like in the connection section.
struct ConnectionView
{
    // The expected state of each row and button for one setup. The bools give visibility, except
    // syncNow and clearCache, which give whether those buttons are enabled. waiting covers both
    // the waiting group and its progress bar, and pairCodeRow covers the code row and its hint.
    bool linkedRow;
    QString host;
    bool linkButton;
    QString linkText;
    bool waiting;
    bool pairCodeRow;
    QString pairCode;
    bool cancel;
    bool unlink;
    bool failureRow;
    QString failure;
    bool syncNow;
    bool clearCache;
};

// How connectionRows brings the window into each phase. Linked is the only setup saved with
// credentials. The waiting and failed setups press the link button. WaitingWithCode also waits for
// the code, and Failed serves a start that answers with 500.
enum class Setup
{
    Unlinked,
    Linked,
    WaitingWithoutCode,
    WaitingWithCode,
    Failed
};

// Relative luminance and contrast as the accessibility guidelines define them, worked out here on their own so that
// the test does not take the window's arithmetic on trust.
double luminance(const QColor& colour)
{
    // Converts an sRGB channel in 0..1 to linear light. Below 0.04045 the curve is a straight line
    // with slope 1/12.92; above it, the 2.4 power applies. For example, 0.5 gives ((0.5 + 0.055) /
    // 1.055)^2.4 ≈ 0.214.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so white has luminance 1 and black 0. Green counts most, because it
    // looks brightest.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top whatever the argument order, and 0.05 is added to both sides.
    // The ratio runs from 1 for equal colours to 21 for black on white (1.05 / 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette lightPalette()
{
    // The two-colour constructor takes the button face first and the window second and derives the
    // other roles from them. The text roles are then set to black, so the contrast checks rest on
    // known values and not on what the constructor derives.
    QPalette palette(QColor(0xef, 0xef, 0xef), QColor(0xf6, 0xf5, 0xf4));
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    return palette;
}

// A dark theme's faces, as a desktop in dark mode gives them.
QPalette darkPalette()
{
    // A grey button face on a darker window. The text roles and the base of edit fields are set
    // too, so nothing falls back to light-theme defaults.
    QPalette palette(QColor(0x35, 0x35, 0x35), QColor(0x24, 0x24, 0x24));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    return palette;
}

} // namespace

// The data tables carry these types through QTest::addColumn and QFETCH, which need them known to
// the meta-type system.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(ConnectionView)
Q_DECLARE_METATYPE(StatusItemContent)

class TestSettingsWindow : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs each slot that has a _data partner once per row its partner adds, and runs init
    // before and cleanup after every one of those runs. So every row starts from fresh
    // preferences, a fresh client and fresh services.
    void init();
    void cleanup();
    void placeholderReadsOnEveryBase_data();
    void placeholderReadsOnEveryBase();
    void applicationPlaceholderKeptReadable();
    void connectionRows_data();
    void connectionRows();
    void cancelReturnsToTheLinkButton();
    void showAndLinkStartsLinking();
    void syncRows();
    void lastErrorRow();
    void permissionRows_data();
    void permissionRows();
    void turnOnNotificationsRegisters();
    void permissionColourFollowsTheStatus();
    void pushRegistrationRow_data();
    void pushRegistrationRow();
    void confirmations_data();
    void confirmations();
    void destructiveTextReads_data();
    void destructiveTextReads();
    void statusTextsRead_data();
    void statusTextsRead();
    void unlinkConfirmationKeepsItsAccount();
    void versionText_data();
    void versionText();
    void aboutAndDone();
    void opensOverTheMainWindowWithinTheScreen_data();
    void opensOverTheMainWindowWithinTheScreen();
    void closeWindowKeys();
    void statusItemActivation_data();
    void statusItemActivation();
    void checkInterval_data();
    void checkInterval();
    void startAtLogin();
    void startAtLoginHint();
    void statusItemContent_data();
    void statusItemContent();
    void statusItemFollowsTheCount_data();
    void statusItemFollowsTheCount();

private:
    // A server for browser linking whose approval never comes (a start that fails with 500 when asked), set as the
    // window's server.
    void serveLinking(bool startFails = false);
    // With configured set, the credentials for serverURL are saved before the state is built.
    // mainWindow is handed to the settings window as the window it opens over.
    void makeWindow(
        bool configured, QUrl serverURL = QUrl(u"https://push.example.com"_qs), QWidget* mainWindow = nullptr);
    // Looks a widget up by object name anywhere under the settings window. When nothing matches,
    // it logs the name, so a failing check points at the widget that was not found.
    template <typename T> T* find(const char* name) const
    {
        T* widget = m_window->findChild<T*>(QLatin1String(name));
        if (!widget)
            qWarning("no widget named %s", name);
        return widget;
    }
    // Uses isVisibleTo the settings window rather than isVisible, so the answer holds in tests
    // that never show the window: it says whether the widget would be visible once the window is.
    bool shown(const char* name) const { return find<QWidget>(name)->isVisibleTo(m_window.get()); }
    QString text(const char* name) const { return find<QLabel>(name)->text(); }

    // Lives as long as the test object. Each test gets its own preferences file inside it, named
    // by a fresh UUID in init.
    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_prefs;
    MemoryCredentialStore m_credentials;
    std::shared_ptr<ScriptedClient> m_client;
    // A real network access manager, handed to the state, so that browser linking makes real HTTP
    // requests to the FakeServer that serveLinking starts.
    QNetworkAccessManager m_network;
    // Given m_centre in init. Both the state's services and the window's services take its
    // address, so the fake centre's status is what both of them read.
    NotificationHandler m_handler;
    FakeNotificationCentre m_centre;
    FakeLoginItem m_loginItem;
    SettingsWindow::Services m_services;
    // The addresses the window asked to open, collected by the openURL callback set in init
    // instead of going to a browser.
    QList<QUrl> m_opened;
    // Counts calls of the registerForRemoteNotifications callback that init installs.
    int m_registrations = 0;
    // Counts calls of the openNotificationSettings callback that init installs.
    int m_systemSettingsOpened = 0;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<SettingsWindow> m_window;
    // Set only by the placement test. cleanup resets it after the settings window, as the comment
    // there says.
    std::unique_ptr<QWidget> m_mainWindow;
    // Only the linking tests start one. It is reset last in cleanup, after the state that was
    // given its address.
    std::unique_ptr<FakeServer> m_server;
};

void TestSettingsWindow::init()
{
    // A fresh file name per test, so stored values such as the check interval never carry over
    // from one test to the next.
    m_prefs = std::make_unique<Preferences>(m_folder.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    m_credentials = MemoryCredentialStore();
    m_client = std::make_shared<ScriptedClient>();
    // The fake centre is a member that outlives each test, so its status and request count are put
    // back by hand. Its grant flag is not, which is why turnOnNotificationsRegisters sets it back
    // itself.
    m_centre.status = Status::NotDetermined;
    m_centre.requests = 0;
    m_handler.setCentre(&m_centre);
    // A fresh value rather than field-by-field resets, so the refuse flag and request list of one
    // test cannot reach the next.
    m_loginItem = FakeLoginItem();
    m_opened.clear();
    m_registrations = 0;
    m_systemSettingsOpened = 0;
    // Cleared first, so a serverURL, pushServiceAvailable or version set by an earlier test does
    // not remain. makeWindow then supplies a default serverURL when this leaves it invalid.
    m_services = {};
    // The callbacks capture this and only record or count, so no test opens a browser or the
    // desktop's settings.
    m_services.openURL = [this](const QUrl& url) { m_opened.append(url); };
    m_services.notifications = &m_handler;
    m_services.registerForRemoteNotifications = [this] { ++m_registrations; };
    // Reports success, as if the desktop's notification settings had opened.
    m_services.openNotificationSettings = [this] {
        ++m_systemSettingsOpened;
        return true;
    };
    m_services.loginItem = &m_loginItem;
    m_services.preferences = m_prefs.get();
    // The same values as the versionText row that shows both parts; that test overwrites them
    // before building its window.
    m_services.shortVersion = u"1.4.2"_qs;
    m_services.buildVersion = u"87"_qs;
}

void TestSettingsWindow::cleanup()
{
    // The settings window is built over the state and the services, so it is destroyed before
    // them.
    m_window.reset();
    m_mainWindow.reset(); // after the settings, which it would otherwise take with it
    m_state.reset();
    // The fake server goes last, after everything that was given its address.
    m_server.reset();
}

void TestSettingsWindow::makeWindow(bool configured, QUrl serverURL, QWidget* mainWindow)
{
    // waitFor runs the save to completion, so the state built below finds the credentials and
    // starts linked. The extra parentheses keep the braced initializer's comma from splitting the
    // macro's argument.
    if (configured)
        QVERIFY((QCoro::waitFor(DeviceConfig { serverURL, u"secret"_qs }.save(m_credentials))));
    AppState::Services services = scriptedServices(m_credentials, *m_prefs, m_client);
    // The network manager and notification handler come from the test, so linking reaches the fake
    // server and the status comes from the fake centre.
    services.network = &m_network;
    services.notifications = &m_handler;
    // A 20 ms poll interval lets a pending or approved answer show up well within the time the
    // QTRY macros wait.
    services.linkPollInterval = std::chrono::milliseconds(20);
    m_state = std::make_unique<AppState>(false, services);
    // Only a default: when serveLinking or a test has already pointed serverURL at a fake server,
    // that address is kept.
    if (!m_services.serverURL.isValid())
        m_services.serverURL = QUrl(u"https://tidewell.example"_qs);
    // The state and services are passed by reference and pointer, which is why cleanup destroys
    // the window before them.
    m_window = std::make_unique<SettingsWindow>(*m_state, m_services, mainWindow);
}

void TestSettingsWindow::connectionRows_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<ConnectionView>("view");
    const QString link = u"Link this Computer"_qs;
    const QString relink = u"Re-link this Computer"_qs;
    // The fields run in declaration order: linkedRow, host, linkButton, linkText, waiting,
    // pairCodeRow, pairCode, cancel, unlink, failureRow, failure, syncNow, clearCache.
    QTest::newRow("unlinked") << Setup::Unlinked
                              << ConnectionView { false, {}, true, link, false, false, {}, false, false, false, {},
                                     false, false };
    QTest::newRow("linked, host without port or path") << Setup::Linked
                                                       << ConnectionView { true, u"push.example.com"_qs, true, relink,
                                                              false, false, {}, false, true, false, {}, true, true };
    // Right after the click the link button is hidden and cancel is shown, but the code row stays
    // hidden until the server answers.
    QTest::newRow("waiting before the server answers")
        << Setup::WaitingWithoutCode
        << ConnectionView { false, {}, false, link, true, false, {}, true, false, false, {}, false, false };
    // The same as the row before, with the code row shown and holding the code the fake server
    // hands out.
    QTest::newRow("waiting with a code") << Setup::WaitingWithCode
                                         << ConnectionView { false, {}, false, link, true, true, u"K7MX3Q"_qs, true,
                                                false, false, {}, false, false };
    // The failure text here is only a placeholder row value: connectionRows replaces it with the
    // state's own message before comparing. The link button comes back so the user can try again.
    QTest::newRow("failed") << Setup::Failed
                            << ConnectionView { false, {}, true, link, false, false, {}, false, false, true,
                                   u"Linking failed: the server answered with status 500."_qs, false, false };
}

void TestSettingsWindow::serveLinking(bool startFails)
{
    m_server = std::make_unique<FakeServer>();
    // The failing start is checked before the successful one, so with startFails set, /api/link
    // answers 500 and the code is never handed out.
    m_server->setHandler([startFails](const FakeServer::Request& request) {
        if (request.target == "/api/link" && startFails)
            return Response::empty(500);
        if (request.target == "/api/link")
            return Response::json(R"({"code":"K7MX3Q","poll_token":"pt-1","expires_in":600})");
        if (request.target == "/api/link/poll")
            return Response::json(R"({"status":"pending"})");
        // Any other path is unknown to this server and gets 404.
        return Response::empty(404);
    });
    // The window's services take the fake server's address. makeWindow keeps it because it is
    // valid.
    m_services.serverURL = m_server->url();
}

void TestSettingsWindow::connectionRows()
{
    QFETCH(Setup, setup);
    QFETCH(ConnectionView, view);
    // Every row serves linking, so the window's server is always the fake one. Only the Failed row
    // makes the start fail.
    serveLinking(setup == Setup::Failed);
    // Only the Linked row saves credentials. Its address has a port and a path, which the host row
    // must drop.
    makeWindow(setup == Setup::Linked, QUrl(u"https://push.example.com:8443/base/"_qs));
    // The phase is Waiting as soon as the click returns, before the event loop has let any answer
    // in. That is why the WaitingWithoutCode row can be checked without waiting.
    if (setup != Setup::Unlinked && setup != Setup::Linked) {
        QTest::mouseClick(find<QPushButton>("linkButton"), Qt::LeftButton);
        QCOMPARE(m_state->linkPhase().kind, LinkPhase::Kind::Waiting);
    }
    // The code arrives through the event loop after the start request is answered, so the test
    // waits for it.
    if (setup == Setup::WaitingWithCode)
        QTRY_COMPARE(text("pairCode"), view.pairCode);
    if (setup == Setup::Failed) {
        // Failure follows the 500 answer, so it too is waited for.
        QTRY_COMPARE(m_state->linkPhase().kind, LinkPhase::Kind::Failed);
        // The Failed row's expected text comes from the state, so only the window's showing of it
        // is under test here.
        view.failure = m_state->linkPhase().message; // the state's own wording; the window only shows it
        QVERIFY(!view.failure.isEmpty());
    }

    QCOMPARE(shown("linkedRow"), view.linkedRow);
    // The label's text and colour are checked in every row, whether or not its row is shown.
    QCOMPARE(text("linkedLabel"), u"Linked"_qs);
    QVERIFY(readsAs(find<QLabel>("linkedLabel"), Colours::positive()));
    QCOMPARE(text("linkedHost"), view.host);
    QCOMPARE(shown("linkButton"), view.linkButton);
    QCOMPARE(find<QPushButton>("linkButton")->text(), view.linkText);
    QCOMPARE(shown("waitingGroup"), view.waiting);
    QCOMPARE(shown("waitingProgress"), view.waiting);
    // The waiting label's wording is fixed and checked in every row, shown or not.
    QCOMPARE(text("waitingLabel"), u"Waiting for approval in your browser\u2026"_qs);
    QCOMPARE(shown("pairCodeRow"), view.pairCodeRow);
    QCOMPARE(shown("pairCodeHint"), view.pairCodeRow);
    QCOMPARE(text("pairCode"), view.pairCode);
    // The code must be selectable so the user can copy it into the browser by hand.
    QVERIFY(find<QLabel>("pairCode")->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(shown("cancelLinkButton"), view.cancel);
    QCOMPARE(shown("unlinkButton"), view.unlink);
    QCOMPARE(shown("linkFailureRow"), view.failureRow);
    if (view.failureRow) {
        QCOMPARE(text("linkFailure"), view.failure);
        QVERIFY(readsAs(find<QLabel>("linkFailure"), Colours::negative()));
    }
    // Sync and clear are enabled only while linked; in the other phases they stay visible but
    // greyed.
    QCOMPARE(find<QPushButton>("syncNowButton")->isEnabled(), view.syncNow);
    QCOMPARE(find<QPushButton>("clearCacheButton")->isEnabled(), view.clearCache);
    QCOMPARE(text("connectionFooter"),
        u"Links this computer to your Tidewell account through your web browser \u2014 no codes to copy."_qs);
    // Once the code is known, the browser is sent to the server's address plus #pair/ and the
    // code, exactly once. Only this row compares, since the others never get a code.
    if (setup == Setup::WaitingWithCode)
        QCOMPARE(m_opened, QList<QUrl> { QUrl(m_server->url().toString() + u"/#pair/K7MX3Q"_qs) });
}

void TestSettingsWindow::cancelReturnsToTheLinkButton()
{
    m_server = std::make_unique<FakeServer>();
    // Start requests get a code, and every other request is treated as a poll and stays pending.
    m_server->setHandler([](const FakeServer::Request& request) {
        if (request.target == "/api/link")
            return Response::json(R"({"code":"K7MX3Q","poll_token":"pt-1","expires_in":600})");
        return Response::json(R"({"status":"pending"})");
    });
    m_services.serverURL = m_server->url();
    makeWindow(false);
    QTest::mouseClick(find<QPushButton>("linkButton"), Qt::LeftButton);
    // Waiting for the code means cancel is pressed while polls are running, not before the start
    // is answered.
    QTRY_COMPARE(text("pairCode"), u"K7MX3Q"_qs);
    QTest::mouseClick(find<QPushButton>("cancelLinkButton"), Qt::LeftButton);
    // Cancelling puts the phase back to idle at once, without waiting for any server answer.
    QCOMPARE(m_state->linkPhase(), LinkPhase::idle());
    QVERIFY(shown("linkButton"));
    QVERIFY(!shown("waitingGroup"));
    QVERIFY(!shown("cancelLinkButton"));
}

// What the main window's "Link Again…" asks for: the settings in front, linking begun as by the link button, and
// asked again while it waits, nothing more.
void TestSettingsWindow::showAndLinkStartsLinking()
{
    serveLinking();
    // The window is built already linked. showAndLink starts linking anyway, as the link button
    // would in the linked state, where it reads Re-link.
    makeWindow(true);
    QVERIFY(!m_window->isVisible());
    m_window->showAndLink();
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_state->linkPhase().kind, LinkPhase::Kind::Waiting);
    QTRY_COMPARE(text("pairCode"), u"K7MX3Q"_qs);
    QCOMPARE(m_opened.size(), 1);
    // Counts start requests in the fake server's request log; polls go to a different path and are
    // not counted.
    const auto linkRequests = [this] {
        return std::count_if(m_server->requests().begin(), m_server->requests().end(),
            [](const FakeServer::Request& request) { return request.target == "/api/link"; });
    };
    QCOMPARE(linkRequests(), 1);
    // A second call while waiting must bring the window forward without starting another link: the
    // phase stays Waiting and the start count stays at one.
    m_window->showAndLink();
    QCOMPARE(m_state->linkPhase().kind, LinkPhase::Kind::Waiting);
    QCOMPARE(linkRequests(), 1);
}

void TestSettingsWindow::syncRows()
{
    // One message, so a sync makes a single messages request.
    m_client->addMessage(makeMessage(1, 1));
    makeWindow(true);
    // No sync has run yet, so the row reads Never and no progress or error is shown.
    QCOMPARE(text("lastSyncedValue"), u"Never"_qs);
    QVERIFY(shown("lastSyncedValue"));
    QVERIFY(!shown("syncProgress"));
    QVERIFY(!shown("lastErrorRow"));

    // An hour's latency holds the messages request open, so the window can be checked in the
    // middle of a sync.
    m_client->latency = std::chrono::hours(1); // held until the test lets go
    QTest::mouseClick(find<QPushButton>("syncNowButton"), Qt::LeftButton);
    // The click starts the sync through the event loop, so the test waits until the state reports
    // it.
    QTRY_VERIFY(m_state->isSyncing());
    QVERIFY(shown("syncProgress"));
    QVERIFY(!shown("lastSyncedValue"));
    QVERIFY(!find<QPushButton>("syncNowButton")->isEnabled());
    // Clearing the cache stays enabled during a sync; only Sync Now is disabled, so a second pass
    // cannot be started.
    QVERIFY(find<QPushButton>("clearCacheButton")->isEnabled());
    // The held request has been made exactly once.
    QCOMPARE(m_client->count(u"messages"_qs), 1);

    // Zero latency before unlinking, so every request from here on answers at once.
    m_client->latency = std::chrono::milliseconds(0);
    await(m_state->unlink()); // stops the held pass; then link again and sync for real
    QVERIFY(await(m_state->configure(QUrl(u"https://push.example.com"_qs), u"secret"_qs)));
    await(m_state->sync());
    QTRY_VERIFY(!m_state->isSyncing());
    QVERIFY(m_state->lastSyncDate().has_value());
    // The row shows the state's last sync date through the same relative-time formatter the window
    // uses.
    QCOMPARE(text("lastSyncedValue"), RelativeTime::dateText(*m_state->lastSyncDate()));
    QVERIFY(text("lastSyncedValue") != u"Never"_qs);
    QVERIFY(find<QPushButton>("syncNowButton")->isEnabled());
}

void TestSettingsWindow::lastErrorRow()
{
    // Every messages request fails with this sync error, so the next sync ends with an error
    // recorded.
    m_client->failures.insert(u"messages"_qs, failWith(SyncError::paginationDidNotAdvance()));
    makeWindow(true);
    await(m_state->sync());
    QVERIFY(m_state->lastSyncError().has_value());
    QVERIFY(shown("lastErrorRow"));
    // The row shows the state's error text unchanged, in the negative colour.
    QCOMPARE(text("lastErrorValue"), *m_state->lastSyncError());
    QVERIFY(readsAs(find<QLabel>("lastErrorValue"), Colours::negative()));
    // Dismissing the error is enough to hide the row; no new sync is needed.
    m_state->dismissSyncError();
    QVERIFY(!shown("lastErrorRow"));
}

void TestSettingsWindow::permissionRows_data()
{
    // For each status, the columns give the text, whether it reads green, and which of the two
    // buttons and the explanatory tooltip appear.
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("green");
    QTest::addColumn<bool>("openSettings");
    QTest::addColumn<bool>("turnOn");
    QTest::addColumn<bool>("hint");
    // Only an undecided status offers to ask; only a denied one sends the user to the desktop's
    // settings. Denied and unavailable explain themselves in a tooltip.
    QTest::newRow("not determined") << Status::NotDetermined << u"Not set"_qs << false << false << true << false;
    QTest::newRow("denied") << Status::Denied << u"Off"_qs << false << true << false << true;
    QTest::newRow("authorized") << Status::Authorized << u"On"_qs << true << false << false << false;
    QTest::newRow("provisional") << Status::Provisional << u"Provisional"_qs << false << false << false << false;
    QTest::newRow("ephemeral") << Status::Ephemeral << u"Ephemeral"_qs << false << false << false << false;
    // Nothing to ask and nothing to open: the row says why instead.
    QTest::newRow("no notification server")
        << Status::Unavailable << u"No notification service running"_qs << false << false << false << true;
}

void TestSettingsWindow::permissionRows()
{
    QFETCH(Status, status);
    QFETCH(QString, text);
    QFETCH(bool, green);
    QFETCH(bool, openSettings);
    QFETCH(bool, turnOn);
    QFETCH(bool, hint);
    m_centre.status = status;
    makeWindow(false);
    // The status is read when the window is shown and reported by this signal, so the spy must
    // exist before show to catch the first read.
    QSignalSpy read(m_window.get(), &SettingsWindow::notificationStatusRead);
    m_window->show();
    // The read completes later, through the event loop, so the test waits for it.
    QTRY_COMPARE(read.size(), 1);
    QCOMPARE(m_window->notificationStatus(), status);
    QCOMPARE(this->text("permissionValue"), text);
    auto* value = find<QLabel>("permissionValue");
    // Compared both ways: every row but authorized must not read as the positive green.
    QCOMPARE(readsAs(value, Colours::positive()), green);
    QCOMPARE(shown("openSystemSettingsButton"), openSettings);
    QCOMPARE(shown("turnOnNotificationsButton"), turnOn);
    // The hint lives in the value's tooltip; an empty tooltip means no hint.
    QCOMPARE(!value->toolTip().isEmpty(), hint);
    if (openSettings) {
        QTest::mouseClick(find<QPushButton>("openSystemSettingsButton"), Qt::LeftButton);
        QCOMPARE(m_systemSettingsOpened, 1);
    }
}

void TestSettingsWindow::turnOnNotificationsRegisters()
{
    makeWindow(false);
    QSignalSpy read(m_window.get(), &SettingsWindow::notificationStatusRead);
    m_window->show();
    QTRY_COMPARE(read.size(), 1);
    // The desktop's status is set before the click, so the read that follows the granted request
    // sees Authorized.
    m_centre.status = Status::Authorized; // what the desktop reports once the request is granted
    QTest::mouseClick(find<QPushButton>("turnOnNotificationsButton"), Qt::LeftButton);
    // The request leads to a second read of the status, after which the row and buttons are
    // updated.
    QTRY_COMPARE(read.size(), 2);
    // One permission request was made, and the grant led to one remote-notification registration.
    QCOMPARE(m_centre.requests, 1);
    QCOMPARE(m_registrations, 1);
    QCOMPARE(text("permissionValue"), u"On"_qs);
    QVERIFY(!shown("turnOnNotificationsButton"));

    // Refused: the status stays as the desktop reports it and nothing registers.
    m_window->hide();
    m_centre.status = Status::NotDetermined;
    m_window->show();
    QTRY_COMPARE(read.size(), 3);
    // The fake centre now refuses the request.
    m_centre.grant = false;
    QTest::mouseClick(find<QPushButton>("turnOnNotificationsButton"), Qt::LeftButton);
    QTRY_COMPARE(read.size(), 4);
    // A refused request registers nothing, so the count stays at the one from the grant.
    QCOMPARE(m_registrations, 1);
    QCOMPARE(text("permissionValue"), u"Not set"_qs);
    // init does not reset the fake centre's grant flag, so it is put back here for the tests that
    // follow.
    m_centre.grant = true;
}

// The status is read at each opening; its green goes when the desktop no longer allows notifications.
void TestSettingsWindow::permissionColourFollowsTheStatus()
{
    makeWindow(false);
    QSignalSpy read(m_window.get(), &SettingsWindow::notificationStatusRead);
    auto* value = find<QLabel>("permissionValue");
    int opened = 0;
    // Authorized comes twice, so the green must both go away and come back.
    for (const Status status : { Status::Authorized, Status::Denied, Status::Authorized, Status::NotDetermined }) {
        m_centre.status = status;
        m_window->show();
        ++opened;
        // Each opening reads the status once, so after the nth show the spy holds n reads.
        QTRY_COMPARE(read.size(), opened);
        QCoreApplication::sendPostedEvents(); // the palette's own change events
        QVERIFY2(readsAs(value, Colours::positive()) == (status == Status::Authorized),
            qPrintable(value->palette().color(QPalette::WindowText).name()));
        // Hidden so the next show counts as a new opening.
        m_window->hide();
    }
}

void TestSettingsWindow::pushRegistrationRow_data()
{
    // Whether the push service is there, whether the state has registered, and the expected text
    // and hint.
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hint");
    QTest::newRow("pending") << true << false << u"Pending"_qs << false;
    QTest::newRow("registered") << true << true << u"Registered"_qs << false;
    // Without a push service, the tooltip mentions the every-few-minutes checks that take the
    // place of pushes.
    QTest::newRow("no push service") << false << false << u"Not available"_qs << true;
}

void TestSettingsWindow::pushRegistrationRow()
{
    QFETCH(bool, available);
    QFETCH(bool, registered);
    QFETCH(QString, text);
    QFETCH(bool, hint);
    // Set in the window's services before the window is built.
    m_services.pushServiceAvailable = available;
    makeWindow(true);
    // Marked after the window exists, so the row must follow the state's change rather than only
    // read it at construction.
    if (registered)
        m_state->markPushRegistered();
    QCOMPARE(this->text("pushRegistrationValue"), text);
    const QString toolTip = find<QLabel>("pushRegistrationValue")->toolTip();
    // Only the phrase about checking every few minutes is looked for, not the whole tooltip.
    QCOMPARE(toolTip.contains(u"every few minutes"_qs), hint);
}

void TestSettingsWindow::confirmations_data()
{
    // Each row names the button that asks, the question box's object name, its texts, the
    // confirming button's text, and how the question is answered.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("windowTitle"); // short, so that the title bar does not cut it
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("destructive");
    QTest::addColumn<QString>("answer"); // confirm, cancel, escape
    const QString unlinkMessage = u"Removes this device from the server, clears the saved secret and local messages. "
                                  u"You can link again anytime."_qs;
    const QString clearMessage = u"Deletes cached messages and apps on this device, then re-syncs from the server."_qs;
    // Two questions, each answered in three ways, give six rows.
    for (const QString& answer : { u"confirm"_qs, u"cancel"_qs, u"escape"_qs }) {
        QTest::addRow("unlink, %s", qPrintable(answer))
            << u"unlinkButton"_qs << u"unlinkConfirmation"_qs << u"Unlink this device?"_qs << u"Unlink"_qs
            << unlinkMessage << u"Unlink"_qs << answer;
        QTest::addRow("clear, %s", qPrintable(answer))
            << u"clearCacheButton"_qs << u"clearConfirmation"_qs << u"Clear local cache?"_qs << u"Clear Cache"_qs
            << clearMessage << u"Clear"_qs << answer;
    }
}

void TestSettingsWindow::confirmations()
{
    QFETCH(QString, button);
    QFETCH(QString, box);
    QFETCH(QString, title);
    QFETCH(QString, windowTitle);
    QFETCH(QString, message);
    QFETCH(QString, destructive);
    QFETCH(QString, answer);
    // Three messages, synced once before the question, so there is a cache that clearing must
    // empty and refill, or that the other answers must keep.
    for (qint64 id = 1; id <= 3; ++id)
        m_client->addMessage(makeMessage(id, 1));
    makeWindow(true);
    await(m_state->sync());
    // The count of messages requests so far, so clearing can be shown to pull again.
    const int pagesBefore = m_client->count(u"messages"_qs);
    m_window->show();

    QTest::mouseClick(m_window->findChild<QPushButton*>(button), Qt::LeftButton);
    auto* dialog = m_window->findChild<QMessageBox*>(box);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // Window-modal, so the question blocks only the settings window and not the rest of the
    // program.
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->text(), title);
    QCOMPARE(dialog->windowTitle(), windowTitle);
    // Wide enough for the title beside the application's name, with room for the title bar's buttons.
    const QFontMetrics metrics = dialog->fontMetrics();
    // The width must hold the window title, an em dash and the application's display name, plus
    // the width of eight letter Ms for the title bar's buttons.
    QVERIFY(dialog->width()
        >= metrics.horizontalAdvance(windowTitle + u" \u2014 "_qs + QGuiApplication::applicationDisplayName())
            + 8 * metrics.horizontalAdvance(u'M'));
    QCOMPARE(dialog->informativeText(), message);
    const QList<QAbstractButton*> buttons = dialog->buttons();
    // Exactly two buttons: the destructive one and Cancel.
    QCOMPARE(buttons.size(), 2);
    // The buttons are found by the box's name plus Confirm or Cancel.
    auto* confirm = dialog->findChild<QPushButton*>(box + u"Confirm"_qs);
    auto* cancel = dialog->findChild<QPushButton*>(box + u"Cancel"_qs);
    QCOMPARE(confirm->text(), destructive);
    QCOMPARE(dialog->buttonRole(confirm), QMessageBox::DestructiveRole);
    QCOMPARE(cancel->text(), u"Cancel"_qs);
    QCOMPARE(dialog->buttonRole(cancel), QMessageBox::RejectRole);
    // Escape answers with Cancel, so escape rows must leave everything as it was.
    QCOMPARE(dialog->escapeButton(), cancel);

    // QPointer turns null when the box is deleted, so the wait below ends only when the answered
    // box has destroyed itself.
    const QPointer<QMessageBox> watched(dialog);
    if (answer == u"confirm")
        QTest::mouseClick(confirm, Qt::LeftButton);
    else if (answer == u"cancel")
        QTest::mouseClick(cancel, Qt::LeftButton);
    else
        QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!watched);
    QVERIFY(m_window->isVisible()); // Escape answered the question; the settings stay open

    const bool unlinking = box == u"unlinkConfirmation";
    // Unlinking revokes this device on the server exactly once and leaves the state unconfigured.
    if (answer == u"confirm" && unlinking) {
        QTRY_VERIFY(!m_state->isConfigured());
        QCOMPARE(m_client->count(u"revokeDevice"_qs), 1);
    } else if (answer == u"confirm") {
        // Cleared, then pulled again from the start.
        QTRY_VERIFY(m_client->count(u"messages"_qs) > pagesBefore);
        QTRY_VERIFY(!m_state->isSyncing());
        // Counts messages requests that begin from the start, that is, with argument 0. The first
        // sync made one, and the sync after clearing makes a second, hence two.
        const auto fromStart = [this] {
            return std::count_if(m_client->calls.begin(), m_client->calls.end(),
                [](const ScriptedClient::Call& call) { return call.op == u"messages" && call.argument == 0; });
        };
        QCOMPARE(fromStart(), 2);
        QVERIFY(m_state->isConfigured());
        QCOMPARE(m_client->count(u"revokeDevice"_qs), 0);
        // Refilled from the server: the same three messages are back in the cache.
        QCOMPARE(m_state->cache().fetchMessages().size(), 3);
    } else {
        // A sync gives any unlink or clear that was wrongly started a chance to act before the
        // checks.
        await(m_state->sync()); // gives anything wrongly started the time to act
        QVERIFY(m_state->isConfigured());
        QCOMPARE(m_client->count(u"revokeDevice"_qs), 0);
        QCOMPARE(m_state->cache().fetchMessages().size(), 3);
    }
}

// The question was asked about the account linked then; a browser link that completes while it is open installs
// another, which the answer must leave alone.
void TestSettingsWindow::unlinkConfirmationKeepsItsAccount()
{
    // Shared with the server's handler, which holds a copy of the pointer, so flipping it later
    // changes the poll answers.
    auto approved = std::make_shared<bool>(false);
    m_server = std::make_unique<FakeServer>();
    m_server->setHandler([approved](const FakeServer::Request& request) {
        if (request.target == "/api/link")
            return Response::json(R"({"code":"K7MX3Q","poll_token":"pt-1","expires_in":600})");
        // Once approved, polling hands out a new secret, which the state installs as the linked
        // account.
        if (request.target == "/api/link/poll" && *approved)
            return Response::json(R"({"status":"approved","secret":"new-secret"})");
        if (request.target == "/api/link/poll")
            return Response::json(R"({"status":"pending"})");
        return Response::empty(404);
    });
    m_services.serverURL = m_server->url();
    // The window is linked with the original secret before a second link begins.
    makeWindow(true);
    m_window->show();
    QTest::mouseClick(find<QPushButton>("linkButton"), Qt::LeftButton);
    QTRY_COMPARE(text("pairCode"), u"K7MX3Q"_qs);

    // The question is asked while the account with the original secret is still installed.
    QTest::mouseClick(find<QPushButton>("unlinkButton"), Qt::LeftButton);
    auto* dialog = m_window->findChild<QMessageBox*>(u"unlinkConfirmation"_qs);
    QVERIFY(dialog);
    *approved = true;
    // Waits until the browser link completes and the new secret replaces the old one, with the
    // question still open.
    QTRY_COMPARE(m_state->config().value_or(DeviceConfig {}).deviceSecret, u"new-secret"_qs);

    const QPointer<QMessageBox> watched(dialog);
    // Confirming now must not remove the account installed after the question was asked.
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"unlinkConfirmationConfirm"_qs), Qt::LeftButton);
    QTRY_VERIFY(!watched);
    await(m_state->sync()); // gives a wrongly started unlink the time to act
    // Still linked, with the new secret, and no device was revoked.
    QVERIFY(m_state->isConfigured());
    QCOMPARE(m_state->config()->deviceSecret, u"new-secret"_qs);
    QCOMPARE(m_client->count(u"revokeDevice"_qs), 0);
    // The stored credentials hold the new secret too, not only the state in memory.
    const std::optional<DeviceConfig> stored = await(DeviceConfig::load(m_credentials));
    QCOMPARE(stored.value_or(DeviceConfig {}).deviceSecret, u"new-secret"_qs);
}

// The destructive buttons and the confirming buttons of their questions keep their red, and it reads on the button's
// face at the guidelines' 4.5:1, whether the palette was there first or changed while the window was open.
void TestSettingsWindow::destructiveTextReads_data()
{
    // The palette column is the one in force when the check runs. With changedWhileOpen set, the
    // window opens under the other palette and switches to this one while a question is open.
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("changedWhileOpen");
    QTest::newRow("light") << lightPalette() << false;
    QTest::newRow("dark") << darkPalette() << false;
    // The row that goes from light to dark carries darkPalette, because the column holds the
    // palette it ends with.
    QTest::newRow("light, then dark") << darkPalette() << true;
    QTest::newRow("dark, then light") << lightPalette() << true;
}

void TestSettingsWindow::destructiveTextReads()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, changedWhileOpen);
    // The application palette is put back on every exit from this test, including the early return
    // after a failure.
    const QPalette original = QApplication::palette();
    const auto restore = qScopeGuard([&original] { QApplication::setPalette(original); });
    // Picks the opposite of the row's palette, telling them apart by comparing with the light
    // palette.
    const QPalette other = palette == lightPalette() ? darkPalette() : lightPalette();
    QApplication::setPalette(changedWhileOpen ? other : palette);
    makeWindow(true);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // The button face is compared with the palette's Active Button colour until they match, which
    // shows the new palette has reached this widget before its colours are judged.
    const auto checkReadable = [&palette](QPushButton* button) {
        QVERIFY(button);
        // The palette reaches the widgets through the event queue.
        QTRY_VERIFY2(button->palette().color(QPalette::Button) == palette.color(QPalette::Active, QPalette::Button),
            qPrintable(button->objectName() + u" on "_qs + button->palette().color(QPalette::Button).name()));
        const QPalette shown = button->palette();
        // Both groups are checked, since a button is drawn with one or the other depending on
        // whether its window is active.
        for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
            const QColor text = shown.color(group, QPalette::ButtonText);
            const QColor face = shown.color(group, QPalette::Button);
            // At least 4.5:1 between text and face, computed by this file's own contrast function.
            const double ratio = contrast(text, face);
            QVERIFY2(ratio >= 4.5,
                qPrintable(u"%1: %2 on %3 is %4:1"_qs.arg(button->objectName(), text.name(), face.name())
                               .arg(ratio, 0, 'f', 2)));
            // Still red: the colour tells the danger.
            QVERIFY2(text.red() > text.green() + 40 && text.red() > text.blue() + 40, qPrintable(text.name()));
        }
    };
    // Each destructive button is pressed to open its question, so both the button and the
    // question's confirming button can be judged.
    for (const char* name : { "unlinkButton", "clearCacheButton" }) {
        auto* button = find<QPushButton>(name);
        QTest::mouseClick(button, Qt::LeftButton);
        // The window's accessors return the open question box for the button just pressed.
        QMessageBox* box
            = name == QByteArrayView("unlinkButton") ? m_window->unlinkConfirmation() : m_window->clearConfirmation();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        // The palette changes under an open question, the case in which a colour fixed only at
        // creation would go stale.
        if (changedWhileOpen)
            QApplication::setPalette(palette);
        checkReadable(button);
        checkReadable(box->findChild<QPushButton*>(box->objectName() + u"Confirm"_qs));
        // A failed QVERIFY inside the lambda only leaves the lambda, so the failure is checked
        // here to stop the loop.
        if (QTest::currentTestFailed())
            return;
        const QPointer<QMessageBox> closing(box);
        // Closing the box without an answer. The wait below ends when the box has been deleted.
        box->close();
        QTRY_VERIFY(!closing);
        // Switched back, so the next button's question also sees the palette change while it is
        // open.
        if (changedWhileOpen)
            QApplication::setPalette(other);
    }
}

// The red of the last error and the green of "Linked" read on the window in a light and in a dark palette.
void TestSettingsWindow::statusTextsRead_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << lightPalette();
    QTest::newRow("dark") << darkPalette();
}

void TestSettingsWindow::statusTextsRead()
{
    QFETCH(QPalette, palette);
    const QPalette original = QApplication::palette();
    const auto restore = qScopeGuard([&original] { QApplication::setPalette(original); });
    QApplication::setPalette(palette);
    // Every messages request fails, so the last-error row has text to judge.
    m_client->failures.insert(u"messages"_qs, failWith(SyncError::paginationDidNotAdvance()));
    makeWindow(true);
    await(m_state->sync());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(readsAs(find<QLabel>("lastErrorValue"), Colours::negative()));
    QTRY_VERIFY(readsAs(find<QLabel>("linkedLabel"), Colours::positive()));
    // The label's window colour is the palette's, so readsAs judged the text against the
    // background actually behind it.
    QCOMPARE(find<QLabel>("lastErrorValue")->palette().color(QPalette::Window), palette.color(QPalette::Window));
}

void TestSettingsWindow::versionText_data()
{
    QTest::addColumn<std::optional<QString>>("shortVersion");
    QTest::addColumn<std::optional<QString>>("build");
    QTest::addColumn<QString>("text");
    QTest::newRow("both") << std::optional<QString>(u"1.4.2"_qs) << std::optional<QString>(u"87"_qs)
                          << u"1.4.2 (87)"_qs;
    QTest::newRow("no build") << std::optional<QString>(u"1.4.2"_qs) << std::optional<QString>() << u"1.4.2 (?)"_qs;
    QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>() << u"? (?)"_qs;
    // When the build equals the short version, the version is shown once, without the
    // parenthesised build.
    QTest::newRow("the build is the version")
        << std::optional<QString>(u"1.4.2"_qs) << std::optional<QString>(u"1.4.2"_qs) << u"1.4.2"_qs;
}

void TestSettingsWindow::versionText()
{
    QFETCH(std::optional<QString>, shortVersion);
    QFETCH(std::optional<QString>, build);
    QFETCH(QString, text);
    m_services.shortVersion = shortVersion;
    m_services.buildVersion = build;
    makeWindow(false);
    QCOMPARE(this->text("versionValue"), text);
}

// The settings open over the main window, as its transient, centred on it where the screen has room, and always
// whole within the screen's room for windows, at a height that fits it, however the main window lies.
void TestSettingsWindow::opensOverTheMainWindowWithinTheScreen_data()
{
    // Each value is thousandths of the screen's available room. For example, on a room 1920 pixels
    // wide, an x of 250 places the main window's left edge 480 pixels in.
    QTest::addColumn<QRect>("mainWindow"); // as a fraction of the screen's room, in thousandths
    QTest::addColumn<bool>("centred");
    QTest::newRow("in the middle") << QRect(250, 250, 500, 500) << true;
    QTest::newRow("at the top left") << QRect(0, 0, 400, 400) << false;
    QTest::newRow("at the bottom right") << QRect(600, 600, 400, 400) << false;
    QTest::newRow("the whole screen") << QRect(0, 0, 1000, 1000) << true;
}

void TestSettingsWindow::opensOverTheMainWindowWithinTheScreen()
{
    QFETCH(QRect, mainWindow);
    QFETCH(bool, centred);
    m_mainWindow = std::make_unique<QWidget>();
    const QRect room = m_mainWindow->screen()->availableGeometry();
    // Offset plus extent times the fraction over 1000, multiplied in 64 bits before dividing. For
    // example, x 0, extent 1920 and 250 give 480.
    const auto scaled = [&room](int x, int extent, int of) { return x + int(qint64(extent) * of / 1000); };
    m_mainWindow->setGeometry(scaled(room.x(), room.width(), mainWindow.x()),
        scaled(room.y(), room.height(), mainWindow.y()), room.width() * mainWindow.width() / 1000,
        room.height() * mainWindow.height() / 1000);
    m_mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_mainWindow.get()));
    makeWindow(true, QUrl(u"https://push.example.com"_qs), m_mainWindow.get());
    // showAndRaise places the window; the checks below read where it was put.
    m_window->showAndRaise();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    QVERIFY(m_window->isWindow());
    // The settings are their own window, but transient for the main window, so the window system
    // keeps them with it.
    QCOMPARE(m_window->windowHandle()->transientParent(), m_mainWindow->windowHandle());
    const QRect placed = m_window->frameGeometry();
    // The whole frame, title bar included, must lie inside the screen's available room. The
    // message prints both rectangles when it does not.
    QVERIFY2(room.contains(placed),
        qPrintable(u"(%1, %2) %3\u00d7%4 outside (%5, %6) %7\u00d7%8"_qs.arg(placed.x())
                       .arg(placed.y())
                       .arg(placed.width())
                       .arg(placed.height())
                       .arg(room.x())
                       .arg(room.y())
                       .arg(room.width())
                       .arg(room.height())));
    // At least the minimum height, unless the screen's room is shorter than that minimum.
    QVERIFY(m_window->height() >= m_window->minimumHeight() || room.height() < m_window->minimumHeight());
    // No taller than it needs: the content's own height, or the room there is.
    QVERIFY(m_window->height() <= std::max(680, m_window->minimumHeight()));
    // Only the middle and whole-screen rows are centred. A main window in a corner leaves no room
    // to centre on it, so the window is pushed back inside the screen instead.
    if (centred) {
        const QPoint offCentre = placed.center() - m_mainWindow->frameGeometry().center();
        // Up to 2 pixels off in total, across both axes, allows for rounding in the centring.
        QVERIFY2(offCentre.manhattanLength() <= 2, qPrintable(u"%1 px off centre"_qs.arg(offCentre.manhattanLength())));
    }

    // Closed and opened again after the main window moved, it opens over it again.
    m_window->close();
    // Moved to the room's top-left corner while the settings are closed.
    m_mainWindow->move(room.topLeft());
    m_window->showAndRaise();
    QVERIFY(room.contains(m_window->frameGeometry()));
    // Reopened, the settings overlap the moved main window, so they followed it.
    QVERIFY(m_window->frameGeometry().intersects(m_mainWindow->frameGeometry()));
}

void TestSettingsWindow::aboutAndDone()
{
    makeWindow(false);
    // The minimum size and the title are fixed values the window sets.
    QCOMPARE(m_window->minimumSize(), QSize(480, 560));
    QCOMPARE(m_window->windowTitle(), u"Settings"_qs);
    QTest::mouseClick(find<QPushButton>("webDashboardLink"), Qt::LeftButton);
    // The web dashboard opens the server address. Here it is the default makeWindow supplies,
    // because no fake server was set.
    QCOMPARE(m_opened, QList<QUrl> { m_services.serverURL });

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Done hides the window rather than destroying it, so showAndRaise can bring it back.
    QTest::mouseClick(find<QPushButton>("doneButton"), Qt::LeftButton);
    QVERIFY(!m_window->isVisible());
    m_window->showAndRaise();
    QVERIFY(m_window->isVisible());
    // Waits for the window to be active, so the Escape below reaches it.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());

    // Every widget of the form can be named by a screenshot script or an accessibility tool.
    auto* content = find<QWidget>("settingsContent");
    const QList<QWidget*> widgets = content->findChildren<QWidget*>();
    // More than 40 widgets makes sure the search reached the form's contents and not an empty
    // container.
    QVERIFY(widgets.size() > 40);
    for (QWidget* widget : widgets) {
        // The rule covers labels, buttons, combo boxes, progress bars and plain QWidget
        // containers, matched by exact class. Other widget classes are left out.
        const bool ours = qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)
            || qobject_cast<QComboBox*>(widget) || qobject_cast<QProgressBar*>(widget)
            || widget->metaObject() == &QWidget::staticMetaObject;
        // The failure names the widget's class and its parent's object name, to find the unnamed
        // widget.
        QVERIFY2(!ours || !widget->objectName().isEmpty(),
            qPrintable(widget->metaObject()->className() + (u" in "_qs + widget->parent()->objectName())));
    }
}

// Ctrl+W closes the settings as it closes the main window.
void TestSettingsWindow::closeWindowKeys()
{
    makeWindow(false);
    m_window->show();
    // Waits for activation so the key press reaches the settings window.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!m_window->isVisible());
}

// Every click on the status item but the one for its menu brings the window back.
void TestSettingsWindow::statusItemActivation_data()
{
    // Each activation reason the tray icon can report, and whether it should ask to open the
    // window.
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("opens");
    QTest::newRow("left click") << QSystemTrayIcon::Trigger << true;
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << true;
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true;
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << true;
    // The menu's own click only opens the menu; it must not bring the window back.
    QTest::newRow("menu") << QSystemTrayIcon::Context << false;
}

void TestSettingsWindow::statusItemActivation()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, opens);
    makeWindow(false);
    StatusItem item(*m_state);
    QSignalSpy opened(&item, &StatusItem::openRequested);
    // The tray icon's signal is emitted directly, as the desktop would on a click.
    emit item.trayIcon()->activated(reason);
    QCOMPARE(opened.size(), opens ? 1 : 0);
}

void TestSettingsWindow::checkInterval_data()
{
    // The raw value stored under checkInterval before the window is built, and the choice the
    // combo box should show.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing stored") << QVariant() << u"5 minutes"_qs;
    QTest::newRow("one minute") << QVariant(60) << u"1 minute"_qs;
    QTest::newRow("fifteen minutes") << QVariant(900) << u"15 minutes"_qs;
    // A number that is not one of the offered choices falls back to five minutes, like nothing
    // stored.
    QTest::newRow("not a choice") << QVariant(42) << u"5 minutes"_qs;
    // A value that is not a number at all also falls back to five minutes.
    QTest::newRow("not a number") << QVariant(u"often"_qs) << u"5 minutes"_qs;
}

void TestSettingsWindow::checkInterval()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    if (stored.isValid())
        m_prefs->file().setValue(u"checkInterval"_qs, stored);
    makeWindow(false);
    auto* combo = find<QComboBox>("checkInterval");
    QCOMPARE(combo->currentText(), shown);
    // Exactly three choices are offered: 1, 5 and 15 minutes.
    QCOMPARE(combo->count(), 3);

    QSignalSpy changed(m_window.get(), &SettingsWindow::checkIntervalChanged);
    // Chooses an item other than the one shown, so the change really happens: 1 minute when 15 is
    // shown, otherwise 15.
    const int target = combo->findText(shown == u"15 minutes" ? u"1 minute"_qs : u"15 minutes"_qs);
    combo->setCurrentIndex(target);
    // One choice gives exactly one change signal.
    QCOMPARE(changed.size(), 1);
    // The signal carries the interval as std::chrono::seconds.
    const auto chosen = changed.first().first().value<std::chrono::seconds>();
    // The item's data holds the interval in seconds; for 15 minutes, that is 900.
    QCOMPARE(chosen.count(), combo->itemData(target).toLongLong());
    // The preference is stored as a count of seconds under the same key.
    QCOMPARE(m_prefs->file().value(u"checkInterval"_qs).toLongLong(), chosen.count());
    // Reading back through CheckInterval gives the same interval the signal carried.
    QCOMPARE(CheckInterval::load(*m_prefs), chosen);
}

void TestSettingsWindow::startAtLogin()
{
    makeWindow(false);
    auto* box = find<QCheckBox>("startAtLogin");
    QVERIFY(shown("startAtLogin"));
    // The switch starts off, matching the fake login item.
    QVERIFY(!box->isChecked()); // off until the user asks
    QTest::mouseClick(box, Qt::LeftButton);
    // One click asks once, to turn it on.
    QCOMPARE(m_loginItem.requests, QList<bool> { true });
    QVERIFY(m_loginItem.enabled);
    QVERIFY(box->isChecked());

    // Refused: the box shows what the desktop kept.
    m_loginItem.refuse = true;
    // The request to turn it off is recorded, but refused.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(m_loginItem.requests, (QList<bool> { true, false }));
    // The box follows the login item's state, which stayed on, not the click.
    QVERIFY(box->isChecked());

    // Without a way to start at login, it is not offered.
    m_window.reset();
    // Without a login item and without preferences there is nothing to switch and nowhere to store
    // the interval.
    m_services.loginItem = nullptr;
    m_services.preferences = nullptr;
    // Rebuilt without a main window, over the same state.
    m_window = std::make_unique<SettingsWindow>(*m_state, m_services);
    QVERIFY(!shown("startAtLogin"));
    // Both rows are hidden, not just disabled.
    QVERIFY(!shown("checkIntervalRow"));
}

// The hint promises a status icon only while the desktop shows one, and follows it as a panel comes and goes.
void TestSettingsWindow::startAtLoginHint()
{
    makeWindow(false);
    auto* box = find<QCheckBox>("startAtLogin");
    const QString withoutIcon
        = u"Tidewell starts in the background, syncing and notifying. Launch it again to open its window."_qs;
    const QString withIcon = u"Tidewell starts in the background with its status icon, syncing and notifying."_qs;
    // The window starts out assuming no status icon, so the hint tells the user to launch the
    // program again.
    QCOMPARE(box->toolTip(), withoutIcon);
    // The hint follows each change, in either direction.
    m_window->setStatusIconShown(true);
    QCOMPARE(box->toolTip(), withIcon);
    m_window->setStatusIconShown(false);
    QCOMPARE(box->toolTip(), withoutIcon);
}

void TestSettingsWindow::statusItemContent_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QStringList>("menu");
    // An empty string stands for the separator in the expected menu.
    const QString sep;
    QTest::newRow("0") << qint64(0) << QString() << u"Tidewell \u2014 no unread"_qs
                       << QStringList { u"Open Tidewell"_qs, sep, u"Quit Tidewell"_qs };
    // A negative count reads as no unread, with no Mark Read entry.
    QTest::newRow("negative") << qint64(-4) << QString() << u"Tidewell \u2014 no unread"_qs
                              << QStringList { u"Open Tidewell"_qs, sep, u"Quit Tidewell"_qs };
    // The title has a leading space. One unread uses the singular, and the entry reads Mark 1 Read
    // without All.
    QTest::newRow("1") << qint64(1) << u" 1"_qs << u"1 unread notification"_qs
                       << QStringList { u"Open Tidewell"_qs, u"Mark 1 Read"_qs, sep, u"Quit Tidewell"_qs };
    QTest::newRow("99") << qint64(99) << u" 99"_qs << u"99 unread notifications"_qs
                        << QStringList { u"Open Tidewell"_qs, u"Mark All 99 Read"_qs, sep, u"Quit Tidewell"_qs };
    // From 100 on, the title shows 99+, while the tooltip and the menu entry give the full count.
    QTest::newRow("100") << qint64(100) << u" 99+"_qs << u"100 unread notifications"_qs
                         << QStringList { u"Open Tidewell"_qs, u"Mark All 100 Read"_qs, sep, u"Quit Tidewell"_qs };
    QTest::newRow("250") << qint64(250) << u" 99+"_qs << u"250 unread notifications"_qs
                         << QStringList { u"Open Tidewell"_qs, u"Mark All 250 Read"_qs, sep, u"Quit Tidewell"_qs };
}

void TestSettingsWindow::statusItemContent()
{
    QFETCH(qint64, count);
    QFETCH(QString, title);
    QFETCH(QString, toolTip);
    QFETCH(QStringList, menu);
    // forCount builds the content from the count alone, without a state or a tray icon.
    const StatusItemContent content = StatusItemContent::forCount(count);
    QCOMPARE(content.title, title);
    QCOMPARE(content.toolTip, toolTip);
    QStringList texts;
    for (const auto& entry : content.menu)
        texts.append(entry.text);
    QCOMPARE(texts, menu);
    // The entry with empty text is of the separator kind; indexOf finds the first one.
    QCOMPARE(content.menu.at(texts.indexOf(QString())).kind, StatusItemContent::MenuEntry::Kind::Separator);
}

// The real tray item over a real state: its tooltip and icon follow the count, its menu is built when it opens.
void TestSettingsWindow::statusItemFollowsTheCount_data()
{
    // The number of unread messages to create, and the tooltip and menu the real item should show
    // for it.
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QStringList>("menu");
    QTest::newRow("0") << 0 << u"Tidewell \u2014 no unread"_qs
                       << QStringList { u"Open Tidewell"_qs, QString(), u"Quit Tidewell"_qs };
    QTest::newRow("1") << 1 << u"1 unread notification"_qs
                       << QStringList { u"Open Tidewell"_qs, u"Mark 1 Read"_qs, QString(), u"Quit Tidewell"_qs };
    QTest::newRow("99") << 99 << u"99 unread notifications"_qs
                        << QStringList { u"Open Tidewell"_qs, u"Mark All 99 Read"_qs, QString(), u"Quit Tidewell"_qs };
    QTest::newRow("100") << 100 << u"100 unread notifications"_qs
                         << QStringList { u"Open Tidewell"_qs, u"Mark All 100 Read"_qs, QString(),
                                u"Quit Tidewell"_qs };
    QTest::newRow("250") << 250 << u"250 unread notifications"_qs
                         << QStringList { u"Open Tidewell"_qs, u"Mark All 250 Read"_qs, QString(),
                                u"Quit Tidewell"_qs };
}

void TestSettingsWindow::statusItemFollowsTheCount()
{
    QFETCH(int, count);
    QFETCH(QString, toolTip);
    QFETCH(QStringList, menu);
    // One message per count, each unread after the sync.
    for (qint64 id = 1; id <= count; ++id)
        m_client->addMessage(makeMessage(id, 1));
    makeWindow(true);
    StatusItem item(*m_state);
    // Before any sync the state has nothing unread, so the tooltip says so.
    QCOMPARE(item.trayIcon()->toolTip(), u"Tidewell \u2014 no unread"_qs);
    await(m_state->sync());
    QCOMPARE(m_state->unreadCount(), count);
    QCOMPARE(item.trayIcon()->toolTip(), toolTip);
    // The real item's content is exactly what forCount gives for that count.
    QCOMPARE(item.content(), StatusItemContent::forCount(count));
    QVERIFY(!item.trayIcon()->icon().isNull());

    QSignalSpy opened(&item, &StatusItem::openRequested);
    QSignalSpy quit(&item, &StatusItem::quitRequested);
    // The menu is built when it opens, so its actions are read only after the popup.
    item.menu()->popup(QPoint(0, 0));
    QStringList texts;
    // Separators have no text, so they are written as empty strings to match the expected list.
    for (QAction* action : item.menu()->actions())
        texts.append(action->isSeparator() ? QString() : action->text());
    QCOMPARE(texts, menu);
    auto* quitAction = item.menu()->findChild<QAction*>(u"statusQuit"_qs);
    // Quit carries Ctrl+Q as its shortcut.
    QCOMPARE(quitAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    TRIGGER_ACTION(item.menu(), u"statusOpen"_qs);
    QCOMPARE(opened.size(), 1);
    TRIGGER_ACTION(item.menu(), u"statusQuit"_qs);
    QCOMPARE(quit.size(), 1);

    // The Mark All Read entry exists only while there is something unread.
    if (count > 0) {
        TRIGGER_ACTION(item.menu(), u"statusMarkAllRead"_qs);
        // Marking read completes through the event loop, so the test waits for the count to reach
        // zero.
        QTRY_COMPARE(m_state->unreadCount(), 0);
        QCOMPARE(item.trayIcon()->toolTip(), u"Tidewell \u2014 no unread"_qs);
    }
    // Hidden so the next popup builds the menu again.
    item.menu()->hide();
    // Opened again, the menu reads the count of that moment.
    item.menu()->popup(QPoint(0, 0));
    // Everything is now read, or nothing ever was, so the rebuilt menu has no Mark Read entry:
    // just Open, the separator and Quit.
    QVERIFY(!item.menu()->findChild<QAction*>(u"statusMarkAllRead"_qs));
    QCOMPARE(item.menu()->actions().size(), 3);
    item.menu()->hide();

    // A left click on the item brings the window back; a right click only opens the menu.
    emit item.trayIcon()->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(opened.size(), 2);
    emit item.trayIcon()->activated(QSystemTrayIcon::Context);
    QCOMPARE(opened.size(), 2);
}

namespace {

// A palette of `text` on `base`, its placeholder `placeholder`.
QPalette paletteOf(const QColor& text, const QColor& base, const QColor& placeholder)
{
    // The two-colour constructor takes a button and a window colour. setColor without a group then
    // sets Base, Text and PlaceholderText in all three groups, so the placeholder checks see the
    // same colours in Active, Inactive and Disabled.
    QPalette palette(text, base);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    return palette;
}

QColor shownOver(const QColor& colour, const QColor& base)
{
    // Blends a colour that may be translucent over the base with its own alpha. For example, black
    // at alpha 128 (about 0.5) over a base whose red channel is 0x1b (about 0.106) gives a red
    // channel of about 0.053.
    const float a = colour.alphaF();
    // The result is opaque, so contrast can be measured on it as on any solid colour.
    return QColor::fromRgbF(colour.redF() * a + base.redF() * (1 - a), colour.greenF() * a + base.greenF() * (1 - a),
        colour.blueF() * a + base.blueF() * (1 - a));
}

} // namespace

void TestSettingsWindow::placeholderReadsOnEveryBase_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("kept");
    // Qt's default placeholder, black at half alpha.
    const QColor qtDefault(0, 0, 0, 128);
    QTest::newRow("dark base, Qt's default placeholder")
        << paletteOf(QColor(0xdc, 0xde, 0xe0), QColor(0x1b, 0x1e, 0x20), qtDefault) << false;
    // Over white, the same half-transparent black reads, so it is kept.
    QTest::newRow("light base, Qt's default placeholder") << paletteOf(Qt::black, Qt::white, qtDefault) << true;
    // A mid-grey the theme chose for its dark base reads, so it is kept.
    QTest::newRow("dark base, the theme's own placeholder")
        << paletteOf(QColor(0xdc, 0xde, 0xe0), QColor(0x1b, 0x1e, 0x20), QColor(0x9a, 0x9c, 0x9e)) << true;
}

// A placeholder that vanishes on its base is made from the text colour; one that reads is left as the theme has it.
void TestSettingsWindow::placeholderReadsOnEveryBase()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, kept);
    // mended returns a new palette; the input palette is kept for the comparison at the end.
    const QPalette mended = ReadablePlaceholder::mended(palette);
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        const QColor base = mended.color(group, QPalette::Base);
        // The placeholder is blended over the base before measuring, since its alpha decides what
        // actually shows.
        const QColor shown = shownOver(mended.color(group, QPalette::PlaceholderText), base);
        // At least 3:1 against the base in every group.
        QVERIFY2(Colours::contrast(shown, base) >= 3.0, qPrintable(shown.name()));
        // Still dimmer than the text colour, so the placeholder is not taken for typed text.
        QVERIFY(Colours::contrast(shown, base) < Colours::contrast(mended.color(group, QPalette::Text), base));
        // The placeholder is left exactly as given when the row says it was kept, and changed
        // otherwise.
        QCOMPARE(
            mended.color(group, QPalette::PlaceholderText) == palette.color(group, QPalette::PlaceholderText), kept);
    }
}

// The program's palette is mended when it starts and again when the desktop's changes.
void TestSettingsWindow::applicationPlaceholderKeptReadable()
{
    // The palette before the test, restored at the end.
    const QPalette before = QApplication::palette();
    const QPalette dark = paletteOf(QColor(0xdc, 0xde, 0xe0), QColor(0x1b, 0x1e, 0x20), QColor(0, 0, 0, 128));
    // A dark palette with Qt's default placeholder, the case that needs mending.
    QApplication::setPalette(dark);
    {
        QWidget window;
        // keep mends the application palette at once and again on later palette changes, which the
        // window lets it hear.
        ReadablePlaceholder::keep(&window);
        // Mended at once, with no event processing in between.
        QVERIFY(QApplication::palette().color(QPalette::PlaceholderText) != QColor(0, 0, 0, 128));
        QApplication::setPalette(before);
        // Switching away and back acts as the desktop changing its palette.
        QApplication::setPalette(dark);
        // The second mending arrives through the event loop, so the test waits for it.
        QTRY_VERIFY(QApplication::palette().color(QPalette::PlaceholderText) != QColor(0, 0, 0, 128));
    }
    // Restored after the window is destroyed, so nothing mends the palette that is being put back.
    QApplication::setPalette(before);
}

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot in order,
// each data row in turn.
QTEST_MAIN(TestSettingsWindow)
#include "test_settingswindow.moc"
