#pragma once

#include "vq/orvane/v3/Interface.h"
#include "vq/orvane/v3/parameter/Static.h"

#include <cstdint>
#include <memory>

namespace vq::orvane::v3 {

/**
 * The engine factory: builds an engine for a static record on the calling
 * thread (never the audio thread: a set-up may design filters). Quality 0 and
 * 1 give a single-precision engine, quality 2 a double-precision one. Returns
 * an empty pointer for any other quality or a record the set-up refuses.
 * Several threads may build at once.
 *
 * `maximumBlockSize` is the longest block, in host samples, the host will
 * hand to one process call (a plug-in passes the host's maximum block size;
 * 0 stands for not known and counts as the engine's longest chunk, 2048, as
 * does anything longer). The engine sizes its buffers and plans its band
 * split for calls up to this length: the shorter it is, the less memory an
 * engine holds, and host blocks much shorter than the one given cost more
 * per sample than they need to. A longer call still works and allocates
 * nothing: it is cut into chunks of this length, each an engine block of its
 * own, so a control changed before it glides over its first chunk rather
 * than over the whole call. For calls no longer than promised the output does
 * not depend on it beyond rounding. In centre/side mode, whose engine blocks
 * have a fixed length and run in pieces of a fixed grid, the output of an
 * engine does not depend on how the calls are cut at all, and not on what
 * the engine was set up for when the pieces are the same (from 32 host
 * samples at 44.1/48 kHz, times the rate's multiple, up to the extraction's
 * block: a power of two as near this length as it gets).
 *
 * `glideMs` is how long a per-block control (input and output gain, band
 * volume and trim, threshold, ratio, channel link, band weighting, the
 * parallel mix and the bypass cross-fade) takes to glide to a new value. At
 * 0, the default, each glides over the engine block that brings it, as
 * always: over a whole call of up to `maximumBlockSize` samples, which for
 * short blocks is short enough to click. Above 0 each glides in a straight
 * line to its new value over that many milliseconds (rounded to host samples,
 * at least one), whatever the lengths of the blocks, and holds it exactly
 * from then on; the automatic make-up gain follows the threshold and ratio
 * block by block. The meters follow every engine block as before.
 */
struct Constructor
{
    /** What a caller that does not know the host's block size gets. */
    static constexpr std::uint32_t defaultMaximumBlockSize = 512;
    /** The longest call an engine processes as one block (Interface::longestBlock). */
    static constexpr std::uint32_t longestBlock = Interface::longestBlock;

    std::shared_ptr<Interface> operator()(const parameter::Static& record,
                                          std::uint32_t maximumBlockSize = defaultMaximumBlockSize,
                                          float glideMs = 0.0f) const;
};

} // namespace vq::orvane::v3
