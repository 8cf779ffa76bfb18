#pragma once

#include "vq/AudioRange.h"
#include "vq/fftconvolver/FilterBankConvolver.h"
#include "vq/orvane/AutoControl.h"
#include "vq/orvane/BandState.h"
#include "vq/orvane/BlockRamp.h"
#include "vq/orvane/CentreExtraction.h"
#include "vq/orvane/DelayLine.h"
#include "vq/orvane/Glide.h"
#include "vq/orvane/OutputFilter.h"
#include "vq/orvane/StaticParameters.h"
#include "vq/orvane/policy/PingPongBuffer.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/FeedbackMgr.h"
#include "vq/orvane/v3/Interface.h"
#include "vq/orvane/v3/Meters.h"
#include "vq/orvane/v3/parameter/Dynamic.h"
#include "vq/orvane/v3/parameter/Static.h"
#include "vq/profile/Session.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vq::orvane::v3 {

/**
 * The multiband dynamics engine behind Interface, in sample type T (float for
 * qualities 0 and 1, double for quality 2). One object holds all of an
 * engine's state; its parts (delay lines, centre extraction, ping-pong
 * buffer, auto controls, band split, band states, output filter, meter
 * feedback) are members with state of their own. Built only by Constructor,
 * which hands out engines whose set-up succeeded.
 *
 * A host block is cut into chunks of at most chunk_length() samples, the
 * longest host block the engine was set up for but no more than maxChunk (in
 * centre mode regrouped into blocks of the centre extraction's length W by
 * the ping-pong buffer), and every chunk runs one engine block (in
 * Processor.cpp, the stages in order):
 *   begin_block: the settings of the block (ramps of every control);
 *   take_block, over the whole block: dry copy (delayed, before the input
 *   gain) → input gain → metered copy (delayed) → centre extraction's
 *   analysis (centre mode), its synthesis into three internal channels
 *   following before the block's first stretch;
 *   run_range, over a stretch of the block: alignment delay → zero-stuffing
 *   by the oversampling factor (in place of the lowest band) → band split
 *   (in place) → automatic time control, band stages (dynamics, band
 *   outputs, band volumes, sum, band meters) and down-mix of the sum to the
 *   host rate, in pieces of at most BandState::pieceLength processing-rate
 *   samples, so their scratch does not grow with the block → parallel mix →
 *   output gain → bypass cross-fade → output meters;
 *   end_block: block ramps advance → band meters → the meter block is
 *   published.
 * In left/right mode run_range takes the whole block at once. In centre mode
 * a block is taken when the regrouping completes it, and run_range takes it
 * in stretches of piece_length() samples (a fixed grid of the block), each
 * in the call that plays out its first sample: so the work of a W-sample
 * block is spread over the calls that play it out rather than done in the
 * call that completes it, without a sample of delay more, and the output
 * does not depend on how the calls are cut. Only the centre extraction's
 * frame transforms cannot be spread: they need the whole block and their
 * result is due at once; its analysis runs in the call that completes a
 * block, its synthesis in the call that plays the first stretch. The
 * settings a block uses are those in effect when it begins.
 * Every control glides over one engine block from its previous to its
 * current value: over a whole call of at most chunk_length() samples, over
 * the first chunk of a longer one. With a glide length set up (Constructor's
 * glide), every control glides to each new value over that many host samples
 * instead, whatever the blocks' lengths (Glide.h). Every part and buffer is
 * sized for the longest engine block (max_block()) or for one piece of it,
 * so an engine set up for short host blocks holds less memory.
 *
 * Host samples enter bounded: a non-finite sample as 0, a finite one beyond
 * ±inputLimit as ±inputLimit.
 *
 * Threads: set up on the building thread; then set_dynamic, process, reset,
 * reset_meters and meters run on one thread at a time (normally the audio
 * thread) and allocate, lock and wait for nothing. latency,
 * static_parameters and the read-only views read values fixed at set-up, or
 * state that only the processing thread writes. The engine holds pointers
 * into itself and is never copied or moved.
 */
template <typename T>
class Processor final : public Interface
{
public:
    using Range = AudioRange<T, 16>;
    using BandWeights = typename StaticParameters<T>::BandWeights;

    /**
     * Largest magnitude a host sample enters the engine with: 2^20, about
     * +120 dBFS, far above any real signal. Bounding the input keeps every
     * product and sum of squares finite in single precision for all settings
     * the plug-in's parameters allow (measured: the float engine overflows
     * from about 1e11 at the extremes of those ranges).
     */
    static constexpr float inputLimit = 1048576.0f;
    /** Longest chunk there is: engines set up for longer host blocks, or for unknown ones, cut calls into these. */
    static constexpr std::uint32_t maxChunk = Interface::longestBlock;

