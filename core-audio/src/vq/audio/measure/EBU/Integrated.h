#pragma once

#include <cstdint>
#include <limits>

#include "vq/audio/measure/EBU/CRTP.h"

namespace vq::audio::measure::EBU {

/**
 * Integrated loudness since the last reset: the mean energy of the blocks whose
 * own loudness lies strictly above `gate` (−70 LUFS in the engine). Blocks at
 * or below the gate, silence included, do not count; there is no relative
 * gate. The energy total is kept in single precision in both instances.
 * The reading is computed when a gated block arrives (and on reset) rather
 * than on every `value`.
 */
template <typename T>
class Integrated final : public CRTP<Integrated<T>, T>
{
public:
    Integrated(T blockSeconds, T gateLufs) noexcept;

    /** LUFS over the gated blocks; negative infinity before the first one. */
    T value() const override;

private:
    friend class CRTP<Integrated<T>, T>;

    bool settings_valid() const noexcept { return true; }
    void on_block(T energy) noexcept;
    void on_reset() noexcept;
    /** LUFS over the gated blocks held now. */
    T gated_loudness() const noexcept;

    std::uint32_t gated_blocks = 0;
    float gated_energy = 0;
    const T gate;
    /** gated_loudness() as of the last gated block or reset. */
    T reading = -std::numeric_limits<T>::infinity();
};

} // namespace vq::audio::measure::EBU
