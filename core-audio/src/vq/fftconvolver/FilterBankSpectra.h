#pragma once

#include <cstddef>
#include <vector>

#include "vq/fftconvolver/PartitionPlan.h"
#include "vq/fftconvolver/RealFft.h"
#include "vq/fftconvolver/SplitComplex.h"

namespace vq::fftconvolver {

/**
 * The spectra of a bank of FIR filters of equal length, cut by a partition
 * plan: for every stage s, filter f and partition i, the spectrum (2·size
 * points, size + 1 bins; format of SpectrumTransform.h) of taps
 * offset + i·size … offset + i·size + size − 1 of filter f, zero-padded.
 * Read-only once set up, so the convolvers of several channels that apply the
 * same bank share one (FilterBankConvolver).
 *
 * Threads: initialize allocates (set-up only); afterwards any number of
 * threads may read it.
 */
template <typename T>
class FilterBankSpectra
{
public:
    FilterBankSpectra() = default;
    FilterBankSpectra(const FilterBankSpectra&) = delete;
    FilterBankSpectra& operator=(const FilterBankSpectra&) = delete;

    /**
     * Computes the spectra of `filterCount` filters of `length` taps each
     * (taps[f] points to filter f; read only during this call) for `plan`,
     * which must cover `length` taps. A length of 0 or an empty plan leaves an
     * empty bank (no filters).
     */
    void initialize(const T* const* taps, std::size_t filterCount, std::size_t length, const PartitionPlan& plan);

    const PartitionPlan& plan() const { return layout; }
    std::size_t filter_count() const { return filters; }
    /** Taps per filter. */
    std::size_t length() const { return tapCount; }

    /** Spectrum of partition `index` of stage `stage` of filter `filter`. */
    const SplitComplex<T>& partition(std::size_t stage, std::size_t filter, std::size_t index) const
    {
        return spectra[stage][filter * layout.stages[stage].count + index];
    }

private:
    PartitionPlan layout;
    std::size_t filters = 0;
    std::size_t tapCount = 0;
    /** Per stage, filter after filter, partition after partition. */
    std::vector<std::vector<SplitComplex<T>>> spectra;
};

} // namespace vq::fftconvolver
