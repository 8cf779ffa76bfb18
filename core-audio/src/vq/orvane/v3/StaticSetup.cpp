/*
 * Turns the host rate, quality and static record into set-up values: the rate's multiple, the
 * centre block length, the oversampling factor, the crossovers left after merging disabled bands,
 * and each band's weighting row.
 */
#include "vq/orvane/v3/StaticSetup.h"

#include "vq/orvane/v3/BandLayout.h"

namespace vq::orvane::v3 {

std::uint32_t rate_multiple(std::int32_t hostRate)
{
    // 48 kHz is tried first: 96000 and 88200 both give 2, while 144000 (multiple 3) or 32000 give
    // 0, marking the rate unsupported.
    std::int64_t multiple = 0;
    if (hostRate % 48000 == 0)
        multiple = hostRate / 48000;
    else if (hostRate % 44100 == 0)
        multiple = hostRate / 44100;
    else
        return 0;
    return (multiple == 1 || multiple == 2 || multiple == 4 || multiple == 8) ? static_cast<std::uint32_t>(multiple)
                                                                              : 0;
}

std::uint32_t centre_block_length(std::int32_t hostRate)
{
    // 1024 samples per multiple: 2048 at 96 kHz, 0 for an unsupported rate.
    return 1024 * rate_multiple(hostRate);
}

std::uint32_t oversampling_factor(std::int32_t quality, std::uint32_t multiple)
{
    // Quality 2 gives 4 at 48 kHz and 2 at 96 kHz; an unknown quality gives 0.
    switch (quality)
    {
    case 0:
        return 1;
    case 1:
        return multiple <= 2 ? 2 : 1;
    case 2:
        return multiple == 1 ? 4 : (multiple == 2 ? 2 : 1);
    default:
        return 0;
    }
}

template <typename T>
std::vector<T> merged_crossovers(const parameter::Static& record)
{
    std::vector<T> list;
    T pending = T(record.crossovers[0]);
    bool lowerEnabled = record.bandEnabled[0] != 0;
    // A disabled band joins the next enabled band above it, or the one below when none is above:
    // with four bands and band 1 off, {c0, c1, c2} becomes {c0, c2}.
    for (std::size_t band = 1; band < BandLayout::count; ++band)
    {
        if (record.bandEnabled[band] == 0)
            continue;
        if (lowerEnabled)
            list.push_back(pending);
        lowerEnabled = true;
        if (band < BandLayout::crossoverCount)
            pending = T(record.crossovers[band]);
    }
    return list;
}

template <typename T>
std::vector<typename StaticParameters<T>::BandWeights> band_weights(const std::vector<T>& crossovers)
{
    const std::size_t bands = crossovers.size() + 1;
    std::vector<typename StaticParameters<T>::BandWeights> rows(bands);
    T lowScale = T(0);
    T step = T(0);
    if (bands > 1)
    {
        // Scale rises linearly across the bands: crossovers {160, 11000} give 0.12, 0.33 and 0.54;
        // a single band gets 0.
        lowScale = (crossovers.front() / T(160)) * T(0.12);
        const T highScale = (crossovers.back() / T(11000)) * T(0.54);
        step = (highScale - lowScale) / T(bands - 1);
    }
    for (std::size_t k = 0; k < bands; ++k)
    {
        rows[k].scale = bands > 1 ? T(k) * step + lowScale : T(0);
        rows[k].distances.resize(bands);
        for (std::size_t j = 0; j < bands; ++j)
        {
            const std::size_t gap = k > j ? k - j : j - k;
            rows[k].distances[j] = T(BandLayout::distanceByGap[gap]);
        }
    }
    return rows;
}

template std::vector<float> merged_crossovers<float>(const parameter::Static&);
template std::vector<double> merged_crossovers<double>(const parameter::Static&);
template std::vector<StaticParameters<float>::BandWeights> band_weights<float>(const std::vector<float>&);
template std::vector<StaticParameters<double>::BandWeights> band_weights<double>(const std::vector<double>&);

} // namespace vq::orvane::v3
