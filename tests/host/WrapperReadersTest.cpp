// What JUCE's wrappers read before the plug-in's own reader, through the built bundles in JUCE's own hosting: the
// VST3 wrapper's trailer ([int64 0][private tree][int64 size]["JUCEPrivateData"] after the plug-in's state) and
// the LV2 state string (the count of bytes, '.', JUCE's base64). Each kind of input that once crashed or froze a
// host is installed in a host process of its own, so that a crash or a hang fails the test (StateInstaller).
// A sound trailer or string loads exactly as before: the plug-in's values and the wrapper's bypass as saved. A
// damaged trailer is ignored (the bypass stays as it was) and the plug-in still gets its own state; a damaged
// string changes nothing.
#include "LoadedPlugin.h"
#include "PluginState.h"
#include "StateInstaller.h"
#include "fuzz/SeedMutator.h"
#include "support/Vst3Trailer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#ifndef ORVANE3_FUZZ_DIR
#error "ORVANE3_FUZZ_DIR names the folder of the seeds and the regression inputs"
#endif

using vq::test::Format;
using vq::test::InstalledState;
using vq::test::withVst3Trailer;

namespace {

void randomise(juce::AudioPluginInstance& instance, juce::Random& random)
{
    // The minimum of a min/max pair follows its maximum: left alone.
    for (auto* parameter : vq::test::ownParameters(instance))
        if (!parameter->getName(100).endsWith(" Min"))
            parameter->setValueNotifyingHost(random.nextFloat());
    vq::test::runOneBlock(instance);
}

class WrapperReaders : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load(Format format)
    {
        juce::String error;
        auto instance = vq::test::loadPlugin(format, 44100.0, 256, &error);
        EXPECT_NE(instance, nullptr) << error;
        if (instance != nullptr)
            instance->prepareToPlay(44100.0, 256);
        return instance;
    }
};

} // namespace

