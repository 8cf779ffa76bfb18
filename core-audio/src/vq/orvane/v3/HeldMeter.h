#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "vq/audio/measure/Interface.h"

namespace vq::orvane::v3 {

/**
 * One measured quantity of one channel and the reading shown for it. A
 * reading is held for `hold_seconds`: it stays until a strictly higher one
 * arrives, or until the block in which `hold_seconds` have passed since the
 * start of the block that produced it, which then shows its own reading,
 * whatever its size. A hold of 0 shows every block's reading.
 *
 * Threads: `create` allocates and runs during engine set-up; `update` and
 * `reset` run on the engine's processing thread and allocate nothing.
 */
template <typename T>
class HeldMeter
{
public:
    /**
     * Takes `newMeter`, prepares it for one channel at `sampleRate` and shows its
     * lowest reading. False when the meter refuses the rate.
     */
    bool create(std::unique_ptr<audio::measure::Interface<T>> newMeter, T holdSeconds, std::uint32_t sampleRate);

    /** Measures the samples [begin, end) of one channel and updates the reading shown; false when the meter fails. */
    bool update(const T* begin, const T* end);
    /**
     * Updates `held` after `sampleCount` samples that reached the meter some
     * other way (a meter fed by another one's weighting).
     */
    void show(std::size_t sampleCount);

    /** Resets the meter; the next block's reading is shown at once. */
    void reset();

    /** The reading shown. */
    T held() const { return heldReading; }

private:
    std::unique_ptr<audio::measure::Interface<T>> meter;
    T hold_seconds = 0;
    /** Time since the reading shown was taken, including the block that produced it. */
    T elapsed_seconds = 0;
    /** The reading shown. */
    T heldReading = -std::numeric_limits<T>::infinity();
    /** The sample rate the meter was created for. */
    T rate = 0;
};

} // namespace vq::orvane::v3
