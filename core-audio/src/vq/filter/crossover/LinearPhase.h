#pragma once

#include <cstdint>
#include <vector>

#include "vq/filter/crossover/FilterSet.h"

namespace vq::filter::crossover {

/**
 * Designs a complementary bank of linear-phase band filters: one band per gap
 * between the crossovers (Hz, strictly increasing), each `length` taps long,
 * at `rate` Hz, with Butterworth magnitude edges of the given order (2, 3 or
 * 4). Band 0 is the low-pass at the first crossover, band k the difference of
 * the low-passes at crossovers k and k − 1, the top band the unit impulse at
 * length/2 minus the last low-pass: the bands sum to that impulse. When
 * `cutoff` (Hz) is not 0, every band filter is convolved with a windowed-sinc
 * low-pass at `cutoff`, centred on length/2 with unit DC gain, so the bands
 * sum to that low-pass instead (a unit impulse when cutoff is half the rate).
 * The bank's delay is length/2 samples at `rate`.
 *
 * Returns false and leaves the set untouched when the crossovers are not
 * strictly increasing (NaN included), the order is not 2, 3 or 4, or the length
 * is not a power of two of at least 4. The float instance computes in single
 * precision (see butterworth_band). Allocates; runs on the thread that builds
 * an engine, never the audio thread.
 */
template <typename T>
bool design_linear_phase(FilterSet<T>& set, std::uint32_t rate, std::uint32_t order, const std::vector<T>& crossovers,
                         std::uint32_t length, T cutoff);

} // namespace vq::filter::crossover
