#include "vq/orvane/v3/Processor.h"

#include "vq/Guaranteed.h"
#include "vq/audio/measure/LevelSums.h"
#include "vq/fftconvolver/FilterBankSpectra.h"
#include "vq/fftconvolver/PartitionPlan.h"
#include "vq/filter/crossover/FilterSetCache.h"
#include "vq/orvane/EnvelopeFollowers.h"
#include "vq/orvane/OversamplingFilters.h"
#include "vq/orvane/RampedRows.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/SpectraCache.h"
#include "vq/orvane/v3/StaticSetup.h"
#include "vq/profile/ProfileScope.h"
#include "vq/profile/ScopedSession.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

namespace vq::orvane::v3 {

namespace {

/** dB to a linear factor, 0 at or below −144 dB; float engines compute in float. NaN stays NaN. */
template <typename T>
T linear_from_db(float db)
{
    if (db <= -144.0f)
        return T(0);
    return std::pow(T(10), T(db) * T(0.05));
}

/**
 * Host samples into the engine's type: a finite sample beyond ±inputLimit
 * enters as ±inputLimit, a non-finite one (NaN, ±inf) as 0.
 */
template <typename T>
void take_in(const float* in, T* out, std::size_t count)
{
    constexpr float limit = Processor<T>::inputLimit;
    constexpr float largest = std::numeric_limits<float>::max();
    for (std::size_t k = 0; k < count; ++k)
    {
        const float x = in[k];
        const float magnitude = std::fabs(x);
        out[k] = magnitude <= limit ? T(x) : magnitude <= largest ? T(std::copysign(limit, x)) : T(0);
    }
}

/** Engine samples back to the host's float, rounded to nearest. */
template <typename T>
void give_out(const T* in, float* out, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
        out[k] = static_cast<float>(in[k]);
}

/** The views a filter-set cache hands out: taps with a length, or nothing at all. */
template <typename T>
bool consistent(const filter::crossover::FilterView<T>& view)
{
    return view.taps != nullptr ? view.length != 0 : (view.length == 0 && view.delay == 0);
}

/** x[k] ×= prev + k × (cur − prev)/n over every channel of a block of n > 0 samples; `index` holds k as T. */
template <typename T>
void apply_ramp(const AudioRange<T, 16>& range, const BlockRamp<T>& ramp, const T* index)
{
    const std::size_t n = range.sampleCount;
    const T step = (ramp.cur - ramp.prev) / T(n);
    for (std::uint32_t c = 0; c < range.channelCount; ++c)
    {
        T* x = range.channel[c];
        if (step == T(0))
            for (std::size_t k = 0; k < n; ++k)
                x[k] *= ramp.prev;
        else
            for (std::size_t k = 0; k < n; ++k)
                x[k] *= ramp.prev + index[k] * step;
    }
}

} // namespace

template <typename T>
Processor<T>::Processor() : session(std::make_shared<profile::Session>())
{
    publishedMeters = feedbackMgr.meters();
}

template <typename T>
Processor<T>::~Processor() = default;

// ---- Set-up ----

template <typename T>
bool Processor<T>::initialize(const parameter::Static& record, std::uint32_t maximumBlockSize, float glideMs)
{
    const bool centre = record.topology == 1;
    const bool channelsFit =
        (record.topology == 0 && (record.channels == 1 || record.channels == 2)) || (centre && record.channels == 2);
    if (!channelsFit)
        return false;
    const std::uint32_t multiple = rate_multiple(record.sampleRate);
    if (multiple == 0)
        return false;
    const std::uint32_t factor = oversampling_factor(record.quality, multiple);
    if (factor == 0)
        return false;
    staticRecord = record;
    chunkLength = maximumBlockSize == 0 ? maxChunk : std::min(maximumBlockSize, maxChunk);
    // A glide of a sample at least; not a number or not above 0 keeps the glide over each block.
    const double glideSeconds = std::min(double(glideMs), longestGlideMs) * 0.001;
    glideLength =
        glideMs > 0.0f ? std::max<std::uint64_t>(1, std::uint64_t(std::llround(glideSeconds * record.sampleRate))) : 0;

    setup.rate = static_cast<std::uint32_t>(record.sampleRate);
    setup.processingRate = setup.rate * factor;
    typename filter::crossover::FilterSetCache<T>::Key key;
    key.crossovers = merged_crossovers<T>(record);
    key.quality = record.quality;
    key.slope = record.slope;
    key.rate = setup.rate;
    key.processingRate = setup.processingRate;
    if (!filter::crossover::FilterSetCache<T>::instance().acquire(key, BandLayout::crossoverCount, setup.bandFilters))
        return false;
    setup.bandWeights = band_weights<T>(key.crossovers);
    if (factor > 1)
    {
        const filter::crossover::FilterView<float> table = oversampling_filter(factor);
        oversamplingTaps.assign(table.taps, table.taps + table.length);
        setup.oversamplingFilter.taps = oversamplingTaps.data();
        setup.oversamplingFilter.length = static_cast<std::uint32_t>(oversamplingTaps.size());
        setup.oversamplingFilter.delay = (setup.oversamplingFilter.length - 1) / 2;
    }

    // What the cache and the weighting rows guarantee: one band up to every band of the layout, of one length
    // and delay.
    const std::uint32_t bands = static_cast<std::uint32_t>(setup.bandFilters.size());
    assert(bands >= 1 && bands <= maxBands && setup.bandWeights.size() == bands);
    for ([[maybe_unused]] const auto& view : setup.bandFilters)
        assert(view.taps != nullptr && view.length == setup.bandFilters[0].length &&
               view.delay == setup.bandFilters[0].delay);
    assert(consistent(setup.oversamplingFilter));
    for ([[maybe_unused]] const auto& row : setup.bandWeights)
        assert(row.distances.size() == bands);

    const std::uint32_t external = channels();
    const std::uint32_t internal = internal_channels();
    if (centre)
    {
        VQ_GUARANTEED(centreExtraction.setup(setup.rate));
        pingPongBuffer.setup(centreExtraction.block_length(), bands, external);
    }
    const std::size_t hostBlock = max_block();
    const std::size_t maxLength = hostBlock * factor;
    // Centre mode runs its blocks in pieces of a fixed grid: the shortest the plug-in runs at this
    // rate, or up to W as near the longest host block as a power of two gets.
    const std::uint32_t shortestPiece = shortestCentrePiece * multiple;
    pieceLength = static_cast<std::uint32_t>(hostBlock);
    if (centre)
    {
        pieceLength = shortestPiece;
        while (pieceLength < chunkLength && pieceLength < hostBlock)
            pieceLength *= 2;
    }

    dryDelay.setup(aligned_delay(), external);
    meterDelay.setup(aligned_delay(), external);
    controlDelay.setup(setup.bandFilters[0].delay / factor, internal);

    const auto control = AutoControl<T>::settings(setup.rate, setup.processingRate);
    assert(control);
    autoControls.resize(internal);
    for (AutoControl<T>& autoControl : autoControls)
        VQ_GUARANTEED(autoControl.setup(double(setup.processingRate), control->windowLength, control->decimation,
                                        control->upsampleRatio, hostBlock));

    // The band split: every band's filter applied to each internal channel at once, its partitions
    // planned for the longest engine block. Its input is zero-stuffed by the oversampling factor,
    // so its input spectra come from the host-rate samples alone.
    const std::size_t tapCount = setup.bandFilters[0].length;
    // Centre mode plans it for its pieces: every piece then brings whole partitions of its head, and
    // the split needs to keep no product sums between calls.
    const std::size_t plannedCall = centre ? std::size_t(pieceLength) * factor : maxLength;
    // Engines of one bank and plan share its spectra (the other instances of a session, the next
    // engine of a rebuild that keeps the crossovers).
    auto spectra = SpectraCache<T>::instance().acquire(
        setup.bandFilters, fftconvolver::plan_partitions(tapCount, plannedCall, bands, sizeof(T) == sizeof(double)));
    bandSplitter = std::make_unique<fftconvolver::FilterBankConvolver<T>>();
    bandSplitter->initialize(spectra, internal, factor, centre ? std::size_t(pieceLength) * factor : 0);

    bandStates.resize(bands);
    for (std::uint32_t b = 0; b < bands; ++b)
        VQ_GUARANTEED(bandStates[b].setup(b, setup.bandWeights, internal, setup.processingRate, centre, external,
                                          factor, setup.oversamplingFilter, maxLength, glideLength));
    // The time controls, the band stages' scratch, the band total and the down-mix hold one piece of the block.
    work.pieceStride = std::min(maxLength, BandState<T>::pieceLength);
    VQ_GUARANTEED(outputFilter.setup(centre, external, factor, setup.oversamplingFilter,
                                     static_cast<std::uint32_t>(work.pieceStride)));
    VQ_GUARANTEED(feedbackMgr.create_meter_sets(setup.rate, setup.processingRate));

    work.dryBuffer.assign(external * hostBlock, T(0));
    work.meteredInput.assign(external * hostBlock, T(0));
    work.upmixBuffer.assign(centre ? 3 * hostBlock : 0, T(0));
    work.internalSignal.assign(internal * hostBlock, T(0));
    work.attackControls.assign(internal * work.pieceStride, T(0));
    work.releaseControls.assign(internal * work.pieceStride, T(0));
    work.bandSignals.assign(std::size_t(bands) * internal * maxLength, T(0));
    work.bandWork.assign(internal * work.pieceStride, T(0));
    work.bandTotal.assign(internal * work.pieceStride, T(0));
    work.sampleIndex.resize(maxLength);
    for (std::size_t k = 0; k < maxLength; ++k)
        work.sampleIndex[k] = T(k);

    chunk.main.assign(std::size_t(chunkLength) * external, T(0));
    chunk.bands.assign(bands, std::vector<T>(std::size_t(chunkLength) * external, T(0)));
    chunk.bandRanges.assign(bands, Range{});
    playingBands.assign(bands, Range{});
    playing = Range{};
    played = 0;
    playingPending = false;
    settle_glides();
    publishedMeters = feedbackMgr.meters();

    // Every part comes out of its set-up as reset leaves it, its buffers zeroed as they were allocated:
    // a reset here would only write those megabytes a second time.
    return true;
}

template <typename T>
std::uint32_t Processor<T>::aligned_delay() const
{
    const std::uint32_t factor = oversampling();
    const std::uint32_t centreBlock = centre_mode() ? centreExtraction.block_length() : 0;
    return centreBlock + setup.bandFilters[0].delay / factor + setup.oversamplingFilter.delay / factor;
}

template <typename T>
std::int32_t Processor<T>::latency() const
{
    // The centre extraction's block once more for the regrouping in front of it.
    const std::uint32_t regrouping = centre_mode() ? centreExtraction.block_length() : 0;
    return static_cast<std::int32_t>(aligned_delay() + regrouping);
}

template <typename T>
const parameter::Static& Processor<T>::static_parameters() const
{
    return staticRecord;
}

template <typename T>
std::int32_t Processor<T>::fill_length() const
{
    // The input passes the regrouping and the centre extraction (a block each, frames of two), the band
    // filters and the oversampling low-pass; the delay lines are shorter than these together.
    const std::uint32_t factor = oversampling();
    const std::uint32_t centre = centre_mode() ? 4 * centreExtraction.block_length() : 0;
    const std::uint32_t bandFilter =
        setup.bandFilters.empty() ? 0 : (setup.bandFilters[0].length + factor - 1) / factor;
    const std::uint32_t lowPass = (setup.oversamplingFilter.length + factor - 1) / factor;
    return std::max(static_cast<std::int32_t>(centre + bandFilter + lowPass), latency());
}

// ---- Hand-over between engines ----

template <typename T>
void Processor<T>::start_level_probe()
{
    for (BandState<T>& band : bandStates)
        band.start_level_probe();
}

template <typename T>
void Processor<T>::carry_dynamics_from(const Interface& previous)
{
    if (const auto* single = dynamic_cast<const Processor<float>*>(&previous))
        carry_from(*single);
    else if (const auto* twice = dynamic_cast<const Processor<double>*>(&previous))
        carry_from(*twice);
    for (BandState<T>& band : bandStates)
        band.stop_level_probe();
}

template <typename T>
template <typename S>
void Processor<T>::carry_from(const Processor<S>& previous)
{
    if (previous.setup.rate != setup.rate)
        return;
    const std::uint32_t theirChannels = previous.internal_channels();
    const auto counterpart = [theirChannels](std::uint32_t channel) { return std::min(channel, theirChannels - 1); };
    const std::uint32_t internal = internal_channels();
    for (std::uint32_t c = 0; c < internal; ++c)
        autoControls[c].carry_from(previous.autoControls[counterpart(c)]);
    // An engine built without enabled bands has one band, which covers everything.
    const bool anyEnabled = std::any_of(std::begin(staticRecord.bandEnabled), std::end(staticRecord.bandEnabled),
                                        [](std::uint8_t flag) { return flag != 0; });
    for (std::uint32_t b = 0; b < maxBands; ++b)
    {
        if (anyEnabled && staticRecord.bandEnabled[b] == 0)
            continue;
        BandState<T>& band = bandStates[band_covering(b)];
        const BandState<S>& theirs = previous.bandStates[previous.band_covering(b)];
        for (std::uint32_t c = 0; c < internal; ++c)
            band.carry_envelope(c, theirs, counterpart(c));
        if (!anyEnabled)
            break;
    }
}

template <typename T>
std::uint32_t Processor<T>::band_covering(std::uint32_t band) const
{
    // A disabled band's range goes to the next enabled band above it, or to the highest one below it
    // when none lies above (merged_crossovers).
    const auto& enabled = staticRecord.bandEnabled;
    std::uint32_t chosen = band;
    if (enabled[band] == 0)
    {
        chosen = maxBands;
        for (std::uint32_t b = band + 1; b < maxBands && chosen == maxBands; ++b)
            if (enabled[b] != 0)
                chosen = b;
        for (std::uint32_t b = band; b-- > 0 && chosen == maxBands;)
            if (enabled[b] != 0)
                chosen = b;
        if (chosen == maxBands)
            return 0;
    }
    std::uint32_t position = 0;
    for (std::uint32_t b = 0; b < chosen; ++b)
        position += enabled[b] != 0 ? 1u : 0u;
    return std::min<std::uint32_t>(position, static_cast<std::uint32_t>(bandStates.size()) - 1);
}

// ---- Control ----

template <typename T>
void Processor<T>::reset()
{
    feedbackMgr.reset();
    if (centre_mode())
    {
        pingPongBuffer.reset();
        centreExtraction.reset();
    }
    dryDelay.reset();
    meterDelay.reset();
    controlDelay.reset();
    for (AutoControl<T>& autoControl : autoControls)
        autoControl.reset();
    bandSplitter->reset();
    for (BandState<T>& band : bandStates)
        band.reset();
    outputFilter.reset();
    globalControls.parallel.advance();
    globalControls.bypass.advance();
    globalControls.inputGain.advance();
    globalControls.outputGain.advance();
    settle_glides();
    playingPending = false;
    publishedMeters = feedbackMgr.meters();
}

template <typename T>
void Processor<T>::settle_glides()
{
    inputGlide.settle(globalControls.inputGain.cur);
    outputGlide.settle(globalControls.outputGain.cur);
    parallelGlide.settle(globalControls.parallel.cur ? T(1) : T(0));
    bypassGlide.settle(globalControls.bypass.cur ? T(1) : T(0));
}

template <typename T>
void Processor<T>::reset_meters()
{
    feedbackMgr.reset();
    publishedMeters = feedbackMgr.meters();
}

template <typename T>
const Meters& Processor<T>::meters() const
{
    return publishedMeters;
}

template <typename T>
bool Processor<T>::set_dynamic(const parameter::Dynamic& record)
{
    // Hosts send the settings before every block, mostly unchanged: a record with the bits of the
    // one applied last (and applied whole) would store the same values again.
    if (dynamicApplied && std::memcmp(&record, &appliedDynamic, sizeof record) == 0)
        return true;
    dynamicApplied = false;
    if (!(record.detection >= 0.0f && record.detection <= 1.0f))
        return false;
    globalControls.detection = T(record.detection);

    // An engine built without enabled bands still has one band, but no band settings to give it.
    std::uint32_t enabled = 0;
    for (const std::uint8_t flag : staticRecord.bandEnabled)
        enabled += flag != 0 ? 1u : 0u;
    if (enabled != bandStates.size())
        return false;
    std::uint32_t position = 0;
    for (std::uint32_t b = 0; b < maxBands; ++b)
        if (staticRecord.bandEnabled[b] != 0 && !apply_band(record, b, bandStates[position++]))
            return false;

    globalControls.parallel.cur = record.parallel != 0;
    globalControls.bypass.cur = record.bypass != 0;
    globalControls.inputGain.cur = linear_from_db<T>(record.inputGainDb);
    globalControls.outputGain.cur = linear_from_db<T>(record.outputGainDb);
    for (std::uint32_t b = 0; b < maxBands; ++b)
        for (std::uint32_t g = 0; g < ChannelGroups::count; ++g)
            feedbackMgr.set_silenced(ChannelGroups::count * b + g, record.bands[b].channelSet(g).silenced != 0);
    appliedDynamic = record;
    dynamicApplied = true;
    return true;
}

template <typename T>
bool Processor<T>::apply_band(const parameter::Dynamic& record, std::uint32_t band, BandState<T>& state)
{
    const parameter::Dynamic::Band& source = record.bands[band];
    const std::uint32_t internal = internal_channels();
    // Centre mode: side left and side right take the side set, the centre channel the centre set.
    const auto setOf = [&](std::uint32_t channel) -> const parameter::Dynamic::ChannelSet& {
        return centre_mode() ? (channel < 2 ? source.side : source.centre) : source.lr;
    };
    state.set_link(T(record.channelLink));
    state.set_auto_gain(record.autoGain != 0);
    for (std::uint32_t c = 0; c < internal; ++c)
    {
        const parameter::Dynamic::ChannelSet& set = setOf(c);
        typename BandState<T>::ChannelSettings settings;
        settings.attackMinMs = T(set.attackMinMs);
        settings.attackMaxMs = T(set.attackMaxMs);
        settings.releaseMinMs = T(set.releaseMinMs);
        settings.releaseMaxMs = T(set.releaseMaxMs);
        settings.ratio = T(set.ratio);
        settings.threshold = linear_from_db<T>(set.thresholdDb);
        if (!state.set_channel(c, settings))
            return false;
    }
    state.set_weighting(T(record.weighting));
    for (std::uint32_t c = 0; c < internal; ++c)
    {
        const parameter::Dynamic::ChannelSet& set = setOf(c);
        const float volumeDb = set.volumeDb + source.trimDb;
        state.set_volume(c, (set.silenced ? T(0) : T(1)) * linear_from_db<T>(volumeDb));
    }
    return true;
}

// ---- Processing ----

template <typename T>
bool Processor<T>::process(float* const* io, float* const* bandOutputs, std::uint32_t numSamples)
{
    const profile::ScopedSession scope(session);

    const std::uint32_t external = channels();
    const std::uint32_t bands = static_cast<std::uint32_t>(bandStates.size());
    if (io == nullptr)
        return false;
    for (std::uint32_t c = 0; c < external; ++c)
        if (io[c] == nullptr)
            return false;
    // The band-output pointers of the enabled bands, engine band after engine band. An engine built
    // without enabled bands has one band but no pointers for it, and refuses every call.
    float* bandTargets[2 * maxBands] = {};
    std::uint32_t targetCount = 0;
    for (std::uint32_t b = 0; b < maxBands; ++b)
        if (staticRecord.bandEnabled[b] != 0)
            for (std::uint32_t c = 0; c < external; ++c)
                bandTargets[targetCount++] = bandOutputs != nullptr ? bandOutputs[2 * b + c] : nullptr;
    if (targetCount != external * bands)
        return false;

    for (std::uint32_t first = 0; first < numSamples;)
    {
        const std::uint32_t length = std::min(numSamples - first, chunkLength);
        const Range main = make_range(chunk.main.data(), external, length);
        for (std::uint32_t i = 0; i < bands; ++i)
        {
            // A band whose pointers are all null is not computed: an empty range.
            const float* const* targets = bandTargets + i * external;
            const bool wanted = std::any_of(targets, targets + external, [](const float* p) { return p != nullptr; });
            chunk.bandRanges[i] = wanted ? make_range(chunk.bands[i].data(), external, length) : Range{};
        }
        for (std::uint32_t c = 0; c < external; ++c)
            take_in(io[c] + first, main.channel[c], length);

        if (centre_mode())
            VQ_GUARANTEED(pingPongBuffer.step(
                main, chunk.bandRanges,
                [this](const Range& block, const std::vector<Range>& blockBands) {
                    start_centre_block(block, blockBands);
                },
                [this](std::size_t position, std::size_t count) { play_centre_block(position, count); }));
        else
            run_block(main, chunk.bandRanges);

        for (std::uint32_t c = 0; c < external; ++c)
            give_out(main.channel[c], io[c] + first, length);
        for (std::uint32_t i = 0; i < bands; ++i)
            for (std::uint32_t j = 0; j < external; ++j)
                if (float* target = bandTargets[i * external + j])
                    give_out(chunk.bandRanges[i].channel[j], target + first, length);
        first += length;
    }
    return true;
}

template <typename T>
void Processor<T>::run_block(const Range& io, const std::vector<Range>& bandOutputs)
{
    begin_block(io.sampleCount);
    take_block(io);
    run_range(io, bandOutputs, 0, io.sampleCount);
    end_block();
}

template <typename T>
void Processor<T>::start_centre_block(const Range& block, const std::vector<Range>& blockBands)
{
    // The block before has played out whole by now, so it has been run whole.
    assert(!playingPending && blockBands.size() == playingBands.size());
    begin_block(block.sampleCount);
    take_block(block);
    playing = block;
    std::copy(blockBands.begin(), blockBands.end(), playingBands.begin());
    played = 0;
    playingPending = true;
}

template <typename T>
void Processor<T>::play_centre_block(std::size_t position, std::size_t count)
{
    // Whole pieces of the fixed grid, each before its first sample plays: the calls decide only
    // when a piece runs, never what it computes. The first piece is preceded by the rest of the
    // centre extraction (its analysis ran when the block was taken, in the call that completed it),
    // so the two halves of the extraction's work fall in different calls. A block not taken (before
    // the first, after a reset) plays out as the silence the regrouping holds.
    while (playingPending && played < position + count)
    {
        if (played == 0)
        {
            const profile::ProfileScope scope("upmix");
            VQ_GUARANTEED(centreExtraction.synthesise(make_range(work.upmixBuffer.data(), 3, playing.sampleCount)));
        }
        run_range(playing, playingBands, played, pieceLength);
        played += pieceLength;
        if (played == playing.sampleCount)
        {
            end_block();
            playingPending = false;
        }
    }
}

template <typename T>
void Processor<T>::begin_block(std::size_t hostSamples)
{
    blockLength = hostSamples;
    feedbackMgr.rest_meters();
    blockControls.detection = globalControls.detection;
    if (glideLength > 0)
        begin_global_glides(hostSamples);
    else
        begin_global_ramps(hostSamples);
    for (BandState<T>& band : bandStates)
        band.begin_block(hostSamples);
    for (std::uint32_t r = 0; r < FeedbackMgr<T>::recordCount; ++r)
        blockSilenced[r] = feedbackMgr.silenced(r);
}

template <typename T>
void Processor<T>::begin_global_ramps(std::size_t hostSamples)
{
    const Controls& controls = globalControls;
    const T n = T(hostSamples);
    BlockControls& b = blockControls;
    b.inputGain = {};
    b.inputGain.start = controls.inputGain.prev;
    b.inputGain.step = (controls.inputGain.cur - controls.inputGain.prev) / n;
    b.parallelHeard = controls.parallel.prev || controls.parallel.cur;
    b.parallel = {};
    b.parallel.start = controls.parallel.prev ? T(1) : T(0);
    b.parallel.step = ((controls.parallel.cur ? T(1) : T(0)) - b.parallel.start) / n;
    b.wet = {};
    b.wet.start = controls.bypass.prev ? T(0) : controls.outputGain.prev;
    b.wet.step = ((controls.bypass.cur ? T(0) : controls.outputGain.cur) - b.wet.start) / n;
    b.dry = {};
    b.dry.start = controls.bypass.prev ? T(1) : T(0);
    b.dry.step = ((controls.bypass.cur ? T(1) : T(0)) - b.dry.start) / n;
    b.dryHeard = controls.bypass.prev || controls.bypass.cur;
    b.bypassed = controls.bypass.cur;
    b.inputGainEnd = controls.inputGain.cur;
    b.outputGainEnd = controls.outputGain.cur;
    b.parallelEnd = controls.parallel.cur;
    b.bypassEnd = controls.bypass.cur;
}

template <typename T>
void Processor<T>::begin_global_glides(std::size_t hostSamples)
{
    const Controls& controls = globalControls;
    BlockControls& b = blockControls;
    b.inputGain = inputGlide.next_block(controls.inputGain.cur, glideLength, hostSamples, 1);
    b.parallel = parallelGlide.next_block(controls.parallel.cur ? T(1) : T(0), glideLength, hostSamples, 1);
    b.parallelHeard = !(b.parallel.start == T(0) && b.parallel.target == T(0));
    // The output gain and the bypass fade glide each on their own: the processed signal takes
    // gain × (1 − fade), the dry one the fade.
    b.wet = outputGlide.next_block(controls.outputGain.cur, glideLength, hostSamples, 1);
    b.dry = bypassGlide.next_block(controls.bypass.cur ? T(1) : T(0), glideLength, hostSamples, 1);
    b.dryHeard = !(b.dry.start == T(0) && b.dry.target == T(0));
    b.bypassed = controls.bypass.cur;
    b.inputGainEnd = inputGlide.value;
    b.outputGainEnd = outputGlide.value;
    b.parallelEnd = controls.parallel.cur;
    b.bypassEnd = controls.bypass.cur;
}

template <typename T>
void Processor<T>::take_block(const Range& io)
{
    const std::uint32_t external = channels();
    const std::size_t n = io.sampleCount;
    assert(io.channelCount == external && n > 0 && n <= max_block() && n == blockLength);

    // Dry copy: the input before the input gain, delayed to meet the processed signal, for bypass.
    const Range dry = make_range(work.dryBuffer.data(), external, n);
    VQ_GUARANTEED(dryDelay.process(io, dry));

    {
        const profile::ProfileScope scope("gain in");
        const SampleRamp<T>& ramp = blockControls.inputGain;
        const T* index = work.sampleIndex.data();
        for (std::uint32_t c = 0; c < external; ++c)
        {
            T* x = io.channel[c];
            // A whole centre block (W samples) lands in one call here: the glide takes the vector form.
            if (glideLength > 0)
                orvane::apply_ramp(x, ramp, index, n);
            else if (ramp.step == T(0))
                for (std::size_t k = 0; k < n; ++k)
                    x[k] *= ramp.start;
            else
                for (std::size_t k = 0; k < n; ++k)
                    x[k] *= ramp.start + index[k] * ramp.step;
        }
    }

    // Metered copy: the gained input, delayed likewise, for the input meters and the parallel mix.
    const Range metered = make_range(work.meteredInput.data(), external, n);
    VQ_GUARANTEED(meterDelay.process(io, metered));

    // Centre mode: the block's analysis transforms now, its upmix when its first piece runs (in
    // left/right mode run_range follows at once, and nothing waits).
    if (centre_mode())
    {
        const profile::ProfileScope scope("upmix");
        VQ_GUARANTEED(centreExtraction.analyse(io));
    }
}

template <typename T>
void Processor<T>::run_range(const Range& io, const std::vector<Range>& bandOutputs, std::size_t from,
                             std::size_t count)
{
    const std::uint32_t external = channels();
    const std::uint32_t internal = internal_channels();
    const std::size_t n = blockLength;
    const std::size_t m = oversampling();
    assert(io.sampleCount == n && from + count <= n && count > 0 && bandOutputs.size() == bandStates.size());

    const Range upmixed = centre_mode() ? make_range(work.upmixBuffer.data(), 3, n) : io;
    // The automatic time control analyses the upmixed signal lined up with the band signals.
    const Range aligned = make_range(work.internalSignal.data(), internal, n);
    {
        const profile::ProfileScope scope("delay compensation band filter");
        VQ_GUARANTEED(controlDelay.process(sub_range(upmixed, from, count), sub_range(aligned, from, count)));
    }
    upsample(upmixed, from, count);
    split_bands(from * m, count * m);
    // The input of the range has been taken in by now (in left/right mode `upmixed` is `io`): the
    // band stages write the down-mixed band total over it.
    run_bands(aligned, io, bandOutputs, from * m, count * m);
    const Range metered = make_range(work.meteredInput.data(), external, n);
    {
        const profile::ProfileScope scope("add parallel");
        add_parallel(io, metered, from, count);
    }
    mix_and_fade(io, from, count);
    // The metered input is as it was after its delay: both loudness meterings side by side.
    VQ_GUARANTEED(feedbackMgr.meter_input_and_output(sub_range(metered, from, count), sub_range(io, from, count)));
}

template <typename T>
void Processor<T>::end_block()
{
    const std::uint32_t internal = internal_channels();
    for (std::uint32_t b = 0; b < bandStates.size(); ++b)
    {
        BandState<T>& band = bandStates[b];
        band.end_block();
        for (std::uint32_t c = 0; c < internal; ++c)
        {
            T largest, smallest;
            band.take_gain_extremes(c, largest, smallest);
            feedbackMgr.set_gain_extremes(b, c, largest, smallest);
        }
    }
    advance_ramps();
    meter_bands();
    publishedMeters = feedbackMgr.meters();
}

template <typename T>
void Processor<T>::upsample(const Range& upmixed, std::size_t from, std::size_t count)
{
    const profile::ProfileScope scope("upsample");
    const std::uint32_t m = oversampling();
    const std::size_t rowLength = blockLength * m;
    const T factor = T(m);
    // Into the lowest band's rows, which the band split then filters in place.
    for (std::uint32_t c = 0; c < upmixed.channelCount; ++c)
    {
        T* up = work.bandSignals.data() + c * rowLength + from * m;
        const T* x = upmixed.channel[c] + from;
        if (m == 1)
        {
            std::copy(x, x + count, up);
            continue;
        }
        std::fill(up, up + count * m, T(0));
        for (std::size_t k = 0; k < count; ++k)
            up[k * m] = x[k] * factor;
    }
}

template <typename T>
void Processor<T>::split_bands(std::size_t first, std::size_t count)
{
    const profile::ProfileScope scope("band filter");
    const std::uint32_t internal = internal_channels();
    const std::size_t bands = bandStates.size();
    const std::size_t rowLength = blockLength * oversampling();
    const T* sources[maxInternalChannels] = {};
    T* targets[maxInternalChannels * maxBands] = {};
    for (std::uint32_t c = 0; c < internal; ++c)
    {
        sources[c] = work.bandSignals.data() + c * rowLength + first;
        for (std::size_t b = 0; b < bands; ++b)
            targets[c * bands + b] = work.bandSignals.data() + (b * internal + c) * rowLength + first;
    }
    VQ_GUARANTEED(bandSplitter->process(sources, targets, count));
}

template <typename T>
void Processor<T>::run_bands(const Range& aligned, const Range& io, const std::vector<Range>& bandOutputs,
                             std::size_t first, std::size_t count)
{
    const std::uint32_t internal = internal_channels();
    const std::uint32_t factor = oversampling();
    const std::size_t processingSamples = blockLength * factor;
    BandBlock<T> block;
    block.bandSignals = work.bandSignals.data();
    block.attackControls = work.attackControls.data();
    block.releaseControls = work.releaseControls.data();
    block.work = work.bandWork.data();
    block.total = work.bandTotal.data();
    block.sampleIndex = work.sampleIndex.data();
    block.length = processingSamples;
    block.pieceStride = work.pieceStride;
    const std::uint32_t bands = static_cast<std::uint32_t>(bandStates.size());
    static_assert(BandState<T>::pieceLength % audio::measure::LevelLanes<T>::count == 0,
                  "the band meters take whole vectors of every piece before the last");
    assert(BandState<T>::pieceLength % factor == 0);
    // Piece after piece of the range: the automatic time control, every band's detector and coefficients, then all
    // envelope followers in one pass (they run side by side), then each band's gain, output, volume and sum into the
    // band total, and its meters (which take the block's last piece as the end of it); then the piece's band total down
    // to the host rate.
    const std::size_t end = first + count;
    for (std::size_t offset = first; offset < end;)
    {
        const std::size_t piece = std::min(BandState<T>::pieceLength, end - offset);
        const bool last = offset + piece == processingSamples;
        {
            // Every channel's analysis, then all their smoothers side by side; the analysis and the
            // smoothers run on over the pieces as over a whole block.
            const profile::ProfileScope scope("auto control");
            for (std::uint32_t c = 0; c < internal; ++c)
                VQ_GUARANTEED(autoControls[c].analyse(
                    aligned.channel[c] + offset / factor, piece / factor, work.attackControls.data() + c * piece,
                    work.releaseControls.data() + c * piece, piece, blockControls.detection));
            AutoControl<T>::smooth(autoControls.data(), internal, work.attackControls.data(),
                                   work.releaseControls.data(), piece);
        }
        const Range total = block.total_piece(internal, piece);
        for (std::uint32_t c = 0; c < internal; ++c)
            std::fill(total.channel[c], total.channel[c] + piece, T(0));
        for (std::uint32_t b = 0; b < bands; ++b)
            bandStates[b].prepare(block, offset, piece, bandStates.data(), b);
        {
            const profile::ProfileScope scope("envelope followers");
            EnvelopeRow<T> rows[maxBands * maxInternalChannels];
            std::size_t rowCount = 0;
            for (BandState<T>& band : bandStates)
                for (std::uint32_t c = 0; c < internal; ++c)
                    rows[rowCount++] = band.envelope_row(c);
            follow_envelopes(rows, rowCount, piece);
        }
        for (std::uint32_t b = 0; b < bands; ++b)
        {
            // The piece's share of the band output (host rate), or nothing when nobody asked for it.
            bandStates[b].finish(block, offset, piece, sub_range(bandOutputs[b], offset / factor, piece / factor));
            const Range processed = block.work_piece(internal, piece);
            if (last)
                VQ_GUARANTEED(feedbackMgr.meter_band(b, processed));
            else
                VQ_GUARANTEED(feedbackMgr.meter_band_piece(b, processed));
        }
        {
            const profile::ProfileScope scope("downmix");
            VQ_GUARANTEED(outputFilter.process(total, sub_range(io, offset / factor, piece / factor)));
        }
        offset += piece;
    }
}

template <typename T>
void Processor<T>::add_parallel(const Range& io, const Range& metered, std::size_t from, std::size_t count)
{
    const BlockControls& b = blockControls;
    if (!b.parallelHeard)
        return;
    const T* index = work.sampleIndex.data();
    for (std::uint32_t c = 0; c < io.channelCount; ++c)
    {
        T* x = io.channel[c];
        const T* dry = metered.channel[c];
        if (glideLength > 0)
            for (std::size_t k = from; k < from + count; ++k)
                x[k] += b.parallel.at(index[k]) * dry[k];
        else
            for (std::size_t k = from; k < from + count; ++k)
                x[k] += (b.parallel.start + index[k] * b.parallel.step) * dry[k];
    }
}

template <typename T>
void Processor<T>::mix_and_fade(const Range& io, std::size_t from, std::size_t count)
{
    const BlockControls& b = blockControls;
    const std::size_t n = blockLength;
    const T* index = work.sampleIndex.data();
    for (std::uint32_t c = 0; c < io.channelCount; ++c)
    {
        T* x = io.channel[c];
        const T* dry = work.dryBuffer.data() + c * n;
        if (glideLength > 0)
        {
            // Output gain and bypass fade along their glides: gain × (1 − fade), the dry signal × fade.
            if (b.dryHeard)
                for (std::size_t k = from; k < from + count; ++k)
                {
                    const T fade = b.dry.at(index[k]);
                    x[k] = x[k] * (b.wet.at(index[k]) * (T(1) - fade)) + fade * dry[k];
                }
            else
                for (std::size_t k = from; k < from + count; ++k)
                    x[k] *= b.wet.at(index[k]);
        }
        else if (b.dryHeard)
            for (std::size_t k = from; k < from + count; ++k)
                x[k] = x[k] * (b.wet.start + index[k] * b.wet.step) + (b.dry.start + index[k] * b.dry.step) * dry[k];
        else
            for (std::size_t k = from; k < from + count; ++k)
                x[k] *= b.wet.start + index[k] * b.wet.step;
    }
}

template <typename T>
void Processor<T>::advance_ramps()
{
    const BlockControls& b = blockControls;
    globalControls.parallel.prev = b.parallelEnd;
    globalControls.bypass.prev = b.bypassEnd;
    globalControls.inputGain.prev = b.inputGainEnd;
    globalControls.outputGain.prev = b.outputGainEnd;
    for (BandState<T>& band : bandStates)
        band.advance_volumes();
}

template <typename T>
void Processor<T>::meter_bands()
{
    // A bypassed block publishes meters at rest.
    if (blockControls.bypassed)
    {
        feedbackMgr.reset();
        return;
    }
    const std::uint32_t internal = internal_channels();
    std::uint32_t position = 0;
    for (std::uint32_t b = 0; b < maxBands; ++b)
        if (staticRecord.bandEnabled[b] != 0)
            feedbackMgr.write_band_meters(b, position++, internal, blockSilenced);
}

template class Processor<float>;
template class Processor<double>;

} // namespace vq::orvane::v3
