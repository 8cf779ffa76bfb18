// The bus declaration, the layout rules and the host check. This binary lives in a folder named "Wexrod",
// so the host check answers by the wrapper type the test sets.
#include "support/plugin/ScopedHome.h"
#include "support/plugin/ScopedWrapperType.h"
#include "orvane3/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

using vq::jp::IPlugin;
using vq::jp::orvane3::OrvaneAudioProcessor;
using Set = juce::AudioChannelSet;

using vq::test::ScopedWrapperType;

namespace {

juce::AudioProcessor::BusesLayout layout(Set input, std::initializer_list<Set> outputs)
{
    juce::AudioProcessor::BusesLayout l;
    // A default-constructed set means no input bus at all, unlike Set::disabled(), which adds a
    // bus whose set is disabled; the "no input bus" and "disabled input" cases rely on this
    // difference.
    if (input != Set())
        l.inputBuses.add(input);
    for (const auto& output : outputs)
        l.outputBuses.add(output);
    return l;
}

} // namespace

TEST(BusLayout, HostCheckByFormatAndHostPath)
{
    // This guards the premise in the file comment: run from any other folder, the cases below
    // would not exercise the rule that answers by wrapper type.
    ASSERT_TRUE(juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFullPathName().contains("Wexrod"));
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool multiOutput;
    };
    // Of the listed wrapper types, only VST3 expects multi-output support; all the others,
    // Undefined included, expect none.
    const Case cases[] = {{juce::AudioProcessor::wrapperType_VST3, true},
                          {juce::AudioProcessor::wrapperType_AudioUnit, false},
                          {juce::AudioProcessor::wrapperType_LV2, false},
                          {juce::AudioProcessor::wrapperType_Standalone, false},
                          {juce::AudioProcessor::wrapperType_Undefined, false}};
    for (const auto& c : cases)
    {
        const ScopedWrapperType wrapper(c.wrapper);
        EXPECT_EQ(IPlugin::hostSupportsMultiOutput(), c.multiOutput) << c.wrapper;
    }
}

TEST(BusLayout, BusesDeclaredForTheHost)
{
    vq::test::ScopedHome home;
    {
        // Under LV2, which the host check reports as single-output, the processor declares one
        // input and one output bus and a two-channel main input.
        const ScopedWrapperType wrapper(juce::AudioProcessor::wrapperType_LV2);
        OrvaneAudioProcessor processor;
        EXPECT_EQ(processor.getBusCount(true), 1);
        EXPECT_EQ(processor.getBusCount(false), 1);
        EXPECT_EQ(processor.getBus(true, 0)->getName(), "In");
        EXPECT_EQ(processor.getBus(false, 0)->getName(), "Out");
        EXPECT_EQ(processor.getMainBusNumInputChannels(), 2);
    }
    {
        const ScopedWrapperType wrapper(juce::AudioProcessor::wrapperType_VST3);
        OrvaneAudioProcessor processor;
        // ASSERT rather than EXPECT, so the loop below never indexes buses that were not declared.
        ASSERT_EQ(processor.getBusCount(false), 6);
        // Under VST3 the main output comes first, then five band outputs, all stereo and enabled
        // by default.
        const char* names[] = {"Out", "LF", "LMF", "MF", "HMF", "HF"};
        for (int bus = 0; bus < 6; ++bus)
        {
            EXPECT_EQ(processor.getBus(false, bus)->getName(), names[bus]);
            EXPECT_EQ(processor.getBus(false, bus)->getCurrentLayout(), Set::stereo());
            EXPECT_TRUE(processor.getBus(false, bus)->isEnabledByDefault());
        }
    }
}

TEST(BusLayout, LayoutRules)
{
    vq::test::ScopedHome home;
    const auto s = Set::stereo(), m = Set::mono(), off = Set::disabled();
    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    // The expected answers are shared by both wrapper types. Only one or six output buses pass,
    // each enabled and matching the input's set, and only for mono or stereo input.
    const Case cases[] = {
        {"stereo", layout(s, {s}), true},
        {"mono", layout(m, {m}), true},
        {"mono in, stereo out", layout(m, {s}), false},
        {"stereo in, mono out", layout(s, {m}), false},
        {"no input bus", layout(Set(), {s}), false},
        {"disabled input", layout(off, {off}), false},
        {"no output bus", layout(s, {}), false},
        {"5.1", layout(Set::create5point1(), {Set::create5point1()}), false},
        {"stereo with five band outputs", layout(s, {s, s, s, s, s, s}), true},
        {"mono with five mono band outputs", layout(m, {m, m, m, m, m, m}), true},
        {"mono with stereo band outputs", layout(m, {m, s, s, s, s, s}), false},
        {"one band output disabled", layout(s, {s, s, off, s, s, s}), false},
        {"four band outputs", layout(s, {s, s, s, s, s}), false},
        {"two output buses", layout(s, {s, s}), false},
    };
    // The rules themselves; JUCE refuses any layout whose bus count differs from the declared one before
    // asking them, so with band outputs declared only six-bus layouts reach the plug-in.
    for (const auto multiOutput : {true, false})
    {
        // LV2 stands in for a host without multi-output support and VST3 for one with it, as the
        // host check above shows.
        const ScopedWrapperType wrapper(multiOutput ? juce::AudioProcessor::wrapperType_VST3
                                                    : juce::AudioProcessor::wrapperType_LV2);
        OrvaneAudioProcessor processor;
        for (const auto& c : cases)
            EXPECT_EQ(processor.isBusesLayoutSupported(c.layout), c.accepted)
                << c.what << (multiOutput ? " (band outputs allowed)" : " (no band outputs)");
        // checkBusesLayoutSupported also applies the declared bus count, so a six-bus layout
        // passes only when band outputs are declared and a one-bus layout only when they are not.
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout(s, {s, s, s, s, s, s})), multiOutput);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout(s, {s})), !multiOutput);
    }
}

TEST(BusLayout, FixedAnswers)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Orvane3");
    EXPECT_EQ(processor.getTailLengthSeconds(), 1.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    // There is one fixed program: selecting another index or renaming it changes nothing, so the
    // current index stays 0 and the name stays the plug-in's own.
    processor.setCurrentProgram(3);
    processor.changeProgramName(0, "renamed");
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "Orvane3");
    // The processor reports single precision only.
    EXPECT_FALSE(processor.supportsDoublePrecisionProcessing());
}
