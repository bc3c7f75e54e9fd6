// SPDX-License-Identifier: GPL-3.0-or-later
#include "cache/store.h"
#include "cache/storeerror.h"
#include "heldloader.h"
#include "listfollower.h"
#include "lists/applicationsort.h"
#include "lists/listprojection.h"
#include "lists/listquery.h"
#include "lists/listrules.h"
#include "lists/messagesort.h"
#include "lists/projectionloader.h"
#include "messageids.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>

using namespace tidewell;

namespace {

// init() makes this the default locale before each test function, so lowering and title ranking
// start from one known locale, and a test that switches locale does not leak into the next.
const QLocale english(QLocale::English, QLocale::UnitedStates);

// An alias keeps the commas of the template arguments out of QFETCH.
using Ids = std::optional<QList<qint64>>;

// Builds a cache record from the fields the tests vary; the title defaults to absent (nullopt),
// which is a different case from the empty title that the generator's pool also holds.
CachedMessage message(qint64 id, qint64 applicationId, qint64 ts, std::optional<QString> title = std::nullopt,
    const QString& body = u"body"_qs, qint64 priority = 0)
{
    CachedMessage record;
    record.id = id;
    record.applicationId = applicationId;
    record.ts = ts;
    record.title = std::move(title);
    record.message = body;
    record.priority = priority;
    return record;
}

// Every application gets the same colour and an empty last field, so two rows differ only in id
// and name.
CachedApp app(qint64 id, const QString& name)
{
    return CachedApp { id, name, u"#336699"_qs, std::nullopt };
}

// The list rules' inputs and results for one state of the cache and the choices, computed from every record.
struct Expected
{
    // Ids of the listed messages in list order, kept beside the records so that a mismatch can be
    // printed as two id lists.
    QList<qint64> messageIds;
    QList<CachedMessage> messages;
    QList<CachedApp> apps;
    // Newest message per application id, taken from every record whatever the search or selection.
    QHash<qint64, CachedMessage> latest;
    // Unread count per application id; an application with no entry reads as 0 through value().
    QHash<qint64, int> unread;
    // Application ids that have an unread message of high priority.
    QSet<qint64> highPriority;
    int totalUnread = 0;
};

// A default-constructed Choices means nothing read up to id 0, no application selected, an empty
// search and the default sorts of both lists.
struct Choices
{
    qint64 lastReadId = 0;
    std::optional<qint64> selectedAppId;
    QString searchText;
    MessageSort messageSort;
    ApplicationSort applicationSort;
};

// The application query's order: by name, code unit by code unit, equal names in id order.
QList<CachedApp> appsByName(QList<CachedApp> apps)
{
    // QString's operator< compares UTF-16 code units, so capitals sort before all lowercase
    // letters ("Zeta" before "alpha"); stable_sort leaves equal names in the order the cache
    // returned them.
    std::stable_sort(
        apps.begin(), apps.end(), [](const CachedApp& left, const CachedApp& right) { return left.name < right.name; });
    return apps;
}

Expected expected(const CacheContext& cache, const Choices& choices)
{
    // Every record, unfiltered: the summaries count all messages, not only the ones the list
    // shows.
    const QList<CachedMessage> all = cache.fetchMessages();
    Expected result;
    // Only the message list depends on the selection, the search and the sort.
    result.messages = ListRules::filtered(all, choices.selectedAppId, choices.searchText, choices.messageSort);
    for (const CachedMessage& record : std::as_const(result.messages))
        result.messageIds.append(record.id);
    result.latest = ListRules::latestByApp(all);
    result.unread = ListRules::unreadByApp(all, choices.lastReadId);
    result.highPriority = ListRules::highPriorityUnreadApps(all, choices.lastReadId);
    result.totalUnread = ListRules::totalUnread(result.unread);
    // The chosen application sort is applied over the name order, with the latest messages it may
    // rank by.
    result.apps = choices.applicationSort.ordered(appsByName(cache.fetchApps()), result.latest);
    return result;
}

QList<qint64> listedIds(const ListProjection& projection)
{
    QList<qint64> ids;
    for (qsizetype row = 0; row < projection.messageCount(); ++row)
        ids.append(projection.messageAt(row).id);
    return ids;
}

QString summariesDifference(const ListProjection& projection, const CacheContext& cache, const Expected& want);

// Everything the views read from the projection, against the rules; with `firstRows`, the message list only as far
// as its first rows. Returns an empty text when all agree.
QString difference(const ListProjection& projection, const CacheContext& cache, const Choices& choices,
    std::optional<qsizetype> firstRows = std::nullopt)
{
    Expected want = expected(cache, choices);
    // While the worker reads, the projection lists only a prefix of the full list, so the rules'
    // list is cut to that prefix. Example: firstRows 128 with 400 listed keeps the first 128 ids;
    // with 50 listed it keeps all 50.
    if (firstRows) {
        want.messageIds = want.messageIds.first(std::min(*firstRows, want.messageIds.size()));
        // The records are cut to the same length as the ids so that the row loop below walks only
        // the rows shown.
        want.messages = want.messages.first(want.messageIds.size());
    }
    const QList<qint64> ids = listedIds(projection);
    // QList equality compares element by element, so the same ids in another order count as a
    // mismatch.
    if (ids != want.messageIds)
        return u"message list %1, rules %2"_qs.arg(
            QString::fromUtf8(toString(ids)), QString::fromUtf8(toString(want.messageIds)));
    for (qsizetype row = 0; row < want.messages.size(); ++row) {
        const CachedMessage& record = want.messages[row];
        const ListProjection::MessageRow& shown = projection.messageAt(row);
        // A row is compared with its record by application, time and priority.
        if (shown.applicationId != record.applicationId || shown.ts != record.ts || shown.priority != record.priority)
            return u"row %1 (id %2) differs from its record"_qs.arg(row).arg(record.id);
        // rowOfMessage must invert messageAt for every listed row.
        if (projection.rowOfMessage(record.id) != row)
            return u"rowOfMessage(%1) is not %2"_qs.arg(record.id).arg(row);
    }
    // rowOfMessage returns an optional, so a listed row 0 still counts as found; every cached
    // message outside the listed ids, whether filtered out or beyond the first rows, must not be
    // found.
    const QSet<qint64> listed(want.messageIds.cbegin(), want.messageIds.cend());
    for (const CachedMessage& record : cache.fetchMessages()) {
        if (!listed.contains(record.id) && projection.rowOfMessage(record.id))
            return u"rowOfMessage(%1) finds a message that is not listed"_qs.arg(record.id);
    }
    // The summaries use the parts of want that the cut above left whole, so they are checked
    // against all records even when only the first rows are listed.
    return summariesDifference(projection, cache, want);
}

// The application rows, the unread counts and whether there are messages, against the rules.
QString summariesDifference(const ListProjection& projection, const CacheContext& cache, const Expected& want)
{
    // The counts are compared first so that the loop can index both lists by the same row.
    if (projection.appCount() != want.apps.size())
        return u"%1 applications, rules %2"_qs.arg(projection.appCount()).arg(want.apps.size());
    for (qsizetype row = 0; row < want.apps.size(); ++row) {
        const CachedApp& app = want.apps[row];
        const ListProjection::AppRow& shown = projection.appAt(row);
        // The whole application record is compared, so a rename or a change of order shows here.
        if (!(shown.app == app))
            return u"application row %1 is %2, rules %3"_qs.arg(row).arg(shown.app.id).arg(app.id);
        const auto latest = want.latest.constFind(app.id);
        // Either both sides have a latest message or neither; when both do, their id and time must
        // agree.
        if (shown.latest.has_value() != (latest != want.latest.constEnd())
            || (shown.latest && (shown.latest->id != latest->id || shown.latest->ts != latest->ts)))
            return u"latest message of application %1 differs"_qs.arg(app.id);
        // value() gives 0 for an application the rules hold no entry for, so a shown count of 0
        // matches a missing key.
        if (shown.unreadCount != want.unread.value(app.id))
            return u"unread count of application %1: %2, rules %3"_qs.arg(app.id)
                .arg(shown.unreadCount)
                .arg(want.unread.value(app.id));
        if (shown.highPriorityUnread != want.highPriority.contains(app.id))
            return u"high-priority flag of application %1 differs"_qs.arg(app.id);
        if (projection.rowOfApp(app.id) != row)
            return u"rowOfApp(%1) is not %2"_qs.arg(app.id).arg(row);
        // app() returns a pointer; a null result for an application the rules list is a mismatch
        // too.
        const CachedApp* byId = projection.app(app.id);
        if (!byId || !(*byId == app))
            return u"app(%1) differs"_qs.arg(app.id);
    }

    if (projection.totalUnread() != want.totalUnread)
        return u"total unread %1, rules %2"_qs.arg(projection.totalUnread()).arg(want.totalUnread);
    // unreadCount with no application means all applications and must equal the total.
    if (projection.unreadCount(std::nullopt) != want.totalUnread)
        return u"unread count of all differs"_qs;
    // Walks every application the rules counted, including ids with messages but no cached
    // application row.
    for (auto it = want.unread.cbegin(); it != want.unread.cend(); ++it) {
        if (projection.unreadCount(it.key()) != it.value())
            return u"unreadCount(%1) is %2, rules %3"_qs.arg(it.key())
                .arg(projection.unreadCount(it.key()))
                .arg(it.value());
    }
    // hasMessages follows the whole cache, not the filtered list: a search that finds nothing
    // still has messages.
    if (projection.hasMessages() != !cache.fetchMessages().isEmpty())
        return u"hasMessages differs"_qs;
    return QString();
}

// Compares two application rows field by field, the latest message included; the random test uses
// it to find which rows changed between steps.
bool sameAppRow(const ListProjection::AppRow& left, const ListProjection::AppRow& right)
{
    const auto sameLatest = [](const ListProjection::MessageRow& l, const ListProjection::MessageRow& r) {
        return l.id == r.id && l.applicationId == r.applicationId && l.ts == r.ts && l.priority == r.priority;
    };
    return left.app == right.app && left.unreadCount == right.unreadCount
        && left.highPriorityUnread == right.highPriorityUnread && left.latest.has_value() == right.latest.has_value()
        && (!left.latest || sameLatest(*left.latest, *right.latest));
}

void apply(ListProjection& projection, const Choices& choices)
{
    // The read position is set before the query. The random test calls this on every step even
    // when nothing changed, so a repeated value must tell nothing.
    projection.setLastReadId(choices.lastReadId);
    projection.setQuery(
        ListQuery { choices.selectedAppId, choices.searchText, choices.messageSort, choices.applicationSort });
}

// The projection's query with one part changed by `edit`.
template <typename Edit> void changeQuery(ListProjection& projection, const Edit& edit)
{
    // A copy of the current query, so the parts that edit leaves alone keep their values.
    ListQuery query = projection.query();
    edit(query);
    projection.setQuery(query);
}

// Random records from small pools, so that titles repeat, differ only in case, times tie and run against the ids.
class Generator
{
public:
    // One seed always gives the same records and choices, so a failing row reruns the same way.
    explicit Generator(quint32 seed)
        : m_random(seed)
    { }

