#pragma once

#include <cstddef>
#include <cstdint>

#include "vq/audio/measure/LevelDb.h"
#include "vq/audio/measure/LevelSums.h"
#include "vq/orvane/v3/HeldPeak.h"

namespace vq::orvane::v3 {

/**
 * The meters of one band signal on one internal channel, run at the
 * processing rate: peak level held for 4 s, RMS level of the last block, and
 * the gain extremes the band's gain computer produced in the block (linear,
 * 1 = no change), which the band stage writes. The readings have the bits of
 * a HeldMeter over an audio::measure::Peak (4 s) and one over an
 * audio::measure::RMS (no hold) fed the same blocks; the RMS level is kept
 * linear and put in dB when read, so a block costs no logarithm unless its
 * peak is shown anew (HeldPeak).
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

    /** The held peak level in dB. */
    T peak_db() const { return peakMeter.held_db(); }
    /** The RMS level of the last block in dB (−inf for silence or before any block). */
    T rms_db() const { return audio::measure::level_db(rmsLevel); }
    /** The RMS of the last block as a magnitude (0 before any block): power means form from it. */
    T rms_magnitude() const { return rmsLevel; }
    T largest_gain() const { return largestGain; }
    T smallest_gain() const { return smallestGain; }

private:
    HeldPeak<T> peakMeter;
    /**
     * √(Σx² / count) of the last non-empty block; 0 after a reset, 1 (0 dB, the RMS meter's
     * reading after its reset) once an empty block followed a reset.
     */
    T rmsLevel = 0;
    /** The RMS of the blocks since the reset: an empty block shows it (1 when there was none). */
    T rmsReading = 1;
    /** The sums and the sample count of the pieces of the current block `take` took. */
    audio::measure::LevelLanes<T> pending;
    std::size_t pendingCount = 0;
    T largestGain = 1;
    T smallestGain = 1;
};

} // namespace vq::orvane::v3
