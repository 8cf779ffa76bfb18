// An offline render starts from silence, whatever the instance heard in real time before it: hosts that
// switch to offline rendering by a port (LV2's free-wheeling) prepare nothing, and two exports of one session
// agree to the bit only if what ran before the export (its length depends on the host's timing) leaves no
// trace. With the master quality off, the render keeps its engine; with it on, it gets a new one.
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/Signals.h"
#include "support/plugin/HostPlayback.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using vq::jp::orvane3::OrvaneAudioProcessor;

namespace {

constexpr double sampleRate = 44100.0;
constexpr int blockLength = 512;

juce::AudioBuffer<float> stereoNoise(int length, std::uint32_t seed)
{
    juce::AudioBuffer<float> noise(2, length);
    for (int c = 0; c < 2; ++c)
    {
        const auto samples =
            vq::test::whiteNoise<float>(static_cast<std::size_t>(length), seed + static_cast<std::uint32_t>(c), 0.3);
        std::copy(samples.begin(), samples.end(), noise.getWritePointer(c));
    }
    return noise;
}

/** Runs `input` through `processor` in host blocks and returns the output. */
juce::AudioBuffer<float> render(OrvaneAudioProcessor& processor, const juce::AudioBuffer<float>& input)
{
    return vq::test::playThrough(processor, input, {"fixed", blockLength});
}

} // namespace

TEST(OfflineRenderStart, WhatRanInRealTimeBeforeLeavesNoTrace)
{
    vq::test::ScopedHome home;
    const auto heardBefore = stereoNoise(40 * blockLength, 811u);
    const auto exported = stereoNoise(40 * blockLength, 977u);
    for (const bool masterQuality : {false, true})
    {
        SCOPED_TRACE(masterQuality ? "master quality" : "quality kept");
        juce::AudioBuffer<float> renders[2];
        for (const bool playedBefore : {false, true})
        {
            OrvaneAudioProcessor processor;
            processor.dataProperties.offlineRenderMasterQ.set(masterQuality);
            processor.setRateAndBufferSizeDetails(sampleRate, blockLength);
            processor.prepareToPlay(sampleRate, blockLength);
            if (playedBefore)
                render(processor, heardBefore);
            processor.setNonRealtime(true);
            renders[playedBefore ? 1 : 0] = render(processor, exported);
            processor.releaseResources();
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < exported.getNumSamples(); ++i)
                ASSERT_EQ(renders[1].getSample(c, i), renders[0].getSample(c, i))
                    << "channel " << c << ", sample " << i;
    }
}
