#pragma once

#include "vq/AudioRange.h"
#include "vq/filter/crossover/FilterView.h"
#include "vq/orvane/BlockRamp.h"
#include "vq/orvane/DetectorChannel.h"
#include "vq/orvane/EnvelopeFollowers.h"
#include "vq/orvane/GainCurve.h"
#include "vq/orvane/Glide.h"
#include "vq/orvane/OutputFilter.h"
#include "vq/orvane/RampedRows.h"
#include "vq/orvane/StaticParameters.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace vq::orvane {

/**
 * The engine buffers one band stage reads and writes over one engine block, all at the processing
 * rate; the band stage runs the block in pieces of at most BandState::pieceLength samples. The
 * band signals span the whole block; the controls, the processed band and the band total hold the
 * current piece only.
 */
template <typename T>
struct BandBlock
{
    /** Every band's signal: band b, channel c at (b × channels + c) × length. */
    const T* bandSignals = nullptr;
    /** The piece's attack and release controls (0..1), channel c at c × the piece's length. */
    const T* attackControls = nullptr;
    const T* releaseControls = nullptr;
    /** Receives the piece's processed band (after the band volume): channel c at c × pieceStride. */
    T* work = nullptr;
    /** The piece's band total, channel c at c × pieceStride: every band stage adds its processed band into it. */
    T* total = nullptr;
    /** 0, 1, 2, … as T, at least `length` entries: sample positions for the block ramps. */
    const T* sampleIndex = nullptr;
    /** Processing-rate samples per channel. */
    std::size_t length = 0;
    /** Distance between the channels of `work` and `total`: at least the longest piece. */
    std::size_t pieceStride = 0;

    /** The first `count` samples of `work`'s first `channels` channels: the processed piece. */
    AudioRange<T, 16> work_piece(std::uint32_t channels, std::size_t count) const
    {
        return sub_range(make_range(work, channels, pieceStride), 0, count);
    }
    /** The first `count` samples of `total`'s first `channels` channels: the piece's band total. */
    AudioRange<T, 16> total_piece(std::uint32_t channels, std::size_t count) const
    {
        return sub_range(make_range(total, channels, pieceStride), 0, count);
    }
};

/**
 * One band of the engine: its detectors, control ramps and output filter,
 * and the band stage that compresses (or expands) the band (the band split
 * that feeds it is the engine's). The engine holds one per band, lowest band
 * first.
 *
 * The band stage: detector = band signal + the other bands scaled by the
 * band weighting + the channel mean by the channel link; an envelope with
 * program-dependent attack and release (each time covers 99 % of a step);
 * gain = (envelope / threshold)^(1/ratio − 1) above the threshold, 1 at or
 * below; optional make-up gain; band output before the band volume.
 *
 * The band stage runs an engine block in pieces of at most pieceLength
 * samples, so the scratch rows (detector, link sum, envelopes, coefficients)
 * hold one piece whatever the block length; every block ramp still glides
 * over the whole block (each sample takes its value at its position in the
 * block), so the pieces give the same bits as one pass over the block. The
 * settings a block uses are taken when it begins (begin_block): set_dynamic
 * may write new ones while the pieces of a block run (in centre mode they
 * run over several calls); they take effect with the next block.
 *
 * Every control glides from its previous to its current value over one
 * engine block, or, with a glide length set up (in host samples), over that
 * many host samples whatever the blocks' lengths (Glide.h); the make-up gain
 * then glides with the threshold and the ratio, block by block.
 *
 * Threads: `setup` allocates and runs on the thread that builds the engine;
 * every other method runs on the engine's processing thread (the audio
 * thread), one at a time, and allocates nothing.
 */
template <typename T>
class BandState
{
public:
    using BandWeights = typename StaticParameters<T>::BandWeights;

    /**
     * Longest piece of an engine block the band stage takes at a time, in processing-rate samples:
     * a whole multiple of every oversampling factor (the output filter keeps every factor-th sample
     * from the start of each piece) and of the band meters' lanes.
     */
    static constexpr std::size_t pieceLength = 512;