    /** Longest glide taken, in milliseconds; a longer one is cut to it. */
    static constexpr double longestGlideMs = 60000.0;
    /** Shortest stretch of a centre-mode block run at a time, in host samples at 44.1/48 kHz (times the rate's
     * multiple). */
    static constexpr std::uint32_t shortestCentrePiece = 32;

    /** The global per-block controls: block ramps and the detection amount, written by set_dynamic. */
    struct Controls
    {
        /** Detection amount 0..1 of the automatic time control. */
        T detection = T(0);
        BlockRamp<bool> parallel;
        BlockRamp<bool> bypass;
        /** Linear input and output gains. */
        BlockRamp<T> inputGain;
        BlockRamp<T> outputGain;
    };

    Processor();
    ~Processor() override;
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    /**
     * Sets the engine up for `record`: checks the record, picks the
     * oversampling factor, merges the crossovers of disabled bands, takes the
     * band-filter bank from the process-wide cache (designing it on a miss),
     * computes the band weights, cuts host blocks into chunks of
     * `maximumBlockSize` samples (0: not known, maxChunk; never more than
     * maxChunk), sizes every part and buffer for the longest engine block
     * (max_block()), plans the band split for it, and leaves the engine as
     * reset leaves it. `glideMs` above 0 makes every control glide to each
     * new value over that many milliseconds (rounded to host samples, at
     * least one) whatever the block lengths; 0 glides over each engine block.
     * False when the record is refused; the engine must then be discarded.
     * Called once, by Constructor, off the audio thread.
     */
    bool initialize(const parameter::Static& record, std::uint32_t maximumBlockSize, float glideMs = 0.0f);

    std::int32_t latency() const override;
    const parameter::Static& static_parameters() const override;
    std::int32_t fill_length() const override;
    void start_level_probe() override;
    void carry_dynamics_from(const Interface& previous) override;
    bool set_dynamic(const parameter::Dynamic& record) override;
    void reset() override;
    bool process(float* const* io, float* const* bandOutputs, std::uint32_t numSamples) override;
    void reset_meters() override;
    const Meters& meters() const override;

    // Read-only views of the engine's state, for tests, benchmarks and tools; the product needs none
    // of them. The block buffers hold the last engine block of M processing-rate samples
    // (M = oversampling() × its host samples), channel after channel. Same thread rules as process.

    /** What set-up derived from the record: rates, band filters and weights, the oversampling low-pass. */
    const StaticParameters<T>& parameters() const { return setup; }
    /** Oversampling factor m = processing rate / host rate. */
    std::uint32_t oversampling() const { return setup.processingRate / setup.rate; }
    /** External channels: those of the host audio (the record's channel count). */
    std::uint32_t channels() const { return static_cast<std::uint32_t>(staticRecord.channels); }
    /** Internal channels: 3 in centre mode (side left, side right, centre), else the external ones. */
    std::uint32_t internal_channels() const { return centre_mode() ? 3u : channels(); }
    /** Longest chunk of a host block: the longest host block set up for, at most maxChunk. */
    std::uint32_t chunk_length() const { return chunkLength; }
    /** Longest engine block in host samples: the centre extraction's block in centre mode, else chunk_length(). */
    std::uint32_t max_block() const { return centre_mode() ? centreExtraction.block_length() : chunkLength; }
    /**
     * Centre mode: host samples of a block run at a time (a power of two from shortestCentrePiece
     * times the rate's multiple up to W, as near the longest host block as it gets); else max_block().
     */
    std::uint32_t piece_length() const { return pieceLength; }
    /** Host samples a control glides over to a new value (0: over each engine block). */
    std::uint64_t glide_length() const { return glideLength; }
    /** One per engine band, lowest first. */
    const std::vector<BandState<T>>& band_states() const { return bandStates; }
    /** The global controls as set_dynamic and the engine blocks left them. */
    const Controls& controls() const { return globalControls; }
    /** The band split's output of the last block: band b, internal channel c at (b × internal_channels() + c) × M. */
    const std::vector<T>& band_signals() const { return work.bandSignals; }
    /**
     * The automatic time control's attack and release controls of the last piece of the last block
     * (its last min(M, BandState::pieceLength) or fewer samples), channel c at c × the piece's length.
     */
    const std::vector<T>& attack_controls() const { return work.attackControls; }
    const std::vector<T>& release_controls() const { return work.releaseControls; }
    /** The band split (its spectra are shared with the other engines of the same bank and plan). */
    const fftconvolver::FilterBankConvolver<T>& band_splitter() const { return *bandSplitter; }
    /** The meter sets and solo flags behind meters(). */
    const FeedbackMgr<T>& feedback() const { return feedbackMgr; }

private:
    template <typename>
    friend class Processor;

