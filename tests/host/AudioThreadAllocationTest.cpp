// The audio thread through the built bundles in JUCE's own hosting: once the first block has run, processBlock
// (the host's side, the wrapper's process call and the plug-in) allocates and frees nothing, also in blocks that
// carry a parameter change from the host.
#include "LoadedPlugin.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using vq::test::Format;

namespace {

class AudioThreadAllocation : public ::testing::TestWithParam<Format>
{};

} // namespace

INSTANTIATE_TEST_SUITE_P(Formats, AudioThreadAllocation, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return std::string(vq::test::toString(test.param)); });

TEST_P(AudioThreadAllocation, ProcessBlockAllocatesNothing)
{
    constexpr int blockSize = 512;
    auto instance = vq::test::loadPlugin(GetParam(), 44100.0, blockSize);
    ASSERT_NE(instance, nullptr);
    auto* gain = vq::test::findParameter(*instance, "LR LF Volume");
    ASSERT_NE(gain, nullptr);
    instance->prepareToPlay(44100.0, blockSize);
    juce::AudioBuffer<float> buffer(
        juce::jmax(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(2048);
    juce::Random random(88);

    std::size_t allocations = 0, releases = 0;
    for (int block = 0; block < 200; ++block)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(channel, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
        if (block % 10 == 5)
            gain->setValueNotifyingHost(random.nextFloat());
        vq::test::AllocationCounter counter;
        instance->processBlock(buffer, midi);
        // The first block may set things up.
        if (block > 0)
        {
            allocations += counter.allocations();
            releases += counter.deallocations();
        }
    }
    instance->releaseResources();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(releases, 0u);
}