    /** One internal channel's dynamics settings from the per-block record, in linear units. */
    struct ChannelSettings
    {
        T ratio = T(1);
        /** Linear amplitude. */
        T threshold = T(1);
        T attackMinMs = T(300);
        T attackMaxMs = T(400);
        T releaseMinMs = T(300);
        T releaseMaxMs = T(400);
    };

    /**
     * Band `bandIndex` of the engine's `bandWeights.size()` bands (the rows
     * are kept by reference; the engine owns them), on `channels` internal
     * channels at `processingRate`, for engine blocks of up to `maxLength`
     * processing-rate samples (its scratch holds one piece of at most
     * pieceLength of them). The band output goes through an
     * output filter like the engine's own: folded from three channels to two
     * when `fold`, onto `outputChannels` channels, decimated by `factor`
     * with `oversamplingFilter`. `glideSamples` above 0 makes every control
     * glide over that many host samples (0: over each block). Starts settled
     * and silent. False when the output filter refuses its set-up. Allocates.
     */
    bool setup(std::uint32_t bandIndex, const std::vector<BandWeights>& bandWeights, std::uint32_t channels,
               std::uint32_t processingRate, bool fold, std::uint32_t outputChannels, std::uint32_t factor,
               const filter::crossover::FilterView<T>& oversamplingFilter, std::size_t maxLength,
               std::uint64_t glideSamples = 0);

    /**
     * Settles the band as a freshly set-up one: envelopes at 0, gain
     * extremes at 1, and every ramp but the weighting's at its current value
     * (the weighting glides in over the next block); clears the output
     * filter's history.
     */
    void reset();

    /** Writers of set_dynamic: current halves of the ramps and plain values, used from the next block on. */
    void set_link(T amount) { link.cur = amount; }
    void set_auto_gain(bool on) { autoGain = on; }
    /**
     * Channel `channel`'s attack and release times, then its inverse ratio
     * and threshold. False, with the times written and the ratio and
     * threshold left as they were, when the ratio or the threshold is not
     * above 0 (NaN included).
     */
    bool set_channel(std::uint32_t channel, const ChannelSettings& settings);
    void set_weighting(T amount) { weighting.cur = amount; }
    /** Linear band volume (volume and trim, 0 when silenced) of internal channel `channel`. */
    void set_volume(std::uint32_t channel, T volume) { volumes[channel].cur = volume; }

    /**
     * Takes the settings of the next engine block, of `hostSamples` host samples (its length
     * at the processing rate is hostSamples × factor): the ramps of every control over it.
     */
    void begin_block(std::size_t hostSamples);

    /**
     * The band stage runs an engine block piece after piece (after begin_block), each piece in
     * three steps, so the engine can run every band's envelope followers in
     * one pass (follow_envelopes): prepare, then the followers over every
     * envelope_row, then finish; after the last piece, end_block. A piece is
     * the `count` samples from `offset` on of `block` (`block.length` at most
     * the set-up's `maxLength`), 0 < count ≤ pieceLength, a whole multiple of
     * the oversampling factor, the pieces in order and without gaps.
     *
     * prepare builds the detector of this band of the piece and the attack and
     * release coefficients of every channel. `earlier` holds the `earlierCount`
     * bands that prepared the same piece before this one (the engine's lower
     * bands): a channel whose attack (or release) times equal those of the
     * same channel of one of them uses that band's coefficients, which are the
     * same values, instead of computing them again.
     */
    void prepare(const BandBlock<T>& block, std::size_t offset, std::size_t count, const BandState* earlier,
                 std::size_t earlierCount);

    /** Channel `channel`'s envelope follower over the piece prepare took: its buffers and state. */
    EnvelopeRow<T> envelope_row(std::uint32_t channel);

    /**
     * After the followers: runs the gain function over the piece prepare
     * took, applies the gain, writes the band output into `output` (an empty
     * range: nothing is computed and the output filter only takes in the
     * band's history), applies the band volume and adds the result into
     * `block.total`; the processed band is left in `block.work`. `output`
     * has the output channels and `count / factor` samples: the piece's share
     * of the band output.
     */
    void finish(const BandBlock<T>& block, std::size_t offset, std::size_t count, const AudioRange<T, 16>& output);

