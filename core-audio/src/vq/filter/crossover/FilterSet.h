#pragma once

#include <cstdint>
#include <vector>

#include "vq/filter/crossover/TapRange.h"

namespace vq::filter::crossover {

/**
 * A bank of band filters that add up to a pure delay (or to an anti-image
 * low-pass): filter 0 is the lowest band, filter filterCount − 1 the highest.
 * Created empty, filled by exactly one design, then only read.
 */
template <typename T>
struct FilterSet
{
    /** The taps of all band filters back to back: filter i starts at i·tapsPerFilter. */
    std::vector<T> taps;
    /** Number of band filters: number of crossovers + 1. */
    std::uint32_t filterCount = 0;
    /** Taps of each band filter. */
    std::uint32_t tapsPerFilter = 0;

    /** The taps of band filter `index`; an empty range at or above filterCount. */
    TapRange<T> filter(std::uint32_t index);
    TapRange<const T> filter(std::uint32_t index) const;
};

} // namespace vq::filter::crossover
