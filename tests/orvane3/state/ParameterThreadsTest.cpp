// Host automation on its own thread while the user drags linked controls on the message thread: the link watcher,
// the limiter and the parameter state must share the parameters without a data race (run under ThreadSanitizer by
// scripts/test --tsan), and every parameter ends finite and inside its range. Automation from the audio thread,
// limiter corrections included, allocates nothing.
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using vq::jp::orvane3::OrvaneAudioProcessor;
using namespace vq::test;

TEST(ParameterThreads, HostAutomationOnOneThreadAndUserDragsOnTheMessageThread)
{
    ScopedHome home;
    OrvaneAudioProcessor processor;
    processor.dataProperties.topology.set(true);

    // The host automates the very controls the user drags: each is in turn the dragged one, a follower of
    // another (with a gesture the watcher opened) and the Min/Max partner of a third.
    const juce::StringArray automated{"LR LF Threshold",  "LR MF Threshold",   "LR LF Attack Min",  "LR MF Attack Min",
                                      "LR HF Attack Max", "C LMF Release Min", "S LMF Release Max", "S LMF Release Min",
                                      "S HMF Ratio",      "C HMF Ratio",       "LR HF Volume"};
    const auto& dragged = automated;

    std::atomic<bool> stop{false};
    std::atomic<int> automationWrites{0};
    std::thread host([&] {
        juce::Random random(404);
        for (int i = 0; !stop.load() || i < 20000; ++i)
        {
            parameter(processor, automated[i % automated.size()]).setValueNotifyingHost(random.nextFloat());
            automationWrites.fetch_add(1);
        }
    });

    juce::Random random(505);
    for (int round = 0; round < 300; ++round)
    {
        const auto& id = dragged[round % dragged.size()];
        processor.linkWatcher->setActiveParameter(id);
        auto& p = parameter(processor, id);
        p.beginChangeGesture();
        for (int step = 0; step < 8; ++step)
        {
            p.setValueNotifyingHost(random.nextFloat());
            // The message thread works on the state while the user holds the control: the parameter state's
            // timer writes values into the tree, and now and then a band is linked or unlinked.
            if (step == 4)
                flushParameters(processor);
            if (step == 4 && round % 25 == 0)
                processor.linkWatcher->setBandLinked(round / 25 % 5, round / 25 % 2 == 0);
        }
        p.endChangeGesture();
    }
    stop = true;
    host.join();

    EXPECT_GE(automationWrites.load(), 20000);
    for (auto* parameterOfProcessor : processor.getParameters())
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*>(parameterOfProcessor);
        const auto value = ranged->convertFrom0to1(ranged->getValue());
        EXPECT_TRUE(std::isfinite(value)) << ranged->paramID;
        EXPECT_GE(value, ranged->getNormalisableRange().start) << ranged->paramID;
        EXPECT_LE(value, ranged->getNormalisableRange().end) << ranged->paramID;
    }
}

TEST(ParameterThreads, AutomationFromTheAudioThreadAllocatesNothing)
{
    ScopedHome home;
    OrvaneAudioProcessor processor;
    // The user holds the LF threshold, so the link watcher sees the automated changes of its own parameter.
    processor.linkWatcher->setActiveParameter("LR LF Threshold");
    auto& held = parameter(processor, "LR LF Threshold");
    held.beginChangeGesture();

    auto& min = parameter(processor, "LR MF Attack Min");
    auto& max = parameter(processor, "LR MF Attack Max");
    auto& follower = parameter(processor, "LR HF Threshold");
    std::size_t allocations = 1;
    std::thread audio([&] {
        const vq::test::AllocationCounter counter;
        for (int i = 0; i < 100; ++i)
        {
            held.setValueNotifyingHost(static_cast<float>(i) / 100.0f);
            follower.setValueNotifyingHost(static_cast<float>(i) / 100.0f);
            min.setValueNotifyingHost(0.9f); // above its Max: held back
            max.setValueNotifyingHost(0.1f); // below its Min: held back
        }
        allocations = counter.allocations();
    });
    audio.join();
    held.endChangeGesture();

    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(min.getValue(), parameter(processor, "LR MF Attack Max").getValue());
}