    /**
     * After the block's last piece: the weighting, link, threshold and ratio
     * ramps advance (previous := the value the block ended at: the current
     * one it began with, or where its glide got to) and the level probe takes
     * the block. The volume ramps advance with the engine block
     * (advance_volumes).
     */
    void end_block();

    /** End of the engine block: every volume ramp's previous value := the value the block ended at. */
    void advance_volumes();

    /** Hands channel `channel`'s gain extremes since the last hand-over to the meters, and starts them again at 1. */
    void take_gain_extremes(std::uint32_t channel, T& largest, T& smallest);

    /**
     * Starts measuring, channel by channel, the mean magnitude of the detector signal (what the
     * envelope follows) over the blocks from the next one on.
     */
    void start_level_probe();
    /** Ends the measurement; probed_level keeps its result. */
    void stop_level_probe() { probing = false; }
    /** The mean magnitude measured since start_level_probe; 0 before a block was measured. */
    double probed_level(std::uint32_t channel) const;
    /**
     * Takes over the envelope of `sourceChannel` of `source` (a band of the engine this one
     * replaces) for `channel`, scaled by this channel's probed level over the source channel's
     * when both probes measured signal, so a band that now covers a wider or narrower range starts
     * where its own detector level puts it. Allocates nothing.
     */
    template <typename S>
    void carry_envelope(std::uint32_t channel, const BandState<S>& source, std::uint32_t sourceChannel);

    /** Read-only views of the band's state (tests and tools). */
    std::uint32_t channels() const { return static_cast<std::uint32_t>(detectors.size()); }
    const BlockRamp<T>& link_ramp() const { return link; }
    const BlockRamp<T>& weighting_ramp() const { return weighting; }
    bool auto_gain() const { return autoGain; }
    const std::vector<DetectorChannel<T>>& detector_channels() const { return detectors; }
    const std::vector<BlockRamp<T>>& volume_ramps() const { return volumes; }
    /** The detector input of the last piece, channel c at c × its length (before the envelope). */
    const std::vector<T>& detector_signal() const { return detectorSignal; }

private:
    /** What a block takes of a channel's settings when it begins, and the values it ends at. */
    struct ChannelBlock
    {
        GainCurveRamp<T> threshold;
        GainCurveRamp<T> inverseRatio;
        SampleRamp<T> volume;
        /** Automatic make-up gain (1 without); moves only while a glide moves the threshold or ratio. */
        SampleRamp<T> makeup;
        T attackMinMs = T(0);
        T attackMaxMs = T(0);
        T releaseMinMs = T(0);
        T releaseMaxMs = T(0);
        T thresholdEnd = T(0);
        T inverseRatioEnd = T(0);
        T volumeEnd = T(0);
    };
    /** The glides of a channel's controls (with a glide length only). */
    struct ChannelGlides
    {
        Glide<T> threshold;
        Glide<T> inverseRatio;
        Glide<T> volume;
    };

    /**
     * Every band's weight in this band's detector at the weighting `amount` (pow(amount, distance ×
     * 0.05) × scale), one per band, kept for the last two amounts asked for.
     */
    const T* weights_at(T amount);
    /** The automatic make-up gain of channel `channel` at a threshold and inverse ratio, kept for the last ones. */
    T makeup_at(std::uint32_t channel, T threshold, T inverseRatio);
    /** Every control's previous value has the bits of its current one: nothing glides. */
    bool settled() const;
    /** begin_block over one block of `length` processing-rate samples, each control over the block. */
    void begin_block_ramps(std::size_t length);
    /** begin_block with a glide length: each control along its glide. */
    void begin_block_glides(std::size_t hostSamples, std::size_t length);
    void weight_detector(const BandBlock<T>& block, std::size_t offset, std::size_t count);
    void link_detector(const BandBlock<T>& block, std::size_t offset, std::size_t count);
    /** The attack and release coefficient rows of every channel: computed, or another band's equal ones. */
    void compute_coefficients(const BandBlock<T>& block, std::size_t count, const BandState* earlier,
                              std::size_t earlierCount);
    /** Adds this piece's detector magnitudes to the block's sums of the level probe. */
    void probe_levels(std::size_t count);
    void gain_function(const BandBlock<T>& block, std::size_t offset, std::size_t count, std::uint32_t channel);
    /** Band volume, then the sum into the band total, over the piece of `block.work`. */
    void apply_volumes(const BandBlock<T>& block, std::size_t offset, std::size_t count);

