// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/mutedapps.h"

#include "state/preferences.h"

#include <QStringList>
#include <algorithm>
#include <chrono>

namespace tidewell {

namespace {

// The timer is set at most this far ahead: a clock changed by hand or by a time zone still ends a mute within it.
constexpr std::chrono::milliseconds longestWait = std::chrono::hours(1);

} // namespace

MutedApps::MutedApps(Preferences* preferences, Clock now, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_now(std::move(now))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MutedApps::expire);
    load();
    expire();
    arm();
}

QDateTime MutedApps::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

// Stored as one entry an application: its id alone while muted until turned back on, or "id@end" with the end in
// seconds since the epoch. An entry that does not read as either is dropped rather than guessed at.
void MutedApps::load()
{
    if (!m_preferences)
        return;
    const QStringList entries = m_preferences->value(Preferences::Key::MutedApplications).toStringList();
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(u'@');
        bool idOk = false;
        const qint64 id = parts.value(0).toLongLong(&idOk);
        if (!idOk || parts.size() > 2)
            continue;
        if (parts.size() == 1) {
            m_mutes.insert(id, std::nullopt);
            continue;
        }
        bool endOk = false;
        const qint64 end = parts[1].toLongLong(&endOk);
        if (endOk)
            m_mutes.insert(id, QDateTime::fromSecsSinceEpoch(end, Qt::UTC));
    }
}

void MutedApps::store()
{
    if (!m_preferences)
        return;
    QList<qint64> ids = m_mutes.keys();
    std::sort(ids.begin(), ids.end());
    QStringList entries;
    for (qint64 id : std::as_const(ids)) {
        const Until& until = m_mutes[id];
        entries.append(until ? u"%1@%2"_qs.arg(id).arg(until->toSecsSinceEpoch()) : QString::number(id));
    }
    if (entries.isEmpty())
        m_preferences->remove(Preferences::Key::MutedApplications);
    else
        m_preferences->setValue(Preferences::Key::MutedApplications, entries);
}

void MutedApps::arm()
{
    std::optional<QDateTime> next;
    for (const Until& until : std::as_const(m_mutes)) {
        if (until && (!next || *until < *next))
            next = until;
    }
    if (!next) {
        m_timer.stop();
        return;
    }
    const auto wait = std::chrono::milliseconds(std::max<qint64>(0, now().msecsTo(*next)));
    m_timer.start(std::min(wait, longestWait));
}

void MutedApps::mute(qint64 applicationId, Until until)
{
    m_mutes.insert(applicationId, until);
    store();
    arm();
    emit changed();
}

void MutedApps::unmute(qint64 applicationId)
{
    if (!m_mutes.remove(applicationId))
        return;
    store();
    arm();
    emit changed();
}

std::optional<MutedApps::Until> MutedApps::mutedUntil(qint64 applicationId) const
{
    const auto found = m_mutes.constFind(applicationId);
    if (found == m_mutes.cend() || (*found && **found <= now()))
        return std::nullopt;
    return *found;
}

bool MutedApps::isMuted(qint64 applicationId) const
{
    return mutedUntil(applicationId).has_value();
}

void MutedApps::expire()
{
    const QDateTime at = now();
    const qsizetype ended
        = m_mutes.removeIf([&at](QHash<qint64, Until>::iterator mute) { return mute.value() && *mute.value() <= at; });
    if (ended > 0)
        store();
    arm();
    if (ended > 0)
        emit changed();
}

void MutedApps::keepOnly(const QSet<qint64>& applications)
{
    const qsizetype gone = m_mutes.removeIf(
        [&applications](QHash<qint64, Until>::iterator mute) { return !applications.contains(mute.key()); });
    if (gone == 0)
        return;
    store();
    arm();
    emit changed();
}

void MutedApps::clear()
{
    if (m_mutes.isEmpty())
        return;
    m_mutes.clear();
    store();
    arm();
    emit changed();
}

QDateTime MutedApps::tomorrowMorning(const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    return QDateTime(local.date().addDays(1), QTime(8, 0), Qt::LocalTime);
}

} // namespace tidewell
