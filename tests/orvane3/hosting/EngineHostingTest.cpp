// The processor around the engine: the per-block record from the parameters and the "Data" state,
// channel mapping, the meter hand-over, and when engines are built, installed and released. A recording
// engine behind the constructor seam shows what the engine is handed.
#include "orvane3/OrvaneAudioProcessor.h"
#include "orvane3/hosting/InstalledEngine.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"
#include "support/plugin/RecordingEngine.h"
#include "support/plugin/ScopedHome.h"
#include "support/plugin/ScopedWrapperType.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/thread/AsyncSingleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

using vq::jp::orvane3::BandFlags;
using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::jp::orvane3::ParamConfigs;
using vq::orvane::v3::parameter::Dynamic;
using vq::test::RecordingConstructor;
using vq::test::RecordingEngine;

using vq::test::ScopedWrapperType;

namespace {

/**
 * The length of the blocks the tests hand over, which they also announce: the processor gathers the host's
 * frames into engine blocks of this length at 48 kHz, so every call is one engine block.
 */
constexpr int hostBlock = 32;

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

juce::RangedAudioParameter& parameter(OrvaneAudioProcessor& processor, const juce::String& id)
{
    return *processor.parameterState.getParameter(id);
}

void setValue(OrvaneAudioProcessor& processor, const juce::String& id, float value)
{
    auto& p = parameter(processor, id);
    p.setValueNotifyingHost(p.convertTo0to1(value));
}

float rawValue(OrvaneAudioProcessor& processor, const juce::String& id)
{
    return processor.parameterState.getRawParameterValue(id)->load();
}

void pump(int milliseconds)
{
    vq::test::pumpMessages(milliseconds);
}

class EngineHostingTest : public ::testing::Test
{
protected:
    void SetUp() override { makeProcessor(); }

    void makeProcessor(int outputBuses = 1, bool mono = false)
    {
        processor.reset();
        const ScopedWrapperType wrapper(outputBuses == 6 ? juce::AudioProcessor::wrapperType_VST3
                                                         : juce::AudioProcessor::wrapperType_LV2);
        processor = std::make_unique<OrvaneAudioProcessor>();
        if (mono)
        {
            auto layout = processor->getBusesLayout();
            for (auto& bus : layout.inputBuses)
                bus = juce::AudioChannelSet::mono();
            for (auto& bus : layout.outputBuses)
                bus = juce::AudioChannelSet::mono();
            ASSERT_TRUE(processor->setBusesLayout(layout));
        }
        processor->setEngineConstructor(engines.function());
        processor->setRateAndBufferSizeDetails(48000.0, hostBlock);
    }

    void prepare()
    {
        processor->prepareToPlay(48000.0, hostBlock);
        ASSERT_NE(engines.latest(), nullptr);
    }

    /** One block through processBlock (or processBlockBypassed); returns the buffer. */
    juce::AudioBuffer<float> process(bool bypassed = false, int channels = -1, int samples = hostBlock)
    {
        juce::AudioBuffer<float> buffer(channels < 0 ? processor->getTotalNumOutputChannels() : channels, samples);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample(c, i, 0.001f * static_cast<float>(c + 1) + 1e-6f * static_cast<float>(i));
        juce::MidiBuffer midi;
        if (bypassed)
            processor->processBlockBypassed(buffer, midi);
        else
            processor->processBlock(buffer, midi);
        return buffer;
    }

    const Dynamic& record() { return engines.latest()->lastRecord; }

    vq::test::ScopedHome home;
    RecordingConstructor engines;
    std::unique_ptr<OrvaneAudioProcessor> processor;
};

} // namespace

TEST_F(EngineHostingTest, EveryParameterReachesItsOwnFieldOfTheRecord)
{
    prepare();
    // A distinct position for every row, spread over the travel, so a transposed field shows.
    auto& parameters = processor->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost((static_cast<float>((i * 37) % 113) + 0.5f) / 113.0f);
    process();
    const auto& r = record();

    auto level = [this](const juce::String& id) {
        const auto v = rawValue(*processor, id);
        return v <= -100.0f ? minusInfinity : v;
    };
    EXPECT_EQ(r.inputGainDb, level("InputGain"));
    EXPECT_EQ(r.outputGainDb, level("OutputGain"));
    EXPECT_FLOAT_EQ(r.detection, rawValue(*processor, "Detection") / 100.0f);
    EXPECT_FLOAT_EQ(r.channelLink, rawValue(*processor, "Channel Link") / 100.0f);
    EXPECT_FLOAT_EQ(r.weighting, rawValue(*processor, "Weighting") / 100.0f);
    EXPECT_EQ(r.parallel != 0, rawValue(*processor, "Parallel Mode") >= 0.5f);
    EXPECT_EQ(r.autoGain != 0, rawValue(*processor, "Auto Gain") >= 0.5f);
    EXPECT_FALSE(r.bypass);

    for (size_t b = 0; b < vq::orvane::v3::BandLayout::count; ++b)
    {
        EXPECT_EQ(r.bands[b].trimDb, rawValue(*processor, "Global Band Trim")) << b;
        for (size_t s = 0; s < vq::orvane::v3::ChannelGroups::count; ++s)
        {
            const auto name =
                juce::String(vq::orvane::v3::ChannelGroups::prefixes[s]) + vq::orvane::v3::BandLayout::names[b];
            const auto& set = r.bands[b].channelSet(s);
            EXPECT_EQ(set.volumeDb, level(name + " Volume")) << name;
            EXPECT_EQ(set.thresholdDb, rawValue(*processor, name + " Threshold")) << name;
            EXPECT_EQ(set.ratio, rawValue(*processor, name + " Ratio")) << name;
            EXPECT_EQ(set.attackMinMs, rawValue(*processor, name + " Attack Min")) << name;
            EXPECT_EQ(set.attackMaxMs, rawValue(*processor, name + " Attack Max")) << name;
            EXPECT_EQ(set.releaseMinMs, rawValue(*processor, name + " Release Min")) << name;
            EXPECT_EQ(set.releaseMaxMs, rawValue(*processor, name + " Release Max")) << name;
            EXPECT_FALSE(set.silenced) << name;
        }
    }
    // The positions really gave distinct values within each kind of row.
    EXPECT_NE(r.bands[0].lr.thresholdDb, r.bands[1].lr.thresholdDb);
    EXPECT_NE(r.bands[0].lr.attackMinMs, r.bands[0].centre.attackMinMs);
}

