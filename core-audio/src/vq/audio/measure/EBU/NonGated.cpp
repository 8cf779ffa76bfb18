/*
 * Implements the hooks of the sliding-window meter, and instantiates it and its CRTP base for
 * float and double. Each finished block pushes its energy into the circular buffer and recomputes
 * the reading. A reset empties the buffer and recomputes the reading from the empty window.
 */
#include "vq/audio/measure/EBU/NonGated.h"

#include "vq/audio/measure/EBU/CRTPDefinitions.h"

#include <limits>

namespace vq::audio::measure::EBU {

template <typename T>
NonGated<T>::NonGated(T blockSeconds, std::uint32_t windowBlocks)
    : CRTP<NonGated<T>, T>(blockSeconds), window_blocks(windowBlocks), energies(windowBlocks),
      reading(-std::numeric_limits<T>::infinity())
{}

template <typename T>
void NonGated<T>::on_block(T energy) noexcept
{
    energies.push(energy);
    reading = window_loudness();
}

template <typename T>
void NonGated<T>::on_reset() noexcept
{
    energies.clear();
    reading = window_loudness();
}

template <typename T>
T NonGated<T>::window_loudness() const noexcept
{
    T sum = 0;
    // Every one of the window_blocks slots is summed, however many blocks have arrived since the
    // reset.
    for (std::uint32_t i = 0; i < window_blocks; ++i)
        sum += energies.at(i);
    // The divisor is always the full window. For example, 4 blocks of 4800 samples (0.1 s at 48
    // kHz) gives 19200 samples, and the product is widened so it cannot wrap.
    return this->loudness(sum, std::uint64_t{window_blocks} * this->block_size);
}

template <typename T>
T NonGated<T>::value() const
{
    return reading;
}

template class CRTP<NonGated<float>, float>;
template class CRTP<NonGated<double>, double>;
template class NonGated<float>;
template class NonGated<double>;

} // namespace vq::audio::measure::EBU
