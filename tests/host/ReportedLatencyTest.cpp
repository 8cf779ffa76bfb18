// The latency the built VST3 and LV2 report in JUCE's hosting, at every quality, at 44.1, 48 and 96 kHz,
// whatever largest block the host announces (1 to 8192 frames) and whatever blocks it then uses (16 to 1024):
// the renderer's latency for the engine plus one engine block (32 frames per 48 kHz). Each case prints one
// row of the table: the latency heard for every announced block, then for every block used.
#include "LoadedPlugin.h"
#include "Lv2Bundles.h"
#include "PluginState.h"
#include "RendererReference.h"
#include "TestAudio.h"
#include "support/MessageLoop.h"
#include "support/plugin/HostPlayback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

using vq::test::Format;

namespace {

class ReportedLatency : public ::testing::TestWithParam<Format>
{};

/** The latency the instance reports once it has run `frames` frames of silence in calls of `used` frames. */
int latencyAfterPlaying(juce::AudioPluginInstance& instance, double rate, int announced, int used, int expected)
{
    instance.prepareToPlay(rate, announced);
    juce::AudioBuffer<float> silence(2, 4 * used);
    silence.clear();
    vq::test::playThrough(instance, silence, {"", used});
    // A VST3 host hears of a new latency on its message thread, an LV2 host from the latency port after a call.
    vq::test::pumpUntil([&] { return instance.getLatencySamples() == expected; }, 2000);
    const int heard = instance.getLatencySamples();
    instance.releaseResources();
    return heard;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Formats, ReportedLatency, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return std::string(vq::test::toString(test.param)); });

TEST_P(ReportedLatency, TheEnginesPlusOneEngineBlockWhateverBlockTheHostAnnouncesOrUses)
{
    const int announcedBlocks[] = {1, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
    // A VST3 host never calls with more frames than it announced: the blocks used come with an announced 1024.
    const int usedBlocks[] = {16, 32, 64, 100, 256, 512, 1024};
    vq::test::WorkFolder work("orvane3-reported-latency");
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        ASSERT_TRUE(vq::test::writeWav(work / "in.wav", vq::test::whiteNoise(2, 4096, 0.3f, 3), rate));
        for (const int quality : {0, 1, 2})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, quality " + std::to_string(quality));
            int expected = 0;
            ASSERT_GT(vq::test::renderReference(work / "in.wav", quality, work / "out.wav", &expected).getNumSamples(),
                      0);
            auto instance = vq::test::loadPlugin(GetParam(), rate, 512);
            ASSERT_NE(instance, nullptr);
            ASSERT_TRUE(vq::test::editPluginState(*instance, GetParam(), [quality](juce::ValueTree& tree) {
                tree.getChildWithName("Data").setProperty("filter_type", quality, nullptr);
            }));

            std::string row = vq::test::toString(GetParam()) + std::string(" ") + std::to_string(int(rate)) + " Hz q" +
                              std::to_string(quality) + " expected " + std::to_string(expected) + " | announced:";
            for (const int announced : announcedBlocks)
            {
                const int heard = latencyAfterPlaying(*instance, rate, announced, std::min(announced, 512), expected);
                EXPECT_EQ(heard, expected) << "announced " << announced;
                row += " " + std::to_string(heard);
            }
            row += " | used:";
            for (const int used : usedBlocks)
            {
                const int heard = latencyAfterPlaying(*instance, rate, 1024, used, expected);
                EXPECT_EQ(heard, expected) << "used " << used;
                row += " " + std::to_string(heard);
            }
            std::printf("[ latency  ] %s\n", row.c_str());
        }
    }
}
