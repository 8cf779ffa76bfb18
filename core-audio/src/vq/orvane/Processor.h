#pragma once

#include "vq/AudioRange.h"
#include "vq/fftconvolver/FilterBankConvolver.h"
#include "vq/fftconvolver/FilterBankSpectra.h"
#include "vq/orvane/AutoControl.h"
#include "vq/orvane/BandState.h"
#include "vq/orvane/CentreExtraction.h"
#include "vq/orvane/DelayLine.h"
#include "vq/orvane/OutputFilter.h"
#include "vq/orvane/StaticParameters.h"
#include "vq/orvane/v3/BandLayout.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vq::orvane {

/**
 * The engine core: every piece of state of one multiband dynamics engine and
 * its per-block function, assembled from three policies:
 * - CentreSwitch: the centre-extraction switch and block length
 *   (vq::orvane::policy::CenterExtractor);
 * - Buffering: the buffering in front of the per-block function
 *   (vq::orvane::policy::PingPongBuffer), which holds that function;
 * - Feedback: the meter block and the band-meter facts (vq::orvane::v3::FeedbackMgr).
 *
 * One engine block (perBlock), on the external channels `io` in place:
 * dry copy (delayed, before the input gain) → input gain → metered copy
 * (delayed) → in centre mode, centre extraction into three internal channels
 * → alignment delay into the automatic time control → zero-stuffing
 * by the oversampling factor → band split → band stages (dynamics, band
 * outputs, band volumes, sum) → down-mix to the host rate → parallel mix →
 * output gain → bypass cross-fade. Every control glides over one block from
 * its previous to its current value.
 *
 * Threads: set up on the thread that builds the engine; afterwards driven by
 * one thread at a time (normally the audio thread). Nothing here locks, and
 * after initialize nothing allocates for blocks up to max_block() host samples.
 * The engine holds pointers into itself and is never copied or moved.
 */
template <typename T, typename CentreSwitch, typename Buffering, typename Feedback>
class Processor : public CentreSwitch, public Buffering, public Feedback
{
public:
    using Range = AudioRange<T, 16>;

    /** Longest chunk the block entry hands over without regrouping. */
    static constexpr std::uint32_t maxChunk = 2048;
    /** Most bands an engine has: one per band flag of the static record. */
    static constexpr std::size_t maxBands = v3::BandLayout::count;

    Processor() = default;
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    /**
     * Sets the engine up from `sp`, after the owner has set the centre switch
     * (`enabled`), the regrouping length (`requestedLength`), the longest host
     * block it will hand over (`maximumHostBlock`) and the band-meter facts
     * (`topology`, `bandEnabled`). Sizes every buffer for blocks of up to
     * max_block() host samples, plans the band split for the engine blocks to
     * come, computes the latency and resets. False when the record is
     * refused; the engine may then only be destroyed.
     */
    bool initialize(const StaticParameters<T>& sp);

    /**
     * Returns the signal state to silence, the band filters' convolution
     * history included, and settles the control ramps (previous := current,
     * except band weighting): afterwards the engine runs exactly as a freshly
     * set-up one with the same settings. Keeps every setting and size.
     * Allocates nothing.
     */
    void reset();

    /** One engine block in place on `io`; one host-rate output range per band (empty: skipped). */
    bool perBlock(const Range& io, const std::vector<Range>& bandOutputs);

    /** Internal channel count: 3 with centre extraction, else the external channel count. */
    std::uint32_t internal_channels() const { return this->enabled ? 3u : this->channels; }

    /** Longest engine block in host samples: the regrouping length, else the longest chunk. */
    std::uint32_t max_block() const { return this->requestedLength != 0 ? this->requestedLength : maxChunk; }

    /**
     * Engine block the band split is planned for, in host samples: the
     * regrouping length, else the longest host block (the longest chunk when
     * that is 0 or longer).
     */
    std::uint32_t planned_block() const
    {
        return this->requestedLength != 0 ? this->requestedLength
                                          : (maximumHostBlock == 0 ? maxChunk : std::min(maximumHostBlock, maxChunk));
    }

    /** Longest host block the owner hands over in one call; 0: not known. Set before initialize. */
    std::uint32_t maximumHostBlock = 0;

    /** Band-weighting rows; every band state refers to this list. */
    std::vector<typename StaticParameters<T>::BandWeights> bandWeights;
    /** Align the input with the processed path (before and after the input gain) and the control input with the bands.
     */
    DelayLine<T> meterDelay;
    DelayLine<T> dryDelay;
    DelayLine<T> controlDelay;
    /** Splits left and right into side left, side right and centre (centre mode only). */
    CentreExtraction<T> centreExtraction;
    /** Detection amount 0..1 of the automatic time control. */
    T detection = T(0);
    /** One per internal channel. */
    std::vector<AutoControl<T>> autoControls;
    /** One per band, lowest band first. */
    std::vector<BandState<T>> bandStates;
    /** The spectra of the band filters, shared by the band split of every internal channel. */
    std::shared_ptr<const fftconvolver::FilterBankSpectra<T>> bandSpectra;
    /** Band split of each internal channel into every band at once. */
    std::vector<std::unique_ptr<fftconvolver::FilterBankConvolver<T>>> bandSplitters;
    /** Brings the band total back to the host rate and the external channels. */
    OutputFilter<T> outputFilter;
    /** Copy of the record the engine was set up from. */
    StaticParameters<T> parameters;
    /** Latency in host-rate samples. */
    std::uint32_t latency = 0;
    /** Oversampling factor m = processing rate / host rate. */
    std::uint32_t oversampling = 0;

    /** Global controls: block ramps written by set_dynamic, advanced at the end of every block. */
    bool parallelPrev = false;
    bool parallelCur = false;
    bool bypassPrev = false;
    bool bypassCur = false;
    T inputGainPrev = T(0);
    T inputGainCur = T(0);
    T outputGainPrev = T(0);
    T outputGainCur = T(0);

    /** Work buffers, channel after channel, sized at set-up for the longest block. */
    std::vector<T> dryBuffer;       ///< external × n: the input before the input gain, delayed
    std::vector<T> meteredInput;    ///< external × n: the input after the input gain, delayed
    std::vector<T> upmixBuffer;     ///< 3 × n: side left, side right, centre (centre mode)
    std::vector<T> internalSignal;  ///< internal × n: the upmixed signal aligned with the bands
    std::vector<T> attackControls;  ///< internal × M: attack control per processing-rate sample
    std::vector<T> releaseControls; ///< internal × M: release control per processing-rate sample
    std::vector<T> upsampledSignal; ///< internal × M: the zero-stuffed signal, then the band total
    std::vector<T> bandSignals;     ///< bands × internal × M: the band-split signals
    std::vector<T> bandWork;        ///< internal × M: one band's processed signal
    std::vector<T> sampleIndex;     ///< 0, 1, 2, … as T: the position of each sample in block ramps

private:
    bool fits(std::size_t hostSamples) const;
    bool upmix(const Range& io, Range& upmixed);
    bool split_bands(const Range& upmixed, std::size_t length);
    bool run_bands(const std::vector<Range>& bandOutputs, std::size_t length);
    void mix_and_fade(const Range& io);
    /** Ends the block ramps of the gains, the parallel mix, bypass and the band volumes: previous := current. */
    void advance_ramps();
};

} // namespace vq::orvane
