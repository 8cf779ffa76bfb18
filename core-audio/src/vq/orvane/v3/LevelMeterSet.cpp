/*
 * Measures the peak and RMS of one band channel for each block. take adds the pieces before the
 * last into the pending sums. update adds the last piece, forms both readings over the whole block
 * and clears the pending count.
 */
#include "vq/orvane/v3/LevelMeterSet.h"

#include <cmath>

namespace vq::orvane::v3 {

namespace {

template <typename T>
constexpr T peakHoldSeconds = T(4);

} // namespace

template <typename T>
bool LevelMeterSet<T>::create(std::uint32_t sampleRate)
{
    peakMeter.setup(peakHoldSeconds<T>, sampleRate);
    reset();
    return true;
}

template <typename T>
bool LevelMeterSet<T>::update(const T* begin, const T* end)
{
    // What Peak and RMS would measure of the one channel, in one pass; an empty block shows the
    // readings of the last one again.
    const std::size_t count = pendingCount + static_cast<std::size_t>(end - begin);
    T largest = T(0);
    if (count > 0)
    {
        const audio::measure::LevelSums<T> sums =
            audio::measure::level_sums_last(begin, static_cast<std::size_t>(end - begin), pending);
        largest = sums.largest;
        // Pieces of 64 and 32 samples give a count of 96: the RMS divides the sum of all 96
        // squares by 96, not by the last piece's 32.
        rmsReading = std::sqrt(sums.sumOfSquares / static_cast<T>(count));
    }
    pendingCount = 0;
    peakMeter.take(largest, count);
    rmsLevel = rmsReading;
    return true;
}

template <typename T>
void LevelMeterSet<T>::take(const T* begin, const T* end)
{
    const auto count = static_cast<std::size_t>(end - begin);
    audio::measure::level_sums_piece(begin, count, pending);
    pendingCount += count;
}

template <typename T>
void LevelMeterSet<T>::reset()
{
    peakMeter.reset();
    rmsLevel = 0;
    // An empty block right after a reset copies this 1 into rmsLevel, a 0 dB reading; until then
    // rmsLevel stays 0 and reads −inf.
    rmsReading = 1;
    pending = {};
    pendingCount = 0;
    largestGain = 1;
    smallestGain = 1;
}

template class LevelMeterSet<float>;
template class LevelMeterSet<double>;

} // namespace vq::orvane::v3
