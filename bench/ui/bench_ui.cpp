// SPDX-License-Identifier: GPL-3.0-or-later
// The main window over a large cache: how long until its first frame shows message rows (beside the least that costs:
// the same indexed query and one paint of as many rows), until the whole projection is read and shown, until a
// keystroke typed at once is answered from it, how long a keystroke
// in the search field takes to show its result, how long a sync that adds 200 messages takes to reach both lists,
// and the memory it holds, all in German, after installing the translations. Run it on the offscreen platform or under
// Xvfb; the size is the first argument (100000 by default), and the figures' names end in the size ("_100k", "_1m").
// It also starts the program itself over the same cache, from outside, beside a minimal Qt program.
//
//   bench_ui [SIZE] [--write-profile FOLDER]
//
// --write-profile only writes the cache and preferences into FOLDER, as the profile "bench" of a home whose data and
// config folders are FOLDER/data and FOLDER/config, and says how to start the program over it.
#include "cache/store.h"
#include "figures.h"
#include "memorycredentialstore.h"
#include "platform/translationloader.h"
#include "residentmemory.h"
#include "scriptedclient.h"
#include "state/appstate.h"
#include "state/stateprojection.h"
#include "windowprobe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <limits>
#include <numeric>
#include <sqlite3.h>

using namespace tidewell;

namespace {

constexpr int applications = 20;

const QStringList words = { QStringLiteral("backup"), QStringLiteral("disk"), QStringLiteral("deploy"),
    QStringLiteral("finished"), QStringLiteral("failed"), QStringLiteral("temperature"), QStringLiteral("server"),
    QStringLiteral("cron"), QStringLiteral("nightly"), QStringLiteral("warning"), QStringLiteral("ok"),
    QStringLiteral("rotated"), QStringLiteral("certificate"), QStringLiteral("queue"), QStringLiteral("latency") };

Message generated(qint64 id, QRandomGenerator& random)
{
    QStringList body;
    const int length = 6 + int(random.bounded(20));
    for (int i = 0; i < length; ++i)
        body.append(words.at(int(random.bounded(qsizetype(words.size())))));
    return makeMessage(id, 1 + id % applications, 1700000000 + id * 30, body.join(u' '),
        random.bounded(3) == 0 ? std::nullopt : std::optional<QString>(words.at(int(id % words.size()))),
        random.bounded(20) == 0 ? 1 : 0);
}

// The rows of `view` that show at least partly.
int visibleRows(QAbstractItemView& view)
{
    int rows = 0;
    const QRect area = view.viewport()->rect();
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        if (view.visualRect(view.model()->index(row, 0)).intersects(area))
            ++rows;
    }
    return rows;
}

// The least the first frame can cost: the same indexed query for as many rows, their texts read, and one paint of
// that many rows in a plain list of the same size, already on screen.
double floorFirstRows(const QString& path, int rows, QSize size)
{
    QListWidget plain;
    plain.resize(size);
    plain.show();
    if (!QTest::qWaitForWindowExposed(&plain))
        return -1;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return -1;
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT id, application_id, ts, priority, title, message FROM messages"
        " WHERE (ts, id) < (?1, ?2) ORDER BY ts DESC, id DESC LIMIT ?3",
        -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, std::numeric_limits<qint64>::max());
    sqlite3_bind_int64(stmt, 2, std::numeric_limits<qint64>::max());
    sqlite3_bind_int(stmt, 3, rows);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* title = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 4));
        const auto* body = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 5));
        plain.addItem(QString::fromUtf8(title ? title : "") + u'\n' + QString::fromUtf8(body));
    }
    sqlite3_finalize(stmt);
    plain.viewport()->repaint();
    const double elapsed = timer.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return elapsed;
}

