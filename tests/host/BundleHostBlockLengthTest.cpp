// The built VST3 and LV2 in JUCE's hosting, prepared for blocks of 512 frames and called with 1, 7, 32 or 512
// frames, or with random lengths: every call pattern renders the same, to the last bit, with a parameter
// automated mid-stream (the host cuts its block where the automation changes the value). Until the change
// reaches the output, that is the renderer's output in blocks of 512, one block later.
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

constexpr double rate = 44100.0;
constexpr int promised = 512;
constexpr int length = 22050;
/** The frame at which the host moves the output gain, inside an engine block. */
constexpr int automationAt = 12001;
constexpr float tolerance = 1e-6f;

class BundleHostBlockLength : public ::testing::TestWithParam<Format>
{};

/**
 * Plays `input` through a fresh instance prepared for `promised` frames, calls cut as `pattern` says; the
 * instance must report `latency`.
 */
juce::AudioBuffer<float> play(Format format, const juce::AudioBuffer<float>& input,
                              const vq::test::CallPattern& pattern, int latency)
{
    auto instance = vq::test::loadPlugin(format, rate, promised);
    EXPECT_NE(instance, nullptr);
    if (instance == nullptr)
        return {};
    EXPECT_TRUE(vq::test::editPluginState(*instance, format, vq::test::makeRendererNeutral));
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

TEST_P(BundleHostBlockLength, EveryCallPatternRendersTheSameWithAutomationMidStream)
{
    vq::test::WorkFolder work("orvane3-host-block-length");
    const auto input = vq::test::whiteNoise(2, length, 0.3f, 41);
    ASSERT_TRUE(vq::test::writeWav(work / "in.wav", input, rate));
    int latency = 0;
    const auto reference = vq::test::renderReference(work / "in.wav", 1, work / "reference.wav", promised, &latency);
    ASSERT_EQ(reference.getNumSamples(), length);
    // The engine block holding the automated frame is the first that hears it, one block later.
    const int heardFrom = automationAt / promised * promised + promised;
    ASSERT_LT(latency, heardFrom - 4410) << "too little of the reference reaches the output before the automation";

    const vq::test::CallPattern patterns[] = {
        {"512", 512}, {"1", 1}, {"7", 7}, {"32", 32}, {"random", 0, 43, promised}};
    juce::AudioBuffer<float> longBlocks;
    for (const auto& pattern : patterns)
    {
        SCOPED_TRACE(std::string("host blocks of ") + pattern.name);
        const auto output = play(GetParam(), input, pattern, latency);
        ASSERT_EQ(output.getNumSamples(), length);
        const auto difference = vq::test::largestDifference(output, reference, 0, heardFrom);
        EXPECT_LE(difference.largest, tolerance)
            << "before the automation: " << difference.largest << " at sample " << difference.sample;
        EXPECT_GT(vq::test::largestDifference(output, reference, heardFrom).largest, 0.01f)
            << "the automation is not heard";
        if (longBlocks.getNumSamples() == 0)
            longBlocks = output;
        else
            EXPECT_TRUE(sameBits(output, longBlocks));
    }
}