    // Returns 0 to high - 1.
    int bounded(int high) { return int(m_random.bounded(high)); }
    // True for percent of the hundred values 0..99; chance(30) is true for 0 to 29.
    bool chance(int percent) { return bounded(100) < percent; }
    // from must not be empty, since an upper bound of 0 leaves no value to draw.
    template <typename T> const T& pick(const QList<T>& from) { return from[bounded(int(from.size()))]; }

    CachedMessage record(qint64 id)
    {
        // Absent and empty titles, case variants, accented and special-cased letters and a lone
        // space, so lowering and title ranking meet their edge cases.
        static const QList<std::optional<QString>> titles { std::nullopt, std::nullopt, QString(), u"Backup"_qs,
            u"backup"_qs, u"BACKUP"_qs, u"Alert"_qs, u"alert"_qs, u"Zeta"_qs, u"\u00c9mile"_qs, u"\u00e9mile"_qs,
            u"Disk full"_qs, u" "_qs, u"Stra\u00dfe"_qs, u"\u0130stanbul"_qs };
        // Holds a character outside the Basic Multilingual Plane (two UTF-16 code units) and an
        // empty word.
        static const QStringList words { u"disk"_qs, u"Disk"_qs, u"FULL"_qs, u"\u00c9t\u00e9"_qs, u"\u00e9t\u00e9"_qs,
            u"host-5"_qs, u"caf\u00e9"_qs, u"CAF\u00c9"_qs, u"stra\u00dfe"_qs, u"I\u0131i\u0130"_qs, u"x"_qs,
            u"\U0001F600"_qs, QString() };
        QString body;
        // 0 to 3 words, so a body may be empty; a space follows a word 70% of the time, so words
        // sometimes run together.
        const int count = bounded(4);
        for (int i = 0; i < count; ++i)
            body += pick(words) + (chance(70) ? u" "_qs : QString());
        // Applications 1 to 6, so some messages belong to applications with no cached row; times
        // 1000 to 1011 tie often; priority is -1 to 2.
        return message(id, 1 + bounded(6), 1000 + bounded(12), pick(titles), body, bounded(4) - 1);
    }

    // The next character of a word the user means to find, sometimes one that nothing holds.
    QString nextSearchCharacter(const QString& typed)
    {
        static const QStringList targets { u"Disk full"_qs, u"\u00c9T\u00c9"_qs, u"backup"_qs, u"HOST-5"_qs,
            u"caf\u00e9 "_qs, u"STRASSE"_qs, u"stra\u00dfe"_qs, u"i\u0131"_qs, u"\u00e9mile"_qs, u" x"_qs };
        // A new target is chosen when nothing is typed, there is no target yet, the typed text has
        // left the target, or the target is used up; one time in ten the next letter is q, which
        // no word or title in the pools holds, so the search finds nothing.
        if (typed.isEmpty() || m_target.isEmpty() || !m_target.startsWith(typed) || typed.size() >= m_target.size())
            m_target = chance(90) ? typed + pick(targets) : typed + u"q"_qs;
        // Returns the single character that follows what was typed in the target.
        return m_target.mid(typed.size(), 1);
    }

private:
    QRandomGenerator m_random;
    QString m_target;
};

// How a read of the whole cache can fail: a buffer that cannot grow, anything the reader thread throws, the cache.
enum class ReadFailure
{
    OutOfMemory,
    Other,
    Cache,
};

// Reads as the product does, except that its first read fails.
class LoaderFailingOnce : public ProjectionLoader
{
public:
    // The kind of exception decides which path of the projection's failure handling runs.
    explicit LoaderFailingOnce(ReadFailure failure)
        : m_failure(failure)
    { }

