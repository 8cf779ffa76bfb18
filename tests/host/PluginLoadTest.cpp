// The built VST3 and LV2 as hosts meet them: name, parameters in host order with their names and default
// texts, bus layouts, the band outputs by host path, and the state blob through the format's own channel.
#include "LoadedPlugin.h"
#include "Lv2Bundles.h"

#include <gtest/gtest.h>

#include <cstdio>

using vq::test::Format;

namespace {

class PluginLoad : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        juce::String error;
        instance = vq::test::loadPlugin(GetParam(), 44100.0, 512, &error);
        ASSERT_NE(instance, nullptr) << error;
    }
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

juce::String nameOfBandRow(int index)
{
    const char* sets[] = {"LR ", "C ", "S "};
    const char* bands[] = {"LF", "LMF", "MF", "HMF", "HF"};
    const char* rows[] = {" Volume",     " Threshold",   " Ratio",      " Attack Min",
                          " Attack Max", " Release Min", " Release Max"};
    const int band = index - 2;
    return juce::String(sets[band / 35]) + bands[band % 35 / 7] + rows[band % 7];
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Formats, PluginLoad, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return std::string(vq::test::toString(test.param)); });

TEST_P(PluginLoad, NameAndParametersInHostOrder)
{
    EXPECT_EQ(instance->getName(), "Orvane3");
    juce::StringArray names;
    for (auto* parameter : vq::test::ownParameters(*instance))
        names.add(parameter->getName(100));
    ASSERT_EQ(names.size(), 113);

    if (GetParam() == Format::lv2)
    {
        // JUCE's LV2 hosting lists parameters by URI; the order the plug-in publishes is its bundle's.
        names.clear();
        const auto dsp = juce::File(ORVANE3_LV2_FOLDER).getChildFile("Orvane3.lv2/dsp.ttl").loadFileAsString();
        for (const auto& line : juce::StringArray::fromLines(dsp))
            if (line.trim().startsWith("rdfs:label"))
                names.add(line.fromFirstOccurrenceOf("\"", false, false).upToLastOccurrenceOf("\"", false, false));
    }

    const char* globals[] = {"Detection",        "Channel Link",  "Weighting",
                             "Global Band Trim", "Parallel Mode", "Auto Gain"};
    for (int i = 0; i < 113; ++i)
    {
        const juce::String expected = i == 0    ? "In Gain"
                                      : i == 1  ? "Out Gain"
                                      : i < 107 ? nameOfBandRow(i)
                                                : globals[i - 107];
        EXPECT_EQ(names[i], expected) << i;
    }
}

TEST_P(PluginLoad, DefaultTexts)
{
    if (GetParam() == Format::lv2)
    {
        // LV2 carries plain numbers: the host formats them itself. The defaults are the plug-in's.
        struct Default
        {
            const char* name;
            float value;
        };
        const Default defaults[] = {{"In Gain", 0.0f},
                                    {"LR LF Ratio", 3.0f},
                                    {"LR LF Attack Min", 300.0f},
                                    {"S HF Release Max", 400.0f},
                                    {"C MF Threshold", -40.0f},
                                    {"Weighting", 50.0f},
                                    {"Parallel Mode", 1.0f}};
        for (const auto& d : defaults)
        {
            auto* parameter = vq::test::findParameter(*instance, d.name);
            ASSERT_NE(parameter, nullptr) << d.name;
            EXPECT_FLOAT_EQ(parameter->getCurrentValueAsText().getFloatValue(), d.value) << d.name;
        }
        return;
    }

    struct Text
    {
        const char* name;
        const char* text;
    };
    const Text texts[] = {{"In Gain", "0.0"},          {"LR LF Volume", "0.0"},     {"LR LF Ratio", "3.00"},
                          {"LR LF Attack Min", "300"}, {"S HF Release Max", "400"}, {"C MF Threshold", "-40.0"},
                          {"Weighting", "50"},         {"Global Band Trim", "0.0"}, {"Parallel Mode", "1"}};
    for (const auto& t : texts)
    {
        auto* parameter = vq::test::findParameter(*instance, t.name);
        ASSERT_NE(parameter, nullptr) << t.name;
        EXPECT_EQ(parameter->getCurrentValueAsText(), t.text) << t.name;
    }
    auto* volume = vq::test::findParameter(*instance, "LR LF Volume");
    EXPECT_EQ(volume->getText(0.0f, 100), "-Inf dB");
    EXPECT_EQ(volume->getText(0.75f, 100), "0.0");
}

