// SPDX-License-Identifier: GPL-3.0-or-later
#include "cache/store.h"
#include "cache/storeerror.h"
#include "cachechangeprinting.h"
#include "coro.h"
#include "messageids.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QtTest>
#include <sqlite3.h>
#include <thread>

using namespace tidewell;

namespace {

// The coarse kinds a commit touched, read from the details it reports.
enum Kind
{
    // Bit values, so that a commit touching both kinds reads Messages | Apps, which is 3, and a
    // commit that touches neither reads 0.
    Messages = 0x1,
    Apps = 0x2
};
using Kinds = int;

// Reduces a detailed change to the two kinds. A change flagged as everything counts as both.
// Clearing one application and removing all messages count as message changes even when no id is
// listed. For example, a change with only clearedApplications = { 1 } gives Messages, which is 1.
Kinds kindsOf(const CacheChange& change)
{
    const bool messages = change.everything || !change.upsertedMessages.isEmpty() || !change.removedMessages.isEmpty()
        || !change.clearedApplications.isEmpty() || change.allMessagesRemoved;
    const bool apps = change.everything || change.appsChanged;
    return (messages ? Messages : 0) | (apps ? Apps : 0);
}

// Reads the CacheChange carried as the first argument of the committed signal at that position.
// The spy must already hold at least index + 1 emissions.
Kinds kindsAt(const QSignalSpy& committed, qsizetype index = 0)
{
    return kindsOf(committed.at(index).first().value<CacheChange>());
}

// Every field, the sound included, is filled, and the values are derived from the id so that
// records stay distinct. For id 3 the timestamp is 1'700'000'003, so a higher id is also a later
// message.
Message wireMessage(qint64 id, qint64 applicationId, const QString& text)
{
    Message m;
    m.id = id;
    m.applicationId = applicationId;
    m.title = u"Title %1"_qs.arg(id);
    m.message = text;
    m.priority = 5;
    m.url = u"https://example.com/%1"_qs.arg(id);
    m.urlTitle = u"Open"_qs;
    m.sound = u"chime"_qs;
    m.ts = 1'700'000'000 + id;
    return m;
}

// Goes through the wire type, so a cached record equals what the conversion makes of wireMessage
// for the same id, application and text.
CachedMessage cached(qint64 id, qint64 applicationId, const QString& text = u"body"_qs)
{
    return CachedMessage(wireMessage(id, applicationId, text));
}

// The colour is fixed. Leaving the icon out gives std::nullopt, which the round-trip rows keep
// apart from a present but empty QByteArray.
CachedApp app(qint64 id, const QString& name, std::optional<QByteArray> icon = std::nullopt)
{
    return CachedApp { id, name, u"#ff8800"_qs, std::move(icon) };
}

// Keeps the order fetchMessages returns. The list comparisons below depend on that order, not only
// on the set of ids.
QList<qint64> messageIds(const CacheContext& context)
{
    QList<qint64> ids;
    for (const CachedMessage& m : context.fetchMessages())
        ids.append(m.id);
    return ids;
}

QList<qint64> appIds(const CacheContext& context)
{
    QList<qint64> ids;
    for (const CachedApp& a : context.fetchApps())
        ids.append(a.id);
    return ids;
}

// Runs SQL on the file through a connection of its own, as another program (or an older build) would.
QString execOnFile(const QString& path, const char* sql)
{
    // sqlite3_open returns a handle even when it fails, so sqlite3_errmsg and sqlite3_close below
    // both work on either path.
    sqlite3* db = nullptr;
    QString error;
    // Thanks to the ||, the SQL runs only when the open succeeded. Either failure leaves that
    // handle's message in error. Success returns an empty string, which the callers compare with
    // QString().
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK
        || sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return error;
}

// Some four kilobytes of text, longer than a database header. holdsGarbage recognises these bytes
// by the words "leftover bytes".
const QByteArray garbage = QByteArrayLiteral("not a database, just some leftover bytes\n").repeated(100);

// What sits at a -wal or -shm path beside the cache file before it is opened.
enum class Companion
{
    Absent,
    Garbage,
    Unopenable
};

// Puts a companion file in place. An unopenable one is a link into a folder that does not exist: SQLite refuses
// to follow it and cannot create it, so it blocks every open until it is removed.
bool placeCompanion(const QString& path, Companion kind, const QString& missingFolder)
{
    // Every enumerator returns inside the switch, so the final return false is reached only for a
    // value outside the enum.
    switch (kind) {
    case Companion::Absent:
        return true;
    case Companion::Garbage: {
        QFile file(path);
        // Succeeds only when every byte was written, so a short write fails the caller's QVERIFY.
        return file.open(QIODevice::WriteOnly) && file.write(garbage) == garbage.size();
    }
    case Companion::Unopenable:
        return QFile::link(missingFolder + u"/companion"_qs, path);
    }
    return false;
}

// Also false for a file that is missing or cannot be opened, so a companion the store deleted
// passes the check as well as one it overwrote.
bool holdsGarbage(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("leftover bytes");
}

// Every other field keeps its default, so the expected change names only the listed message ids.
// Without a removed list it is a pure upsert.
CacheChange messageChange(QList<qint64> upserted, QList<qint64> removed = {})
{
    CacheChange change;
    change.upsertedMessages = std::move(upserted);
    change.removedMessages = std::move(removed);
    return change;
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void messageFromWire_data();
    void messageFromWire();
    void appRoundTrip_data();
    void appRoundTrip();
    void upsertKeepsOneRecord();
    void removals();
    void rollbackDiscardsEveryUnsavedChange();
    void changedOncePerCommit_data();
    void changedOncePerCommit();
    void rollbackForgetsPendingKinds();
    void committedNamesWhatChanged_data();
    void committedNamesWhatChanged();
    void rollbackForgetsPendingDetails();
    void committedGivesUpListingPastTheLimit();
    void maxMessageId();
    void countMessagesAbove_data();
    void countMessagesAbove();
    void inMemoryContainersAreIndependent();
    void openCacheUsesDefaultFile();
    void unreadableFileIsReplaced_data();
    void unreadableFileIsReplaced();
    void otherSchemaIsRecreated_data();
    void otherSchemaIsRecreated();
    void firstSchemaStepIsUpgradedInPlace();
    void unopenablePathFallsBackToMemory_data();
    void unopenablePathFallsBackToMemory();
    void refusedWriteThrows();
    void failedReadThrows();
    void logCopiedBackWhileOpen();
    void readOnAnotherThreadFollowsClose();
    void clearInBackground_data();
    void clearInBackground();
    void writeAfterAClearInBackground_data();
    void writeAfterAClearInBackground();
    void failedClearInBackgroundChangesNothing();
    void clearInBackgroundRefusesUnsavedWrites();

private:
    // init makes a new temporary folder for each test and each data row, so this path never holds
    // an earlier row's file.
    QString filePath() const { return m_dir->filePath(u"cache.sqlite"_qs); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStore::initTestCase()
{
    // Test mode points the standard locations at a test folder. The check makes sure the
    // removeRecursively calls in init and cleanup delete that folder only.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(Store::defaultPath().contains(u"/.qttest/"_qs));
}

void TestStore::init()
{
    // Replacing the pointer destroys the previous folder, and QTemporaryDir removes it with its
    // files by default.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Starts every test without a default cache file, so openCache(false) and the check that no
    // default file exists see only what that test did.
    QVERIFY(QDir(QFileInfo(Store::defaultPath()).absolutePath()).removeRecursively());
}

void TestStore::cleanup()
{
    QVERIFY(QDir(QFileInfo(Store::defaultPath()).absolutePath()).removeRecursively());
}

void TestStore::messageFromWire_data()
{
    QTest::addColumn<Message>("wire");
    QTest::addColumn<CachedMessage>("expected");

    CachedMessage full;
    full.id = 42;
    full.applicationId = 7;
    full.title = u"Backup done"_qs;
    full.message = u"All 3 volumes – 12 GB – finished “on time” 🎉"_qs;
    full.priority = 8;
    full.url = u"https://example.com/run/42"_qs;
    full.urlTitle = u"Details"_qs;
    full.ts = 1'712'345'678;
    // The fields in order are id, application, title, message, priority, url, url title, sound and
    // time. The sound is the one field that the expected cached record has no place for.
    Message wire { 42, 7, full.title, full.message, 8, full.url, full.urlTitle, u"siren"_qs, full.ts };
    QTest::newRow("all fields, with a sound") << wire << full;

    CachedMessage bare;
    bare.id = 1;
    bare.applicationId = 2;
    bare.message = u"plain"_qs;
    bare.priority = -2;
    bare.ts = 0;
    // The empty braces leave the optional fields absent, just as the default-constructed bare
    // record has them.
    QTest::newRow("no optional fields") << Message { 1, 2, {}, u"plain"_qs, -2, {}, {}, {}, 0 } << bare;

    // A null QString assigned to an optional field still makes it present. This row checks that
    // "present but empty" survives the conversion and the file, apart from "absent".
    CachedMessage empty = bare;
    empty.title = QString();
    empty.message = QString();
    empty.url = u""_qs;
    empty.urlTitle = u""_qs;
    QTest::newRow("present but empty strings")
        << Message { 1, 2, QString(), QString(), -2, u""_qs, u""_qs, u""_qs, 0 } << empty;

    // The qint64 limits must pass through SQLite's 64-bit integers unchanged. A time of -86'400 is
    // one day before 1970.
    CachedMessage extreme;
    extreme.id = std::numeric_limits<qint64>::max();
    extreme.applicationId = std::numeric_limits<qint64>::min();
    extreme.message = u"x"_qs;
    extreme.priority = std::numeric_limits<qint64>::max();
    extreme.ts = -86'400;
    QTest::newRow("extreme integers, date before 1970")
        << Message { extreme.id, extreme.applicationId, {}, u"x"_qs, extreme.priority, {}, {}, {}, -86'400 } << extreme;
}

// The cached record is exactly the wire record less its sound, and it comes back from the file unchanged.
void TestStore::messageFromWire()
{
    QFETCH(Message, wire);
    QFETCH(CachedMessage, expected);

    const CachedMessage record(wire);
    QCOMPARE(record, expected);
    // The date is derived from ts, so it must agree before storing and again after reading back.
    QCOMPARE(record.date(), wire.date());

    {
        // The inner scope destroys this context before the reopening, so what follows reads the
        // file rather than this connection's state.
        auto context = Store::open(filePath());
        context->insert(record);
        context->save();
    }
    auto reopened = Store::open(filePath());
    // Rules out a silent fallback to memory, where the fetches below would compare against a
    // different cache.
    QVERIFY(!reopened->isInMemory());
    QCOMPARE(reopened->fetchMessages(), QList<CachedMessage> { expected });
    const auto stored = reopened->fetchMessage(wire.id);
    QVERIFY(stored);
    QCOMPARE(*stored, expected);
    QCOMPARE(stored->date(), wire.date());
    // Checked on its own, so that presence is confirmed separately from the comparison of the
    // whole record.
    QCOMPARE(stored->title.has_value(), wire.title.has_value());
}

void TestStore::appRoundTrip_data()
{
    QTest::addColumn<CachedApp>("record");
    // No icon, an empty icon and a binary one must each come back exactly as they were, absent
    // included.
    QTest::newRow("no icon") << app(3, u"Server"_qs);
    QTest::newRow("empty icon") << app(3, u"Server"_qs, QByteArray());
    // The explicit length of 12 keeps the zero bytes, which a length taken from a C string would
    // cut at the first NUL.
    QTest::newRow("binary icon") << app(3, u"Ωmega ✓"_qs, QByteArray("\x89PNG\r\n\x1a\n\0\0\xff", 12));
    // A negative id with a null name and colour, and a one-byte icon.
    QTest::newRow("empty name and color") << CachedApp { -1, QString(), QString(), QByteArray("i") };
}

void TestStore::appRoundTrip()
{
    QFETCH(CachedApp, record);
    {
        auto context = Store::open(filePath());
        context->insert(record);
        context->save();
    }
    const auto apps = Store::open(filePath())->fetchApps();
    QCOMPARE(apps, QList<CachedApp> { record });
    // Confirmed separately: an absent icon must not come back as an empty one, nor the reverse.
    QCOMPARE(apps.first().icon.has_value(), record.icon.has_value());
}

void TestStore::upsertKeepsOneRecord()
{
    // true asks for a cache in memory, one of its own, as inMemoryContainersAreIndependent shows.
    auto context = Store::openCache(true);
    const Message first = wireMessage(10, 1, u"first"_qs);
    context->insert(CachedMessage(first));
    context->insert(CachedMessage(wireMessage(11, 1, u"other"_qs)));
    context->insert(app(1, u"Old name"_qs, QByteArray("old icon")));
    context->save();

    // Changes every stored field and clears two optional ones, so the insert must replace the
    // whole row. Merging with the old row would keep the old title and url title.
    Message newer = first;
    newer.applicationId = 2;
    newer.title.reset();
    newer.message = u"second"_qs;
    newer.priority = 1;
    newer.url = u"https://example.com/new"_qs;
    newer.urlTitle.reset();
    newer.ts += 60;
    context->insert(CachedMessage(newer));
    // Inserted without an icon, so the saved application must lose its old icon too.
    context->insert(app(1, u"New name"_qs));
    // Visible before saving, already as one record.
    QCOMPARE(context->fetchMessage(10), CachedMessage(newer));
    QCOMPARE(context->fetchMessages().size(), 2);
    context->save();

    // The replaced message keeps id 10 and still comes first, before 11, although its time is now
    // later.
    QCOMPARE(context->fetchMessages(),
        (QList<CachedMessage> { CachedMessage(newer), CachedMessage(wireMessage(11, 1, u"other"_qs)) }));
    QCOMPARE(context->fetchApps(), QList<CachedApp> { app(1, u"New name"_qs) });
}

void TestStore::removals()
{
    auto context = Store::openCache(true);
    for (qint64 id = 1; id <= 6; ++id)
        context->insert(cached(id, id % 3)); // applications 0, 1 and 2, two messages each
    context->insert(app(1, u"One"_qs));
    context->insert(app(2, u"Two"_qs));
    context->save();

    // Messages name their application by value only; nothing cascades.
    context->removeApp(1);
    context->save();
    QCOMPARE(appIds(*context), QList<qint64> { 2 });
    QCOMPARE(messageIds(*context), (QList<qint64> { 1, 2, 3, 4, 5, 6 }));

    // Removes ids 1 and 4, the messages of application 1, even though that application's record is
    // already gone.
    context->removeAllMessages(1);
    context->save();
    QCOMPARE(messageIds(*context), (QList<qint64> { 2, 3, 5, 6 }));
    QCOMPARE(appIds(*context), QList<qint64> { 2 });

    context->removeMessage(5);
    // An id that is not cached is no error; the save goes through.
    context->removeMessage(999);
    context->save();
    QCOMPARE(messageIds(*context), (QList<qint64> { 2, 3, 6 }));

    // Removing every application leaves all messages in place.
    context->removeAllApps();
    context->save();
    QVERIFY(context->fetchApps().isEmpty());
    QCOMPARE(messageIds(*context), (QList<qint64> { 2, 3, 6 }));

    // With no argument, every message goes, whatever its application.
    context->removeAllMessages();
    context->save();
    QVERIFY(context->fetchMessages().isEmpty());
}

void TestStore::rollbackDiscardsEveryUnsavedChange()
{
    const QList<CachedMessage> savedMessages { cached(1, 1), cached(2, 1), cached(3, 2) };
    const QList<CachedApp> savedApps { app(1, u"One"_qs), app(2, u"Two"_qs, QByteArray("icon")) };
    {
        auto context = Store::open(filePath());
        for (const auto& m : savedMessages)
            context->insert(m);
        for (const auto& a : savedApps)
            context->insert(a);
        QVERIFY(context->hasChanges());
        context->save();
        QVERIFY(!context->hasChanges());

        // One write of each kind on top of the saved state, so that rollback is shown to undo
        // inserts, replacements and both kinds of removal.
        context->insert(cached(4, 1));
        context->insert(cached(1, 1, u"changed"_qs));
        context->removeMessage(2);
        context->removeAllMessages(2);
        context->removeApp(1);
        context->insert(app(2, u"Renamed"_qs));
        context->insert(app(3, u"Three"_qs));
        QVERIFY(context->hasChanges());
        // Pending writes are already visible: 2 was removed, 3 went with application 2, 1 was
        // replaced and 4 was added.
        QCOMPARE(messageIds(*context), (QList<qint64> { 1, 4 }));
        // The maximum counts the unsaved row 4. After the rollback it falls back to 3, the highest
        // saved id.
        QCOMPARE(context->maxMessageId(), 4);

        context->rollback();
        QVERIFY(!context->hasChanges());
        QCOMPARE(context->fetchMessages(), savedMessages);
        QCOMPARE(context->fetchApps(), savedApps);
        QCOMPARE(context->maxMessageId(), 3);

        // Left unsaved when the context goes away: discarded too.
        context->removeAllMessages();
        context->removeAllApps();
    }
    auto reopened = Store::open(filePath());
    QVERIFY(!reopened->isInMemory());
    QCOMPARE(reopened->fetchMessages(), savedMessages);
    QCOMPARE(reopened->fetchApps(), savedApps);
}

void TestStore::changedOncePerCommit_data()
{
    QTest::addColumn<std::function<void(CacheContext&)>>("writes");
    QTest::addColumn<Kinds>("expected"); // no signal when empty

    using Writes = std::function<void(CacheContext&)>;
    // Each row writes on top of a saved message 1 and application 1, and gives the kinds that the
    // one commit must report. 0 means no signal at all.
    QTest::newRow("message inserted") << Writes([](CacheContext& c) { c.insert(cached(9, 1)); }) << Kinds(Messages);
    // Two replacements of the same message still make one commit, of one kind.
    QTest::newRow("message updated") << Writes([](CacheContext& c) {
        c.insert(cached(1, 1, u"again"_qs));
        c.insert(cached(1, 1, u"and again"_qs));
    }) << Kinds(Messages);
    QTest::newRow("app inserted") << Writes([](CacheContext& c) { c.insert(app(9, u"Nine"_qs)); }) << Kinds(Apps);
    QTest::newRow("both kinds") << Writes([](CacheContext& c) {
        // Removing the application and clearing its messages touch both kinds.
        c.removeApp(1);
        c.removeAllMessages(1);
    }) << Kinds(Messages | Apps);
    QTest::newRow("all apps removed") << Writes([](CacheContext& c) { c.removeAllApps(); }) << Kinds(Apps);
    // Each call names an id that is not cached, so nothing changes and no signal may come.
    QTest::newRow("removals that match nothing") << Writes([](CacheContext& c) {
        c.removeMessage(99);
        c.removeApp(99);
        c.removeAllMessages(99);
    }) << Kinds(0);
    QTest::newRow("no writes") << Writes([](CacheContext&) {}) << Kinds(0);
}

void TestStore::changedOncePerCommit()
{
    QFETCH(std::function<void(CacheContext&)>, writes);
    QFETCH(Kinds, expected);

    // The baseline is saved before the spy exists, so its own commit is not counted, and the
    // removals in the rows have something to match.
    auto context = Store::openCache(true);
    context->insert(cached(1, 1));
    context->insert(app(1, u"One"_qs));
    context->save();

    QSignalSpy spy(context.get(), &CacheContext::committed);
    writes(*context);
    // Writes alone emit nothing; only save does.
    QVERIFY(spy.isEmpty()); // nothing observable before the commit
    context->save();
    if (expected) {
        QCOMPARE(spy.size(), 1);
        QCOMPARE(kindsAt(spy), expected);
    } else {
        QVERIFY(spy.isEmpty());
    }
    // A second save with nothing pending must not repeat the signal.
    context->save();
    QCOMPARE(spy.size(), expected ? 1 : 0);
}

void TestStore::rollbackForgetsPendingKinds()
{
    auto context = Store::openCache(true);
    QSignalSpy spy(context.get(), &CacheContext::committed);
    context->insert(app(1, u"One"_qs));
    context->insert(cached(1, 1));
    // The second rollback, with nothing pending, is harmless. The save after it has nothing to
    // commit.
    context->rollback();
    context->rollback();
    context->save();
    QVERIFY(spy.isEmpty());

    context->insert(cached(2, 1));
    context->save();
    QCOMPARE(spy.size(), 1);
    // The later commit reports messages only. The application inserted before the rollback must
    // not leak into it.
    QCOMPARE(kindsAt(spy), Kinds(Messages));
}

void TestStore::committedNamesWhatChanged_data()
{
    QTest::addColumn<std::function<void(CacheContext&)>>("writes");
    QTest::addColumn<CacheChange>("expected"); // no signal when empty

    using Writes = std::function<void(CacheContext&)>;
    // Expected details, named after what the rows below leave behind once their writes are folded
    // together.
    CacheChange clearedApp;
    clearedApp.clearedApplications = { 1 };
    CacheChange allRemoved;
    allRemoved.allMessagesRemoved = true;
    CacheChange allRemovedThenInsert = allRemoved;
    allRemovedThenInsert.upsertedMessages = { 9 };
    CacheChange clearedAndInsert = clearedApp;
    clearedAndInsert.upsertedMessages = { 2 };
    CacheChange appsChanged;
    appsChanged.appsChanged = true;
    CacheChange appAndMessage = messageChange({ 9 });
    appAndMessage.appsChanged = true;

    QTest::newRow("insert") << Writes([](CacheContext& c) {
        c.insert(cached(9, 1));
        c.insert(cached(8, 2));
    }) << messageChange({ 9, 8 });
    // Id 2 is written twice but listed once, still at its first place.
    QTest::newRow("replace, twice") << Writes([](CacheContext& c) {
        c.insert(cached(2, 1, u"again"_qs));
        c.insert(cached(1, 1, u"again"_qs));
        c.insert(cached(2, 1, u"and again"_qs));
    }) << messageChange({ 2, 1 });
    QTest::newRow("remove one") << Writes([](CacheContext& c) { c.removeMessage(2); }) << messageChange({}, { 2 });
    // A message inserted and removed before the commit is reported as removed only.
    QTest::newRow("remove what was just inserted") << Writes([](CacheContext& c) {
        c.insert(cached(9, 1));
        c.removeMessage(9);
    }) << messageChange({}, { 9 });
    // Removed and written again before the commit, the message is reported as upserted only.
    QTest::newRow("insert what was just removed") << Writes([](CacheContext& c) {
        c.removeMessage(2);
        c.insert(cached(2, 2));
    }) << messageChange({ 2 });
    QTest::newRow("remove all of an app") << Writes([](CacheContext& c) { c.removeAllMessages(1); }) << clearedApp;
    // The same application cleared twice is named once. The later insert into it is listed as
    // well.
    QTest::newRow("remove all of an app twice, then insert into it") << Writes([](CacheContext& c) {
        c.removeAllMessages(1);
        c.removeAllMessages(1);
        c.insert(cached(2, 1));
    }) << clearedAndInsert;
    // Removing everything takes in the insert, the single removal and the application clear made
    // before it, so only the flag remains.
    QTest::newRow("remove all") << Writes([](CacheContext& c) {
        c.insert(cached(9, 1));
        c.removeMessage(1);
        c.removeAllMessages(1);
        c.removeAllMessages();
    }) << allRemoved;
    // An insert after removing everything is still listed, because readers must fetch it once they
    // have dropped everything.
    QTest::newRow("remove all, then insert") << Writes([](CacheContext& c) {
        c.removeAllMessages();
        c.insert(cached(9, 1));
    }) << allRemovedThenInsert;
    QTest::newRow("app insert") << Writes([](CacheContext& c) { c.insert(app(9, u"Nine"_qs)); }) << appsChanged;
    QTest::newRow("app removed") << Writes([](CacheContext& c) { c.removeApp(2); }) << appsChanged;
    QTest::newRow("all apps removed") << Writes([](CacheContext& c) { c.removeAllApps(); }) << appsChanged;
    QTest::newRow("app and message") << Writes([](CacheContext& c) {
        c.insert(app(1, u"Renamed"_qs));
        c.insert(cached(9, 1));
    }) << appAndMessage;
    // Nothing matches, so the expected change is empty, and an empty change means no signal.
    QTest::newRow("removals that match nothing") << Writes([](CacheContext& c) {
        c.removeMessage(99);
        c.removeApp(99);
        c.removeAllMessages(99);
    }) << CacheChange();
}

void TestStore::committedNamesWhatChanged()
{
    QFETCH(std::function<void(CacheContext&)>, writes);
    QFETCH(CacheChange, expected);

    auto context = Store::openCache(true);
    context->insert(cached(1, 1));
    context->insert(cached(2, 1));
    context->insert(cached(3, 2));
    context->insert(app(1, u"One"_qs));
    context->insert(app(2, u"Two"_qs));
    context->save();

    QSignalSpy details(context.get(), &CacheContext::committed);
    writes(*context);
    QVERIFY(details.isEmpty());
    context->save();
    // Rows that expect an empty change must see no signal at all, not a signal carrying an empty
    // change.
    if (expected.isEmpty()) {
        QVERIFY(details.isEmpty());
        return;
    }
    QCOMPARE(details.size(), 1);
    QCOMPARE(details.first().first().value<CacheChange>(), expected);
    context->save();
    QCOMPARE(details.size(), 1);
}

void TestStore::rollbackForgetsPendingDetails()
{
    auto context = Store::openCache(true);
    QSignalSpy details(context.get(), &CacheContext::committed);
    context->insert(app(1, u"One"_qs));
    context->insert(cached(1, 1));
    context->removeAllMessages(1);
    context->rollback();
    context->save();
    QVERIFY(details.isEmpty());

    context->insert(cached(2, 1));
    context->save();
    QCOMPARE(details.size(), 1);
    QCOMPARE(details.first().first().value<CacheChange>(), messageChange({ 2 }));
}

// A commit of more ids than are worth reading back one by one tells readers to reload instead.
void TestStore::committedGivesUpListingPastTheLimit()
{
    auto context = Store::openCache(true);
    QSignalSpy details(context.get(), &CacheContext::committed);
    // Exactly as many ids as the limit are still listed one by one.
    for (qint64 id = 1; id <= CacheContext::maxListedMessageIds; ++id)
        context->insert(cached(id, 1));
    context->save();
    QCOMPARE(details.size(), 1);
    QCOMPARE(details.first().first().value<CacheChange>().upsertedMessages.size(), CacheContext::maxListedMessageIds);

    // One id past the limit. The commit then carries only the everything flag and lists no ids.
    for (qint64 id = 1; id <= CacheContext::maxListedMessageIds + 1; ++id)
        context->insert(cached(id, 1, u"again"_qs));
    context->save();
    QCOMPARE(details.size(), 2);
    CacheChange everything;
    everything.everything = true;
    QCOMPARE(details.last().first().value<CacheChange>(), everything);
}

void TestStore::maxMessageId()
{
    auto context = Store::openCache(true);
    // An empty cache has no maximum, which is not the same as a maximum of 0.
    QCOMPARE(context->maxMessageId(), std::nullopt);
    context->insert(cached(7, 1));
    context->insert(cached(42, 1));
    context->insert(cached(13, 2));
    QCOMPARE(context->maxMessageId(), 42); // unsaved rows count
    context->save();
    context->removeMessage(42);
    // The pending removal of 42 already lowers the maximum to the next highest id, 13.
    QCOMPARE(context->maxMessageId(), 13);
    context->removeAllMessages();
    QCOMPARE(context->maxMessageId(), std::nullopt);
    context->rollback();
    // The rollback restores the saved maximum, 42, which neither the removal nor removing all
    // messages had committed.
    QCOMPARE(context->maxMessageId(), 42);
}

void TestStore::countMessagesAbove_data()
{
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<qint64>("above");
    QTest::addColumn<qint64>("expected");
    // The ids are out of order on purpose. Only ids strictly greater than the bound count: above
    // 7, that is 42, 10 and 11, so 3.
    const QList<qint64> ids { 5, 7, 42, 10, 11 };
    QTest::newRow("empty cache") << QList<qint64>() << qint64(0) << qint64(0);
    QTest::newRow("negative") << ids << qint64(-1) << qint64(5);
    QTest::newRow("zero") << ids << qint64(0) << qint64(5);
    QTest::newRow("equal to a cached id") << ids << qint64(7) << qint64(3);
    QTest::newRow("between cached ids") << ids << qint64(8) << qint64(3);
    QTest::newRow("the highest") << ids << qint64(42) << qint64(0);
    QTest::newRow("above the highest") << ids << qint64(1000) << qint64(0);
}

void TestStore::countMessagesAbove()
{
    QFETCH(QList<qint64>, ids);
    QFETCH(qint64, above);
    QFETCH(qint64, expected);
    auto context = Store::openCache(true);
    for (qint64 id : ids)
        context->insert(cached(id, id % 2));
    QCOMPARE(context->countMessagesAbove(above), expected);
    context->save();
    // The same count before and after saving, so unsaved rows are counted too.
    QCOMPARE(context->countMessagesAbove(above), expected);
}

void TestStore::inMemoryContainersAreIndependent()
{
    auto first = Store::openCache(true);
    auto second = Store::openCache(true);
    QVERIFY(first->isInMemory());
    QVERIFY(second->isInMemory());
    // A cache in memory reports an empty path.
    QVERIFY(first->path().isEmpty());

    first->insert(cached(1, 1));
    first->insert(app(1, u"One"_qs));
    first->save();
    QVERIFY(second->fetchMessages().isEmpty());
    QVERIFY(second->fetchApps().isEmpty());

    second->insert(cached(2, 1));
    second->save();
    QCOMPARE(messageIds(*first), QList<qint64> { 1 });
    QCOMPARE(messageIds(*second), QList<qint64> { 2 });
    // Neither cache in memory created the default file.
    QVERIFY(!QFile::exists(Store::defaultPath()));
}

void TestStore::openCacheUsesDefaultFile()
{
    const QString path = Store::defaultPath();
    // openCache(false) uses this default path, which must end in the cache file name.
    QVERIFY(path.endsWith(u"/cache.sqlite"_qs));
    {
        auto context = Store::openCache(false);
        QVERIFY(!context->isInMemory());
        QCOMPARE(context->path(), path);
        context->insert(cached(1, 1));
        context->save();
        // Write-ahead logging keeps its log and index beside the file while it is open.
        QVERIFY(QFile::exists(path + u"-wal"_qs));
        QVERIFY(QFile::exists(path + u"-shm"_qs));
    }
    // The file itself remains after the context closes.
    QVERIFY(QFile::exists(path));
    auto reopened = Store::openCache(false);
    QCOMPARE(messageIds(*reopened), QList<qint64> { 1 });
}

void TestStore::unreadableFileIsReplaced_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Companion>("wal");
    QTest::addColumn<Companion>("shm");
    QTest::newRow("garbage alone") << garbage << Companion::Absent << Companion::Absent;
    QTest::newRow("a few garbage bytes") << QByteArray("oops") << Companion::Absent << Companion::Absent;
    QTest::newRow("garbage with garbage companions") << garbage << Companion::Garbage << Companion::Garbage;
    // Both companions are links into a missing folder, so the store must remove them before it can
    // open a new file.
    QTest::newRow("garbage with blocking companions") << garbage << Companion::Unopenable << Companion::Unopenable;
    // The -wal is absent but the -shm blocks, so removing one companion is not enough.
    QTest::newRow("no -wal, blocking -shm") << garbage << Companion::Absent << Companion::Unopenable;
    QTest::newRow("garbage -wal, blocking -shm") << garbage << Companion::Garbage << Companion::Unopenable;
}

void TestStore::unreadableFileIsReplaced()
{
    QFETCH(QByteArray, content);
    QFETCH(Companion, wal);
    QFETCH(Companion, shm);

    const QString path = filePath();
    const QString missingFolder = m_dir->filePath(u"missing"_qs);
    {
        // Writes the unreadable content where the cache file belongs, before any companions are
        // placed.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    QVERIFY(placeCompanion(path + u"-wal"_qs, wal, missingFolder));
    QVERIFY(placeCompanion(path + u"-shm"_qs, shm, missingFolder));

    {
        // The open must replace the file, on disk and not in memory, at the same path and empty.
        auto context = Store::open(path);
        QVERIFY(!context->isInMemory());
        QCOMPARE(context->path(), path);
        QVERIFY(context->fetchMessages().isEmpty());
        QVERIFY(context->fetchApps().isEmpty());
        // Neither the file nor a companion may keep the old bytes. A companion that was removed
        // also passes, since holdsGarbage is false for a missing file.
        QVERIFY(!holdsGarbage(path));
        QVERIFY(!holdsGarbage(path + u"-wal"_qs));
        QVERIFY(!holdsGarbage(path + u"-shm"_qs));
        context->insert(cached(1, 1));
        context->save();
    }
    // What replaced it is a real cache file, not a one-off.
    auto reopened = Store::open(path);
    QVERIFY(!reopened->isInMemory());
    QCOMPARE(messageIds(*reopened), QList<qint64> { 1 });
}

void TestStore::otherSchemaIsRecreated_data()
{
    QTest::addColumn<bool>("startFromCache"); // change a cache file of ours, or start from an empty database
    QTest::addColumn<QByteArray>("sql");
    // This file has never been a cache of ours. Its table and row must not survive either.
    QTest::newRow("unrelated database") << false
                                        << QByteArray("CREATE TABLE notes (body TEXT); INSERT INTO notes "
                                                      "VALUES ('keep me?')");
    // The version row holds a version string that does not match.
    QTest::newRow("older version") << true << QByteArray("UPDATE meta SET schema_version = '0.9.0'");
    QTest::newRow("no version row") << true << QByteArray("DELETE FROM meta");
    // The table must hold exactly one version row.
    QTest::newRow("two version rows") << true << QByteArray("INSERT INTO meta VALUES ('1.0.0')");
    // The same tables with one column missing count as another schema.
    QTest::newRow("a column less") << true << QByteArray("ALTER TABLE messages DROP COLUMN url_title");
    QTest::newRow("an extra table") << true << QByteArray("CREATE TABLE drafts (id INTEGER PRIMARY KEY)");
    QTest::newRow("an extra index") << true << QByteArray("CREATE INDEX by_app ON messages (application_id)");
    QTest::newRow("meta missing") << true << QByteArray("DROP TABLE meta");
    // user_version records the schema step. A step past the last one known is treated as another
    // schema.
    QTest::newRow("a later step") << true << QByteArray("PRAGMA user_version = 99");
    // The last step's objects with one of them missing.
    QTest::newRow("an index of the last step missing") << true << QByteArray("DROP INDEX messages_by_time");
    // The last step's objects under the first step's number.
    QTest::newRow("the last step's objects at the first step") << true << QByteArray("PRAGMA user_version = 0");
    QTest::newRow("a negative step") << true << QByteArray("PRAGMA user_version = -1");
}

void TestStore::otherSchemaIsRecreated()
{
    QFETCH(bool, startFromCache);
    QFETCH(QByteArray, sql);

    const QString path = filePath();
    if (startFromCache) {
        auto context = Store::open(path);
        context->insert(cached(1, 1));
        context->insert(app(1, u"One"_qs));
        context->save();
    }
    // sqlite3_open creates the file when it is missing, which is how the unrelated database comes
    // into being.
    QCOMPARE(execOnFile(path, sql.constData()), QString());

    {
        auto context = Store::open(path);
        QVERIFY(!context->isInMemory());
        QVERIFY(context->fetchMessages().isEmpty());
        QVERIFY(context->fetchApps().isEmpty());
        context->insert(cached(2, 1));
        context->save();
    }
    auto reopened = Store::open(path);
    QCOMPARE(messageIds(*reopened), QList<qint64> { 2 });
    // The old content is gone, not merely hidden.
    QCOMPARE(execOnFile(path, "SELECT * FROM notes"), u"no such table: notes"_qs);
}

// A cache written before the time indexes existed keeps its messages: the indexes are added when it opens, and the
// file then says so, so that the next opening finds it at the last step.
void TestStore::firstSchemaStepIsUpgradedInPlace()
{
    const QString path = filePath();
    {
        auto context = Store::open(path);
        for (qint64 id = 1; id <= 50; ++id)
            context->insert(cached(id, 1 + id % 3));
        context->insert(app(1, u"One"_qs));
        context->save();
    }
    // Exactly the file an earlier build wrote.
    QCOMPARE(
        execOnFile(path, "DROP INDEX messages_by_time; DROP INDEX messages_by_application; PRAGMA user_version = 0"),
        QString());

    // The second opening must find the upgraded file at the last step and keep all 50 messages.
    for (int opening = 0; opening < 2; ++opening) {
        auto context = Store::open(path);
        QVERIFY(!context->isInMemory());
        QCOMPARE(messageIds(*context).size(), 50);
        QCOMPARE(appIds(*context), QList<qint64> { 1 });
    }
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // Returns -1 when the query cannot be prepared or yields no row, so a failure cannot pass for
    // 1 or 2.
    const auto integer = [db](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        qint64 value = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    };
    const qint64 step = integer("PRAGMA user_version");
    const qint64 indexes = integer("SELECT count(*) FROM sqlite_master WHERE type = 'index'"
                                   " AND name IN ('messages_by_time', 'messages_by_application')");
    sqlite3_close(db);
    // Step 1 is where the upgrade leaves the file.
    QCOMPARE(step, 1);
    QCOMPARE(indexes, 2);
}

void TestStore::unopenablePathFallsBackToMemory_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("mustSurvive"); // an entry the failed opening must leave in place
    // Opening a file inside a plain file must fail without deleting that file.
    QTest::newRow("parent is a file") << u"plain-file/cache.sqlite"_qs << u"plain-file"_qs;
    // Opening a folder as the cache must fail without emptying the folder.
    QTest::newRow("path is a folder") << u"folder"_qs << u"folder/inside"_qs;
    // With the parent folder missing there is nothing to protect, hence the empty entry.
    QTest::newRow("parent missing") << u"missing/cache.sqlite"_qs << QString();
}

void TestStore::unopenablePathFallsBackToMemory()
{
    QFETCH(QString, relativePath);
    QFETCH(QString, mustSurvive);

    // Creates the plain file and the folder with a file inside, which the data rows point into.
    QVERIFY(QDir(m_dir->path()).mkpath(u"folder"_qs));
    for (const QString& name : { u"plain-file"_qs, u"folder/inside"_qs }) {
        QFile file(m_dir->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }

    // The cache still works, in memory, with no path, and it takes writes and saves like any
    // other.
    auto context = Store::open(m_dir->filePath(relativePath));
    QVERIFY(context->isInMemory());
    QVERIFY(context->path().isEmpty());
    context->insert(cached(1, 1));
    context->insert(app(1, u"One"_qs));
    context->save();
    QCOMPARE(messageIds(*context), QList<qint64> { 1 });
    QCOMPARE(appIds(*context), QList<qint64> { 1 });
    if (!mustSurvive.isEmpty())
        QVERIFY(QFile::exists(m_dir->filePath(mustSurvive)));
}

// A write SQLite refuses surfaces with SQLite's own text, and the unit of work stays usable: what was written
// before the failure is still pending and can be saved.
void TestStore::refusedWriteThrows()
{
    const QString path = filePath();
    auto context = Store::open(path);
    context->insert(app(1, u"One"_qs));
    context->save();
    // The trigger is added through another connection, so only this file's schema tells the store
    // to refuse.
    QCOMPARE(execOnFile(path,
                 "CREATE TRIGGER refuse BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'messages refused'); "
                 "END"),
        QString());

    QSignalSpy spy(context.get(), &CacheContext::committed);
    // Written before the refused insert and still pending once it fails.
    context->insert(app(2, u"Two"_qs));
    try {
        context->insert(cached(1, 1));
        QFAIL("the refused insert did not throw");
    } catch (const StoreError& error) {
        QCOMPARE(error.description(), u"messages refused"_qs);
    }
    QVERIFY(context->hasChanges());
    // The refused message left no pending row.
    QVERIFY(context->fetchMessages().isEmpty());
    context->save();
    QCOMPARE(spy.size(), 1);
    // The one commit reports applications only, because the refused insert never became a pending
    // change.
    QCOMPARE(kindsAt(spy), Kinds(Apps));
    QCOMPARE(appIds(*context), (QList<qint64> { 1, 2 }));
}

void TestStore::failedReadThrows()
{
    const QString path = filePath();
    auto context = Store::open(path);
    context->insert(cached(1, 1));
    context->save();
    // The table is dropped through another connection. Every read and write of messages here must
    // then throw SQLite's text.
    QCOMPARE(execOnFile(path, "DROP TABLE messages"), QString());

    // Returns the thrown description, or an empty string when the call did not throw, which fails
    // the comparison.
    const auto expectFailure = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const StoreError& error) {
            return error.description();
        }
        return QString();
    };
    const QString noTable = u"no such table: messages"_qs;
    QCOMPARE(expectFailure([&] { context->maxMessageId(); }), noTable);
    QCOMPARE(expectFailure([&] { context->countMessagesAbove(0); }), noTable);
    QCOMPARE(expectFailure([&] { context->fetchMessages(); }), noTable);
    QCOMPARE(expectFailure([&] { context->insert(cached(2, 1)); }), noTable);
    QCOMPARE(expectFailure([&] { context->removeAllMessages(); }), noTable);
    // After the failed writes, a rollback leaves nothing pending.
    context->rollback();
    QVERIFY(!context->hasChanges());
}

// The write-ahead log is copied back into the file on a thread of its own once it grows past its threshold, while
// the cache stays open; everything written stays readable, also by another connection.
// A worker thread reads through a connection of its own, opened from the file's name alone, and a cache closed
// on its own thread refuses that read as it refuses every other.
void TestStore::readOnAnotherThreadFollowsClose()
{
    auto context = Store::open(filePath());
    context->insert(cached(1, 1));
    context->insert(cached(2, 1));
    context->save();

    QList<qint64> seen;
    std::optional<QString> failure;
    // Each call starts a thread and joins it at once, so seen and failure are read only after the
    // thread has ended.
    const auto readElsewhere = [&] {
        std::thread([&] {
            try {
                context->forEachCommittedMessageOnCallingThread(
                    0, std::numeric_limits<qint64>::max(), [&seen](const StoredMessage& m) { seen.append(m.id); });
            } catch (const StoreError& error) {
                failure = error.description();
            }
        }).join();
    };
    readElsewhere();
    QCOMPARE(failure, std::nullopt);
    QCOMPARE(seen, (QList<qint64> { 1, 2 }));

    // Closed on the thread that owns it. The next read from the worker must then throw.
    context->close();
    seen.clear();
    readElsewhere();
    // failure was still empty after the first read, so any value set now comes from the read made
    // after the close.
    QVERIFY(failure);
    QVERIFY(seen.isEmpty());
}

void TestStore::logCopiedBackWhileOpen()
{
    auto context = Store::open(filePath());
    // 3000 bodies of 2000 characters are about six megabytes of text, saved in six commits of 500
    // messages.
    const QString body(2000, u'x');
    for (qint64 id = 1; id <= 3000; ++id) {
        context->insert(CachedMessage(wireMessage(id, 1, body)));
        if (id % 500 == 0)
            context->save();
    }
    // Waits up to 20 seconds for the main file itself to pass four megabytes, which it does only
    // once the log has been copied back into it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(filePath()).size() > 4 * 1024 * 1024, 20000);
    qint64 seen = 0;
    // Reads ids 1 to 3000 as another connection and counts only full-length bodies, so each
    // message must come back whole.
    context->forEachCommittedMessageOnCallingThread(1, 3000,
        [&seen](const CacheContext::StoredMessage& message) { seen += message.message.size() == 2000 ? 1 : 0; });
    QCOMPARE(seen, 3000);
    QCOMPARE(context->countMessagesAbove(0), 3000);
}

namespace {

// Messages 1 to 6, the odd ones in application 1 and the even ones in application 2.
void fillTwoApps(CacheContext& context)
{
    // 2 - id % 2 gives 1 for odd ids and 2 for even ones. The save commits them so the background
    // delete can see them.
    for (qint64 id = 1; id <= 6; ++id)
        context.insert(cached(id, 2 - id % 2));
    context.save();
}

// What another connection finds in the file: what has been committed.
QList<qint64> committedIds(const CacheContext& context)
{
    QList<qint64> ids;
    // Reads from 0 to the largest id, so every committed message is included.
    context.forEachCommittedMessageOnCallingThread(
        0, std::numeric_limits<qint64>::max(), [&ids](const CacheContext::StoredMessage& m) { ids.append(m.id); });
    return ids;
}

CacheChange clearedChange(qint64 applicationId)
{
    CacheChange change;
    change.clearedApplications = { applicationId };
    return change;
}

} // namespace

void TestStore::clearInBackground_data()
{
    QTest::addColumn<bool>("inFile");
    QTest::addColumn<qint64>("applicationId");
    QTest::addColumn<QList<qint64>>("remaining");

    // Application 2 holds the even ids, so 1, 3 and 5 remain.
    QTest::newRow("in a file") << true << qint64(2) << QList<qint64> { 1, 3, 5 };
    // No message belongs to application 9; nothing changes, and no signal may come.
    QTest::newRow("in a file, no such messages") << true << qint64(9) << QList<qint64> { 1, 2, 3, 4, 5, 6 };
    QTest::newRow("in memory") << false << qint64(1) << QList<qint64> { 2, 4, 6 };
    QTest::newRow("in memory, no such messages") << false << qint64(9) << QList<qint64> { 1, 2, 3, 4, 5, 6 };
}

// Until the delete made on the other thread is taken in, this connection reads the cache as it was, so that the
// lists and the counts never see half of the change; then one notification names it, as a save would.
void TestStore::clearInBackground()
{
    QFETCH(bool, inFile);
    QFETCH(qint64, applicationId);
    QFETCH(QList<qint64>, remaining);
    // Fails the test if the store warns that it waited on the UI thread, so this path must never
    // block there.
    QTest::failOnWarning(QRegularExpression(u"waits on the UI thread"_qs));

    auto context = inFile ? Store::open(filePath()) : Store::openCache(true);
    fillTwoApps(*context);
    QSignalSpy details(context.get(), &CacheContext::committed);

    // Starts the delete. For a file it runs on another thread; the task completes only when
    // awaited.
    QCoro::Task<> clear = context->removeAllMessagesInBackground(applicationId);
    if (inFile) {
        // The other thread commits; no event is handled meanwhile, so this connection has not been told yet.
        QDeadlineTimer deadline(std::chrono::seconds(10));
        // Polls with msleep rather than the event loop, up to ten seconds, so the completion
        // cannot be delivered meanwhile.
        while (committedIds(*context) != remaining && !deadline.hasExpired())
            QThread::msleep(1);
        QCOMPARE(committedIds(*context), remaining);
        QVERIFY(context->isDeletingInBackground());
        // range(1, 6) stands for the ids 1 to 6 in order. This connection still lists and counts
        // all six.
        QCOMPARE(messageIds(*context), range(1, 6));
        QCOMPARE(context->countMessagesAbove(0), 6);
        QVERIFY(details.isEmpty());
    }
    await(std::move(clear));

    QVERIFY(!context->isDeletingInBackground());
    QCOMPARE(messageIds(*context), remaining);
    QCOMPARE(context->countMessagesAbove(0), remaining.size());
    if (inFile)
        QCOMPARE(committedIds(*context), remaining);
    // Nothing was deleted, so no notification may come.
    if (remaining.size() == 6) {
        QVERIFY(details.isEmpty());
        return;
    }
    QCOMPARE(details.size(), 1);
    QCOMPARE(details.first().first().value<CacheChange>(), clearedChange(applicationId));
    QCOMPARE(kindsAt(details), Kinds(Messages));
}

namespace {

// Holds the context by shared pointer, so it outlives the suspension. It writes only once pending
// writes have settled.
QCoro::Task<> insertWhenSettled(std::shared_ptr<CacheContext> context, CachedMessage message)
{
    co_await context->writesSettled();
    context->insert(message);
    context->save();
}

} // namespace

void TestStore::writeAfterAClearInBackground_data()
{
    QTest::addColumn<bool>("awaitsSettled");
    QTest::newRow("awaits the clear") << true;
    QTest::newRow("writes at once") << false; // a faulty writer: the write waits on the UI thread, but stays right
}

// A write that comes while the delete runs apart lands after it: the message it adds to the cleared application
// stays, and the two notifications come in the order of the changes.
void TestStore::writeAfterAClearInBackground()
{
    QFETCH(bool, awaitsSettled);
    // The well-behaved writer must never cause the warning; the faulty one must cause it, and the
    // message is expected.
    if (awaitsSettled)
        QTest::failOnWarning(QRegularExpression(u"waits on the UI thread"_qs));
    else
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"waits on the UI thread"_qs));

