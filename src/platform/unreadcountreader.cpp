// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/unreadcountreader.h"

#include "platform/desktopbus.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace tidewell {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString countProperty = QStringLiteral("UnreadCount");

std::optional<qint64> countIn(const QVariant& value)
{
    if (value.metaType().id() != QMetaType::LongLong)
        return std::nullopt;
    return value.toLongLong();
}

} // namespace

UnreadCountReader::UnreadCountReader(QDBusConnection bus, QString service, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_service(std::move(service))
{ }

QDBusMessage UnreadCountReader::countQuery() const
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        m_service, QLatin1String(DesktopBus::objectPath), propertiesInterface, QStringLiteral("Get"));
    get << QString::fromLatin1(DesktopBus::interfaceName) << countProperty;
    // Nothing on the bus is to start Tidewell for a question about its count.
    get.setAutoStartService(false);
    return get;
}

UnreadCountReader::Reading UnreadCountReader::readingOf(const QDBusMessage& reply)
{
    Reading reading;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        reading.count = countIn(reply.arguments().value(0).value<QDBusVariant>().variant());
        if (!reading.count) {
            reading.failure = Failure::NoAnswer;
            reading.detail = QStringLiteral("the answer holds no count");
        }
        return reading;
    }
    // The bus says ServiceUnknown for a name nobody owns; NameHasNoOwner comes from a call that asks not to be
    // started, on some buses.
    const bool unowned = QDBusError(reply).type() == QDBusError::ServiceUnknown
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    reading.failure = unowned ? Failure::NotRunning : Failure::NoAnswer;
    reading.detail = reply.errorMessage();
    return reading;
}

UnreadCountReader::Reading UnreadCountReader::read(int timeoutMs) const
{
    if (!m_bus.isConnected())
        return { std::nullopt, Failure::NoBus, m_bus.lastError().message() };
    return readingOf(m_bus.call(countQuery(), QDBus::Block, timeoutMs));
}

void UnreadCountReader::follow(int timeoutMs)
{
    if (std::exchange(m_following, true))
        return;
    if (!m_bus.isConnected()) {
        // Reported from the event loop, as every other outcome is.
        QMetaObject::invokeMethod(
            this, [this] { emit failed(Failure::NoBus, m_bus.lastError().message()); }, Qt::QueuedConnection);
        return;
    }
    // Both subscriptions before the question, so that nothing falls between its answer and them.
    auto* watcher = new QDBusServiceWatcher(m_service, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        if (m_answered)
            emit ended();
    });
    m_bus.connect(m_service, QLatin1String(DesktopBus::objectPath), propertiesInterface,
        QStringLiteral("PropertiesChanged"), this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));

    auto* answer = new QDBusPendingCallWatcher(m_bus.asyncCall(countQuery(), timeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, answer] {
        answer->deleteLater();
        const Reading reading = readingOf(answer->reply());
        if (!reading.count) {
            emit failed(reading.failure, reading.detail);
            return;
        }
        m_answered = true;
        emit countChanged(*reading.count);
    });
}

void UnreadCountReader::propertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    Q_UNUSED(invalidated);
    if (!m_answered || interface != QLatin1String(DesktopBus::interfaceName))
        return;
    if (const std::optional<qint64> count = countIn(changed.value(countProperty)))
        emit countChanged(*count);
}

} // namespace tidewell
