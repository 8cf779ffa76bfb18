// What the host hears when a whole state is installed: a host restore (whole, or refused bytes), a preset load,
// an A/B swap with its undo and redo. Each tells the host that the processor changed, and with none of the change
// flags set: a state is neither a new latency, nor new parameter info, nor a program change (a host answers
// those by rescanning the plug-in or re-reading its programs).
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using vq::jp::orvane3::OrvaneAudioProcessor;
using namespace vq::test;

namespace {

/** Every "processor changed" notification the host got, with its flags. */
struct HostNotifications : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        received.push_back(details);
    }
    std::vector<ChangeDetails> received;
};

juce::String flagsOf(const juce::AudioProcessorListener::ChangeDetails& details)
{
    juce::String flags;
    if (details.latencyChanged)
        flags << "latency ";
    if (details.parameterInfoChanged)
        flags << "parameter-info ";
    if (details.programChanged)
        flags << "program ";
    if (details.nonParameterStateChanged)
        flags << "non-parameter-state ";
    return flags.trimEnd();
}

} // namespace

TEST(HostNotifications, AStateInstallTellsTheHostOfAChangeWithNoFlagSet)
{
    ScopedHome home;
    // Not prepared: there is no engine, so no install can bring a new latency of its own.
    OrvaneAudioProcessor processor;

    // A state saved by another instance, and the same as a preset file in the preset folder.
    OrvaneAudioProcessor other;
    setValueOf(other, "LR LF Threshold", -25.0f);
    juce::MemoryBlock blob;
    other.getStateInformation(blob);
    const auto folder = juce::File(processor.getPresetFolder());
    ASSERT_TRUE(folder.createDirectory());
    const auto preset = folder.getChildFile("Other.vqp").getFullPathName();
    ASSERT_TRUE(other.savePresetFile(preset, false));
    const char garbage[] = "not a state";

    const struct
    {
        const char* what;
        std::function<void()> install;
    } installs[] = {
        {"host restore", [&] { processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize())); }},
        {"host restore of bytes that are no state",
         [&] { processor.setStateInformation(garbage, static_cast<int>(sizeof(garbage))); }},
        {"preset load", [&] { ASSERT_TRUE(processor.loadPresetFile(preset)); }},
        {"A/B swap",
         [&] {
             processor.copyABState();
             setValueOf(processor, "OutputGain", 3.0f);
             flushParameters(processor);
             processor.swapABState();
         }},
        {"undo of the swap", [&] { processor.undoManager.undo(); }},
        {"redo of the swap", [&] { processor.undoManager.redo(); }},
    };
    for (const auto& install : installs)
    {
        SCOPED_TRACE(install.what);
        HostNotifications host;
        processor.addListener(&host);
        install.install();
        processor.removeListener(&host);
        EXPECT_FALSE(host.received.empty()) << "the host was not told";
        for (const auto& details : host.received)
            EXPECT_EQ(flagsOf(details), juce::String()) << "flags set";
    }
    // The installs really happened: the other instance's state, with the swap redone over the edit.
    EXPECT_FLOAT_EQ(valueOf(processor, "LR LF Threshold"), -25.0f);
    EXPECT_FLOAT_EQ(valueOf(processor, "OutputGain"), 0.0f);
    EXPECT_EQ(processor.abIndicator, 2);
}
