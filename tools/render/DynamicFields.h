#pragma once

#include <string>

#include "vq/orvane/v3/parameter/Dynamic.h"
#include "vq/orvane/v3/parameter/Static.h"

namespace orvane3::render {

/**
 * The neutral per-block record: every parameter of the plug-in at the value
 * that leaves the sound alone (parameter::RowDefinition::neutralValue; for the
 * times, their defaults): every gain, volume and trim 0 dB, ratio 1, threshold
 * 0 dB, attack 300/400 ms, release 300/400 ms, detection, link and weighting 0,
 * parallel and auto gain off; bypass and silenced off.
 */
vq::orvane::v3::parameter::Dynamic neutral_dynamic_record();

/**
 * Applies one FIELD=VALUE assignment, FIELD named after the record's own
 * fields (see usage()): the fields the plug-in's parameters feed
 * (parameter::Table), and bypass and silenced. Returns false with a message
 * for an unknown field or a value that is not a number the field can hold
 * (levels also -inf; the switches take 0 or 1). Ranges are checked by
 * setting_range_problem.
 */
bool apply_assignment(vq::orvane::v3::parameter::Dynamic& record, const std::string& assignment, std::string& error);

/**
 * Names the first field of `record`, in the record's order, outside the range
 * of the plug-in's parameter that feeds it (parameter::Table, in the record's
 * units: percentages as 0 to 1), with the value and the range; empty when
 * every field is within. Levels may also be negative infinity. Every band and
 * channel set is checked.
 */
std::string setting_range_problem(const vq::orvane::v3::parameter::Dynamic& record);

/**
 * Names the first check the engine's set_dynamic would fail on `record` for an
 * engine built from `engine`, in the order the engine checks; empty when the
 * record passes. Only enabled bands and the channel groups the topology uses
 * are checked, as the engine does.
 */
std::string dynamic_record_problem(const vq::orvane::v3::parameter::Dynamic& record,
                                   const vq::orvane::v3::parameter::Static& engine);

} // namespace orvane3::render
