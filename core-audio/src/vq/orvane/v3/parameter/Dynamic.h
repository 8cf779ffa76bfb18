#pragma once

#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"

#include <cstddef>
#include <cstdint>

namespace vq::orvane::v3::parameter {

/**
 * Everything the user can change while audio runs, filled once per host block
 * and handed to the engine's set_dynamic right before process. Levels are in
 * dB (negative infinity allowed where noted), amounts 0 to 1, times in ms.
 */
struct Dynamic
{
    /** The settings of one band for one channel group. */
    struct ChannelSet
    {
        float volumeDb;        ///< band output volume; may be negative infinity
        float attackMinMs;     ///< attack time where the attack control is 1
        float attackMaxMs;     ///< attack time where the attack control is 0
        float releaseMinMs;    ///< release time where the release control is 1
        float releaseMaxMs;    ///< release time where the release control is 0
        float ratio;           ///< must be greater than 0; below 1 expands
        float thresholdDb;     ///< must be above −144 dB
        std::uint8_t silenced; ///< non-zero: muted because another band is soloed
    };

    /** One band in user order: its three channel-group sets and the band trim. */
    struct Band
    {
        ChannelSet lr;     ///< used by left/right processing (topology 0)
        ChannelSet centre; ///< the centre channel (topology 1)
        ChannelSet side;   ///< the two side channels (topology 1)
        float trimDb;      ///< added to the band volume

        /** The set of a channel group (ChannelGroups: lr, centre, side). */
        ChannelSet& channelSet(std::size_t group) noexcept
        {
            return group == ChannelGroups::lr ? lr : group == ChannelGroups::centre ? centre : side;
        }
        const ChannelSet& channelSet(std::size_t group) const noexcept
        {
            return group == ChannelGroups::lr ? lr : group == ChannelGroups::centre ? centre : side;
        }
    };

    float inputGainDb;             ///< may be negative infinity
    float outputGainDb;            ///< may be negative infinity
    Band bands[BandLayout::count]; ///< in user order (BandLayout), enabled or not
    float detection;               ///< automatic time control amount, 0 to 1
    float channelLink;             ///< 0 to 1, the same for every band
    float weighting;               ///< 0 to 1, the same for every band
    std::uint8_t parallel;         ///< non-zero: the dry signal is mixed in
    std::uint8_t autoGain;         ///< non-zero: automatic make-up gain in every band
    std::uint8_t bypass;           ///< non-zero: the engine bypasses
};

static_assert(sizeof(Dynamic::ChannelSet) == 32);
static_assert(offsetof(Dynamic::ChannelSet, volumeDb) == 0);
static_assert(offsetof(Dynamic::ChannelSet, attackMinMs) == 4);
static_assert(offsetof(Dynamic::ChannelSet, attackMaxMs) == 8);
static_assert(offsetof(Dynamic::ChannelSet, releaseMinMs) == 12);
static_assert(offsetof(Dynamic::ChannelSet, releaseMaxMs) == 16);
static_assert(offsetof(Dynamic::ChannelSet, ratio) == 20);
static_assert(offsetof(Dynamic::ChannelSet, thresholdDb) == 24);
static_assert(offsetof(Dynamic::ChannelSet, silenced) == 28);
static_assert(ChannelGroups::count == 3, "one channel set per channel group: lr, centre, side");
static_assert(sizeof(Dynamic::Band) == 100);
static_assert(offsetof(Dynamic::Band, lr) == 0);
static_assert(offsetof(Dynamic::Band, centre) == 32);
static_assert(offsetof(Dynamic::Band, side) == 64);
static_assert(offsetof(Dynamic::Band, trimDb) == 96);
static_assert(offsetof(Dynamic, inputGainDb) == 0);
static_assert(offsetof(Dynamic, outputGainDb) == 4);
static_assert(offsetof(Dynamic, bands) == 8);
static_assert(offsetof(Dynamic, detection) == offsetof(Dynamic, bands) + sizeof(Dynamic::Band) * BandLayout::count);
static_assert(offsetof(Dynamic, channelLink) == offsetof(Dynamic, detection) + 4);
static_assert(offsetof(Dynamic, weighting) == offsetof(Dynamic, detection) + 8);
static_assert(offsetof(Dynamic, parallel) == offsetof(Dynamic, detection) + 12);
static_assert(offsetof(Dynamic, autoGain) == offsetof(Dynamic, detection) + 13);
static_assert(offsetof(Dynamic, bypass) == offsetof(Dynamic, detection) + 14);
static_assert(sizeof(Dynamic) == offsetof(Dynamic, detection) + 16);

} // namespace vq::orvane::v3::parameter