    // read is const, so the flag recording the failure is mutable.
    void read(const CacheContext& cache, const KeyLowering& lowering, Part& lower, Part& upper) const override
    {
        // Only the first call throws; every later call reads as the base loader does, which lets
        // the next commit reload the cache.
        if (!m_failed) {
            m_failed = true;
            switch (m_failure) {
            case ReadFailure::OutOfMemory:
                throw std::bad_alloc();
            case ReadFailure::Other:
                throw std::runtime_error("reader failed");
            case ReadFailure::Cache:
                throw StoreError(u"cache unreadable"_qs);
            }
        }
        // The base loader fills both parts from the cache, using the given key lowering.
        ProjectionLoader::read(cache, lowering, lower, upper);
    }

private:
    ReadFailure m_failure;
    mutable bool m_failed = false;
};

} // namespace

// Registers ReadFailure so that it can be a QTest data column.
Q_DECLARE_METATYPE(ReadFailure)

class TestListProjection : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void agreesWithTheRules_data();
    void agreesWithTheRules();
    void followsRandomChanges_data();
    void followsRandomChanges();
    void signalsSayWhatChanged_data();
    void signalsSayWhatChanged();
    void recordTextOnDemand();
    void followsTheLocale();
    void largeFileReadInTwoHalves();
    void newestMessagesJoinTheList_data();
    void newestMessagesJoinTheList();
    void startsEmptyWhenTheCacheCannotBeRead_data();
    void startsEmptyWhenTheCacheCannotBeRead();
    void listsTheIndexedRowsWhileTheWorkerReads();
    void workerStoppedWhenTheProjectionGoes();
};

void TestListProjection::init()
{
    // Runs before each test function and undoes the Turkish or Swedish default that
    // followsTheLocale sets.
    QLocale::setDefault(english);
}

void TestListProjection::agreesWithTheRules_data()
{
    QTest::addColumn<QList<CachedMessage>>("messages");
    QTest::addColumn<QList<CachedApp>>("apps");
    QTest::addColumn<std::optional<qint64>>("selectedAppId");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<MessageSort>("sort");
    // As the behaviour requires, beside the rules; none where the behaviour leaves the order open.
    QTest::addColumn<Ids>("listed");

    // In code unit order the names rank "Alpha", "Mail", "backup", because capitals come before
    // lowercase.
    const QList<CachedApp> apps { app(1, u"Mail"_qs), app(2, u"backup"_qs), app(3, u"Alpha"_qs) };
    const auto none = std::optional<qint64>();
    // Expected 3, 4, 2, 1: the untitled message comes first, "alpha" and "Alpha" tie and fall back
    // to the newer one (ts 40 before 20), and "beta" comes last.
    const QList<CachedMessage> caseVariants { message(1, 1, 10, u"beta"_qs), message(2, 1, 20, u"Alpha"_qs),
        message(3, 1, 30), message(4, 1, 40, u"alpha"_qs) };
    QTest::newRow("titles differing only in case keep the id-descending order")
        << caseVariants << apps << none << QString() << MessageSort(MessageSort::Title)
        << Ids(QList<qint64> { 3, 4, 2, 1 });
    // Expected 4, 5, 3, 2, 1: the untitled messages first (4 at ts 70 before 5 at ts 10), then the
    // "Same" messages newest first, with 3 before 2 at the shared ts 60 because its id is greater.
    const QList<CachedMessage> sameTitles { message(1, 1, 50, u"Same"_qs), message(2, 1, 60, u"Same"_qs),
        message(3, 1, 60, u"Same"_qs), message(4, 1, 70), message(5, 1, 10) };
    QTest::newRow("equal titles newest first, equal ts greater id first")
        << sameTitles << apps << none << QString() << MessageSort(MessageSort::Title)
        << Ids(QList<qint64> { 4, 5, 3, 2, 1 });
    const QList<CachedMessage> mixedCase { message(1, 1, 90, u"Same"_qs), message(2, 1, 10, u"same"_qs),
        message(3, 1, 50, u"Same"_qs), message(4, 1, 95, u"same"_qs), message(5, 1, 1, u"SAME"_qs) };
    // No expected ids: this order is checked only against the rules.
    QTest::newRow("case variants mixed with duplicates whose times run against the ids")
        << mixedCase << apps << none << QString() << MessageSort(MessageSort::Title) << std::optional<QList<qint64>>();
    // At the tied ts 100, newest puts the greater id first (9, 5) and oldest the smaller (5, 9);
    // message 20 at ts 50 takes the other end.
    const QList<CachedMessage> timed { message(5, 1, 100), message(9, 1, 100), message(20, 1, 50) };
    QTest::newRow("equal ts, newest") << timed << apps << none << QString() << MessageSort(MessageSort::Newest)
                                      << Ids(QList<qint64> { 9, 5, 20 });
    QTest::newRow("equal ts, oldest") << timed << apps << none << QString() << MessageSort(MessageSort::Oldest)
                                      << Ids(QList<qint64> { 20, 5, 9 });
    // Applications 7 and 8 have no cached row; the default sort lists by time, ts 20, 10, 5 giving
    // 2, 1, 3.
    const QList<CachedMessage> uncached { message(1, 7, 10), message(2, 8, 20, std::nullopt, u"x"_qs, 2),
        message(3, 1, 5) };
    QTest::newRow("applications not cached still list their messages")
        << uncached << apps << none << QString() << MessageSort() << Ids(QList<qint64> { 2, 1, 3 });
    // An id that matches nothing gives an empty list, not an error.
    QTest::newRow("selected application that does not exist")
        << uncached << apps << std::optional<qint64>(42) << QString() << MessageSort() << Ids(QList<qint64>());
    QTest::newRow("selected application not cached but with messages")
        << uncached << apps << std::optional<qint64>(8) << QString() << MessageSort() << Ids(QList<qint64> { 2 });
    // One space finds the title "a b" (2) and the body "two words" (3); two spaces find nothing,
    // so the search text is neither trimmed nor split into words.
    const QList<CachedMessage> spaced { message(1, 1, 1, std::nullopt, u"nospace"_qs),
        message(2, 1, 2, u"a b"_qs, u"nospace"_qs), message(3, 1, 3, std::nullopt, u"two words"_qs),
        message(4, 1, 4, std::nullopt, QString()) };
    QTest::newRow("search of one space") << spaced << apps << none << u" "_qs << MessageSort()
                                         << Ids(QList<qint64> { 3, 2 });
    QTest::newRow("search of two spaces")
        << spaced << apps << none << u"  "_qs << MessageSort() << Ids(QList<qint64>());
    const QList<CachedMessage> accents { message(1, 1, 1, std::nullopt, u"\u00c9T\u00c9"_qs),
        message(2, 1, 2, u"caf\u00e9"_qs), message(3, 1, 3, std::nullopt, u"cafe"_qs),
        message(4, 1, 4, std::nullopt, u"\u00e9t\u00e9"_qs) };
    // É lowered matches both capital and small forms in the bodies and the title of message 2,
    // giving 4, 2, 1.
    QTest::newRow("\u00c9 lowers to \u00e9 on both sides")
        << accents << apps << none << u"\u00c9"_qs << MessageSort() << Ids(QList<qint64> { 4, 2, 1 });
    // "cafe" finds only message 3, since é is not folded to e.
    QTest::newRow("no accent folding") << accents << apps << none << u"cafe"_qs << MessageSort()
                                       << Ids(QList<qint64> { 3 });
    // "A B" lowered finds the title "a b" of message 2; messages with no title are searched in the
    // body alone.
    QTest::newRow("title searched, absent title not")
        << spaced << apps << none << u"A B"_qs << MessageSort() << Ids(QList<qint64> { 2 });
    // Selection and search combine: message 1 matches "DISK" but belongs to application 1, so only
    // message 2 is listed.
    QTest::newRow("search and application together")
        << (QList<CachedMessage> { message(1, 1, 1, std::nullopt, u"disk"_qs),
               message(2, 2, 2, std::nullopt, u"Disk"_qs), message(3, 2, 3, std::nullopt, u"mail"_qs) })
        << apps << std::optional<qint64>(2) << u"DISK"_qs << MessageSort() << Ids(QList<qint64> { 2 });
    // The cache keeps text as UTF-8, so a lone surrogate survives only in the search text.
    QTest::newRow("half of an emoji finds it: the search compares code units")
        << (QList<CachedMessage> { message(1, 1, 1, std::nullopt, u"\U0001F600"_qs),
               message(2, 1, 2, std::nullopt, QString(QChar(0xD83D))), message(3, 1, 3, std::nullopt, u"\u00e9"_qs) })
        << apps << none << QString(QChar(0xD83D)) << MessageSort() << Ids(QList<qint64> { 1 });
}

