#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vq/filter/crossover/FilterSet.h"

namespace vq::filter::crossover {

/**
 * The low-latency band split: a complementary bank of causal minimum-phase
 * band filters, 4096 taps each at every rate, derived from the Butterworth
 * magnitude prototypes by the cepstrum method (2^18-point transforms). The
 * higher bands are delayed so that all bands stay time-aligned; the bank sums
 * to a unit impulse at the delay of the low-pass at the lowest crossover.
 *
 * Both calls allocate and take tens of milliseconds per crossover; they run on
 * the thread that builds an engine, never the audio thread. The float instance
 * computes in single precision throughout (see butterworth_band and
 * complex_fft for the two exceptions).
 */
template <typename T>
class MinimalPhase
{
public:
    static constexpr std::uint32_t tapsPerFilter = 4096;

    /**
     * Fills `set` with one band filter per gap between the crossovers (Hz,
     * strictly increasing) at `rate` Hz, with Butterworth edges of the given
     * order (2 to 4). Returns false when the input is refused; the set is then
     * unusable. A low-pass whose measured delay is below the one of the
     * crossover above it is reported to the error log; the design goes on.
     */
    bool operator()(FilterSet<T>& set, T rate, std::uint32_t order, const std::vector<T>& crossovers) const;

    /**
     * The bank's delay in samples: the position of the single peak above 0.9 of
     * the summed band filters (the sum rounded to single precision), searched
     * after the sum's leading non-increasing part; 0 when no peak exceeds 0.9.
     * Empty when two or more peaks exceed 0.9: the bank is unusable.
     */
    static std::optional<std::uint32_t> bank_delay(const FilterSet<T>& set);
};

} // namespace vq::filter::crossover
