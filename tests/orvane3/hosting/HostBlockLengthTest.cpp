// The processor at any host block length, with real engines. A host that promises blocks of 512 and calls with
// one frame at a time, with 7, 32 or 512, or with random lengths (some longer than it promised) hears the same
// output, sample for sample, with automation, host bypass, an engine change, a reset and an offline switch
// mid-stream. The reference is the bare engine run on whole engine blocks (32 frames at 48 kHz, whatever the
// host promised), each with the settings in effect at its last frame, its output one engine block later; the
// host is told that block in the latency. Nothing allocates or frees in any call.
#include "orvane3/OrvaneAudioProcessor.h"
#include "orvane3/hosting/DynamicRecord.h"
#include "support/Signals.h"
#include "support/plugin/HostPlayback.h"
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"
#include "support/plugin/ScopedWrapperType.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/Constructor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::jp::orvane3::ParamConfigs;

namespace {

constexpr double rate = 48000.0;
/** The host's promised largest block. */
constexpr int promised = 512;
/** The engine's block at 48 kHz, whatever the host promised: 32 frames. */
constexpr int engineBlock = 32;
constexpr int length = 40 * promised;

using vq::test::CallPattern;
using Script = vq::test::HostScript<OrvaneAudioProcessor>;
using Change = std::function<void(OrvaneAudioProcessor&)>;

const CallPattern callPatterns[] = {
    {"1", 1, 0, 0},
    {"7", 7, 0, 0},
    {"32", 32, 0, 0},
    {"512", 512, 0, 0},
    {"random up to 1500 (shorter and longer than promised)", 0, 39, 1500},
};

/** Every band of every set compresses the test noise. */
void compressEveryBand(OrvaneAudioProcessor& processor)
{
    const juce::SharedResourcePointer<ParamConfigs> configs;
    for (auto& set : configs->bands)
        for (auto& band : set)
        {
            vq::test::setValueOf(processor, band.threshold.id, -30.0f);
            vq::test::setValueOf(processor, band.ratio.id, 4.0f);
            vq::test::setValueOf(processor, band.attackMin.id, 2.0f);
            vq::test::setValueOf(processor, band.attackMax.id, 30.0f);
            vq::test::setValueOf(processor, band.releaseMin.id, 40.0f);
            vq::test::setValueOf(processor, band.releaseMax.id, 300.0f);
        }
    vq::test::setValueOf(processor, configs->detection.id, 50.0f);
    vq::test::setValueOf(processor, configs->channelLink.id, 50.0f);
}

/** Sets row `row` of band `band` in every channel set. */
Change everySet(int band, ParamConfigs::BandRow row, float value)
{
    return [=](OrvaneAudioProcessor& processor) {
        const juce::SharedResourcePointer<ParamConfigs> configs;
        for (auto& set : configs->bands)
            vq::test::setValueOf(processor, set[band].rows[row].id, value);
    };
}

/** Sets the global row `index` (ParamConfigs::inputGainIndex, …). */
Change global(int index, float value)
{
    return [=](OrvaneAudioProcessor& processor) {
        const juce::SharedResourcePointer<ParamConfigs> configs;
        vq::test::setValueOf(processor, configs->params[static_cast<size_t>(index)]->id, value);
    };
}

/**
 * Every band compressing, unweighted, at the low-latency quality in real time and the master quality offline.
 * Without band weighting: a new engine glides its weighting in over its first block, a reset one does not.
 */
void compressUnweightedMasterOffline(OrvaneAudioProcessor& processor)
{
    compressEveryBand(processor);
    global(ParamConfigs::weightingIndex, 0.0f)(processor);
    processor.dataProperties.filterType.set(0);
    processor.dataProperties.offlineRenderMasterQ.set(true);
}

/** Stereo noise, the channels independent. */
juce::AudioBuffer<float> testInput()
{
    juce::AudioBuffer<float> input(2, length);
    for (int c = 0; c < 2; ++c)
    {
        const auto samples = vq::test::whiteNoise<float>(length, 3801u + static_cast<std::uint32_t>(c), 0.4);
        std::copy(samples.begin(), samples.end(), input.getWritePointer(c));
    }
    return input;
}

/** A processor with `outputBuses` stereo output buses (6: the band outputs), set up by `setUp`, then prepared. */
std::unique_ptr<OrvaneAudioProcessor> makeProcessor(int outputBuses, const Change& setUp)
{
    const vq::test::ScopedWrapperType wrapper(outputBuses == 6 ? juce::AudioProcessor::wrapperType_VST3
                                                               : juce::AudioProcessor::wrapperType_LV2);
    auto processor = std::make_unique<OrvaneAudioProcessor>();
    setUp(*processor);
    processor->setRateAndBufferSizeDetails(rate, promised);
    processor->prepareToPlay(rate, promised);
    return processor;
}

/** Plays `input` through `processor` (from frame `from` on); counts the calls' heap operations. */
juce::AudioBuffer<float> play(OrvaneAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                              const CallPattern& pattern, const Script& script, std::size_t& heapOperations,
                              int from = 0)
{
    return vq::test::playThrough(processor, input, pattern, script, from, &heapOperations);
}

/**
 * The engine-block reference: the bare engine for `processor`'s record on whole blocks of the engine's length,
 * each given the record of the settings in effect at its last frame (applied to `settings`, an instance set up
 * like the played one), its output one block late. Returns the same channels play() does; `meters` gets the
 * engine's meters after the last block, `latency` its latency.
 */
juce::AudioBuffer<float> engineBlockReference(OrvaneAudioProcessor& processor, OrvaneAudioProcessor& settings,
                                              const juce::AudioBuffer<float>& input, const Script& script,
                                              vq::orvane::v3::Meters& meters, int& latency)
{
    const juce::SharedResourcePointer<ParamConfigs> configs;
    std::vector<const std::atomic<float>*> values;
    for (const auto* row : configs->params)
        values.push_back(settings.parameterState.getRawParameterValue(row->id));
    const auto record = [&](bool bypass) {
        return vq::jp::orvane3::makeDynamicRecord(*configs, values.data(), settings.getSoloedBands(), bypass);
    };

    auto engine = vq::orvane::v3::Constructor{}(processor.gatherStaticParameters(), engineBlock,
                                                OrvaneAudioProcessor::engineGlideMs);
    EXPECT_NE(engine, nullptr);
    if (engine == nullptr)
        return {};
    latency = engine->latency();
    engine->set_dynamic(record(false));
    engine->reset();

    const int channels = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> output(channels, input.getNumSamples());
    output.clear();
    juce::AudioBuffer<float> block(channels, engineBlock);
    std::size_t next = 0;
    for (int start = 0; start + engineBlock <= input.getNumSamples(); start += engineBlock)
    {
        const int last = start + engineBlock - 1;
        for (; next < script.events.size() && script.events[next].frame <= last; ++next)
            script.events[next].change(settings);
        EXPECT_TRUE(engine->set_dynamic(record(last >= script.bypassFrom && last < script.bypassTo)));
        block.clear();
        for (int c = 0; c < 2; ++c)
            block.copyFrom(c, 0, input, c, start, engineBlock);
        float* io[2] = {block.getWritePointer(0), block.getWritePointer(1)};
        float* bands[2 * vq::orvane::v3::BandLayout::count] = {};
        for (int k = 0; k < static_cast<int>(std::size(bands)) && 2 + k < channels; ++k)
            bands[k] = block.getWritePointer(2 + k);
        EXPECT_TRUE(engine->process(io, bands, engineBlock));
        if (start + engineBlock < input.getNumSamples())
            for (int c = 0; c < channels; ++c)
                output.copyFrom(c, start + engineBlock, block, c, 0,
                                std::min(engineBlock, input.getNumSamples() - start - engineBlock));
    }
    meters = engine->meters();
    return output;
}

/** The first frame and channel where two renders differ, or an empty text when they are equal to the bit. */
std::string firstDifference(const juce::AudioBuffer<float>& heard, const juce::AudioBuffer<float>& expected,
                            int from = 0, int offset = 0)
{
    for (int i = from; i < heard.getNumSamples(); ++i)
        for (int c = 0; c < heard.getNumChannels(); ++c)
            if (std::memcmp(heard.getReadPointer(c) + i, expected.getReadPointer(c) + i - offset, sizeof(float)) != 0)
                return "channel " + std::to_string(c) + " frame " + std::to_string(i) + ": " +
                       std::to_string(heard.getSample(c, i)) + " instead of " +
                       std::to_string(expected.getSample(c, i - offset));
    return {};
}

} // namespace

