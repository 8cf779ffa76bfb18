#pragma once

#include <cstdint>

#include "vq/orvane/v3/HeldMeter.h"

namespace vq::audio::measure {
template <typename T>
class Peak;
template <typename T>
class RMS;
} // namespace vq::audio::measure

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
class LevelMeterSet
{
public:
    /** Builds both meters for one channel at `sampleRate`. */
    bool create(std::uint32_t sampleRate);

    /** Measures the samples [begin, end) of the band signal (peak and RMS in one pass). Writes no record. */
    bool update(const T* begin, const T* end);

    /** Resets both meters and their holds, and the gain extremes to 1. */
    void reset();

    /** The band stage's gain extremes of the block (the meters leave them alone). */
    void set_gain_extremes(T largest, T smallest)
    {
        largestGain = largest;
        smallestGain = smallest;
    }

    const HeldMeter<T>& peak() const { return peakMeter; }
    const HeldMeter<T>& rms() const { return rmsMeter; }
    T largest_gain() const { return largestGain; }
    T smallest_gain() const { return smallestGain; }

private:
    HeldMeter<T> peakMeter;
    HeldMeter<T> rmsMeter;
    /** The meters `peakMeter` and `rmsMeter` own, fed from one pass over the samples. */
    audio::measure::Peak<T>* peakLevel = nullptr;
    audio::measure::RMS<T>* rmsLevel = nullptr;
    T largestGain = 1;
    T smallestGain = 1;
};

} // namespace vq::orvane::v3
