#pragma once

#include <cstddef>
#include <cstdint>

#include "vq/orvane/v3/HeldMeter.h"
#include "vq/orvane/v3/HeldPeak.h"
#include "vq/orvane/v3/Meters.h"

namespace vq::audio::measure::EBU {
template <typename T>
class NonGated;
} // namespace vq::audio::measure::EBU

namespace vq::orvane::v3 {

/**
 * The meters of one input or output channel, run at the host rate: peak level
 * held for 4 s, momentary (0.4 s) and short-term (3 s) loudness, and integrated
 * loudness gated at −70 LUFS, all in 0.1 s blocks. The momentary meter's
 * K-weighting and blocks serve all three loudness meters.
 *
 * Threads: `create` allocates and runs during engine set-up; `update` and
 * `reset` run on the engine's processing thread and allocate nothing.
 */
template <typename T>
class LoudnessMeterSet
{
public:
    /** Builds the four meters for one channel at `sampleRate`; false when a meter refuses it. */
    bool create(std::uint32_t sampleRate);

    /**
     * Measures the samples [begin, end) of the channel and writes peak,
     * momentary, short-term and integrated readings into `record`, in this
     * order. False when a meter fails; fields not yet written keep their values.
     */
    bool update(const T* begin, const T* end, Meters::Loudness& record);

    /**
     * `sets[i]->update` of `count` samples from `samples[i]` into `*records[i]`
     * for i from 0 to `setCount` − 1, with the same results; the sets'
     * K-weightings run side by side (EBU::CRTP::process_together, up to four
     * at once). For the channels of the engine's input and output.
     */
    static bool update_together(LoudnessMeterSet* const* sets, const T* const* samples,
                                Meters::Loudness* const* records, std::size_t setCount, std::size_t count);

    /** Resets the four meters and their holds. */
    void reset();

    /** The held peak level in dB. */
    T peak_db() const { return peakMeter.held_db(); }

private:
    /** Takes the block's peak into the held peak. */
    void take_peak(const T* samples, std::size_t count);

    HeldPeak<T> peakMeter;
    HeldMeter<T> short_term;
    HeldMeter<T> momentary;
    HeldMeter<T> integrated;
    /** The momentary meter (owned by `momentary`), whose weighting also feeds the other two. */
    audio::measure::EBU::NonGated<T>* weighting = nullptr;
};

} // namespace vq::orvane::v3
