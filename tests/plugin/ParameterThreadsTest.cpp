// Host automation on its own thread while the user drags linked controls on the message thread: the link watcher,
// the limiter and the parameter state must share the parameters without a data race (run under ThreadSanitizer by
// scripts/test --tsan), and every parameter ends finite and inside its range.
#include "ParameterAccess.h"
#include "ScopedHome.h"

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

    // The automated parameters overlap the dragged ones, their followers and their Min/Max partners.
    const juce::StringArray automated{"LR LF Threshold", "LR MF Threshold", "LR LF Attack Min", "LR HF Attack Max",
                                      "C LMF Release Min", "S LMF Release Max", "S HMF Ratio", "LR HF Volume"};
    const juce::StringArray dragged{"LR LF Threshold", "LR LF Attack Min", "LR HF Attack Max", "C LMF Release Min",
                                    "S HMF Ratio", "LR HF Volume"};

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
            p.setValueNotifyingHost(random.nextFloat());
        p.endChangeGesture();
        if (round % 50 == 0)
        {
            processor.linkWatcher->setBandLinked(round / 50 % 5, round / 50 % 2 == 0);
            // What the parameter state's timer does: values into the tree while the host keeps automating.
            flushParameters(processor);
        }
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
