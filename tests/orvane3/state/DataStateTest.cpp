// The "Data" child: defaults and text forms, list parsing, the clamped crossovers, binding of a new tree,
// the property callbacks and the settings mirror.
#include "orvane3/OrvaneAudioProcessor.h"
#include "orvane3/state/StateProperty.h"
#include "orvane3/state/ValueTreePropertyChangedCallbacks.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vq::jp::orvane3;

namespace {

// Tests the processor's "Data" child and the helpers around it: the default properties, the text
// forms of the band and crossover lists, the clamped crossovers, loading a new state, the property
// callbacks and the settings-file mirror. Fixture tests each get a fresh processor under a
// ScopedHome. Most checks write the tree directly, with no undo manager, and then read back
// through the typed `dataProperties` views. That shows the views follow the tree, and whether the
// undo manager recorded anything shows which steps are undoable.
class DataStateTest : public ::testing::Test
{
protected:
    vq::test::ScopedHome home;
    // Members are built in declaration order, so the processor is constructed after the home
    // exists and destroyed before it goes away.
    OrvaneAudioProcessor processor;

    juce::var property(const char* name) { return processor.dataTree.getProperty(name); }
};

} // namespace

TEST_F(DataStateTest, FreshInstanceHasEveryPropertyAtItsDefault)
{
    ASSERT_TRUE(processor.dataTree.isValid());
    EXPECT_EQ(processor.dataTree.getType().toString(), "Data");
    EXPECT_EQ(processor.dataTree.getParent(), processor.getLiveState());
    EXPECT_EQ(processor.getLiveState().getType().toString(), "Orvane3");
    // With the 15 has-checks below, this count also rules out any extra property.
    EXPECT_EQ(processor.dataTree.getNumProperties(), 15);

    struct Default
    {
        const char* name;
        juce::var value;
    };
    const Default defaults[] = {{"controls_stretched", false},
                                {"settings_stretched", false},
                                {"is_output_meter_labels_diff_mode", false},
                                {"offline_render_master_Q", false},
                                {"bands_linked", "1;1;1;1;1"},
                                {"bands_linked_on_off", true},
                                {"bands_enabled", "1;1;1;1;1"},
                                {"bands_solo_active", "0;0;0;0;0"},
                                {"cross_overs", "160;800;4000;11000"},
                                {"filter_type", 1},
                                {"slope_type", true},
                                {"lufs_type", 0},
                                {"topology_", false},
                                {"center_side", false},
                                {"center_side_link", true}};
    for (const auto& d : defaults)
    {
        ASSERT_TRUE(processor.dataTree.hasProperty(d.name)) << d.name;
        // Comparing text forms ignores the var's type, so a list stored as a string is checked by
        // its text alone.
        EXPECT_EQ(property(d.name).toString(), d.value.toString()) << d.name;
    }
    // The soft-bypass flag lives on the root tree, not on "Data".
    EXPECT_EQ(processor.getLiveState().getProperty("soft_bypass"), juce::var(false));
    EXPECT_EQ(processor.presetCurrent.get(), "Default Setting");
    // Installing the first state is no undoable step.
    EXPECT_FALSE(processor.undoManager.canUndo());
}

TEST(StatePropertyText, ListsAreReadFieldByField)
{
    struct Flags
    {
        const char* text;
        BandFlags flags;
    };
    // Per field, only a value read as 1 is true: a leading space or plus still reads as 1,
    // trailing junk after the digit is ignored, leading junk gives false, "2" gives false, missing
    // fields are false and fields past the fifth are dropped.
    const Flags flags[] = {{"1;1;1;1;1", {true, true, true, true, true}},
                           {"1;;1", {true, false, true, false, false}},
                           {"1;2;1", {true, false, true, false, false}},
                           {" 1;+1;-1;1x;x1", {true, true, false, true, false}},
                           {"", {}},
                           {"1;1;1;1;1;1;1", {true, true, true, true, true}}};
    for (const auto& f : flags)
        EXPECT_EQ(boolArrayFromVar(f.text), f.flags) << "'" << f.text << "'";
    EXPECT_EQ(boolArrayToVar({true, false, true, false, false}).toString(), "1;0;1;0;0");

    struct Crossovers
    {
        const char* text;
        CrossoverList crossovers;
    };
    // Negatives survive, non-numbers read as 0, "7.9" truncates to 7 and a missing fourth field is
    // 0.
    const Crossovers crossovers[] = {{"160;800;4000;11000", {160, 800, 4000, 11000}},
                                     {"-5;x;7.9", {-5, 0, 7, 0}},
                                     {"", {0, 0, 0, 0}}};
    for (const auto& c : crossovers)
        EXPECT_EQ(crossoversFromVar(c.text), c.crossovers) << "'" << c.text << "'";
    EXPECT_EQ(crossoversToVar({-1, 2, 30, 400}).toString(), "-1;2;30;400");
}

