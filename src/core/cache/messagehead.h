// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace tidewell {

// What orders and summarises a message without its texts: read for many messages at once, it costs a few bytes
// each.
struct MessageHead
{
    qint64 id = 0;
    qint64 applicationId = 0;
    qint64 ts = 0;
    qint64 priority = 0;

    friend bool operator==(const MessageHead&, const MessageHead&) = default;
};

} // namespace tidewell
