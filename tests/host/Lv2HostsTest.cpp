// The LV2 in the hosts that ship with Debian: lv2file and lv2apply (lilv-utils) offer no bounded block
// length, lv2apply no feature at all and one sample per run; JUCE's hosting hands over blocks longer than it
// prepared the plug-in for. Each renders exactly what the renderer renders in the plug-in's engine blocks (32
// frames at 44.1 kHz, whatever the host announces: lv2file its block length, lv2apply nothing), one engine
// block later, or what another host renders.
#include "LoadedPlugin.h"
#include "Lv2Bundles.h"
#include "PluginState.h"
#include "Program.h"
#include "RendererReference.h"
#include "TestAudio.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using vq::test::Format;

namespace {

constexpr double rate = 44100.0;
constexpr float tolerance = 1e-6f;

std::map<juce::String, juce::String> hostEnvironment(const vq::test::WorkFolder& work)
{
    return {
        {"HOME", (work / "home").getFullPathName()},
        {"LV2_PATH", juce::File(ORVANE3_LV2_FOLDER).getFullPathName() + ":" + (work / "bundles").getFullPathName()}};
}

std::string describe(const vq::test::Difference& d)
{
    return "largest difference " + std::to_string(d.largest) + " on channel " + std::to_string(d.channel) +
           " at sample " + std::to_string(d.sample);
}

juce::String programOrFail(const char* name)
{
    const auto path = vq::test::findProgram(name);
    EXPECT_TRUE(path.isNotEmpty()) << name << " is not installed (Debian packages lv2file, lilv-utils)";
    return path;
}

} // namespace

TEST(Lv2Hosts, Lv2FileRendersWhatTheRendererRenders)
{
    const auto lv2file = programOrFail("lv2file");
    ASSERT_TRUE(lv2file.isNotEmpty());
    vq::test::WorkFolder work("orvane3-lv2file");
    const auto input = vq::test::whiteNoise(2, 44100, 0.3f, 5);
    ASSERT_TRUE(vq::test::writeWav(work / "in.wav", input, rate));
    auto instance = vq::test::loadPlugin(Format::lv2, rate, 512);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(vq::test::editPluginState(*instance, Format::lv2, vq::test::makeRendererNeutral));
    ASSERT_TRUE(vq::test::writePresetBundle(work / "bundles/presets.lv2", "urn:orvane3-test:neutral", "Neutral",
                                            vq::test::lv2StateString(*instance)));

    for (const int block : {512, 100})
    {
        const auto reference = vq::test::renderReference(work / "in.wav", 1, work / "reference.wav");
        ASSERT_EQ(reference.getNumSamples(), input.getNumSamples());
        const auto run = vq::test::runProgram({lv2file, "-i", (work / "in.wav").getFullPathName(), "-o",
                                               (work / "out.wav").getFullPathName(), "-b", juce::String(block), "-P",
                                               "Neutral", ORVANE3_LV2_URI},
                                              hostEnvironment(work));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto output = vq::test::readWav(work / "out.wav");
        ASSERT_EQ(output.getNumSamples(), input.getNumSamples()) << run.output;
        const auto difference = vq::test::largestDifference(output, reference);
        EXPECT_LE(difference.largest, tolerance) << "blocks of " << block << ": " << describe(difference);
    }
}

TEST(Lv2Hosts, Lv2FileIgnoresADamagedStateString)
{
    // A preset whose state string starts with a negative count ("-1." then valid base64): it changes nothing,
    // and the plug-in renders with its defaults, as without the preset.
    const auto lv2file = programOrFail("lv2file");
    ASSERT_TRUE(lv2file.isNotEmpty());
    vq::test::WorkFolder work("orvane3-lv2file-damaged");
    ASSERT_TRUE(vq::test::writeWav(work / "in.wav", vq::test::whiteNoise(2, 8820, 0.3f, 8), rate));
    auto instance = vq::test::loadPlugin(Format::lv2, rate, 512);
    ASSERT_NE(instance, nullptr);
    const auto characters = vq::test::lv2StateString(*instance).fromFirstOccurrenceOf(".", false, false);
    ASSERT_TRUE(vq::test::writePresetBundle(work / "bundles/presets.lv2", "urn:orvane3-test:damaged", "Damaged",
                                            "-1." + characters));

    const auto render = [&](const juce::String& output, const juce::StringArray& preset) {
        juce::StringArray command{lv2file, "-i", (work / "in.wav").getFullPathName(), "-o",
                                  (work / output).getFullPathName()};
        command.addArray(preset);
        command.add(ORVANE3_LV2_URI);
        return vq::test::runProgram(command, hostEnvironment(work));
    };
    const auto damaged = render("damaged.wav", {"-P", "Damaged"});
    ASSERT_EQ(damaged.exitCode, 0) << damaged.output;
    const auto plain = render("plain.wav", {});
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    const auto a = vq::test::readWav(work / "damaged.wav");
    const auto b = vq::test::readWav(work / "plain.wav");
    ASSERT_EQ(a.getNumSamples(), 8820);
    EXPECT_GT(b.getMagnitude(0, b.getNumSamples()), 0.01f) << "lv2file rendered silence";
    const auto difference = vq::test::largestDifference(a, b);
    EXPECT_LE(difference.largest, tolerance) << describe(difference);
}