TEST_F(DataStateTest, CrossoversAreClampedAndSpacedByAThirdOfAnOctave)
{
    struct Case
    {
        const char* stored;
        const char* enabled;
        CrossoverList expected;
    };
    // Worked cases: "1" is raised to 50 and 99999 is capped at 320, 1600, 8000 and 16000. A
    // crossover sits at least a third of an octave above the one below it, rounded to the nearest
    // integer, for example 300·2^(1/3) = 377.98, which gives 378, and 7999·2^(1/3) = 10077.9,
    // which gives 10078. The enabled flags change which spacings are applied.
    const Case cases[] = {
        {"160;800;4000;11000", "1;1;1;1;1", {160, 800, 4000, 11000}},
        {"100;100;100;100", "1;1;1;1;1", {100, 240, 800, 3000}},
        {"300;310;900;3100", "1;1;1;1;1", {300, 378, 900, 3100}},
        {"300;310;900;3100", "1;0;0;0;0", {300, 310, 900, 3100}},
        {"300;310;900;3100", "0;0;0;0;0", {300, 378, 900, 3100}},   // none enabled counts as all
        {"320;240;800;3000", "1;1;1;1;1", {320, 403, 800, 3000}},   // 320·2^(1/3) = 403.17
        {"320;1600;8000;16000", "1;1;1;1;1", {320, 1600, 8000, 16000}},
        {"1;1;1;1", "1;1;1;1;1", {50, 240, 800, 3000}},
        {"99999;99999;99999;99999", "1;1;1;1;1", {320, 1600, 8000, 16000}},
        {"320;1500;7000;9000", "0;1;1;1;1", {320, 1500, 7000, 9000}},
        {"320;1500;7999;3000", "1;1;1;0;1", {320, 1500, 7999, 10078}},
    };
    for (const auto& c : cases)
    {
        // With no undo manager these writes record nothing. The clamping happens when the value is
        // read, and the stored text is left as it was.
        processor.dataTree.setProperty("cross_overs", c.stored, nullptr);
        processor.dataTree.setProperty("bands_enabled", c.enabled, nullptr);
        EXPECT_EQ(processor.dataProperties.getCrossovers(), c.expected) << c.stored << " with " << c.enabled;
        EXPECT_EQ(property("cross_overs").toString(), c.stored) << "the stored text changed";
    }
}

TEST_F(DataStateTest, BindingWritesMissingPropertiesThroughTheUndoManagerAndAnnouncesPresentOnes)
{
    // Edits go to a copy so the live tree is untouched until loadState.
    auto tree = processor.getLiveState().createCopy();
    auto data = tree.getChildWithName("Data");
    data.removeProperty("filter_type", nullptr);
    data.setProperty("lufs_type", 2, nullptr);
    data.setProperty("controls_stretched", true, nullptr);

    std::vector<juce::String> announced;
    ValueTreePropertyChangedCallbacks recorder(processor.dataTree);
    // One property is missing, one changed and one present but unchanged. All three are expected
    // to be announced, in this order.
    for (const auto* name : {"filter_type", "lufs_type", "topology_"})
        recorder.add({name}, [&announced, name] { announced.push_back(name); });

    processor.loadState(tree, true, false);
    EXPECT_EQ(announced, (std::vector<juce::String>{"filter_type", "lufs_type", "topology_"}));
    EXPECT_EQ(property("filter_type"), juce::var(1));
    EXPECT_EQ(property("lufs_type"), juce::var(2));
    EXPECT_EQ(processor.dataProperties.controlsStretched.get(), true);

    // The default written for the missing property is an undoable step; the editor-only ones never are.
    ASSERT_TRUE(processor.undoManager.canUndo());
    // Undo removes only the default written for filter_type. The typed view still reports 1
    // afterwards, and controls_stretched is not part of the undone step.
    processor.undoManager.undo();
    EXPECT_FALSE(processor.dataTree.hasProperty("filter_type"));
    EXPECT_EQ(processor.dataProperties.filterType.get(), 1);
    EXPECT_EQ(processor.dataProperties.controlsStretched.get(), true);
}

