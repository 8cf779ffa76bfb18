#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vq/AudioRange.h"

namespace vq::orvane {

/**
 * Delays every channel of a block by a fixed whole number of samples and
 * carries the tail from block to block: output sample k of a block is input
 * sample k − delay of the stream (0 before the first input after set-up or
 * reset).
 *
 * Each line is a ring of `delay` samples; all lines share one read/write
 * position. `setup` allocates; `process` and `reset` never do.
 *
 * Threads: set-up on the building thread; process and reset on the audio
 * thread, never overlapping.
 */
template <typename T>
class DelayLine
{
public:
    /** Delay in samples and channel count; allocates the lines and zeroes them. */
    void setup(std::uint32_t delay, std::uint32_t channels);

    /**
     * out := in delayed by `delay` samples, channel by channel; `in` and `out`
     * may be the same range (in place), but must not overlap otherwise.
     * Returns false, writing nothing, unless `in` has one channel per line and
     * `in` and `out` have the same channel and sample counts.
     */
    bool process(const AudioRange<T, 16>& in, const AudioRange<T, 16>& out);

    /** Zeroes every line. */
    void reset();

private:
    /** One ring of `delay` samples per channel; the oldest sample sits at `position`. */
    std::vector<std::vector<T>> lines;
    /** The delay in samples. */
    std::uint32_t delay = 0;
    /** Ring index read and written next, the same for every line. */
    std::size_t position = 0;
};

} // namespace vq::orvane