TEST_F(EngineHostingTest, UnitConversions)
{
    prepare();
    struct Case
    {
        const char* id;
        float value;
        float Dynamic::*field;
        float expected;
    };
    const Case cases[] = {{"InputGain", -100.0f, &Dynamic::inputGainDb, minusInfinity},
                          {"InputGain", -99.9f, &Dynamic::inputGainDb, -99.9f},
                          {"OutputGain", -100.0f, &Dynamic::outputGainDb, minusInfinity},
                          {"OutputGain", 12.0f, &Dynamic::outputGainDb, 12.0f},
                          {"Detection", 35.0f, &Dynamic::detection, 0.35f},
                          {"Channel Link", 100.0f, &Dynamic::channelLink, 1.0f},
                          {"Weighting", 0.0f, &Dynamic::weighting, 0.0f}};
    for (const auto& c : cases)
    {
        setValue(*processor, c.id, c.value);
        process();
        if (std::isinf(c.expected))
        {
            EXPECT_EQ(record().*c.field, c.expected) << c.id;
        }
        else
        {
            EXPECT_NEAR(record().*c.field, c.expected, 1e-4) << c.id << " at " << c.value;
        }
    }
    setValue(*processor, "C HMF Volume", -100.0f);
    process();
    EXPECT_EQ(record().bands[3].centre.volumeDb, minusInfinity);

    // A raw value that is no number (a host may send one) reaches the engine as the row's default.
    processor->parameterState.getRawParameterValue("LR MF Ratio")->store(std::nanf(""));
    processor->parameterState.getRawParameterValue("InputGain")->store(std::numeric_limits<float>::infinity());
    process();
    EXPECT_EQ(record().bands[2].lr.ratio, 3.0f);
    EXPECT_EQ(record().inputGainDb, 0.0f);
}

TEST_F(EngineHostingTest, SoloSilencesTheOtherBandsAndStopsParallelMode)
{
    prepare();
    using F = BandFlags;
    struct Case
    {
        F solo;
        F enabled;
        bool parallelParameter;
        F silenced;
        bool parallel;
    };
    const F none{}, all{true, true, true, true, true};
    const Case cases[] = {
        {none, all, true, none, true},
        {none, all, false, none, false},
        {{false, false, true, false, false}, all, true, {true, true, false, true, true}, false},
        {{false, false, true, false, true}, all, true, {true, true, false, true, false}, false},
        // Soloed but disabled does not count.
        {{false, false, true, false, false}, {true, true, false, true, true}, true, none, true},
        // No band enabled counts as all enabled.
        {{true, false, false, false, false}, none, true, {false, true, true, true, true}, false},
    };
    for (const auto& c : cases)
    {
        processor->dataProperties.bandsSoloActive.set(c.solo);
        processor->dataProperties.bandsEnabled.set(c.enabled);
        setValue(*processor, "Parallel Mode", c.parallelParameter ? 1.0f : 0.0f);
        process();
        for (size_t b = 0; b < vq::orvane::v3::BandLayout::count; ++b)
            for (size_t s = 0; s < vq::orvane::v3::ChannelGroups::count; ++s)
                EXPECT_EQ(record().bands[b].channelSet(s).silenced != 0, c.silenced[b]) << "band " << b << " set " << s;
        EXPECT_EQ(record().parallel != 0, c.parallel);
    }

    // Soloing, then disabling, clears the flag on the audio side at once; enabling brings it back.
    processor->dataProperties.bandsSoloActive.set({false, true, false, false, false});
    processor->dataProperties.bandsEnabled.set(all);
    EXPECT_TRUE(processor->audioThreadData->soloed[1]);
    processor->dataProperties.bandsEnabled.set({true, false, true, true, true});
    EXPECT_FALSE(processor->audioThreadData->soloed[1]);
    processor->dataProperties.bandsEnabled.set(all);
    EXPECT_TRUE(processor->audioThreadData->soloed[1]);
}

TEST_F(EngineHostingTest, ANewEngineStartsAtTheCurrentSettings)
{
    setValue(*processor, "OutputGain", -6.0f);
    prepare();
    // Before the audio thread sees it: handed the current record and settled, so it does not fade in
    // from its constructed state.
    auto& engine = *engines.latest();
    EXPECT_EQ(engine.dynamicCalls, 1);
    EXPECT_EQ(engine.resets, 1);
    EXPECT_EQ(engine.processCalls, 0);
    EXPECT_FLOAT_EQ(engine.lastRecord.outputGainDb, -6.0f);
}

TEST_F(EngineHostingTest, BypassComesFromTheHostOrTheSoftBypass)
{
    prepare();
    process(false);
    EXPECT_FALSE(record().bypass);
    process(true);
    EXPECT_TRUE(record().bypass);
    EXPECT_EQ(engines.latest()->processCalls, 2) << "a bypassed block still runs the engine (latency-compensated dry)";
    processor->softBypass = true;
    process(false);
    EXPECT_TRUE(record().bypass);
    processor->softBypass = false;
    process(false);
    EXPECT_FALSE(record().bypass);
}

