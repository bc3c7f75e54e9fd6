// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/backgroundpriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace tidewell {

// On Linux the nice value belongs to the thread. Ten steps down weighs a thread at about a tenth of a normal one.
void BackgroundPriority::lowerThisThread()
{
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
}

} // namespace tidewell