    /** Clamp of the gain computer's output; nothing changes it. */
    static constexpr T gainFloor = T(0);
    static constexpr T gainCeiling = std::numeric_limits<T>::infinity();

    /** This band's position among the engine's bands, 0 = lowest. */
    std::uint32_t bandIndex = 0;
    /** The engine's band-weighting rows, one per band; null until set-up. */
    const std::vector<BandWeights>* bandWeights = nullptr;

    /** Per-block settings: channel link and band weighting amounts 0..1, automatic make-up gain. */
    BlockRamp<T> link;
    BlockRamp<T> weighting;
    bool autoGain = false;
    /** Oversampling factor: processing-rate samples per host sample. */
    std::uint32_t factor = 1;
    /** Host samples a control glides over (0: over each block). */
    std::uint64_t glideLength = 0;

    /** The current block's settings, taken by begin_block. */
    std::vector<ChannelBlock> channelBlocks;
    /** The channel link's share of the channel sum and the part of the own channel kept; `linked`: any link. */
    SampleRamp<T> linkShare;
    SampleRamp<T> linkKeep;
    bool linked = false;
    T linkEnd = T(0);
    T weightingEnd = T(0);
    /**
     * The ramps of the current block were formed with every control settled (flat), for a block of
     * `flatLength` samples and the make-up switch `flatAutoGain`: begin_block_ramps keeps them while
     * that holds and the values stay.
     */
    bool flatRamps = false;
    std::size_t flatLength = 0;
    bool flatAutoGain = false;
    /** What weights_at and makeup_at keep: the powers and make-up gains are the same for the same settings. */
    struct WeightsCache
    {
        bool valid = false;
        T amount = T(0);
        std::vector<T> weights;
    };
    struct MakeupCache
    {
        bool valid = false;
        T threshold = T(0);
        T inverseRatio = T(0);
        T gain = T(1);
    };
    WeightsCache weightsCache[2];
    unsigned nextWeightsEntry = 0;
    std::vector<MakeupCache> makeupCache;
    /** The glides (with a glide length only). */
    Glide<T> linkGlide;
    Glide<T> weightingGlide;
    std::vector<ChannelGlides> channelGlides;
    /** Linear band volume per internal channel (volume and trim, 0 when silenced). */
    std::vector<BlockRamp<T>> volumes;
    /** Dynamics settings and state, one per internal channel. */
    std::vector<DetectorChannel<T>> detectors;

    /**
     * Scratch of one piece, channel after channel at the piece's length, sized at set-up for the
     * longest piece: detector input, envelopes, coefficients.
     */
    std::vector<T> detectorSignal;
    std::vector<T> envelopes;
    std::vector<T> attackCoefficients;
    std::vector<T> releaseCoefficients;
    /**
     * The other bands that add to this band's detector over the current block (not those weighted
     * by 0 all through it), in band order, and the ramp of each one's weight.
     */
    std::vector<std::uint32_t> weightedBands;
    std::vector<SampleRamp<T>> weightRamps;
    std::size_t weightedCount = 0;
    /** The rows of the weighted bands for one channel of the piece. */
    std::vector<const T*> weightedRows;

    /** Per channel, the coefficient rows of the prepared piece: in the two buffers above or another band's. */
    std::vector<const T*> attackRows;
    std::vector<const T*> releaseRows;
    /** Samples per channel of the prepared piece. */
    std::size_t detectorLength = 0;

    /**
     * The level probe: Σ |detector| per channel over the blocks since start_level_probe and the
     * samples they cover; the sums of the current block's pieces so far, added in at its end.
     */
    std::vector<double> probeSums;
    std::vector<double> probeBlockSums;
    std::size_t probeSamples = 0;
    std::size_t probeBlockSamples = 0;
    bool probing = false;

    /** Brings the band output back to the host rate and the external channels. */
    OutputFilter<T> outputFilter;
};

} // namespace vq::orvane
