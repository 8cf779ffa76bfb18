/*
 * Sets up, resets and runs one multiband dynamics engine block by block, on the policies it
 * derives from. initialize checks the static record, derives the oversampling factor and latency,
 * sizes every work buffer, builds the band states and one band-split convolver per internal
 * channel, then calls reset. perBlock moves the signal through dry and metered copies, input gain,
 * upmix, control alignment and automatic time control, zero-stuffing and band split, the band
 * stages, down-mix, parallel mix and the output-gain/bypass fade. upsampledSignal is shared:
 * split_bands first fills it with the zero-stuffed input, then clears it so run_bands can add the
 * band total into it. Every block ramp reads its positions from sampleIndex, and advance_ramps
 * must run at the end of each block so the next block starts from the values just reached.
 */
#include "vq/orvane/Processor.h"

#include "vq/orvane/policy/CenterExtractor.h"
#include "vq/orvane/policy/PingPongBuffer.h"
#include "vq/orvane/v3/FeedbackMgr.h"
#include "vq/profile/ProfileScope.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace vq::orvane {

namespace {

// A view with taps must have a nonzero length; a view with no taps must have both length and delay
// 0. For example, taps null with length 0 and delay 3 is refused.
template <typename T>
bool consistent(const filter::crossover::FilterView<T>& view)
{
    return view.taps != nullptr ? view.length != 0 : (view.length == 0 && view.delay == 0);
}

/** Settles a band: no ramp left to run, envelopes at rest, meter extremes cleared. */
template <typename T>
void settle(BandState<T>& band)
{
    for (DetectorChannel<T>& detector : band.detectors)
    {
        detector.blockMaxGain = T(1);
        detector.blockMinGain = T(1);
        // Copying current into previous makes the next block's ramps flat, so no ramp left over
        // from before carries on.
        detector.inverseRatioPrev = detector.inverseRatioCur;
        detector.thresholdPrev = detector.thresholdCur;
        detector.envelope = T(0);
    }
    band.linkPrev = band.linkCur;
}

/** Grows a work buffer to at least `size` samples; never shrinks. */
template <typename T>
void grow(std::vector<T>& buffer, std::size_t size)
{
    // New samples are zero and existing contents are kept; a buffer that is already long enough is
    // left untouched.
    if (buffer.size() < size)
        buffer.resize(size, T(0));
}

/** x[k] ×= prev + k × (cur − prev)/n over every channel; `index` holds k as T. */
template <typename T>
void apply_ramp(const AudioRange<T, 16>& range, T prev, T cur, const T* index)
{
    const std::size_t n = range.sampleCount;
    if (n == 0)
        return;
    // Positions run 0..n−1, so cur itself is only reached at the start of the next block. Example:
    // prev 1, cur 0.5, n 4 gives a step of −0.125 and factors 1, 0.875, 0.75, 0.625.
    const T step = (cur - prev) / T(n);
    for (std::uint32_t c = 0; c < range.channelCount; ++c)
    {
        T* x = range.channel[c];
        // A flat ramp multiplies by prev alone and does not read the index array.
        if (step == T(0))
            for (std::size_t k = 0; k < n; ++k)
                x[k] *= prev;
        else
            for (std::size_t k = 0; k < n; ++k)
                x[k] *= prev + index[k] * step;
    }
}

} // namespace

