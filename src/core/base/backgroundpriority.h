// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tidewell {

// Work that the window waits for only in part (the whole cache read into the lists, a very long text broken into
// lines) runs on threads that give way to the UI thread and to a search's passes where both want a core, and still
// run at full speed on a core nothing else wants.
class BackgroundPriority
{
public:
    // Lowers the calling thread's priority for the rest of its life: raising it again takes a privilege.
    static void lowerThisThread();
};

} // namespace tidewell
