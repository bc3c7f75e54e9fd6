// SPDX-License-Identifier: GPL-3.0-or-later
// Tidewell as the desktop around it reaches it: the object on the session bus (its count, its methods, its
// description), `tidewell --unread-count [--watch]` against it, and the desktop file's actions handed to a running
// Tidewell. The running Tidewell is this test's own state, requests and bus object on the test's private bus, under
// a profile of its own; the command line and the actions are the built program.

#include "cache/store.h"
#include "coro.h"
#include "memorycredentialstore.h"
#include "notify/taprouting.h"
#include "platform/desktopbus.h"
#include "platform/desktopbusadaptor.h"
#include "platform/singleinstance.h"
#include "platform/unreadcountreader.h"
#include "scriptedclient.h"
#include "scriptedservices.h"
#include "state/appstate.h"
#include "state/desktoprequests.h"
#include "testchild.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

using namespace tidewell;

namespace {

const DeviceConfig linked { QUrl(u"https://push.example.com"_qs), u"secret"_qs };
constexpr int patienceMs = 30000;

// A connection of its own, as a panel or a script has: calls from it travel over the bus rather than being
// handed to the object in this process directly.
QDBusConnection clientBus()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"desktop-bus-client"_qs);
}

// Sends `call` from the client connection and waits for the answer with the event loop running, since the object
// that answers lives in this process.
QDBusMessage ask(const QDBusMessage& call)
{
    QDBusPendingCall pending = clientBus().asyncCall(call, patienceMs);
    QDBusPendingCallWatcher watcher(pending);
    QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
    if (!pending.isFinished())
        finished.wait(patienceMs);
    return pending.reply();
}

QDBusMessage callMethod(const QString& service, const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QLatin1String(DesktopBus::objectPath), QLatin1String(DesktopBus::interfaceName), method);
    call.setArguments(arguments);
    return ask(call);
}

QVariant countProperty(const QString& service)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, QLatin1String(DesktopBus::objectPath), u"org.freedesktop.DBus.Properties"_qs, u"Get"_qs);
    get << QString::fromLatin1(DesktopBus::interfaceName) << u"UnreadCount"_qs;
    const QDBusMessage reply = ask(get);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).value<QDBusVariant>().variant()
                                                      : QVariant();
}

// What a launch of the built program sees: this test's bus, folders and runtime folder, and the given profile. Without
// `display` it gets the X11 platform and no X server, so that one that made a window (or a graphical application
// object) would fail at once.
QProcessEnvironment launchEnvironment(const QString& profile, bool display, const QString& language = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TIDEWELL_PROFILE"_qs, profile);
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID", "LANGUAGE",
             "LC_ALL", "LC_MESSAGES" })
        environment.remove(QString::fromLatin1(name));
    environment.insert(u"LANG"_qs, u"C.UTF-8"_qs);
    if (!language.isEmpty())
        environment.insert(u"LANGUAGE"_qs, language);
    environment.insert(u"QT_QPA_PLATFORM"_qs, display ? u"offscreen"_qs : u"xcb"_qs);
    return environment;
}

struct Finished
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built program to its end with the event loop running, so that this process's bus object and single
// instance can answer it meanwhile.
Finished runTidewell(
    const QStringList& arguments, const QString& profile, bool display = false, const QString& language = {})
{
    QProcess program;
    program.setProcessEnvironment(launchEnvironment(profile, display, language));
    startsAsTestChild(program);
    QSignalSpy ended(&program, &QProcess::finished);
    program.start(QStringLiteral(TIDEWELL_APP), arguments);
    if (!ended.wait(patienceMs)) {
        program.kill();
        program.waitForFinished(5000);
    }
    const bool normal = program.exitStatus() == QProcess::NormalExit && !ended.isEmpty();
    return { normal ? program.exitCode() : -1, program.readAllStandardOutput(), program.readAllStandardError() };
}

// The Exec line of each of the desktop file's actions, by action id.
QHash<QString, QString> desktopActions(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QHash<QString, QString> actions;
    QString action;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            action = line.startsWith(u"[Desktop Action "_qs) ? line.mid(16).chopped(1) : QString();
        } else if (!action.isEmpty() && line.startsWith(u"Exec="_qs)) {
            actions.insert(action, line.mid(5));
        }
    }
    return actions;
}

} // namespace

class TestDesktopBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void namesOfProfiles_data();
    void namesOfProfiles();
    void describesItsInterface();
    void countFollowsSyncsAndMarkingRead();
    void syncSyncs();
    void markAllReadMarksRead();
    void markAllReadWaitsForTheStoredCredential();
    void showWindowAsksForTheWindow();
    void showMessageRoutesAsANotificationClick();
    void showMessageOfAnUnknownIdChangesNothing();
    void countOnTheCommandLine_data();
    void countOnTheCommandLine();
    void countWithoutASessionBus_data();
    void countWithoutASessionBus();
    void watchPrintsEachChangeUntilTidewellQuits();
    void desktopActionsReachTheRunningInstance_data();
    void desktopActionsReachTheRunningInstance();

private:
    // A sync of the scripted server's messages, through the state, until its count has settled.
    void syncAndSettle();

    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_prefs;
    MemoryCredentialStore m_credentials;
    std::shared_ptr<ScriptedClient> m_server;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<DesktopRequests> m_requests;
    std::unique_ptr<DesktopBus> m_bus;
    QString m_profile;
    QString m_service;
};

void TestDesktopBus::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/with-test-services");
    QVERIFY(clientBus().isConnected());
    QVERIFY(m_folder.isValid());
}

void TestDesktopBus::init()
{
    m_prefs = std::make_unique<Preferences>(m_folder.filePath(QUuid::createUuid().toString(QUuid::Id128)));
    m_credentials = MemoryCredentialStore();
    QVERIFY(await(linked.save(m_credentials)));
    m_server = std::make_shared<ScriptedClient>();
    m_server->addMessage(makeMessage(1, 1, 100, u"first"_qs));
    m_server->addMessage(makeMessage(2, 2, 200, u"second"_qs));
    m_state = std::make_unique<AppState>(false, scriptedServices(m_credentials, *m_prefs, m_server));
    QTRY_VERIFY(m_state->isConfigured());
    m_requests = std::make_unique<DesktopRequests>(*m_state);
    m_profile = u"desktop-"_qs + QUuid::createUuid().toString(QUuid::Id128);
    m_service = DesktopBus::serviceName(m_profile);
    m_bus = std::make_unique<DesktopBus>(QDBusConnection::sessionBus(), m_service, *m_state, *m_requests);
    QVERIFY(m_bus->isRegistered());
}

void TestDesktopBus::cleanup()
{
    m_bus.reset();
    m_requests.reset();
    m_state.reset();
    m_server.reset();
    m_prefs.reset();
}

void TestDesktopBus::syncAndSettle()
{
    await(m_state->sync());
    QTRY_VERIFY(!m_state->isSyncing());
}

void TestDesktopBus::namesOfProfiles_data()
{
    QTest::addColumn<QString>("profile");
    QTest::newRow("letters") << u"demo"_qs;
    QTest::newRow("a digit first") << u"2nd"_qs;
    QTest::newRow("punctuation") << u"my profile/with.dots_and-dash"_qs;
    QTest::newRow("outside ASCII") << u"Büro \u6771\u4eac"_qs;
    QTest::newRow("long") << QString(300, u'x');
}

// Every profile gets a name of its own that the bus takes, never the real Tidewell's.
void TestDesktopBus::namesOfProfiles()
{
    QFETCH(QString, profile);
    const QString name = DesktopBus::serviceName(profile);
    QCOMPARE(DesktopBus::serviceName(), QStringLiteral(TIDEWELL_APP_ID));
    QVERIFY(name.startsWith(QStringLiteral(TIDEWELL_APP_ID) + u'.'));
    QVERIFY(name.size() <= 255);
    QVERIFY(name != DesktopBus::serviceName(profile + u'_'));
    QVERIFY(name != DesktopBus::serviceName(profile.toUpper() == profile ? profile.toLower() : profile.toUpper()));

    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY2(bus.registerService(name), qPrintable(name + u": "_qs + bus.lastError().message()));
    QVERIFY(bus.interface()->isServiceRegistered(name).value());
    QVERIFY(bus.unregisterService(name));
}