template <typename T, typename CentreSwitch, typename Buffering, typename Feedback>
bool Processor<T, CentreSwitch, Buffering, Feedback>::initialize(const StaticParameters<T>& sp)
{
    // The processing rate must be a whole multiple of the host rate, at least 1×. Example: 48000
    // with 96000 passes (factor 2); 48000 with 72000 is refused.
    if (sp.rate == 0 || sp.processingRate < sp.rate || sp.processingRate % sp.rate != 0)
        return false;
    const std::uint32_t bands = static_cast<std::uint32_t>(sp.bandFilters.size());
    // One to maxBands bands, with exactly one weighting row per band.
    if (bands == 0 || bands > maxBands || sp.bandWeights.size() != bands)
        return false;
    // Every band filter must match the first in length and delay, because the split uses one tap
    // count and the latency uses the first filter's delay.
    for (const auto& view : sp.bandFilters)
        if (!consistent(view) || view.length != sp.bandFilters[0].length || view.delay != sp.bandFilters[0].delay)
            return false;
    if (!consistent(sp.oversamplingFilter))
        return false;
    // Each weighting row needs one distance per band.
    for (const auto& row : sp.bandWeights)
        if (row.distances.size() != bands)
            return false;
    // The channel layout is checked before anything is sized by it.
    if (this->topology == 1 ? !(this->enabled && sp.channels == 2)
                            : (this->topology != 0 || this->enabled || sp.channels > 2))
        return false;

    this->channels = sp.channels;
    this->blockLength = 0;
    if (this->enabled)
    {
        // In centre mode the extractor's block length becomes part of the latency; otherwise it
        // stays 0.
        if (!centreExtraction.setup(sp.rate))
            return false;
        this->blockLength = centreExtraction.block_length();
    }
    // initialize may be called with its own stored record, so self-assignment is skipped.
    if (&sp != &parameters)
        parameters = sp;
    const std::uint32_t internal = internal_channels();

    Buffering::setup(bands, sp.channels);
    // The per-block function captures this, so it is bound to this object's address.
    this->process = [this](const Range& io, const std::vector<Range>& bandOutputs) {
        return perBlock(io, bandOutputs);
    };

    oversampling = sp.processingRate / sp.rate;
    // Filter delays are given in processing-rate samples and are turned into host samples by
    // integer division. Example: a 129-tap oversampling filter at factor 2 has delay 64, which
    // becomes 32 host samples.
    const std::uint32_t bandDelay = sp.bandFilters[0].delay / oversampling;
    const std::uint32_t oversamplingDelay = sp.oversamplingFilter.delay / oversampling;
    const std::uint32_t baseDelay = this->blockLength + bandDelay + oversamplingDelay;
    // The regrouping length adds a further delay on top of the signal path's own delay.
    latency = baseDelay + this->requestedLength;

    // The dry and metered copies are delayed by the whole signal-path delay on the external
    // channels. The control input is delayed only by the band-filter delay on the internal
    // channels.
    meterDelay.setup(baseDelay, sp.channels);
    dryDelay.setup(baseDelay, sp.channels);
    controlDelay.setup(bandDelay, internal);

    const std::size_t hostBlock = max_block();
    // maxLength is the longest block in processing-rate samples. Example: 2048 host samples at
    // factor 2 gives 4096.
    const std::size_t maxLength = hostBlock * oversampling;
    // The output filter gets 2 as its first channel count in centre mode, else the external count.
    const std::uint32_t folded = this->enabled ? 2u : sp.channels;
    if (!outputFilter.setup(this, folded, oversampling, sp.oversamplingFilter, sp.channels,
                            static_cast<std::uint32_t>(maxLength)))
        return false;

    // A failed settings lookup refuses the record.
    const auto control = AutoControl<T>::settings(sp.rate, sp.processingRate);
    if (!control)
        return false;
    // There is one automatic control per internal channel, each set up for the longest host block.
    autoControls.resize(internal);
    for (AutoControl<T>& autoControl : autoControls)
        if (!autoControl.setup(double(sp.processingRate), control->windowLength, control->decimation,
                               control->upsampleRatio, hostBlock))
            return false;

    // Same self-assignment guard as for the record. The band states below keep a pointer to this
    // member list, not to sp.
    if (&sp.bandWeights != &bandWeights)
        bandWeights = sp.bandWeights;

    bandStates.resize(bands);
    for (std::uint32_t b = 0; b < bands; ++b)
    {
        BandState<T>& band = bandStates[b];
        band.bandWeights = &bandWeights;
        band.bandCount = bands;
        band.bandIndex = b;
        band.gainFloor = T(0);
        // The floor is 0 and the ceiling is infinite.
        band.gainCeiling = std::numeric_limits<T>::infinity();
        band.channels = internal;
        band.detectors.resize(internal);
        for (DetectorChannel<T>& detector : band.detectors)
        {
            detector.sampleRate = sp.processingRate;
            detector.envelope = T(0);
        }
        // settle runs after the detectors exist, so each one starts with flat ramps and cleared
        // extremes.
        settle(band);
        // consistent accepts an empty view, but a band with no taps is refused here. Resources
        // allocated so far are kept; only destruction is allowed afterwards.
        if (sp.bandFilters[b].taps == nullptr)
            return false;
        band.volumes.resize(internal);
        if (!band.outputFilter.setup(this, sp.channels, oversampling, sp.oversamplingFilter, sp.channels,
                                     static_cast<std::uint32_t>(maxLength)))
            return false;
        band.reserve(maxLength);
    }
    // The band split: every band's filter applied to each internal channel at once, its
    // partitions planned for the engine blocks to come.
    const std::size_t tapCount = sp.bandFilters[0].length;
    // One tap pointer per band, all of the common length tapCount.
    std::vector<const T*> taps;
    for (const auto& view : sp.bandFilters)
        taps.push_back(view.taps);
    auto spectra = std::make_shared<fftconvolver::FilterBankSpectra<T>>();
    // Partitions are planned for the engine block in processing samples. Example: a planned block
    // of 512 host samples at factor 2 plans for 1024.
    spectra->initialize(taps.data(), bands, tapCount,
                        fftconvolver::plan_partitions(tapCount, std::size_t(planned_block()) * oversampling, bands,
                                                      sizeof(T) == sizeof(double)));
    // The spectra are computed once and shared; each splitter keeps its own convolution history.
    bandSpectra = std::move(spectra);
    bandSplitters.resize(internal);
    for (auto& splitter : bandSplitters)
    {
        splitter = std::make_unique<fftconvolver::FilterBankConvolver<T>>();
        splitter->initialize(bandSpectra);
    }

    // Set before create_meter_sets is called.
    this->internalChannels = internal;
    if (!this->create_meter_sets(sp.rate, sp.processingRate))
        return false;

    // Buffers are channel after channel, each channel one host block long (or maxLength for the
    // processing-rate buffers).
    dryBuffer.assign(sp.channels * hostBlock, T(0));
    meteredInput.assign(sp.channels * hostBlock, T(0));
    upmixBuffer.assign(this->enabled ? 3 * hostBlock : 0, T(0));
    internalSignal.assign(internal * hostBlock, T(0));
    attackControls.assign(internal * maxLength, T(0));
    releaseControls.assign(internal * maxLength, T(0));
    upsampledSignal.assign(internal * maxLength, T(0));
    bandSignals.assign(std::size_t(bands) * internal * maxLength, T(0));
    bandWork.assign(internal * maxLength, T(0));
    // Positions 0..maxLength−1 as T, read as k by every block ramp.
    sampleIndex.resize(maxLength);
    for (std::size_t k = 0; k < maxLength; ++k)
        sampleIndex[k] = T(k);

    // Leaves signals silent and ramps settled.
    reset();
    return true;
}

