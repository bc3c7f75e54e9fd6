// SPDX-License-Identifier: GPL-3.0-or-later
#include "api/apiclient.h"
#include "api/decodingerror.h"
#include "api/wiredecoder.h"
#include "cache/store.h"
#include "coro.h"
#include "fakenotificationcentre.h"
#include "fakeserver.h"
#include "memorycredentialstore.h"
#include "notify/notificationhandler.h"
#include "scriptedclient.h"
#include "scriptedservices.h"
#include "state/appstate.h"
#include "state/stateprojection.h"
#include "sync/syncerror.h"
#include "textwalk.h"
#include "triggeraction.h"
#include "ui/applistmodel.h"
#include "ui/applistpane.h"
#include "ui/emptystate.h"
#include "ui/mainwindow.h"
#include "ui/messagelistmodel.h"
#include "ui/messagelistpane.h"
#include "ui/settingswindow.h"
#include "ui/statusitem.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

using namespace tidewell;
using Status = NotificationCentre::AuthorizationStatus;
using Response = FakeServer::Response;

namespace {

// The configuration makeState saves to the credential store when a scene must start linked, so
// that the state finds itself configured and syncs at once.
const DeviceConfig linked { QUrl(u"https://push.example.com"_qs), u"secret"_qs };
// The secret of the pending link set in the link-confirmation scene, whose address has a different
// host and port from the one in linked.
const QString linkSecret = u"abcdefghijklmnopqrstuvwxyz0123456789ABCD"_qs;

// Everything the fixture's server says: names, titles, messages, link titles, host names and the pairing code. These
// reach the windows as they came and are never translated.
const QStringList serverTexts { u"Backups"_qs, u"Deploys"_qs, u"Silent"_qs, u"Nightly run"_qs, u"All volumes copied"_qs,
    u"Release rolled out to every region"_qs, u"Pipeline"_qs, u"Disk almost full"_qs, u"Volume at ninety percent"_qs,
    u"Rollback"_qs, u"Canary failed its checks"_qs, u"push.example.com"_qs, u"other.example"_qs, u"K7MX3Q"_qs };

// The states of the main window the tests show; showMainWindow turns each into the calls that
// bring it about, and mainScenes gives each its row name.
enum class MainScene
{
    // With LinkConfirmation, one of the two scenes made without saved credentials, so makeState
    // runs no sync.
    NotConfigured,
    OfflineBanner,
    // The first sync fails because the client's messages request is set to report a page that did
    // not advance.
    ErrorBanner,
    // Application 3, to which serve gives no messages, is selected.
    NoMessages,
    // A search for text that no served message contains.
    NoResults,
    List,
    // A pending link is set on an unlinked state, and the test waits for its question to show.
    LinkConfirmation,
    MessageMenu,
    ApplicationMenu,
    // The application menu's clear-history entry is triggered, and the menu closed, so that only
    // the confirmation stays open.
    ClearHistory,
};

// The states of the settings window; showSettings sets the fake server, the notification centre
// and the client for each, then clicks where a scene needs it.
enum class SettingsScene
{
    Unlinked,
    // The link button is clicked and the phase is checked at once, before the server's code is
    // waited for.
    Waiting,
    WaitingWithCode,
    // The only scene built with pushServiceAvailable false.
    Linked,
    // The fake server answers the link request with status 500, and the test waits until the phase
    // is Failed.
    LinkFailed,
    // The credentials are saved by showSettings itself rather than by makeState, then reads of
    // their primary placement are made to fail.
    CredentialProblem,
    SyncError,
    NotificationsOff,
    NoNotificationService,
    // Linked; the unlink button is clicked and the question is waited for.
    UnlinkConfirmation,
    ClearConfirmation,
};

// Row names for the main scenes: the text test goes through the table once, the fit test once per
// translation.
const std::pair<const char*, MainScene> mainScenes[] = {
    { "not configured", MainScene::NotConfigured },
    { "offline banner", MainScene::OfflineBanner },
    { "error banner", MainScene::ErrorBanner },
    { "no messages", MainScene::NoMessages },
    { "no results", MainScene::NoResults },
    { "list", MainScene::List },
    { "link confirmation", MainScene::LinkConfirmation },
    { "message menu", MainScene::MessageMenu },
    { "application menu", MainScene::ApplicationMenu },
    { "clear history confirmation", MainScene::ClearHistory },
};

// Row names for the settings scenes, used in the same way as mainScenes.
const std::pair<const char*, SettingsScene> settingsScenes[] = {
    { "unlinked", SettingsScene::Unlinked },
    { "waiting for the server", SettingsScene::Waiting },
    { "waiting with a code", SettingsScene::WaitingWithCode },
    { "linked, no push service", SettingsScene::Linked },
    { "link failed", SettingsScene::LinkFailed },
    { "credential unreadable", SettingsScene::CredentialProblem },
    { "sync error", SettingsScene::SyncError },
    { "notifications off", SettingsScene::NotificationsOff },
    { "no notification service", SettingsScene::NoNotificationService },
    { "unlink confirmation", SettingsScene::UnlinkConfirmation },
    { "clear confirmation", SettingsScene::ClearConfirmation },
};

// The failures a sync can end in, each with the words its own code gives it.
enum class SyncFailure
{
    RepeatedPage,
    ServerStatus,
    BadAddress,
    BadSecret,
    UnreadableData,
};

// Builds the client failure for a kind by handing failWith an error of that kind; syncFailureTexts
// rejects the empty function returned when no case yields one.
std::function<void()> failure(SyncFailure kind)
{
    switch (kind) {
    case SyncFailure::RepeatedPage:
        return failWith(SyncError::paginationDidNotAdvance());
    case SyncFailure::ServerStatus:
        // An HTTP status error, here 503.
        return failWith(APIClient::APIError::http(503));
    case SyncFailure::BadAddress:
        return failWith(APIClient::APIError::badURL());
    case SyncFailure::BadSecret:
        return failWith(APIClient::APIError::badCredential());
    case SyncFailure::UnreadableData:
        // The decoding error is got by decoding an empty JSON object as an application list, so
        // its words are the ones the decoder gives; if that call does not throw, the switch breaks
        // and the empty function is returned.
        try {
            WireDecoder::appList("{}");
        } catch (const DecodingError& error) {
            return failWith(error);
        }
        break;
    }
    return {};
}

} // namespace

