/*
 * Transforms each filter's taps, stage by stage and partition by partition, into the spectra that
 * partition() later reads by stage, filter and index.
 */
#include "vq/fftconvolver/FilterBankSpectra.h"

#include <algorithm>
#include <cstdint>

#include "vq/fftconvolver/SpectrumTransform.h"

namespace vq::fftconvolver {

template <typename T>
void FilterBankSpectra<T>::initialize(const T* const* taps, std::size_t filterCount, std::size_t length,
                                      const PartitionPlan& plan)
{
    // Everything is reset first, so an empty input leaves a bank with no filters and no stale
    // spectra.
    spectra.clear();
    layout = PartitionPlan{};
    filters = 0;
    tapCount = 0;
    if (length == 0 || filterCount == 0 || plan.stages.empty())
        return;
    layout = plan;
    filters = filterCount;
    tapCount = length;

    RealFft<T> fft;
    spectra.resize(layout.stages.size());
    for (std::size_t s = 0; s < layout.stages.size(); ++s)
    {
        const PartitionStage& stage = layout.stages[s];
        // The transform is the smallest power of two of at least 2·size points; for size 64 the
        // loop stops at order 7, 128 points.
        std::int32_t order = 1;
        while ((std::size_t(1) << order) < 2 * stage.size)
            ++order;
        fft.init(order);
        spectra[s].resize(filterCount * stage.count);
        for (std::size_t f = 0; f < filterCount; ++f)
            for (std::size_t i = 0; i < stage.count; ++i)
            {
                SplitComplex<T>& spectrum = spectra[s][f * stage.count + i];
                spectrum.resize(stage.size + 1);
                // Clamped to the length: a partition past the last tap gets count 0, and a last
                // partial one gets only the remaining taps.
                const std::size_t first = std::min(stage.offset + i * stage.size, length);
                const std::size_t count = std::min(stage.size, length - first);
                forward_transform(fft, taps[f] + first, count, spectrum);
            }
    }
}

template class FilterBankSpectra<float>;
template class FilterBankSpectra<double>;

} // namespace vq::fftconvolver
