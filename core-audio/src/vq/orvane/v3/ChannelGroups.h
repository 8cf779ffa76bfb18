#pragma once

#include <cstddef>
#include <iterator>

namespace vq::orvane::v3 {

/**
 * The channel groups that have their own band settings: left/right (LR), and
 * in centre/side processing the centre (C) and the side (S). The per-block
 * record holds one channel set per group and band (`Dynamic::Band`), the meter
 * block one record per band and group at group + count · band.
 *
 * Threads: constants; any thread.
 */
struct ChannelGroups
{
    enum Group : std::size_t
    {
        lr,
        centre,
        side
    };

    /** The start of the band parameters' identifiers: "LR " + "LF" + " Volume". */
    static constexpr const char* prefixes[] = {"LR ", "C ", "S "};
    /** The per-block record's member names, which the renderer's fields and meter columns use. */
    static constexpr const char* fieldNames[] = {"lr", "centre", "side"};
    static constexpr std::size_t count = std::size(prefixes);
};

static_assert(std::size(ChannelGroups::fieldNames) == ChannelGroups::count);

} // namespace vq::orvane::v3
