// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace tidewell {

class AppState;
class DesktopRequests;

// Tidewell on the session bus, for panels, launchers and scripts: one object, under the application id, that
// shows the unread count and takes the requests of DesktopRequests (see DesktopBusAdaptor for the interface). It is
// there for as long as this object lives; a profile (the demo) takes a name of its own, so that it never holds, or
// answers for, the real Tidewell's.
class DesktopBus : public QObject
{
    Q_OBJECT
public:
    static constexpr auto interfaceName = "app.tidewell.Tidewell";
    static constexpr auto objectPath = "/app/tidewell/Tidewell";

    // The bus name for a profile: the application id itself, or for a profile the id followed by one more element
    // that spells the profile in the characters a bus name allows. Distinct profiles get distinct names.
    static QString serviceName(const QString& profile = {});

    DesktopBus(
        QDBusConnection bus, QString service, AppState& state, DesktopRequests& requests, QObject* parent = nullptr);
    ~DesktopBus() override;

    // Whether the object and the name were both taken; when not, Tidewell runs on without them (logged).
    bool isRegistered() const { return m_registered; }

private:
    QDBusConnection m_bus;
    QString m_service;
    bool m_registered = false;
};

} // namespace tidewell
