#include "orvane3/hosting/AudioPath.h"

#include "orvane3/hosting/DynamicRecord.h"
#include "vq/orvane/v3/BandLayout.h"

#include <algorithm>

namespace vq::jp::orvane3 {

AudioPath::AudioPath(EngineHandover& engineHandover, const ParamConfigs& parameterTable,
                     const std::vector<std::atomic<float>*>& rawParameterValues, AudioThreadData& audioThreadData)
    : engines(engineHandover), table(parameterTable), parameterValues(rawParameterValues), threadData(audioThreadData)
{}

void AudioPath::configure(EngineBlock block)
{
    gatheredBlock = block.frames();
    gatherer.configure(block);
}

void AudioPath::takeEngineBeforeStream()
{
    transition.cancel();
    engine = engines.current();
    streamHeard = false;
}

vq::orvane::v3::parameter::Dynamic AudioPath::currentRecord(bool bypass) const noexcept
{
    BandFlags soloed{};
    for (size_t b = 0; b < soloed.size(); ++b)
        soloed[b] = threadData.soloed[b].load(std::memory_order_relaxed);
    return makeDynamicRecord(table, parameterValues.data(), soloed, bypass);
}

void AudioPath::processBlock(juce::AudioBuffer<float>& buffer, int mainWidth, bool bypass, bool offline) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    // Main channels first, then each band's, each group as wide as the main input; missing channels stay null.
    float* io[mainChannels] = {};
    float* bandOutputs[BlockGatherer::bandChannels] = {};
    const int width = std::min(mainChannels, mainWidth);
    int channel = 0;
    for (size_t group = 0; group < 1 + vq::orvane::v3::BandLayout::count; ++group)
        for (int k = 0; k < width && channel < buffer.getNumChannels(); ++k, ++channel)
            (group == 0 ? io[k] : bandOutputs[2 * (group - 1) + k]) = buffer.getWritePointer(channel);

    takeInstalledEngine(offline);
    if (engine == nullptr)
        return;
    streamHeard = true;

    if (resetRequested.exchange(false))
    {
        transition.cancel();
        engine->engine->reset();
        gatherer.clear();
    }
    if (threadData.resetMeters.exchange(false))
    {
        engine->engine->reset_meters();
        transition.resetMeters();
    }

    // The record is read when a block is complete: each engine block takes the settings in effect at its last
    // frame, whatever the host's block lengths.
    gatherer.process(io, bandOutputs, static_cast<std::uint32_t>(buffer.getNumSamples()),
                     [this, bypass](float* const* blockIo, float* const* blockBands, std::uint32_t length) {
                         processEngineBlock(blockIo, blockBands, length, bypass);
                     });
}

void AudioPath::takeInstalledEngine(bool offline) noexcept
{
    // An offline render starts with its own engine; in real time the next engine waits for a change to end.
    if (offline)
        transition.cancel();
    if (transition.active())
        return;
    auto previous = engine;
    engines.acquire(engine);
    if (engine == previous)
        return;
    // The engine taken before the stream and not heard yet is replaced outright, as if it never came.
    if (!offline && previous != nullptr && streamHeard)
        transition.begin(std::move(previous), *engine);
    // An engine heard at once (an offline render's, one for a new rate or channel count) starts the stream
    // afresh: nothing gathered for the one before it plays out.
    if (!transition.active())
        gatherer.clear();
}

void AudioPath::processEngineBlock(float* const* io, float* const* bandOutputs, std::uint32_t length,
                                   bool bypass) noexcept
{
    const auto record = currentRecord(bypass);
    const auto& meters = transition.process(*engine->engine, record, io, bandOutputs, length);
    engine->info->meters.publish(meters);
}

} // namespace vq::jp::orvane3
