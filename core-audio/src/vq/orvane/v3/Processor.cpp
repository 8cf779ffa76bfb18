#include "vq/orvane/v3/Processor.h"

#include "vq/filter/crossover/FilterSetCache.h"
#include "vq/orvane/OversamplingFilters.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/StaticSetup.h"
#include "vq/profile/ScopedSession.h"

#include <algorithm>
#include <cmath>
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

} // namespace

template <typename T>
Processor<T>::Processor() : session(std::make_shared<profile::Session>())
{}

template <typename T>
Processor<T>::~Processor() = default;

template <typename T>
std::int32_t Processor<T>::latency() const
{
    return static_cast<std::int32_t>(Core::latency);
}

template <typename T>
const parameter::Static& Processor<T>::static_parameters() const
{
    return staticRecord;
}

template <typename T>
const Meters& Processor<T>::meters() const
{
    return FeedbackMgr<T>::meters;
}

template <typename T>
void Processor<T>::reset()
{
    FeedbackMgr<T>::reset();
    Core::reset();
}

template <typename T>
void Processor<T>::reset_meters()
{
    FeedbackMgr<T>::reset();
}

template <typename T>
bool Processor<T>::initialize(const parameter::Static& record, std::uint32_t maximumBlockSize)
{
    const bool centre = record.topology == 1;
    std::uint32_t centreBlock = 0;
    if (centre)
    {
        centreBlock = centre_block_length(record.sampleRate);
        if (centreBlock == 0)
            return false;
    }
    this->enabled = centre;
    this->requestedLength = centreBlock;
    this->maximumHostBlock = maximumBlockSize;
    this->topology = record.topology;
    for (std::size_t b = 0; b < BandLayout::count; ++b)
        this->bandEnabled[b] = record.bandEnabled[b] != 0;

    const std::uint32_t multiple = rate_multiple(record.sampleRate);
    if (multiple == 0)
        return false;
    const std::uint32_t factor = oversampling_factor(record.quality, multiple);
    if (factor == 0)
        return false;

    StaticParameters<T> sp;
    sp.rate = static_cast<std::uint32_t>(record.sampleRate);
    sp.processingRate = sp.rate * factor;
    sp.channels = static_cast<std::uint32_t>(record.channels);

    typename filter::crossover::FilterSetCache<T>::Key key;
    key.crossovers = merged_crossovers<T>(record);
    key.quality = record.quality;
    key.slope = record.slope;
    key.rate = sp.rate;
    key.processingRate = sp.processingRate;
    if (!filter::crossover::FilterSetCache<T>::instance().acquire(key, sp.bandFilters))
        return false;
    sp.bandWeights = band_weights<T>(key.crossovers);

    if (factor > 1)
    {
        const filter::crossover::FilterView<float> table = oversampling_filter(factor);
        oversamplingTaps.assign(table.taps, table.taps + table.length);
        sp.oversamplingFilter.taps = oversamplingTaps.data();
        sp.oversamplingFilter.length = static_cast<std::uint32_t>(oversamplingTaps.size());
        sp.oversamplingFilter.delay = (sp.oversamplingFilter.length - 1) / 2;
    }

    if (!Core::initialize(sp))
        return false;
    return prepare_interface(record);
}

template <typename T>
bool Processor<T>::prepare_interface(const parameter::Static& record)
{
    staticRecord = record;

    layout.topology = record.topology;
    layout.enabledBands = 0;
    for (std::size_t b = 0; b < BandLayout::count; ++b)
    {
        layout.bandEnabled[b] = record.bandEnabled[b];
        if (record.bandEnabled[b] != 0)
            ++layout.enabledBands;
    }
    layout.channels = static_cast<std::uint32_t>(record.channels);
    layout.internalChannels = record.topology == 1 ? 3u : layout.channels;
    const bool fits = (record.topology == 0 && (record.channels == 1 || record.channels == 2)) ||
                      (record.topology == 1 && record.channels == 2);
    if (!fits)
        return false;

    bandSettings.resize(layout.enabledBands);
    for (BandSettings& settings : bandSettings)
    {
        settings.channelSettings.resize(layout.internalChannels);
        settings.gains.resize(layout.internalChannels, T(0));
    }

    ioChannels = layout.channels;
    bandCount = static_cast<std::uint32_t>(this->bandStates.size());
    blockSize = Core::maxChunk;
    blockBuffer.assign(std::size_t(blockSize) * ioChannels, T(0));
    bandBuffers.assign(bandCount, std::vector<T>(std::size_t(blockSize) * ioChannels, T(0)));
    bandRanges.assign(bandCount, Range{});
    blockCallback = [this](const Range& main, const std::vector<Range>& bands) { return this->step(main, bands); };
    return true;
}

template <typename T>
void Processor<T>::stage_band(const parameter::Dynamic& record, std::uint32_t band, BandSettings& settings) const
{
    const parameter::Dynamic::Band& source = record.bands[band];
    settings.weighting = T(record.weighting);
    settings.channelLink = T(record.channelLink);
    settings.autoGain = record.autoGain != 0;
    const std::uint32_t internal =
        std::min<std::uint32_t>(layout.internalChannels, static_cast<std::uint32_t>(settings.gains.size()));
    for (std::uint32_t i = 0; i < internal && i < settings.channelSettings.size(); ++i)
    {
        const parameter::Dynamic::ChannelSet& set =
            layout.topology == 1 ? (i < 2 ? source.side : source.centre) : source.lr;
        const float volumeDb = set.volumeDb + source.trimDb;
        settings.gains[i] = (set.silenced ? T(0) : T(1)) * linear_from_db<T>(volumeDb);
        ChannelSettings& channel = settings.channelSettings[i];
        channel.attackMinMs = T(set.attackMinMs);
        channel.attackMaxMs = T(set.attackMaxMs);
        channel.releaseMinMs = T(set.releaseMinMs);
        channel.releaseMaxMs = T(set.releaseMaxMs);
        channel.ratio = T(set.ratio);
        channel.threshold = linear_from_db<T>(set.thresholdDb);
    }
}

