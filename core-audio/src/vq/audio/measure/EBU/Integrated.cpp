/*
 * Implements the hooks of the gated integrated meter, and instantiates both the meter and its CRTP
 * base for float and double. This has to happen here, where the meter is complete. A finished
 * block whose loudness passes the gate adds its energy to a float total and one to the block
 * count, and the reading is recomputed at that point. A reset clears both and returns the reading
 * to negative infinity.
 */
#include "vq/audio/measure/EBU/Integrated.h"

#include "vq/audio/measure/EBU/CRTPDefinitions.h"

#include <limits>

namespace vq::audio::measure::EBU {

template <typename T>
Integrated<T>::Integrated(T blockSeconds, T gateLufs) noexcept : CRTP<Integrated<T>, T>(blockSeconds), gate(gateLufs)
{}

template <typename T>
void Integrated<T>::on_block(T energy) noexcept
{
    // A silent block reads negative infinity, so with a finite gate it never passes.
    if (this->loudness(energy, this->block_size) > gate)
    {
        // The sum is formed in T and then rounded back to float on every gated block.
        gated_energy = static_cast<float>(static_cast<T>(gated_energy) + energy);
        ++gated_blocks;
        reading = gated_loudness();
    }
}

template <typename T>
void Integrated<T>::on_reset() noexcept
{
    gated_blocks = 0;
    gated_energy = 0;
    reading = gated_loudness();
}

template <typename T>
T Integrated<T>::value() const
{
    return reading;
}

template <typename T>
T Integrated<T>::gated_loudness() const noexcept
{
    if (gated_energy <= 0 || gated_blocks == 0)
        return -std::numeric_limits<T>::infinity();
    // The count is widened to 64 bits before the multiply. For example, 19200-sample blocks (0.4 s
    // at 48 kHz) times 300000 blocks gives 5.76·10⁹, which would wrap in 32 bits.
    return this->loudness(static_cast<T>(gated_energy), std::uint64_t{gated_blocks} * this->block_size);
}

template class CRTP<Integrated<float>, float>;
template class CRTP<Integrated<double>, double>;
template class Integrated<float>;
template class Integrated<double>;

} // namespace vq::audio::measure::EBU
