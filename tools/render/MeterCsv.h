#pragma once

#include <ostream>

#include "vq/orvane/v3/Meters.h"

namespace orvane3::render {

/**
 * The meter log: a header naming every value of the meter block
 * (in0.peak … out1.integrated, LF.lr.peak … HF.side.smallest_gain), then one
 * row per host block: the time in seconds at the block's end and the values.
 * Negative infinity is written as -inf.
 */
void write_meter_header(std::ostream& out);
void write_meter_row(std::ostream& out, double seconds, const vq::orvane::v3::Meters& meters);

} // namespace orvane3::render