TEST_F(EngineHostingTest, ChannelMapping)
{
    // Main channels first, then each band's, each group as wide as the main input: which buffer channel feeds or
    // receives which engine slot (-1: none, the slot is null).
    struct Case
    {
        const char* what;
        int outputBuses;
        bool mono;
        int bufferChannels;
        int io[2];
        int bands[10];
    };
    const Case cases[] = {
        {"stereo", 1, false, 2, {0, 1}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"stereo with band outputs", 6, false, 12, {0, 1}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"mono with band outputs", 6, true, 6, {0, -1}, {1, -1, 2, -1, 3, -1, 4, -1, 5, -1}},
        {"mono", 1, true, 1, {0, -1}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"fewer channels than the bus", 1, false, 1, {0, -1}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"more channels than the groups", 1, false, 4, {0, 1}, {2, 3, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        makeProcessor(c.outputBuses, c.mono);
        prepare();
        auto& engine = *engines.latest();
        engine.marksOutputs = true;
        // The engine gets the mapped input channels (process() writes 0.001 × (channel + 1) at the first sample).
        const auto first = process(false, c.bufferChannels);
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_EQ(engine.lastIo[k] == nullptr, c.io[k] < 0) << "main slot " << k;
            if (c.io[k] >= 0)
            {
                EXPECT_EQ(engine.lastInput[k], 0.001f * static_cast<float>(c.io[k] + 1)) << "main slot " << k;
            }
        }
        for (std::size_t k = 0; k < std::size(c.bands); ++k)
            EXPECT_EQ(engine.lastBands[k] == nullptr, c.bands[k] < 0) << "band slot " << k;
        EXPECT_EQ(engine.lastSamples, static_cast<std::uint32_t>(hostBlock));

        // What it writes reaches the mapped channels one block later; before that they are silent.
        const auto second = process(false, c.bufferChannels);
        for (int channel = 0; channel < c.bufferChannels; ++channel)
        {
            float expected = 0.0f;
            for (int k = 0; k < 2; ++k)
                if (c.io[k] == channel)
                    expected = RecordingEngine::mainMark(k);
            for (std::size_t k = 0; k < std::size(c.bands); ++k)
                if (c.bands[k] == channel)
                    expected = RecordingEngine::bandMark(static_cast<int>(k));
            EXPECT_EQ(first.getMagnitude(channel, 0, hostBlock), 0.0f) << "channel " << channel;
            EXPECT_EQ(second.getSample(channel, 0), expected) << "channel " << channel;
            EXPECT_EQ(second.getSample(channel, hostBlock - 1), expected) << "channel " << channel;
        }
    }
}

TEST_F(EngineHostingTest, WithoutAnEngineBlocksPassUntouched)
{
    makeProcessor(6);
    auto before = process(false, 12); // no prepareToPlay: no engine
    for (int c = 0; c < 12; ++c)
        for (int i = 0; i < hostBlock; ++i)
            EXPECT_EQ(before.getSample(c, i), 0.001f * static_cast<float>(c + 1) + 1e-6f * static_cast<float>(i));

    vq::orvane::v3::Meters meters{};
    EXPECT_FALSE(OrvaneAudioProcessor::readMeters(processor->processorInfo, meters));
    EXPECT_EQ(meters.loudness[2].short_term, minusInfinity);
    EXPECT_EQ(meters.bands[7].largest_gain, 1.0f);

    // A meter reset asked for now is carried out, once, by the first block that has an engine.
    processor->audioThreadData->resetMeters = true;
    process(false, 12);
    EXPECT_TRUE(processor->audioThreadData->resetMeters);
    prepare();
    process(false, 12);
    process(false, 12);
    EXPECT_EQ(engines.latest()->meterResets, 1);
    EXPECT_FALSE(processor->audioThreadData->resetMeters);
}

TEST_F(EngineHostingTest, TheFirstBlockOfAStreamHasItsEngineWhileTheHandOverIsBusy)
{
    // The audio thread only tries the hand-over's lock, which the message thread holds while it installs or
    // frees an engine. A stream's first block that came then would pass through without the engine prepareToPlay
    // installed (or keep the one from before), and the next block would start the stream afresh.
    const auto firstBlockWhileBusy = [this] {
        std::mutex mutex;
        std::condition_variable changed;
        bool busy = false;
        bool done = false;
        std::thread holder([&] {
            processor->whileEngineHandOverBusy([&] {
                std::unique_lock<std::mutex> lock(mutex);
                busy = true;
                changed.notify_all();
                changed.wait(lock, [&] { return done; });
            });
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return busy; });
        }
        process();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_all();
        holder.join();
    };

    prepare();
    const auto first = engines.latest();
    firstBlockWhileBusy();
    EXPECT_EQ(first->processCalls, 1) << "the first block passed through without its engine";

    // Prepared again (a new engine), the next stream starts on the new engine alone.
    prepare();
    const auto second = engines.latest();
    ASSERT_NE(second, first);
    firstBlockWhileBusy();
    EXPECT_EQ(second->processCalls, 1) << "the new stream's first block did not run on the engine prepared for it";
    EXPECT_EQ(first->processCalls, 1) << "the engine from before the new stream was heard in it";
}

TEST_F(EngineHostingTest, MetersReachTheEditorAndAHostResetRunsOnTheAudioThread)
{
    prepare();
    auto& engine = *engines.latest();
    engine.meterBlock.loudness[3].momentary = -17.5f;
    engine.meterBlock.bands[14].smallest_gain = 0.25f;
    process();
    vq::orvane::v3::Meters meters{};
    ASSERT_TRUE(OrvaneAudioProcessor::readMeters(processor->processorInfo, meters));
    EXPECT_EQ(meters.loudness[3].momentary, -17.5f);
    EXPECT_EQ(meters.bands[14].smallest_gain, 0.25f);
    EXPECT_EQ(std::memcmp(&meters, &engine.meterBlock, sizeof(meters)), 0);

    const auto settled = engine.resets;
    std::thread host([this] { processor->reset(); });
    host.join();
    EXPECT_EQ(engine.resets, settled) << "reset ran on the host's thread";
    process();
    EXPECT_EQ(engine.resets, settled + 1);
    process();
    EXPECT_EQ(engine.resets, settled + 1);
}

