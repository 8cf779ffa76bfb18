// Damaged plug-in states through the format's own state channel, as a host hands a damaged project to the built
// VST3 and LV2: every input that once crashed, hung or poisoned the plug-in (tests/fuzz/regressions) and a
// seeded run of mutated copies of the plug-in's own state. The host must survive each, every parameter it sees
// must be a finite value inside 0..1, an input the plug-in refuses must change none of them, and the state the
// plug-in saves afterwards must be a state it reads back, whose only children naming a parameter are "PARAM"
// children with a finite value.
#include "LoadedPlugin.h"
#include "PluginState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#ifndef ORVANE3_FUZZ_DIR
#error "ORVANE3_FUZZ_DIR names the folder of the seeds and the regression inputs"
#endif

using vq::test::Format;

namespace {

class BundleDamagedState : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        juce::String error;
        instance = vq::test::loadPlugin(GetParam(), 44100.0, blockSize, &error);
        ASSERT_NE(instance, nullptr) << error;
        instance->prepareToPlay(44100.0, blockSize);
        buffer.setSize(juce::jmax(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()),
                       blockSize);
        juce::Random random(2512);
        for (auto* parameter : vq::test::ownParameters(*instance))
            if (!parameter->getName(100).endsWith(" Min"))
                parameter->setValueNotifyingHost(random.nextFloat());
        process();
        ASSERT_TRUE(vq::test::pluginStateBlob(*instance, GetParam(), ownState));
        // The plug-in keeps values on each parameter's step grid; after its own state the host's are there too.
        ASSERT_EQ(install(ownState), "");
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    /** One block of silence: an LV2 plug-in reports restored values to its host from its processing call. */
    void process()
    {
        buffer.clear();
        instance->processBlock(buffer, midi);
    }

    std::vector<float> hostValues()
    {
        std::vector<float> values;
        for (auto* parameter : vq::test::ownParameters(*instance))
            values.push_back(parameter->getValue());
        return values;
    }

    /** Installs the blob through the format; the first problem the host then sees, or an empty text. */
    std::string install(const juce::MemoryBlock& blob)
    {
        if (!vq::test::setPluginStateBlob(*instance, GetParam(), blob))
            return "the host's state cannot be taken apart";
        process();
        for (auto* parameter : vq::test::ownParameters(*instance))
        {
            const auto value = parameter->getValue();
            if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
                return (parameter->getName(100) + " is " + juce::String(value)).toStdString();
        }
        juce::MemoryBlock saved;
        if (!vq::test::pluginStateBlob(*instance, GetParam(), saved))
            return "the saved state cannot be taken apart";
        // The plug-in's own output, read back with JUCE's reader by the test.
        const auto tree = juce::ValueTree::readFromData(saved.getData(), saved.getSize());
        if (!tree.hasType("Orvane3") || tree.getNumChildren() < 114)
            return "the saved state is no state of the plug-in";
        // JUCE's parameter binding takes a value from any child with an "id", whatever its type: the saved state
        // may hold such a child only as a "PARAM" with a finite number, or the next restore reads it.
        for (const auto& child : tree)
        {
            if (!child.hasProperty("id"))
                continue;
            const auto& value = child["value"];
            const bool number = value.isDouble() || value.isInt() || value.isInt64();
            if (!child.hasType("PARAM") || !number || !std::isfinite(static_cast<double>(value)))
                return "the saved state holds " + child.toXmlString().toStdString();
        }
        return {};
    }

    static constexpr int blockSize = 256;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::MemoryBlock ownState;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Formats, BundleDamagedState, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return std::string(vq::test::toString(test.param)); });

TEST_P(BundleDamagedState, InputsThatOnceCrashedTheHost)
{
    const auto folder = juce::File(ORVANE3_FUZZ_DIR).getChildFile("regressions");
    const auto files = folder.findChildFiles(juce::File::findFiles, false, "*.bin");
    ASSERT_GE(files.size(), 7);
    for (const auto& file : files)
    {
        const auto before = hostValues();
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        EXPECT_EQ(install(bytes), "") << file.getFileName();
        // The inputs JUCE's reader would have misread are refused whole.
        if (file.getFileName().startsWith("hidden-"))
        {
            EXPECT_EQ(hostValues(), before) << file.getFileName();
        }
        ASSERT_EQ(install(ownState), "");
    }
}

TEST_P(BundleDamagedState, MutatedStates)
{
    // Bit flips, bytes set to values the format gives meaning to, counts at their extremes, cuts: one to three
    // changes per copy of the plug-in's own state.
    static const std::uint8_t interesting[] = {0, 1, 4, 5, 7, 8, 9, 0x7f, 0x80, 0xbb, 0xff};
    juce::Random random(31);
    int unchanged = 0;
    for (int i = 0; i < 300; ++i)
    {
        auto bytes = ownState;
        auto* data = static_cast<std::uint8_t*>(bytes.getData());
        for (int changes = random.nextInt({1, 4}); --changes >= 0;)
        {
            const auto at = static_cast<size_t>(random.nextInt(static_cast<int>(bytes.getSize())));
            switch (random.nextInt(4))
            {
            case 0:
                data[at] ^= static_cast<std::uint8_t>(1 << random.nextInt(8));
                break;
            case 1:
                data[at] = interesting[random.nextInt(static_cast<int>(std::size(interesting)))];
                break;
            case 2:
                for (size_t k = 0; k < 5 && at + k < bytes.getSize(); ++k)
                    data[at + k] = k == 0 ? 4 : 0xff;
                break;
            default:
                bytes.setSize(at + 1);
                data = static_cast<std::uint8_t*>(bytes.getData());
                break;
            }
        }
        const auto before = hostValues();
        ASSERT_EQ(install(bytes), "") << "case " << i << ", input (base64) " << bytes.toBase64Encoding();
        unchanged += hostValues() == before;
    }
    // Most damaged copies are refused (and change nothing); some arrive.
    EXPECT_GT(unchanged, 30);
    EXPECT_LT(unchanged, 290);
}
