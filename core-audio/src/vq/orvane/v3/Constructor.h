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
 * 0 stands for not known and plans for the engine's longest chunk, 2048).
 * Any length still works; the engine plans its band split for calls up to
 * this length, so host blocks much shorter than the one given cost more per
 * sample than they need to. The output does not depend on it beyond rounding
 * (in centre/side mode, whose engine blocks have a fixed length, not at all).
 */
struct Constructor
{
    /** What a caller that does not know the host's block size gets. */
    static constexpr std::uint32_t defaultMaximumBlockSize = 512;

    std::shared_ptr<Interface> operator()(const parameter::Static& record,
                                          std::uint32_t maximumBlockSize = defaultMaximumBlockSize) const;
};

} // namespace vq::orvane::v3
