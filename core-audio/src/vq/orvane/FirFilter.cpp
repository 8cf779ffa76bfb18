#include "vq/orvane/FirFilter.h"

#include <algorithm>
#include <type_traits>

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

namespace vq::orvane {

namespace {

// Dot products of an input window w (oldest first, `length` samples) with the
// reversed taps h. The symmetric forms add the mirrored samples first:
// Σ h[j]·(w[j] + w[length − 1 − j]) over the first half, plus the middle tap.
// Both sum 32 bytes of products per step into two partial sums of 16 bytes
// (the first and the second half of the step), add those lane by lane and
// then across in a fixed order, so the result does not depend on the form
// (vq/simd/Dispatch.h): the baseline form holds each partial sum in a 16-byte
// vector, the AVX form both in one 32-byte vector.

/** (v0 + v2) + (v1 + v3). */
VQ_SIMD_INLINE float across(simd::float4 v)
{
    return (v[0] + v[2]) + (v[1] + v[3]);
}
VQ_SIMD_INLINE double across(simd::double2 v)
{
    return v[0] + v[1];
}

VQ_SIMD_INLINE simd::float8 reversed(simd::float8 v)
{
    return simd::shuffle<7, 6, 5, 4, 3, 2, 1, 0>(v, v);
}
VQ_SIMD_INLINE simd::float4 reversed(simd::float4 v)
{
    return simd::shuffle<3, 2, 1, 0>(v, v);
}
VQ_SIMD_INLINE simd::double4 reversed(simd::double4 v)
{
    return simd::shuffle<3, 2, 1, 0>(v, v);
}
VQ_SIMD_INLINE simd::double2 reversed(simd::double2 v)
{
    return simd::shuffle<1, 0>(v, v);
}

/** The two partial sums of a step, in form F's registers: two 16-byte vectors, or one 32-byte vector. */
template <typename T, simd::Form F>
struct PartialSums
{
    using V = simd::Wide<T, F>;
    using Half = decltype(simd::low_half(simd::Vector<T>{}));
    /** Vectors per step of 32 bytes. */
    static constexpr std::size_t count = simd::lanes<T> / simd::lane_count<V>;
    static constexpr std::size_t width = simd::lane_count<V>;

    V sums[count] = {};

