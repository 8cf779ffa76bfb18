// The host's state blob: round trips of random states, untrusted bytes that must change nothing, the
// old XML-wrapped form, and what a restore does to the modified mark, the A/B slot and the observers.
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"
#include "support/plugin/StateBytes.h"
#include "jp/readers/SafeTreeReader.h"
#include "orvane3/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <vector>

using vq::jp::IPlugin;
using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::randomise;

using vq::test::blobOf;
using vq::test::bytesOf;
using vq::test::restore;

namespace {

// Converts each parameter's normalised value back into its range's units and checks that it is
// finite and lies between the range's start and end. The cast assumes every parameter the
// processor lists is a ranged parameter. An assertion that fails returns from this helper only, so
// the caller goes on after it.
void expectFiniteInRange(OrvaneAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*>(parameter);
        const auto value = ranged->convertFrom0to1(ranged->getValue());
        ASSERT_TRUE(std::isfinite(value)) << ranged->paramID;
        ASSERT_GE(value, ranged->getNormalisableRange().start) << ranged->paramID;
        ASSERT_LE(value, ranged->getNormalisableRange().end) << ranged->paramID;
    }
}

// The home is a member, so it is built before the body of any test runs, and so before every
// processor those tests create.
class StateBlobTest : public ::testing::Test
{
protected:
    vq::test::ScopedHome home;
};

} // namespace

TEST_F(StateBlobTest, RandomStatesRoundTripByteForByte)
{
    // A fixed seed gives the same eight random states on every run, so a failing round can be
    // repeated.
    juce::Random random(20261213);
    for (int round = 0; round < 8; ++round)
    {
        OrvaneAudioProcessor original;
        randomise(original, random);
        const auto saved = blobOf(original);

        OrvaneAudioProcessor restored;
        restore(restored, saved);
        // The restore names the preset the fresh instance never named; nothing else differs.
        auto withName = original.getLiveState().createCopy();
        withName.setProperty("preset_current", "Default Setting", nullptr);
        EXPECT_EQ(blobOf(restored), bytesOf(withName)) << "round " << round;
        OrvaneAudioProcessor again;
        // Restoring the restored blob again must give the same bytes: once the name is set, a
        // restore changes nothing further.
        restore(again, blobOf(restored));
        EXPECT_EQ(blobOf(again), blobOf(restored)) << "round " << round;

        // Parameters are compared by index, which relies on both instances listing them in the
        // same order.
        for (int i = 0; i < original.getParameters().size(); ++i)
            EXPECT_EQ(restored.getParameters()[i]->getValue(), original.getParameters()[i]->getValue())
                << original.getParameters()[i]->getName(100);
        EXPECT_TRUE(restored.dataTree.isEquivalentTo(original.dataTree));
        EXPECT_EQ(restored.isSoftBypassed(), original.isSoftBypassed());
        // A restore starts a fresh history.
        EXPECT_FALSE(restored.undoManager.canUndo());
    }
}