TEST(Lv2Hosts, Lv2ApplyRendersSampleBySampleWhatLv2FileRenders)
{
    const auto lv2apply = programOrFail("lv2apply");
    const auto lv2file = programOrFail("lv2file");
    ASSERT_TRUE(lv2apply.isNotEmpty() && lv2file.isNotEmpty());
    vq::test::WorkFolder work("orvane3-lv2apply");
    const auto input = vq::test::whiteNoise(2, 44100, 0.3f, 6); // one run per sample
    ASSERT_TRUE(vq::test::writeWav(work / "in.wav", input, rate));

    // Both with the plug-in's own defaults (lv2apply restores no state), and in the same engine blocks:
    // lv2apply announces no largest block (the LV2 takes 4096), lv2file its block length (512 by default).
    const auto applied = vq::test::runProgram({lv2apply, "-i", (work / "in.wav").getFullPathName(), "-o",
                                               (work / "applied.wav").getFullPathName(), ORVANE3_LV2_URI},
                                              hostEnvironment(work));
    ASSERT_EQ(applied.exitCode, 0) << applied.output;
    const auto filed = vq::test::runProgram({lv2file, "-i", (work / "in.wav").getFullPathName(), "-o",
                                             (work / "filed.wav").getFullPathName(), ORVANE3_LV2_URI},
                                            hostEnvironment(work));
    ASSERT_EQ(filed.exitCode, 0) << filed.output;

    const auto a = vq::test::readWav(work / "applied.wav");
    const auto b = vq::test::readWav(work / "filed.wav");
    ASSERT_EQ(a.getNumSamples(), input.getNumSamples());
    ASSERT_EQ(b.getNumSamples(), input.getNumSamples());
    EXPECT_GT(b.getMagnitude(0, b.getNumSamples() / 2, b.getNumSamples() / 2), 0.01f) << "lv2file rendered silence";
    const auto difference = vq::test::largestDifference(a, b);
    EXPECT_LE(difference.largest, tolerance) << describe(difference);
}

TEST(Lv2Hosts, BlocksLongerThanPreparedForAreRenderedInPieces)
{
    vq::test::WorkFolder work("orvane3-long-blocks");
    const auto input = vq::test::whiteNoise(2, 44100, 0.3f, 7);
    ASSERT_TRUE(vq::test::writeWav(work / "in.wav", input, rate));
    // Prepared for 512 samples; JUCE's hosting passes on whatever length it is given. The plug-in renders
    // pieces it was prepared for: nothing allocates (an engine grows its buffers for a longer block).
    constexpr int prepared = 512, block = 4000;
    const auto reference = vq::test::renderReference(work / "in.wav", 1, work / "reference.wav");
    ASSERT_EQ(reference.getNumSamples(), input.getNumSamples());
    auto instance = vq::test::loadPlugin(Format::lv2, rate, prepared);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(vq::test::editPluginState(*instance, Format::lv2, vq::test::makeRendererNeutral));
    instance->prepareToPlay(rate, prepared);
    juce::AudioBuffer<float> output(2, input.getNumSamples());
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    midi.ensureSize(2048);
    std::size_t allocations = 0;
    // The first block is one the plug-in was prepared for (the first call may set things up), the rest longer.
    for (int start = 0; start < input.getNumSamples(); start += start == 0 ? prepared : block)
    {
        const int samples = juce::jmin(start == 0 ? prepared : block, input.getNumSamples() - start);
        buffer.setSize(2, samples, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, input, c, start, samples);
        {
            vq::test::AllocationCounter counter;
            instance->processBlock(buffer, midi);
            if (start > 0)
                allocations += counter.allocations();
        }
        for (int c = 0; c < 2; ++c)
            output.copyFrom(c, start, buffer, c, 0, samples);
    }
    instance->releaseResources();
    const auto difference = vq::test::largestDifference(output, reference);
    EXPECT_LE(difference.largest, tolerance) << describe(difference);
    EXPECT_EQ(allocations, 0u);
}