// Registered so that the data columns can hold these enums; QFETCH needs each column's type known
// to the meta-type system.
Q_DECLARE_METATYPE(SyncFailure)
Q_DECLARE_METATYPE(MainScene)
Q_DECLARE_METATYPE(SettingsScene)

// Under a pseudo-translation that wraps every one of Tidewell's texts in markers and makes it a third longer, each
// state of each window shows no text that did not come through the translator, and cuts none off at its smallest.
class TestPseudoTranslation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void textRule_data();
    void textRule();
    void mainWindowTexts_data();
    void mainWindowTexts();
    void mainWindowFits_data();
    void mainWindowFits();
    void settingsTexts_data();
    void settingsTexts();
    void settingsFit_data();
    void settingsFit();
    void statusItemTexts_data();
    void statusItemTexts();
    void syncFailureTexts_data();
    void syncFailureTexts();

private:
    // The German translation in place of the pseudo-translation, until the test function ends.
    void useGerman();
    void serve();
    // Saves linked first when configured, then builds the state and, when configured, waits for
    // its first sync.
    void makeState(bool configured);
    // The main window in a scene, shown; the windows it opened for the scene (a question, a menu) are its children.
    void showMainWindow(MainScene scene);
    // The settings window in a scene, shown, once its notification status has been read exactly
    // once.
    void showSettings(SettingsScene scene);

    // Installed for the whole run; taken out only while m_german stands in for it.
    QTranslator m_translator;
    // Loaded once, in initTestCase, and installed only by useGerman.
    QTranslator m_german;
    // Holds each test's preferences file, each under a fresh UUID name, so that no test reads
    // another's settings.
    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_prefs;
    MemoryCredentialStore m_credentials;
    // Shared with the services scriptedServices builds, so failures and apps set on it after
    // makeState still reach the state.
    std::shared_ptr<ScriptedClient> m_client;
    QNetworkAccessManager m_network;
    NotificationHandler m_handler;
    FakeNotificationCentre m_centre;
    // Made only for the settings scenes, which point the settings window at its address.
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<StateProjection> m_lists;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<SettingsWindow> m_settings;
};

