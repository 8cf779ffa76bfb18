#include "vq/orvane/FirFilter.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vq::orvane {

namespace {

// Dot products of an input window w (oldest first, `length` samples) with the
// reversed taps h. The symmetric forms add the mirrored samples first:
// Σ h[j]·(w[j] + w[length − 1 − j]) over the first half, plus the middle tap.

#if defined(__SSE2__)

float horizontalSum(__m128 v)
{
    const __m128 high = _mm_movehl_ps(v, v);
    const __m128 pair = _mm_add_ps(v, high);
    return _mm_cvtss_f32(_mm_add_ss(pair, _mm_shuffle_ps(pair, pair, 1)));
}

double horizontalSum(__m128d v)
{
    return _mm_cvtsd_f64(_mm_add_sd(v, _mm_unpackhi_pd(v, v)));
}

__m128 reversed(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}
__m128d reversed(__m128d v)
{
    return _mm_shuffle_pd(v, v, 1);
}

float dotProduct(const float* h, const float* w, std::size_t length)
{
    __m128 sum0 = _mm_setzero_ps();
    __m128 sum1 = _mm_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8)
    {
        sum0 = _mm_add_ps(sum0, _mm_mul_ps(_mm_loadu_ps(h + i), _mm_loadu_ps(w + i)));
        sum1 = _mm_add_ps(sum1, _mm_mul_ps(_mm_loadu_ps(h + i + 4), _mm_loadu_ps(w + i + 4)));
    }
    float sum = horizontalSum(_mm_add_ps(sum0, sum1));
    for (; i < length; ++i)
        sum += h[i] * w[i];
    return sum;
}

double dotProduct(const double* h, const double* w, std::size_t length)
{
    __m128d sum0 = _mm_setzero_pd();
    __m128d sum1 = _mm_setzero_pd();
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4)
    {
        sum0 = _mm_add_pd(sum0, _mm_mul_pd(_mm_loadu_pd(h + i), _mm_loadu_pd(w + i)));
        sum1 = _mm_add_pd(sum1, _mm_mul_pd(_mm_loadu_pd(h + i + 2), _mm_loadu_pd(w + i + 2)));
    }
    double sum = horizontalSum(_mm_add_pd(sum0, sum1));
    for (; i < length; ++i)
        sum += h[i] * w[i];
    return sum;
}

float symmetricDotProduct(const float* h, const float* w, std::size_t length)
{
    const std::size_t half = length / 2;
    const float* mirror = w + length;
    __m128 sum0 = _mm_setzero_ps();
    __m128 sum1 = _mm_setzero_ps();
    std::size_t j = 0;
    for (; j + 8 <= half; j += 8)
    {
        const __m128 pair0 = _mm_add_ps(_mm_loadu_ps(w + j), reversed(_mm_loadu_ps(mirror - j - 4)));
        const __m128 pair1 = _mm_add_ps(_mm_loadu_ps(w + j + 4), reversed(_mm_loadu_ps(mirror - j - 8)));
        sum0 = _mm_add_ps(sum0, _mm_mul_ps(_mm_loadu_ps(h + j), pair0));
        sum1 = _mm_add_ps(sum1, _mm_mul_ps(_mm_loadu_ps(h + j + 4), pair1));
    }
    for (; j + 4 <= half; j += 4)
    {
        const __m128 pair = _mm_add_ps(_mm_loadu_ps(w + j), reversed(_mm_loadu_ps(mirror - j - 4)));
        sum0 = _mm_add_ps(sum0, _mm_mul_ps(_mm_loadu_ps(h + j), pair));
    }
    float sum = horizontalSum(_mm_add_ps(sum0, sum1));
    for (; j < half; ++j)
        sum += h[j] * (w[j] + mirror[-1 - static_cast<std::ptrdiff_t>(j)]);
    if (length % 2 != 0)
        sum += h[half] * w[half];
    return sum;
}

