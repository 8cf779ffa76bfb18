/*
 * Implements the cyclic buffer for float and double only; other element types have no
 * instantiation and fail to link.
 */
#include "vq/audio/measure/CircularBuffer.h"

#include <algorithm>
#include <stdexcept>

namespace vq::audio::measure {

template <typename T>
CircularBuffer<T>::CircularBuffer(std::size_t size) : values(size, T(0))
{}

template <typename T>
void CircularBuffer<T>::push(T value) noexcept
{
    values[writePosition] = value;
    // Wraps without a division: with 4 slots, position 3 moves to 0.
    writePosition = writePosition + 1 == values.size() ? 0 : writePosition + 1;
}

template <typename T>
T CircularBuffer<T>::at(std::size_t i) const
{
    const std::size_t size = values.size();
    if (i >= size)
        throw std::out_of_range("CircularBuffer: index out of range");
    // Adding size before subtracting keeps the unsigned index from wrapping: with 4 slots,
    // position 1 and i = 2, (1 + 4 − 2) % 4 = 3.
    return values[(writePosition + size - i) % size];
}

template <typename T>
void CircularBuffer<T>::clear() noexcept
{
    std::fill(values.begin(), values.end(), T(0));
}

template class CircularBuffer<float>;
template class CircularBuffer<double>;

} // namespace vq::audio::measure