TEST(HostBlockLength, EveryCallPatternHearsTheEngineInItsBlocksOneBlockLateWithAutomationLandingOnItsBlock)
{
    vq::test::ScopedHome home;
    const auto input = testInput();
    struct Case
    {
        const char* what;
        int quality;
        bool centreSide;
        int outputBuses;
    };
    const Case cases[] = {
        {"low latency, left/right", 0, false, 1},
        {"ultra, centre/side, band outputs", 1, true, 6},
        {"master, left/right, band outputs", 2, false, 6},
    };
    // Changes at frames inside engine blocks and on one block's edge; the host bypass spans several blocks.
    Script script;
    script.events = {
        {3000, global(ParamConfigs::outputGainIndex, -6.0f)},
        {7777, everySet(0, ParamConfigs::ratioRow, 8.0f)},
        {15001, everySet(2, ParamConfigs::thresholdRow, -40.0f)},
        {16384, global(ParamConfigs::inputGainIndex, 3.0f)},
    };
    script.bypassFrom = 9001;
    script.bypassTo = 12345;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Change setUp = [&c](OrvaneAudioProcessor& processor) {
            compressEveryBand(processor);
            processor.dataProperties.filterType.set(c.quality);
            processor.dataProperties.topology.set(c.centreSide);
        };
        auto settings = makeProcessor(c.outputBuses, setUp);
        auto reference = makeProcessor(c.outputBuses, setUp);
        vq::orvane::v3::Meters referenceMeters{};
        int engineLatency = 0;
        const auto expected =
            engineBlockReference(*reference, *settings, input, script, referenceMeters, engineLatency);
        ASSERT_EQ(expected.getNumChannels(), c.outputBuses == 6 ? 12 : 2);
        ASSERT_GT(expected.getMagnitude(0, length / 2, length / 2), 0.01f) << "the reference is silent";

        for (const auto& pattern : callPatterns)
        {
            SCOPED_TRACE(std::string("host blocks of ") + pattern.name);
            auto processor = makeProcessor(c.outputBuses, setUp);
            EXPECT_EQ(processor->getLatencySamples(), engineLatency + engineBlock);
            std::size_t heapOperations = 0;
            const auto heard = play(*processor, input, pattern, script, heapOperations);
            EXPECT_EQ(firstDifference(heard, expected), "");
            EXPECT_EQ(heapOperations, 0u) << "allocations or releases in the calls";
            vq::orvane::v3::Meters meters{};
            ASSERT_TRUE(OrvaneAudioProcessor::readMeters(processor->processorInfo, meters));
            EXPECT_EQ(std::memcmp(&meters, &referenceMeters, sizeof meters), 0) << "the meters of the last block";
        }
    }
}

