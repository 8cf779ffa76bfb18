#pragma once

#include <cstddef>
#include <cstdint>

namespace vq::orvane::v3 {

/**
 * A peak level held for a while, read in dB: what a HeldMeter over an
 * audio::measure::Peak shows, bit for bit, for the same blocks. A reading is
 * held until a strictly higher one arrives, or until the block in which the
 * hold time has passed since the start of the block that produced it, which
 * then shows its own reading, whatever its size.
 *
 * The blocks' largest magnitudes are compared as they are; the logarithm is
 * taken only for a magnitude above the one shown (the dB comparison decides,
 * so equal dB readings keep their hold) and for a reading the hold's end
 * brings: a held peak costs no logarithm per block.
 *
 * Threads: every method runs on the engine's processing thread and allocates nothing.
 */
template <typename T>
class HeldPeak
{
public:
    /** Hold time in seconds at `sampleRate` (above 0); then as reset leaves it. */
    void setup(T holdSeconds, std::uint32_t sampleRate);

    /** Shows −inf; the next block's reading is shown at once. */
    void reset();

    /**
     * A block of `sampleCount` samples whose largest |x| is `largest`. A block without samples
     * brings the last block's reading again (0 dB after a reset, as the peak meter's).
     */
    void take(T largest, std::size_t sampleCount);

    /** The reading shown, in dB: 20·log10 of the held magnitude, −inf for silence. */
    T held_db() const { return heldDb; }

private:
    T holdSeconds = 0;
    T rate = 1;
    /** Time since the reading shown was taken, including the block that produced it. */
    T elapsedSeconds = 0;
    /** The last block's largest |x| (1, a 0 dB reading, after a reset). */
    T lastMagnitude = 1;
    T lastDb = 0;
    /** The magnitude shown and its reading. */
    T heldMagnitude = 0;
    T heldDb = 0;
};

} // namespace vq::orvane::v3
