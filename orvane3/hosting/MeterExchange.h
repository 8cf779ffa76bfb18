#pragma once

#include "vq/orvane/v3/Meters.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

namespace vq::jp::orvane3 {

/**
 * Hands the engine's meter block from the audio thread to the editor without
 * a lock: a sequence counter around the copy (odd while a copy is being
 * written), and the block kept as atomic words so the reader never sees a torn
 * value. The writer never waits; a reader that meets a copy in progress tries
 * again.
 *
 * Threads: publish from one thread at a time (the audio thread); read from any.
 */
class MeterExchange
{
public:
    using Meters = vq::orvane::v3::Meters;

    MeterExchange() noexcept { publish(Meters::at_rest()); }
    MeterExchange(const MeterExchange&) = delete;
    MeterExchange& operator=(const MeterExchange&) = delete;

    void publish(const Meters& meters) noexcept
    {
        std::uint32_t source[words];
        std::memcpy(source, &meters, sizeof(Meters));
        // Release stores: a reader that sees any new word also sees the odd count before it.
        const auto start = sequence.load(std::memory_order_relaxed);
        sequence.store(start + 1, std::memory_order_relaxed);
        for (size_t i = 0; i < words; ++i)
            data[i].store(source[i], std::memory_order_release);
        sequence.store(start + 2, std::memory_order_release);
    }

    void read(Meters& out) const noexcept
    {
        std::uint32_t copy[words];
        for (;;)
        {
            const auto before = sequence.load(std::memory_order_acquire);
            if ((before & 1u) == 0)
            {
                for (size_t i = 0; i < words; ++i)
                    copy[i] = data[i].load(std::memory_order_acquire);
                if (sequence.load(std::memory_order_relaxed) == before)
                    break;
            }
            std::this_thread::yield();
        }
        std::memcpy(&out, copy, sizeof(Meters));
    }

private:
    static constexpr size_t words = sizeof(Meters) / sizeof(std::uint32_t);
    static_assert(sizeof(Meters) % sizeof(std::uint32_t) == 0);

    std::atomic<std::uint32_t> sequence{0};
    std::array<std::atomic<std::uint32_t>, words> data{};
};

} // namespace vq::jp::orvane3
