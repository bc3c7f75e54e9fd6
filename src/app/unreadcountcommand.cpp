// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/unreadcountcommand.h"

#include "platform/desktopbus.h"
#include "platform/translationloader.h"
#include "platform/unreadcountreader.h"

#include <QDBusMessage>
#include <QScopeGuard>

#include <cstdio>
#include <optional>
#include <utility>

namespace tidewell {

namespace {

constexpr int settleTimeoutMs = 1000;

// One line on standard error, in the user's language.
void complain(const QString& line)
{
    std::fprintf(stderr, "tidewell: %s\n", qPrintable(line));
}

// A status bar reads one count a line as each arrives, so every line leaves at once, not when a buffer fills.
bool print(qint64 count)
{
    return std::printf("%lld\n", static_cast<long long>(count)) > 0 && std::fflush(stdout) == 0;
}

} // namespace

QString UnreadCountCommand::Texts::notRunning()
{
    return tr("Tidewell is not running");
}

QString UnreadCountCommand::Texts::noBus(const QString& detail)
{
    return tr("cannot reach the session bus: %1").arg(detail);
}

QString UnreadCountCommand::Texts::noAnswer(const QString& detail)
{
    return tr("Tidewell did not tell its unread count: %1").arg(detail);
}

QString UnreadCountCommand::Texts::watchAlone()
{
    return tr("--watch goes with --unread-count");
}

int UnreadCountCommand::run(int argc, char* argv[], const QString& profile, bool watch)
{
    QCoreApplication app(argc, argv);
    TranslationLoader translations;
    translations.installForUser();
    // One round trip to the bus before the application object goes. The bus greets every new connection with a
    // signal that QtDBus's own thread is still handling when a short answer is already printed; left to the end of
    // the process, that handling meets types already torn down and complains on stderr.
    const auto settle = qScopeGuard([] {
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                               QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
            QDBus::Block, settleTimeoutMs);
    });
    UnreadCountReader reader(QDBusConnection::sessionBus(), DesktopBus::serviceName(profile));
    const auto failure = [](UnreadCountReader::Failure failure, const QString& detail) {
        switch (failure) {
        case UnreadCountReader::Failure::NotRunning:
            complain(Texts::notRunning());
            return notRunning;
        case UnreadCountReader::Failure::NoBus:
            complain(Texts::noBus(detail));
            return unreachable;
        case UnreadCountReader::Failure::NoAnswer:
            break;
        }
        complain(Texts::noAnswer(detail));
        return unreachable;
    };

    if (!watch) {
        const UnreadCountReader::Reading reading = reader.read(answerTimeoutMs);
        if (!reading.count)
            return failure(reading.failure, reading.detail);
        return print(*reading.count) ? 0 : 1;
    }

    // Each count once: an announcement may repeat the count the first answer gave.
    std::optional<qint64> shown;
    QObject::connect(&reader, &UnreadCountReader::countChanged, &app, [&shown](qint64 count) {
        if (std::exchange(shown, count) == count)
            return;
        if (!print(count))
            QCoreApplication::exit(1);
    });
    QObject::connect(&reader, &UnreadCountReader::failed, &app,
        [&failure](UnreadCountReader::Failure reason, const QString& detail) {
            QCoreApplication::exit(failure(reason, detail));
        });
    QObject::connect(&reader, &UnreadCountReader::ended, &app, [] { QCoreApplication::exit(0); });
    reader.follow(answerTimeoutMs);
    return QCoreApplication::exec();
}

int UnreadCountCommand::refuseWatchAlone(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TranslationLoader translations;
    translations.installForUser();
    complain(Texts::watchAlone());
    return 1;
}

} // namespace tidewell