TEST(HostBlockLength, AnEngineChangeAResetAndAnOfflineSwitchLandAlikeAtEveryBlockLength)
{
    vq::test::ScopedHome home;
    const auto input = testInput();
    const Change setUp = compressUnweightedMasterOffline;
    // HMF off mid-stream: a new engine, taken over in real time while the old one fades out (over well under
    // 14000 frames at this quality); then a host reset.
    constexpr int changeAt = 3001, resetAt = 15000, hmf = 3;
    Script script;
    script.events = {{changeAt,
                      [](OrvaneAudioProcessor& processor) {
                          processor.dataProperties.bandsEnabled.set({true, true, true, false, true});
                          processor.rebuildEngineIfChanged();
                      }},
                     {resetAt, [](OrvaneAudioProcessor& processor) { processor.reset(); }}};

    juce::AudioBuffer<float> longBlocks;
    for (const auto& pattern : callPatterns)
    {
        SCOPED_TRACE(std::string("host blocks of ") + pattern.name);
        auto processor = makeProcessor(6, setUp);
        std::size_t heapOperations = 0;
        const auto heard = play(*processor, input, pattern, script, heapOperations);
        EXPECT_EQ(heapOperations, 0u) << "allocations or releases in the calls";
        EXPECT_EQ(processor->processorInfo->staticParameters.bandEnabled[hmf], 0);
        if (longBlocks.getNumChannels() == 0)
            longBlocks = heard; // the first pattern is the reference of the others
        else
            EXPECT_EQ(firstDifference(heard, longBlocks), "");

        // Once the old engine is gone, the band it had and the new one has not is silent.
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(heard.getMagnitude(2 + 2 * hmf + c, resetAt - 1000, 1000), 0.0f) << "band output " << c;

        // From the reset on, the output is that of an instance that starts there.
        auto fresh = makeProcessor(6, [&](OrvaneAudioProcessor& p) {
            setUp(p);
            p.dataProperties.bandsEnabled.set({true, true, true, false, true});
        });
        const auto restarted = play(*fresh, input, pattern, {}, heapOperations, resetAt);
        juce::AudioBuffer<float> tail(heard.getNumChannels(), length - resetAt);
        for (int c = 0; c < heard.getNumChannels(); ++c)
            tail.copyFrom(c, 0, heard, c, resetAt, length - resetAt);
        EXPECT_EQ(firstDifference(tail, restarted), "") << "after the reset";
    }

    // An offline switch mid-block: the render's engine (the master quality) starts the stream afresh, as an
    // instance that starts offline there.
    constexpr int offlineAt = 6007;
    Script offline;
    offline.events = {{offlineAt, [](OrvaneAudioProcessor& processor) { processor.setNonRealtime(true); }}};
    for (const auto& pattern : {callPatterns[1], callPatterns[4]})
    {
        SCOPED_TRACE(std::string("host blocks of ") + pattern.name);
        auto processor = makeProcessor(1, setUp);
        std::size_t heapOperations = 0;
        const auto heard = play(*processor, input, pattern, offline, heapOperations);
        EXPECT_EQ(processor->processorInfo->staticParameters.quality, 2);
        auto fresh = makeProcessor(1, [&](OrvaneAudioProcessor& p) {
            setUp(p);
            p.setNonRealtime(true);
        });
        const auto rendered = play(*fresh, input, pattern, {}, heapOperations, offlineAt);
        juce::AudioBuffer<float> tail(2, length - offlineAt);
        for (int c = 0; c < 2; ++c)
            tail.copyFrom(c, 0, heard, c, offlineAt, length - offlineAt);
        EXPECT_EQ(firstDifference(tail, rendered), "");
        EXPECT_GT(rendered.getMagnitude(0, rendered.getNumSamples() / 2, rendered.getNumSamples() / 2), 0.01f);
    }
}

