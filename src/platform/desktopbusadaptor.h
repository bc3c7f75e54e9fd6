// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>

namespace tidewell {

class AppState;
class DesktopRequests;

// The interface of Tidewell's object on the session bus. UnreadCount is the state's one unread count, announced
// through PropertiesChanged whenever it changes; the methods hand their requests to DesktopRequests and return at
// once, leaving the work to run on. The bus reads the interface's description from this class.
class DesktopBusAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tidewell.Tidewell")
    Q_PROPERTY(qlonglong UnreadCount READ unreadCount)

public:
    // Answered by ShowMessage for an id no cached message has.
    static constexpr auto unknownMessageError = "app.tidewell.Tidewell.Error.UnknownMessage";

    // `object` is what is put on the bus, and owns the adaptor.
    DesktopBusAdaptor(QObject* object, QDBusConnection bus, AppState& state, DesktopRequests& requests);

    qlonglong unreadCount() const;

public slots:
    void Sync();
    void MarkAllRead();
    void ShowWindow();
    void ShowMessage(qlonglong id, const QDBusMessage& call);

private:
    void announceCount();

    QDBusConnection m_bus;
    AppState& m_state;
    DesktopRequests& m_requests;
};

} // namespace tidewell