TEST_F(StateBlobTest, UntrustedBytesChangeNothing)
{
    OrvaneAudioProcessor processor;
    juce::Random random(7);
    randomise(processor, random);
    const auto valid = blobOf(processor);
    // The baseline is taken after a restore of the processor's own blob, because that first
    // restore adds the preset name. Without it every bad blob would seem to change the state.
    restore(processor, valid); // settles "preset_current" so the baseline is stable
    const auto baseline = blobOf(processor);

    std::vector<std::pair<juce::String, juce::MemoryBlock>> bad;
    bad.emplace_back("empty", juce::MemoryBlock());
    // Sixty-four noise blobs of 1 to 4095 bytes: the range's end is exclusive.
    for (int i = 0; i < 64; ++i)
    {
        juce::MemoryBlock noise(static_cast<size_t>(random.nextInt({1, 4096})));
        random.fillBitsRandomly(noise.getData(), noise.getSize());
        bad.emplace_back("random bytes " + juce::String(i), noise);
    }
    // The step is 1 + length / 16, so every length from 1 to 16 is tried. Past that the steps
    // widen: 16, 18, 20 … 32, 35, and so on. This covers all short prefixes and a spread of the
    // long ones.
    for (size_t length = 1; length < valid.getSize(); length += 1 + length / 16)
        bad.emplace_back("truncated to " + juce::String(length), juce::MemoryBlock(valid.getData(), length));
    {
        // Type, then a property count of 2^31 - 1 held in a few bytes.
        const char huge[] = {'O', 'r', 'v', 'a', 'n', 'e', '3', 0, 4, char(0xff), char(0xff), char(0xff), 0x7f, 0};
        // Each of these three blobs declares far more than it holds, so a reader must stop at the
        // end of the bytes rather than trust the count.
        bad.emplace_back("huge property count", juce::MemoryBlock(huge, sizeof(huge)));
        const char children[] = {'O', 'r', 'v', 'a', 'n', 'e', '3', 0, 0, 4, char(0xff), char(0xff), char(0xff), 0x7f};
        bad.emplace_back("huge child count", juce::MemoryBlock(children, sizeof(children)));
        const char binary[] = {'O', 'r', 'v', 'a',        'n',        'e',        '3',  0, 1, 1,
                               'p', 0,   4,   char(0xff), char(0xff), char(0xff), 0x7f, 8, 0};
        bad.emplace_back("huge binary property", juce::MemoryBlock(binary, sizeof(binary)));
    }
    {
        // A chain of 10000 "Data" children in JUCE's stream form (type, property count, child count), written
        // directly: a ValueTree that deep overflows the stack when it is destroyed (ASan's larger frames).
        juce::MemoryOutputStream deep;
        // Level 0 writes the root's counts: no properties and one child. Levels 1 to 9999 each
        // write a "Data" node with one child, and level 10000 writes a "Data" node with none. That
        // makes 10000 nested children.
        deep.writeString("Orvane3");
        for (int level = 0; level <= 10000; ++level)
        {
            if (level > 0)
                deep.writeString("Data");
            deep.writeCompressedInt(0);
            deep.writeCompressedInt(level < 10000 ? 1 : 0);
        }
        {
            // This checks the hand-written layout against JUCE's own writer on a one-level tree.
            // It makes sure the deep blob is in the right form, so it is refused for its depth and
            // not for a mistake in its format.
            juce::ValueTree shallow("Orvane3");
            shallow.appendChild(juce::ValueTree("Data"), nullptr);
            juce::MemoryOutputStream expected;
            expected.writeString("Orvane3");
            expected.writeCompressedInt(0);
            expected.writeCompressedInt(1);
            expected.writeString("Data");
            expected.writeCompressedInt(0);
            expected.writeCompressedInt(0);
            ASSERT_EQ(bytesOf(shallow), expected.getMemoryBlock()) << "the stream form written by hand";
        }
        bad.emplace_back("deep nesting", deep.getMemoryBlock());
    }
    {
        // The same properties and children under another root type, so only the type differs.
        auto other = processor.getLiveState().createCopy();
        juce::ValueTree renamed("Other");
        renamed.copyPropertiesAndChildrenFrom(other, nullptr);
        bad.emplace_back("another root type", bytesOf(renamed));
    }
    {
        // The same leading integer as the XML-wrapped form, then a declared length of 1000 and an
        // XML text that is both cut off and shorter than that length.
        juce::MemoryOutputStream legacy;
        legacy.writeInt(0x21324356);
        legacy.writeInt(1000);
        legacy << "<Orvane3><garbage";
        bad.emplace_back("VC2! with garbage", legacy.getMemoryBlock());
    }

    // The test stops at the first blob that changed the state, since every later comparison
    // against the baseline would then be meaningless.
    for (const auto& [what, bytes] : bad)
    {
        restore(processor, bytes);
        ASSERT_EQ(blobOf(processor), baseline) << what;
    }
}