// In an offline render every engine is heard at once from a fresh stream, as in an instance that starts offline
// where it arrives: the render's own engine when the switch comes while a real-time change is still running, and
// an engine for a setting changed mid-render. Neither fades in beside the one before it, nor plays out what was
// gathered for that one.
TEST(HostBlockLength, InAnOfflineRenderEveryNewEngineStartsTheStreamAfresh)
{
    vq::test::ScopedHome home;
    const auto input = testInput();
    const Change setUp = compressUnweightedMasterOffline;
    const Change hmfOff = [](OrvaneAudioProcessor& processor) {
        processor.dataProperties.bandsEnabled.set({true, true, true, false, true});
        processor.rebuildEngineIfChanged();
    };
    const Change offline = [](OrvaneAudioProcessor& processor) { processor.setNonRealtime(true); };
    struct Case
    {
        const char* what;
        Script script;
        /** Where the last engine arrives. */
        int freshFrom;
    };
    // The real-time change from 3001 lasts well beyond 4500 frames (its probe alone takes 2400).
    const Case cases[] = {
        {"the switch while a real-time change runs", {{{3001, hmfOff}, {4500, offline}}}, 4500},
        {"a setting changed mid-render", {{{3001, offline}, {9001, hmfOff}}}, 9001},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& pattern : {callPatterns[1], callPatterns[4]})
        {
            SCOPED_TRACE(std::string("host blocks of ") + pattern.name);
            auto processor = makeProcessor(6, setUp);
            std::size_t heapOperations = 0;
            const auto heard = play(*processor, input, pattern, c.script, heapOperations);
            EXPECT_EQ(processor->processorInfo->staticParameters.quality, 2);
            auto fresh = makeProcessor(6, [&](OrvaneAudioProcessor& p) {
                setUp(p);
                p.dataProperties.bandsEnabled.set({true, true, true, false, true});
                p.setNonRealtime(true);
            });
            const auto rendered = play(*fresh, input, pattern, {}, heapOperations, c.freshFrom);
            juce::AudioBuffer<float> tail(heard.getNumChannels(), length - c.freshFrom);
            for (int ch = 0; ch < heard.getNumChannels(); ++ch)
                tail.copyFrom(ch, 0, heard, ch, c.freshFrom, length - c.freshFrom);
            EXPECT_EQ(firstDifference(tail, rendered), "");
            EXPECT_GT(rendered.getMagnitude(0, rendered.getNumSamples() / 2, rendered.getNumSamples() / 2), 0.01f);
        }
    }
}
