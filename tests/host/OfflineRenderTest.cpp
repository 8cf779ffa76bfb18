// An offline render (an export) with "offline_render_master_Q" set runs at the master quality from its first
// sample, with no engine installed while it runs: in JUCE's VST3 and LV2 hosting, whose host switches to
// offline inside its processing call (in blocks of the promised length and of random lengths), and in
// lv2file, free-wheeling. Every render is held against the renderer at the master quality, from the first
// sample to the last; the real-time quality differs from that reference by far more than the tolerance, and so
// does an engine swapped in mid-render (its delay line starts empty: a dropout).
#include "HostTestFiles.h"
#include "LoadedPlugin.h"
#include "Lv2Bundles.h"
#include "PluginState.h"
#include "Program.h"
#include "RendererReference.h"
#include "TestAudio.h"
#include "support/MessageLoop.h"
#include "support/plugin/HostPlayback.h"

#include <gtest/gtest.h>

using vq::test::Format;

namespace {

constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr int length = 2 * 44100;
// The plug-in and the renderer run the same engine on the same record: measured equal to the last bit.
constexpr float tolerance = 1e-6f;

/** The input and its references at the master and the real-time quality, in a folder of the test's own. */
struct Material
{
    Material()
    {
        EXPECT_TRUE(vq::test::writeWav(work / "in.wav", input, rate));
        master = vq::test::renderReference(work / "in.wav", 2, work / "master.wav", &latency);
        realtime = vq::test::renderReference(work / "in.wav", 1, work / "realtime.wav");
    }

    /** Whether the references can tell the two qualities apart within the first tenth of a second of sound. */
    bool qualitiesDiffer() const
    {
        const auto early = vq::test::largestDifference(master, realtime, 0, latency + static_cast<int>(rate / 10));
        return early.largest > 20.0f * tolerance;
    }

    vq::test::WorkFolder work{"orvane3-offline-render"};
    juce::AudioBuffer<float> input = vq::test::whiteNoise(2, length, 0.3f, 27);
    juce::AudioBuffer<float> master, realtime;
    int latency = 0;
};

class OfflineRender : public ::testing::TestWithParam<Format>
{};

std::string describe(const vq::test::Difference& d)
{
    return "largest difference " + std::to_string(d.largest) + " on channel " + std::to_string(d.channel) +
           " at sample " + std::to_string(d.sample);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Formats, OfflineRender, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return std::string(vq::test::toString(test.param)); });

TEST_P(OfflineRender, MasterQualityFromTheFirstSampleAtAnyBlockLength)
{
    Material material;
    ASSERT_EQ(material.master.getNumSamples(), length);
    ASSERT_TRUE(material.qualitiesDiffer());

    // Blocks of the promised length, and seeded random lengths up to it (the switch to offline then comes in
    // the middle of an engine block).
    for (const int seed : {0, 29})
    {
        SCOPED_TRACE(seed == 0 ? "blocks of 512" : "random block lengths");
        const vq::test::CallPattern pattern{"", seed == 0 ? block : 0, seed, block};
        auto instance = vq::test::loadPlugin(GetParam(), rate, block);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(vq::test::editPluginState(*instance, GetParam(), vq::test::makeOfflineMaster));
        instance->prepareToPlay(rate, block);
        // The session plays silence in real time before the export.
        juce::AudioBuffer<float> silence(2, 8 * block);
        silence.clear();
        vq::test::playThrough(*instance, silence, pattern);

        instance->setNonRealtime(true);
        const auto output = vq::test::playThrough(*instance, material.input, pattern);
        // The host has been told the latency for the prepared block (a VST3 host hears it on its message thread).
        EXPECT_TRUE(vq::test::pumpUntil([&] { return instance->getLatencySamples() == material.latency; }, 5000))
            << "latency " << instance->getLatencySamples() << " instead of " << material.latency;
        instance->setNonRealtime(false);
        instance->releaseResources();

        const auto difference = vq::test::largestDifference(output, material.master);
        EXPECT_LE(difference.largest, tolerance) << describe(difference);
    }
}

TEST(OfflineRenderLv2File, MasterQualityFromTheFirstSampleWithoutADropout)
{
    const auto lv2file = vq::test::findProgram("lv2file");
    ASSERT_TRUE(lv2file.isNotEmpty()) << "lv2file (Debian package lv2file) is not installed";
    Material material;
    ASSERT_TRUE(material.qualitiesDiffer());

    // A preset with the master quality for offline rendering, made from the plug-in's own state.
    ASSERT_TRUE(vq::test::writeOfflineMasterPreset(material.work / "bundles/offline.lv2"));

    // An engine installed mid-render lands at a random time: several renders, so that one shows it.
    for (int render = 1; render <= 5; ++render)
    {
        const auto run =
            vq::test::runProgram({lv2file, "-i", (material.work / "in.wav").getFullPathName(), "-o",
                                  (material.work / "out.wav").getFullPathName(), "-b", juce::String(block), "-P",
                                  vq::test::offlinePresetLabel, "-p", "freeWheeling:1", ORVANE3_LV2_URI},
                                 {{"HOME", (material.work / "home").getFullPathName()},
                                  {"LV2_PATH", juce::File(ORVANE3_LV2_FOLDER).getFullPathName() + ":" +
                                                   (material.work / "bundles").getFullPathName()}});
        ASSERT_EQ(run.exitCode, 0) << run.output;

        const auto output = vq::test::readWav(material.work / "out.wav");
        ASSERT_EQ(output.getNumSamples(), length) << run.output;
        EXPECT_EQ(vq::test::longestSilence(output, material.latency), 0) << "render " << render;
        const auto difference = vq::test::largestDifference(output, material.master);
        EXPECT_LE(difference.largest, tolerance) << "render " << render << ": " << describe(difference);
    }
}
