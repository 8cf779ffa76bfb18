#pragma once

#include "orvane3/state/ParamConfigs.h"
#include "orvane3/state/StateProperty.h"
#include "vq/orvane/v3/parameter/Dynamic.h"

#include <atomic>

namespace vq::jp::orvane3 {

/**
 * The engine's per-block record from the host parameters' raw values (indexed
 * by table row) and the solo state. Every row of the parameter table writes
 * its record field in the row's conversion: levels at or below the fader's
 * bottom (-100 dB) become -inf, percentages become 0..1, switches 0 or 1,
 * "Global Band Trim" goes to every band. Parallel mode is off while any band
 * is soloed, and every band that is not soloed while another is, is silenced
 * in all three channel sets. A value that is no finite number (a host may send
 * anything) counts as the row's default, and every value is held inside its
 * row's range, so the engine never refuses the record.
 *
 * Threads: any; allocates nothing (the audio thread calls it every block).
 */
vq::orvane::v3::parameter::Dynamic makeDynamicRecord(const ParamConfigs& table,
                                                     const std::atomic<float>* const* rawValues,
                                                     const BandFlags& soloed, bool bypass) noexcept;

} // namespace vq::jp::orvane3
