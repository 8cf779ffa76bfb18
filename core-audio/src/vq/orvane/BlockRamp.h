#pragma once

namespace vq::orvane {

/**
 * A per-block control held as its previous and its current value. Over an
 * engine block of n samples, sample k uses prev + k·(cur − prev)/n, so the
 * block glides from the old value to the new one; at the end of the block
 * `advance` makes the current value the previous one. set_dynamic writes only
 * `cur`. Two-valued controls (bool) glide as 0 and 1.
 */
template <typename V>
struct BlockRamp
{
    V prev{};
    V cur{};

    /** End of the block, or a reset that settles the ramp: prev := cur. */
    void advance() { prev = cur; }
};

} // namespace vq::orvane