// While a new engine takes over, the meters shown are the old one's (it is the one heard): a meter reset asked
// for then puts both engines' meters at rest, and the editor sees them at rest at once.
TEST_F(EngineHostingTest, AMeterResetDuringAnEngineChangeReachesTheEngineWhoseMetersAreShown)
{
    prepare();
    auto first = engines.latest();
    process();
    processor->dataProperties.topology.set(true); // a new engine at once (fill length 201: several blocks)
    auto second = engines.latest();
    ASSERT_NE(second, first);
    first->meterBlock.loudness[0].peak = -3.0f;
    second->meterBlock.loudness[0].peak = -9.0f;
    process();
    ASSERT_GT(second->processCalls, 0) << "the audio thread took the new engine";
    vq::orvane::v3::Meters meters{};
    ASSERT_TRUE(OrvaneAudioProcessor::readMeters(processor->processorInfo, meters));
    ASSERT_EQ(meters.loudness[0].peak, -3.0f) << "the old engine's meters are shown while it is heard";

    processor->requestMeterReset();
    process();
    EXPECT_EQ(first->meterResets, 1) << "the engine whose meters are shown";
    EXPECT_EQ(second->meterResets, 1);
    ASSERT_TRUE(OrvaneAudioProcessor::readMeters(processor->processorInfo, meters));
    EXPECT_EQ(meters.loudness[0].peak, minusInfinity);
    EXPECT_EQ(second->carriedFrom, nullptr) << "the change still runs";
}

TEST_F(EngineHostingTest, GatheredRecord)
{
    // Each case runs on a fresh processor: `data` is whichever is current.
    struct CurrentData
    {
        std::unique_ptr<OrvaneAudioProcessor>& processor;
        OrvaneAudioProcessor::DataProperties* operator->() const { return &processor->dataProperties; }
    } data{processor};
    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::function<void(const OrvaneAudioProcessor::Static&)> check;
    };
    const Case cases[] = {
        {"defaults", [] {},
         [](const auto& r) {
             EXPECT_EQ(r.sampleRate, 48000);
             EXPECT_EQ(r.channels, 2);
             EXPECT_EQ(r.topology, 0);
             EXPECT_EQ(r.quality, 1);
             EXPECT_EQ(r.slope, 1);
             const float crossovers[] = {160.0f, 800.0f, 4000.0f, 11000.0f};
             for (int k = 0; k < 4; ++k)
                 EXPECT_EQ(r.crossovers[k], crossovers[k]);
             for (int b = 0; b < 5; ++b)
                 EXPECT_EQ(r.bandEnabled[b], 1);
         }},
        {"filter type 5", [&] { data->filterType.set(5); }, [](const auto& r) { EXPECT_EQ(r.quality, 2); }},
        {"filter type -1", [&] { data->filterType.set(-1); }, [](const auto& r) { EXPECT_EQ(r.quality, 0); }},
        {"no band enabled", [&] { data->bandsEnabled.set({}); },
         [](const auto& r) {
             for (int b = 0; b < 5; ++b)
                 EXPECT_EQ(r.bandEnabled[b], 1);
         }},
        {"LMF off",
         [&] {
             data->bandsEnabled.set({true, false, true, true, true});
         },
         [](const auto& r) { EXPECT_EQ(r.bandEnabled[1], 0); }},
        {"centre/side", [&] { data->topology.set(true); }, [](const auto& r) { EXPECT_EQ(r.topology, 1); }},
        {"steep slope", [&] { data->slopeType.set(false); }, [](const auto& r) { EXPECT_EQ(r.slope, 0); }},
        {"rate 44100.4", [&] { processor->setRateAndBufferSizeDetails(44100.4, 512); },
         [](const auto& r) { EXPECT_EQ(r.sampleRate, 44100); }},
        {"rate 44100.5 (halves to even)", [&] { processor->setRateAndBufferSizeDetails(44100.5, 512); },
         [](const auto& r) { EXPECT_EQ(r.sampleRate, 44100); }},
        {"rate 44101.5 (halves to even)", [&] { processor->setRateAndBufferSizeDetails(44101.5, 512); },
         [](const auto& r) { EXPECT_EQ(r.sampleRate, 44102); }},
        {"offline without master quality", [&] { processor->setNonRealtime(true); },
         [](const auto& r) { EXPECT_EQ(r.quality, 1); }},
        {"offline with master quality",
         [&] {
             data->offlineRenderMasterQ.set(true);
             processor->setNonRealtime(true);
         },
         [](const auto& r) { EXPECT_EQ(r.quality, 2); }},
        {"master quality while real-time", [&] { data->offlineRenderMasterQ.set(true); },
         [](const auto& r) { EXPECT_EQ(r.quality, 1); }},
    };
    for (const auto& c : cases)
    {
        makeProcessor();
        c.change();
        SCOPED_TRACE(c.what);
        c.check(processor->gatherStaticParameters());
    }

    // A mono main bus never runs centre/side.
    makeProcessor(1, true);
    processor->dataProperties.topology.set(true);
    const auto mono = processor->gatherStaticParameters();
    EXPECT_EQ(mono.channels, 1);
    EXPECT_EQ(mono.topology, 0);
    EXPECT_EQ(processor->getChannelMode(), 0);

    // The record of an engine built from the defaults equals a fresh gather.
    makeProcessor();
    prepare();
    EXPECT_EQ(processor->processorInfo->staticParameters, processor->gatherStaticParameters());
}

namespace {

struct LatencyReports : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++count;
    }
    int count = 0;
};

} // namespace