    std::shared_ptr<CacheContext> context = Store::open(filePath());
    fillTwoApps(*context);
    QSignalSpy details(context.get(), &CacheContext::committed);

    QCoro::Task<> clear = context->removeAllMessagesInBackground(2);
    // The delete is already marked as running before the first write is attempted.
    QVERIFY(context->isDeletingInBackground());
    if (awaitsSettled) {
        QCoro::Task<> write = insertWhenSettled(context, cached(7, 2));
        QCOMPARE(messageIds(*context), range(1, 6)); // the write waits, and nothing changed yet
        await(std::move(write));
    } else {
        // Writes at once. The store holds this write on the UI thread until the delete is done,
        // which the warning reports.
        context->insert(cached(7, 2));
        context->save();
    }
    await(std::move(clear));

    QCOMPARE(messageIds(*context), (QList<qint64> { 1, 3, 5, 7 }));
    QCOMPARE(committedIds(*context), (QList<qint64> { 1, 3, 5, 7 }));
    QCOMPARE(details.size(), 2);
    // The clear comes first and the insert second, in the order the changes were made.
    QCOMPARE(details.at(0).first().value<CacheChange>(), clearedChange(2));
    QCOMPARE(details.at(1).first().value<CacheChange>(), messageChange({ 7 }));
}

