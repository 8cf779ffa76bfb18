// The VST3 wrapper's reader of its own trailer against the wrapper's writer (support/Vst3Trailer.h): every trailer
// the writer writes gives back the plug-in's state and the private tree; a damaged trailer gives the whole state
// to the plug-in and no tree, also when only its tree is damaged (the plug-in's reader ignores the bytes after its
// own tree) or its size points at zero bytes inside the plug-in's state.
#include "jp/wrappers/Vst3StateTrailer.h"
#include "support/Vst3Trailer.h"

#include <gtest/gtest.h>

#include <cstring>

using vq::jp::Vst3StateTrailer;
using vq::test::vst3PrivateTree;
using vq::test::withVst3Trailer;

namespace {

Vst3StateTrailer::Parts read(const juce::MemoryBlock& state)
{
    return Vst3StateTrailer::read(state.getData(), state.getSize());
}

juce::MemoryBlock randomBytes(juce::Random& random, int size)
{
    juce::MemoryBlock bytes(static_cast<size_t>(size));
    random.fillBitsRandomly(bytes.getData(), bytes.getSize());
    return bytes;
}

/** Where the trailer's size field lies in a state of that plug-in state and tree. */
size_t sizeFieldAt(const juce::MemoryBlock& pluginState, const juce::MemoryBlock& tree)
{
    return pluginState.getSize() + 8 + tree.getSize();
}

} // namespace

TEST(Vst3StateTrailer, WhatTheWrapperWritesReadsBack)
{
    juce::Random random(36);
    const auto treeWithout = [] {
        juce::MemoryOutputStream out;
        juce::ValueTree("JUCEPrivateData").writeToStream(out);
        return out.getMemoryBlock();
    }();
    for (const int pluginSize : {0, 1, 100, 5000})
    {
        const auto pluginState = randomBytes(random, pluginSize);
        for (const auto& tree : {vst3PrivateTree(true), vst3PrivateTree(false), treeWithout})
        {
            const auto parts = read(withVst3Trailer(pluginState, tree));
            EXPECT_EQ(parts.pluginStateSize, pluginState.getSize());
            ASSERT_TRUE(parts.privateData.isValid()) << pluginSize;
            EXPECT_TRUE(
                parts.privateData.isEquivalentTo(juce::ValueTree::readFromData(tree.getData(), tree.getSize())));
        }
        // A plug-in with a bypass parameter of its own: the wrapper writes no tree.
        const auto parts = read(withVst3Trailer(pluginState, {}));
        EXPECT_EQ(parts.pluginStateSize, pluginState.getSize());
        EXPECT_FALSE(parts.privateData.isValid());
        // A state from a JUCE without the trailer: all of it is the plug-in's.
        const auto plain = read(pluginState);
        EXPECT_EQ(plain.pluginStateSize, pluginState.getSize());
        EXPECT_FALSE(plain.privateData.isValid());
    }
    EXPECT_TRUE(read(withVst3Trailer({}, vst3PrivateTree(true))).privateData["Bypass"]);
    EXPECT_FALSE(read(withVst3Trailer({}, vst3PrivateTree(false))).privateData["Bypass"]);
}

TEST(Vst3StateTrailer, ADamagedTrailerGivesTheWholeStateToThePlugIn)
{
    juce::Random random(37);
    const auto pluginState = randomBytes(random, 300);
    const auto tree = vst3PrivateTree(true);
    const auto sound = withVst3Trailer(pluginState, tree);

    // A trailer found damaged says why it was ignored; bytes that hold none have nothing to say.
    const auto expectWhole = [](const juce::MemoryBlock& state, const std::string& what, bool damaged = true) {
        const auto parts = read(state);
        EXPECT_EQ(parts.pluginStateSize, state.getSize()) << what;
        EXPECT_FALSE(parts.privateData.isValid()) << what;
        EXPECT_EQ(parts.trailerProblem.isProblem(), damaged) << what << ": " << parts.trailerProblem.describe();
    };
    // Every single bit of the size field.
    for (int bit = 0; bit < 64; ++bit)
    {
        auto state = sound;
        static_cast<std::uint8_t*>(state.getData())[sizeFieldAt(pluginState, tree) + size_t(bit / 8)] ^=
            std::uint8_t(1u << (bit % 8));
        expectWhole(state, "bit " + std::to_string(bit) + " of the size");
    }
    // Every byte of the zero in front of the tree.
    for (size_t i = 0; i < 8; ++i)
    {
        auto state = sound;
        static_cast<std::uint8_t*>(state.getData())[pluginState.getSize() + i] = 1;
        expectWhole(state, "byte " + std::to_string(i) + " of the zero");
    }
    // Too short to hold a trailer, though it ends with the marker.
    for (const int length : {15, 16, 30})
    {
        juce::MemoryBlock state(static_cast<size_t>(length), true);
        state.copyFrom("JUCEPrivateData", length - 15, 15);
        expectWhole(state, "a state of " + std::to_string(length) + " bytes", false);
    }
    // The shortest one: the zero, an empty tree, its size 0 and the marker.
    juce::MemoryBlock shortest(31, true);
    shortest.copyFrom("JUCEPrivateData", 16, 15);
    EXPECT_EQ(read(shortest).pluginStateSize, 0u);
}

