// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/listprojection.h"

#include "base/backgroundpriority.h"
#include "base/error.h"
#include "base/logging.h"
#include "cache/cachecontext.h"
#include "lists/appsummaries.h"
#include "lists/commitapplier.h"
#include "lists/keylowering.h"
#include "lists/listrules.h"
#include "lists/liststeps.h"
#include "lists/messagefilter.h"
#include "lists/projectionloader.h"
#include "lists/rowstore.h"
#include "lists/shownorder.h"
#include "lists/titleranks.h"

#include <QCache>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <thread>
#include <unordered_set>
#include <vector>

namespace tidewell {

namespace {

// Records a view showed lately, so that repainting the same rows does not go back to the cache each time.
constexpr int recentRecordCount = 256;
// Beyond this many ranges a change is told as a new list: each range costs a view a pass over its own state, and a
// change that scatters so many rows (clearing an application whose messages interleave with all the others) is as
// good as a new list to whoever looks at it.
constexpr size_t maxSteps = 512;
// Replaced rows whose rows are looked up one by one; beyond them, every row is said to have changed.
constexpr size_t maxRowsLookedUp = 64;
// Rows read from the cache at a time while the worker reads it: more than a tall window shows.
constexpr size_t provisionalPage = 128;

ListProjection::MessageRow rowOf(const MessageHead& head)
{
    return ListProjection::MessageRow { head.id, head.applicationId, head.ts, head.priority };
}

std::vector<qint64> idsOf(const std::vector<ListProjection::MessageRow>& rows)
{
    std::vector<qint64> ids;
    ids.reserve(rows.size());
    for (const ListProjection::MessageRow& row : rows)
        ids.push_back(row.id);
    return ids;
}

bool sameRow(const ListProjection::MessageRow& left, const ListProjection::MessageRow& right)
{
    return left.id == right.id && left.applicationId == right.applicationId && left.ts == right.ts
        && left.priority == right.priority;
}

bool sameAppRow(const ListProjection::AppRow& left, const ListProjection::AppRow& right)
{
    if (left.latest.has_value() != right.latest.has_value())
        return false;
    if (left.latest && !sameRow(*left.latest, *right.latest))
        return false;
    return left.app == right.app && left.unreadCount == right.unreadCount
        && left.highPriorityUnread == right.highPriorityUnread;
}

} // namespace

struct ListProjection::Data
{
    // What the worker fills; the UI thread reads it only once the worker has said it is done.
    struct Job
    {
        KeyLowering lowering;
        ProjectionLoader::Part lower;
        ProjectionLoader::Part upper;
        std::exception_ptr failure;
    };

    // A read of the whole cache on a worker, and the lists as they are meanwhile.
    struct Building
    {
        quint64 generation = 0;
        std::shared_ptr<Job> job;
        std::jthread worker;
        // Every commit since the snapshot, applied again to what the worker read: it read each message either before
        // or after the commit, and applying a commit again changes nothing the commit changed already.
        std::vector<CacheChange> changes;
        std::vector<MessageRow> rows; // the message list's first rows, as the cache gives them
        bool complete = false; // `rows` are the whole list
        bool hasMessages = false;
    };

    std::shared_ptr<CacheContext> cache;
    std::unique_ptr<const ProjectionLoader> loader;
    std::optional<Building> building;
    quint64 generations = 0;

    qint64 lastReadId = 0;
    MessageFilter filter;
    MessageSort messageSort;
    ApplicationSort applicationSort;

    RowStore store;
    TitleRanks titles;
    KeyLowering lowering; // by the locale the keys were lowered and the titles ranked by
    AppSummaries summaries;
    ShownOrder shown;

    QList<CachedApp> appsByName;
    QHash<qint64, CachedApp> appsById;
    std::vector<AppRow> appRows;

    mutable QCache<qint64, CachedMessage> recent { recentRecordCount };
    bool stale = false; // the last update failed: the next commit reloads everything
    // While a change is told a range at a time, the rows below the boundary are read as they were: those the commit
    // removed or replaced from here (by id), the others from the store.
    std::vector<MessageRow> previous;
    mutable MessageRow gone; // a row read below the boundary that is nowhere any more

