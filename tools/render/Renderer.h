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
    renderFailed = 1, ///< the engine failed a block, or an output could not be written (a full disk)
    badInput = 2,     ///< unreadable or short input, refused settings or outputs, bad option values
};

/**
 * Runs the engine over options.input and writes options.output (and the band
 * outputs and meter log when asked). Prints the engine line to `log` and, with
 * --bench, the CPU figure to `out`.
 *
 * Output paths that name the input, one another, a directory or anything but
 * a regular file are refused before anything is written. Every output goes to
 * a temporary file in its own folder; all of them are moved into place
 * together once every one is complete. On failure (a message in `log`, a
 * non-zero status) and on SIGINT, SIGTERM or SIGHUP (the process then ends by
 * that signal) no output and no temporary file is left behind; a file-size
 * limit counts as a full disk. Installs its signal handling for the duration
 * of the call, on the calling thread's process.
 */
int render(const RenderOptions& options, const EngineFactory& makeEngine, std::ostream& out, std::ostream& log);

} // namespace orvane3::render
