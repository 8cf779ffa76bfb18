#include "vq/orvane/CrestTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vq::orvane {

template <typename T>
bool CrestTracker<T>::setLength(std::uint64_t newLength)
{
    if (newLength == 0)
        return false;
    length = newLength;
    window.assign(length, T(0));
    maxima.assign(length + 1, Candidate{0, T(0)});
    writeIndex = 0;
    clearQueueAndSums();
    return true;
}

template <typename T>
void CrestTracker<T>::setLowPass(const LowPassCoefficients& coefficients)
{
    b0 = coefficients.b0;
    b1 = coefficients.b1;
    b2 = coefficients.b2;
    a1 = coefficients.a1;
    a2 = coefficients.a2;
    z1 = 0.0;
    z2 = 0.0;
}

template <typename T>
void CrestTracker<T>::reset()
{
    z1 = 0.0;
    z2 = 0.0;
    std::fill(window.begin(), window.end(), T(0));
    sampleNumber = 0;
    skip = 0;
    clearQueueAndSums();
}

template <typename T>
void CrestTracker<T>::clearQueueAndSums()
{
    maximaFront = 0;
    maximaCount = 0;
    sumOfSquares = 0.0;
    sumCorrection = 0.0;
    freshSum = 0.0;
    freshCorrection = 0.0;
}

namespace {

/** sum + correction += value, with the rounding error of the sum kept in the correction (TwoSum). */
void accumulate(double& sum, double& correction, double value)
{
    const double total = sum + value;
    const double valuePart = total - sum;
    correction += (sum - (total - valuePart)) + (value - valuePart);
    sum = total;
}

} // namespace

template <typename T>
T CrestTracker<T>::analyse(T x)
{
    const T magnitude = std::abs(x);
    const T old = window[writeIndex];
    window[writeIndex] = magnitude;
    // The square leaving is the one that entered, so only the additions round,
    // and their errors are kept in the correction.
    const double square = static_cast<double>(magnitude) * magnitude;
    accumulate(sumOfSquares, sumCorrection, square);
    accumulate(sumOfSquares, sumCorrection, -(static_cast<double>(old) * old));
    // The squares written since the ring last wrapped: when it wraps again
    // they are the whole window, and their sum replaces the running one, so no
    // error outlives one window length.
    accumulate(freshSum, freshCorrection, square);
    if (++writeIndex == window.size())
    {
        writeIndex = 0;
        sumOfSquares = freshSum;
        sumCorrection = freshCorrection;
        freshSum = 0.0;
        freshCorrection = 0.0;
    }

    // Newest at the front: drop every candidate the new sample outlasts and
    // outweighs, then expire the oldest once it has left the window.
    const std::size_t capacity = maxima.size();
    while (maximaCount > 0 && maxima[maximaFront].value <= magnitude)
    {
        maximaFront = maximaFront + 1 == capacity ? 0 : maximaFront + 1;
        --maximaCount;
    }
    maximaFront = maximaFront == 0 ? capacity - 1 : maximaFront - 1;
    maxima[maximaFront] = {sampleNumber, magnitude};
    ++maximaCount;
    std::size_t back = maximaFront + maximaCount - 1;
    if (back >= capacity)
        back -= capacity;
    if (maxima[back].sampleNumber + length <= sampleNumber)
    {
        --maximaCount;
        back = back == 0 ? capacity - 1 : back - 1;
    }
    ++sampleNumber;

    const double meanSquare = std::max(sumOfSquares + sumCorrection, 0.0) / static_cast<double>(window.size());
    const T rms = static_cast<T>(std::sqrt(meanSquare));
    return maxima[back].value / std::max(rms, std::numeric_limits<T>::epsilon());
}

template <typename T>
void CrestTracker<T>::process(const T* input, std::size_t inputLength, T* output, std::size_t outputLength,
                              std::uint64_t decimation, std::uint64_t upsampleRatio, Limits limits)
{
    if (decimation == 0 || upsampleRatio % decimation != 0 || outputLength * decimation != inputLength * upsampleRatio)
        return;
    std::fill(output, output + outputLength, T(0));

    const std::size_t spacing = upsampleRatio / decimation;
    const T gain = static_cast<T>(upsampleRatio) / (limits.high - limits.low);
    std::size_t i = skip;
    for (; i < inputLength; i += decimation)
    {
        const T crest = analyse(input[i]);
        const T clamped = crest < limits.low ? limits.low : std::min(crest, limits.high);
        output[i * spacing] = (clamped - limits.low) * gain;
    }
    skip = i - inputLength;

    // Transposed direct form II. The state lives in locals: the output could
    // alias the members as far as the compiler knows.
    double state1 = z1, state2 = z2;
    for (std::size_t k = 0; k < outputLength; ++k)
    {
        const double x = output[k];
        const double y = b0 * x + state1;
        state1 = state2 + b1 * x - a1 * y;
        state2 = b2 * x - a2 * y;
        output[k] = std::clamp(static_cast<T>(y), T(0), T(1));
    }
    z1 = state1;
    z2 = state2;
}

template class CrestTracker<float>;
template class CrestTracker<double>;

} // namespace vq::orvane