TEST_F(EngineHostingTest, StaticChangesRebuildOnTheTimerOrAtOnce)
{
    LatencyReports reports;
    processor->addListener(&reports);
    prepare();
    EXPECT_EQ(engines.requestsSoFar().size(), 1u);
    // The recording engine's latency, and the gathered block.
    EXPECT_EQ(processor->getLatencySamples(), 200 + hostBlock);
    EXPECT_EQ(reports.count, 1);

    // Two changes within one tick: one build, installed on a later tick; the latency did not change.
    processor->dataProperties.bandsEnabled.set({true, false, true, true, true});
    processor->dataProperties.crossovers.set({100, 900, 4000, 11000});
    EXPECT_EQ(engines.requestsSoFar().size(), 1u);
    EXPECT_TRUE(
        vq::test::pumpUntil([this] { return processor->processorInfo->staticParameters.crossovers[1] == 900.0f; }));
    EXPECT_EQ(engines.requestsSoFar().size(), 2u);
    EXPECT_EQ(processor->processorInfo->staticParameters.bandEnabled[1], 0);
    EXPECT_EQ(processor->processorInfo->staticParameters.crossovers[1], 900.0f);
    EXPECT_EQ(reports.count, 1);

    // A change and back before the next tick: no build.
    processor->dataProperties.slopeType.set(false);
    processor->dataProperties.slopeType.set(true);
    pump(60);
    EXPECT_EQ(engines.requestsSoFar().size(), 2u);

    // A new latency is reported once.
    processor->dataProperties.filterType.set(2);
    EXPECT_TRUE(vq::test::pumpUntil([this] { return processor->getLatencySamples() == 300 + hostBlock; }));
    EXPECT_EQ(processor->getLatencySamples(), 300 + hostBlock);
    EXPECT_EQ(reports.count, 2);

    // "topology_" and an installed state rebuild at once, on the installing thread.
    processor->dataProperties.topology.set(true);
    EXPECT_EQ(engines.requestsSoFar().size(), 4u);
    EXPECT_EQ(processor->processorInfo->staticParameters.topology, 1);
    auto state = processor->getLiveState().createCopy();
    state.getChildWithName("Data").setProperty("cross_overs", "200;900;4000;11000", nullptr);
    juce::MemoryOutputStream blob;
    state.writeToStream(blob);
    processor->setStateInformation(blob.getData(), static_cast<int>(blob.getDataSize()));
    EXPECT_EQ(processor->processorInfo->staticParameters.crossovers[0], 200.0f);
    EXPECT_TRUE(vq::test::pumpUntil(
        [this] { return processor->processorInfo->staticParameters == processor->gatherStaticParameters(); }));
    EXPECT_EQ(processor->processorInfo->staticParameters, processor->gatherStaticParameters());
    processor->removeListener(&reports);

    // Every engine was planned for the host's largest block.
    for (const auto size : engines.blockSizesSoFar())
        EXPECT_EQ(size, static_cast<std::uint32_t>(hostBlock));
}

TEST_F(EngineHostingTest, EngineBlocksAre32FramesPer48kHzWhateverBlockTheHostAnnounces)
{
    // The engines are planned for the blocks the host's frames are gathered into, and the host hears that
    // block in the latency (the recording engine's is 200 at the ultra quality, left/right): 32 frames per
    // 48 kHz, the rates of the 44.1 kHz family counting as those of the 48 kHz one.
    struct Rate
    {
        double rate;
        std::uint32_t engineBlock;
    };
    const Rate rates[] = {{44100.0, 32},   {48000.0, 32},   {88200.0, 64},   {96000.0, 64},
                          {176400.0, 128}, {192000.0, 128}, {352800.0, 256}, {384000.0, 256}};
    for (const auto& r : rates)
        for (const int largestBlock : {0, 1, 7, 16, 31, 32, 33, 64, 512, 1024, 4096, 8192})
        {
            SCOPED_TRACE(std::to_string(r.rate) + " Hz, largest block " + std::to_string(largestBlock));
            makeProcessor();
            processor->setRateAndBufferSizeDetails(r.rate, largestBlock);
            processor->prepareToPlay(r.rate, largestBlock);
            ASSERT_FALSE(engines.blockSizesSoFar().empty());
            EXPECT_EQ(engines.blockSizesSoFar().back(), r.engineBlock);
            EXPECT_EQ(processor->getLatencySamples(), 200 + static_cast<int>(r.engineBlock));
            // A call of the engine block's length runs one engine block of it.
            process(false, -1, static_cast<int>(r.engineBlock));
            EXPECT_EQ(engines.latest()->processCalls, 1);
            EXPECT_EQ(engines.latest()->lastSamples, r.engineBlock);
        }
}

TEST_F(EngineHostingTest, AFailedBuildKeepsThePreviousEngine)
{
    prepare();
    processor->setRateAndBufferSizeDetails(22050.0, 512);
    processor->prepareToPlay(22050.0, 512);
    EXPECT_EQ(processor->processorInfo->staticParameters.sampleRate, 48000);
    EXPECT_EQ(processor->getLatencySamples(), 200 + 32) << "the engine that stays, with the block of the new rate";
    process(false, -1, 512);
    EXPECT_GT(engines.latest()->processCalls, 0);

    // Without any earlier engine there is none, and audio passes.
    makeProcessor();
    processor->setRateAndBufferSizeDetails(22050.0, 512);
    processor->prepareToPlay(22050.0, 512);
    EXPECT_EQ(processor->processorInfo, nullptr);
}

TEST_F(EngineHostingTest, ABuildOvertakenByLaterChangesIsNotInstalled)
{
    prepare();
    const auto original = processor->gatherStaticParameters();
    engines.holdBuilds = true;
    processor->dataProperties.filterType.set(0);
    const auto built = engines.enginesBuiltSoFar();
    // The build for quality 0 has started, and is held.
    ASSERT_TRUE(vq::test::pumpUntil([this] { return engines.requestsSoFar().size() == 2u; }));
    processor->dataProperties.filterType.set(1); // back to the installed record
    // The overtaken build finishes, and the installer has had its chance.
    engines.holdBuilds = false;
    ASSERT_TRUE(vq::test::pumpUntil([&] { return engines.enginesBuiltSoFar() == built + 1; }));
    pump(100);
    EXPECT_EQ(engines.requestsSoFar().size(), 2u);
    EXPECT_EQ(processor->processorInfo->staticParameters, original);
    EXPECT_EQ(processor->processorInfo->staticParameters, processor->gatherStaticParameters());
}

