/*
 * Measures the peak level of each non-empty block. process takes each channel's largest magnitude
 * through largest_magnitude and keeps the biggest. take turns that into decibels with level_db,
 * and value returns the result until the next non-empty block or reset.
 */
#include "vq/audio/measure/Peak.h"

#include "vq/audio/measure/LevelDb.h"
#include "vq/audio/measure/LevelSums.h"

#include <limits>

namespace vq::audio::measure {

template <typename T>
bool Peak<T>::prepare(std::uint32_t, std::uint32_t)
{
    return true;
}

template <typename T>
void Peak<T>::reset()
{
    reading = 0;
}

template <typename T>
bool Peak<T>::process(const AudioRange<const T>& block)
{
    if (block.channelCount == 0 || block.sampleCount == 0)
        return true;

    // Starting from zero works because magnitudes are never negative, so an all-silent block stays
    // at zero.
    T largest = 0;
    for (std::uint32_t c = 0; c < block.channelCount; ++c)
    {
        const T channelLargest = largest_magnitude(block.channel[c], block.sampleCount);
        largest = channelLargest > largest ? channelLargest : largest;
    }
    take(largest);
    return true;
}

template <typename T>
void Peak<T>::take(T largest)
{
    reading = level_db(largest);
}

template <typename T>
T Peak<T>::value() const
{
    return reading;
}

template <typename T>
T Peak<T>::min_value() const
{
    return -std::numeric_limits<T>::infinity();
}

template class Peak<float>;
template class Peak<double>;

} // namespace vq::audio::measure
