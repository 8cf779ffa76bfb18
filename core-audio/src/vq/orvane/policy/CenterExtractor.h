#pragma once

#include <cstdint>

namespace vq::orvane::policy {

/**
 * The engine's centre-extraction switch: with `enabled` two external channels
 * become three internal ones (side left, side right, centre). Output filters
 * read `enabled` to fold three channels back into two.
 */
template <typename T>
struct CenterExtractor
{
    /** Centre extraction on (topology 1); set by the owner before set-up. */
    bool enabled = false;
    /** Centre block length W when enabled, else 0; part of the latency. */
    std::uint32_t blockLength = 0;
    /** External channel count. */
    std::uint32_t channels = 0;
};

} // namespace vq::orvane::policy
