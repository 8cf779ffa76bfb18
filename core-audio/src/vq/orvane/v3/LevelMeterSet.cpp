#include "vq/orvane/v3/LevelMeterSet.h"

#include <memory>
#include <utility>

#include "vq/audio/measure/Peak.h"
#include "vq/audio/measure/RMS.h"

namespace vq::orvane::v3 {

namespace {

template <typename T>
constexpr T peakHoldSeconds = T(4);

} // namespace

template <typename T>
bool LevelMeterSet<T>::create(std::uint32_t sampleRate)
{
    auto peak = std::make_unique<audio::measure::Peak<T>>();
    auto rms = std::make_unique<audio::measure::RMS<T>>();
    peakLevel = peak.get();
    rmsLevel = rms.get();
    return peakMeter.create(std::move(peak), peakHoldSeconds<T>, sampleRate) &&
           rmsMeter.create(std::move(rms), 0, sampleRate);
}

template <typename T>
bool LevelMeterSet<T>::update(const T* begin, const T* end)
{
    // What Peak and RMS would measure of the one channel, in one pass; an empty block keeps both readings.
    const std::size_t count = pendingCount + static_cast<std::size_t>(end - begin);
    if (count > 0)
    {
        const audio::measure::LevelSums<T> sums =
            audio::measure::level_sums_last(begin, static_cast<std::size_t>(end - begin), pending);
        peakLevel->take(sums.largest);
        rmsLevel->take(sums.sumOfSquares, static_cast<T>(count));
    }
    pendingCount = 0;
    peakMeter.show(count);
    rmsMeter.show(count);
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
    rmsMeter.reset();
    pending = {};
    pendingCount = 0;
    largestGain = 1;
    smallestGain = 1;
}

template class LevelMeterSet<float>;
template class LevelMeterSet<double>;

} // namespace vq::orvane::v3