    /** Work buffers of the engine block, channel after channel, sized at set-up for the longest block. */
    struct WorkBuffers
    {
        std::vector<T> dryBuffer;       ///< external × n: the input before the input gain, delayed
        std::vector<T> meteredInput;    ///< external × n: the input after the input gain, delayed
        std::vector<T> upmixBuffer;     ///< 3 × n: side left, side right, centre (centre mode)
        std::vector<T> internalSignal;  ///< internal × n: the upmixed signal aligned with the bands
        std::vector<T> attackControls;  ///< internal × piece: attack control per processing-rate sample of a piece
        std::vector<T> releaseControls; ///< internal × piece: release control per processing-rate sample of a piece
        std::vector<T> bandSignals;     ///< bands × internal × M: the zero-stuffed signal (lowest band's rows), then
                                        ///< the band-split signals
        std::vector<T> bandWork;        ///< internal × pieceStride: the processed piece of each band in turn
        std::vector<T> bandTotal;       ///< internal × pieceStride: the sum of the processed bands of one piece
        std::vector<T> sampleIndex;     ///< 0, 1, 2, … as T: the position of each sample in block ramps
        std::size_t pieceStride = 0;    ///< samples per channel of bandWork and bandTotal: the longest piece
    };

    /** Storage of one chunk of a host block in T, channel after channel, and the band views on it. */
    struct ChunkBuffers
    {
        std::vector<T> main;
        std::vector<std::vector<T>> bands;
        /** One per engine band; empty for a band whose outputs nobody asked for. */
        std::vector<Range> bandRanges;
    };

    /** Most bands an engine has: one per band of the product's band layout. */
    static constexpr std::size_t maxBands = BandLayout::count;
    /** Most internal channels: side left, side right and centre in centre mode. */
    static constexpr std::size_t maxInternalChannels = 3;

    bool centre_mode() const { return staticRecord.topology == 1; }
    /** Delay of the dry and metered copies: centre block + band filters + oversampling filter, at the host rate. */
    std::uint32_t aligned_delay() const;
    /**
     * set_dynamic's share of user band `band` (LF … HF), held by `state`: link,
     * auto gain, each internal channel's times, ratio and threshold, weighting,
     * volumes, in this order. False, with what came before applied, at a ratio
     * or threshold not above 0.
     */
    bool apply_band(const parameter::Dynamic& record, std::uint32_t band, BandState<T>& state);

    /** carry_dynamics_from for an engine in sample type S. */
    template <typename S>
    void carry_from(const Processor<S>& previous);
    /** Position among the engine bands of the band that covers user band `band` (LF … HF). */
    std::uint32_t band_covering(std::uint32_t band) const;

    /** What a block takes of the global controls when it begins (begin_block), and the values it ends at. */
    struct BlockControls
    {
        T detection = T(0);
        /** Input gain at host positions. */
        SampleRamp<T> inputGain;
        /** The dry signal's share in the parallel mix; `parallelHeard`: not 0 all through. */
        SampleRamp<T> parallel;
        bool parallelHeard = false;
        /**
         * Without a glide length: the output gain (0 while bypassed) and the dry signal's fade in,
         * each one ramp. With one: the output gain and the bypass fade, each along its glide.
         */
        SampleRamp<T> wet;
        SampleRamp<T> dry;
        bool dryHeard = false;
        /** The block ends bypassed: its meters rest. */
        bool bypassed = false;
        T inputGainEnd = T(0);
        T outputGainEnd = T(0);
        bool parallelEnd = false;
        bool bypassEnd = false;
    };

