#pragma once

#include <cstddef>
#include <cstdint>

#include "vq/audio/measure/LevelSums.h"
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

    /**
     * Measures the samples [begin, end) of the band signal (peak and RMS in one pass), the last (or
     * only) piece of a block whose earlier pieces `take` took: the readings are those of the whole
     * block. Writes no record.
     */
    bool update(const T* begin, const T* end);

    /**
     * Takes the samples [begin, end), a piece of a block before its last (a whole number of
     * audio::measure::LevelLanes<T>::count samples), into the block's sums; the readings change with
     * the block's last piece (`update`).
     */
    void take(const T* begin, const T* end);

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
    /** The sums and the sample count of the pieces of the current block `take` took. */
    audio::measure::LevelLanes<T> pending;
    std::size_t pendingCount = 0;
    T largestGain = 1;
    T smallestGain = 1;
};

} // namespace vq::orvane::v3
