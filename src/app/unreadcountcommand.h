// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QString>

namespace tidewell {

// `tidewell --unread-count [--watch]`: the running Tidewell's unread count on standard output, for status bars and
// scripts. It needs the session bus but no display, and starts neither a window nor a Tidewell of its own.
class UnreadCountCommand
{
    Q_DECLARE_TR_FUNCTIONS(UnreadCountCommand)
public:
    // Exit statuses besides 0 (the count was printed; with --watch, Tidewell has quit) and 1 (standard output could
    // not be written, or --watch came alone).
    static constexpr int notRunning = 6;
    static constexpr int unreachable = 7;
    // How long the running Tidewell may take to tell its count.
    static constexpr int answerTimeoutMs = 10000;

    struct Texts
    {
        static QString notRunning();
        static QString noBus(const QString& detail);
        static QString noAnswer(const QString& detail);
        static QString watchAlone();
    };

    // Makes its own (non-graphical) application object; call with none existing. `profile` is TIDEWELL_PROFILE's.
    static int run(int argc, char* argv[], const QString& profile, bool watch);
    // For --watch without --unread-count; makes its own application object too, for the translation.
    static int refuseWatchAlone(int argc, char* argv[]);
};

} // namespace tidewell