void TestListProjection::agreesWithTheRules()
{
    QFETCH(QList<CachedMessage>, messages);
    QFETCH(QList<CachedApp>, apps);
    QFETCH(std::optional<qint64>, selectedAppId);
    QFETCH(QString, searchText);
    QFETCH(MessageSort, sort);
    QFETCH(Ids, listed);

    Choices choices;
    choices.selectedAppId = selectedAppId;
    choices.searchText = searchText;
    choices.messageSort = sort;
    // Messages first, then applications, all committed by one save.
    const auto fill = [&](CacheContext& cache) {
        for (const CachedMessage& record : messages)
            cache.insert(record);
        for (const CachedApp& record : apps)
            cache.insert(record);
        cache.save();
    };
    // Every row is checked against the rules, and against the exact expected order where the row
    // gives one.
    const auto check = [&](const ListProjection& projection, const CacheContext& cache) {
        QCOMPARE(difference(projection, cache, choices), QString());
        if (listed)
            QCOMPARE(listedIds(projection), *listed);
    };

    // Built from a filled cache, then choices made.
    std::shared_ptr<CacheContext> filled = Store::openCache(true);
    fill(*filled);
    // Built after the records are saved, so it starts from a full cache.
    ListProjection built(filled);
    apply(built, choices);
    check(built, *filled);

    // Choices made first, then every record arriving in one commit.
    std::shared_ptr<CacheContext> empty = Store::openCache(true);
    // Built on an empty cache: the records reach it only through the commit that fill makes after
    // the choices are applied.
    ListProjection followed(empty);
    apply(followed, choices);
    fill(*empty);
    check(followed, *empty);
}

void TestListProjection::followsRandomChanges_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make every run repeat the same steps.
    for (quint32 seed : { 1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u })
        QTest::addRow("seed %u", seed) << seed;
    const QByteArray extra = qgetenv("TIDEWELL_PROJECTION_SEED");
    if (!extra.isEmpty())
        QTest::addRow("seed %s", extra.constData()) << quint32(extra.toUInt());
}

