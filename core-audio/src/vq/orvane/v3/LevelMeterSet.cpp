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
    return peak.create(std::make_unique<audio::measure::Peak<T>>(), peakHoldSeconds<T>, sampleRate) &&
           rms.create(std::make_unique<audio::measure::RMS<T>>(), 0, sampleRate);
}

template <typename T>
bool LevelMeterSet<T>::update(const T* begin, const T* end)
{
    return peak.update(begin, end) && rms.update(begin, end);
}

template <typename T>
void LevelMeterSet<T>::reset()
{
    peak.reset();
    rms.reset();
    largest_gain = 1;
    smallest_gain = 1;
}

template struct LevelMeterSet<float>;
template struct LevelMeterSet<double>;

} // namespace vq::orvane::v3
