#include "vq/audio/measure/RMS.h"

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

#include <cmath>
#include <limits>

namespace vq::audio::measure {

namespace {

/**
 * Σx² of `count` samples into *sum: one partial sum per lane, added up in lane
 * order at the end (the baseline and AVX forms of vq/simd/Dispatch.h give the same bits).
 */
template <typename T>
struct SumOfSquares
{
    static VQ_SIMD_INLINE void run(const T* samples, std::size_t count, T* sum) noexcept
    {
        using V = simd::Vector<T>;
        constexpr std::size_t lanes = simd::lanes<T>;
        V partial{};
        std::size_t k = 0;
        for (; k + lanes <= count; k += lanes)
        {
            const V x = simd::load(samples + k);
            partial += x * x;
        }
        T result = 0;
        for (std::size_t j = 0; j < lanes; ++j)
            result += partial[j];
        for (; k < count; ++k)
            result += samples[k] * samples[k];
        *sum = result;
    }
};

} // namespace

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
    {
        T channelSum = 0;
        simd::run<SumOfSquares<T>>(block.channel[c], block.sampleCount, &channelSum);
        sumOfSquares += channelSum;
    }
    const T count = static_cast<T>(block.channelCount) * static_cast<T>(block.sampleCount);
    const T rms = std::sqrt(sumOfSquares / count);
    reading = rms > 0 ? T(20) * std::log10(rms) : min_value();
    return true;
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
