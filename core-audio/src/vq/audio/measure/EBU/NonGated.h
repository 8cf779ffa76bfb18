#pragma once

#include <cstdint>

#include "vq/audio/measure/CircularBuffer.h"
#include "vq/audio/measure/EBU/CRTP.h"

namespace vq::audio::measure::EBU {

/**
 * Loudness over a sliding window of the last N finished blocks, without gate
 * (N = 4 gives momentary, N = 30 short-term loudness with 0.1 s blocks). The
 * mean always divides by N: right after a reset the empty slots count as
 * silence, so a steady signal reads 10·log10(N/k) LU low after k < N blocks.
 * The reading changes only when a block finishes, so it is computed then
 * (and on reset) rather than on every `value`.
 */
template <typename T>
class NonGated final : public CRTP<NonGated<T>, T>
{
public:
    /** Allocates the window of `windowBlocks` slots; `prepare` refuses 0. */
    NonGated(T blockSeconds, std::uint32_t windowBlocks);

    /** LUFS over the window; negative infinity while it holds no energy. */
    T value() const override;

private:
    friend class CRTP<NonGated<T>, T>;

    bool settings_valid() const noexcept { return window_blocks > 0; }
    void on_block(T energy) noexcept;
    void on_reset() noexcept;
    /** LUFS of the energies held now. */
    T window_loudness() const noexcept;

    const std::uint32_t window_blocks;
    /** The last `window_blocks` block energies. */
    CircularBuffer<T> energies;
    /** window_loudness() as of the last finished block or reset. */
    T reading;
};

} // namespace vq::audio::measure::EBU
