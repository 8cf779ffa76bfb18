#pragma once

#include "vq/AudioRange.h"
#include "vq/buffer/PingPong.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vq::orvane::policy {

/**
 * The buffering in front of the engine's per-block function. With a
 * requested length of 0 every chunk goes straight to the per-block function.
 * Otherwise (centre extraction) the stream is regrouped into blocks of exactly
 * `requestedLength` samples: the main channels and every band output run
 * through a ping-pong buffer, so all of them lag the input by that length,
 * independent of how the host cuts its blocks.
 *
 * setup allocates (set-up only); reset and step allocate nothing.
 * Audio thread: step and reset, never at the same time.
 */
template <typename T>
class PingPongBuffer : public buffer::PingPong<T>
{
public:
    using Range = AudioRange<T, 16>;
    using BlockFunction = std::function<bool(const Range&, const std::vector<Range>&)>;

    /** Per-block function of the engine; empty until the engine installs it. */
    BlockFunction process;
    /** Block length W of the regrouping; 0 for none. Set by the owner before setup. */
    std::uint32_t requestedLength = 0;
    std::uint32_t bandCount = 0;
    std::uint32_t channelCount = 0;
    /** Channel buffers played out: the main channels, then every band's. */
    std::uint32_t outputCount = 0;

    /** Sizes the buffering for `bands` band outputs of `channels` channels each (and zeroes it). */
    void setup(std::uint32_t bands, std::uint32_t channels);

    /** Zeroes the buffers: the next `requestedLength` output samples are silence. */
    void reset();

    /**
     * One chunk of the stream: `main` (processed in place) and one range per
     * band (written; an empty range marks a band output nobody asked for,
     * which the engine blocks completed in this chunk do not compute, so it
     * plays out as silence one block later). False when the shapes do not
     * fit the set-up; without
     * regrouping, the per-block function's own result. With regrouping the
     * per-block function's result is ignored.
     */
    bool step(const Range& main, const std::vector<Range>& bands);

private:
    std::vector<Range> blockBands;
};

} // namespace vq::orvane::policy