// Starts `program` with `environment` and returns the milliseconds from its start until it says on standard error
// that its first frame is on screen (-1 if it never does); then ends it as the desktop would at logout.
double untilFirstFrame(const QString& program, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    double shown = -1;
    QByteArray said;
    while (shown < 0 && timer.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        if (!process.waitForReadyRead(1000))
            continue;
        said += process.readAllStandardError();
        if (said.contains("first frame"))
            shown = timer.nsecsElapsed() / 1e6;
    }
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished();
    if (shown < 0)
        QTextStream(stderr) << "bench_ui: " << program << " never said its first frame was on screen: " << said
                            << Qt::endl;
    return shown;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    qint64 size = 100000;
    std::optional<QString> kept;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--write-profile" && i + 1 < argc)
            kept = QFileInfo(QString::fromLocal8Bit(argv[++i])).absoluteFilePath();
        else
            size = QByteArray(argv[i]).toLongLong();
    }
    const QString name = sizeSuffix(size);

    // A profile of the program's own in `folder`, its cache and preferences where the program looks for them, so
    // that the program itself can be started over the same cache.
    QTemporaryDir temporary;
    const QDir folder(kept ? *kept : temporary.path());
    const QString profile = QStringLiteral("bench");
    const QString profileFolder = u"/Tidewell-"_qs + profile;
    folder.mkpath(u"data"_qs + profileFolder);
    folder.mkpath(u"config"_qs + profileFolder);
    folder.mkpath(u"runtime"_qs);
    QFile::setPermissions(folder.filePath(u"runtime"_qs), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = folder.filePath(u"data"_qs + profileFolder + u"/cache.sqlite"_qs);
    QRandomGenerator random(7);
    {
        std::unique_ptr<CacheContext> cache = Store::open(path);
        for (qint64 app = 1; app <= applications; ++app)
            cache->insert(CachedApp { app, QStringLiteral("Application %1").arg(app), QStringLiteral("#3366aa"), {} });
        for (qint64 id = 1; id <= size; ++id) {
            cache->insert(CachedMessage(generated(id, random)));
            if (id % 10000 == 0)
                cache->save();
        }
        cache->save();
    }

    MemoryCredentialStore credentials;
    QCoro::waitFor(
        DeviceConfig { QUrl(QStringLiteral("https://bench.example")), QStringLiteral("secret") }.save(credentials));
    Preferences preferences(folder.filePath(u"config"_qs + profileFolder + u"/preferences.conf"_qs));
    preferences.file().setValue(QStringLiteral("lastReadId"), size - 1000);
    preferences.file().sync();
    if (kept) {
        QTextStream(stdout) << "XDG_DATA_HOME=" << *kept << "/data XDG_CONFIG_HOME=" << *kept
                            << "/config TIDEWELL_PROFILE=" << profile << " tidewell" << Qt::endl;
        return 0;
    }

    // The program started over that profile, from outside, beside a minimal Qt program that shows one window: the
    // first of each warms what the system keeps of them, then they take turns and the medians count.
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_qs, folder.filePath(u"config"_qs));
        environment.insert(u"XDG_DATA_HOME"_qs, folder.filePath(u"data"_qs));
        environment.insert(u"XDG_RUNTIME_DIR"_qs, folder.filePath(u"runtime"_qs));
        environment.insert(u"TIDEWELL_PROFILE"_qs, profile);
        environment.insert(u"LANGUAGE"_qs, u"de"_qs);
        environment.insert(u"QT_LOGGING_RULES"_qs, u"tidewell.ui.debug=true"_qs);
        environment.insert(u"QT_FORCE_STDERR_LOGGING"_qs, u"1"_qs);
        const QString program = QStringLiteral(TIDEWELL_PROGRAM);
        const QString floorProgram = QStringLiteral(TIDEWELL_FLOOR_WINDOW);
        untilFirstFrame(program, environment);
        untilFirstFrame(floorProgram, environment);
        QList<double> programTimes, floorTimes;
        for (int run = 0; run < 5; ++run) {
            programTimes.append(untilFirstFrame(program, environment));
            floorTimes.append(untilFirstFrame(floorProgram, environment));
        }
        if (programTimes.contains(-1) || floorTimes.contains(-1))
            return 1;
        printFigure(u"process_first_rows_ms"_qs + name, median(programTimes), "ms");
        printFigure(u"floor_process_window_ms"_qs, median(floorTimes), "ms");
        printFigure(u"ratio_process_first_rows"_qs + name, median(programTimes) / median(floorTimes), "", 3);
    }
    // The server knows the same applications, so that the sync the window starts finds nothing to change.
    auto client = std::make_shared<ScriptedClient>();
    for (qint64 app = 1; app <= applications; ++app)
        client->serverApps.append({ app, QStringLiteral("Application %1").arg(app), QStringLiteral("#3366aa"), false });

    // From here on: what a start of the program does, in German, so that every text is looked up.
    QElapsedTimer translating;
    translating.start();
    TranslationLoader translations;
    if (translations.install({ QStringLiteral("de") }, TranslationLoader::searchFolders()).isEmpty()) {
        QTextStream(stderr) << "bench_ui: no German translation in " << TranslationLoader::searchFolders().join(u' ')
                            << Qt::endl;
        return 1;
    }
    printFigure(u"translation_install_ms"_qs, translating.nsecsElapsed() / 1e6, "ms");
    AppState::Services services;
    services.credentials = &credentials;
    services.preferences = &preferences;
    services.openCache = [&path](bool) { return Store::open(path); };
    services.makeClient = [client](const DeviceConfig&) { return client; };

    QElapsedTimer window;
    window.start();
    AppState state(false, services);
    const qint64 stateNs = window.nsecsElapsed();
    StateProjection lists(state);
    MainWindow main(state, lists);
    const qint64 windowNs = window.nsecsElapsed();
    main.resize(1000, 700);
    main.show();
    if (!QTest::qWaitForWindowExposed(&main))
        return 1;
    repaintLists(main);
    const qint64 firstRowsNs = window.nsecsElapsed();
    QAbstractItemView* messages = main.messageList()->view();
    const int rowsShown = visibleRows(*messages);
    if (rowsShown == 0) {
        QTextStream(stderr) << "bench_ui: the first frame shows no message rows" << Qt::endl;
        return 1;
    }
    printFigure(u"first_rows_ms"_qs + name, firstRowsNs / 1e6, "ms");
    printFigure(u"floor_first_rows_ms"_qs + name, floorFirstRows(path, rowsShown, messages->viewport()->size()), "ms");
    // Until the whole projection is read and the lists show it (the window's first frame shows the first rows).
    if (!QTest::qWaitFor([&lists] { return lists.isBuilt(); }, 60000))
        return 1;
    repaintLists(main);
    printFigure(u"window_seconds"_qs + name, window.nsecsElapsed() / 1e9, "s");
    // Where the first frame's time went: the state (cache, credential, preferences, unread count), the window with
    // its lists (the first rows are read here), and showing and painting it.
    printFigure(u"window_state_ms"_qs + name, stateNs / 1e6, "ms");
    printFigure(u"window_lists_ms"_qs + name, (windowNs - stateNs) / 1e6, "ms");
    printFigure(u"window_show_ms"_qs + name, (firstRowsNs - windowNs) / 1e6, "ms");

    // A query typed one character at a time, then one that matches nothing.
    const QList<double> typed = typeQuery(main, QStringLiteral("temperature"));
    printFigure(u"search_keystroke_ms"_qs + name, *std::max_element(typed.begin(), typed.end()), "ms");
    printFigure(
        u"search_keystroke_mean_ms"_qs + name, std::accumulate(typed.begin(), typed.end(), 0.0) / typed.size(), "ms");
    const QList<double> nothing = typeQuery(main, QStringLiteral("zzzq"));
    printFigure(u"search_nomatch_ms"_qs + name, *std::max_element(nothing.begin(), nothing.end()), "ms");

    // A sync's page of 200 new messages, committed as the engine commits it.
    QElapsedTimer update;
    update.start();
    for (qint64 id = size + 1; id <= size + 200; ++id)
        state.cache().insert(CachedMessage(generated(id, random)));
    state.cache().save();
    state.recomputeUnreadCount(true);
    repaintLists(main);
    printFigure(u"sync_update_ms"_qs + name, update.nsecsElapsed() / 1e6, "ms");

    printFigure(u"rss_mb"_qs + name, residentMegabytes(), "MB", 1);
    main.hide();

    // A second start over the same cache: a keystroke typed as soon as the first rows show, until the whole
    // projection answers it. After the memory is read, so that this window's does not count.
    {
        QElapsedTimer start;
        start.start();
        AppState secondState(false, services);
        StateProjection secondLists(secondState);
        MainWindow second(secondState, secondLists);
        second.resize(1000, 700);
        second.show();
        if (!QTest::qWaitForWindowExposed(&second))
            return 1;
        QLineEdit* search = second.messageList()->searchField();
        search->setText(QStringLiteral("t"));
        if (!QTest::qWaitFor([&secondLists] { return secondLists.isBuilt(); }, 60000))
            return 1;
        search->repaint();
        second.messageList()->view()->viewport()->repaint();
        printFigure(u"search_ready_ms"_qs + name, start.nsecsElapsed() / 1e6, "ms");
    }

    return 0;
}
