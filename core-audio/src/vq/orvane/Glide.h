#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "vq/orvane/RampedRows.h"

namespace vq::orvane {

/**
 * A per-block control that glides to each new value over a fixed number of
 * host samples, whatever the lengths of the engine blocks it crosses: a
 * straight line from where the control stands when the new value arrives
 * (at the start of an engine block) to the new value, reached exactly after
 * `length` host samples and held from then on. A new value during a glide
 * starts a new line from where the glide has got to.
 *
 * Positions in a block count samples of the block's own rate, `factor` per
 * host sample (the processing rate for the band stage, 1 for host-rate
 * controls). Position p of a block takes start + p·step until p reaches the
 * ramp's end, the target from there on; start + p·step never passes the
 * target before the end, so the glide rises or falls monotonically.
 *
 * Threads: the engine's processing thread (set-up may call settle); allocates nothing.
 */
template <typename T>
struct Glide
{
    /** Where the control stands at the start of the next block. */
    T value = T(0);
    /** The value it glides to. */
    T target = T(0);
    /** Change per host sample along the current line. */
    T slope = T(0);
    /** Host samples until the target is reached (0: settled at it). */
    std::uint64_t remaining = 0;

    /** Stands still at `goal`. */
    void settle(T goal)
    {
        value = target = goal;
        slope = T(0);
        remaining = 0;
    }

    /**
     * The ramp of the next block, of `hostSamples` host samples at `factor` positions each,
     * towards `goal`, over `length` host samples from the block's start when `goal` is new
     * (length 0 counts as 1); then moves `value` to where the block ends.
     */
    SampleRamp<T> next_block(T goal, std::uint64_t length, std::size_t hostSamples, std::uint32_t factor)
    {
        if (!(goal == target))
        {
            target = goal;
            remaining = std::max<std::uint64_t>(length, 1);
            slope = (goal - value) / static_cast<T>(remaining);
        }
        SampleRamp<T> ramp;
        ramp.target = target;
        if (remaining == 0)
        {
            ramp.start = target;
            ramp.end = T(0);
            return ramp;
        }
        ramp.start = value;
        ramp.step = slope / static_cast<T>(factor);
        ramp.end = static_cast<T>(remaining * factor);
        // When the change is some hundred units in the last place or less, the rounding of a line
        // carried from block to block can pass the target before the end (and turn back at it):
        // such a step is shortened, or dropped (the control then keeps its value until the target
        // takes over).
        const T last = ramp.end - T(1);
        const auto passes = [&] {
            const T at = ramp.start + last * ramp.step;
            return ramp.step > T(0) ? at > target : at < target;
        };
        for (int tries = 0; ramp.step != T(0) && passes(); ++tries)
            ramp.step = tries < 4 ? ramp.step * (T(1) - T(8) * std::numeric_limits<T>::epsilon()) : T(0);
        if (remaining <= hostSamples)
        {
            value = target;
            remaining = 0;
        }
        else
        {
            // The value the ramp itself gives at the next block's first position.
            value = ramp.start + static_cast<T>(hostSamples * factor) * ramp.step;
            remaining -= hostSamples;
        }
        return ramp;
    }
};

} // namespace vq::orvane
