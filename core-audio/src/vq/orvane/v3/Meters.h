#pragma once

#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"

#include <cstddef>
#include <limits>

namespace vq::orvane::v3 {

/**
 * The meter block an engine publishes after every engine block; the plug-in
 * copies it after each process call. Every field is a 32-bit float. Levels are
 * in dB, loudness in LUFS; negative infinity means silence or nothing measured.
 */
struct Meters
{
    struct Loudness
    {
        float peak;       ///< peak level in dB, held for 4 s
        float momentary;  ///< LUFS over the last 0.4 s
        float short_term; ///< LUFS over the last 3 s
        float integrated; ///< LUFS since the last meter reset, gated at −70 LUFS
    };

    struct Band
    {
        float peak;          ///< peak level of the band in dB, held for 4 s
        float rms;           ///< RMS level of the band over the last block, in dB
        float largest_gain;  ///< largest gain-computer factor of the block (1 = no change)
        float smallest_gain; ///< smallest gain-computer factor of the block
    };

    /** 0, 1: input channels 0 and 1; 2, 3: output channels 0 and 1. */
    Loudness loudness[4];
    /** Index ChannelGroups::count·band + group: band in user order (BandLayout), group as in ChannelGroups. */
    Band bands[BandLayout::count * ChannelGroups::count];

    /** The block at rest: every level and loudness −inf, every gain factor 1 (what a reset or no engine shows). */
    static Meters at_rest() noexcept
    {
        constexpr float silence = -std::numeric_limits<float>::infinity();
        Meters meters{};
        for (auto& loudness : meters.loudness)
            loudness = {silence, silence, silence, silence};
        for (auto& band : meters.bands)
            band = {silence, silence, 1.0f, 1.0f};
        return meters;
    }
};

static_assert(sizeof(Meters::Loudness) == 16);
static_assert(sizeof(Meters::Band) == 16);
static_assert(sizeof(Meters) == 64 + 16 * BandLayout::count * ChannelGroups::count);
static_assert(offsetof(Meters, loudness) == 0);
static_assert(offsetof(Meters, bands) == 64);

} // namespace vq::orvane::v3