template <typename T, typename CentreSwitch, typename Buffering, typename Feedback>
void Processor<T, CentreSwitch, Buffering, Feedback>::reset()
{
    // Every stateful part is cleared. Centre extraction is cleared only when it is in use.
    Buffering::reset();
    meterDelay.reset();
    dryDelay.reset();
    controlDelay.reset();
    if (this->enabled)
        centreExtraction.reset();
    outputFilter.reset();
    for (BandState<T>& band : bandStates)
    {
        settle(band);
        band.outputFilter.reset();
    }
    for (const auto& splitter : bandSplitters)
        splitter->reset();
    for (AutoControl<T>& autoControl : autoControls)
        autoControl.reset();
    Feedback::reset();
    // The globals and band volumes are settled last, so the first block after reset runs flat
    // ramps.
    advance_ramps();
}

template <typename T, typename CentreSwitch, typename Buffering, typename Feedback>
bool Processor<T, CentreSwitch, Buffering, Feedback>::fits(std::size_t hostSamples) const
{
    return hostSamples <= max_block();
}

template <typename T, typename CentreSwitch, typename Buffering, typename Feedback>
bool Processor<T, CentreSwitch, Buffering, Feedback>::perBlock(const Range& io, const std::vector<Range>& bandOutputs)
{
    const std::uint32_t external = parameters.channels;
    // The caller must hand over exactly the channel count the engine was set up with.
    if (io.channelCount != external)
        return false;
    const std::uint32_t internal = internal_channels();
    const std::size_t n = io.sampleCount;
    const std::size_t processingSamples = n * oversampling;
    // Only blocks longer than max_block() reach this path. Buffers grow and never shrink, and
    // sampleIndex is extended from its current length.
    if (!fits(n))
    {
        // Longer than any block the block entry hands over: grow (allocates).
        grow(dryBuffer, external * n);
        grow(meteredInput, external * n);
        grow(upmixBuffer, this->enabled ? 3 * n : 0);
        grow(internalSignal, internal * n);
        grow(attackControls, internal * processingSamples);
        grow(releaseControls, internal * processingSamples);
        grow(upsampledSignal, internal * processingSamples);
        grow(bandSignals, bandStates.size() * internal * processingSamples);
        grow(bandWork, internal * processingSamples);
        for (std::size_t k = sampleIndex.size(); k < processingSamples; ++k)
            sampleIndex.push_back(T(k));
    }

    this->rest_meters();
    const Range dry = make_range(dryBuffer.data(), external, n);
    // The dry copy is taken before the input gain; mix_and_fade reads it for the bypass fade.
    if (!dryDelay.process(io, dry))
        return false;
    {
        const profile::ProfileScope scope("gain in");
        apply_ramp(io, inputGainPrev, inputGainCur, sampleIndex.data());
    }
    const Range metered = make_range(meteredInput.data(), external, n);
    // The metered copy is taken after the input gain; it is metered here and added later as the
    // parallel signal.
    if (!meterDelay.process(io, metered) || !this->meter_input(metered))
        return false;

    // Without centre mode, upmix leaves this equal to io.
    Range upmixed = io;
    {
        const profile::ProfileScope scope("upmix");
        if (!upmix(io, upmixed))
            return false;
    }
    const Range aligned = make_range(internalSignal.data(), internal, n);
    {
        const profile::ProfileScope scope("delay compensation band filter");
        // Only the control path goes through this delay. The band path is split from the undelayed
        // upmixed signal, so the control path waits as long as the band filters delay their
        // output.
        if (!controlDelay.process(upmixed, aligned))
            return false;
    }
    {
        const profile::ProfileScope scope("auto control");
        if (autoControls.size() != internal)
            return false;
        for (std::uint32_t c = 0; c < internal; ++c)
            if (!autoControls[c].process(aligned.channel[c], n, attackControls.data() + c * processingSamples,
                                         releaseControls.data() + c * processingSamples, processingSamples, detection))
                return false;
    }
    if (!split_bands(upmixed, processingSamples))
        return false;
    if (!run_bands(bandOutputs, processingSamples))
        return false;
    {
        const profile::ProfileScope scope("downmix");
        // Reads the band total left in upsampledSignal by run_bands and writes the host-rate
        // result over io.
        if (!outputFilter.process(make_range(upsampledSignal.data(), internal, processingSamples), io))
            return false;
    }
    {
        const profile::ProfileScope scope("add parallel");
        // Example: parallelPrev false, parallelCur true, n 4 gives weights 0, 0.25, 0.5, 0.75 on
        // the metered copy.
        if (metered.channelCount == io.channelCount && metered.sampleCount == io.sampleCount && n > 0 &&
            io.channelCount > 0 && (parallelPrev || parallelCur))
        {
            const T start = parallelPrev ? T(1) : T(0);
            const T step = ((parallelCur ? T(1) : T(0)) - start) / T(n);
            for (std::uint32_t c = 0; c < external; ++c)
            {
                T* x = io.channel[c];
                const T* parallel = metered.channel[c];
                for (std::size_t k = 0; k < n; ++k)
                    x[k] += (start + sampleIndex[k] * step) * parallel[k];
            }
        }
    }
    mix_and_fade(io);
    if (!this->meter_output(io))
        return false;
    advance_ramps();
    // The band meters are written only for blocks that are not bypassed.
    if (bypassCur)
        Feedback::reset(); // a bypassed block publishes meters at rest
    else
        this->write_enabled_band_meters();
    return true;
}

