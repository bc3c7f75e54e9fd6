// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktopbus.h"

#include "base/logging.h"
#include "platform/desktopbusadaptor.h"

#include <QCryptographicHash>

namespace tidewell {

namespace {

// A bus name is at most 255 characters; a profile spelled longer than this is hashed instead.
constexpr qsizetype maxSpelledProfile = 120;

bool allowedAsIs(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

QString DesktopBus::serviceName(const QString& profile)
{
    const QString id = QStringLiteral(TIDEWELL_APP_ID);
    if (profile.isEmpty())
        return id;
    // Letters and digits stand for themselves and every other byte of the UTF-8 is "_" and two hex digits, so no
    // two profiles meet. The element starts with a letter, as a bus name's elements must. A hashed name follows "__",
    // which the spelling never gives.
    QByteArray spelled;
    for (const char c : profile.toUtf8()) {
        if (allowedAsIs(c))
            spelled += c;
        else
            spelled += '_' + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
    }
    if (spelled.size() > maxSpelledProfile)
        spelled = '_' + QCryptographicHash::hash(profile.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return id + u".Profile_"_qs + QString::fromLatin1(spelled);
}

DesktopBus::DesktopBus(
    QDBusConnection bus, QString service, AppState& state, DesktopRequests& requests, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_service(std::move(service))
{
    new DesktopBusAdaptor(this, m_bus, state, requests);
    if (!m_bus.isConnected()) {
        qCWarning(lcPlatform, "No session bus: panels and scripts cannot reach Tidewell (%ls)",
            qUtf16Printable(m_bus.lastError().message()));
        return;
    }
    // The object first, so that whoever sees the name appear can call it at once.
    if (!m_bus.registerObject(QLatin1String(objectPath), this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcPlatform, "Could not put Tidewell's object on the session bus");
        return;
    }
    if (!m_bus.registerService(m_service)) {
        qCWarning(lcPlatform, "Could not take the bus name %ls: %ls", qUtf16Printable(m_service),
            qUtf16Printable(m_bus.lastError().message()));
        m_bus.unregisterObject(QLatin1String(objectPath));
        return;
    }
    m_registered = true;
}

DesktopBus::~DesktopBus()
{
    if (!m_registered)
        return;
    m_bus.unregisterService(m_service);
    m_bus.unregisterObject(QLatin1String(objectPath));
}

} // namespace tidewell