// Random writes and choices, each step compared with the rules over every record. The seed is in the row name, and
// TIDEWELL_PROJECTION_SEED adds one more.
void TestListProjection::followsRandomChanges()
{
    QFETCH(quint32, seed);
    Generator random(seed);
    std::shared_ptr<CacheContext> cache = Store::openCache(true);
    // Even ids 2 to 120, which leaves gaps that later random ids may fill or miss.
    for (qint64 id = 1; id <= 60; ++id)
        cache->insert(random.record(id * 2));
    // Names may repeat or differ only in case, so the name order has ties.
    for (qint64 id = 1; id <= 4; ++id)
        cache->insert(app(id, random.pick(QStringList { u"Mail"_qs, u"mail"_qs, u"Backup"_qs, u"\u00c9cole"_qs })));
    cache->save();

    ListProjection projection(cache);
    Choices choices;
    // The list before the first step; each step compares its own list with this one.
    QList<qint64> shownBefore = listedIds(projection);
    // The follower applies the projection's signals to its own copy of the list; ids() is compared
    // with the real list at every step.
    ListFollower follower(projection);
    QSignalSpy appsReset(&projection, &ListProjection::appsReset);
    QSignalSpy appsChanged(&projection, &ListProjection::appsChanged);

    constexpr int steps = 400;
    for (int step = 0; step < steps; ++step) {
        QString action;
        // Taken before this step's writes, so new ids can be placed above it.
        const qint64 maxId = cache->maxMessageId().value_or(0);
        // Ids 1 to maxId + 20, so a write may hit an existing record, fill a gap or add a new id.
        const auto anyId = [&] { return qint64(1 + random.bounded(int(maxId) + 20)); };
        // Fourteen cases: inserting (0 and 1) and typing (9 and 10) are twice as likely as the
        // rest.
        switch (random.bounded(14)) {
        case 0:
        case 1: {
            // Usually 1 to 4 records, and one time in five up to 40, in one commit.
            const int count = 1 + random.bounded(random.chance(20) ? 40 : 4);
            for (int i = 0; i < count; ++i)
                cache->insert(random.record(random.chance(70) ? maxId + 1 + i : anyId()));
            action = u"insert %1"_qs.arg(count);
            break;
        }
        case 2:
            for (int i = 0; i < 1 + random.bounded(3); ++i)
                cache->insert(random.record(anyId()));
            action = u"replace"_qs;
            break;
        case 3:
            // The id may not exist, so this step can also remove nothing.
            cache->removeMessage(anyId());
            if (random.chance(30))
                cache->insert(random.record(anyId()));
            action = u"remove"_qs;
            break;
        case 4: {
            const qint64 cleared = 1 + random.bounded(7);
            // Clears one application's messages; ids up to 7 include applications that have none.
            cache->removeAllMessages(cleared);
            if (random.chance(40))
                cache->insert(random.record(maxId + 1));
            action = u"clear application %1"_qs.arg(cleared);
            break;
        }
        case 5:
            if (random.chance(25)) {
                // Called with no application: every message goes.
                cache->removeAllMessages();
                action = u"remove all"_qs;
            } else {
                cache->insert(random.record(maxId + 1));
                // Undone before the save below, so the projection must tell nothing of this
                // insert.
                cache->rollback();
                action = u"rolled back"_qs;
            }
            break;
        case 6: {
            const qint64 id = 1 + random.bounded(7);
            if (random.chance(30))
                cache->removeApp(id);
            else
                cache->insert(app(id, random.pick(QStringList { u"Zeta"_qs, u"alpha"_qs, u"Alpha"_qs, u"mail"_qs })));
            action = u"application %1 changed"_qs.arg(id);
            break;
        }
        case 7:
            // A read position from 0 to maxId + 1, or exactly maxId one time in five.
            choices.lastReadId = random.chance(20) ? maxId : qint64(random.bounded(int(maxId) + 2));
            action = u"read through %1"_qs.arg(choices.lastReadId);
            break;
        case 8:
            // Ids up to 8 include applications that have no cached row and, at times, no messages.
            choices.selectedAppId = random.chance(30) ? std::nullopt : std::optional<qint64>(1 + random.bounded(8));
            action = u"select %1"_qs.arg(choices.selectedAppId.value_or(-1));
            break;
        case 9:
        case 10:
            choices.searchText += random.nextSearchCharacter(choices.searchText);
            action = u"type, search \"%1\""_qs.arg(choices.searchText);
            break;
        case 11:
            // Erases one character, or the whole text three times in ten; on an empty search, chop
            // does nothing.
            choices.searchText.chop(random.chance(30) ? choices.searchText.size() : 1);
            action = u"erase, search \"%1\""_qs.arg(choices.searchText);
            break;
        case 12:
            choices.messageSort = random.pick(MessageSort::allCases());
            action = u"sort %1"_qs.arg(choices.messageSort.rawValue());
            break;
        case 13:
            choices.applicationSort = random.pick(ApplicationSort::allCases());
            action = u"application sort %1"_qs.arg(choices.applicationSort.rawValue());
            break;
        }
        // Application rows before this step's commit and choices, so that the rows which changed
        // can be found afterwards.
        const QList<ListProjection::AppRow> appsBefore = [&] {
            QList<ListProjection::AppRow> rows;
            for (qsizetype row = 0; row < projection.appCount(); ++row)
                rows.append(projection.appAt(row));
            return rows;
        }();
        // The spies and the follower count only what this step tells.
        follower.clear();
        appsReset.clear();
        appsChanged.clear();
        // The read position before apply, so the rows whose unread state flips can be computed.
        const qint64 lastReadBefore = projection.lastReadId();
        // Recorded before the save so that the assertions know whether this step committed
        // anything.
        const bool commits = cache->hasChanges();
        const bool wipes = action == u"remove all";
        // The commit reaches the projection first and the choices after it, so a step may tell one
        // change of each kind.
        if (cache->hasChanges())
            cache->save();
        apply(projection, choices);

        const QString context = u"seed %1, step %2: %3"_qs.arg(seed).arg(step).arg(action);
        const QString mismatch = difference(projection, *cache, choices);
        QVERIFY2(mismatch.isEmpty(), qPrintable(context + u": "_qs + mismatch));
        QVERIFY2(follower.failures.isEmpty(), qPrintable(context + u": "_qs + follower.failures.join(u"; "_qs)));
        const QList<qint64> shown = listedIds(projection);
        // The ranges, applied in order to the list before, give the list after.
        QCOMPARE(follower.ids(), shown);
        // Rows are told of exactly when the list changed; a step that leaves the list as it was
        // must tell no rows.
        QVERIFY2((shown != shownBefore) == follower.toldOfRows(),
            qPrintable(context + u": the rows told of do not match a change of the list"_qs));
        // A commit other than a wipe is told as ranges. In the time orderings the rows that stay keep their order;
        // in the title ordering, removing a row may reorder others, which is then told as a new list.
        if (commits && !wipes && choices.messageSort != MessageSort::Title)
            QVERIFY2(follower.resets == 0, qPrintable(context + u": a commit told as a new list"_qs));
        // Rows whose content changed are told in at most one signal per step.
        QVERIFY2(follower.changes.size() <= 1, qPrintable(context + u": rows told to have changed more than once"_qs));
        if (action.startsWith(u"read through")) {
            // One change, of whether rows are unread, from the first such row to the last.
            const auto flipped = [&](qint64 id) {
                // A row flips when it is unread under one read position and read under the other.
                return ListRules::isUnread(id, lastReadBefore) != ListRules::isUnread(id, choices.lastReadId);
            };
            // Index of the first flipped row from the front; shown.size() when none flipped.
            const qsizetype firstFlipped = std::find_if(shown.begin(), shown.end(), flipped) - shown.begin();
            // Counted from the back, so the last flipped row is size - 1 minus this. Example: 10
            // rows with the last flip at reverse index 2 is row 7.
            const qsizetype lastFlipped = std::find_if(shown.rbegin(), shown.rend(), flipped) - shown.rbegin();
            if (firstFlipped == shown.size()) {
                QVERIFY2(follower.changes.isEmpty(), qPrintable(context + u": no row changed, yet told"_qs));
            } else {
                QVERIFY2(follower.changes.size() == 1, qPrintable(context + u": unread rows not told once"_qs));
                const ListFollower::Change& change = follower.changes.first();
                QCOMPARE(change.what, ListProjection::RowChanges(ListProjection::Unread));
                QCOMPARE(change.first, firstFlipped);
                QCOMPARE(change.last, shown.size() - 1 - lastFlipped);
            }
            // Moving the read position changes what rows show but never adds, removes or moves
            // them.
            QVERIFY2(!follower.toldOfRows(), qPrintable(context + u": the read position moved rows"_qs));
            QVERIFY2(appsReset.isEmpty(), qPrintable(context + u": the read position made a new application list"_qs));
        }
        // The application rows differ when their count changed or any row differs field by field;
        // the loop stops at the first difference.
        bool appsDiffer = appsBefore.size() != projection.appCount();
        for (qsizetype row = 0; !appsDiffer && row < appsBefore.size(); ++row)
            appsDiffer = !sameAppRow(projection.appAt(row), appsBefore[row]);
        // A change is told, by a reset or by a range, exactly when the rows differ.
        QVERIFY2(appsDiffer == (!appsReset.isEmpty() || !appsChanged.isEmpty()),
            qPrintable(context + u": the application list told does not match a change of the list"_qs));
        QVERIFY2(appsReset.size() + appsChanged.size() <= 1,
            qPrintable(context + u": the application list told more than once"_qs));
        for (const QList<QVariant>& told : std::as_const(appsChanged)) {
            // appsChanged carries the first and last row as its two arguments.
            const qsizetype first = told[0].value<qsizetype>();
            const qsizetype last = told[1].value<qsizetype>();
            // A range keeps the row count and starts and ends on rows that really changed, so it
            // is as tight as it can be.
            QVERIFY2(appsBefore.size() == projection.appCount() && first >= 0 && first <= last
                    && last < projection.appCount() && !sameAppRow(projection.appAt(first), appsBefore[first])
                    && !sameAppRow(projection.appAt(last), appsBefore[last]),
                qPrintable(context + u": application rows told changed are not the first and last that did"_qs));
            // Every row outside the range must be unchanged.
            for (qsizetype row = 0; row < projection.appCount(); ++row) {
                if (row < first || row > last)
                    QVERIFY2(sameAppRow(projection.appAt(row), appsBefore[row]),
                        qPrintable(context + u": an application row changed outside the rows told"_qs));
            }
        }
        shownBefore = shown;
    }
}