template <typename T, typename CentreSwitch, typename Buffering, typename Feedback>
bool Processor<T, CentreSwitch, Buffering, Feedback>::upmix(const Range& io, Range& upmixed)
{
    upmixed = io;
    if (!this->enabled)
        return true;
    upmixed = make_range(upmixBuffer.data(), 3, io.sampleCount);
    // The range is built first and then checked against the buffer size; a short buffer refuses
    // the block.
    if (upmixBuffer.size() < 3 * io.sampleCount)
        return false;
    return centreExtraction.extractCentre(io, upmixed);
}

template <typename T, typename CentreSwitch, typename Buffering, typename Feedback>
bool Processor<T, CentreSwitch, Buffering, Feedback>::split_bands(const Range& upmixed, std::size_t processingSamples)
{
    const std::uint32_t internal = internal_channels();
    const std::size_t n = upmixed.sampleCount;
    const std::uint32_t m = oversampling;
    {
        const profile::ProfileScope scope("upsample");
        if (upmixed.channelCount != internal || processingSamples != n * m)
            return false;
        const T factor = T(m);
        for (std::uint32_t c = 0; c < internal; ++c)
        {
            T* up = upsampledSignal.data() + c * processingSamples;
            const T* x = upmixed.channel[c];
            // At factor 1 no stuffing is needed, so the block is copied straight across.
            if (m == 1)
            {
                std::copy(x, x + n, up);
                continue;
            }
            // Zero-stuffing inserts m−1 zeros after each sample, and scaling by m restores the
            // passband level. Example m 2: [a, b] becomes [2a, 0, 2b, 0].
            std::fill(up, up + processingSamples, T(0));
            for (std::size_t k = 0; k < n; ++k)
                up[k * m] = x[k] * factor;
        }
    }
    const profile::ProfileScope scope("band filter");
    const std::size_t bands = bandStates.size();
    T* targets[maxBands] = {};
    if (bandSplitters.size() != internal || bands > maxBands)
        return false;
    for (std::uint32_t c = 0; c < internal; ++c)
    {
        fftconvolver::FilterBankConvolver<T>& splitter = *bandSplitters[c];
        if (splitter.filter_count() != bands)
            return false;
        for (std::size_t b = 0; b < bands; ++b)
            targets[b] = bandSignals.data() + (b * internal + c) * processingSamples;
        if (!splitter.process(upsampledSignal.data() + c * processingSamples, targets, processingSamples))
            return false;
    }
    // The zero-stuffed input is no longer needed; clearing it lets run_bands add the band total
    // into it.
    std::fill(upsampledSignal.begin(), upsampledSignal.begin() + internal * processingSamples, T(0));
    return true;
}