void TestPseudoTranslation::initTestCase()
{
    // A locale whose times have words of their own (AM, PM), so that the rule for them is exercised.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The path comes from a build-time macro, which also serves as the failure message, naming the
    // file that did not load.
    QVERIFY2(m_translator.load(QStringLiteral(TIDEWELL_PSEUDO_TRANSLATION)), TIDEWELL_PSEUDO_TRANSLATION);
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
    // The German file is loaded here but not installed.
    QVERIFY(m_german.load(QDir(QStringLiteral(TIDEWELL_TRANSLATIONS_BUILD_DIR)).filePath(u"tidewell_de.qm"_qs)));
}

void TestPseudoTranslation::init()
{
    // A fresh file name per test under the one temporary folder.
    m_prefs = std::make_unique<Preferences>(m_folder.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // Assigning a new store drops the credentials a previous test saved.
    m_credentials = MemoryCredentialStore();
    m_client = std::make_shared<ScriptedClient>();
    // Reset to Authorized because some settings scenes set it to Denied or Unavailable.
    m_centre.status = Status::Authorized;
    m_handler.setCentre(&m_centre);
}

void TestPseudoTranslation::cleanup()
{
    // The windows go before the projection and the state they were built on; the translators are
    // put back before the state goes, whether or not useGerman swapped them.
    m_main.reset();
    m_lists.reset();
    m_settings.reset();
    QCoreApplication::removeTranslator(&m_german);
    QCoreApplication::installTranslator(&m_translator);
    m_state.reset();
    m_server.reset();
}

// Swaps the translators and proves the swap took: the settings text must be neither the English
// source nor carry the pseudo-translation's opening marker.
void TestPseudoTranslation::useGerman()
{
    QCoreApplication::removeTranslator(&m_translator);
    QCoreApplication::installTranslator(&m_german);
    const QString settings = MainWindow::Texts::settings();
    QVERIFY2(settings != u"Settings"_qs && !settings.contains(markOpen), qPrintable(settings));
}

// Two applications with messages of every kind a row shows (with and without a title, a link, high and emergency
// priority), and a third without any.
void TestPseudoTranslation::serve()
{
    // Three applications; Silent, id 3, gets no messages below, which the NoMessages scene relies
    // on.
    m_client->serverApps = { { 1, u"Backups"_qs, u"#336699"_qs, false }, { 2, u"Deploys"_qs, u"#aa3322"_qs, false },
        { 3, u"Silent"_qs, u"#000000"_qs, false } };
    // Ages counted back from now give the rows times of 3 days (3 × 86,400 = 259,200 seconds), 2
    // hours, 10 minutes and 20 seconds, so that several kinds of time text show.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    m_client->addMessage(makeMessage(1, 1, now - 3 * 86400, u"All volumes copied"_qs, u"Nightly run"_qs));
    // Message 2, for Deploys, has no title, and is the one the message-menu scene opens its menu
    // on, since it alone has a link.
    Message release = makeMessage(2, 2, now - 7200, u"Release rolled out to every region"_qs, std::nullopt, 5);
    release.url = u"https://ci.example.com/pipelines/42"_qs;
    release.urlTitle = u"Pipeline"_qs;
    m_client->addMessage(release);
    m_client->addMessage(makeMessage(3, 1, now - 600, u"Volume at ninety percent"_qs, u"Disk almost full"_qs, 4));
    m_client->addMessage(makeMessage(4, 2, now - 20, u"Canary failed its checks"_qs, u"Rollback"_qs));
}

void TestPseudoTranslation::makeState(bool configured)
{
    // Saving the configuration first is what lets the new state find itself linked.
    if (configured)
        QVERIFY(QCoro::waitFor(linked.save(m_credentials)));
    AppState::Services services = scriptedServices(m_credentials, *m_prefs, m_client);
    services.network = &m_network;
    services.notifications = &m_handler;
    // A short poll interval keeps the waits in the link scenes short.
    services.linkPollInterval = std::chrono::milliseconds(20);
    m_state = std::make_unique<AppState>(false, services);
    // A configured state syncs here, so the windows open on synced data, and any failure set on
    // the client is already recorded.
    if (configured)
        await(m_state->sync());
}

void TestPseudoTranslation::showMainWindow(MainScene scene)
{
    serve();
    // Set before makeState so that the first sync is the one that fails.
    if (scene == MainScene::ErrorBanner)
        m_client->failures.insert(u"messages"_qs, failWith(SyncError::paginationDidNotAdvance()));
    // Every scene but NotConfigured and LinkConfirmation starts linked and synced.
    makeState(scene != MainScene::NotConfigured && scene != MainScene::LinkConfirmation);
    if (scene == MainScene::OfflineBanner)
        await(m_state->unlink()); // what an earlier link cached stays
    m_lists = std::make_unique<StateProjection>(*m_state);
    m_main = std::make_unique<MainWindow>(*m_state, *m_lists);
    shrink(m_main.get());
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    // A cached message is inserted and saved once the window is up, before the banner is waited
    // for.
    if (scene == MainScene::OfflineBanner) {
        m_state->cache().insert(CachedMessage(makeMessage(9, 1, 0, u"All volumes copied"_qs)));
        m_state->cache().save();
    }
    switch (scene) {
    case MainScene::OfflineBanner:
    case MainScene::ErrorBanner: {
        // The object names the banner widgets must carry for the lookup to find them.
        const QString name = scene == MainScene::OfflineBanner ? u"offlineBanner"_qs : u"errorBanner"_qs;
        QTRY_VERIFY(m_main->findChild<QWidget*>(name)->isVisible());
        break;
    }
    case MainScene::NoMessages:
        m_state->setSelectedAppId(3);
        QVERIFY(m_main->messageList()->emptyState()->isVisible());
        break;
    case MainScene::NoResults:
        // No served text contains the search, so the list empties.
        m_main->messageList()->searchField()->setText(u"zzzz"_qs);
        QVERIFY(m_main->messageList()->emptyState()->isVisible());
        break;
    case MainScene::LinkConfirmation:
        m_state->setPendingLink(DeviceConfig { QUrl(u"https://other.example:8443"_qs), linkSecret });
        QTRY_VERIFY(m_main->linkConfirmation() && m_main->linkConfirmation()->isVisible());
        break;
    case MainScene::MessageMenu:
    case MainScene::ApplicationMenu:
    case MainScene::ClearHistory: {
        const bool messages = scene == MainScene::MessageMenu;
        // The message view is cast so that both branches of the conditional give the same
        // QAbstractItemView pointer type.
        QAbstractItemView* view
            = messages ? static_cast<QAbstractItemView*>(m_main->messageList()->view()) : m_main->appList()->view();
        // The message with a link, or the application "Deploys": each menu at its fullest.
        const int row = messages ? m_main->messageList()->model()->rowOf(2) : m_main->appList()->model()->rowOf(2);
        // The row's centre in viewport coordinates; the context-menu event is sent straight to the
        // viewport, with the same point mapped to global coordinates.
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &click);
        const QString name = messages ? u"messageContextMenu"_qs : u"appContextMenu"_qs;
        // Waited for because the menu may show only after the event returns.
        QTRY_VERIFY(m_main->findChild<QMenu*>(name) && m_main->findChild<QMenu*>(name)->isVisible());
        if (scene == MainScene::ClearHistory) {
            auto* menu = m_main->findChild<QMenu*>(name);
            // Once triggered, the menu is closed so that the confirmation is the window left open
            // for the walks and the cut checks.
            TRIGGER_ACTION(menu, u"clearHistory"_qs);
            menu->close();
            QTRY_VERIFY(m_main->findChild<QMessageBox*>(u"clearHistoryConfirmation"_qs)
                && m_main->findChild<QMessageBox*>(u"clearHistoryConfirmation"_qs)->isVisible());
        }
        break;
    }
    default:
        break;
    }
    // Pending layout requests are delivered so that sizes are settled before the walk or the cut
    // check reads them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void TestPseudoTranslation::mainWindowTexts_data()
{
    QTest::addColumn<MainScene>("scene");
    for (const auto& [name, scene] : mainScenes)
        QTest::newRow(name) << scene;
}

void TestPseudoTranslation::mainWindowTexts()
{
    QFETCH(MainScene, scene);
    showMainWindow(scene);
    // Stops when the scene could not be made; its failure is already reported.
    if (QTest::currentTestFailed())
        return;
    // The server texts the walk is given are the only untranslated words it lets through.
    TextWalk walk(serverTexts);
    walk.window(m_main.get());
    // A floor on the texts walked, so that a walk reaching almost no widgets cannot pass.
    QVERIFY(walk.texts > 10);
    QVERIFY2(walk.failures.isEmpty(), qPrintable(u"\n"_qs + walk.failures.join(u'\n')));
}

// The same states under the pseudo-translation and under the German one, whose words are the longest shipped.
void TestPseudoTranslation::mainWindowFits_data()
{
    QTest::addColumn<MainScene>("scene");
    QTest::addColumn<bool>("german");
    for (const bool german : { false, true }) {
        for (const auto& [name, scene] : mainScenes)
            QTest::addRow("%s, %s", german ? "German" : "pseudo", name) << scene << german;
    }
}

void TestPseudoTranslation::mainWindowFits()
{
    QFETCH(MainScene, scene);
    QFETCH(bool, german);
    if (german)
        useGerman();
    showMainWindow(scene);
    if (QTest::currentTestFailed())
        return;
    // The scene is measured at the window's minimum size, its tightest.
    QCOMPARE(m_main->size(), m_main->minimumSize());
    // Nothing is squeezed below what it needs, which a window's explicit minimum would otherwise allow.
    const QWidget* central = m_main->centralWidget();
    QVERIFY2(central->minimumSizeHint().width() <= central->width(),
        qPrintable(u"needs %1, has %2"_qs.arg(central->minimumSizeHint().width()).arg(central->width())));
    // Cut texts in the main window and in each visible top-level child, since the scene's menus
    // and questions are windows of their own.
    QStringList cut = cutTexts(m_main.get());
    for (QWidget* window : m_main->findChildren<QWidget*>()) {
        if (window->isWindow() && window->isVisible())
            cut += cutTexts(window);
    }
    QVERIFY2(cut.isEmpty(), qPrintable(u"\n"_qs + cut.join(u'\n')));
}

void TestPseudoTranslation::showSettings(SettingsScene scene)
{
    m_server = std::make_unique<FakeServer>();
    // The link request gets a code and poll token, or 500 in the LinkFailed scene; every other
    // request, the polls among them, is told the link is still pending, so the waiting scenes stay
    // waiting.
    m_server->setHandler([scene](const FakeServer::Request& request) {
        if (request.target == "/api/link" && scene == SettingsScene::LinkFailed)
            return Response::empty(500);
        if (request.target == "/api/link")
            return Response::json(R"({"code":"K7MX3Q","poll_token":"pt-1","expires_in":600})");
        return Response::json(R"({"status":"pending"})");
    });
    SettingsWindow::Services services;
    services.serverURL = m_server->url();
    // Stubs, so that nothing the window triggers leaves the test process.
    services.openURL = [](const QUrl&) {};
    services.notifications = &m_handler;
    services.registerForRemoteNotifications = [] {};
    services.openNotificationSettings = [] { return true; };
    services.preferences = m_prefs.get();
    services.shortVersion = u"1.4.2"_qs;
    services.buildVersion = u"87"_qs;
    services.pushServiceAvailable = scene != SettingsScene::Linked;

    if (scene == SettingsScene::NotificationsOff)
        m_centre.status = Status::Denied;
    if (scene == SettingsScene::NoNotificationService)
        m_centre.status = Status::Unavailable;
    if (scene == SettingsScene::SyncError)
        m_client->failures.insert(u"messages"_qs, failWith(SyncError::paginationDidNotAdvance()));
    if (scene == SettingsScene::CredentialProblem) {
        QVERIFY(QCoro::waitFor(linked.save(m_credentials)));
        // Reads of the primary placement fail, so the state cannot read what was just saved.
        m_credentials.failReads(CredentialStore::Placement::Primary, true);
    }
    serve();
    // The scenes that start linked and synced; the others start unlinked.
    const bool configured = scene == SettingsScene::Linked || scene == SettingsScene::SyncError
        || scene == SettingsScene::UnlinkConfirmation || scene == SettingsScene::ClearConfirmation;
    makeState(configured);
    if (scene == SettingsScene::CredentialProblem)
        QVERIFY(m_state->credentialProblem().has_value());
    m_settings = std::make_unique<SettingsWindow>(*m_state, services);
    // The spy is made before the window shows, so the read signal cannot be missed.
    QSignalSpy read(m_settings.get(), &SettingsWindow::notificationStatusRead);
    shrink(m_settings.get());
    m_settings->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_settings.get()));
    // The status is read exactly once before the scene's clicks.
    QTRY_COMPARE(read.size(), 1);

    const auto button = [this](const char* name) { return m_settings->findChild<QPushButton*>(QLatin1String(name)); };
    switch (scene) {
    case SettingsScene::Waiting:
    case SettingsScene::WaitingWithCode:
    case SettingsScene::LinkFailed:
        QTest::mouseClick(button("linkButton"), Qt::LeftButton);
        if (scene == SettingsScene::WaitingWithCode)
            QTRY_COMPARE(m_settings->findChild<QLabel*>(u"pairCode"_qs)->text(), u"K7MX3Q"_qs);
        if (scene == SettingsScene::LinkFailed)
            QTRY_COMPARE(m_state->linkPhase().kind, LinkPhase::Kind::Failed);
        else
            QCOMPARE(m_state->linkPhase().kind, LinkPhase::Kind::Waiting);
        break;
    case SettingsScene::UnlinkConfirmation:
        QTest::mouseClick(button("unlinkButton"), Qt::LeftButton);
        QTRY_VERIFY(m_settings->unlinkConfirmation() && m_settings->unlinkConfirmation()->isVisible());
        break;
    case SettingsScene::ClearConfirmation:
        QTest::mouseClick(button("clearCacheButton"), Qt::LeftButton);
        QTRY_VERIFY(m_settings->clearConfirmation() && m_settings->clearConfirmation()->isVisible());
        break;
    default:
        break;
    }
    if (scene == SettingsScene::SyncError)
        QTRY_VERIFY(m_settings->findChild<QWidget*>(u"lastErrorRow"_qs)->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void TestPseudoTranslation::settingsTexts_data()
{
    QTest::addColumn<SettingsScene>("scene");
    for (const auto& [name, scene] : settingsScenes)
        QTest::newRow(name) << scene;
}

void TestPseudoTranslation::settingsTexts()
{
    QFETCH(SettingsScene, scene);
    showSettings(scene);
    if (QTest::currentTestFailed())
        return;
    TextWalk walk(serverTexts);
    walk.window(m_settings.get());
    // A floor on the texts walked, higher than the main window's because the settings window shows
    // more of them.
    QVERIFY(walk.texts > 20);
    QVERIFY2(walk.failures.isEmpty(), qPrintable(u"\n"_qs + walk.failures.join(u'\n')));
}

void TestPseudoTranslation::settingsFit_data()
{
    QTest::addColumn<SettingsScene>("scene");
    QTest::addColumn<bool>("german");
    for (const bool german : { false, true }) {
        for (const auto& [name, scene] : settingsScenes)
            QTest::addRow("%s, %s", german ? "German" : "pseudo", name) << scene << german;
    }
}

void TestPseudoTranslation::settingsFit()
{
    QFETCH(SettingsScene, scene);
    QFETCH(bool, german);
    if (german)
        useGerman();
    showSettings(scene);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_settings->size(), m_settings->minimumSize());
    QStringList cut = cutTexts(m_settings.get());
    for (QWidget* window : m_settings->findChildren<QWidget*>()) {
        if (window->isWindow() && window->isVisible())
            cut += cutTexts(window);
    }
    QVERIFY2(cut.isEmpty(), qPrintable(u"\n"_qs + cut.join(u'\n')));
}

