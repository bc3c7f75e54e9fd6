// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class QDBusMessage;

namespace tidewell {

// The other end of DesktopBus, for the command line: reads the running Tidewell's unread count, or follows it until
// that Tidewell leaves the bus. It starts nothing: when no Tidewell runs, it says so.
class UnreadCountReader : public QObject
{
    Q_OBJECT
public:
    enum class Failure
    {
        NotRunning, // nothing holds the name
        NoBus, // the session bus cannot be reached
        NoAnswer, // the running Tidewell did not answer in time, or not with a count
    };
    Q_ENUM(Failure)

    struct Reading
    {
        std::optional<qint64> count; // none when it failed
        Failure failure = Failure::NotRunning;
        QString detail; // the bus's own words for a failure other than NotRunning
    };

    UnreadCountReader(QDBusConnection bus, QString service, QObject* parent = nullptr);

    // Asks for the count once; waits up to `timeoutMs` without processing events.
    Reading read(int timeoutMs) const;
    // Follows the count: countChanged with the count as it is now, then with each change announced, and ended when
    // the Tidewell that told it leaves the bus; or failed, when the first answer does not come.
    void follow(int timeoutMs);

signals:
    void countChanged(qint64 count);
    void ended();
    void failed(tidewell::UnreadCountReader::Failure failure, const QString& detail);

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    QDBusMessage countQuery() const;
    static Reading readingOf(const QDBusMessage& reply);

    QDBusConnection m_bus;
    QString m_service;
    bool m_following = false;
    // Announcements that arrive before the answer to the first question are older than it, and left out; so is the
    // going of a Tidewell that never answered, which the failed question reports.
    bool m_answered = false;
};

} // namespace tidewell
