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

/**
 * Where `level_sums` stands inside one channel's block that arrives in pieces: the largest |x| and
 * the partial Σx² of every lane so far. Starts (and is left by `level_sums_last`) at the start of a
 * block.
 */
template <typename T>
struct LevelLanes
{
    /** Lanes of the sums: a piece before the last holds a whole number of them. */
    static constexpr std::size_t count = 32 / sizeof(T);
    T largest[count] = {};
    T sumOfSquares[count] = {};
};

/**
 * Takes a piece of a block before its last into `lanes`: `count` is a whole multiple of
 * LevelLanes<T>::count. Then `level_sums_last` over the last piece gives exactly `level_sums` over
 * the whole block.
 */
template <typename T>
void level_sums_piece(const T* samples, std::size_t count, LevelLanes<T>& lanes) noexcept;

/** The block's last piece (any length): the level sums of the whole block; `lanes` start again. */
template <typename T>
LevelSums<T> level_sums_last(const T* samples, std::size_t count, LevelLanes<T>& lanes) noexcept;

} // namespace vq::audio::measure