void TestPseudoTranslation::statusItemTexts_data()
{
    QTest::addColumn<bool>("unread");
    QTest::newRow("nothing unread") << false;
    QTest::newRow("unread") << true;
}

void TestPseudoTranslation::statusItemTexts()
{
    QFETCH(bool, unread);
    // Without serve the client has no messages, so nothing is unread.
    if (unread)
        serve();
    makeState(true);
    StatusItem item(*m_state);
    // The menu is opened for the walk and hidden again afterwards.
    item.menu()->popup(QPoint(0, 0));
    TextWalk walk(serverTexts);
    walk.check(u"status item"_qs, u"tool tip"_qs, item.trayIcon()->toolTip());
    walk.menu(u"status item"_qs, item.menu());
    item.menu()->hide();
    // The tool tip, and each entry's text, tool tip and icon text: the entry "Mark … Read" only with unread ones.
    QCOMPARE(walk.texts, 1 + 3 * (unread ? 3 : 2));
    QVERIFY2(walk.failures.isEmpty(), qPrintable(u"\n"_qs + walk.failures.join(u'\n')));
}

// A failed sync shows the failure's own words in the main window's banner and in the settings.
void TestPseudoTranslation::syncFailureTexts_data()
{
    QTest::addColumn<SyncFailure>("kind");
    QTest::newRow("repeated page") << SyncFailure::RepeatedPage;
    QTest::newRow("server status") << SyncFailure::ServerStatus;
    QTest::newRow("bad address") << SyncFailure::BadAddress;
    QTest::newRow("bad secret") << SyncFailure::BadSecret;
    QTest::newRow("unreadable data") << SyncFailure::UnreadableData;
}

