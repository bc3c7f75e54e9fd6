// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include "state/desktoprequests.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tidewell {

namespace {

constexpr auto usage = "Usage: tidewell [--background] [--sync] [--mark-all-read] [LINK-URL]\n"
                       "       tidewell --unread-count [--watch]\n"
                       "Shows the messages posted to your push-notification account and notifies you of new ones.\n"
                       "\n"
                       "A LINK-URL from the server (https://host/link#s=...) asks to link this computer to the\n"
                       "account. While Tidewell runs, launching it again brings its window back and hands the link\n"
                       "URL to it; --sync and --mark-all-read are handed to it the same way, without the window.\n"
                       "\n"
                       "Options:\n"
                       "      --background     start in the tray without showing the window (start at login)\n"
                       "      --sync           sync with the server now\n"
                       "      --mark-all-read  mark every message read\n"
                       "      --unread-count   print the running Tidewell's unread count and exit; exit status 6\n"
                       "                       when Tidewell is not running, 7 when it cannot be reached\n"
                       "      --watch          with --unread-count: print the count again at each change, one\n"
                       "                       number a line, until Tidewell quits\n"
                       "  -h, --help           print this help and exit\n"
                       "      --version        print the version and exit\n";

// Qt's own options that read the next argument as their value (Qt accepts each with two dashes too). A value left
// in place is never a link URL: Qt consumes it along with its option.
constexpr std::array<std::string_view, 16> qtOptionsWithValue = { "-display", "-geometry", "-icon", "-name",
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
    "-qwindowtitle", "-session", "-style", "-stylesheet", "-title", "-visual" };

bool takesValue(std::string_view option)
{
    if (option.starts_with("--"))
        option.remove_prefix(1);
    return std::find(qtOptionsWithValue.begin(), qtOptionsWithValue.end(), option) != qtOptionsWithValue.end();
}

bool given(int argc, char* argv[], const char* option)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0)
            return true;
    }
    return false;
}

} // namespace

CountQuery countQuery(int argc, char* argv[])
{
    const bool count = given(argc, argv, "--unread-count");
    const bool watch = given(argc, argv, "--watch");
    if (!count)
        return watch ? CountQuery::WatchAlone : CountQuery::None;
    return watch ? CountQuery::Watch : CountQuery::Once;
}

QStringList requestOptions(int argc, char* argv[])
{
    QStringList options;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (DesktopRequests::isRequestOption(argument))
            options.append(argument);
    }
    return options;
}

QStringList takeLinkArguments(int argc, char* argv[])
{
    QStringList taken;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            if (takesValue(argv[i]) && i + 1 < argc)
                ++i;
            continue;
        }
        taken.append(QString::fromLocal8Bit(argv[i]));
        std::memset(argv[i], 0, std::strlen(argv[i]));
    }
    return taken;
}

std::optional<int> answerInformationalArguments(int argc, char* argv[])
{
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        help = help || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        version = version || std::strcmp(argv[i], "--version") == 0;
    }
    if (!help && !version)
        return std::nullopt;
    // Help wins when both are given, as with most Linux programs.
    const bool written = help ? std::fputs(usage, stdout) >= 0 : std::printf("tidewell %s\n", TIDEWELL_VERSION) >= 0;
    // A closed or full stdout is a failure worth an exit status, as it is for the core utilities.
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace tidewell
