#include "vq/audio/measure/LevelSums.h"

#include <cmath>

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

namespace vq::audio::measure {

namespace {

/** The largest |x| and, with `squares`, Σx² of `count` samples into *result. */
template <typename T, bool squares, bool magnitudes>
struct Sums
{
    static VQ_SIMD_INLINE void run(const T* samples, std::size_t count, LevelSums<T>* result) noexcept
    {
        using V = simd::Vector<T>;
        constexpr std::size_t lanes = simd::lanes<T>;
        V most{};
        V partial{};
        std::size_t k = 0;
        for (; k + lanes <= count; k += lanes)
        {
            const V x = simd::load(samples + k);
            if constexpr (magnitudes)
            {
                const V magnitude = x < T(0) ? -x : x;
                most = magnitude > most ? magnitude : most;
            }
            if constexpr (squares)
                partial += x * x;
        }
        T largest = 0;
        T sum = 0;
        for (std::size_t j = 0; j < lanes; ++j)
        {
            largest = most[j] > largest ? most[j] : largest;
            sum += partial[j];
        }
        for (; k < count; ++k)
        {
            const T magnitude = std::fabs(samples[k]);
            largest = magnitude > largest ? magnitude : largest;
            sum += samples[k] * samples[k];
        }
        *result = {largest, sum};
    }
};

} // namespace

template <typename T>
T largest_magnitude(const T* samples, std::size_t count) noexcept
{
    LevelSums<T> sums;
    simd::run<Sums<T, false, true>>(samples, count, &sums);
    return sums.largest;
}

template <typename T>
T sum_of_squares(const T* samples, std::size_t count) noexcept
{
    LevelSums<T> sums;
    simd::run<Sums<T, true, false>>(samples, count, &sums);
    return sums.sumOfSquares;
}

template <typename T>
LevelSums<T> level_sums(const T* samples, std::size_t count) noexcept
{
    LevelSums<T> sums;
    simd::run<Sums<T, true, true>>(samples, count, &sums);
    return sums;
}

template float largest_magnitude(const float*, std::size_t) noexcept;
template double largest_magnitude(const double*, std::size_t) noexcept;
template float sum_of_squares(const float*, std::size_t) noexcept;
template double sum_of_squares(const double*, std::size_t) noexcept;
template LevelSums<float> level_sums(const float*, std::size_t) noexcept;
template LevelSums<double> level_sums(const double*, std::size_t) noexcept;

} // namespace vq::audio::measure