    VQ_SIMD_INLINE Half first() const
    {
        if constexpr (count == 2)
            return sums[0];
        else
            return simd::low_half(sums[0]);
    }
    VQ_SIMD_INLINE Half second() const
    {
        if constexpr (count == 2)
            return sums[1];
        else
            return simd::high_half(sums[0]);
    }
};

template <simd::Form F, typename T>
VQ_SIMD_INLINE T dot_product(const T* h, const T* w, std::size_t length)
{
    using Sums = PartialSums<T, F>;
    using V = typename Sums::V;
    constexpr std::size_t step = simd::lanes<T>;
    Sums partial;
    std::size_t i = 0;
    for (; i + step <= length; i += step)
        for (std::size_t v = 0; v < Sums::count; ++v)
        {
            const std::size_t at = i + v * Sums::width;
            partial.sums[v] += simd::load_as<V>(h + at) * simd::load_as<V>(w + at);
        }
    T sum = across(partial.first() + partial.second());
    for (; i < length; ++i)
        sum += h[i] * w[i];
    return sum;
}

template <simd::Form F, typename T>
VQ_SIMD_INLINE T symmetric_dot_product(const T* h, const T* w, std::size_t length)
{
    using Sums = PartialSums<T, F>;
    using V = typename Sums::V;
    using Half = typename Sums::Half;
    constexpr std::size_t step = simd::lanes<T>;
    constexpr std::size_t halfStep = step / 2;
    const std::size_t half = length / 2;
    const T* mirror = w + length;
    Sums partial;
    std::size_t j = 0;
    for (; j + step <= half; j += step)
        for (std::size_t v = 0; v < Sums::count; ++v)
        {
            const std::size_t at = j + v * Sums::width;
            const V pair = simd::load_as<V>(w + at) + reversed(simd::load_as<V>(mirror - at - Sums::width));
            partial.sums[v] += simd::load_as<V>(h + at) * pair;
        }
    Half first = partial.first();
    if constexpr (std::is_same_v<T, float>)
    {
        // Half a step more into the first sum (the double form goes on one sample at a time).
        for (; j + halfStep <= half; j += halfStep)
            first += simd::load_as<Half>(h + j) *
                     (simd::load_as<Half>(w + j) + reversed(simd::load_as<Half>(mirror - j - halfStep)));
    }
    T sum = across(first + partial.second());
    for (; j < half; ++j)
        sum += h[j] * (w[j] + mirror[-1 - static_cast<std::ptrdiff_t>(j)]);
    if (length % 2 != 0)
        sum += h[half] * w[half];
    return sum;
}

// Several outputs at once: `group` windows, each with partial sums of its own that take exactly
// the operations of dot_product and symmetric_dot_product in the same order (so every output has
// the same bits as when computed alone), while the independent sums keep the adders busy and each
// tap load serves every window of the group.

template <std::size_t group, simd::Form F, typename T>
VQ_SIMD_INLINE void dot_products(const T* h, const T* w, std::size_t step, std::size_t length, T* output)
{
    using Sums = PartialSums<T, F>;
    using V = typename Sums::V;
    constexpr std::size_t lanes = simd::lanes<T>;
    Sums partial[group];
    std::size_t i = 0;
    for (; i + lanes <= length; i += lanes)
        for (std::size_t v = 0; v < Sums::count; ++v)
        {
            const std::size_t at = i + v * Sums::width;
            const V taps = simd::load_as<V>(h + at);
            for (std::size_t g = 0; g < group; ++g)
                partial[g].sums[v] += taps * simd::load_as<V>(w + g * step + at);
        }
    for (std::size_t g = 0; g < group; ++g)
    {
        const T* window = w + g * step;
        T sum = across(partial[g].first() + partial[g].second());
        for (std::size_t k = i; k < length; ++k)
            sum += h[k] * window[k];
        output[g] = sum;
    }
}

template <std::size_t group, simd::Form F, typename T>
VQ_SIMD_INLINE void symmetric_dot_products(const T* h, const T* w, std::size_t step, std::size_t length, T* output)
{
    using Sums = PartialSums<T, F>;
    using V = typename Sums::V;
    using Half = typename Sums::Half;
    constexpr std::size_t lanes = simd::lanes<T>;
    constexpr std::size_t halfStep = lanes / 2;
    const std::size_t half = length / 2;
    Sums partial[group];
    std::size_t j = 0;
    for (; j + lanes <= half; j += lanes)
        for (std::size_t v = 0; v < Sums::count; ++v)
        {
            const std::size_t at = j + v * Sums::width;
            const V taps = simd::load_as<V>(h + at);
            for (std::size_t g = 0; g < group; ++g)
            {
                const T* window = w + g * step;
                const V pair =
                    simd::load_as<V>(window + at) + reversed(simd::load_as<V>(window + length - at - Sums::width));
                partial[g].sums[v] += taps * pair;
            }
        }
    Half first[group];
    for (std::size_t g = 0; g < group; ++g)
        first[g] = partial[g].first();
    if constexpr (std::is_same_v<T, float>)
    {
        for (; j + halfStep <= half; j += halfStep)
            for (std::size_t g = 0; g < group; ++g)
            {
                const T* window = w + g * step;
                first[g] +=
                    simd::load_as<Half>(h + j) *
                    (simd::load_as<Half>(window + j) + reversed(simd::load_as<Half>(window + length - j - halfStep)));
            }
    }
    for (std::size_t g = 0; g < group; ++g)
    {
        const T* window = w + g * step;
        const T* mirror = window + length;
        T sum = across(first[g] + partial[g].second());
        for (std::size_t k = j; k < half; ++k)
            sum += h[k] * (window[k] + mirror[-1 - static_cast<std::ptrdiff_t>(k)]);
        if (length % 2 != 0)
            sum += h[half] * window[half];
        output[g] = sum;
    }
}

/**
 * Outputs computed together by WindowDots in form F: as many as keep their partial sums, the taps
 * and the operands in registers (16 of either width): eight in one 32-byte vector each for AVX,
 * four in two 16-byte vectors each for the baseline.
 */
template <simd::Form F>
constexpr std::size_t windowGroup = F == simd::Form::avx ? 8 : 4;

/** output[i] = the dot product of the taps with the window at windows + i·step, for i below count. */
template <typename T>
struct WindowDots
{
    template <simd::Form F>
    static VQ_SIMD_INLINE void run(const T* h, std::size_t length, bool symmetric, const T* windows, std::size_t count,
                                   std::size_t step, T* output) noexcept
    {
        std::size_t i = 0;
        if (symmetric)
        {
            for (; i + windowGroup<F> <= count; i += windowGroup<F>)
                symmetric_dot_products<windowGroup<F>, F>(h, windows + i * step, step, length, output + i);
            for (; i < count; ++i)
                output[i] = symmetric_dot_product<F>(h, windows + i * step, length);
        }
        else
        {
            for (; i + windowGroup<F> <= count; i += windowGroup<F>)
                dot_products<windowGroup<F>, F>(h, windows + i * step, step, length, output + i);
            for (; i < count; ++i)
                output[i] = dot_product<F>(h, windows + i * step, length);
        }
    }
};

} // namespace

template <typename T>
bool FirFilter<T>::setup(const T* taps, std::uint32_t tapCount, std::uint32_t channels)
{
    if (taps == nullptr || tapCount < 2)
        return false;
    reversedTaps.assign(taps, taps + tapCount);
    std::reverse(reversedTaps.begin(), reversedTaps.end());
    symmetric = std::equal(reversedTaps.begin(), reversedTaps.end(), taps);
    delayLength = tapCount - 1;
    const std::size_t lineLength = std::size_t(delayLength) + std::max<std::size_t>(delayLength, slackLength);
    delayLines.assign(channels, std::vector<T>(lineLength, T(0)));
    historyStarts.assign(channels, 0);
    return true;
}

template <typename T>
void FirFilter<T>::reset()
{
    for (auto& line : delayLines)
        std::fill(line.begin(), line.end(), T(0));
    std::fill(historyStarts.begin(), historyStarts.end(), 0);
}

template <typename T>
bool FirFilter<T>::process(std::uint32_t channel, const T* input, T* output, std::size_t count)
{
    if (channel >= delayLines.size())
        return false;
    filter(channel, input, count, 1, output);
    return true;
}

template <typename T>
bool FirFilter<T>::process_decimated(std::uint32_t channel, const T* input, std::size_t count, std::uint32_t factor,
                                     T* output)
{
    if (channel >= delayLines.size() || factor == 0)
        return false;
    filter(channel, input, count, factor, output);
    return true;
}

template <typename T>
bool FirFilter<T>::skip(std::uint32_t channel, const T* input, std::size_t count)
{
    if (channel >= delayLines.size())
        return false;
    if (count < delayLength)
        append_head(channel, input, count);
    advance(channel, input, count);
    return true;
}

template <typename T>
T* FirFilter<T>::append_head(std::uint32_t channel, const T* input, std::size_t count)
{
    T* line = delayLines[channel].data();
    std::size_t& start = historyStarts[channel];
    const std::size_t head = std::min<std::size_t>(count, delayLength);
    if (start + delayLength + head > delayLines[channel].size())
    {
        std::copy(line + start, line + start + delayLength, line);
        start = 0;
    }
    std::copy(input, input + head, line + start + delayLength);
    return line + start;
}

template <typename T>
void FirFilter<T>::advance(std::uint32_t channel, const T* input, std::size_t count)
{
    std::size_t& start = historyStarts[channel];
    if (count >= delayLength)
    {
        std::copy(input + (count - delayLength), input + count, delayLines[channel].data());
        start = 0;
    }
    else
        start += count; // the inputs append_head put after the history end it now
}

template <typename T>
void FirFilter<T>::filter(std::uint32_t channel, const T* input, std::size_t count, std::size_t step, T* output)
{
    // The window of output k starts at input k − delayLength. Outputs before
    // delayLength reach into the history, so their windows come from the line:
    // the history followed by the block's first delayLength inputs.
    const std::size_t historyLength = delayLength;
    const std::size_t head = std::min(count, historyLength);
    const T* work = append_head(channel, input, count);

    const T* taps = reversedTaps.data();
    const std::size_t headOutputs = (head + step - 1) / step;
    simd::run<WindowDots<T>>(taps, reversedTaps.size(), symmetric, work, headOutputs, step, output);
    const std::size_t k = headOutputs * step;
    if (k < count)
        simd::run<WindowDots<T>>(taps, reversedTaps.size(), symmetric, input + (k - historyLength),
                                 (count - k + step - 1) / step, step, output + headOutputs);
    advance(channel, input, count);
}

template class FirFilter<float>;
template class FirFilter<double>;

} // namespace vq::orvane
