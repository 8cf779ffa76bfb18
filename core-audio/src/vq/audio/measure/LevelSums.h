#pragma once

#include <cstddef>

namespace vq::audio::measure {

/** What the level meters take from one channel's block: the largest |x| and Σx². */
template <typename T>
struct LevelSums
{
    T largest = 0;
    T sumOfSquares = 0;
};

// Kernels of vq/simd/Dispatch.h (both forms give the same bits). Σx² keeps one partial sum per lane,
// adds them up in lane order and then the samples after the last whole vector, so `level_sums` gives
// exactly the values of the two single sums; any order gives the same maximum. Any thread; allocate
// nothing.

/** The largest |x| of `count` samples; 0 for none. */
template <typename T>
T largest_magnitude(const T* samples, std::size_t count) noexcept;

/** Σx² of `count` samples; 0 for none. */
template <typename T>
T sum_of_squares(const T* samples, std::size_t count) noexcept;

/** Both in one pass over the samples. */
template <typename T>
LevelSums<T> level_sums(const T* samples, std::size_t count) noexcept;

} // namespace vq::audio::measure
