// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <optional>

namespace tidewell {

class Preferences;

// Applications whose desktop notifications are held back for a while. Their messages sync, are listed, counted and
// marked read as ever; only the announcement is skipped. Mutes belong to this device: they are kept in the
// preferences and end by themselves, through a timer set for the next end and a check that whoever knows the
// clock may have jumped (a wake from sleep) asks for. A mute whose time has passed counts as ended even before that
// check has run.
class MutedApps : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // The end of a mute; none: until it is turned back on.
    using Until = std::optional<QDateTime>;

    // `preferences` may be null: then the mutes last as long as this object. `now` defaults to the system clock.
    explicit MutedApps(Preferences* preferences, Clock now = {}, QObject* parent = nullptr);

    void mute(qint64 applicationId, Until until);
    void unmute(qint64 applicationId);
    bool isMuted(qint64 applicationId) const;
    // When the application's mute ends; none when it is not muted.
    std::optional<Until> mutedUntil(qint64 applicationId) const;

    // Ends the mutes whose time has come.
    void expire();
    // Drops the mutes of applications not in `applications` (the ones the server still has).
    void keepOnly(const QSet<qint64>& applications);
    void clear();
    bool isEmpty() const { return m_mutes.isEmpty(); }

    // The clock mutes end by; what a mute "for an hour" counts from.
    QDateTime now() const;
    // What "until tomorrow morning" means at `now`: 08:00 local time on the next day.
    static QDateTime tomorrowMorning(const QDateTime& now);

signals:
    // An application was muted or unmuted, by the user or because its time came.
    void changed();

private:
    void load();
    void store();
    void arm();

    Preferences* m_preferences;
    Clock m_now;
    QHash<qint64, Until> m_mutes;
    QTimer m_timer;
};

} // namespace tidewell
