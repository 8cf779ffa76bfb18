#pragma once

#include <cstdint>

#include "vq/orvane/v3/HeldMeter.h"

namespace vq::orvane::v3 {

/**
 * The meters of one band signal on one internal channel, run at the
 * processing rate: peak level held for 4 s, RMS level of the last block, and
 * the gain extremes the band's gain computer produced in the block (linear,
 * 1 = no change), which the band stage writes.
 *
 * Threads: `create` allocates and runs during engine set-up; `update` and
 * `reset` run on the engine's processing thread and allocate nothing.
 */
template <typename T>
struct LevelMeterSet
{
    /** Builds both meters for one channel at `sampleRate`. */
    bool create(std::uint32_t sampleRate);

    /** Measures the samples [begin, end) of the band signal: peak, then RMS. Writes no record. */
    bool update(const T* begin, const T* end);

    /** Resets both meters and their holds, and the gain extremes to 1. */
    void reset();

    HeldMeter<T> peak;
    HeldMeter<T> rms;
    T largest_gain = 1;
    T smallest_gain = 1;
};

} // namespace vq::orvane::v3