void TestListProjection::signalsSayWhatChanged_data()
{
    // Each row's action may write to the cache, change the projection's query, or both.
    QTest::addColumn<std::function<void(CacheContext&, ListProjection&)>>("action");
    QTest::addColumn<bool>("listChanged"); // rows came, went or moved: told as ranges or as a new list
    QTest::addColumn<bool>("messagesChanged"); // the same rows show something else
    QTest::addColumn<bool>("appsTold"); // the application list or its summaries changed
    QTest::addColumn<bool>("newList"); // the message list was told as a whole

    using Action = std::function<void(CacheContext&, ListProjection&)>;
    // The starting query already searches "o", so setting the same text must tell nothing.
    QTest::newRow("equal search text") << Action([](CacheContext&, ListProjection& p) {
        changeQuery(p, [](ListQuery& q) { q.searchText = u"o"_qs; });
    }) << false << false << false << false;
    // "O" lowers to "o" and lists the same rows, so nothing is told even though the text differs.
    QTest::newRow("search with the same result") << Action([](CacheContext&, ListProjection& p) {
        changeQuery(p, [](ListQuery& q) { q.searchText = u"O"_qs; });
    }) << false << false << false << false;
    // "tw" keeps only "two"; the narrowed list is told as a new list, not as removed ranges.
    QTest::newRow("search that narrows") << Action([](CacheContext&, ListProjection& p) {
        changeQuery(p, [](ListQuery& q) { q.searchText = u"tw"_qs; });
    }) << true << false << false << true;
    // MessageSort() is the sort already in use, so nothing changes.
    QTest::newRow("equal sort") << Action(
        [](CacheContext&, ListProjection& p) { changeQuery(p, [](ListQuery& q) { q.messageSort = MessageSort(); }); })
                                << false << false << false << false;
    // Oldest reverses the order of the rows, and that is told as a new list.
    QTest::newRow("other sort") << Action([](CacheContext&, ListProjection& p) {
        changeQuery(p, [](ListQuery& q) { q.messageSort = MessageSort::Oldest; });
    }) << true << false << false << true;
    QTest::newRow("same selection") << Action([](CacheContext&, ListProjection& p) {
        changeQuery(p, [](ListQuery& q) { q.applicationId = std::nullopt; });
    }) << false << false << false << false;
    // The read position changes what listed rows show and the unread summaries, but no row moves.
    QTest::newRow("read position over listed rows")
        << Action([](CacheContext&, ListProjection& p) { p.setLastReadId(2); }) << false << true << true << false;
    // The replaced message 2 keeps its place (same time, still matches "o"), so only its row
    // content is told; application 1's latest message is still 3, so the summaries stay.
    QTest::newRow("listed message text replaced") << Action([](CacheContext& c, ListProjection&) {
        c.insert(message(2, 1, 20, std::nullopt, u"two, again"_qs));
        c.save();
    }) << false << true << false << false;
    // "four" matches "o" and joins the list; application 2 gains a latest message and an unread
    // count.
    QTest::newRow("message inserted") << Action([](CacheContext& c, ListProjection&) {
        c.insert(message(4, 2, 40, std::nullopt, u"four"_qs));
        c.save();
    }) << true << false << true << false;
    // With application 1 selected, message 4 of application 2 is not listed, yet its summary
    // changes.
    QTest::newRow("message of an unlisted application") << Action([](CacheContext& c, ListProjection& p) {
        changeQuery(p, [](ListQuery& q) { q.applicationId = 1; });
        c.insert(message(4, 2, 40, std::nullopt, u"four"_qs));
        c.save();
    }) << false << false << true << false;
    // The rename changes what listed rows of application 1 show and the application row itself,
    // but no message row moves.
    QTest::newRow("application renamed") << Action([](CacheContext& c, ListProjection&) {
        c.insert(app(1, u"Post"_qs));
        c.save();
    }) << false << true << true << false;
    // Alphabetical gives the application order already shown, so nothing is told.
    QTest::newRow("application sort with the same order") << Action([](CacheContext&, ListProjection& p) {
        changeQuery(p, [](ListQuery& q) { q.applicationSort = ApplicationSort::Alphabetical; });
    }) << false << false << false << false;
    // Two parts of the query change in one setQuery and are told once, as a new list.
    QTest::newRow("selection and order at once") << Action([](CacheContext&, ListProjection& p) {
        p.setQuery(ListQuery { 1, u"o"_qs, MessageSort::Oldest, ApplicationSort() });
    }) << true << false << false << true;
    // "on" keeps only "one" and the order flips, together told once as a new list.
    QTest::newRow("narrower search and other order at once") << Action([](CacheContext&, ListProjection& p) {
        p.setQuery(ListQuery { std::nullopt, u"on"_qs, MessageSort::Oldest, ApplicationSort() });
    }) << true << false << false << true;
    // A rolled-back insert never commits, so the projection tells nothing.
    QTest::newRow("rolled back") << Action([](CacheContext& c, ListProjection&) {
        c.insert(message(4, 2, 40));
        c.rollback();
    }) << false << false << false << false;
}

void TestListProjection::signalsSayWhatChanged()
{
    QFETCH(std::function<void(CacheContext&, ListProjection&)>, action);
    QFETCH(bool, listChanged);
    QFETCH(bool, messagesChanged);
    QFETCH(bool, appsTold);
    QFETCH(bool, newList);

    std::shared_ptr<CacheContext> cache = Store::openCache(true);
    // Three messages of application 1; "o" finds "one" and "two", listed newest first as 2, 1;
    // application 2 has no messages.
    cache->insert(message(1, 1, 10, std::nullopt, u"one"_qs));
    cache->insert(message(2, 1, 20, std::nullopt, u"two"_qs));
    cache->insert(message(3, 1, 30, std::nullopt, u"three"_qs));
    cache->insert(app(1, u"Mail"_qs));
    cache->insert(app(2, u"Zebra"_qs));
    cache->save();
    ListProjection projection(cache);
    changeQuery(projection, [](ListQuery& q) { q.searchText = u"o"_qs; });
    QCOMPARE(listedIds(projection), (QList<qint64> { 2, 1 }));

    // Attached after the setup, so the follower and the spies see only what the action tells.
    ListFollower follower(projection);
    QSignalSpy apps(&projection, &ListProjection::appsReset);
    QSignalSpy appRows(&projection, &ListProjection::appsChanged);
    action(*cache, projection);
    QVERIFY2(follower.failures.isEmpty(), qPrintable(follower.failures.join(u"; "_qs)));
    QCOMPARE(follower.ids(), listedIds(projection));
    QCOMPARE(follower.toldOfRows(), listChanged);
    QCOMPARE(!follower.changes.isEmpty(), messagesChanged);
    QCOMPARE(apps.size() + appRows.size() > 0, appsTold);
    QCOMPARE(follower.resets > 0, newList);
    // Each kind of signal is told at most once per action.
    QVERIFY(follower.resets <= 1 && follower.changes.size() <= 1 && apps.size() + appRows.size() <= 1);
}

// Row text comes from the cache and is the record as now stored, replaced or removed records included.
void TestListProjection::recordTextOnDemand()
{
    std::shared_ptr<CacheContext> cache = Store::openCache(true);
    const CachedMessage first = message(1, 1, 10, u"Title"_qs, u"first"_qs);
    cache->insert(first);
    cache->save();
    ListProjection projection(cache);
    QCOMPARE(projection.message(1), first);
    QCOMPARE(projection.message(1), first); // the second read is served from the recent records

    const CachedMessage replaced = message(1, 1, 10, u"Title"_qs, u"replaced"_qs);
    cache->insert(replaced);
    cache->save();
    // The row text after the commit is the replaced body, not the record read before it.
    QCOMPARE(projection.message(1), replaced);
    cache->removeAllMessages(1);
    cache->save();
    // Clearing application 1 removes its only message, so the lookup finds nothing and the cache
    // is empty.
    QCOMPARE(projection.message(1), std::nullopt);
    QVERIFY(!projection.hasMessages());
}