// A browser of the bus sees the interface as the manual page describes it.
void TestDesktopBus::describesItsInterface()
{
    const QDBusMessage reply = ask(QDBusMessage::createMethodCall(
        m_service, QLatin1String(DesktopBus::objectPath), u"org.freedesktop.DBus.Introspectable"_qs, u"Introspect"_qs));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QXmlStreamReader xml(reply.arguments().value(0).toString());
    QSet<QString> members;
    QString member;
    bool inInterface = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.isStartElement() && xml.name() == u"interface")
            inInterface = attributes.value(QLatin1String("name")) == QLatin1String(DesktopBus::interfaceName);
        else if (xml.isEndElement() && xml.name() == u"interface")
            inInterface = false;
        if (!inInterface || !xml.isStartElement())
            continue;
        if (xml.name() == u"property") {
            members.insert(u"property %1 %2 %3"_qs.arg(attributes.value(QLatin1String("name")),
                attributes.value(QLatin1String("type")), attributes.value(QLatin1String("access"))));
        } else if (xml.name() == u"method") {
            member = attributes.value(QLatin1String("name")).toString();
            members.insert(u"method "_qs + member);
        } else if (xml.name() == u"arg") {
            members.insert(u"arg %1 %2 %3 %4"_qs.arg(member, attributes.value(QLatin1String("name")),
                attributes.value(QLatin1String("type")), attributes.value(QLatin1String("direction"))));
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    const QSet<QString> expected { u"property UnreadCount x read"_qs, u"method Sync"_qs, u"method MarkAllRead"_qs,
        u"method ShowWindow"_qs, u"method ShowMessage"_qs, u"arg ShowMessage id x in"_qs };
    QCOMPARE(members, expected);
}

// The property is the state's count, and every change of it is announced to whoever follows it.
void TestDesktopBus::countFollowsSyncsAndMarkingRead()
{
    UnreadCountReader reader(clientBus(), m_service);
    QSignalSpy counts(&reader, &UnreadCountReader::countChanged);
    QSignalSpy failed(&reader, &UnreadCountReader::failed);
    reader.follow(patienceMs);
    QTRY_COMPARE(counts.size(), 1); // the count as it is
    QCOMPARE(counts.last().value(0).toLongLong(), 0);
    QCOMPARE(countProperty(m_service), QVariant::fromValue(qlonglong(0)));

    syncAndSettle();
    QCOMPARE(m_state->unreadCount(), 2);
    QTRY_COMPARE(counts.size(), 2);
    QCOMPARE(counts.last().value(0).toLongLong(), 2);
    QCOMPARE(countProperty(m_service), QVariant::fromValue(qlonglong(2)));

    m_server->addMessage(makeMessage(3, 1, 300, u"third"_qs));
    syncAndSettle();
    QTRY_COMPARE(counts.size(), 3);
    QCOMPARE(counts.last().value(0).toLongLong(), 3);

    await(m_state->markRead());
    QTRY_COMPARE(counts.size(), 4);
    QCOMPARE(counts.last().value(0).toLongLong(), 0);
    QCOMPARE(countProperty(m_service), QVariant::fromValue(qlonglong(0)));
    QCOMPARE(failed.size(), 0);

    // A sync that brings nothing new changes no count and announces none.
    syncAndSettle();
    QCOMPARE(callMethod(m_service, u"ShowWindow"_qs).type(), QDBusMessage::ReplyMessage); // a round trip after it
    QCOMPARE(counts.size(), 4);
}