TEST_F(StateBlobTest, ArraysNestedDeeperThanTheReaderAllowsRefuseTheWholeStateAndPreset)
{
    // JUCE reads a nested array by recursion without a bound; the reader refuses nesting beyond its depth, whether
    // the blob comes from the host or from a preset file, and reads a few levels like any other value.
    OrvaneAudioProcessor processor;
    // A self-restore settles the preset name before the baseline is taken, as in the test above.
    restore(processor, blobOf(processor));
    const auto baseline = blobOf(processor);

    // Another instance's state, with one extra property holding a number inside `levels` nested arrays.
    OrvaneAudioProcessor other;
    // A threshold the baseline does not have: it shows whether a state built from `other` was
    // installed, and the shallow case at the end expects it.
    vq::test::setValueOf(other, "LR LF Threshold", -25.0f);
    vq::test::flushParameters(other);
    // The lambda wraps the number 1 in `levels` single-element arrays. For example, 2 levels gives
    // [[1]].
    const auto withNestedArrays = [&](int levels) {
        juce::var value = 1;
        for (int level = 0; level < levels; ++level)
            value = juce::Array<juce::var>{value};
        auto state = other.getLiveState().createCopy();
        state.setProperty("nested", value, nullptr);
        return bytesOf(state);
    };
    const juce::Identifier rootType = processor.getLiveState().getType();
    const juce::File folder(processor.getPresetFolder());
    ASSERT_TRUE(folder.createDirectory());
    const auto preset = folder.getChildFile("Nested.vqp");

    // Twice the reader's depth, and a thousand levels: both lie beyond what the reader takes.
    for (const int levels : {2 * vq::jp::SafeTreeReader::maxDepth, 1000})
    {
        SCOPED_TRACE(juce::String(levels) + " levels");
        const auto deep = withNestedArrays(levels);
        // The state is refused in three places: by the reader directly, by a host restore and by a
        // preset load. The load returns false and leaves the state untouched.
        EXPECT_FALSE(vq::jp::SafeTreeReader::read(deep.getData(), deep.getSize(), rootType).isValid());
        restore(processor, deep);
        EXPECT_EQ(blobOf(processor), baseline) << "a host restore installed it";
        ASSERT_TRUE(preset.replaceWithData(deep.getData(), deep.getSize()));
        EXPECT_FALSE(processor.loadPresetFile(preset.getFullPathName()));
        EXPECT_EQ(blobOf(processor), baseline) << "a preset load installed it";
    }

    // The same state with a few levels is read and installed: the deep ones were refused for their depth alone.
    const auto shallow = withNestedArrays(4);
    // Four levels are read and installed, and the threshold arrives. This proves the deeper states
    // were refused for their nesting alone.
    EXPECT_TRUE(vq::jp::SafeTreeReader::read(shallow.getData(), shallow.getSize(), rootType).isValid());
    restore(processor, shallow);
    EXPECT_FLOAT_EQ(vq::test::valueOf(processor, "LR LF Threshold"), -25.0f);
}

TEST_F(StateBlobTest, MutatedBlobsNeverLeaveANonFiniteOrOutOfRangeParameter)
{
    OrvaneAudioProcessor processor;
    juce::Random random(99);
    randomise(processor, random);
    const auto valid = blobOf(processor);

    // Each round starts again from the valid blob and overwrites 1 to 7 random bytes with random
    // values. The processor keeps whatever an earlier round installed.
    for (int i = 0; i < 300; ++i)
    {
        auto mutated = valid;
        for (int flips = random.nextInt({1, 8}); --flips >= 0;)
            static_cast<char*>(mutated.getData())[random.nextInt(static_cast<int>(mutated.getSize()))] =
                static_cast<char>(random.nextInt(256));
        restore(processor, mutated);
        expectFiniteInRange(processor);
    }

    // Values that are no finite number, or lie outside the range, as a crafted blob could hold them.
    auto tree = processor.getLiveState().createCopy();
    auto params = tree.getChildWithProperty("id", "LR LF Ratio");
    params.setProperty("value", std::nan(""), nullptr);
    tree.getChildWithProperty("id", "InputGain").setProperty("value", "inf", nullptr);
    tree.getChildWithProperty("id", "Detection").setProperty("value", 1.0e30, nullptr);
    restore(processor, bytesOf(tree));
    expectFiniteInRange(processor);
    auto* ratio = processor.parameterState.getParameter("LR LF Ratio");
    // NaN leaves the ratio at 3.0, the default it takes when a stored value is refused.
    EXPECT_FLOAT_EQ(ratio->convertFrom0to1(ratio->getValue()), 3.0f);
    // Outside the range is no value of the parameter: the default, as for NaN.
    auto* detection = processor.parameterState.getParameter("Detection");
    EXPECT_FLOAT_EQ(detection->convertFrom0to1(detection->getValue()), 0.0f);
}

