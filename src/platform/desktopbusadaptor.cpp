// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktopbusadaptor.h"

#include "platform/desktopbus.h"
#include "state/appstate.h"
#include "state/desktoprequests.h"

#include <QVariantMap>

#include <string_view>

namespace tidewell {

DesktopBusAdaptor::DesktopBusAdaptor(QObject* object, QDBusConnection bus, AppState& state, DesktopRequests& requests)
    : QDBusAbstractAdaptor(object)
    , m_bus(std::move(bus))
    , m_state(state)
    , m_requests(requests)
{
    static_assert(std::string_view(DesktopBus::interfaceName) == "app.tidewell.Tidewell",
        "the interface name is written out in Q_CLASSINFO above, for moc");
    connect(&m_state, &AppState::unreadCountChanged, this, &DesktopBusAdaptor::announceCount);
}

qlonglong DesktopBusAdaptor::unreadCount() const
{
    return m_state.unreadCount();
}

void DesktopBusAdaptor::Sync()
{
    m_requests.sync();
}

void DesktopBusAdaptor::MarkAllRead()
{
    m_requests.markAllRead();
}

void DesktopBusAdaptor::ShowWindow()
{
    m_requests.showWindow();
}

void DesktopBusAdaptor::ShowMessage(qlonglong id, const QDBusMessage& call)
{
    if (m_requests.showMessage(id))
        return;
    call.setDelayedReply(true); // the error below is the reply
    m_bus.send(call.createErrorReply(
        QLatin1String(unknownMessageError), QStringLiteral("Tidewell keeps no message with the id %1").arg(id)));
}

// Qt announces no property changes of its own; a panel that follows the count learns of it from this signal.
void DesktopBusAdaptor::announceCount()
{
    QDBusMessage changed = QDBusMessage::createSignal(QLatin1String(DesktopBus::objectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    changed << QString::fromLatin1(DesktopBus::interfaceName)
            << QVariantMap { { QStringLiteral("UnreadCount"), QVariant::fromValue(qlonglong(m_state.unreadCount())) } }
            << QStringList {};
    m_bus.send(changed);
}

} // namespace tidewell
