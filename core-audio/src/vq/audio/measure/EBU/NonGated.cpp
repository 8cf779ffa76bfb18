#include "vq/audio/measure/EBU/NonGated.h"

namespace vq::audio::measure::EBU {

template <typename T>
NonGated<T>::NonGated(T blockSeconds, std::uint32_t windowBlocks)
    : CRTP<NonGated<T>, T>(blockSeconds), window_blocks(windowBlocks), energies(windowBlocks)
{}

template <typename T>
T NonGated<T>::value() const
{
    T sum = 0;
    for (std::uint32_t i = 0; i < window_blocks; ++i)
        sum += energies.at(i);
    return this->loudness(sum, std::uint64_t{window_blocks} * this->block_size);
}

template class NonGated<float>;
template class NonGated<double>;

} // namespace vq::audio::measure::EBU
