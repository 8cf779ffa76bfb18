/*
 * Measures the RMS level of each non-empty block. process adds sum_of_squares over every channel
 * and passes it, with the total sample count, to take. take forms the root of the mean and
 * converts it with level_db into the reading that value returns until the next non-empty block or
 * reset.
 */
#include "vq/audio/measure/RMS.h"

#include "vq/audio/measure/LevelDb.h"
#include "vq/audio/measure/LevelSums.h"

#include <cmath>
#include <limits>

namespace vq::audio::measure {

template <typename T>
bool RMS<T>::prepare(std::uint32_t, std::uint32_t)
{
    return true;
}

template <typename T>
void RMS<T>::reset()
{
    reading = 0;
}

template <typename T>
bool RMS<T>::process(const AudioRange<const T>& block)
{
    if (block.channelCount == 0 || block.sampleCount == 0)
        return true;

    T sumOfSquares = 0;
    for (std::uint32_t c = 0; c < block.channelCount; ++c)
        sumOfSquares += sum_of_squares(block.channel[c], block.sampleCount);
    // Both counts are cast to T before multiplying, so the product cannot wrap as a 32-bit
    // integer; for example, 2 channels × 512 samples gives a count of 1024.
    take(sumOfSquares, static_cast<T>(block.channelCount) * static_cast<T>(block.sampleCount));
    return true;
}

template <typename T>
void RMS<T>::take(T sumOfSquares, T count)
{
    reading = level_db(std::sqrt(sumOfSquares / count));
}

template <typename T>
T RMS<T>::value() const
{
    return reading;
}

template <typename T>
T RMS<T>::min_value() const
{
    return -std::numeric_limits<T>::infinity();
}

template class RMS<float>;
template class RMS<double>;

} // namespace vq::audio::measure