template <typename T, typename CentreSwitch, typename Buffering, typename Feedback>
bool Processor<T, CentreSwitch, Buffering, Feedback>::run_bands(const std::vector<Range>& bandOutputs,
                                                                std::size_t processingSamples)
{
    const std::uint32_t internal = internal_channels();
    BandBlock<T> block;
    block.bandSignals = bandSignals.data();
    block.attackControls = attackControls.data();
    block.releaseControls = releaseControls.data();
    block.work = bandWork.data();
    block.sampleIndex = sampleIndex.data();
    block.length = processingSamples;
    for (std::size_t b = 0; b < bandStates.size(); ++b)
    {
        const profile::ProfileScope scope("band processing");
        BandState<T>& band = bandStates[b];
        if (band.channels != internal)
            return false;
        // A band without a matching output range gets an empty one.
        if (!band.process(block, b < bandOutputs.size() ? bandOutputs[b] : Range{}))
            return false;
        if (!this->meter_band(static_cast<std::uint32_t>(b), make_range(bandWork.data(), internal, processingSamples)))
            return false;
        for (std::uint32_t c = 0; c < internal; ++c)
        {
            // Meter sets are indexed with a stride of 3 per band. Each block's gain extremes are
            // published, then reset to 1 for the next block.
            auto& levels = this->levelSets[3 * b + c];
            DetectorChannel<T>& detector = band.detectors[c];
            levels.largest_gain = detector.blockMaxGain;
            levels.smallest_gain = detector.blockMinGain;
            detector.blockMaxGain = T(1);
            detector.blockMinGain = T(1);
        }
        for (std::uint32_t c = 0; c < internal; ++c)
        {
            T* total = upsampledSignal.data() + c * processingSamples;
            const T* work = bandWork.data() + c * processingSamples;
            // Each band's processed signal is added into the running total in upsampledSignal.
            for (std::size_t k = 0; k < processingSamples; ++k)
                total[k] += work[k];
        }
    }
    return true;
}