void TestDesktopBus::syncSyncs()
{
    QCOMPARE(callMethod(m_service, u"Sync"_qs).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(m_server->count(u"messages"_qs), 1);
    QTRY_COMPARE(m_state->unreadCount(), 2);
    QTRY_VERIFY(!m_state->isSyncing());
    QCOMPARE(m_state->cache().fetchMessages().size(), 2);
}

void TestDesktopBus::markAllReadMarksRead()
{
    syncAndSettle();
    QCOMPARE(m_state->unreadCount(), 2);
    QCOMPARE(callMethod(m_service, u"MarkAllRead"_qs).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(m_state->unreadCount(), 0);
    QCOMPARE(m_server->lastReadId, std::optional<qint64>(2));
    QCOMPARE(m_state->lastReadId(), 2);
}

// A launch with --mark-all-read that starts Tidewell asks before the stored credential has been read: there is no
// account to tell yet, so the request waits for it rather than being lost.
void TestDesktopBus::markAllReadWaitsForTheStoredCredential()
{
    auto cache = std::make_shared<std::unique_ptr<CacheContext>>(Store::openCache(true));
    for (qint64 id = 1; id <= 3; ++id)
        (*cache)->insert(CachedMessage(makeMessage(id, 1)));
    (*cache)->save();
    m_prefs->setValue(Preferences::Key::LastReadId, 1);
    AppState::Services services = scriptedServices(m_credentials, *m_prefs, m_server);
    services.openCache = [cache](bool) { return std::shared_ptr<CacheContext>(std::move(*cache)); };
    m_credentials.hold();
    AppState starting(false, services);
    DesktopRequests requests(starting);
    QVERIFY(starting.isLoadingCredential());
    QCOMPARE(starting.unreadCount(), 2);

    requests.markAllRead();
    // Nothing else marks read when the credential arrives: without the request kept, the count would stay.
    m_credentials.release();
    QTRY_COMPARE(starting.unreadCount(), 0);
    QCOMPARE(m_server->lastReadId, std::optional<qint64>(3));
    QCOMPARE(m_server->count(u"markRead"_qs), 1);
}

void TestDesktopBus::showWindowAsksForTheWindow()
{
    QSignalSpy window(m_requests.get(), &DesktopRequests::windowRequested);
    QCOMPARE(callMethod(m_service, u"ShowWindow"_qs).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(window.size(), 1);
    QCOMPARE(m_state->selectedMessageId(), std::nullopt);
}

// As a click on the message's notification: its application and the message selected, the window asked for (what
// `routed` brings), a sync, and everything marked read.
void TestDesktopBus::showMessageRoutesAsANotificationClick()
{
    syncAndSettle();
    const int passes = m_server->count(u"messages"_qs);
    QSignalSpy routed(&m_state->tapRouting(), &TapRouting::routed);
    QCOMPARE(callMethod(m_service, u"ShowMessage"_qs, { QVariant::fromValue(qlonglong(2)) }).type(),
        QDBusMessage::ReplyMessage);
    QCOMPARE(routed.size(), 1);
    QCOMPARE(m_state->selectedMessageId(), std::optional<qint64>(2));
    QCOMPARE(m_state->selectedAppId(), std::optional<qint64>(2));
    QTRY_COMPARE(m_state->unreadCount(), 0);
    QTRY_VERIFY(m_server->count(u"messages"_qs) > passes);
}

void TestDesktopBus::showMessageOfAnUnknownIdChangesNothing()
{
    syncAndSettle();
    QSignalSpy routed(&m_state->tapRouting(), &TapRouting::routed);
    const QDBusMessage reply = callMethod(m_service, u"ShowMessage"_qs, { QVariant::fromValue(qlonglong(99)) });
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QLatin1String(DesktopBusAdaptor::unknownMessageError));
    QVERIFY(reply.errorMessage().contains(u"99"_qs));
    QCOMPARE(routed.size(), 0);
    QCOMPARE(m_state->selectedMessageId(), std::nullopt);
    QCOMPARE(m_state->unreadCount(), 2);
}

void TestDesktopBus::countOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<QString>("language");
    const QStringList once { u"--unread-count"_qs };
    const QStringList watch { u"--unread-count"_qs, u"--watch"_qs };
    const QByteArray notRunning = "tidewell: Tidewell is not running\n";
    QTest::newRow("running") << once << true << 0 << QByteArray("2\n") << QByteArray() << QString();
    QTest::newRow("running, in German") << once << true << 0 << QByteArray("2\n") << QByteArray() << u"de"_qs;
    QTest::newRow("not running") << once << false << 6 << QByteArray() << notRunning << QString();
    QTest::newRow("not running, in German")
        << once << false << 6 << QByteArray() << QByteArray("tidewell: Tidewell l\xc3\xa4uft nicht\n") << u"de"_qs;
    QTest::newRow("watching, not running") << watch << false << 6 << QByteArray() << notRunning << QString();
    QTest::newRow("--watch alone") << QStringList { u"--watch"_qs } << true << 1 << QByteArray()
                                   << QByteArray("tidewell: --watch goes with --unread-count\n") << QString();
}

// The count of the Tidewell of the same profile, without a display, a window or a Tidewell of its own: the
// single-instance socket of a profile with no Tidewell stays unmade.
void TestDesktopBus::countOnTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, running);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(QString, language);
    syncAndSettle();
    const QString profile = running ? m_profile : m_profile + u"-elsewhere"_qs;
    const Finished finished = runTidewell(arguments, profile, false, language);
    QCOMPARE(finished.err, err);
    QCOMPARE(finished.out, out);
    QCOMPARE(finished.exitCode, exitCode);
    QVERIFY(!QFileInfo::exists(SingleInstance::serverName(profile)));
}

void TestDesktopBus::countWithoutASessionBus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("once") << QStringList { u"--unread-count"_qs };
    QTest::newRow("watching") << QStringList { u"--unread-count"_qs, u"--watch"_qs };
}

void TestDesktopBus::countWithoutASessionBus()
{
    QFETCH(QStringList, arguments);
    QProcess program;
    QProcessEnvironment environment = launchEnvironment(m_profile, false);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, u"unix:path=/dev/null/no-session-bus"_qs);
    program.setProcessEnvironment(environment);
    startsAsTestChild(program);
    program.start(QStringLiteral(TIDEWELL_APP), arguments);
    QVERIFY(program.waitForFinished(patienceMs)); // nothing in this process has to answer it
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 7);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    const QList<QByteArray> lines = program.readAllStandardError().split('\n');
    QCOMPARE(lines.size(), 2); // one line, and the end of it
    QVERIFY2(lines.first().startsWith("tidewell: cannot reach the session bus: "), lines.first().constData());
}