TEST_F(WrapperReaders, Vst3TrailersSoundOnesLoadAsBeforeDamagedOnesAreIgnored)
{
    auto instance = load(Format::vst3);
    ASSERT_NE(instance, nullptr);
    auto* bypass = vq::test::findParameter(*instance, "Bypass");
    ASSERT_NE(bypass, nullptr);

    // A session as a host stores it, bypass on, restored in a fresh instance: everything as saved.
    juce::Random random(3601);
    randomise(*instance, random);
    bypass->setValueNotifyingHost(1.0f);
    vq::test::runOneBlock(*instance);
    juce::MemoryBlock session;
    instance->getStateInformation(session);
    // The plug-in keeps values on each parameter's step grid: what a host sees once the session is back.
    instance->setStateInformation(session.getData(), static_cast<int>(session.getSize()));
    vq::test::runOneBlock(*instance);
    const auto saved = vq::test::installedState(*instance);
    ASSERT_EQ(saved.bypass, 1.0f);
    {
        auto fresh = load(Format::vst3);
        ASSERT_NE(fresh, nullptr);
        fresh->setStateInformation(session.getData(), static_cast<int>(session.getSize()));
        vq::test::runOneBlock(*fresh);
        const auto restored = vq::test::installedState(*fresh);
        EXPECT_EQ(restored, saved) << vq::test::describe(restored, &saved);
    }

    // Two states of the plug-in's own (without the trailer), and what a host shows after each.
    juce::MemoryBlock a, b;
    ASSERT_TRUE(vq::test::pluginStateBlob(*instance, Format::vst3, a));
    randomise(*instance, random);
    ASSERT_TRUE(vq::test::pluginStateBlob(*instance, Format::vst3, b));
    ASSERT_TRUE(
        vq::test::installHostState(*instance, Format::vst3, withVst3Trailer(b, vq::test::vst3PrivateTree(true))));
    const auto bOn = vq::test::installedState(*instance);
    ASSERT_EQ(bOn.bypass, 1.0f);
    ASSERT_TRUE(
        vq::test::installHostState(*instance, Format::vst3, withVst3Trailer(a, vq::test::vst3PrivateTree(true))));
    ASSERT_NE(vq::test::installedState(*instance).values, bOn.values);
    auto bOff = bOn;
    bOff.bypass = 0.0f;

    // Every case starts from state a with bypass on; each group runs in a host process of its own.
    const auto reset = withVst3Trailer(a, vq::test::vst3PrivateTree(true));
    const auto sound = withVst3Trailer(b, vq::test::vst3PrivateTree(false));
    const auto expectAll = [&](const char* group, const std::map<juce::String, juce::MemoryBlock>& cases,
                               const std::function<InstalledState(const juce::String&)>& expected) {
        SCOPED_TRACE(group);
        const auto run = vq::test::installInChild(Format::vst3, reset, cases);
        ASSERT_EQ(run.error.toStdString(), "");
        for (const auto& [name, bytes] : cases)
        {
            const auto& seen = run.results.at(name);
            const auto state = expected(name);
            if (state.values.empty())
                EXPECT_EQ(seen.values, bOn.values) << name << ": " << vq::test::describe(seen, &bOn);
            else
                EXPECT_EQ(seen, state) << name << ": " << vq::test::describe(seen, &state);
        }
    };

    expectAll("sound trailers and none",
              {{"bypass-off", sound}, {"bypass-on", withVst3Trailer(b, vq::test::vst3PrivateTree(true))}, {"none", b}},
              [&](const juce::String& name) { return name == "bypass-off" ? bOff : bOn; });

    std::map<juce::String, juce::MemoryBlock> flips;
    const auto sizeField = b.getSize() + 8 + vq::test::vst3PrivateTree(false).getSize();
    for (int bit = 0; bit < 64; ++bit)
    {
        auto bytes = sound;
        static_cast<std::uint8_t*>(bytes.getData())[sizeField + size_t(bit / 8)] ^= std::uint8_t(1u << (bit % 8));
        flips["size-bit-" + juce::String(bit).paddedLeft('0', 2)] = bytes;
    }
    expectAll("a bit of the size flipped", flips, [&](const juce::String&) { return bOn; });
    // A size that points at eight zero bytes inside the plug-in's state (a parameter stored as the double 0.0)
    // finds a zero there as in front of a tree: the plug-in's state must not be cut short.
    std::map<juce::String, juce::MemoryBlock> sizesOnZeros;
    const auto* bBytes = static_cast<const std::uint8_t*>(b.getData());
    for (size_t at = 0; at + 8 <= b.getSize() && sizesOnZeros.size() < 16; ++at)
        if (std::all_of(bBytes + at, bBytes + at + 8, [](std::uint8_t byte) { return byte == 0; }))
        {
            auto bytes = sound;
            juce::MemoryOutputStream size;
            size.writeInt64(static_cast<juce::int64>(sound.getSize() - 15 - 8 - (at + 8)));
            bytes.copyFrom(size.getData(), sizeField, 8);
            sizesOnZeros["zeros-at-" + juce::String(at).paddedLeft('0', 5)] = bytes;
        }
    ASSERT_FALSE(sizesOnZeros.empty()) << "the state holds no zero double to point at";
    expectAll("a size pointing into the plug-in's state", sizesOnZeros, [&](const juce::String&) { return bOn; });
    expectAll("a private tree nested 50000 deep",
              {{"nested", withVst3Trailer(b, vq::test::vst3PrivateTreeNested(50000))}},
              [&](const juce::String&) { return bOn; });
    // Beyond the reader's limits: the tree is ignored, and the plug-in's reader takes its own tree from the front
    // of all the bytes, however long the rest.
    const auto hugeTree = [](std::size_t bytes) {
        juce::ValueTree tree("JUCEPrivateData");
        tree.setProperty("Bypass", false, nullptr);
        tree.setProperty("Data", juce::MemoryBlock(bytes, true), nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream(out);
        return out.getMemoryBlock();
    };
    expectAll("a private tree beyond the reader's limits",
              {{"2-MiB", withVst3Trailer(b, hugeTree(2u << 20))}, {"8-MiB", withVst3Trailer(b, hugeTree(8u << 20))}},
              [&](const juce::String&) { return bOn; });
    expectAll("a private array of 2^31 - 1 elements",
              {{"array", withVst3Trailer(b, vq::test::vst3PrivateTreeWithHugeArray())}},
              [&](const juce::String&) { return bOn; });

    // Random damage to the trailer: whatever it does to the bypass, the plug-in gets its own state.
    std::map<juce::String, juce::MemoryBlock> randomTrailers;
    const auto trailerSize = static_cast<int>(sound.getSize() - b.getSize());
    for (int i = 0; i < 300; ++i)
    {
        auto bytes = sound;
        for (int changes = random.nextInt({1, 4}); --changes >= 0;)
            static_cast<std::uint8_t*>(bytes.getData())[b.getSize() + size_t(random.nextInt(trailerSize))] =
                static_cast<std::uint8_t>(random.nextInt(256));
        randomTrailers["random-" + juce::String(i).paddedLeft('0', 3)] = bytes;
    }
    expectAll("random trailers", randomTrailers, [](const juce::String&) { return InstalledState{}; });
}

TEST_F(WrapperReaders, Lv2StateStringsDamagedOnesChangeNothing)
{
    auto instance = load(Format::lv2);
    ASSERT_NE(instance, nullptr);
    juce::Random random(3602);
    randomise(*instance, random);
    const auto a = vq::test::lv2StateString(*instance);
    const auto stateA = vq::test::installedState(*instance);
    randomise(*instance, random);
    const auto b = vq::test::lv2StateString(*instance);
    const auto stateB = vq::test::installedState(*instance);
    ASSERT_TRUE(a.isNotEmpty() && b.isNotEmpty());
    ASSERT_NE(stateA.values, stateB.values);

    const auto count = b.upToFirstOccurrenceOf(".", false, false);
    const auto characters = b.fromFirstOccurrenceOf(".", false, false);
    const auto text = [](const juce::String& s) { return juce::MemoryBlock(s.toRawUTF8(), s.getNumBytesAsUTF8()); };
    std::map<juce::String, juce::MemoryBlock> cases{
        {"sound", text(b)},
        {"negative-size", text("-1." + characters)},
        {"size-of-2e9", text("2000000000." + characters)},
        {"size-beyond-its-characters", text(juce::String(count.getIntValue() + 1) + "." + characters)},
        {"standard-base64-character", text(count + "." + characters.dropLastCharacters(1) + "/")},
        {"no-count", text("." + characters)}};
    for (const auto& input :
         vq::test::fuzzInputsIn(juce::File(ORVANE3_FUZZ_DIR).getChildFile("lv2-state-string/regressions")))
        cases["kept-" + input.name] = input.bytes;

    const auto run = vq::test::installInChild(Format::lv2, text(a), cases);
    ASSERT_EQ(run.error.toStdString(), "");
    for (const auto& [name, bytes] : cases)
    {
        const auto& expected = name == "sound" ? stateB : stateA;
        EXPECT_EQ(run.results.at(name), expected)
            << name << ": " << vq::test::describe(run.results.at(name), &expected);
    }
}