template <typename T, typename CentreSwitch, typename Buffering, typename Feedback>
void Processor<T, CentreSwitch, Buffering, Feedback>::mix_and_fade(const Range& io)
{
    const std::size_t n = io.sampleCount;
    if (n == 0)
        return;
    // Output gain (0 while bypassed) and the dry signal faded in for bypass, both over one block.
    const T gainStart = bypassPrev ? T(0) : outputGainPrev;
    // Example: bypassPrev false, bypassCur true, output gain 1, n 4. The processed gains are 1,
    // 0.75, 0.5, 0.25 and the dry weights are 0, 0.25, 0.5, 0.75.
    const T gainStep = ((bypassCur ? T(0) : outputGainCur) - gainStart) / T(n);
    const T dryStart = bypassPrev ? T(1) : T(0);
    const T dryStep = ((bypassCur ? T(1) : T(0)) - dryStart) / T(n);
    const bool dryHeard = bypassPrev || bypassCur;
    for (std::uint32_t c = 0; c < io.channelCount; ++c)
    {
        T* x = io.channel[c];
        // The dry copy uses a channel stride of n, the same as the dry range in perBlock.
        const T* dry = dryBuffer.data() + c * n;
        // When neither the previous nor the current block is bypassed, the dry signal has weight 0
        // throughout and is not read.
        if (dryHeard)
            for (std::size_t k = 0; k < n; ++k)
                x[k] = x[k] * (gainStart + sampleIndex[k] * gainStep) + (dryStart + sampleIndex[k] * dryStep) * dry[k];
        else
            for (std::size_t k = 0; k < n; ++k)
                x[k] *= gainStart + sampleIndex[k] * gainStep;
    }
}

template <typename T, typename CentreSwitch, typename Buffering, typename Feedback>
void Processor<T, CentreSwitch, Buffering, Feedback>::advance_ramps()
{
    parallelPrev = parallelCur;
    bypassPrev = bypassCur;
    inputGainPrev = inputGainCur;
    outputGainPrev = outputGainCur;
    for (BandState<T>& band : bandStates)
        for (auto& volume : band.volumes)
            volume.prev = volume.cur;
}

// The engine is built for both sample types, each with its matching policies.
template class Processor<float, policy::CenterExtractor<float>, policy::PingPongBuffer<float>, v3::FeedbackMgr<float>>;
template class Processor<double, policy::CenterExtractor<double>, policy::PingPongBuffer<double>,
                         v3::FeedbackMgr<double>>;

} // namespace vq::orvane
