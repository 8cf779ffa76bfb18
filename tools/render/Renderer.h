#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include "render/RenderOptions.h"
#include "vq/orvane/v3/Interface.h"

namespace orvane3::render {

/** Builds an engine for a static record; an empty pointer when the record is refused. */
using EngineFactory =
    std::function<std::shared_ptr<vq::orvane::v3::Interface>(const vq::orvane::v3::parameter::Static&)>;

/** Exit statuses of a render. */
enum ExitStatus : int
{
    success = 0,
    renderFailed = 1, ///< the engine failed a block, or an output could not be written
    badInput = 2,     ///< unreadable input, refused settings, bad option values
};

/**
 * Runs the engine over options.input and writes options.output (and the band
 * outputs and meter log when asked). Prints the engine line to `log` and, with
 * --bench, the CPU figure to `out`. On failure it writes a message to `log`
 * and leaves no output file behind.
 */
int render(const RenderOptions& options, const EngineFactory& makeEngine, std::ostream& out, std::ostream& log);

} // namespace orvane3::render