namespace {

// Records each text the legacy hook is offered and declines it by returning false, so the restore
// goes on to read the bytes as a binary tree.
struct LegacyRecorder : OrvaneAudioProcessor
{
    bool loadLegacyState(juce::StringRef xmlText) override
    {
        offered.add(juce::String(xmlText.text));
        return false;
    }
    juce::StringArray offered;
};

} // namespace

TEST_F(StateBlobTest, TheXmlWrappedFormIsOfferedToTheLegacyHookFirst)
{
    LegacyRecorder processor;
    restore(processor, blobOf(processor));
    const auto baseline = blobOf(processor);
    // The restore just above already offered the hook an empty string, so the list is cleared
    // before counting.
    processor.offered.clear();

    juce::MemoryOutputStream legacy;
    legacy.writeInt(0x21324356);
    const juce::String xml("<Orvane3 soft_bypass=\"1\"/>");
    // The length is written in UTF-8 bytes, not characters, matching how the text is streamed
    // after it.
    legacy.writeInt(xml.getNumBytesAsUTF8());
    legacy << xml;
    restore(processor, legacy.getMemoryBlock());
    ASSERT_EQ(processor.offered.size(), 1);
    EXPECT_EQ(processor.offered[0], xml);
    // Declined, then read as a binary tree, which it is not.
    EXPECT_EQ(blobOf(processor), baseline);
    EXPECT_FALSE(processor.isSoftBypassed());

    // A plain binary blob still reaches the hook, as an empty text. So the hook is offered
    // something on every restore.
    restore(processor, baseline);
    ASSERT_EQ(processor.offered.size(), 2);
    EXPECT_TRUE(processor.offered[1].isEmpty());
}

TEST_F(StateBlobTest, RestoreRereadsTheCurrentPresetForTheModifiedMark)
{
    OrvaneAudioProcessor processor;
    const juce::File folder(processor.getPresetFolder());
    ASSERT_TRUE(folder.createDirectory());
    // Saving with `true` makes the saved file current, and its name without the extension becomes
    // the preset name.
    ASSERT_TRUE(processor.savePresetFile(folder.getChildFile("Bright.vqp").getFullPathName(), true));
    EXPECT_EQ(processor.presetCurrent.get(), "Bright");

    // The same state, with another soft bypass: not modified.
    processor.softBypass = true;
    // The blob carries the name "Bright". The restore rereads that file and compares it with the
    // incoming state to decide the modified mark. Soft bypass alone does not count as a
    // difference.
    auto blob = blobOf(processor);
    OrvaneAudioProcessor restored;
    restore(restored, blob);
    EXPECT_EQ(restored.presetCurrent.get(), "Bright");
    EXPECT_FALSE(restored.modified);
    EXPECT_TRUE(restored.isSoftBypassed());
    // 0 means the A/B slot holds the same state as the live one.
    EXPECT_EQ(restored.abIndicator, 0);

    // One parameter different: modified.
    processor.getParameters()[3]->setValueNotifyingHost(0.25f);
    restore(restored, blobOf(processor));
    EXPECT_TRUE(restored.modified);

    // The preset file gone: the name falls back to "Default Setting".
    ASSERT_TRUE(folder.getChildFile("Bright.vqp").deleteFile());
    restore(restored, blobOf(processor));
    EXPECT_EQ(restored.presetCurrent.get(), "Default Setting");
}

