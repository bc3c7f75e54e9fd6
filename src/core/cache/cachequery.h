// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>

namespace tidewell {

// The cache's own statements. Each query's text sits beside its name in one table, checked at compile time, so
// that no reordering can run one query's text under another's name.
enum class CacheQuery
{
    // Each enumerator's value is the index of its entry in `table` below. A new query needs its
    // entry at the same position. HeadsAbove must stay last, because cacheQueryCount is derived
    // from it.
    Begin,
    Commit,
    Rollback,
    UpsertMessage,
    UpsertApp,
    DeleteMessage,
    DeleteApp,
    DeleteAppMessages,
    DeleteAllMessages,
    DeleteAllApps,
    SelectMessages,
    SelectApps,
    SelectMessage,
    MaxMessageId,
    CountMessagesAbove,
    SelectMessagesAbove,
    // A byte count from the file's page count alone; for example, 1000 pages of 4096 bytes give
    // 4,096,000, free pages included.
    StoredBytes,
    SelectMessagesBetween,
    MinMessageId,
    // The four head queries share their parameter numbers. ?1 and ?2 are the ts and id of the row
    // to start after, and ?3 is the limit. ?4 is the application, used only by the App variants.
    // The same bindings therefore serve all four.
    NewestHeads,
    OldestHeads,
    NewestAppHeads,
    OldestAppHeads,
    HeadsAbove,
};

// With HeadsAbove at 23, this gives 24 entries in `table`.
inline constexpr std::size_t cacheQueryCount = std::size_t(CacheQuery::HeadsAbove) + 1;

namespace cachequery {

struct Entry
{
    CacheQuery query;
    const char* sql;
};

// rowmapping reads message rows by position, from 0 for id to 7 for ts, so this order is part of
// that contract. The upsert's parameters ?1 to ?8 follow the same order.
#define TIDEWELL_MESSAGE_COLUMNS "id, application_id, title, message, priority, url, url_title, ts"
// headAt builds a MessageHead from these positions in its field order, so the order must match
// MessageHead's fields.
#define TIDEWELL_HEAD_COLUMNS "id, application_id, ts, priority"

// Any entry left out is value-initialised to query 0 with a null sql. inOrder then rejects it,
// because of the null text or the wrong index.
inline constexpr std::array<Entry, cacheQueryCount> table { {
    { CacheQuery::Begin, "BEGIN" },
    { CacheQuery::Commit, "COMMIT" },
    { CacheQuery::Rollback, "ROLLBACK" },
    { CacheQuery::UpsertMessage,
        "INSERT INTO messages (" TIDEWELL_MESSAGE_COLUMNS ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
        " ON CONFLICT (id) DO UPDATE SET application_id = excluded.application_id, title = excluded.title,"
        " message = excluded.message, priority = excluded.priority, url = excluded.url,"
        " url_title = excluded.url_title, ts = excluded.ts" },
    { CacheQuery::UpsertApp,
        "INSERT INTO apps (id, name, color, icon) VALUES (?1, ?2, ?3, ?4)"
        " ON CONFLICT (id) DO UPDATE SET name = excluded.name, color = excluded.color, icon = excluded.icon" },
    { CacheQuery::DeleteMessage, "DELETE FROM messages WHERE id = ?1" },
    { CacheQuery::DeleteApp, "DELETE FROM apps WHERE id = ?1" },
    { CacheQuery::DeleteAppMessages, "DELETE FROM messages WHERE application_id = ?1" },
    { CacheQuery::DeleteAllMessages, "DELETE FROM messages" },
    { CacheQuery::DeleteAllApps, "DELETE FROM apps" },
    { CacheQuery::SelectMessages, "SELECT " TIDEWELL_MESSAGE_COLUMNS " FROM messages ORDER BY id" },
    { CacheQuery::SelectApps, "SELECT id, name, color, icon FROM apps ORDER BY id" },
    { CacheQuery::SelectMessage, "SELECT " TIDEWELL_MESSAGE_COLUMNS " FROM messages WHERE id = ?1" },
    { CacheQuery::MaxMessageId, "SELECT max(id) FROM messages" },
    { CacheQuery::CountMessagesAbove, "SELECT count(*) FROM messages WHERE id > ?1" },
    { CacheQuery::SelectMessagesAbove, "SELECT " TIDEWELL_MESSAGE_COLUMNS " FROM messages WHERE id > ?1 ORDER BY id" },
    { CacheQuery::StoredBytes, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()" },
    { CacheQuery::SelectMessagesBetween,
        "SELECT " TIDEWELL_MESSAGE_COLUMNS " FROM messages WHERE id BETWEEN ?1 AND ?2 ORDER BY id" },
    { CacheQuery::MinMessageId, "SELECT min(id) FROM messages" },
    // The time orderings through their indexes, from after the message at (?1, ?2) on; the row value keeps equal
    // times in id order, as the lists order them.
    { CacheQuery::NewestHeads,
        "SELECT " TIDEWELL_HEAD_COLUMNS " FROM messages WHERE (ts, id) < (?1, ?2) ORDER BY ts DESC, id DESC LIMIT ?3" },
    { CacheQuery::OldestHeads,
        "SELECT " TIDEWELL_HEAD_COLUMNS " FROM messages WHERE (ts, id) > (?1, ?2) ORDER BY ts, id LIMIT ?3" },
    { CacheQuery::NewestAppHeads,
        "SELECT " TIDEWELL_HEAD_COLUMNS " FROM messages WHERE application_id = ?4 AND (ts, id) < (?1, ?2)"
        " ORDER BY ts DESC, id DESC LIMIT ?3" },
    { CacheQuery::OldestAppHeads,
        "SELECT " TIDEWELL_HEAD_COLUMNS " FROM messages WHERE application_id = ?4 AND (ts, id) > (?1, ?2)"
        " ORDER BY ts, id LIMIT ?3" },
    { CacheQuery::HeadsAbove, "SELECT " TIDEWELL_HEAD_COLUMNS " FROM messages WHERE id > ?1 ORDER BY id" },
} };

#undef TIDEWELL_MESSAGE_COLUMNS
#undef TIDEWELL_HEAD_COLUMNS

// Runs at compile time. Swapping two entries, for example, puts Rollback (2) at index 1, which
// returns false and stops the build through the static_assert below.
constexpr bool inOrder()
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (std::size_t(table[i].query) != i || table[i].sql == nullptr)
            return false;
    }
    return true;
}

static_assert(inOrder(), "each query's entry must sit at its own index");

} // namespace cachequery

// A direct index into `table`; the static_assert guarantees the entry found belongs to `query`.
constexpr const char* sqlOf(CacheQuery query)
{
    return cachequery::table[std::size_t(query)].sql;
}

} // namespace tidewell
