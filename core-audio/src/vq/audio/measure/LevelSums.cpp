/*
 * Computes the largest |x| and Σx² of a channel with one vector kernel. The kernel serves three
 * cases: whole blocks, block pieces carried in LevelLanes, and a block's last piece. The required
 * order is any number of level_sums_piece calls, each a whole multiple of the lane count, then one
 * level_sums_last call, which totals the lanes and clears them for the next block.
 */
#include "vq/audio/measure/LevelSums.h"

#include <cassert>
#include <cmath>

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

namespace vq::audio::measure {

namespace {

/**
 * The largest |x| and, with `squares`, Σx² of `count` samples. With `carried`, the lanes start from
 * it; without `result`, the samples are whole vectors and the lanes go back into `carried`, else
 * they are added up in lane order, then the samples after the last whole vector, into *result.
 */
template <typename T, bool squares, bool magnitudes>
struct Sums
{
    // The carried and result pointers select the mode. A null carried with a result means one shot
    // from zero. A carried with a null result stores the lanes back. Both given means start from
    // the lanes and total them.
    static VQ_SIMD_INLINE void run(const T* samples, std::size_t count, LevelLanes<T>* carried,
                                   LevelSums<T>* result) noexcept
    {
        using V = simd::Vector<T>;
        constexpr std::size_t lanes = simd::lanes<T>;
        // LevelLanes arrays are sized 32/sizeof(T). Without this match, the loads and stores would
        // cover the wrong number of values.
        static_assert(lanes == LevelLanes<T>::count, "the carried lanes are those of the kernel");
        // Zero is a valid start for the maximum, since every magnitude is at least zero.
        V most{};
        V partial{};
        if (carried != nullptr)
        {
            most = simd::load(carried->largest);
            partial = simd::load(carried->sumOfSquares);
        }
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
        // In this mode samples past the last whole vector would be dropped, which is why pieces
        // must be whole multiples of the lane count.
        if (result == nullptr)
        {
            simd::store(carried->largest, most);
            simd::store(carried->sumOfSquares, partial);
            return;
        }
        T largest = 0;
        T sum = 0;
        // For example, with float there are 8 lanes and a count of 20. The vector loop takes 16
        // samples, this loop adds the 8 partials in order, and the loop below adds the last 4
        // samples.
        for (std::size_t j = 0; j < lanes; ++j)
        {
            largest = most[j] > largest ? most[j] : largest;
            sum += partial[j];
        }
        for (; k < count; ++k)
        {
            // The tail always computes both quantities. The single-quantity wrappers read only the
            // field they need.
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
    // The typed null pointer selects the one-shot mode: the lanes start from zero and are totalled
    // into sums.
    simd::run<Sums<T, false, true>>(samples, count, static_cast<LevelLanes<T>*>(nullptr), &sums);
    return sums.largest;
}

template <typename T>
T sum_of_squares(const T* samples, std::size_t count) noexcept
{
    LevelSums<T> sums;
    simd::run<Sums<T, true, false>>(samples, count, static_cast<LevelLanes<T>*>(nullptr), &sums);
    return sums.sumOfSquares;
}

template <typename T>
LevelSums<T> level_sums(const T* samples, std::size_t count) noexcept
{
    LevelSums<T> sums;
    simd::run<Sums<T, true, true>>(samples, count, static_cast<LevelLanes<T>*>(nullptr), &sums);
    return sums;
}

template <typename T>
void level_sums_piece(const T* samples, std::size_t count, LevelLanes<T>& lanes) noexcept
{
    // The assert checks only in debug builds. In a release build, an uneven count loses its tail
    // samples silently.
    assert(count % LevelLanes<T>::count == 0);
    simd::run<Sums<T, true, true>>(samples, count, &lanes, static_cast<LevelSums<T>*>(nullptr));
}

template <typename T>
LevelSums<T> level_sums_last(const T* samples, std::size_t count, LevelLanes<T>& lanes) noexcept
{
    LevelSums<T> sums;
    simd::run<Sums<T, true, true>>(samples, count, &lanes, &sums);
    // The lanes are cleared so the next block starts from zero, as the piece protocol requires.
    lanes = {};
    return sums;
}

// The definitions live only in this file, so float and double are the only types other files can
// link against.
template float largest_magnitude(const float*, std::size_t) noexcept;
template double largest_magnitude(const double*, std::size_t) noexcept;
template float sum_of_squares(const float*, std::size_t) noexcept;
template double sum_of_squares(const double*, std::size_t) noexcept;
template LevelSums<float> level_sums(const float*, std::size_t) noexcept;
template LevelSums<double> level_sums(const double*, std::size_t) noexcept;
template void level_sums_piece(const float*, std::size_t, LevelLanes<float>&) noexcept;
template void level_sums_piece(const double*, std::size_t, LevelLanes<double>&) noexcept;
template LevelSums<float> level_sums_last(const float*, std::size_t, LevelLanes<float>&) noexcept;
template LevelSums<double> level_sums_last(const double*, std::size_t, LevelLanes<double>&) noexcept;

} // namespace vq::audio::measure