TEST_P(PluginLoad, BusLayouts)
{
    // This binary's path has no "Wexrod" in it: only the main buses.
    ASSERT_EQ(instance->getBusCount(true), 1);
    ASSERT_EQ(instance->getBusCount(false), 1);
    EXPECT_EQ(instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ(instance->getMainBusNumOutputChannels(), 2);
    if (GetParam() == Format::lv2)
        return; // LV2 fixes its ports in the bundle: stereo in and out

    using Set = juce::AudioChannelSet;
    auto layout = [](Set in, Set out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    EXPECT_TRUE(instance->checkBusesLayoutSupported(layout(Set::stereo(), Set::stereo())));
    EXPECT_TRUE(instance->checkBusesLayoutSupported(layout(Set::mono(), Set::mono())));
    EXPECT_FALSE(instance->checkBusesLayoutSupported(layout(Set::mono(), Set::stereo())));
    EXPECT_TRUE(instance->setBusesLayout(layout(Set::mono(), Set::mono())));
    EXPECT_EQ(instance->getMainBusNumInputChannels(), 1);
    EXPECT_EQ(instance->getMainBusNumOutputChannels(), 1);
}

TEST_P(PluginLoad, StateRoundTripThroughTheFormat)
{
    juce::Random random(314);
    for (auto* parameter : vq::test::ownParameters(*instance))
        parameter->setValueNotifyingHost(random.nextFloat());
    // Min at or below Max, as the editor keeps them.
    for (auto* parameter : vq::test::ownParameters(*instance))
        if (parameter->getName(100).endsWith(" Min"))
            parameter->setValueNotifyingHost(0.0f);

    // The plug-in keeps values on each parameter's step grid: restoring its own state puts the host's
    // raw values there too. From then on a round trip changes nothing.
    juce::MemoryBlock saved;
    instance->getStateInformation(saved);
    instance->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    vq::test::runOneBlock(*instance);
    instance->getStateInformation(saved);
    auto first = vq::test::loadPlugin(GetParam());
    ASSERT_NE(first, nullptr);
    first->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    vq::test::runOneBlock(*first);
    juce::MemoryBlock firstSaved;
    first->getStateInformation(firstSaved);

    auto second = vq::test::loadPlugin(GetParam());
    ASSERT_NE(second, nullptr);
    second->setStateInformation(firstSaved.getData(), static_cast<int>(firstSaved.getSize()));
    vq::test::runOneBlock(*second);
    juce::MemoryBlock secondSaved;
    second->getStateInformation(secondSaved);
    EXPECT_EQ(secondSaved, firstSaved);

    const auto original = vq::test::ownParameters(*instance);
    const auto restored = vq::test::ownParameters(*first);
    const auto again = vq::test::ownParameters(*second);
    for (int i = 0; i < original.size(); ++i)
    {
        EXPECT_EQ(restored[i]->getValue(), original[i]->getValue()) << original[i]->getName(100);
        EXPECT_EQ(again[i]->getValue(), restored[i]->getValue()) << original[i]->getName(100);
    }
}

TEST(PluginLoadVst3, BandOutputsOnlyForHostsWhosePathContainsWexrod)
{
    EXPECT_EQ(vq::test::reportVst3OutputBuses(), 1);

    // A copy of this binary in a folder named "Wexrod" is such a host; the folder lies in this run's own HOME.
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    const vq::test::WorkFolder work("orvane3-host");
    const auto folder = work / "Wexrod";
    ASSERT_TRUE(folder.createDirectory());
    const auto copy = folder.getChildFile(self.getFileName());
    ASSERT_TRUE(self.copyFileTo(copy));
    ASSERT_TRUE(copy.setExecutePermission(true));

    juce::ChildProcess child;
    ASSERT_TRUE(child.start(juce::StringArray{copy.getFullPathName(), vq::test::reportBusesArgument}));
    const auto output = child.readAllProcessOutput().trim();
    EXPECT_TRUE(child.waitForProcessToFinish(60000)) << "the copy did not finish";
    EXPECT_EQ(output.getLastCharacters(1), "6") << output;
}
