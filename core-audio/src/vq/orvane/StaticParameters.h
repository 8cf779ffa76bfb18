#pragma once

#include "vq/filter/crossover/FilterView.h"

#include <cstdint>
#include <vector>

namespace vq::orvane {

/**
 * What an engine's set-up derives from its static record besides the record's
 * own facts (channels, topology, band flags): rates, the band-filter bank, the
 * band-weighting rows and the oversampling low-pass. The views own nothing:
 * band filters live in the process-wide filter cache, the oversampling taps in
 * the engine that built the record.
 */
template <typename T>
struct StaticParameters
{
    using Filter = filter::crossover::FilterView<T>;

    /** How strongly the other bands feed this band's detector (band weighting). */
    struct BandWeights
    {
        /** Weight scale of this band. */
        T scale = T(0);
        /** Distance of this band to each band, one entry per band. */
        std::vector<T> distances;
    };

    /** Host sample rate in Hz. */
    std::uint32_t rate = 0;
    /** Host rate × oversampling factor: the rate bands are split and processed at. */
    std::uint32_t processingRate = 0;
    /** One record per band, lowest band first. */
    std::vector<BandWeights> bandWeights;
    /** One view per band filter, lowest band first; all of one length and delay. */
    std::vector<Filter> bandFilters;
    /** The oversampling low-pass; empty (null, 0, 0) without oversampling. */
    Filter oversamplingFilter;
};

} // namespace vq::orvane