    /** One engine block in place on `io` (external channels); one host-rate range per band (empty: not computed). */
    void run_block(const Range& io, const std::vector<Range>& bandOutputs);
    /** Takes the settings of an engine block of `hostSamples` samples: the ramps of every control over it. */
    void begin_block(std::size_t hostSamples);
    void begin_global_ramps(std::size_t hostSamples);
    void begin_global_glides(std::size_t hostSamples);
    /** What needs the whole block at once: dry and metered copies, input gain, the centre extraction's analysis. */
    void take_block(const Range& io);
    /** The rest of the block's stages over host samples from … from + count − 1 of it. */
    void run_range(const Range& io, const std::vector<Range>& bandOutputs, std::size_t from, std::size_t count);
    /** After the block's last range: ramps advance, band meters, the meter block published. */
    void end_block();
    /** Centre mode: a block the regrouping completed is taken, to be run as it plays out. */
    void start_centre_block(const Range& block, const std::vector<Range>& blockBands);
    /** Centre mode: runs the pieces of the playing block that samples position … position + count − 1 reach. */
    void play_centre_block(std::size_t position, std::size_t count);
    /** Zero-stuffing of host samples from … from + count − 1 of `upmixed` into the lowest band's rows. */
    void upsample(const Range& upmixed, std::size_t from, std::size_t count);
    /** The band split of processing-rate samples first … first + count − 1 of the block. */
    void split_bands(std::size_t first, std::size_t count);
    /**
     * The automatic time control of `aligned` (the upmixed input lined up with the bands) and the band
     * stages piece by piece over processing-rate samples first … first + count − 1 of the block, each
     * piece's band total down-mixed into its share of `io`.
     */
    void run_bands(const Range& aligned, const Range& io, const std::vector<Range>& bandOutputs, std::size_t first,
                   std::size_t count);
    void add_parallel(const Range& io, const Range& metered, std::size_t from, std::size_t count);
    /** Output gain (0 while bypassed) and the dry signal faded in for bypass, over host samples from … from + count
     * − 1. */
    void mix_and_fade(const Range& io, std::size_t from, std::size_t count);
    void meter_bands();
    /** Ends the block ramps of the gains, the parallel mix, bypass and the band volumes: previous := block end. */
    void advance_ramps();
    /** Puts every global control's glide where its ramp stands (reset). */
    void settle_glides();

    /** The record the engine was built from, exactly as given: the one place of channels, topology and band flags. */
    parameter::Static staticRecord;
    /** What set-up derived from it; band states refer to its band-weighting rows. */
    StaticParameters<T> setup;
    /** Host samples per chunk of a host block (chunk_length()). */
    std::uint32_t chunkLength = maxChunk;
    /** Taps of the oversampling low-pass in T, behind setup.oversamplingFilter (empty without oversampling). */
    std::vector<T> oversamplingTaps;

    Controls globalControls;
    /** Host samples a control glides over (0: over each engine block). */
    std::uint64_t glideLength = 0;
    /** The current engine block: its host samples and what it took of the global controls. */
    std::size_t blockLength = 0;
    BlockControls blockControls;
    /** The silenced meter records the current block took. */
    bool blockSilenced[FeedbackMgr<T>::recordCount] = {};
    /** The global controls' glides (with a glide length only). */
    Glide<T> inputGlide;
    Glide<T> outputGlide;
    Glide<T> parallelGlide;
    Glide<T> bypassGlide;
    /** Host samples run at a time in centre mode (piece_length()). */
    std::uint32_t pieceLength = 0;
    /** Centre mode: the block playing out (taken, run up to `played` samples), with its band ranges. */
    Range playing;
    std::vector<Range> playingBands;
    std::size_t played = 0;
    bool playingPending = false;
    /** The meter block of the last completed engine block. */
    Meters publishedMeters;
    /** The record set_dynamic applied last, when it applied it whole (dynamicApplied). */
    parameter::Dynamic appliedDynamic{};
    bool dynamicApplied = false;

    /** Align the input with the processed path (before and after the input gain) and the control input with the bands.
     */
    DelayLine<T> dryDelay;
    DelayLine<T> meterDelay;
    DelayLine<T> controlDelay;
    /** Splits left and right into side left, side right and centre (centre mode only). */
    CentreExtraction<T> centreExtraction;
    /** Regroups the stream into blocks of the centre extraction's length (centre mode only). */
    policy::PingPongBuffer<T> pingPongBuffer;
    /** One per internal channel. */
    std::vector<AutoControl<T>> autoControls;
    /** Band split of every internal channel into every band at once. */
    std::unique_ptr<fftconvolver::FilterBankConvolver<T>> bandSplitter;
    /** One per band, lowest band first. */
    std::vector<BandState<T>> bandStates;
    /** Brings the band total back to the host rate and the external channels. */
    OutputFilter<T> outputFilter;
    FeedbackMgr<T> feedbackMgr;

    WorkBuffers work;
    ChunkBuffers chunk;
    std::shared_ptr<profile::Session> session;
};

} // namespace vq::orvane::v3
