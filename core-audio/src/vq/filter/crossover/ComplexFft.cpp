#include "vq/filter/crossover/ComplexFft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vq::filter::crossover {

namespace {

// Stages up to this span run block by block, so that a block stays in the
// first-level cache through all of them. Only the order of independent
// butterflies changes; every result is the same.
constexpr std::size_t cacheBlockLength = 2048;

bool isTransformLength(std::size_t length) { return length >= 4 && (length & (length - 1)) == 0; }

// The twiddles of every stage, span 2 to N: stage `span` keeps its span/2
// values at offset span/2 − 1, so the table holds N − 1 values in all.
template <typename T>
struct Twiddles
{
    std::vector<T> real;
    std::vector<T> imag;

    Twiddles(std::size_t length, T angle) : real(length - 1), imag(length - 1)
    {
        for (std::size_t span = 2; span <= length; span *= 2)
        {
            const std::size_t half = span / 2;
            const T theta = angle / static_cast<T>(span);
            const T halfSine = static_cast<T>(std::sin(static_cast<double>(theta) * 0.5));
            const T alpha = T(2) * halfSine * halfSine;
            const T beta = std::sin(theta);
            T wReal = 1;
            T wImag = 0;
            for (std::size_t j = 0; j < half; ++j)
            {
                real[half - 1 + j] = wReal;
                imag[half - 1 + j] = wImag;
                const T nextReal = wReal - (alpha * wReal + beta * wImag);
                wImag = wImag - (alpha * wImag - beta * wReal);
                wReal = nextReal;
            }
        }
    }

    const T* realOf(std::size_t span) const { return real.data() + span / 2 - 1; }
    const T* imagOf(std::size_t span) const { return imag.data() + span / 2 - 1; }
};

// One radix-2 stage over `count` values: in every group of `span` values, value
// j pairs with value j + span/2.
template <typename T>
void runStage(T* real, T* imag, std::size_t count, std::size_t span, const Twiddles<T>& twiddles)
{
    const std::size_t half = span / 2;
    const T* const wReal = twiddles.realOf(span);
    const T* const wImag = twiddles.imagOf(span);
    for (std::size_t group = 0; group < count; group += span)
    {
        T* const aReal = real + group;
        T* const aImag = imag + group;
        T* const bReal = aReal + half;
        T* const bImag = aImag + half;
        for (std::size_t j = 0; j < half; ++j)
        {
            const T tReal = wReal[j] * bReal[j] - wImag[j] * bImag[j];
            const T tImag = wReal[j] * bImag[j] + wImag[j] * bReal[j];
            bReal[j] = aReal[j] - tReal;
            bImag[j] = aImag[j] - tImag;
            aReal[j] = aReal[j] + tReal;
            aImag[j] = aImag[j] + tImag;
        }
    }
}

} // namespace

template <typename T>
bool complex_fft(const T* realInBegin, const T* realInEnd, const T* imagInBegin, const T* imagInEnd,
                 T* realOutBegin, T* realOutEnd, T* imagOutBegin, T* imagOutEnd, T angle)
{
    const auto length = static_cast<std::size_t>(realInEnd - realInBegin);
    if (!isTransformLength(length) || imagInEnd - imagInBegin != realInEnd - realInBegin ||
        realOutEnd - realOutBegin != realInEnd - realInBegin || imagOutEnd - imagOutBegin != realInEnd - realInBegin)
        return false;

    // Bit-reversed copy.
    std::size_t reversed = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        realOutBegin[i] = realInBegin[reversed];
        imagOutBegin[i] = imagInBegin[reversed];
        std::size_t bit = length / 2;
        while ((reversed & bit) != 0)
        {
            reversed ^= bit;
            bit /= 2;
        }
        reversed |= bit;
    }

    const Twiddles<T> twiddles(length, angle);
    const std::size_t blockLength = std::min(length, cacheBlockLength);
    for (std::size_t block = 0; block < length; block += blockLength)
        for (std::size_t span = 2; span <= blockLength; span *= 2)
            runStage(realOutBegin + block, imagOutBegin + block, blockLength, span, twiddles);
    for (std::size_t span = 2 * blockLength; span <= length; span *= 2)
        runStage(realOutBegin, imagOutBegin, length, span, twiddles);
    return true;
}

template bool complex_fft<float>(const float*, const float*, const float*, const float*, float*, float*, float*,
                                 float*, float);
template bool complex_fft<double>(const double*, const double*, const double*, const double*, double*, double*,
                                  double*, double*, double);

} // namespace vq::filter::crossover