    const MessageRow& rowBeforeChange(qint64 id) const
    {
        const auto kept = std::lower_bound(
            previous.begin(), previous.end(), id, [](const MessageRow& row, qint64 value) { return row.id < value; });
        if (kept != previous.end() && kept->id == id)
            return *kept;
        if (const std::optional<size_t> position = store.livePositionOf(id))
            return store.rows[*position].m;
        gone = MessageRow { id, 0, 0, 0 };
        return gone;
    }

    void clearMessages()
    {
        store.clear();
        titles.reset(lowering.locale());
        summaries.clear();
        shown.clear();
        recent.clear();
    }

    CommitApplier::Outcome applyCommit(const CacheChange& change)
    {
        if (change.allMessagesRemoved)
            clearMessages();
        if (!change.clearedApplications.isEmpty())
            recent.clear();
        for (qint64 id : change.removedMessages)
            recent.remove(id);
        for (qint64 id : change.upsertedMessages)
            recent.remove(id);
        return CommitApplier(store, titles, summaries, filter, lowering, lastReadId).apply(change, *cache);
    }

    bool localeChanged() const { return QLocale() != lowering.locale(); }
    // The time orderings read straight from the cache's indexes; a search or the title ordering needs every message.
    bool provisionalAnswers() const { return filter.searchText.isEmpty() && messageSort != MessageSort::Title; }
    void refilter() { filter.apply(store); }
    void computeShown() { shown.compute(store, titles, messageSort); }

    // What replacing the application rows changed: nothing, the rows between two (the same applications in the
    // same order, some with other summaries), or the list as a whole.
    struct AppRowsChange
    {
        bool whole = false;
        std::optional<std::pair<qsizetype, qsizetype>> rows;
    };