// Keys lowered and titles ranked in one locale are made again when the default locale changes.
void TestListProjection::followsTheLocale()
{
    std::shared_ptr<CacheContext> cache = Store::openCache(true);
    cache->insert(message(1, 1, 10, u"\u00c4pfel"_qs, u"isim"_qs));
    cache->insert(message(2, 1, 20, u"Zebra"_qs, u"\u0131s\u0131"_qs));
    cache->save();
    ListProjection projection(cache);
    Choices choices;
    choices.searchText = u"I"_qs;
    apply(projection, choices);
    // In English, "I" lowers to "i" and finds "isim" in message 1 but not the dotless letters of
    // message 2.
    QCOMPARE(listedIds(projection), (QList<qint64> { 1 }));

    // Under the Turkish default, "IS" lowers with the dotless i, so message 2 is found and message
    // 1 no longer is; the projection must lower its keys anew under the new locale.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    changeQuery(projection, [](ListQuery& q) { q.searchText = u"IS"_qs; });
    choices.searchText = u"IS"_qs;
    QCOMPARE(difference(projection, *cache, choices), QString());
    QCOMPARE(listedIds(projection), (QList<qint64> { 2 }));

    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    choices.searchText.clear();
    // The title ranking must also be made again under the Swedish default.
    choices.messageSort = MessageSort::Title;
    apply(projection, choices);
    QCOMPARE(difference(projection, *cache, choices), QString());
    QCOMPARE(listedIds(projection), (QList<qint64> { 2, 1 })); // Swedish sorts \u00c4 after Z
}

void TestListProjection::startsEmptyWhenTheCacheCannotBeRead_data()
{
    QTest::addColumn<ReadFailure>("failure");

    QTest::newRow("out of memory") << ReadFailure::OutOfMemory;
    QTest::newRow("any other exception") << ReadFailure::Other;
    QTest::newRow("cache error") << ReadFailure::Cache;
}

// A failed first read leaves the lists empty, as a failure on a later commit does, and the next commit reloads.
void TestListProjection::startsEmptyWhenTheCacheCannotBeRead()
{
    QFETCH(ReadFailure, failure);

    std::shared_ptr<CacheContext> cache = Store::openCache(true);
    for (qint64 id = 1; id <= 3; ++id)
        cache->insert(message(id, 1, 10 * id));
    cache->insert(app(1, u"Mail"_qs));
    cache->save();

    // The failing loader is given at construction, so the very first read throws and the lists
    // start empty.
    ListProjection projection(cache, std::make_unique<LoaderFailingOnce>(failure));
    QCOMPARE(projection.messageCount(), 0);
    QCOMPARE(projection.appCount(), 0);
    QCOMPARE(projection.totalUnread(), 0);
    QVERIFY(!projection.hasMessages());

    QSignalSpy messagesReset(&projection, &ListProjection::messagesReset);
    QSignalSpy appsReset(&projection, &ListProjection::appsReset);
    // The next commit makes the projection read the whole cache again, since the earlier read left
    // nothing to apply the change to.
    cache->insert(message(4, 1, 40));
    cache->save();
    QCOMPARE(difference(projection, *cache, Choices()), QString());
    QCOMPARE(projection.messageCount(), 4);
    QCOMPARE(messagesReset.size(), 1); // read again as a whole, not told as ranges
    QCOMPARE(appsReset.size(), 1);
}

// While the worker reads, the lists show the first rows and the summaries as the rules give them, follow commits,
// read on as a view scrolls, wait for a search; then go over to the whole list without telling the rows shown anew.
void TestListProjection::listsTheIndexedRowsWhileTheWorkerReads()
{
    QTemporaryDir folder;
    // A cache in a file with ids spread far apart, so the worker reads in two halves.
    std::shared_ptr<CacheContext> cache = Store::open(folder.filePath(u"cache.sqlite"_qs));
    Generator random(31);
    // Ids spanning 400,000, so that the worker reads in two halves; times tie often.
    for (qint64 id = 1; id <= 400; ++id)
        cache->insert(random.record(id * 1000 + random.bounded(1000)));
    for (qint64 id = 1; id <= 4; ++id)
        cache->insert(app(id, u"App %1"_qs.arg(id)));
    cache->save();

    Choices choices;
    choices.lastReadId = 300000;
    auto gate = std::make_shared<HeldLoader::Gate>();
    // The held loader keeps the worker's read waiting until its gate opens; meanwhile the
    // projection lists rows from the indexes alone.
    ListProjection projection(cache, choices.lastReadId, ListQuery {}, std::make_unique<HeldLoader>(gate));
    ListFollower follower(projection);
    QVERIFY(!projection.isBuilt());
    QVERIFY(!projection.isWaiting());
    // The first batch is 128 rows; each readMore adds another 128.
    QCOMPARE(projection.messageCount(), 128);
    QCOMPARE(difference(projection, *cache, choices, 128), QString());

    // A view that scrolls to the end reads the next rows.
    QVERIFY(projection.canReadMore());
    projection.readMore();
    QCOMPARE(projection.messageCount(), 256);
    QCOMPARE(difference(projection, *cache, choices, 256), QString());

    // Commits meanwhile: a newer message, a shown one removed, one replaced, an application renamed.
    cache->insert(message(500000, 2, 5000, u"Fresh"_qs, u"disk"_qs, 1));
    // Removes a row that is on show and replaces another with ts 1, which moves it away from the
    // front of a newest-first list.
    cache->removeMessage(projection.messageAt(3).id);
    CachedMessage replaced = *cache->fetchMessage(projection.messageAt(7).id);
    replaced.ts = 1;
    cache->insert(replaced);
    cache->insert(app(2, u"Renamed"_qs));
    cache->save();
    QCOMPARE(difference(projection, *cache, choices, 256), QString());
    // These commits are applied as ranges of inserted and removed rows, never as a new list.
    QCOMPARE(follower.resets, 0);
    QVERIFY(follower.insertions > 0 && follower.removals > 0);

    // The read position, another application and the oldest first come from the indexes too.
    choices.lastReadId = 200000;
    projection.setLastReadId(choices.lastReadId);
    QCOMPARE(difference(projection, *cache, choices, 256), QString());
    choices.selectedAppId = 3;
    choices.messageSort = MessageSort::Oldest;
    apply(projection, choices);
    // The new selection and sort start again from the first 128 rows.
    QCOMPARE(difference(projection, *cache, choices, 128), QString());
    QVERIFY(!projection.isWaiting());

    // A search waits for every message.
    QSignalSpy waiting(&projection, &ListProjection::waitingChanged);
    choices.searchText = u"disk"_qs;
    apply(projection, choices);
    // A search needs every message, so the list stays empty and cannot read more until the worker
    // is done.
    QVERIFY(projection.isWaiting());
    QCOMPARE(projection.messageCount(), 0);
    QVERIFY(!projection.canReadMore());
    QCOMPARE(waiting.size(), 1);
    // The summaries still agree with the rules while the list waits.
    QCOMPARE(summariesDifference(projection, *cache, expected(*cache, choices)), QString());
    choices.searchText.clear();
    apply(projection, choices);
    // Clearing the search ends the wait, and the indexed rows are listed again.
    QVERIFY(!projection.isWaiting());
    const QList<qint64> shown = listedIds(projection);
    QVERIFY(!shown.isEmpty());

    // One more commit just before the worker is let go: applied again to what it read.
    cache->removeMessage(shown.last());
    cache->save();
    follower.clear();
    QSignalSpy built(&projection, &ListProjection::builtChanged);
    HeldLoader::open(*gate);
    // Waits up to ten seconds for the worker to finish.
    QVERIFY(built.wait(10000));
    QVERIFY(projection.isBuilt());
    // The commits made while the gate was closed did not start a second read.
    QCOMPARE(gate->reads.load(), 1);
    QCOMPARE(difference(projection, *cache, choices), QString());
    // The rows shown stayed; those after them were told as inserted.
    QCOMPARE(follower.resets, 0);
    QCOMPARE(follower.removals, 0);
    // Every row shown before, except the removed last one, keeps its place at the front.
    QCOMPARE(listedIds(projection).first(shown.size() - 1), shown.first(shown.size() - 1));
    QVERIFY(follower.failures.isEmpty());
    QCOMPARE(follower.ids(), listedIds(projection));

    // From here on the projection follows commits as ever.
    cache->insert(message(600000, 3, 9000));
    cache->save();
    // Once built, the projection takes in a commit as a projection built in one read does.
    QCOMPARE(difference(projection, *cache, choices), QString());
    QVERIFY(follower.failures.isEmpty());
}