double symmetricDotProduct(const double* h, const double* w, std::size_t length)
{
    const std::size_t half = length / 2;
    const double* mirror = w + length;
    __m128d sum0 = _mm_setzero_pd();
    __m128d sum1 = _mm_setzero_pd();
    std::size_t j = 0;
    for (; j + 4 <= half; j += 4)
    {
        const __m128d pair0 = _mm_add_pd(_mm_loadu_pd(w + j), reversed(_mm_loadu_pd(mirror - j - 2)));
        const __m128d pair1 = _mm_add_pd(_mm_loadu_pd(w + j + 2), reversed(_mm_loadu_pd(mirror - j - 4)));
        sum0 = _mm_add_pd(sum0, _mm_mul_pd(_mm_loadu_pd(h + j), pair0));
        sum1 = _mm_add_pd(sum1, _mm_mul_pd(_mm_loadu_pd(h + j + 2), pair1));
    }
    double sum = horizontalSum(_mm_add_pd(sum0, sum1));
    for (; j < half; ++j)
        sum += h[j] * (w[j] + mirror[-1 - static_cast<std::ptrdiff_t>(j)]);
    if (length % 2 != 0)
        sum += h[half] * w[half];
    return sum;
}

#else

template <typename T>
T dotProduct(const T* h, const T* w, std::size_t length)
{
    T sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        sum += h[i] * w[i];
    return sum;
}

template <typename T>
T symmetricDotProduct(const T* h, const T* w, std::size_t length)
{
    const std::size_t half = length / 2;
    T sum = 0;
    for (std::size_t j = 0; j < half; ++j)
        sum += h[j] * (w[j] + w[length - 1 - j]);
    if (length % 2 != 0)
        sum += h[half] * w[half];
    return sum;
}

#endif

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
    delayLines.assign(channels, std::vector<T>(delayLength, T(0)));
    workBuffer.assign(2 * static_cast<std::size_t>(delayLength), T(0));
    return true;
}

template <typename T>
void FirFilter<T>::reset()
{
    for (auto& line : delayLines)
        std::fill(line.begin(), line.end(), T(0));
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
    const T* history = delayLines[channel].data();
    T* work = workBuffer.data();
    if (count < delayLength)
    {
        std::copy(history, history + delayLength, work);
        std::copy(input, input + count, work + delayLength);
    }
    remember(channel, input, count, work);
    return true;
}

template <typename T>
void FirFilter<T>::remember(std::uint32_t channel, const T* input, std::size_t count, const T* work)
{
    T* history = delayLines[channel].data();
    if (count >= delayLength)
        std::copy(input + (count - delayLength), input + count, history);
    else
        std::copy(work + count, work + count + delayLength, history);
}

template <typename T>
T FirFilter<T>::dot(const T* window) const
{
    return symmetric ? symmetricDotProduct(reversedTaps.data(), window, reversedTaps.size())
                     : dotProduct(reversedTaps.data(), window, reversedTaps.size());
}

template <typename T>
void FirFilter<T>::filter(std::uint32_t channel, const T* input, std::size_t count, std::size_t step, T* output)
{
    // The window of output k starts at input k − delayLength. Outputs before
    // delayLength reach into the history, so their windows come from the work
    // buffer: the history followed by the block's first delayLength inputs.
    T* history = delayLines[channel].data();
    const std::size_t historyLength = delayLength;
    const std::size_t head = std::min(count, historyLength);
    T* work = workBuffer.data();
    std::copy(history, history + historyLength, work);
    std::copy(input, input + head, work + historyLength);

    std::size_t k = 0;
    for (; k < head; k += step)
        *output++ = dot(work + k);
    for (; k < count; k += step)
        *output++ = dot(input + (k - historyLength));
    remember(channel, input, count, work);
}

template class FirFilter<float>;
template class FirFilter<double>;

} // namespace vq::orvane
