#pragma once

#include "vq/AudioRange.h"
#include "vq/fftconvolver/FilterBankConvolver.h"
#include "vq/orvane/AutoControl.h"
#include "vq/orvane/BandState.h"
#include "vq/orvane/BlockRamp.h"
#include "vq/orvane/CentreExtraction.h"
#include "vq/orvane/DelayLine.h"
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
 * the ping-pong buffer), and every chunk runs one engine block (perBlock, in
 * Processor.cpp, the stages in order):
 *   dry copy (delayed, before the input gain) → input gain → metered copy
 *   (delayed) → centre extraction (centre mode: three internal channels) →
 *   alignment delay → zero-stuffing by the oversampling factor (in place of
 *   the lowest band) → band split (in place) → automatic time control, band
 *   stages (dynamics, band outputs, band volumes, sum, band meters) and
 *   down-mix of the sum to the host rate, in pieces of at most
 *   BandState::pieceLength processing-rate samples, so their scratch does not
 *   grow with the block → parallel mix → output gain → bypass cross-fade →
 *   output meters → block ramps advance → band meters.
 * Every control glides over one engine block from its previous to its
 * current value: over a whole call of at most chunk_length() samples, over
 * the first chunk of a longer one. Every part and buffer is sized for the
 * longest engine block (max_block()) or for one piece of it, so an engine set
 * up for short host blocks holds less memory.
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
     * reset leaves it. False when the record is refused; the engine must then
     * be discarded. Called once, by Constructor, off the audio thread.
     */
    bool initialize(const parameter::Static& record, std::uint32_t maximumBlockSize);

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

    /** One engine block in place on `io` (external channels); one host-rate range per band (empty: not computed). */
    void perBlock(const Range& io, const std::vector<Range>& bandOutputs);
    void upsample(const Range& upmixed, std::size_t processingSamples);
    void split_bands(std::size_t processingSamples);
    /**
     * The automatic time control of `aligned` (the upmixed input lined up with the bands) and the band
     * stages piece by piece, each piece's band total down-mixed into its share of `io`.
     */
    void run_bands(const Range& aligned, const Range& io, const std::vector<Range>& bandOutputs,
                   std::size_t processingSamples);
    void add_parallel(const Range& io, const Range& metered);
    /** Output gain (0 while bypassed) and the dry signal faded in for bypass, both over one block. */
    void mix_and_fade(const Range& io);
    void meter_bands();
    /** Ends the block ramps of the gains, the parallel mix, bypass and the band volumes: previous := current. */
    void advance_ramps();

    /** The record the engine was built from, exactly as given: the one place of channels, topology and band flags. */
    parameter::Static staticRecord;
    /** What set-up derived from it; band states refer to its band-weighting rows. */
    StaticParameters<T> setup;
    /** Host samples per chunk of a host block (chunk_length()). */
    std::uint32_t chunkLength = maxChunk;
    /** Taps of the oversampling low-pass in T, behind setup.oversamplingFilter (empty without oversampling). */
    std::vector<T> oversamplingTaps;

    Controls globalControls;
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