    AppRowsChange updateAppRows()
    {
        std::vector<AppRow> fresh = summaries.appRows(appsByName, applicationSort);
        AppRowsChange change;
        if (fresh.size() != appRows.size()) {
            change.whole = true;
        } else {
            for (size_t row = 0; row < fresh.size(); ++row) {
                if (sameAppRow(fresh[row], appRows[row]))
                    continue;
                if (fresh[row].app.id != appRows[row].app.id) {
                    change.whole = true;
                    break;
                }
                if (!change.rows)
                    change.rows = std::pair(qsizetype(row), qsizetype(row));
                change.rows->second = qsizetype(row);
            }
        }
        appRows = std::move(fresh);
        return change;
    }
};

ListProjection::ListProjection(std::shared_ptr<CacheContext> cache, QObject* parent)
    : ListProjection(std::move(cache), std::make_unique<const ProjectionLoader>(), parent)
{ }

ListProjection::ListProjection(
    std::shared_ptr<CacheContext> cache, std::unique_ptr<const ProjectionLoader> loader, QObject* parent)
    : ListProjection(std::move(cache), 0, ListQuery {}, std::move(loader), parent)
{ }

ListProjection::ListProjection(std::shared_ptr<CacheContext> cache, qint64 lastReadId, const ListQuery& query,
    std::unique_ptr<const ProjectionLoader> loader, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Data>())
{
    d->cache = std::move(cache);
    d->loader = std::move(loader);
    d->lastReadId = lastReadId;
    d->filter.applicationId = query.applicationId;
    d->filter.searchText = query.searchText;
    d->messageSort = query.messageSort;
    d->applicationSort = query.applicationSort;
    // The reader thread may throw anything, and a buffer that cannot grow throws std::bad_alloc: the lists then
    // start empty, as they become after a later failure, rather than end the program.
    try {
        if (!startBuild())
            reload();
    } catch (const std::exception& error) {
        failed(error);
    }
    d->computeShown();
    d->updateAppRows();
    connect(d->cache.get(), &CacheContext::committed, this, [this](const CacheChange& change) { apply(change); });
}

// The worker posts to this object when it is done: it must have ended before the object does.
ListProjection::~ListProjection()
{
    stopBuild();
}

void ListProjection::loadApps()
{
    d->appsByName = d->cache->fetchApps();
    // The list's query order: by name, code unit by code unit, equal names in id order.
    std::stable_sort(d->appsByName.begin(), d->appsByName.end(),
        [](const CachedApp& left, const CachedApp& right) { return left.name < right.name; });
    d->appsById = {};
    for (const CachedApp& app : std::as_const(d->appsByName))
        d->appsById.insert(app.id, app);
}

// Keys and title ranks follow the locale they were made in, which a reload takes afresh.
void ListProjection::reload()
{
    d->lowering = KeyLowering(QLocale());
    d->clearMessages();
    d->appsByName = {};
    d->appsById = {};
    d->filter.needle = d->lowering.needle(d->filter.searchText);
    d->stale = false;
    {
        ProjectionLoader::Part lower;
        ProjectionLoader::Part upper;
        d->loader->read(*d->cache, d->lowering, lower, upper);
        ProjectionLoader::adopt(lower, upper, d->store, d->titles, d->summaries, d->lastReadId);
    }
    d->titles.rankAll();
    loadApps();
    d->refilter();
}

void ListProjection::rebuild()
{
    const bool wasBuilding = d->building.has_value();
    stopBuild();
    if (startBuild())
        return;
    reload();
    if (wasBuilding) {
        // The views showed the rows read meanwhile, which a comparison with the list before would not know of.
        d->computeShown();
        emit messagesReset();
        emit builtChanged();
        emit waitingChanged();
    }
}

// Takes a snapshot of the cache for the worker to read, and reads what the lists show meanwhile. False, with
// nothing started, when the loader would rather the cache were read at once.
bool ListProjection::startBuild()
{
    std::optional<ProjectionLoader::Snapshot> snapshot = d->loader->backgroundSnapshot(*d->cache);
    if (!snapshot)
        return false;
    stopBuild();
    d->lowering = KeyLowering(QLocale());
    d->clearMessages();
    d->filter.needle = d->lowering.needle(d->filter.searchText);
    d->stale = false;
    loadApps();
    auto job = std::make_shared<Data::Job>();
    job->lowering = d->lowering;
    Data::Building& building = d->building.emplace();
    building.generation = ++d->generations;
    building.job = job;
    building.hasMessages = true; // the snapshot has a first and a last id
    readProvisionalSummaries();
    readProvisionalRows(provisionalPage);
    const quint64 generation = building.generation;
    const ProjectionLoader* loader = d->loader.get();
    building.worker
        = std::jthread([this, loader, job, generation, snapshot = std::move(*snapshot)](std::stop_token stop) {
              // A start paints its first frame at full speed; the read takes what the window leaves.
              BackgroundPriority::lowerThisThread();
              try {
                  loader->readSnapshot(snapshot, job->lowering, job->lower, job->upper, stop);
              } catch (const ProjectionLoader::Stopped&) {
                  return;
              } catch (...) {
                  job->failure = std::current_exception();
              }
              // This object outlives the worker (its destructor stops and joins it), and the call is queued to the
              // object's own thread.
              QMetaObject::invokeMethod(
                  this, [this, generation] { finishBuild(generation); }, Qt::QueuedConnection);
          });
    return true;
}

void ListProjection::stopBuild()
{
    if (!d->building)
        return;
    d->building->worker.request_stop();
    if (d->building->worker.joinable())
        d->building->worker.join();
    d->building.reset();
}

// The worker is done: what it read, with every commit since applied again, becomes the lists' projection. The rows
// shown meanwhile are the first rows of the list it gives, so the views are told of the rows that follow them.
void ListProjection::finishBuild(quint64 generation)
{
    if (!d->building || d->building->generation != generation)
        return;
    Data::Building& building = *d->building;
    if (building.worker.joinable())
        building.worker.join(); // it is done: this call was the last thing it did
    const std::shared_ptr<Data::Job> job = building.job;
    try {
        if (job->failure)
            std::rethrow_exception(job->failure);
        d->lowering = job->lowering;
        d->clearMessages();
        ProjectionLoader::adopt(job->lower, job->upper, d->store, d->titles, d->summaries, d->lastReadId);
        job->lower = {};
        job->upper = {};
        d->titles.rankAll();
        d->filter.needle = d->lowering.needle(d->filter.searchText);
        d->refilter();
        for (const CacheChange& change : building.changes) {
            if (change.allMessagesRemoved || !change.clearedApplications.isEmpty() || !change.removedMessages.isEmpty()
                || !change.upsertedMessages.isEmpty())
                d->applyCommit(change);
        }
        d->computeShown();
    } catch (const std::exception& error) {
        failed(error); // ends the build
        publish(NeedsRecompute, true, true);
        return;
    }
    const std::vector<MessageRow> shownBefore = std::move(building.rows);
    const bool wasWaiting = isWaiting();
    const std::vector<qint64>& ids = d->shown.ids();
    const bool continues = shownBefore.size() <= ids.size()
        && std::equal(shownBefore.begin(), shownBefore.end(), ids.begin(),
            [](const MessageRow& row, qint64 id) { return row.id == id; });
    if (!continues) {
        qCDebug(lcCache) << "the rows read from the cache's indexes differ from the projection's";
        d->building.reset();
        emit messagesReset();
    } else if (ids.size() > shownBefore.size()) {
        building.rows = shownBefore; // what the views read until they are told
        emit messagesAboutToBeInserted(qsizetype(shownBefore.size()), qsizetype(ids.size()) - 1);
        d->building.reset();
        emit messagesInserted();
    } else {
        d->building.reset();
    }
    publishApps();
    emit builtChanged();
    if (wasWaiting)
        emit waitingChanged();
}

// A commit while the worker reads: kept to be applied to what it read, and shown in the rows read meanwhile.
void ListProjection::applyWhileBuilding(const CacheChange& change)
{
    d->building->changes.push_back(change);
    const bool messagesTouched = change.allMessagesRemoved || !change.clearedApplications.isEmpty()
        || !change.removedMessages.isEmpty() || !change.upsertedMessages.isEmpty();
    bool contentTouched = false;
    try {
        if (change.appsChanged) {
            const QList<CachedApp> before = d->appsByName;
            loadApps();
            contentTouched = d->appsByName != before;
        }
        if (messagesTouched || contentTouched) {
            d->building->hasMessages = d->cache->maxMessageId().has_value();
            readProvisionalSummaries();
            const std::vector<MessageRow> before = d->building->rows;
            readProvisionalRows(std::max(provisionalPage, before.size()));
            std::vector<MessageRow> after = std::move(d->building->rows);
            d->building->rows = before;
            tellProvisional(std::move(after));
        }
    } catch (const std::exception& error) {
        failed(error);
        publish(NeedsRecompute, true, true);
        return;
    }
    const std::vector<MessageRow>& rows = d->building->rows;
    const bool replacedShown = std::any_of(rows.begin(), rows.end(),
        [&change](const MessageRow& row) { return change.upsertedMessages.contains(row.id); });
    if ((contentTouched || replacedShown) && !rows.empty())
        emit messagesChanged(0, qsizetype(rows.size()) - 1, Content);
    publishApps();
}

void ListProjection::readProvisionalRows(size_t count)
{
    Data::Building& building = *d->building;
    building.rows.clear();
    building.complete = !d->provisionalAnswers();
    if (building.complete)
        return;
    const QList<MessageHead> heads = d->cache->headsInTimeOrder(
        d->filter.applicationId, d->messageSort != MessageSort::Oldest, std::nullopt, qint64(count));
    building.rows.reserve(size_t(heads.size()));
    for (const MessageHead& head : heads)
        building.rows.push_back(rowOf(head));
    building.complete = size_t(heads.size()) < count;
}

// The unread messages and each application's latest: all the sidebar shows, and the unread counts.
void ListProjection::readProvisionalSummaries()
{
    d->summaries.clear();
    for (const MessageHead& head : d->cache->headsAbove(d->lastReadId))
        d->summaries.add(rowOf(head), d->lastReadId);
    for (const CachedApp& app : std::as_const(d->appsByName)) {
        const QList<MessageHead> latest = d->cache->headsInTimeOrder(app.id, true, std::nullopt, 1);
        // An unread latest is counted already.
        if (!latest.isEmpty() && !ListRules::isUnread(latest.first().id, d->lastReadId))
            d->summaries.add(rowOf(latest.first()), d->lastReadId);
    }
}

// The same steps as a commit's, between two short lists of rows read from the cache: each announced while the rows
// read the list before it, then taken.
void ListProjection::tellProvisional(std::vector<MessageRow> after)
{
    std::vector<MessageRow>& rows = d->building->rows;
    const std::vector<qint64> beforeIds = idsOf(rows);
    const std::vector<qint64> afterIds = idsOf(after);
    const std::unordered_set<qint64> inBefore(beforeIds.begin(), beforeIds.end());
    const std::unordered_set<qint64> inAfter(afterIds.begin(), afterIds.end());
    const std::optional<std::vector<ListSteps::Step>> steps = ListSteps::between(
        beforeIds, afterIds, [&inAfter](qint64 id) { return !inAfter.contains(id); },
        [&inBefore](qint64 id) { return !inBefore.contains(id); }, maxSteps);
    if (!steps) {
        rows = std::move(after);
        emit messagesReset();
        return;
    }
    const std::vector<MessageRow> before = rows;
    // The new list's first `newRows` rows, then the old list's rows from `oldFrom` on.
    const auto between = [&](size_t newRows, size_t oldFrom) {
        std::vector<MessageRow> mixed(after.begin(), after.begin() + qsizetype(newRows));
        mixed.insert(mixed.end(), before.begin() + qsizetype(oldFrom), before.end());
        return mixed;
    };
    for (const ListSteps::Step& step : *steps) {
        rows = between(size_t(step.newFrom), size_t(step.oldFrom));
        const qsizetype first = step.newFrom;
        const qsizetype last = step.newFrom + step.count - 1;
        if (step.kind == ListSteps::Step::Remove) {
            emit messagesAboutToBeRemoved(first, last);
            rows = between(size_t(step.newFrom), size_t(step.oldFrom + step.count));
            emit messagesRemoved();
        } else {
            emit messagesAboutToBeInserted(first, last);
            rows = between(size_t(step.newFrom + step.count), size_t(step.oldFrom));
            emit messagesInserted();
        }
    }
    rows = std::move(after);
}

void ListProjection::apply(const CacheChange& change)
{
    if (d->building && !change.everything && !d->localeChanged()) {
        applyWhileBuilding(change);
        return;
    }
    const bool rebuilding = d->stale || change.everything || d->localeChanged();
    // A commit of applications alone leaves the message list as it is: nothing to compare.
    const bool messagesTouched = rebuilding || change.allMessagesRemoved || !change.clearedApplications.isEmpty()
        || !change.removedMessages.isEmpty() || !change.upsertedMessages.isEmpty();
    // Every row shows its application's name, colour and icon; a sync stores the applications again each time,
    // mostly as they were.
    bool contentTouched = false;
    std::optional<CommitApplier::Outcome> outcome;
    bool failedNow = false;
    // A failure here would otherwise leave the slot; the lists then show nothing rather than something half done.
    try {
        if (rebuilding) {
            rebuild();
        } else {
            if (change.appsChanged) {
                const QList<CachedApp> before = d->appsByName;
                loadApps();
                contentTouched = d->appsByName != before;
            }
            if (messagesTouched)
                outcome = d->applyCommit(change);
        }
    } catch (const std::exception& error) {
        failed(error);
        outcome.reset();
        failedNow = true;
    }
    if (!messagesTouched && !failedNow) {
        // The list is as it was.
    } else if (!outcome || change.allMessagesRemoved) {
        // Read again, wiped or emptied by a failure: a new list, or the same rows showing what they may not have
        // shown before.
        publish(NeedsRecompute, true, false);
        contentTouched = false;
    } else if (outcome->newestAdded && d->messageSort != MessageSort::Title) {
        tellJoined(ShownOrder::joining(d->store, *outcome->newestAdded));
    } else {
        tellSteps(std::move(outcome->previous), outcome->entered);
    }
    if (contentTouched) {
        if (messageCount() > 0)
            emit messagesChanged(0, messageCount() - 1, Content);
    } else if (outcome && !outcome->replaced.empty()) {
        tellReplaced(outcome->replaced);
    }
    publishApps();
}

// Rows newer than all the others that join the list at one end, the rows already there staying as they are.
void ListProjection::tellJoined(const std::vector<quint32>& listed)
{
    if (listed.empty())
        return;
    const qsizetype first = ShownOrder::extendsAtFront(d->messageSort) ? 0 : messageCount();
    emit messagesAboutToBeInserted(first, first + qsizetype(listed.size()) - 1);
    d->shown.extend(d->store, listed, d->messageSort);
    emit messagesInserted();
}

// The list made anew, then told as the ranges that turn the list before into it, each announced while the rows
// still read what the view shows; when no such ranges are worth telling, as a new list.
void ListProjection::tellSteps(std::vector<MessageRow> previous, const std::vector<qint64>& entered)
{
    d->computeShown();
    const auto hasEntered = [&entered](qint64 id) { return std::binary_search(entered.begin(), entered.end(), id); };
    const RowStore& store = d->store;
    const auto departed = [&](qint64 id) {
        const std::optional<size_t> position = store.livePositionOf(id);
        return !position || !(store.flags[*position] & RowStore::Listed) || hasEntered(id);
    };
    const std::optional<std::vector<ListSteps::Step>> steps
        = ListSteps::between(d->shown.previousIds(), d->shown.ids(), departed, hasEntered, maxSteps);
    if (!steps) {
        if (d->shown.changed())
            emit messagesReset();
        return;
    }
    d->previous = std::move(previous);
    for (const ListSteps::Step& step : *steps) {
        d->shown.setBoundary(size_t(step.newFrom), size_t(step.oldFrom));
        const qsizetype first = step.newFrom;
        const qsizetype last = step.newFrom + step.count - 1;
        if (step.kind == ListSteps::Step::Remove) {
            emit messagesAboutToBeRemoved(first, last);
            d->shown.setBoundary(size_t(step.newFrom), size_t(step.oldFrom + step.count));
            emit messagesRemoved();
        } else {
            emit messagesAboutToBeInserted(first, last);
            d->shown.setBoundary(size_t(step.newFrom + step.count), size_t(step.oldFrom));
            emit messagesInserted();
        }
    }
    d->shown.clearBoundary();
    d->previous.clear();
}

// Rows replaced where they are: one range from the first to the last of them, so that a view is told once.
void ListProjection::tellReplaced(const std::vector<qint64>& ids)
{
    if (messageCount() == 0)
        return;
    if (ids.size() > maxRowsLookedUp) {
        emit messagesChanged(0, messageCount() - 1, Content);
        return;
    }
    std::optional<std::pair<qsizetype, qsizetype>> range;
    for (qint64 id : ids) {
        const std::optional<qsizetype> row = rowOfMessage(id);
        if (!row)
            continue;
        range = range ? std::pair(std::min(range->first, *row), std::max(range->second, *row)) : std::pair(*row, *row);
    }
    if (range)
        emit messagesChanged(range->first, range->second, Content);
}

void ListProjection::failed(const std::exception& error)
{
    qCWarning(lcCache) << "lists empty until the next commit, the cache could not be read:" << error.what();
    const bool wasBuilding = d->building.has_value();
    stopBuild();
    d->clearMessages();
    d->appsByName = {};
    d->appsById = {};
    d->stale = true;
    if (wasBuilding) {
        emit messagesReset(); // the views showed the rows read meanwhile
        emit builtChanged();
        emit waitingChanged();
    }
}

// For a list made anew (another selection, search or order, or a cache read again): told as a whole when its rows
// differ, or as changed rows when only what they show may.
void ListProjection::publish(ShownList shownList, bool contentTouched, bool appsTouched)
{
    if (d->building) {
        // The rows were read anew from the cache, in whatever order they now come.
        emit messagesReset();
        if (appsTouched)
            publishApps();
        return;
    }
    if (shownList == NeedsRecompute)
        d->computeShown();
    if (d->shown.changed())
        emit messagesReset();
    else if (contentTouched && !d->shown.isEmpty())
        emit messagesChanged(0, messageCount() - 1, Content);
    if (appsTouched)
        publishApps();
}

void ListProjection::publishApps()
{
    const Data::AppRowsChange change = d->updateAppRows();
    if (change.whole)
        emit appsReset();
    else if (change.rows)
        emit appsChanged(change.rows->first, change.rows->second);
}

// Keys and title ranks follow the locale they were made in; a new default locale needs them made again.
bool ListProjection::reloadIfLocaleChanged()
{
    if (!d->localeChanged())
        return false;
    try {
        rebuild();
    } catch (const std::exception& error) {
        failed(error);
    }
    publish(NeedsRecompute, true, true);
    return true;
}

void ListProjection::setLastReadId(qint64 id)
{
    if (id == d->lastReadId)
        return;
    const qint64 low = std::min(id, d->lastReadId);
    const qint64 high = std::max(id, d->lastReadId);
    if (d->building) {
        d->lastReadId = id;
        try {
            readProvisionalSummaries();
        } catch (const std::exception& error) {
            failed(error);
            publish(NeedsRecompute, true, true);
            return;
        }
        publishApps();
        const std::vector<MessageRow>& rows = d->building->rows;
        const auto between = [low, high](const MessageRow& row) { return row.id > low && row.id <= high; };
        const auto first = std::find_if(rows.begin(), rows.end(), between);
        if (first != rows.end()) {
            const auto last = std::find_if(rows.rbegin(), rows.rend(), between);
            emit messagesChanged(qsizetype(first - rows.begin()), qsizetype(rows.rend() - last) - 1, Unread);
        }
        return;
    }
    const qint64 step = id > d->lastReadId ? -1 : 1; // moving forward reads messages, backward unreads them
    const RowStore& store = d->store;
    const auto first = std::upper_bound(store.rows.begin(), store.rows.end(), low,
        [](qint64 value, const RowStore::Row& row) { return value < row.m.id; });
    bool listedRowsTouched = false;
    for (auto at = first; at != store.rows.end() && at->m.id <= high; ++at) {
        const quint8 flag = store.flags[size_t(at - store.rows.begin())];
        if (!(flag & RowStore::Alive))
            continue;
        d->summaries.countUnread(at->m, step);
        listedRowsTouched |= (flag & RowStore::Listed) != 0;
    }
    d->lastReadId = id;
    publishApps();
    if (listedRowsTouched)
        tellUnreadChanged(low, high);
}

// One range from the first row to the last whose message lies between the two read positions: the ids are walked
// from each end, which stops soon when, as usual, the messages read are the newest.
void ListProjection::tellUnreadChanged(qint64 low, qint64 high)
{
    const std::vector<qint64>& ids = d->shown.ids();
    const auto between = [low, high](qint64 id) { return id > low && id <= high; };
    const auto first = std::find_if(ids.begin(), ids.end(), between);
    if (first == ids.end())
        return;
    const auto last = std::find_if(ids.rbegin(), ids.rend(), between);
    emit messagesChanged(qsizetype(first - ids.begin()), qsizetype(ids.rend() - last) - 1, Unread);
}

ListQuery ListProjection::query() const
{
    return ListQuery { d->filter.applicationId, d->filter.searchText, d->messageSort, d->applicationSort };
}

void ListProjection::setQuery(const ListQuery& query)
{
    const ListQuery current = this->query();
    if (query == current)
        return;
    const bool appsReordered = !(query.applicationSort == current.applicationSort);
    d->applicationSort = query.applicationSort;
    if (query.applicationId == current.applicationId && query.searchText == current.searchText
        && query.messageSort == current.messageSort) {
        publishApps();
        return;
    }
    const bool appChanged = query.applicationId != current.applicationId;
    const bool sortChanged = !(query.messageSort == current.messageSort);
    const QByteArray previousNeedle = d->filter.needle;
    d->filter.applicationId = query.applicationId;
    d->filter.searchText = query.searchText;
    d->messageSort = query.messageSort;
    if (d->building && !d->localeChanged()) {
        d->filter.needle = d->lowering.needle(query.searchText);
        const bool wasWaiting = d->building->rows.empty() && !d->building->complete;
        try {
            readProvisionalRows(provisionalPage);
        } catch (const std::exception& error) {
            failed(error);
        }
        publish(NeedsRecompute, false, appsReordered);
        if (wasWaiting != isWaiting())
            emit waitingChanged();
        return;
    }
    if (reloadIfLocaleChanged())
        return;
    if (query.searchText == current.searchText && !appChanged) {
        publish(NeedsRecompute, false, appsReordered);
        return;
    }
    d->filter.needle = d->lowering.needle(query.searchText);
    // Every message that holds the longer text holds the shorter one, so only what is listed needs testing, in
    // storage order, which reads the keys front to back. The time orderings are total, so what remains keeps its
    // order; the title ordering of a subset can differ (a rank left with one distinct title goes newest first), so
    // that one is ordered again.
    if (!appChanged && !current.searchText.isEmpty() && !query.searchText.isEmpty()
        && d->filter.needle.contains(previousNeedle)) {
        d->filter.narrow(d->store);
        if (sortChanged || d->messageSort == MessageSort::Title) {
            publish(NeedsRecompute, false, appsReordered);
            return;
        }
        d->shown.keepListed(d->store);
        publish(Rebuilt, false, appsReordered);
        return;
    }
    d->refilter();
    publish(NeedsRecompute, false, appsReordered);
}

qsizetype ListProjection::messageCount() const
{
    if (d->building)
        return qsizetype(d->building->rows.size());
    return qsizetype(d->shown.seenSize());
}

const ListProjection::MessageRow& ListProjection::messageAt(qsizetype row) const
{
    if (d->building)
        return d->building->rows[size_t(row)];
    if (const std::optional<qint64> id = d->shown.oldIdAt(size_t(row)))
        return d->rowBeforeChange(*id);
    return d->store.rows[d->shown.at(size_t(row))].m;
}

qint64 ListProjection::lastReadId() const
{
    return d->lastReadId;
}

std::optional<qsizetype> ListProjection::rowOfMessage(qint64 id) const
{
    if (d->building) {
        const std::vector<MessageRow>& rows = d->building->rows;
        const auto found = std::find_if(rows.begin(), rows.end(), [id](const MessageRow& row) { return row.id == id; });
        return found == rows.end() ? std::nullopt : std::optional<qsizetype>(found - rows.begin());
    }
    // Between two steps of a change, rows are looked for one by one: only a view's own handling of a step asks.
    if (d->shown.hasBoundary()) {
        for (qsizetype row = 0; row < messageCount(); ++row) {
            if (messageAt(row).id == id)
                return row;
        }
        return std::nullopt;
    }
    const std::optional<size_t> position = d->store.livePositionOf(id);
    if (!position || !(d->store.flags[*position] & RowStore::Listed))
        return std::nullopt;
    return d->shown.rowOf(d->store, *position, d->messageSort);
}

std::optional<CachedMessage> ListProjection::message(qint64 id) const
{
    if (const CachedMessage* kept = d->recent.object(id))
        return *kept;
    try {
        std::optional<CachedMessage> record = d->cache->fetchMessage(id);
        if (record)
            d->recent.insert(id, new CachedMessage(*record));
        return record;
    } catch (const Error& error) {
        qCWarning(lcCache) << "message shown without its text, the cache could not be read:" << error.description();
        return std::nullopt;
    }
}

qint64 ListProjection::unreadCount(std::optional<qint64> applicationId) const
{
    return applicationId ? d->summaries.unread(*applicationId) : d->summaries.totalUnread();
}

bool ListProjection::hasMessages() const
{
    if (d->building)
        return d->building->hasMessages;
    return !d->store.timeOrder.empty();
}

bool ListProjection::isBuilt() const
{
    return !d->building;
}

bool ListProjection::isWaiting() const
{
    return d->building && !d->provisionalAnswers();
}

bool ListProjection::canReadMore() const
{
    return d->building && d->provisionalAnswers() && !d->building->complete;
}

void ListProjection::readMore()
{
    if (!canReadMore())
        return;
    std::vector<MessageRow> rows = d->building->rows;
    try {
        const std::optional<MessageHead> after = rows.empty()
            ? std::nullopt
            : std::optional<MessageHead>(
                MessageHead { rows.back().id, rows.back().applicationId, rows.back().ts, rows.back().priority });
        const QList<MessageHead> heads = d->cache->headsInTimeOrder(
            d->filter.applicationId, d->messageSort != MessageSort::Oldest, after, qint64(provisionalPage));
        for (const MessageHead& head : heads)
            rows.push_back(rowOf(head));
        d->building->complete = size_t(heads.size()) < provisionalPage;
    } catch (const std::exception& error) {
        qCWarning(lcCache) << "no more rows until the cache is read:" << error.what();
        d->building->complete = true;
        return;
    }
    tellProvisional(std::move(rows));
}

qsizetype ListProjection::appCount() const
{
    return qsizetype(d->appRows.size());
}

const ListProjection::AppRow& ListProjection::appAt(qsizetype row) const
{
    return d->appRows[size_t(row)];
}

std::optional<qsizetype> ListProjection::rowOfApp(qint64 applicationId) const
{
    for (size_t row = 0; row < d->appRows.size(); ++row) {
        if (d->appRows[row].app.id == applicationId)
            return qsizetype(row);
    }
    return std::nullopt;
}

const CachedApp* ListProjection::app(qint64 applicationId) const
{
    const auto found = d->appsById.constFind(applicationId);
    return found == d->appsById.constEnd() ? nullptr : &*found;
}

qint64 ListProjection::totalUnread() const
{
    return d->summaries.totalUnread();
}

} // namespace tidewell