void TestDesktopBus::watchPrintsEachChangeUntilTidewellQuits()
{
    QProcess watcher;
    watcher.setProcessEnvironment(launchEnvironment(m_profile, false));
    startsAsTestChild(watcher);
    QSignalSpy ended(&watcher, &QProcess::finished);
    QByteArray lines;
    connect(&watcher, &QProcess::readyReadStandardOutput, this, [&] { lines += watcher.readAllStandardOutput(); });
    watcher.start(QStringLiteral(TIDEWELL_APP), { u"--unread-count"_qs, u"--watch"_qs });
    const auto stop = qScopeGuard([&watcher] {
        watcher.kill();
        watcher.waitForFinished(5000);
    });
    QTRY_COMPARE_WITH_TIMEOUT(lines, QByteArray("0\n"), patienceMs);

    syncAndSettle();
    QTRY_COMPARE_WITH_TIMEOUT(lines, QByteArray("0\n2\n"), patienceMs);
    await(m_state->markRead());
    QTRY_COMPARE_WITH_TIMEOUT(lines, QByteArray("0\n2\n0\n"), patienceMs);
    m_server->addMessage(makeMessage(3, 1, 300, u"third"_qs));
    syncAndSettle();
    QTRY_COMPARE_WITH_TIMEOUT(lines, QByteArray("0\n2\n0\n1\n"), patienceMs);

    // Tidewell quits: its name leaves the bus, and the watch ends with it.
    QVERIFY(ended.isEmpty());
    m_bus.reset();
    QVERIFY(ended.wait(patienceMs));
    QCOMPARE(watcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(watcher.exitCode(), 0);
    QCOMPARE(lines + watcher.readAllStandardOutput(), QByteArray("0\n2\n0\n1\n"));
    QCOMPARE(watcher.readAllStandardError(), QByteArray());
}

void TestDesktopBus::desktopActionsReachTheRunningInstance_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("option");
    QTest::newRow("Sync Now") << u"sync-now"_qs << QString::fromLatin1(DesktopRequests::syncOption);
    QTest::newRow("Mark All Read") << u"mark-all-read"_qs << QString::fromLatin1(DesktopRequests::markAllReadOption);
}

// The action's command, from the desktop file the build installs, hands its request to the Tidewell that runs,
// which makes it; the launch itself leaves at once.
void TestDesktopBus::desktopActionsReachTheRunningInstance()
{
    QFETCH(QString, action);
    QFETCH(QString, option);
    const QHash<QString, QString> actions = desktopActions(QStringLiteral(TIDEWELL_DESKTOP_FILE));
    QVERIFY2(actions.contains(action), qPrintable(QStringList(actions.keys()).join(u", ")));
    QStringList command = actions.value(action).split(u' ', Qt::SkipEmptyParts);
    QCOMPARE(command.value(0), u"tidewell"_qs);
    QCOMPARE(command.mid(1), QStringList { option });

    m_server->addMessage(makeMessage(3, 1, 300, u"third"_qs));
    await(m_state->sync());
    QTRY_VERIFY(!m_state->isSyncing());
    m_server->addMessage(makeMessage(4, 2, 400, u"fourth"_qs));
    const int passes = m_server->count(u"messages"_qs);

    SingleInstance running(SingleInstance::serverName(m_profile));
    QVERIFY(running.tryBecomePrimary());
    QList<QStringList> received;
    connect(&running, &SingleInstance::argumentsReceived, m_requests.get(), [&](const QStringList& arguments) {
        received.append(arguments);
        m_requests->perform(arguments);
    });
    const Finished launch = runTidewell(command.mid(1), m_profile, true);
    QCOMPARE(launch.err, QByteArray());
    QCOMPARE(launch.exitCode, 0);
    QTRY_COMPARE(received, QList<QStringList> { { option } });

    if (option == QLatin1String(DesktopRequests::syncOption)) {
        QTRY_VERIFY(m_server->count(u"messages"_qs) > passes);
        QTRY_COMPARE(m_state->unreadCount(), 4);
        QCOMPARE(m_server->lastReadId, std::nullopt);
    } else {
        QTRY_COMPARE(m_state->unreadCount(), 0);
        QCOMPARE(m_server->lastReadId, std::optional<qint64>(3)); // what was cached; the fourth has not come yet
        QCOMPARE(m_server->count(u"messages"_qs), passes);
    }
}

QTEST_GUILESS_MAIN(TestDesktopBus)
#include "test_desktopbus.moc"