// A projection that goes while its worker reads stops the worker and waits for it, so nothing it left reaches a
// projection that is no more; a read of everything the cache holds then starts its own worker.
void TestListProjection::workerStoppedWhenTheProjectionGoes()
{
    QTemporaryDir folder;
    std::shared_ptr<CacheContext> cache = Store::open(folder.filePath(u"cache.sqlite"_qs));
    for (qint64 id = 1; id <= 50; ++id)
        cache->insert(message(id, 1, id));
    cache->save();
    auto gate = std::make_shared<HeldLoader::Gate>();
    {
        // Destroyed while the gate is still closed; the reads count left at 0 shows the worker
        // never got to read.
        ListProjection projection(cache, 0, ListQuery {}, std::make_unique<HeldLoader>(gate));
        QVERIFY(!projection.isBuilt());
    }
    QCOMPARE(gate->reads.load(), 0);

    // A second projection on the same gate, opened at once, must finish and agree with the rules.
    ListProjection projection(cache, 0, ListQuery {}, std::make_unique<HeldLoader>(gate));
    HeldLoader::open(*gate);
    QSignalSpy built(&projection, &ListProjection::builtChanged);
    QVERIFY(built.wait(10000));
    QCOMPARE(difference(projection, *cache, Choices()), QString());
}

QTEST_GUILESS_MAIN(TestListProjection)
// A cache in a file whose ids span more than a hundred thousand is read in two halves at once, the upper one on a
// second thread through a connection of its own; what the halves give must be what one reader gives: titles shared
// across the halves, times running against the ids, and every choice.
void TestListProjection::largeFileReadInTwoHalves()
{
    QTemporaryDir folder;
    std::shared_ptr<CacheContext> cache = Store::open(folder.filePath(u"cache.sqlite"_qs));
    Generator random(77);
    // Ids spread from about 1,000 to about 400,999, well over the span that the two-halves read
    // needs.
    for (qint64 id = 1; id <= 400; ++id)
        cache->insert(random.record(id * 1000 + random.bounded(1000)));
    for (qint64 id = 1; id <= 4; ++id)
        cache->insert(app(id, u"App %1"_qs.arg(id)));
    cache->save();

    ListProjection projection(cache);
    // This projection has no held loader, so all 400 rows are listed once the constructor returns.
    QCOMPARE(projection.messageCount(), 400);
    // Each pair of search and sort is applied in turn to the same projection, all with the read
    // position at 200,000.
    const QList<std::pair<QString, MessageSort>> choices { { QString(), MessageSort(MessageSort::Newest) },
        { u"disk"_qs, MessageSort(MessageSort::Oldest) }, { u"\u00e9"_qs, MessageSort(MessageSort::Title) },
        { QString(), MessageSort(MessageSort::Title) } };
    for (const auto& [searchText, sort] : choices) {
        Choices choice;
        choice.lastReadId = 200000;
        choice.searchText = searchText;
        choice.messageSort = sort;
        apply(projection, choice);
        QCOMPARE(difference(projection, *cache, choice), QString());
    }

    // Rows of both halves still follow changes: a title used only in the upper half goes, another arrives.
    cache->removeMessage(cache->maxMessageId().value());
    cache->insert(message(123456, 2, 5000, u"Fresh"_qs, u"disk"_qs));
    cache->save();
    Choices last;
    last.messageSort = MessageSort(MessageSort::Title);
    apply(projection, last);
    QCOMPARE(difference(projection, *cache, last), QString());

    // Enough of them removed that the rows and their keys are packed together, then searched again.
    for (qint64 id = 250000; id <= 400000; id += 1000) {
        for (qint64 within = 0; within < 1000; ++within)
            cache->removeMessage(id + within);
    }
    cache->save();
    QVERIFY(projection.messageCount() < 260);
    last.searchText = u"disk"_qs;
    apply(projection, last);
    QCOMPARE(difference(projection, *cache, last), QString());
}

void TestListProjection::newestMessagesJoinTheList_data()
{
    QTest::addColumn<MessageSort>("sort");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<bool>("grows");

    QTest::newRow("newest first") << MessageSort(MessageSort::Newest) << QString() << true;
    QTest::newRow("oldest first") << MessageSort(MessageSort::Oldest) << QString() << true;
    QTest::newRow("by title") << MessageSort(MessageSort::Title) << QString() << true;
    QTest::newRow("newest first, searched") << MessageSort(MessageSort::Newest) << u"disk"_qs << true;
    QTest::newRow("oldest first, searched") << MessageSort(MessageSort::Oldest) << u"disk"_qs << true;
    QTest::newRow("none of them found") << MessageSort(MessageSort::Newest) << u"zebra"_qs << false;
}

// What a sync brings: messages newer than all the others, some listed and some not. The list takes them at its
// front or its back (or where the titles put them) and says so once; a list that none of them joins says nothing.
void TestListProjection::newestMessagesJoinTheList()
{
    QFETCH(MessageSort, sort);
    QFETCH(QString, searchText);
    QFETCH(bool, grows);

    std::shared_ptr<CacheContext> cache = Store::openCache(true);
    // Twenty messages over applications 1 to 3 (1 + id % 3), times 100 to 106 that tie, titles
    // alternating between Disk and Mail; every body holds "disk".
    for (qint64 id = 1; id <= 20; ++id)
        cache->insert(message(id, 1 + id % 3, 100 + id % 7, id % 2 ? u"Disk"_qs : u"Mail"_qs, u"disk %1"_qs.arg(id)));
    cache->insert(app(1, u"Mail"_qs));
    cache->save();
    ListProjection projection(cache);
    Choices choices;
    choices.messageSort = sort;
    choices.searchText = searchText;
    apply(projection, choices);
    ListFollower follower(projection);

    // Ids 21 to 24 at ts 200 or 201, newer than all the others; odd ids hold "disk full", so a
    // "disk" search lists 21 and 23 only, and "zebra" lists none.
    for (qint64 id = 21; id <= 24; ++id)
        cache->insert(message(id, 2, 200 + id % 2, u"Alert"_qs, id % 2 ? u"disk full"_qs : u"cpu"_qs));
    cache->save();
    QCOMPARE(difference(projection, *cache, choices), QString());
    QVERIFY2(follower.failures.isEmpty(), qPrintable(follower.failures.join(u"; "_qs)));
    QCOMPARE(follower.ids(), listedIds(projection));
    // Told once, as one range of new rows, the rows already listed staying where they are.
    QCOMPARE(follower.insertions, grows ? 1 : 0);
    QCOMPARE(follower.removals + follower.resets, 0);
}

#include "test_listprojection.moc"
