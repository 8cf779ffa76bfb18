// What the plug-in saves always reads back. A stored state may bring content the plug-in does not know, which
// it keeps; the reader's limits (1 MiB, 8192 items, 256 properties per tree) apply to that content alone, and the
// reader keeps room beyond them for everything the plug-in adds or changes of its own. So the largest state
// that is accepted, once installed, edited as far as a user can (every parameter and property changed, the
// longest preset name) and saved, reads back whole, through the host's restore and through a preset file.
#include "jp/readers/StateBudget.h"
#include "jp/readers/SafeTreeReader.h"
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"
#include "support/plugin/StateBytes.h"

#include <gtest/gtest.h>

#include <functional>

using vq::jp::SafeTreeReader;
using vq::jp::StateBudget;
using vq::jp::orvane3::DataProperties;
using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::blobOf;
using vq::test::bytesOf;
using vq::test::restore;

namespace {

class StateBudgetTest : public ::testing::Test
{
protected:
    StateBudgetTest()
    {
        juce::Random random(38);
        vq::test::randomise(processor, random);
        own = SafeTreeReader::read(blobOf(processor).getData(), blobOf(processor).getSize(), "Orvane3");
    }

    /** Whether a fresh instance installs the tree (its saved state then holds it). */
    static bool accepted(const juce::MemoryBlock& bytes)
    {
        OrvaneAudioProcessor fresh;
        // Any restore names the current preset, which a fresh instance leaves unnamed.
        restore(fresh, blobOf(fresh));
        const auto before = blobOf(fresh);
        restore(fresh, bytes);
        return blobOf(fresh) != before;
    }

    /**
     * Installs the bytes, changes everything a user can change (every parameter to a value stored as a double,
     * every "Data" property, soft bypass, a preset of the longest name the state keeps), saves, and checks that
     * the saved state reads back as it was saved, into a new instance and as a preset file.
     */
    void expectReadsBackAfterEveryChange(const juce::MemoryBlock& bytes)
    {
        OrvaneAudioProcessor installed;
        const auto fresh = blobOf(installed);
        restore(installed, bytes);
        ASSERT_NE(blobOf(installed), fresh) << "accepted";

        // A long preset name: a path below the preset folder as long as the system allows (4 KiB in all).
        juce::File folder(installed.getPresetFolder());
        auto deep = folder;
        while (deep.getFullPathName().getNumBytesAsUTF8() + 201 + 205 < 4000)
            deep = deep.getChildFile(juce::String::repeatedString("d", 200));
        ASSERT_TRUE(deep.createDirectory());
        // Room in the name for the temporary file a save writes first.
        const auto preset = deep.getChildFile(juce::String::repeatedString("p", 200) + ".vqp");
        ASSERT_TRUE(installed.savePresetFile(preset.getFullPathName(), false));
        ASSERT_TRUE(installed.loadPresetFile(preset.getFullPathName()));
        EXPECT_GT(installed.presetCurrent.get().getNumBytesAsUTF8(), 3000u);

        for (auto* p : installed.getParameters())
            p->setValueNotifyingHost(p->getValue() < 0.5f ? 0.7f : 0.3f);
        auto& data = installed.dataProperties;
        data.controlsStretched.set(!data.controlsStretched.get());
        data.filterType.set((data.filterType.get() + 1) % 3);
        data.lufsType.set((data.lufsType.get() + 1) % 3);
        data.crossovers.set({100, 1000, 5000, 10000});
        installed.softBypass = !installed.softBypass.get();

        const auto saved = blobOf(installed);
        ASSERT_NE(SafeTreeReader::read(saved.getData(), saved.getSize(), "Orvane3").isValid(), false)
            << "the saved state is within the reader's limits";
        OrvaneAudioProcessor reopened;
        restore(reopened, saved);
        EXPECT_EQ(blobOf(reopened), saved) << "the session reopens as it was saved";

        // The same through a preset file.
        const auto file = folder.getChildFile("Saved.vqp");
        ASSERT_TRUE(installed.savePresetFile(file.getFullPathName(), true));
        OrvaneAudioProcessor loading;
        ASSERT_TRUE(loading.loadPresetFile(file.getFullPathName()));
        for (int i = 0; i < installed.getParameters().size(); ++i)
            EXPECT_EQ(loading.getParameters()[i]->getValue(), installed.getParameters()[i]->getValue());
        // Everything but the top-level properties and the editor-only ones, which a preset load keeps.
        auto expected = installed.parameterState.copyState();
        expected.copyPropertiesFrom(loading.getLiveState(), nullptr);
        const auto loadedData = loading.getLiveState().getChildWithName(DataProperties::dataType);
        for (const auto& id : DataProperties::guiOnlyPropertyIds())
            expected.getChildWithName(DataProperties::dataType).setProperty(id, loadedData[id], nullptr);
        EXPECT_TRUE(loading.parameterState.copyState().isEquivalentTo(expected));
    }

