// The processor as Linux hosts drive it, every thread at once: an audio thread processing without pause,
// the message thread changing static settings, pumping the rebuild timer, swapping A/B states and reading
// meters, and a host thread restoring states; and a host thread destroying the instance while the message
// thread runs. Built and run under ThreadSanitizer in CI.
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/MessageLoop.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using vq::jp::orvane3::OrvaneAudioProcessor;

namespace {

/**
 * A parameter handed to a processor, which frees it in juce::AudioProcessor's own destructor, the last part of
 * a teardown: it notes whether the freeing thread then kept the message thread out.
 */
class TeardownProbe : public juce::AudioProcessorParameter
{
public:
    explicit TeardownProbe(std::atomic<int>& heldAtTheEnd) : held(heldAtTheEnd) {}
    ~TeardownProbe() override
    {
        const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        held = manager != nullptr && manager->currentThreadHasLockedMessageManager() ? 1 : 0;
    }

    float getValue() const override { return 0.0f; }
    void setValue(float) override {}
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName(int) const override { return "probe"; }
    juce::String getLabel() const override { return {}; }
    float getValueForText(const juce::String&) const override { return 0.0f; }

private:
    std::atomic<int>& held;
};

} // namespace

TEST(ThreadedProcessor, AudioMessageAndHostThreadsAtOnce)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.dataProperties.filterType.set(0);
    processor.prepareToPlay(48000.0, 256);
    ASSERT_NE(processor.processorInfo, nullptr);

    // States the host will restore: different static settings in each.
    std::vector<juce::MemoryBlock> states;
    for (const auto* crossovers : {"150;700;3500;10000", "200;900;4500;12000"})
    {
        auto tree = processor.getLiveState().createCopy();
        tree.getChildWithName("Data").setProperty("cross_overs", crossovers, nullptr);
        juce::MemoryOutputStream stream;
        tree.writeToStream(stream);
        states.push_back(stream.getMemoryBlock());
    }

    std::atomic<bool> stopAudio{false}, stopHost{false}, nonFinite{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        juce::Random random(11);
        while (!stopAudio)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(c, i, random.nextFloat() - 0.5f);
            if (blocks % 7 == 3)
                processor.processBlockBypassed(buffer, midi);
            else
                processor.processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (!std::isfinite(buffer.getSample(c, i)))
                        nonFinite = true;
            ++blocks;
        }
    });
    std::atomic<int> restores{0};
    std::thread host([&] {
        while (!stopHost)
        {
            const auto& state = states[static_cast<size_t>(restores % 2)];
            processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            juce::MemoryBlock saved;
            processor.getStateInformation(saved);
            ++restores;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    // The message thread: the user's changes, the timer, A/B, the editor's meter reads.
    vq::orvane::v3::Meters meters{};
    // At least 1.5 s and a few restores (sanitizers slow everything down), at most 60 s.
    const auto start = juce::Time::getMillisecondCounter();
    auto running = [&] {
        const auto elapsed = juce::Time::getMillisecondCounter() - start;
        return elapsed < 60000 && (elapsed < 1500 || restores < 3 || blocks < 20);
    };
    for (int step = 0; running(); ++step)
    {
        auto& data = processor.dataProperties;
        switch (step % 6)
        {
        case 0: data.bandsEnabled.set({true, step % 12 == 0, true, true, true}); break;
        case 1: data.slopeType.set(step % 12 < 6); break;
        case 2: data.filterType.set(step % 18 < 9 ? 0 : 1); break;
        case 3: processor.copyABState(); break;
        case 4: processor.swapABState(); break;
        case 5: data.bandsSoloActive.set({false, step % 12 == 5, false, false, false}); break;
        }
        processor.audioThreadData->resetMeters = step % 10 == 0;
        OrvaneAudioProcessor::readMeters(processor.processorInfo, meters);
        vq::test::pumpMessages(5);
    }

    stopHost = true;
    vq::test::runOnHostThread([&] { host.join(); });
    // Let the last builds land, with audio still running.
    vq::test::pumpUntil([&] {
        return processor.processorInfo != nullptr &&
               processor.processorInfo->staticParameters == processor.gatherStaticParameters();
    });
    stopAudio = true;
    audio.join();

    EXPECT_FALSE(nonFinite);
    EXPECT_GE(blocks.load(), 20);
    EXPECT_GE(restores.load(), 3);
    ASSERT_NE(processor.processorInfo, nullptr);
    EXPECT_EQ(processor.processorInfo->staticParameters, processor.gatherStaticParameters());
    for (const auto& band : meters.bands)
        EXPECT_FALSE(std::isnan(band.peak));
}

// A host destroys an instance from a thread of its own while the message thread (on Linux a thread of the
// wrapper's) ticks the instance's timer for a change just made: the message thread must not run anything on the
// instance until it is gone, its own base's destructor included.
TEST(ThreadedProcessor, AHostThreadDestroyingTheInstanceKeepsTheMessageThreadOutUntilItIsGone)
{
    vq::test::ScopedHome home;
    auto processor = std::make_unique<OrvaneAudioProcessor>();
    processor->setRateAndBufferSizeDetails(48000.0, 256);
    processor->prepareToPlay(48000.0, 256);
    ASSERT_NE(processor->processorInfo, nullptr);
    std::atomic<int> heldAtTheEnd{-1};
    processor->addParameter(new TeardownProbe(heldAtTheEnd));
    processor->dataProperties.filterType.set(1); // work for the timer: a rebuild

    std::atomic<bool> gone{false};
    std::thread host([&] {
        processor.reset();
        gone = true;
    });
    const bool destroyed = vq::test::pumpUntil([&] { return gone.load(); });
    host.join();
    ASSERT_TRUE(destroyed);
    EXPECT_EQ(heldAtTheEnd.load(), 1);
}
