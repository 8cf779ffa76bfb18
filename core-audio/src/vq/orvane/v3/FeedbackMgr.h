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
 * plug-in, and the solo flags the band write-out reads. The engine drives it
 * once per engine block:
 *
 *   rest_meters();                              // start of the block
 *   meter_band_piece(position, piece);          // per band stage: its block's pieces before the last,
 *   meter_band(position, lastPiece);            //   the last piece (or the whole block), then
 *   set_gain_extremes(position, channel, …);    //   the gain computer's extremes per channel
 *   meter_input_and_output(gainedDelayedInput,  // loudness entries 0, 1
 *                          finalOutput);        //   and 2, 3 (or meter_input, meter_output)
 *   reset() when bypassed, else write_band_meters(…) for every enabled band.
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
    /** Level sets: 3 internal channels for each engine band position, set 3·position + channel. */
    static constexpr std::uint32_t levelSetCount = 3 * BandLayout::count;

    /** The meter block starts at rest, so a constructed engine publishes nothing before it is set up. */
    FeedbackMgr();

    /**
     * Creates the four loudness sets at `hostRate`, then the fifteen level sets
     * at `processingRate`, and resets. False, leaving the object to be
     * discarded, when a rate is refused (0 or below 3000 Hz).
     */
    bool create_meter_sets(std::uint32_t hostRate, std::uint32_t processingRate);

    /** Resets every meter set and its holds, the gain extremes to 1, and the meter block to rest. */
    void reset();

    /** Start of a block: the meter block at rest and every gain pair 1 and 1; the meters keep their state. */
    void rest_meters();

    /**
     * Input loudness: channel c updates loudness set c into loudness entry c
     * of the meter block. False for more than 2 channels or a failed meter.
     */
    bool meter_input(const AudioRange<T>& input);

    /**
     * Output loudness: channel c updates loudness set 2 + c into loudness
     * entry 2 + c. False as `meter_input`.
     */
    bool meter_output(const AudioRange<T>& output);

    /**
     * `meter_input(input)` and then `meter_output(output)` with the same
     * results, their K-weightings side by side when both have the same length.
     */
    bool meter_input_and_output(const AudioRange<T>& input, const AudioRange<T>& output);

    /**
     * Band levels of engine band `position` over its block, or over its last piece after
     * meter_band_piece took the earlier ones: channel c updates level set 3·position + c.
     * False for a position beyond the last band, more than 3 channels or a failed meter. The
     * band stage then hands over the gain extremes.
     */
    bool meter_band(std::uint32_t position, const AudioRange<T>& band);

    /**
     * A piece of the band block of engine band `position` before its last (a whole number of
     * audio::measure::LevelLanes<T>::count samples per channel): channel c is taken into level set
     * 3·position + c, whose readings change with the block's last piece (meter_band), as if the
     * whole block had come at once. False as meter_band.
     */
    bool meter_band_piece(std::uint32_t position, const AudioRange<T>& piece);

    /** The gain extremes the band stage of engine band `position` produced on internal channel `channel`. */
    void set_gain_extremes(std::uint32_t position, std::uint32_t channel, T largest, T smallest)
    {
        levelSets[3 * position + channel].set_gain_extremes(largest, smallest);
    }

    /**
     * Marks record `record` (3·band + group, as in the meter block) as
     * silenced because another band is soloed: the write-out leaves it at rest.
     */
    void set_silenced(std::uint32_t record, bool silenced) { silencedRecords[record] = silenced; }

    /**
     * Fills the records of user band `band` (BandLayout order) from the level sets
     * of engine band `position` (both below BandLayout::count), by the engine's internal
     * channel count:
     *   1 (left/right, mono):   LR record = set 0;
     *   2 (left/right, stereo): LR record = sets 0 and 1 combined;
     *   3 (centre/side):        C record = set 2, S record = sets 0 and 1 combined.
     * Combined: the larger peak, the power mean of the RMS levels, the larger
     * largest and the smaller smallest gain. A silenced record, and every
     * record not listed, is left as it is: silenced by set_silenced, or, when
     * `silenced` is given, by its entry there (3·band + group, as the flags
     * an engine block took when it began).
     */
    void write_band_meters(std::uint32_t band, std::uint32_t position, std::uint32_t internalChannels,
                           const bool* silenced = nullptr);

    /** The meter block published after every engine block. */
    const Meters& meters() const { return meterBlock; }
    /** Level set 3·position + channel (tests and tools). */
    const LevelMeterSet<T>& level_set(std::uint32_t index) const { return levelSets[index]; }
    /** Records that can be silenced: 3·band + group. */
    static constexpr std::uint32_t recordCount = BandLayout::count * ChannelGroups::count;
    /** Whether record `record` is silenced. */
    bool silenced(std::uint32_t record) const { return silencedRecords[record]; }

private:
    bool meter_loudness(std::uint32_t firstSet, const AudioRange<T>& signal);

    /** Input channels 0, 1, then output channels 0, 1; host rate. */
    LoudnessMeterSet<T> loudnessSets[4];
    /** Engine band position k and internal channel c at 3k + c; processing rate. */
    LevelMeterSet<T> levelSets[levelSetCount];
    Meters meterBlock;
    /** Records silenced because another band is soloed, index 3·band + group. */
    bool silencedRecords[BandLayout::count * ChannelGroups::count] = {};
};

} // namespace vq::orvane::v3