void TestPseudoTranslation::syncFailureTexts()
{
    QFETCH(SyncFailure, kind);
    // The same failure kinds go through failWith, and an empty function fails the test here.
    const std::function<void()> fail = failure(kind);
    QVERIFY(fail);
    m_client->failures.insert(u"messages"_qs, fail);
    makeState(true);
    // The first sync in makeState has stored the failure's words.
    QVERIFY(m_state->lastSyncError().has_value());
    StateProjection lists(*m_state);
    MainWindow main(*m_state, lists);
    // Only the notification handler is given; the windows are built but never shown.
    SettingsWindow::Services services;
    services.notifications = &m_handler;
    SettingsWindow settings(*m_state, services);
    TextWalk walk(serverTexts);
    for (QWidget* window : { static_cast<QWidget*>(&main), static_cast<QWidget*>(&settings) }) {
        QLabel* shown = nullptr;
        // The label whose text equals the stored error words; if several match, the last one found
        // is the one checked.
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text() == *m_state->lastSyncError())
                shown = label;
        }
        QVERIFY2(shown, window->metaObject()->className());
        walk.check(pathOf(shown), u"text"_qs, shown->text());
    }
    QVERIFY2(walk.failures.isEmpty(), qPrintable(u"\n"_qs + walk.failures.join(u'\n')));
}