TEST_F(DataStateTest, EditorOnlyPropertiesKeepTheEditorsValueWhenTheIncomingTreeLacksThem)
{
    processor.dataProperties.controlsStretched.set(true);
    processor.dataProperties.settingsStretched.set(true);

    auto incoming = processor.getLiveState().createCopy();
    auto data = incoming.getChildWithName("Data");
    data.setProperty("controls_stretched", false, nullptr);
    data.setProperty("settings_stretched", false, nullptr);
    data.setProperty("lufs_type", 1, nullptr);

    // prepareIncomingState strips all three editor-only properties from the incoming copy,
    // including one this test never set.
    processor.prepareIncomingState(incoming);
    EXPECT_FALSE(data.hasProperty("controls_stretched"));
    EXPECT_FALSE(data.hasProperty("settings_stretched"));
    EXPECT_FALSE(data.hasProperty("is_output_meter_labels_diff_mode"));

    // Because the incoming tree now lacks them, loading keeps the editor's true values while
    // lufs_type still comes through.
    processor.loadState(incoming, false, true);
    EXPECT_TRUE(processor.dataProperties.controlsStretched.get());
    EXPECT_TRUE(processor.dataProperties.settingsStretched.get());
    EXPECT_EQ(processor.dataProperties.lufsType.get(), 1);
    // Keeping the editor's value is no undoable step either.
    EXPECT_FALSE(processor.undoManager.canUndo());
}

TEST(ValueTreePropertyChangedCallbacks, RunForTheWatchedTreeOnlyInTheOrderAdded)
{
    juce::ValueTree watched("Data");
    juce::ValueTree child("Child");
    // JUCE listeners also hear property changes in child trees, so this child checks that the
    // callbacks filter to the watched tree itself.
    watched.appendChild(child, nullptr);

    std::vector<int> calls;
    ValueTreePropertyChangedCallbacks callbacks(watched);
    callbacks.add({"a"}, [&calls] { calls.push_back(1); });
    callbacks.add({"a"}, [&calls] { calls.push_back(2); });
    callbacks.add({"b", "c"}, [&calls] { calls.push_back(3); });
    // An empty function is registered too. The expected calls show it adds nothing.
    callbacks.add({"a"}, {});

    watched.setProperty("a", 1, nullptr);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    calls.clear();
    child.setProperty("a", 1, nullptr);
    EXPECT_TRUE(calls.empty()) << "a child's change reached the callbacks";
    watched.setProperty("b", 1, nullptr);
    watched.setProperty("c", 1, nullptr);
    // "b" and "c" each run callback 3 once, and "d" has no callback.
    watched.setProperty("d", 1, nullptr);
    EXPECT_EQ(calls, (std::vector<int>{3, 3}));

    // Pointing the watched member at another tree takes the callbacks along.
    calls.clear();
    juce::ValueTree other("Data");
    // Assignment makes `watched` share `other`'s data, and the registered callbacks then fire for
    // changes made through `other`.
    watched = other;
    other.setProperty("a", 2, nullptr);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST(ControlsStretchedSetting, ReadAtConstructionAndMirroredOnChange)
{
    vq::test::ScopedHome home;
    // The settings file that the processor mirrors, resolved under the scoped home.
    const auto allUsers = home.path().getChildFile(".config/Vorquell/common/orvane3plugin.settings");
    {
        // The client is destroyed before the processor is constructed, so the value set here
        // precedes the processor's read at construction.
        vq::jp::SettingsClient settings("Vorquell", "orvane", 3);
        settings.setValue("controls_stretched", true, "settings", false);
    }
    OrvaneAudioProcessor processor;
    EXPECT_TRUE(processor.dataProperties.controlsStretched.get());
    EXPECT_FALSE(processor.undoManager.canUndo());

    processor.dataProperties.controlsStretched.set(false);
    // The file is XML; the entry whose name attribute matches holds the value in "val".
    EXPECT_EQ(juce::parseXML(allUsers)->getChildByAttribute("name", "controls_stretched")->getStringAttribute("val"),
              "0");

    // A host restore that carries the flag sets it and writes it into the settings file too.
    auto state = processor.getLiveState().createCopy();
    state.getChildWithName("Data").setProperty("controls_stretched", true, nullptr);
    juce::MemoryOutputStream blob;
    state.writeToStream(blob);
    // Restoring goes through the host's binary state path, not loadState.
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getDataSize()));
    EXPECT_TRUE(processor.dataProperties.controlsStretched.get());
    EXPECT_EQ(juce::parseXML(allUsers)->getChildByAttribute("name", "controls_stretched")->getStringAttribute("val"),
              "1");
}
