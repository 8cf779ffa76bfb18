// The built VST3 and LV2 in JUCE's hosting, prepared for blocks of 512 frames and called with 1, 7, 32 or 512
// frames, or with random lengths, at every quality and at 44.1, 48 and 96 kHz: every call pattern renders the
// same, to the last bit, with a parameter automated mid-stream (the host cuts its block where the automation
// changes the value). Until the change reaches the output, that is the renderer's output in the plug-in's
// engine blocks (32 frames per 48 kHz, whatever the host promised), one engine block later, to the last bit;
// the host is told the renderer's latency and that block.
#include "LoadedPlugin.h"
#include "Lv2Bundles.h"
#include "PluginState.h"
#include "RendererReference.h"
#include "TestAudio.h"
#include "support/MessageLoop.h"
#include "support/plugin/HostPlayback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using vq::test::Format;

namespace {

constexpr int promised = 512;
/** Half a second at 44.1 kHz. */
constexpr int length = 22050;
/** The frame at which the host moves the output gain, inside an engine block. */
constexpr int automationAt = 12001;

class BundleHostBlockLength : public ::testing::TestWithParam<Format>
{};

/**
 * Plays `input` through a fresh instance at `rate` and `quality`, prepared for `promised` frames, calls cut as
 * `pattern` says; the instance must report `latency`.
 */
juce::AudioBuffer<float> play(Format format, double rate, int quality, const juce::AudioBuffer<float>& input,
                              const vq::test::CallPattern& pattern, int latency)
{
    auto instance = vq::test::loadPlugin(format, rate, promised);
    EXPECT_NE(instance, nullptr);
    if (instance == nullptr)
        return {};
    EXPECT_TRUE(vq::test::editPluginState(*instance, format, [quality](juce::ValueTree& tree) {
        vq::test::makeRendererNeutral(tree);
        tree.getChildWithName("Data").setProperty("filter_type", quality, nullptr);
    }));
    auto* gain = vq::test::findParameter(*instance, "Out Gain");
    EXPECT_NE(gain, nullptr);
    if (gain == nullptr)
        return {};
    instance->prepareToPlay(rate, promised);

    vq::test::HostScript<juce::AudioPluginInstance> script;
    script.events = {{automationAt, [gain](juce::AudioPluginInstance&) { gain->setValue(0.5f); }}};
    auto output = vq::test::playThrough(*instance, input, pattern, script);
    // The plug-in tells the host its latency for the block it was prepared for: a VST3 host hears it on its
    // message thread, an LV2 host from the latency port after a block.
    EXPECT_TRUE(vq::test::pumpUntil([&] { return instance->getLatencySamples() == latency; }, 5000))
        << "latency " << instance->getLatencySamples() << " instead of " << latency;
    instance->releaseResources();
    return output;
}

bool sameBits(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * size_t(a.getNumSamples())) != 0)
            return false;
    return true;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Formats, BundleHostBlockLength, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return std::string(vq::test::toString(test.param)); });

TEST_P(BundleHostBlockLength, EveryCallPatternRendersTheRenderersEngineBlocksWithAutomationMidStream)
{
    struct Case
    {
        double rate;
        int quality;
    };
    const Case cases[] = {{44100.0, 0}, {44100.0, 1}, {44100.0, 2}, {48000.0, 0}, {48000.0, 1},
                          {48000.0, 2}, {96000.0, 0}, {96000.0, 1}, {96000.0, 2}};
    const vq::test::CallPattern patterns[] = {
        {"512", 512}, {"1", 1}, {"7", 7}, {"32", 32}, {"random", 0, 43, promised}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, quality " + std::to_string(c.quality));
        vq::test::WorkFolder work("orvane3-host-block-length");
        const auto input = vq::test::whiteNoise(2, length, 0.3f, 41);
        ASSERT_TRUE(vq::test::writeWav(work / "in.wav", input, c.rate));
        int latency = 0;
        const auto reference = vq::test::renderReference(work / "in.wav", c.quality, work / "reference.wav", &latency);
        ASSERT_EQ(reference.getNumSamples(), length);
        // The engine block holding the automated frame is the first that hears it, one engine block later.
        const int block = vq::test::engineBlock(c.rate);
        const int heardFrom = automationAt / block * block + block;
        ASSERT_LT(latency, heardFrom - 2000) << "too little of the reference reaches the output before the automation";

        juce::AudioBuffer<float> firstPattern;
        for (const auto& pattern : patterns)
        {
            SCOPED_TRACE(std::string("host blocks of ") + pattern.name);
            const auto output = play(GetParam(), c.rate, c.quality, input, pattern, latency);
            ASSERT_EQ(output.getNumSamples(), length);
            const auto difference = vq::test::largestDifference(output, reference, 0, heardFrom);
            EXPECT_EQ(difference.largest, 0.0f)
                << "before the automation: " << difference.largest << " at sample " << difference.sample;
            EXPECT_GT(vq::test::largestDifference(output, reference, heardFrom).largest, 0.01f)
                << "the automation is not heard";
            if (firstPattern.getNumSamples() == 0)
                firstPattern = output;
            else
                EXPECT_TRUE(sameBits(output, firstPattern));
        }
    }
}