TEST_F(EngineHostingTest, ABuildOfTheInstalledEngineIsNeverInstalled)
{
    prepare();
    engines.buildMilliseconds = 80;
    processor->dataProperties.filterType.set(0);
    // The timer starts a build for quality 0 ...
    ASSERT_TRUE(vq::test::pumpUntil([this] { return engines.requestsSoFar().size() == 2u; }));
    // ... and while it runs the same record is built and installed at once (as a restored state does).
    processor->rebuildEngineIfChanged();
    const auto installed = processor->processorInfo;
    ASSERT_EQ(installed->staticParameters.quality, 0);
    // The timer's build finishes, and the timer has had its chance: the engine in place stays.
    ASSERT_TRUE(vq::test::pumpUntil([this] { return engines.enginesBuiltSoFar() == 3u; }));
    pump(100);
    EXPECT_EQ(processor->processorInfo, installed);
    EXPECT_EQ(engines.requestsSoFar().size(), 3u);
}

TEST_F(EngineHostingTest, AnOfflineRenderStartsWithItsOwnEngine)
{
    processor->dataProperties.offlineRenderMasterQ.set(true);
    prepare();
    auto realtimeEngine = engines.latest();
    EXPECT_EQ(realtimeEngine->staticRecord.quality, 1);

    // The host switches to offline inside its processing call, as VST3 and LV2 do: that call waits until
    // the master engine, built on another thread, is installed, and renders its first offline block with it.
    std::thread::id processingThread;
    engines.buildMilliseconds = 30;
    vq::test::runOnHostThread([&] {
        processingThread = std::this_thread::get_id();
        process();
        processor->setNonRealtime(true);
        process();
    });
    auto master = engines.latest();
    ASSERT_NE(master, realtimeEngine);
    EXPECT_EQ(master->staticRecord.quality, 2);
    EXPECT_EQ(master->processCalls, 1) << "the first offline block ran on the real-time engine";
    EXPECT_EQ(realtimeEngine->processCalls, 1);
    EXPECT_EQ(processor->processorInfo->staticParameters.quality, 2);
    EXPECT_EQ(engines.requestsSoFar().size(), 2u) << "one build for the offline render";
    for (const auto& thread : engines.buildThreadsSoFar())
        EXPECT_NE(thread, processingThread) << "an engine was built on the processing thread";

    // More offline blocks: nothing is built or installed mid-render.
    pump(60);
    vq::test::runOnHostThread([&] {
        for (int n = 0; n < 5; ++n)
        {
            processor->setNonRealtime(true);
            process();
        }
    });
    pump(60);
    EXPECT_EQ(engines.requestsSoFar().size(), 2u);
    EXPECT_EQ(master->processCalls, 6);

    // Back to real time: the processing thread waits for nothing, not even while the message thread runs and
    // the real-time engine's build is held up; the timer brings that engine once it is built.
    engines.holdBuilds = true;
    std::atomic<bool> switched{false};
    std::thread realtimeAgain([this, &switched] {
        processor->setNonRealtime(false);
        switched = true;
    });
    const bool returned = vq::test::pumpUntil([&switched] { return switched.load(); });
    EXPECT_EQ(processor->processorInfo->staticParameters.quality, 2);
    engines.holdBuilds = false;
    realtimeAgain.join();
    EXPECT_TRUE(returned) << "the switch back to real time waited for the real-time engine";
    EXPECT_TRUE(vq::test::pumpUntil([this] { return processor->processorInfo->staticParameters.quality == 1; }));

    // A host that sets up the offline render from a thread of its own, outside processing, waits the same way.
    vq::test::runOnHostThread([this] { processor->setNonRealtime(true); });
    EXPECT_EQ(processor->processorInfo->staticParameters.quality, 2);
    vq::test::runOnHostThread([this] { processor->setNonRealtime(false); });
    EXPECT_TRUE(vq::test::pumpUntil([this] { return processor->processorInfo->staticParameters.quality == 1; }));

    // Without the master quality an offline render keeps the engine it has.
    processor->dataProperties.offlineRenderMasterQ.set(false);
    pump(60);
    const auto requests = engines.requestsSoFar().size();
    const auto installed = processor->processorInfo;
    vq::test::runOnHostThread([this] { processor->setNonRealtime(true); });
    pump(60);
    EXPECT_EQ(engines.requestsSoFar().size(), requests);
    EXPECT_EQ(processor->processorInfo, installed);
}

TEST_F(EngineHostingTest, AnOfflineRenderEndsARealTimeChangeAtOnce)
{
    prepare();
    auto first = engines.latest();
    process();
    processor->dataProperties.topology.set(true); // a new engine at once; the change to it begins
    auto second = engines.latest();
    ASSERT_NE(second, first);
    for (int n = 0; n < 3; ++n)
        process();
    ASSERT_EQ(first->processCalls, 4) << "the old engine runs beside the new one while it fills";
    ASSERT_EQ(second->carriedFrom, nullptr);

    // The host renders offline with the engine it has (no master quality asked for): the new engine alone is
    // heard from the first offline block, the old one never again, and nothing is carried over.
    vq::test::runOnHostThread([this] {
        for (int n = 0; n < 100; ++n)
        {
            processor->setNonRealtime(true);
            process();
        }
    });
    EXPECT_EQ(first->processCalls, 4);
    EXPECT_EQ(second->processCalls, 103);
    EXPECT_EQ(second->carriedFrom, nullptr);
    EXPECT_EQ(first->levelProbes, 0);

    // Back in real time nothing of the ended change comes back.
    processor->setNonRealtime(false);
    process();
    EXPECT_EQ(first->processCalls, 4);
    EXPECT_EQ(second->processCalls, 104);
}

TEST_F(EngineHostingTest, AnOfflineSwitchBeforePrepareWaitsForNothing)
{
    // Not prepared: the switch returns at once (the message loop does not run here), and prepareToPlay
    // builds the engine for offline rendering.
    processor->dataProperties.offlineRenderMasterQ.set(true);
    std::thread host([this] { processor->setNonRealtime(true); });
    host.join();
    EXPECT_TRUE(engines.requestsSoFar().empty());
    prepare();
    EXPECT_EQ(processor->processorInfo->staticParameters.quality, 2);
}