template <typename T>
bool Processor<T>::set_dynamic(const parameter::Dynamic& record)
{
    std::uint32_t k = 0;
    for (std::uint32_t b = 0; b < BandLayout::count; ++b)
        if (layout.bandEnabled[b] != 0 && k < bandSettings.size())
            stage_band(record, b, bandSettings[k++]);

    pendingDetection = T(record.detection);
    pendingParallel = record.parallel != 0;
    pendingBypass = record.bypass != 0;
    pendingInputGain = linear_from_db<T>(record.inputGainDb);
    pendingOutputGain = linear_from_db<T>(record.outputGainDb);

    const std::uint32_t internal = this->internal_channels();

    if (!(record.detection >= 0.0f && record.detection <= 1.0f))
        return false;
    this->detection = T(record.detection);

    if (bandSettings.size() != this->bandStates.size())
        return false;
    for (std::size_t j = 0; j < this->bandStates.size(); ++j)
    {
        BandState<T>& state = this->bandStates[j];
        const BandSettings& settings = bandSettings[j];
        if (settings.channelSettings.size() != state.channels || state.detectors.size() < state.channels)
            return false;
        state.linkCur = settings.channelLink;
        state.autoGain = settings.autoGain;
        for (std::uint32_t i = 0; i < state.channels; ++i)
        {
            DetectorChannel<T>& detector = state.detectors[i];
            const ChannelSettings& channel = settings.channelSettings[i];
            detector.attackMinMs = channel.attackMinMs;
            detector.attackMaxMs = channel.attackMaxMs;
            detector.releaseMinMs = channel.releaseMinMs;
            detector.releaseMaxMs = channel.releaseMaxMs;
            if (!(channel.ratio > T(0)) || !(channel.threshold > T(0)))
                return false;
            detector.inverseRatioCur = T(1) / channel.ratio;
            detector.thresholdCur = channel.threshold;
        }
        state.weightingCur = settings.weighting;
        if (settings.gains.size() != internal || state.volumes.size() < internal)
            return false;
        for (std::uint32_t c = 0; c < internal; ++c)
            state.volumes[c].cur = settings.gains[c];
    }

    this->parallelCur = pendingParallel;
    this->bypassCur = pendingBypass;
    this->inputGainCur = pendingInputGain;
    this->outputGainCur = pendingOutputGain;

    for (std::size_t b = 0; b < BandLayout::count; ++b)
        for (std::size_t g = 0; g < ChannelGroups::count; ++g)
            this->silenced[ChannelGroups::count * b + g] = record.bands[b].channelSet(g).silenced != 0;
    return true;
}

template <typename T>
bool Processor<T>::process(float* const* io, float* const* bandOutputs, std::uint32_t numSamples)
{
    const profile::ScopedSession scope(session);

    const std::uint32_t external = this->parameters.channels;
    if (external != ioChannels || external > 2 || io == nullptr)
        return false;
    float* bandTargets[2 * BandLayout::count] = {};
    std::uint32_t targetCount = 0;
    for (std::uint32_t b = 0; b < BandLayout::count; ++b)
        if (staticRecord.bandEnabled[b] != 0)
            for (std::uint32_t c = 0; c < external; ++c)
                bandTargets[targetCount++] = bandOutputs != nullptr ? bandOutputs[2 * b + c] : nullptr;
    if (targetCount != ioChannels * bandCount)
        return false;
    for (std::uint32_t c = 0; c < ioChannels; ++c)
        if (io[c] == nullptr)
            return false;

    for (std::uint32_t first = 0; first < numSamples;)
    {
        const std::uint32_t chunk = std::min(numSamples - first, blockSize);
        blockRange = make_range(blockBuffer.data(), ioChannels, chunk);
        for (std::uint32_t i = 0; i < bandCount; ++i)
        {
            // A band whose pointers are all null is not computed: an empty range.
            const float* const* targets = bandTargets + i * ioChannels;
            const bool wanted = std::any_of(targets, targets + ioChannels, [](const float* p) { return p != nullptr; });
            bandRanges[i] = wanted ? make_range(bandBuffers[i].data(), ioChannels, chunk) : Range{};
        }
        for (std::uint32_t c = 0; c < ioChannels; ++c)
            take_in(io[c] + first, blockRange.channel[c], chunk);

        if (!blockCallback(blockRange, bandRanges))
            return false;

        for (std::uint32_t c = 0; c < ioChannels; ++c)
            give_out(blockRange.channel[c], io[c] + first, chunk);
        for (std::uint32_t i = 0; i < bandCount; ++i)
            for (std::uint32_t j = 0; j < ioChannels; ++j)
                if (float* target = bandTargets[i * ioChannels + j])
                    give_out(bandRanges[i].channel[j], target + first, chunk);
        first += chunk;
    }
    return true;
}

template class Processor<float>;
template class Processor<double>;

} // namespace vq::orvane::v3
