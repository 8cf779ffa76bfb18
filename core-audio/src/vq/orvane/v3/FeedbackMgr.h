#pragma once

#include <cstdint>

#include "vq/AudioRange.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/LevelMeterSet.h"
#include "vq/orvane/v3/LoudnessMeterSet.h"
#include "vq/orvane/v3/Meters.h"

namespace vq::orvane::v3 {

/**
 * The engine's meter feedback: the meter sets, the meter block handed to the
 * plug-in, and the facts the band write-out needs. The engine core derives
 * from it and drives it once per engine block:
 *
 *   rest_meters();                          // start of the block
 *   meter_input(gainedDelayedInput);        // loudness entries 0, 1
 *   meter_band(position, bandSignal);       // per band stage; then it sets the gain extremes
 *   meter_output(finalOutput);              // loudness entries 2, 3
 *   reset() when bypassed, else write_enabled_band_meters().
 *
 * Readings accumulate from the last `reset`. Every operation but
 * `create_meter_sets` needs the sets created.
 *
 * Threads: `create_meter_sets` allocates and runs during engine set-up; every
 * other operation runs on the engine's processing thread, allocates nothing and
 * must not overlap with another call on the same object.
 */
template <typename T>
class FeedbackMgr
{
public:
    /** `meters` starts at rest, so a constructed engine publishes nothing before it is set up. */
    FeedbackMgr();

    /**
     * Creates the four loudness sets at `hostRate`, then the fifteen level sets
     * at `processingRate`, and resets. False, leaving the object to be
     * discarded, when a rate is refused (0 or below 3000 Hz).
     */
    bool create_meter_sets(std::uint32_t hostRate, std::uint32_t processingRate);

    /** Resets every meter set and its holds, the gain extremes to 1, and `meters` to rest. */
    void reset();

    /** Start of a block: `meters` at rest and every gain pair 1 and 1; the meters keep their state. */
    void rest_meters();

    /**
     * Input loudness: channel c updates loudness set c into `meters.loudness[c]`.
     * False for more than 2 channels or a failed meter.
     */
    bool meter_input(const AudioRange<T>& input);

    /**
     * Output loudness: channel c updates loudness set 2 + c into
     * `meters.loudness[2 + c]`. False as `meter_input`.
     */
    bool meter_output(const AudioRange<T>& output);

    /**
     * Band levels of engine band `position`: channel c updates level set
     * 3·position + c. False for a position beyond the last band, more than 3 channels or a
     * failed meter. The band stage then writes the sets' gain extremes.
     */
    bool meter_band(std::uint32_t position, const AudioRange<T>& band);

    /**
     * Fills the records of user band `band` (0 LF … 4 HF) from the level sets
     * of engine band `position` (both below BandLayout::count), by `topology` and
     * `internalChannels`:
     *   left/right, one channel:  LR record = set 0;
     *   left/right, two channels: LR record = sets 0 and 1 combined;
     *   centre/side (3 channels): C record = set 2, S record = sets 0 and 1 combined.
     * Combined: the larger peak, the power mean of the RMS levels, the larger
     * largest and the smaller smallest gain. A silenced record, and every
     * record not listed, is left as it is.
     */
    void write_band_meters(std::uint32_t band, std::uint32_t position);

    /**
     * `write_band_meters` for every enabled band, lowest first, its position
     * being the number of enabled bands below it.
     */
    void write_enabled_band_meters();

    /** Input channels 0, 1, then output channels 0, 1; host rate. */
    LoudnessMeterSet<T> loudnessSets[4];
    /** Engine band position k and internal channel c at 3k + c; processing rate. */
    LevelMeterSet<T> levelSets[BandLayout::count * 3];
    /** The meter block published after every engine block. */
    Meters meters;
    /** 0 left/right, 1 centre extraction (internal channels side left, side right, centre). */
    std::int32_t topology = 0;
    /** Band enables in user order. */
    bool bandEnabled[BandLayout::count] = {};
    /** Records silenced because another band is soloed, index 3·band + group. */
    bool silenced[BandLayout::count * ChannelGroups::count] = {};
    /** Channels the engine processes: 1 or 2 left/right, 3 centre/side. */
    std::uint32_t internalChannels = 0;

private:
    bool meter_loudness(std::uint32_t firstSet, const AudioRange<T>& signal);
};

} // namespace vq::orvane::v3