TEST_F(EngineHostingTest, ReplacedEnginesAreReleasedByTheTimerNotByTheAudioThread)
{
    prepare();
    std::atomic<std::thread::id> destroyedOn{};
    engines.latest()->destroyedOn = &destroyedOn;
    std::thread::id audioThread;
    auto runBlocks = [&](int count) {
        std::thread audio([&] {
            audioThread = std::this_thread::get_id();
            for (int n = 0; n < count; ++n)
                process();
        });
        audio.join();
    };
    runBlocks(1);

    processor->dataProperties.topology.set(true); // installs a new engine at once
    // The audio thread moves to it, runs the old one beside it until it has taken over, and drops the old one
    // (fill, probe, drain and fade: under 5000 samples for these engines).
    runBlocks(5000 / hostBlock);
    EXPECT_EQ(destroyedOn.load(), std::thread::id()) << "the old engine is gone already";
    EXPECT_TRUE(vq::test::pumpUntil([&] { return destroyedOn.load() != std::thread::id(); }));
    EXPECT_EQ(destroyedOn.load(), std::this_thread::get_id());
    EXPECT_NE(destroyedOn.load(), audioThread);
}

TEST_F(EngineHostingTest, TheTimerRunsOnlyWhileTheHandOverHasWork)
{
    auto asleep = [this] { return vq::test::pumpUntil([this] { return !processor->isRebuildTimerRunning(); }); };
    EXPECT_FALSE(processor->isRebuildTimerRunning()) << "before prepareToPlay";
    prepare();
    ASSERT_TRUE(asleep()) << "nothing to do after the first engine";

    // A static change wakes it; it builds, installs and frees the replaced engine, and sleeps again.
    processor->dataProperties.filterType.set(0);
    EXPECT_TRUE(processor->isRebuildTimerRunning());
    ASSERT_TRUE(vq::test::pumpUntil([this] { return processor->processorInfo->staticParameters.quality == 0; }));
    ASSERT_TRUE(asleep());

    // An engine installed at once without a marked change (here for a new sample rate): the replaced one is
    // freed by the timer, which the install woke.
    processor->setRateAndBufferSizeDetails(44100.0, 512);
    processor->rebuildEngineIfChanged();
    ASSERT_EQ(processor->processorInfo->staticParameters.sampleRate, 44100);
    EXPECT_TRUE(processor->isRebuildTimerRunning()) << "an install did not wake the timer";
    // The stream prepareToPlay started holds the replaced engine until its next block lets it go.
    pump(100);
    EXPECT_TRUE(processor->isRebuildTimerRunning()) << "asleep with the replaced engine still held";
    process();
    ASSERT_TRUE(asleep());

    // An engine installed at once, while the audio thread holds the one it replaces: the timer runs until that
    // one is let go and freed (on the message thread).
    std::atomic<std::thread::id> destroyedOn{};
    engines.latest()->destroyedOn = &destroyedOn;
    auto runBlocks = [this](int count) {
        std::thread audio([&] {
            for (int n = 0; n < count; ++n)
                process();
        });
        audio.join();
    };
    runBlocks(1);
    processor->dataProperties.topology.set(true);
    EXPECT_TRUE(processor->isRebuildTimerRunning());
    pump(100);
    EXPECT_TRUE(processor->isRebuildTimerRunning()) << "asleep with a replaced engine still held";
    EXPECT_EQ(destroyedOn.load(), std::thread::id());
    runBlocks(5000 / hostBlock);
    ASSERT_TRUE(vq::test::pumpUntil([&] { return destroyedOn.load() != std::thread::id(); }));
    ASSERT_TRUE(asleep());

    // An offline render: it keeps ticking until the host is back in real time, whose switch (from the processing
    // thread) wakes nobody.
    processor->dataProperties.offlineRenderMasterQ.set(true);
    ASSERT_TRUE(asleep());
    std::atomic<std::thread::id> offlineFreed{};
    engines.latest()->destroyedOn = &offlineFreed;
    vq::test::runOnHostThread([this] {
        processor->setNonRealtime(true);
        // The processing thread takes the offline engine at its next block (or a later one, when the hand-over
        // was busy at that moment) and lets go of the one it replaced.
        for (int n = 0; n < 1000 && engines.latest()->processCalls == 0; ++n)
            process();
    });
    ASSERT_EQ(processor->processorInfo->staticParameters.quality, 2);
    ASSERT_GT(engines.latest()->processCalls, 0);
    // The tick that frees the replaced engine has nothing else to do, yet goes on.
    ASSERT_TRUE(vq::test::pumpUntil([&] { return offlineFreed.load() != std::thread::id(); }));
    EXPECT_TRUE(processor->isRebuildTimerRunning()) << "asleep during an offline render";
    std::thread realtimeAgain([this] { processor->setNonRealtime(false); });
    realtimeAgain.join();
    EXPECT_TRUE(vq::test::pumpUntil([this] { return processor->processorInfo->staticParameters.quality == 0; }))
        << "the real-time engine (filter quality 0, set above) never came";
    // Asleep once the audio thread has moved to it and the offline engine is freed.
    runBlocks(200);
    ASSERT_TRUE(asleep());

    // Released: asleep, and changes wake nothing (the next prepareToPlay builds for them).
    processor->releaseResources();
    EXPECT_FALSE(processor->isRebuildTimerRunning());
    processor->dataProperties.filterType.set(1);
    EXPECT_FALSE(processor->isRebuildTimerRunning());
}

