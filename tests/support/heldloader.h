// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/projectionloader.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace tidewell {

// Reads on a worker whatever the cache's size, as the product reads a large one, and holds each read back until the
// test opens the gate (or the read is stopped).
class HeldLoader : public ProjectionLoader
{
public:
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable_any opened;
        bool open = false;
        std::atomic<int> reads = 0;
    };

    explicit HeldLoader(std::shared_ptr<Gate> gate)
        : m_gate(std::move(gate))
    { }

    std::optional<Snapshot> backgroundSnapshot(const CacheContext& cache) const override
    {
        const std::optional<qint64> first = cache.minMessageId();
        if (cache.isInMemory() || !first)
            return std::nullopt;
        return Snapshot { cache.committedReader(), *first, *cache.maxMessageId(), cache.storedBytes() };
    }

    void readSnapshot(const Snapshot& snapshot, const KeyLowering& lowering, Part& lower, Part& upper,
        std::stop_token stop) const override
    {
        {
            std::unique_lock lock(m_gate->mutex);
            m_gate->opened.wait(lock, stop, [this] { return m_gate->open; });
        }
        if (stop.stop_requested())
            throw Stopped {};
        ++m_gate->reads;
        ProjectionLoader::readSnapshot(snapshot, lowering, lower, upper, stop);
    }

    static void open(Gate& gate)
    {
        {
            std::lock_guard lock(gate.mutex);
            gate.open = true;
        }
        gate.opened.notify_all();
    }

private:
    std::shared_ptr<Gate> m_gate;
};

} // namespace tidewell
