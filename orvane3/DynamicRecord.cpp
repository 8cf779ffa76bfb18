/*
 * Builds the per-block Dynamic record for the engine from the host parameters' raw atomic values
 * and the band solo flags. A local reader looks up each table row, replaces a non-finite value
 * with the row's default and clamps any other value into the row's range. It then shapes the value
 * as a level, a percentage fraction or a toggle. makeDynamicRecord fills the global fields first,
 * then every channel set of every band, marking a band silenced when another band is soloed.
 */
#include "orvane3/DynamicRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vq::jp::orvane3 {
namespace {

class RowReader
{
public:
    RowReader(const ParamConfigs& t, const std::atomic<float>* const* v) : table(t), values(v) {}

    float value(int index) const noexcept
    {
        const auto& row = *table.params[static_cast<size_t>(index)];
        const auto raw = values[index]->load(std::memory_order_relaxed);
        if (!std::isfinite(raw))
            return row.defaultValue;
        return std::clamp(raw, row.range.start, row.range.end);
    }

    float level(int index) const noexcept
    {
        const auto dB = value(index);
        // At or below -100 dB the level reaches the record as negative infinity; for example, -100
        // gives -inf and -99.9 stays as it is.
        return dB <= -100.0f ? -std::numeric_limits<float>::infinity() : dB;
    }

    // Percent parameters become fractions: 50 gives 0.5.
    float fraction(int index) const noexcept { return value(index) / 100.0f; }

    // Toggles are stored as floats; 0.5 and above counts as on.
    bool toggle(int index) const noexcept { return value(index) >= 0.5f; }

private:
    const ParamConfigs& table;
    const std::atomic<float>* const* values;
};

} // namespace

vq::orvane::v3::parameter::Dynamic makeDynamicRecord(const ParamConfigs& table,
                                                     const std::atomic<float>* const* rawValues,
                                                     const BandFlags& soloed, bool bypass) noexcept
{
    const RowReader read(table, rawValues);
    vq::orvane::v3::parameter::Dynamic record{};
    using P = ParamConfigs;
    record.inputGainDb = read.level(P::inputGainIndex);
    record.outputGainDb = read.level(P::outputGainIndex);
    record.detection = read.fraction(P::detectionIndex);
    record.channelLink = read.fraction(P::channelLinkIndex);
    record.weighting = read.fraction(P::weightingIndex);

    const bool anySoloed = std::any_of(soloed.begin(), soloed.end(), [](bool b) { return b; });
    // Parallel mode is forced off while any band is soloed.
    record.parallel = !anySoloed && read.toggle(P::parallelModeIndex);
    record.autoGain = read.toggle(P::autoGainIndex);
    record.bypass = bypass;

    const auto trim = read.value(P::globalBandTrimIndex);
    for (int b = 0; b < ParamConfigs::numBands; ++b)
    {
        auto& band = record.bands[b];
        // With no band soloed, nothing is silenced; with only band 0 soloed, every set of bands 1
        // and up is marked silenced.
        const bool silenced = anySoloed && !soloed[static_cast<size_t>(b)];
        // The set index s picks lr, centre or side in this order, and the same s selects the table
        // rows through bandRowIndex.
        vq::orvane::v3::parameter::Dynamic::ChannelSet* sets[] = {&band.lr, &band.centre, &band.side};
        for (int s = 0; s < ParamConfigs::numSets; ++s)
        {
            auto row = [s, b](P::BandRow r) { return P::bandRowIndex(s, b, r); };
            auto& set = *sets[s];
            set.volumeDb = read.level(row(P::volumeRow));
            set.attackMinMs = read.value(row(P::attackMinRow));
            set.attackMaxMs = read.value(row(P::attackMaxRow));
            set.releaseMinMs = read.value(row(P::releaseMinRow));
            set.releaseMaxMs = read.value(row(P::releaseMaxRow));
            set.ratio = read.value(row(P::ratioRow));
            set.thresholdDb = read.value(row(P::thresholdRow));
            set.silenced = silenced;
        }
        // The one global trim is copied into every band.
        band.trimDb = trim;
    }
    return record;
}

} // namespace vq::jp::orvane3
