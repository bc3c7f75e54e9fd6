// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cache/cachecontext.h"
#include "cache/callingthreadreader.h"
#include "lists/keylowering.h"
#include "lists/rowstore.h"
#include "lists/searchkey.h"

#include <QString>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace tidewell {

class AppSummaries;
class TitleRanks;

// Reads every cached message into rows with their keys at start or on a reload. Over a large cache in a file it
// reads the upper half of the ids on a second thread meanwhile, through a connection of its own: reading and
// lowering a million messages is most of what a window over them waits for at start, and a second core halves it.
// What the reader thread throws, anything at all, is thrown again on the calling thread.
//
// A large cache in a file is read on a worker instead, from a snapshot taken on the UI thread: the ids to read and a
// reader of what is committed, so that the window shows before the read is done.
class ProjectionLoader
{
public:
    // What one reader builds from its part of the cache: rows with their keys, the titles they use with how
    // often, and the rows' time order.
    struct Part
    {
        RowStore::Rows rows;
        SearchKey::Buffer keys;
        std::vector<QString> titles;
        std::vector<qint32> titleUses;
        std::vector<quint32> timeOrder;
    };

    // What a read on another thread reads: the committed messages with ids from `first` to `last`, whose texts take
    // at most `storedBytes`.
    struct Snapshot
    {
        CallingThreadReader reader;
        qint64 first = 0;
        qint64 last = 0;
        qint64 storedBytes = 0;
    };

    // Thrown out of a read when its stop was requested.
    struct Stopped
    { };

    virtual ~ProjectionLoader() = default;

    // The snapshot of `cache` to read on another thread; none when the cache is read on the UI thread instead: one
    // kept in memory (no other connection can read it), one with unsaved writes, or one small enough to read at once.
    virtual std::optional<Snapshot> backgroundSnapshot(const CacheContext& cache) const;
    // Fills `lower` and `upper` as read() does, from `snapshot`, on any thread; throws Stopped soon after `stop` is
    // requested.
    virtual void readSnapshot(
        const Snapshot& snapshot, const KeyLowering& lowering, Part& lower, Part& upper, std::stop_token stop) const;

    // Fills `lower` and, when the cache is read in two halves, `upper` with the higher ids.
    virtual void read(const CacheContext& cache, const KeyLowering& lowering, Part& lower, Part& upper) const;

    // Takes the parts' rows as the store's, the upper part's after the lower one's, with their titles and
    // summaries.
    static void adopt(
        Part& lower, Part& upper, RowStore& store, TitleRanks& titles, AppSummaries& summaries, qint64 lastReadId);

protected:
    // Fills `part` from what `read` visits. Touches nothing else, so that it may run on another thread.
    static void readPart(
        Part& part, const KeyLowering& lowering, const std::function<void(const StoredMessageVisit&)>& read);
};

} // namespace tidewell
