// SPDX-License-Identifier: GPL-3.0-or-later
#include "notify/newmessagealerts.h"

#include "base/error.h"
#include "base/logging.h"
#include "base/servertext.h"
#include "cache/cachecontext.h"

#include <QHash>

#include <algorithm>

namespace tidewell {

QString NewMessageAlerts::Texts::untitled()
{
    //: The title of a notification whose message has none.
    return tr("Message");
}

QString NewMessageAlerts::Texts::moreNewMessages(qsizetype count)
{
    // A count of 1 gets its own fixed string; any other count goes through the %n plural form of
    // tr, which takes the count as an int.
    return count == 1 ? tr("1 more new message") : tr("%n more new messages", nullptr, int(count));
}

NewMessageAlerts::NewMessageAlerts(std::shared_ptr<CacheContext> cache, Post post, IsMuted isMuted, QObject* parent)
    : QObject(parent)
    , m_cache(std::move(cache))
    , m_post(std::move(post))
    , m_isMuted(std::move(isMuted))
{ }

void NewMessageAlerts::announce(qint64 previousMaxId, qint64 lastReadId)
{
    // Without a cache or a post callback there is nothing to do. A previousMaxId of 0 or less
    // means the pass filled an empty cache, and that history is never announced.
    if (!m_cache || !m_post || previousMaxId <= 0)
        return;
    QList<MessageAlert> alerts;
    try {
        // Only messages above both the old maximum and the read position are fetched, so known or
        // already read messages never become candidates. select applies the same floor again.
        QList<CachedMessage> candidates = m_cache->fetchMessagesAbove(std::max(previousMaxId, lastReadId));
        if (m_isMuted)
            candidates.removeIf([this](const CachedMessage& message) { return m_isMuted(message.applicationId); });
        alerts = select(candidates, m_cache->fetchApps(), previousMaxId, lastReadId);
    } catch (const Error& error) {
        // The messages are cached and counted; only their announcement is lost, which is no reason to bother the
        // user with an error line.
        qCWarning(lcNotify) << "new messages not announced:" << error.description();
        return;
    }
    // The alerts are all built before the first is posted, so a failed cache read posts nothing at
    // all.
    for (const MessageAlert& alert : std::as_const(alerts))
        m_post(alert);
}

QList<MessageAlert> NewMessageAlerts::select(
    const QList<CachedMessage>& candidates, const QList<CachedApp>& apps, qint64 previousMaxId, qint64 lastReadId)
{
    if (previousMaxId <= 0)
        return {};
    // For example, previousMaxId 40 and lastReadId 45 give a floor of 45, so message 43, new in
    // this pass but already read, is skipped.
    const qint64 floor = std::max(previousMaxId, lastReadId);
    QList<const CachedMessage*> announced;
    for (const CachedMessage& message : candidates) {
        // Priorities at silentPriority (-2) or below are excluded; -1 passes and later maps to Low
        // urgency.
        if (message.id > floor && message.priority > silentPriority)
            announced.append(&message);
    }
    // Oldest first, so the first `overflow` entries are the ones folded into the summary and the
    // newest maxMessageAlerts stay single.
    std::sort(announced.begin(), announced.end(), [](const auto* a, const auto* b) { return a->id < b->id; });

    // Id-to-application lookup; if two apps share an id, the later one in `apps` wins.
    QHash<qint64, const CachedApp*> appsById;
    for (const CachedApp& app : apps)
        appsById.insert(app.id, &app);

    QList<MessageAlert> alerts;
    // For example, 8 announced messages with maxMessageAlerts 5 give an overflow of 3: one summary
    // for the three oldest, then five single alerts.
    const qsizetype overflow = std::max<qsizetype>(0, announced.size() - maxMessageAlerts);
    if (overflow > 0) {
        MessageAlert more;
        more.summary = Texts::moreNewMessages(overflow);
        more.urgency = MessageAlert::Urgency::Low;
        const qint64 firstApp = announced.first()->applicationId;
        // The summary carries an application id and icon only when every folded message comes from
        // the same application as the oldest one.
        bool oneApp = true;
        for (qsizetype i = 0; i < overflow; ++i) {
            // The overflow must not hide how urgent the messages behind it are.
            more.urgency = std::max(more.urgency, urgency(announced[i]->priority));
            oneApp = oneApp && announced[i]->applicationId == firstApp;
        }
        if (oneApp) {
            more.applicationId = firstApp;
            // An id missing from `apps` leaves the summary tagged with the application but without
            // an icon.
            if (const CachedApp* app = appsById.value(firstApp))
                more.icon = app->icon;
        }
        alerts.append(std::move(more));
    }
    for (qsizetype i = overflow; i < announced.size(); ++i) {
        const CachedMessage& message = *announced[i];
        const CachedApp* app = appsById.value(message.applicationId);
        MessageAlert alert;
        alert.summary = summary(message, app);
        alert.body = message.message;
        alert.icon = app ? app->icon : std::nullopt;
        alert.urgency = urgency(message.priority);
        alert.messageId = message.id;
        alert.applicationId = message.applicationId;
        alerts.append(std::move(alert));
    }
    return alerts;
}

QString NewMessageAlerts::summary(const CachedMessage& message, const CachedApp* app)
{
    // Falls back from the message title to the application name, then to the generic text. Each is
    // passed through ServerText::plain and rejected if only whitespace remains.
    if (message.title) {
        if (const QString title = ServerText::plain(*message.title); !title.trimmed().isEmpty())
            return title;
    }
    if (app) {
        if (const QString name = ServerText::plain(app->name); !name.trimmed().isEmpty())
            return name;
    }
    return Texts::untitled();
}

MessageAlert::Urgency NewMessageAlerts::urgency(qint64 priority)
{
    // Negative priorities give Low, 0 and 1 give Normal, and 2 or more give Critical; priority 5,
    // for example, is Critical.
    if (priority < 0)
        return MessageAlert::Urgency::Low;
    return priority >= 2 ? MessageAlert::Urgency::Critical : MessageAlert::Urgency::Normal;
}

} // namespace tidewell
