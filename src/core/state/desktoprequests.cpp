// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/desktoprequests.h"

#include "base/logging.h"
#include "cache/storeerror.h"
#include "notify/taprouting.h"
#include "state/appstate.h"

namespace tidewell {

bool DesktopRequests::isRequestOption(const QString& argument)
{
    return argument == QLatin1String(syncOption) || argument == QLatin1String(markAllReadOption);
}

DesktopRequests::DesktopRequests(AppState& state, QObject* parent)
    : QObject(parent)
    , m_state(state)
{
    connect(&m_state, &AppState::credentialLoaded, this, [this] {
        if (std::exchange(m_markReadWhenLoaded, false))
            m_state.markRead(); // runs on; a failure is logged and the next mark-read tries again
    });
}

void DesktopRequests::sync()
{
    m_state.startSync();
}

void DesktopRequests::markAllRead()
{
    if (m_state.isLoadingCredential()) {
        m_markReadWhenLoaded = true;
        return;
    }
    m_state.markRead(); // runs on
}

void DesktopRequests::showWindow()
{
    emit windowRequested();
}

bool DesktopRequests::showMessage(qint64 messageId)
{
    std::optional<CachedMessage> message;
    try {
        message = m_state.cache().fetchMessage(messageId);
    } catch (const StoreError& error) {
        qCWarning(lcState) << "message to show not read from the cache:" << error.description();
        return false;
    }
    if (!message)
        return false;
    m_state.tapRouting().route(message->id, message->applicationId);
    return true;
}

bool DesktopRequests::perform(const QStringList& arguments)
{
    bool requested = false;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String(syncOption))
            sync();
        else if (argument == QLatin1String(markAllReadOption))
            markAllRead();
        else
            continue;
        requested = true;
    }
    return requested;
}

} // namespace tidewell
