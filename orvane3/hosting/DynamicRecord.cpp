/*
 * Builds the engine's per-block record: each table row's atomic value is read, sanitised and
 * converted into its field. Parallel mode is then cleared while any band is soloed, bypass is
 * copied, and silencing is set per band.
 */
#include "orvane3/hosting/DynamicRecord.h"

#include <algorithm>
#include <cmath>

namespace vq::jp::orvane3 {

vq::orvane::v3::parameter::Dynamic makeDynamicRecord(const ParamConfigs& table,
                                                     const std::atomic<float>* const* rawValues,
                                                     const BandFlags& soloed, bool bypass) noexcept
{
    vq::orvane::v3::parameter::Dynamic record{};
    const auto& rows = table.tableRows;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const auto raw = rawValues[i]->load(std::memory_order_relaxed);
        // NaN or infinity takes the row's default; 150 in a 0..100 range writes 100.
        const auto value = std::isfinite(raw) ? std::clamp(raw, row.range.start, row.range.end) : row.defaultValue;
        row.write(record, row.record_value(value));
    }

    const bool anySoloed = std::any_of(soloed.begin(), soloed.end(), [](bool b) { return b; });
    if (anySoloed)
        record.parallel = 0;
    record.bypass = bypass;
    for (size_t b = 0; b < soloed.size(); ++b)
    {
        // With no solo, every band is unsilenced; otherwise each unsoloed band is silenced in
        // every channel group.
        const bool silenced = anySoloed && !soloed[b];
        for (size_t group = 0; group < vq::orvane::v3::ChannelGroups::count; ++group)
            record.bands[b].channelSet(group).silenced = silenced;
    }
    return record;
}

} // namespace vq::jp::orvane3