TEST(Vst3StateTrailer, ADamagedTreeIsIgnoredAndThePlugInGetsAllTheBytes)
{
    juce::Random random(38);
    // Eight zero bytes inside the plug-in's state (a parameter stored as the double 0.0), where a damaged size
    // may point: the trailer's zero would be found there, and the plug-in's state cut short.
    auto pluginState = randomBytes(random, 300);
    const size_t zeroAt = 100;
    std::memset(static_cast<char*>(pluginState.getData()) + zeroAt, 0, 8);
    struct Case
    {
        const char* what;
        juce::MemoryBlock tree;
    };
    auto otherType = vst3PrivateTree(true);
    static_cast<char*>(otherType.getData())[0] = 'X';
    const Case cases[] = {{"50000 nested children", vq::test::vst3PrivateTreeNested(50000)},
                          {"an array of 2^31 - 1 elements", vq::test::vst3PrivateTreeWithHugeArray()},
                          {"another type", otherType},
                          {"random bytes", randomBytes(random, 40)},
                          {"a cut tree", juce::MemoryBlock(vst3PrivateTree(true).getData(), 20)},
                          {"a size pointing at zero bytes inside the plug-in's state", vst3PrivateTree(true)}};
    for (const auto& c : cases)
    {
        auto state = withVst3Trailer(pluginState, c.tree);
        if (c.tree == vst3PrivateTree(true))
        {
            const auto size = static_cast<juce::int64>(state.getSize() - 15 - 8 - (zeroAt + 8));
            juce::MemoryOutputStream field;
            field.writeInt64(size);
            state.copyFrom(field.getData(), state.getSize() - 15 - 8, 8);
        }
        const auto parts = read(state);
        EXPECT_EQ(parts.pluginStateSize, state.getSize()) << c.what;
        EXPECT_FALSE(parts.privateData.isValid()) << c.what;
        EXPECT_TRUE(parts.trailerProblem.words().startsWith("private data: ")) << c.what;
        EXPECT_GT(parts.trailerProblem.byte(), static_cast<juce::int64>(zeroAt)) << c.what;
    }
}

TEST(Vst3StateTrailer, RandomTrailersNeverReachPastTheState)
{
    // Random damage confined to the trailer: the plug-in gets either exactly its own state or all of it, and a
    // tree only together with exactly its own state.
    juce::Random random(39);
    const auto pluginState = randomBytes(random, 200);
    const auto sound = withVst3Trailer(pluginState, vst3PrivateTree(false));
    const auto trailerSize = static_cast<int>(sound.getSize() - pluginState.getSize());
    int ignored = 0;
    for (int i = 0; i < 3000; ++i)
    {
        auto state = sound;
        auto* bytes = static_cast<std::uint8_t*>(state.getData());
        for (int changes = random.nextInt({1, 4}); --changes >= 0;)
        {
            const auto at = pluginState.getSize() + static_cast<size_t>(random.nextInt(trailerSize));
            if (random.nextBool())
                bytes[at] ^= static_cast<std::uint8_t>(1 << random.nextInt(8));
            else
                bytes[at] = static_cast<std::uint8_t>(random.nextInt(256));
        }
        const auto parts = read(state);
        const bool own = parts.pluginStateSize == pluginState.getSize();
        ASSERT_TRUE(own || parts.pluginStateSize == state.getSize()) << i;
        ASSERT_TRUE(own || !parts.privateData.isValid()) << i;
        ignored += own ? 0 : 1;
    }
    EXPECT_GT(ignored, 300);
}
