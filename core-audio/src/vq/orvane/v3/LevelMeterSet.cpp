#include "vq/orvane/v3/LevelMeterSet.h"

#include <memory>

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
    return peakMeter.create(std::make_unique<audio::measure::Peak<T>>(), peakHoldSeconds<T>, sampleRate) &&
           rmsMeter.create(std::make_unique<audio::measure::RMS<T>>(), 0, sampleRate);
}

template <typename T>
bool LevelMeterSet<T>::update(const T* begin, const T* end)
{
    return peakMeter.update(begin, end) && rmsMeter.update(begin, end);
}

template <typename T>
void LevelMeterSet<T>::reset()
{
    peakMeter.reset();
    rmsMeter.reset();
    largestGain = 1;
    smallestGain = 1;
}

template class LevelMeterSet<float>;
template class LevelMeterSet<double>;

} // namespace vq::orvane::v3