    /** The budget of the processor's own layout, as a fresh instance gives it. */
    StateBudget budget() const
    {
        juce::StringArray ids;
        for (auto* p : processor.getParameters())
            ids.add(static_cast<juce::RangedAudioParameter*>(p)->paramID);
        return StateBudget(
            {{"preset_current", "soft_bypass"}, ids, DataProperties::dataType, DataProperties::propertyIds()});
    }

    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    juce::ValueTree own;
};

} // namespace

TEST_F(StateBudgetTest, TheLargestAcceptedStatesReadBackAfterEveryChange)
{
    // The other content at the budget in each of its measures, and one beyond: the own state's other content is
    // its root alone (one item, no property, the bytes of an empty root).
    const auto emptyRootBytes = static_cast<int>(bytesOf(juce::ValueTree("Orvane3")).getSize());
    const auto binaryOf = [](int size) { return juce::MemoryBlock(static_cast<size_t>(size), true); };
    // The byte count JUCE's writer gives a root holding just a binary property of `size` bytes.
    const auto rootWithBinary = [](const juce::MemoryBlock& blob) {
        juce::ValueTree root("Orvane3");
        root.setProperty("blob", blob, nullptr);
        return static_cast<int>(bytesOf(root).getSize());
    };
    int binarySize = static_cast<int>(SafeTreeReader::budgetBytes) - emptyRootBytes;
    while (rootWithBinary(binaryOf(binarySize)) > static_cast<int>(SafeTreeReader::budgetBytes))
        --binarySize;

    struct Case
    {
        const char* what;
        int atBudget;
        /** Top-level properties: a preset load keeps the running instance's instead. */
        bool topLevel;
        std::function<void(juce::ValueTree&, int amount)> add;
    };
    const Case cases[] = {
        {"children", SafeTreeReader::budgetItems - 1, false,
         [](juce::ValueTree& t, int amount) {
             for (int i = 0; i < amount; ++i)
                 t.appendChild(juce::ValueTree("X"), nullptr);
         }},
        {"root properties", SafeTreeReader::budgetProperties, true,
         [](juce::ValueTree& t, int amount) {
             for (int i = 0; i < amount; ++i)
                 t.setProperty("p" + juce::String(i), i, nullptr);
         }},
        {"properties of the own child", SafeTreeReader::budgetProperties, false,
         [](juce::ValueTree& t, int amount) {
             for (int i = 0; i < amount; ++i)
                 t.getChildWithName(DataProperties::dataType).setProperty("q" + juce::String(i), i, nullptr);
         }},
        {"bytes", binarySize, true,
         [&binaryOf](juce::ValueTree& t, int amount) { t.setProperty("blob", binaryOf(amount), nullptr); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto atBudget = own.createCopy();
        c.add(atBudget, c.atBudget);
        auto beyond = own.createCopy();
        c.add(beyond, c.atBudget + 1);
        EXPECT_TRUE(accepted(bytesOf(atBudget)));
        EXPECT_FALSE(accepted(bytesOf(beyond)));
        // The same through preset files (whose top-level properties give way to the running instance's).
        for (const auto& [tree, loads] : {std::pair{atBudget, true}, std::pair{beyond, c.topLevel}})
        {
            const auto file = home.path().getChildFile("budget.vqp");
            const auto bytes = bytesOf(tree);
            ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
            OrvaneAudioProcessor loading;
            EXPECT_EQ(loading.loadPresetFile(file.getFullPathName()), loads);
        }
        expectReadsBackAfterEveryChange(bytesOf(atBudget));
    }
}

TEST_F(StateBudgetTest, AStateJustUnderTheReadersFormerLimitsIsAcceptedAndReadsBack)
{
    // A stored root with nothing of the plug-in's own: 255 properties, 8191 items, almost 1 MiB. The plug-in
    // adds "soft_bypass", "preset_current", 113 "PARAM" children and "Data" to it, which used to take what it
    // saved beyond the limits the state had arrived within.
    juce::ValueTree tree("Orvane3");
    for (int i = 0; i < 254; ++i)
        tree.setProperty("p" + juce::String(i), juce::String::repeatedString("v", 20), nullptr);
    tree.setProperty("blob", juce::MemoryBlock(1000000, true), nullptr);
    for (int items = StateBudget::countItems(tree); items < 8191; ++items)
        tree.appendChild(juce::ValueTree("X"), nullptr);
    const auto bytes = bytesOf(tree);
    ASSERT_EQ(tree.getNumProperties(), 255);
    ASSERT_EQ(StateBudget::countItems(tree), 8191);
    ASSERT_LT(bytes.getSize(), 1u << 20);
    expectReadsBackAfterEveryChange(bytes);
}

TEST_F(StateBudgetTest, TheReadersRoomHoldsAllOwnContentAtItsLargestBesideAFullBudget)
{
    // The layout the processor gives is the state a fresh instance makes.
    const auto budget = this->budget();
    juce::Array<juce::Identifier> dataProperties;
    const auto data = OrvaneAudioProcessor().getLiveState().getChildWithName(DataProperties::dataType);
    for (int i = 0; i < data.getNumProperties(); ++i)
        dataProperties.add(data.getPropertyName(i));
    EXPECT_EQ(dataProperties, DataProperties::propertyIds());
    EXPECT_EQ(processor.getOwnChild().properties, DataProperties::propertyIds());

    auto largest = budget.largestOwnContent("Orvane3");
    EXPECT_EQ(budget.otherContent(largest).getNumProperties(), 0);
    EXPECT_EQ(budget.otherContent(largest).getNumChildren(), 0);

    // Beside it, other content filling each measure of the budget: the whole still reads.
    struct Case
    {
        const char* what;
        std::function<void(juce::ValueTree&)> fill;
    };
    const Case cases[] = {
        {"items",
         [](juce::ValueTree& t) {
             for (int i = 1; i < SafeTreeReader::budgetItems; ++i)
                 t.appendChild(juce::ValueTree("X"), nullptr);
         }},
        {"root properties",
         [](juce::ValueTree& t) {
             for (int i = 0; i < SafeTreeReader::budgetProperties; ++i)
                 t.setProperty("p" + juce::String(i), i, nullptr);
         }},
        {"own child properties",
         [](juce::ValueTree& t) {
             for (int i = 0; i < SafeTreeReader::budgetProperties; ++i)
                 t.getChildWithName(DataProperties::dataType).setProperty("q" + juce::String(i), i, nullptr);
         }},
        {"bytes",
         [](juce::ValueTree& t) {
             t.setProperty("blob", juce::MemoryBlock(SafeTreeReader::budgetBytes - 32, true), nullptr);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto tree = largest.createCopy();
        c.fill(tree);
        ASSERT_TRUE(budget.fits(tree));
        const auto bytes = bytesOf(tree);
        EXPECT_TRUE(SafeTreeReader::read(bytes.getData(), bytes.getSize(), "Orvane3").isValid())
            << bytes.getSize() << " bytes, " << StateBudget::countItems(tree) << " items";
    }
}

TEST_F(StateBudgetTest, AnOwnPropertyTooLargeToBeOwnCountsAsOtherContent)
{
    // A "cross_overs" text of almost the whole budget: its binding reads no text that long and writes its default.
    auto tree = own.createCopy();
    tree.getChildWithName(DataProperties::dataType)
        .setProperty("cross_overs", juce::String::repeatedString("1;", int(SafeTreeReader::budgetBytes / 2) - 200),
                     nullptr);
    expectReadsBackAfterEveryChange(bytesOf(tree));
    tree.setProperty("more", juce::MemoryBlock(400, true), nullptr);
    EXPECT_FALSE(accepted(bytesOf(tree)));
}

// What only looks like own content counts as other content: an own property holding an array (whose elements
// the reader counts as items, for which the headroom keeps no room, however few bytes they take), and every child
// of the own type but the first (which the plug-in neither binds nor rewrites). Counted as own, each let a state
// through whose other content is beyond the budget: it read, or the plug-in installed it, and what the plug-in
// then saved did not read back.
TEST_F(StateBudgetTest, ArraysInOwnPropertiesAndFurtherOwnChildrenCountAsOtherContent)
{
    const auto budget = this->budget();
    const auto reads = [](const juce::ValueTree& tree) {
        const auto bytes = bytesOf(tree);
        return SafeTreeReader::read(bytes.getData(), bytes.getSize(), "Orvane3").isValid();
    };

    // An own property holding an array of 3000 void values (about 3 KiB), beside children filling the budget.
    auto withArray = budget.largestOwnContent("Orvane3");
    juce::Array<juce::var> voids;
    voids.resize(3000);
    withArray.setProperty("soft_bypass", voids, nullptr);
    for (int i = 1; i < SafeTreeReader::budgetItems; ++i)
        withArray.appendChild(juce::ValueTree("X"), nullptr);
    EXPECT_FALSE(budget.fits(withArray));
    EXPECT_FALSE(reads(withArray)) << "a state the budget let through would not read";

    // Further children of the own type, each holding every own property at its largest, up to the reader's byte
    // limit, less room for a long preset name: the tree reads, but beside own content at its largest it would not.
    auto withFurther = own.createCopy();
    const auto ownChild = budget.largestOwnContent("Orvane3").getChildWithName(DataProperties::dataType);
    while (StateBudget::countBytes(withFurther) + StateBudget::countBytes(ownChild) + 8000 < SafeTreeReader::maxBytes)
        withFurther.appendChild(ownChild.createCopy(), nullptr);
    ASSERT_TRUE(reads(withFurther));
    EXPECT_GT(StateBudget::countBytes(budget.otherContent(withFurther)), SafeTreeReader::budgetBytes);
    EXPECT_FALSE(budget.fits(withFurther));
    EXPECT_FALSE(accepted(bytesOf(withFurther)));
}

// The budget's measures against the reader, which counts the bytes it parses: a tree of any shape that the budget
// counts at the reader's item limit reads, and one item more does not; the same for the properties of its fullest
// tree. A measure that missed an array element or a grandchild's property would let the
// plug-in accept a state whose saved form no longer reads.
TEST(StateBudgetMeasures, EveryShapeIsCountedAsTheReaderCountsIt)
{
    const auto nestedArray = [] {
        juce::var inner = juce::Array<juce::var>{1, juce::var(), "text"};
        return juce::var(juce::Array<juce::var>{inner, juce::Array<juce::var>{}, inner, 2.5});
    };
    struct Shape
    {
        const char* what;
        std::function<juce::ValueTree()> make;
        /** The tree whose properties grow to the reader's limit: root (0) or the deepest first child. */
        bool deepest;
    };
    const Shape shapes[] = {
        {"an empty root", [] { return juce::ValueTree("Orvane3"); }, false},
        {"nested arrays in the root and in a child",
         [&] {
             juce::ValueTree root("Orvane3");
             root.setProperty("a", nestedArray(), nullptr);
             juce::ValueTree child("C");
             child.setProperty("b", juce::Array<juce::var>{nestedArray(), nestedArray()}, nullptr);
             root.appendChild(child, nullptr);
             return root;
         },
         true},
        {"a hundred empty arrays",
         [] {
             juce::Array<juce::var> empties;
             for (int i = 0; i < 100; ++i)
                 empties.add(juce::Array<juce::var>{});
             juce::ValueTree root("Orvane3");
             root.setProperty("e", empties, nullptr);
             return root;
         },
         false},
        {"grandchildren with properties of every type",
         [] {
             juce::ValueTree root("Orvane3");
             auto node = root;
             for (int level = 0; level < 5; ++level)
             {
                 juce::ValueTree child("G" + juce::String(level));
                 child.setProperty("i", level, nullptr);
                 child.setProperty("l", juce::int64(1) << 40, nullptr);
                 child.setProperty("d", 0.5, nullptr);
                 child.setProperty("s", "text", nullptr);
                 child.setProperty("t", true, nullptr);
                 child.setProperty("m", juce::MemoryBlock(10, true), nullptr);
                 child.setProperty("u", juce::var::undefined(), nullptr);
                 node.appendChild(child, nullptr);
                 node.appendChild(juce::ValueTree("Sibling"), nullptr);
                 node = child;
             }
             return root;
         },
         true},
    };
    const auto reads = [](const juce::ValueTree& tree) {
        const auto bytes = bytesOf(tree);
        return SafeTreeReader::read(bytes.getData(), bytes.getSize(), "Orvane3").isValid();
    };
    const auto deepestOf = [](juce::ValueTree tree) {
        while (tree.getNumChildren() > 0)
            tree = tree.getChild(0);
        return tree;
    };
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE(shape.what);
        for (const int excess : {0, 1})
        {
            auto items = shape.make();
            for (int n = StateBudget::countItems(items); n < SafeTreeReader::maxItems + excess; ++n)
                items.appendChild(juce::ValueTree("X"), nullptr);
            EXPECT_EQ(reads(items), excess == 0) << StateBudget::countItems(items) << " items counted";

            auto properties = shape.make();
            auto fullest = shape.deepest ? deepestOf(properties) : properties;
            for (int n = StateBudget::mostProperties(properties); n < SafeTreeReader::maxProperties + excess; ++n)
                fullest.setProperty("p" + juce::String(n), n, nullptr);
            EXPECT_EQ(StateBudget::mostProperties(properties), fullest.getNumProperties());
            EXPECT_EQ(reads(properties), excess == 0)
                << StateBudget::mostProperties(properties) << " properties counted";
        }
    }
}