// The rule the walks apply, on texts as the windows might show them.
void TestPseudoTranslation::textRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passes");
    // U+27E6 opens and U+27E7 closes a translated text, with tildes padding it out.
    QTest::newRow("translated") << u"\u27e6Sync ~~\u27e7"_qs << true;
    QTest::newRow("translated around a server text") << u"\u27e6Search Deploys ~~~\u27e7"_qs << true;
    // One translated text may hold another whole, as a label built from two translated parts.
    QTest::newRow("translated inside translated") << u"\u27e6Search \u27e6All Messages ~~~~\u27e7 ~~~\u27e7"_qs << true;
    QTest::newRow("translated parts and a count") << u"\u27e6Mark ~\u27e7 42 \u27e6Read ~\u27e7"_qs << true;
    QTest::newRow("a server text") << u"Deploys"_qs << true;
    // U+2068 and U+2069 are the Unicode first-strong isolate and pop directional isolate marks
    // around a server text.
    QTest::newRow("an isolated server text") << u"\u2068Deploys\u2069"_qs << true;
    QTest::newRow("a count") << u"99+"_qs << true;
    // The US English locale set in initTestCase gives times their AM and PM words.
    QTest::newRow("a time of day") << u"5:57 PM"_qs << true;
    QTest::newRow("a date") << u"Jan 5, 2025"_qs << true;
    QTest::newRow("not translated") << u"Sync"_qs << false;
    QTest::newRow("joined to a server text") << u"Search Deploys"_qs << false;
    QTest::newRow("a word beside a translated part") << u"\u27e6Sync ~\u27e7 now"_qs << false;
    QTest::newRow("a word beside a server text") << u"Clear the history of Backups?"_qs << false;
    // An opening marker with no closing one fails the rule.
    QTest::newRow("an unclosed marker") << u"\u27e6Sync ~~"_qs << false;
    // A month's abbreviation passes only as a word of its own, not as letters at the start of
    // another word.
    QTest::newRow("a month's letters inside a word") << u"Janitor"_qs << false;
}

void TestPseudoTranslation::textRule()
{
    QFETCH(QString, text);
    QFETCH(bool, passes);
    // cameThroughTheTranslator is the rule the walks apply, given the same server texts they
    // allow.
    QCOMPARE(cameThroughTheTranslator(text, serverTexts), passes);
}

QTEST_MAIN(TestPseudoTranslation)
#include "test_pseudotranslation.moc"
