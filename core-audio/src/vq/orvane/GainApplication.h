#pragma once

#include <cstddef>

namespace vq::orvane {

/** The smallest and the largest gain seen, kept across blocks. */
template <typename T>
struct GainExtremes
{
    T smallest = T(1);
    T largest = T(1);
};

/**
 * Applies the gain computer's output to a band: every gain g = gain[k] is
 * clamped to floor … ceiling (as g > ceiling ? ceiling : max(g, floor)), takes
 * part in `extremes`, and the band sample is written as
 *   gain[k] := band[k]·(g·makeup),
 * in place over the gains. The samples run several at a time, each lane with
 * the operations of a scalar loop, so the written samples are the same bit for
 * bit in either instruction-set form; the extremes are the smallest and the
 * largest of the clamped gains and the values `extremes` held, the same
 * whatever the order for gains that are not NaN (the gain computer never
 * gives NaN for a finite envelope).
 *
 * Allocates nothing; safe on the audio thread.
 */
template <typename T>
void apply_gain(const T* band, T makeup, T floor, T ceiling, std::size_t length, T* gain,
                GainExtremes<T>& extremes) noexcept;

} // namespace vq::orvane