// A delete that SQLite refuses on the other thread fails the call with SQLite's text and leaves the cache, the
// notifications and this connection as they were: the next write goes through.
void TestStore::failedClearInBackgroundChangesNothing()
{
    const QString path = filePath();
    std::shared_ptr<CacheContext> context = Store::open(path);
    fillTwoApps(*context);
    // A trigger added from outside makes SQLite refuse every delete from messages.
    QCOMPARE(execOnFile(path,
                 "CREATE TRIGGER refuse BEFORE DELETE ON messages BEGIN SELECT RAISE(ABORT, 'deletes refused'); END"),
        QString());
    QSignalSpy details(context.get(), &CacheContext::committed);

    // awaitError runs the task to its end and returns the StoreError it failed with.
    const auto error = awaitError<StoreError>(context->removeAllMessagesInBackground(2));
    QCOMPARE(error.description(), u"deletes refused"_qs);
    QVERIFY(!context->isDeletingInBackground());
    QVERIFY(details.isEmpty());
    // The refused delete left every committed message in place.
    QCOMPARE(committedIds(*context), range(1, 6));

    context->insert(cached(7, 1));
    context->save();
    QCOMPARE(messageIds(*context), range(1, 7));
    // The next save notifies as usual, once.
    QCOMPARE(details.size(), 1);
}

// The other connection sees only what is committed, so writes still pending here would be left out of its view
// and then collide with its commit: the call refuses them instead.
void TestStore::clearInBackgroundRefusesUnsavedWrites()
{
    std::shared_ptr<CacheContext> context = Store::open(filePath());
    fillTwoApps(*context);
    // A pending insert, not yet committed, which the delete on the other connection could not see.
    context->insert(cached(7, 2));
    // The call refuses to start rather than leave this write out of the delete.
    awaitError<StoreError>(context->removeAllMessagesInBackground(2));
    QVERIFY(!context->isDeletingInBackground());
    // The refused call left the pending write in place, and the save below commits it beside the
    // messages it did not delete.
    QVERIFY(context->hasChanges());
    context->save();
    QCOMPARE(committedIds(*context), range(1, 7));
}

// A core application without a GUI, enough for the signals and the event loop the tests use.
QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
