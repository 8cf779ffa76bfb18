#pragma once

#include <string>

#include "vq/orvane/v3/parameter/Dynamic.h"
#include "vq/orvane/v3/parameter/Static.h"

namespace orvane3::render {

/**
 * The neutral per-block record: every gain, volume and trim 0 dB, ratio 1,
 * threshold 0 dB, attack 300/400 ms, release 300/400 ms, detection, link and
 * weighting 0, parallel, auto gain, bypass and silenced off.
 */
vq::orvane::v3::parameter::Dynamic neutral_dynamic_record();

/**
 * Applies one FIELD=VALUE assignment, FIELD named after the record's own
 * fields (see usage()). Returns false with a message for an unknown field or
 * a value that is not a number the field can hold (the switches take 0 or 1).
 * Ranges are checked by setting_range_problem.
 */
bool apply_assignment(vq::orvane::v3::parameter::Dynamic& record, const std::string& assignment, std::string& error);

/**
 * Names the first field of `record` outside the range the plug-in's parameter
 * of that field has, with the value and the range; empty when every field is
 * within. Levels (inputGainDb, outputGainDb, volumeDb): -100 to 12 dB or
 * negative infinity; trimDb: -50 to 50; ratio: 0.8 to 20; thresholdDb: -60 to
 * 0; attack times: 0 to 800 ms; release times: 5 to 3000 ms; detection,
 * channelLink, weighting: 0 to 1. Every band and channel set is checked.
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
