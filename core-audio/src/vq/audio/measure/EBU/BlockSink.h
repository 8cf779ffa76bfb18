#pragma once

#include <cstdint>

namespace vq::audio::measure::EBU {

/**
 * A loudness meter that can take the energies of finished blocks weighted by
 * another meter (EBU::CRTP::feed) instead of weighting the same signal again.
 *
 * Threads: as the meter itself: the thread that runs its engine.
 */
template <typename T>
class BlockSink
{
public:
    /** A finished block's energy, Σz² over its samples and channels. */
    virtual void add_block(T energy) = 0;
    /** Samples per block (0 before prepare); a feeding meter must have the same. */
    virtual std::uint32_t block_length() const = 0;

protected:
    ~BlockSink() = default;
};

} // namespace vq::audio::measure::EBU
