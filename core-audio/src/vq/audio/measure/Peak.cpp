#include "vq/audio/measure/Peak.h"

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

#include <cmath>
#include <limits>

namespace vq::audio::measure {

namespace {

/**
 * The largest |x| of `count` samples into *largest, several lanes at a time
 * (the baseline and AVX forms of vq/simd/Dispatch.h). Any order gives the same maximum.
 */
template <typename T>
struct LargestMagnitude
{
    static VQ_SIMD_INLINE void run(const T* samples, std::size_t count, T* largest) noexcept
    {
        using V = simd::Vector<T>;
        constexpr std::size_t lanes = simd::lanes<T>;
        V most{};
        std::size_t k = 0;
        for (; k + lanes <= count; k += lanes)
        {
            const V x = simd::load(samples + k);
            const V magnitude = x < T(0) ? -x : x;
            most = magnitude > most ? magnitude : most;
        }
        T result = 0;
        for (std::size_t j = 0; j < lanes; ++j)
            result = most[j] > result ? most[j] : result;
        for (; k < count; ++k)
        {
            const T magnitude = std::fabs(samples[k]);
            result = magnitude > result ? magnitude : result;
        }
        *largest = result;
    }
};

} // namespace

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

    T largest = 0;
    for (std::uint32_t c = 0; c < block.channelCount; ++c)
    {
        T channelLargest = 0;
        simd::run<LargestMagnitude<T>>(block.channel[c], block.sampleCount, &channelLargest);
        largest = channelLargest > largest ? channelLargest : largest;
    }
    reading = largest > 0 ? T(20) * std::log10(largest) : min_value();
    return true;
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