TEST_F(EngineHostingTest, InRealTimeTheOldEngineIsHeardUntilTheNewOneHasFilledAndTakenItsState)
{
    prepare();
    auto first = engines.latest();
    process();

    processor->dataProperties.topology.set(true); // a new engine (latency and fill length 201), at once
    auto second = engines.latest();
    ASSERT_NE(second, first);
    // Blocks of hostBlock samples: the new engine fills (201), both probe their levels (50 ms, 2400 samples),
    // then it takes over the old one's dynamics and the old one fades out once the new one has drained (201).
    int blocks = 0;
    while (second->carriedFrom == nullptr && blocks < 400)
    {
        process();
        ++blocks;
    }
    ASSERT_EQ(second->carriedFrom, first.get());
    EXPECT_EQ(blocks, (201 + hostBlock - 1) / hostBlock + (2400 + hostBlock - 1) / hostBlock);
    EXPECT_EQ(second->carriedAfterCalls, blocks);
    EXPECT_EQ(first->levelProbes, 1);
    EXPECT_EQ(second->levelProbes, 1);
    EXPECT_EQ(first->processCalls, 1 + second->processCalls) << "the old engine runs beside the new one";
    EXPECT_FLOAT_EQ(first->lastRecord.outputGainDb, second->lastRecord.outputGainDb);

    // A third engine while the change runs waits until the fade has ended.
    processor->dataProperties.topology.set(false);
    auto third = engines.latest();
    ASSERT_NE(third, second);
    const int drainAndFade = (201 + hostBlock - 1) / hostBlock + 960 / hostBlock;
    for (int n = 0; n < drainAndFade; ++n)
        process();
    EXPECT_EQ(third->processCalls, 0);
    const int firstCalls = first->processCalls;
    const int secondBefore = second->processCalls;
    process(); // the change has ended: the audio thread takes the third engine, the second runs beside it
    EXPECT_EQ(first->processCalls, firstCalls) << "the old engine ran after the fade";
    EXPECT_EQ(third->processCalls, 1);
    EXPECT_EQ(second->processCalls, secondBefore + 1);
    EXPECT_EQ(third->carriedFrom, nullptr);

    // A host reset ends a change at once: the old engine is not heard again.
    const int secondCalls = second->processCalls;
    processor->reset();
    process();
    process();
    EXPECT_EQ(second->processCalls, secondCalls);
    EXPECT_EQ(third->processCalls, 3);
}

TEST(EngineHostingRealEngine, NoAllocationAndNoWaitingOnTheAudioThreadIncludingRightAfterAnEngineSwap)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, 512);
    processor.prepareToPlay(48000.0, 512);
    ASSERT_NE(processor.processorInfo, nullptr);

    // The engine hand-over counts, per thread, every blocking acquisition of its lock: the audio thread only
    // ever tries it (a busy lock leaves it with the engine it has).
    using EngineHandOver =
        vq::thread::AsyncSingleton<vq::jp::orvane3::InstalledEngine, vq::jp::orvane3::InstalledEngineBuilder>;
    // Most blocks as long as promised; every fourth one, the first after each rebuild among them, longer than
    // that (hosts sometimes break the promise); and every fourth one cut into calls of 1, 7, 32 and 472 frames
    // (hosts cut their blocks at automation points). The processor hands the engines blocks of the promised length.
    juce::AudioBuffer<float> buffer(2, 512);
    juce::AudioBuffer<float> longBuffer(2, 1500);
    juce::AudioBuffer<float> pieces[] = {juce::AudioBuffer<float>(2, 1), juce::AudioBuffer<float>(2, 7),
                                         juce::AudioBuffer<float>(2, 32), juce::AudioBuffer<float>(2, 472)};
    juce::MidiBuffer midi;
    juce::Random random(5);
    auto runBlocks = [&](int count) {
        const auto blockingLocksBefore = EngineHandOver::blocking_locks_on_this_thread();
        vq::test::AllocationCounter counter;
        const auto play = [&](juce::AudioBuffer<float>& block) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample(c, i, random.nextFloat() * 0.5f - 0.25f);
            processor.processBlock(block, midi);
        };
        for (int n = 0; n < count; ++n)
        {
            if (n % 4 == 2)
                for (auto& piece : pieces)
                    play(piece);
            else
                play(n % 4 == 0 ? longBuffer : buffer);
        }
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_EQ(counter.deallocations(), 0u);
        EXPECT_EQ(EngineHandOver::blocking_locks_on_this_thread(), blockingLocksBefore)
            << "the audio thread waited for the engine lock";
    };
    const auto blockingLocksAtStart = EngineHandOver::blocking_locks_on_this_thread();

    runBlocks(20);
    // Every kind of rebuild, and the blocks of the change that follows it (the old engine beside the new one
    // until it has filled, probed, taken the state over, drained and faded out: 0.33 s at most; 40 blocks are 0.63 s).
    const int changeBlocks = 40;
    auto& data = processor.dataProperties;
    for (const int quality : {0, 2, 1})
    {
        data.filterType.set(quality);
        processor.rebuildEngineIfChanged();
        ASSERT_EQ(processor.processorInfo->staticParameters.quality, quality);
        runBlocks(changeBlocks);
    }
    data.bandsEnabled.set({true, false, true, true, true});
    processor.rebuildEngineIfChanged();
    runBlocks(changeBlocks);
    data.crossovers.set({160, 1300, 4000, 11000});
    processor.rebuildEngineIfChanged();
    runBlocks(changeBlocks);
    data.slopeType.set(true);
    processor.rebuildEngineIfChanged();
    runBlocks(changeBlocks);
    data.bandsEnabled.set({true, true, true, true, true});
    processor.rebuildEngineIfChanged();
    runBlocks(changeBlocks);
    data.topology.set(true);
    runBlocks(changeBlocks);
    data.topology.set(false);
    runBlocks(changeBlocks);
    data.topology.set(true);
    ASSERT_EQ(processor.processorInfo->staticParameters.topology, 1);
    runBlocks(5);
    processor.softBypass = true;
    processor.audioThreadData->resetMeters = true;
    processor.reset();
    runBlocks(5);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
        for (int i = 0; i < 1500; ++i)
            ASSERT_TRUE(std::isfinite(longBuffer.getSample(c, i)));
    }
    EXPECT_GT(EngineHandOver::blocking_locks_on_this_thread(), blockingLocksAtStart)
        << "the installs on this thread took the lock by lock(): the count does see blocking acquisitions";
}