TEST_F(StateBlobTest, AStoredPresetNameOnlyEverOpensARegularFileInsideThePresetFolder)
{
    OrvaneAudioProcessor processor;
    const juce::File folder(processor.getPresetFolder());
    ASSERT_TRUE(folder.getChildFile("sub").createDirectory());
    ASSERT_TRUE(processor.savePresetFile(folder.getChildFile("sub/Inside.vqp").getFullPathName(), false));
    // A preset really exists outside the folder, so any name that escaped the folder and reached
    // it would find a readable file.
    ASSERT_TRUE(processor.savePresetFile(home.path().getChildFile("Outside.vqp").getFullPathName(), false));
    // Opening a named pipe for reading blocks until something writes to it, so a restore that
    // opened this one would hang the test.
    ASSERT_EQ(mkfifo(folder.getChildFile("Fifo.vqp").getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* name;
        bool read;
    };
    const Case cases[] = {{"sub/Inside", true},
                          {"../../../../Outside", false},
                          {"sub/../../Outside", false},
                          {"/etc/passwd", false},
                          {"~/Outside", false},
                          {"Fifo", false},
                          {"sub", false},
                          {"", false}};
    for (const auto& c : cases)
    {
        auto state = processor.getLiveState().createCopy();
        state.setProperty("preset_current", c.name, nullptr);
        restore(processor, bytesOf(state));
        if (c.read)
        {
            // The file was saved from this same state, so rereading it finds no difference and the
            // preset is not marked modified.
            EXPECT_EQ(processor.presetCurrent.get(), c.name);
            EXPECT_FALSE(processor.modified) << c.name;
        }
        else
            EXPECT_EQ(processor.presetCurrent.get(), "Default Setting") << c.name;
    }
}

TEST_F(StateBlobTest, SoftBypassAndTheABSlotAfterARestore)
{
    OrvaneAudioProcessor processor;
    auto state = processor.getLiveState().createCopy();
    state.removeProperty("soft_bypass", nullptr);
    // Restoring a state without the soft-bypass flag adds it as false.
    restore(processor, bytesOf(state));
    EXPECT_EQ(processor.getLiveState().getProperty("soft_bypass"), juce::var(false));
    // The A/B copy is taken before the missing flag is added.
    EXPECT_EQ(processor.abIndicator, 1);

    state.setProperty("soft_bypass", true, nullptr);
    // Setting the name the restore would add keeps the live state equal to the A/B copy, which the
    // indicator then shows as 0.
    state.setProperty("preset_current", "Default Setting", nullptr);
    restore(processor, bytesOf(state));
    EXPECT_EQ(processor.abIndicator, 0);
    EXPECT_TRUE(processor.isSoftBypassed());
    // The flag is read live, not only when a state is restored.
    processor.softBypass = false;
    EXPECT_FALSE(processor.isSoftBypassed());
}

namespace {

// Appends "<name> changed" or "<name> loaded" to a shared log in call order. It holds a reference,
// so the log must outlive the observer.
struct Observer : IPlugin::Listener
{
    Observer(std::vector<juce::String>& record, juce::String observerName) : log(record), name(std::move(observerName))
    {}
    void stateChanged() override { log.push_back(name + " changed"); }
    void stateLoaded() override { log.push_back(name + " loaded"); }
    std::vector<juce::String>& log;
    juce::String name;
};

} // namespace

TEST_F(StateBlobTest, ObserversAreCalledLastRegisteredFirstOncePerChange)
{
    OrvaneAudioProcessor processor;
    // A fresh instance adds "soft_bypass" after taking its A/B copy, so the slots differ until a copy.
    EXPECT_EQ(processor.abIndicator, 1);
    // Copying makes both slots equal.
    processor.copyABState();
    EXPECT_EQ(processor.abIndicator, 0);

    std::vector<juce::String> log;
    Observer a(log, "A"), b(log, "B");
    processor.addListener(&a);
    processor.addListener(&b);
    // A second add of `a` neither calls it twice nor moves it to the front, and the null listener
    // is ignored. The single change below therefore logs "B changed" then "A changed".
    processor.addListener(&a);
    processor.addListener(static_cast<IPlugin::Listener*>(nullptr));

    processor.dataProperties.lufsType.set(2);
    EXPECT_EQ(log, (std::vector<juce::String>{"B changed", "A changed"}));
    EXPECT_EQ(processor.abIndicator, 1);
    // Setting the value back makes the live state equal the other slot again.
    processor.dataProperties.lufsType.set(0);
    EXPECT_EQ(processor.abIndicator, 0) << "the other slot holds the same state again";

    log.clear();
    // Loading a state may also log "changed" entries, so the test only checks that B's "loaded"
    // comes before A's.
    processor.loadState(processor.getLiveState().createCopy(), true, true);
    ASSERT_GE(log.size(), 2u);
    EXPECT_NE(std::find(log.begin(), log.end(), "B loaded"), log.end());
    EXPECT_LT(std::find(log.begin(), log.end(), "B loaded"), std::find(log.begin(), log.end(), "A loaded"));

    processor.removeListener(&b);
    log.clear();
    processor.dataProperties.lufsType.set(1);
    EXPECT_EQ(log, (std::vector<juce::String>{"A changed"}));
    // The observers are declared after the processor and so are destroyed before it. Removing `a`
    // here leaves the processor holding no pointer to it.
    processor.removeListener(&a);
}
