// The preset browser of the menu bar over a real folder tree: the menu's order, item ids and ticks,
// stepping through the presets in menu order across sub-folders without wrapping around, the menu's commands
// ("Save as...", "Set preset folder", "Set as default", "Restore factory presets") through the handlers the
// asynchronous menu and file choosers answer to, and the folder chooser's refusals.
#include "support/gui/MenuText.h"
#include "support/gui/TestContent.h"
#include "jp/gui/MainMenuBar.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/ScopedHome.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

using vq::jp::MainMenuBar;
using vq::jp::orvane3::OrvaneAudioProcessor;

namespace {

/** A processor whose preset folder is a fresh folder, filled with copies of one preset the processor saved. */
class PresetMenu : public ::testing::Test
{
protected:
    // Every preset in these tests is a copy of one file that the processor saves once, from its
    // starting state, outside the preset folder. This keeps the model file from ever appearing in
    // the menu.
    PresetMenu()
    {
        root.createDirectory();
        processor.setPresetFolder(root.getFullPathName());
        processor.savePresetFile(model.getFullPathName(), false);
    }

    // Parent folders are created before copying, so a path may name sub-folders that do not exist
    // yet.
    void addPresets(std::initializer_list<const char*> relativePaths)
    {
        for (const auto* path : relativePaths)
        {
            const auto file = root.getChildFile(path);
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE(model.copyFileTo(file)) << path;
        }
    }

    // The bar is made on first use, and making it scans the folder. Tests can therefore fill the
    // folder before the first call.
    MainMenuBar& bar()
    {
        if (menuBar == nullptr)
            menuBar = std::make_unique<MainMenuBar>(processor, nullptr);
        return *menuBar;
    }

    /** The menu id of a preset file, by its path below the preset folder; 0 when it is not listed. */
    int idOf(const char* relativePath) { return bar().getPresetFiles().indexOf(root.getChildFile(relativePath)) + 1; }

    /** Loads a preset the way the menu does. */
    void choose(const char* relativePath)
    {
        // Ids are list positions plus one, so 0 means the file is not listed.
        const auto id = idOf(relativePath);
        ASSERT_GT(id, 0) << relativePath << " is not listed";
        bar().handlePresetMenuResult(id);
        // The name is the path below the preset folder, less a lower-case extension.
        const juce::String path(relativePath);
        // Only a lower-case ".vqp" is dropped from the name. For example, "A/a1.vqp" becomes
        // "A/a1", but "Preset.VQP" keeps its name whole.
        ASSERT_EQ(current(), path.endsWith(".vqp") ? path.dropLastCharacters(4) : path);
    }

    juce::String current() { return processor.presetCurrent.get(); }

    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    juce::File root{home.path().getChildFile("Presets")};
    juce::File model{home.path().getChildFile("model.vqp")};
    std::unique_ptr<MainMenuBar> menuBar;
};

// This tree mixes upper- and lower-case names, has two levels of nesting, and includes a file with
// an upper-case extension.
const char* const exampleTree[] = {"b/b1.vqp",           "A/a2.vqp", "A/a1.vqp", "Genre/Rock/Hard.vqp",
                                   "Mastering/Loud.vqp", "z.vqp",    "Y.vqp",    "Preset.VQP"};

// Folders come first, sorted as A, b, Genre, Mastering regardless of case, then files as Preset,
// Y, z. Ids 1 to 8 follow menu order, and the commands use ids from 1000000 so they cannot collide
// with preset ids.
const char* const exampleMenu = R"(> A
  a1 #1
  ---
  a2 #2
  ---
---
> b
  b1 #3
  ---
---
> Genre
  > Rock
    Hard #4
    ---
  ---
---
> Mastering
  Loud #5
  ---
---
Preset #6
---
Y #7
---
z #8
---
Save as... #1000000
---
> Options
  Set preset folder #1000001
  Set as default #1000002
  Restore factory presets #1000003
)";

} // namespace

TEST_F(PresetMenu, SubFoldersFirstThenFilesEachSortedIgnoringCaseWithIdsInMenuOrder)
{
    for (const auto* path : exampleTree)
        addPresets({path});
    // A text file is no preset.
    root.getChildFile("notes.txt").replaceWithText("not a preset");

    bar().rebuildPresetMenu();
    EXPECT_EQ(vq::test::menuText(bar().getPresetMenu()), juce::String(exampleMenu));
    ASSERT_EQ(bar().getPresetFiles().size(), 8);
    // Index 5 is id 6: the upper-case extension still counts as a preset.
    EXPECT_EQ(bar().getPresetFiles()[5], root.getChildFile("Preset.VQP"));
}

TEST_F(PresetMenu, HiddenFilesAndFoldersAreListedAndEveryNameLosesTheTextAfterItsLastDot)
{
    addPresets(
        {".hidden/h.vqp", ".dot.vqp", "Mixing.v2/Vocal.take.vqp", "Drums.vqp/Kick.vqp", "a.b.c/x.vqp", "Loud.vqp"});
    // Folders are never presets, whatever their name; a name that is only an extension is kept whole.
    ASSERT_TRUE(root.getChildFile("Empty.vqp").createDirectory());
    // The resulting menu shows several naming rules. The "Empty.vqp" folder appears as "Empty
    // (off)", a sub-menu with no presets. The folder "a.b.c" shows as "a.b", and "Drums.vqp" as
    // "Drums". The file ".vqp" keeps its whole name.
    addPresets({".vqp"});

    bar().rebuildPresetMenu();
    EXPECT_EQ(vq::test::menuText(bar().getPresetMenu()), juce::String(R"(> .hidden
  h #1
  ---
---
> a.b
  x #2
  ---
---
> Drums
  Kick #3
  ---
---
> Empty (off)
---
> Mixing
  Vocal.take #4
  ---
---
.dot #5
---
.vqp #6
---
Loud #7
---
Save as... #1000000
---
> Options
  Set preset folder #1000001
  Set as default #1000002
  Restore factory presets #1000003
)"));
    // The seven presets are h, x, Kick, Vocal.take, .dot, .vqp and Loud. The empty folder and the
    // sub-menus add no entries.
    ASSERT_EQ(bar().getPresetFiles().size(), 7);

    // The hidden preset in the hidden folder loads, steps and is ticked like any other.
    choose(".hidden/h.vqp");
    bar().stepPreset(1);
    // Stepping from id 1 reaches id 2. Its current name keeps the folder's full name "a.b.c",
    // because only the menu label loses the text after the last dot.
    EXPECT_EQ(current(), "a.b.c/x");
    choose(".dot.vqp");
    bar().rebuildPresetMenu();
    EXPECT_TRUE(vq::test::menuText(bar().getPresetMenu()).contains(".dot #5 [x]"));
}

TEST_F(PresetMenu, ALinkBackUpTheTreeIsNotFollowed)
{
    for (const auto* path : exampleTree)
        addPresets({path});
    // Each call creates, at the path given as the argument, a link pointing to the file the call
    // is made on. "A/loop" therefore points to the root, and "b/link to A" points to A.
    ASSERT_TRUE(root.createSymbolicLink(root.getChildFile("A/loop"), true));
    ASSERT_TRUE(root.getChildFile("A").createSymbolicLink(root.getChildFile("b/link to A"), true));
    bar().rebuildPresetMenu();
    // "link to A" is an ordinary sub-folder of b; "loop" leads back to the root and is left out.
    EXPECT_EQ(bar().getPresetFiles().size(), 10);
    // Inside b, the linked folder's a1 and a2 take ids 3 and 4, before b's own file b1.
    EXPECT_EQ(idOf("b/link to A/a1.vqp"), 3) << "sub-folders before files in b too";
    EXPECT_EQ(idOf("A/loop/A/a1.vqp"), 0);
}

TEST_F(PresetMenu, TheCurrentPresetAndTheSubMenuHoldingItDirectlyAreTickedWhileUnmodified)
{
    for (const auto* path : exampleTree)
        addPresets({path});
    // The menu is rebuilt on every call so the ticks reflect the current state. The ticked lines
    // are joined with "|", and an empty string means nothing is ticked.
    const auto ticked = [this] {
        bar().rebuildPresetMenu();
        juce::StringArray lines;
        for (const auto& line : juce::StringArray::fromLines(vq::test::menuText(bar().getPresetMenu())))
            if (line.endsWith("[x]"))
                lines.add(line.trim());
        return lines.joinIntoString("|");
    };

    choose("Mastering/Loud.vqp");
    EXPECT_EQ(ticked(), "> Mastering [x]|Loud #5 [x]");

    processor.getParameters()[0]->setValueNotifyingHost(0.123f);
    // The modified flag is set asynchronously, so the message loop is pumped until it turns true.
    ASSERT_TRUE(vq::test::pumpUntil([this] { return processor.modified; }));
    EXPECT_EQ(ticked(), "") << "nothing is ticked while the state is modified";

    choose("Genre/Rock/Hard.vqp");
    // Only the folder directly holding the preset is ticked: Rock, but not Genre two levels up.
    EXPECT_EQ(ticked(), "> Rock [x]|Hard #4 [x]") << "Genre holds it two levels down and is not ticked";

    choose("z.vqp");
    EXPECT_EQ(ticked(), "z #8 [x]");
}

TEST_F(PresetMenu, StepsInMenuOrderAcrossSubFoldersWithoutWrappingAround)
{
    for (const auto* path : exampleTree)
        addPresets({path});
    struct Step
    {
        const char* from;
        int direction;
        const char* to;
    };
    // Stepping crosses folder boundaries both ways, for example from Mastering/Loud forward to the
    // first loose file or back into Genre/Rock. The first preset stepped back, A/a1, and the last
    // stepped forward, z, both stay where they are.
    const Step steps[] = {{"A/a2.vqp", 1, "b/b1"},
                          {"b/b1.vqp", -1, "A/a2"},
                          {"Mastering/Loud.vqp", 1, "Preset.VQP"},
                          {"Mastering/Loud.vqp", -1, "Genre/Rock/Hard"},
                          {"Y.vqp", 1, "z"},
                          {"A/a1.vqp", -1, "A/a1"},
                          {"z.vqp", 1, "z"}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(juce::String(step.from) + (step.direction > 0 ? " next" : " previous"));
        choose(step.from);
        bar().stepPreset(step.direction);
        EXPECT_EQ(current(), step.to);
    }

    // The buttons step the same way.
    choose("A/a2.vqp");
    auto* next = dynamic_cast<juce::Button*>(vq::test::findChildNamed(bar(), "button preset next"));
    ASSERT_NE(next, nullptr);
    // The arrow buttons are found by component name and their onClick handlers are called
    // directly, without simulating a click.
    next->onClick();
    EXPECT_EQ(current(), "b/b1");
    dynamic_cast<juce::Button*>(vq::test::findChildNamed(bar(), "button preset prev"))->onClick();
    EXPECT_EQ(current(), "A/a2");
}

TEST_F(PresetMenu, AChosenIdLoadsItsFileAndIdsOutsideTheListDoNothing)
{
    addPresets({"One.vqp", "Two.vqp"});
    bar().rebuildPresetMenu();
    bar().handlePresetMenuResult(2);
    EXPECT_EQ(current(), "Two");
    // None of these ids loads anything: 0, -1, 3 (past the two files), 999999, and 1000004 (one
    // past the last command).
    for (const int id : {0, 3, -1, 999999, 1000004})
    {
        SCOPED_TRACE(id);
        bar().handlePresetMenuResult(id);
        EXPECT_EQ(current(), "Two");
    }
    // The list is rebuilt whenever the menu opens: a file removed meanwhile takes its id with it.
    root.getChildFile("Two.vqp").deleteFile();
    bar().rebuildPresetMenu();
    // After the rescan only one file is listed, so id 2 is outside the list and the current name
    // stays "Two".
    bar().handlePresetMenuResult(2);
    EXPECT_EQ(current(), "Two");
    EXPECT_EQ(bar().getPresetFiles().size(), 1);
}

TEST_F(PresetMenu, SaveAsAddsTheExtensionWhenThereIsNoneAndNamesThePresetInsideTheFolder)
{
    addPresets({"Existing.vqp"});
    // This baseline lets the test show later that the saves refreshed the bar.
    const auto refreshes = bar().getRefreshCount();

    bar().handleSaveAsResult(root.getChildFile("Bright"));
    EXPECT_TRUE(root.getChildFile("Bright.vqp").existsAsFile());
    EXPECT_EQ(current(), "Bright");
    EXPECT_FALSE(processor.modified);
    // The list is rescanned after saving and stays sorted, with Bright before Existing.
    EXPECT_EQ(bar().getPresetFiles(),
              (juce::Array<juce::File>{root.getChildFile("Bright.vqp"), root.getChildFile("Existing.vqp")}));
    auto* presetButton = dynamic_cast<juce::TextButton*>(vq::test::findChildNamed(bar(), "button preset"));
    EXPECT_EQ(presetButton->getButtonText(), "Bright") << "the bar refreshed";

    // Another extension is kept: the file is written but is no preset of the menu.
    bar().handleSaveAsResult(root.getChildFile("Backup.bak"));
    EXPECT_TRUE(root.getChildFile("Backup.bak").existsAsFile());
    EXPECT_FALSE(root.getChildFile("Backup.bak.vqp").exists());
    // The .bak file is not added to the menu, so the count stays at two.
    EXPECT_EQ(bar().getPresetFiles().size(), 2);

    // Outside the preset folder the file is written, but the current preset stays.
    const auto elsewhere = home.path().getChildFile("Elsewhere");
    elsewhere.createDirectory();
    bar().handleSaveAsResult(elsewhere.getChildFile("Outside"));
    EXPECT_TRUE(elsewhere.getChildFile("Outside.vqp").existsAsFile());
    // The current name is still the one set by the .bak save inside the folder, where the
    // extension was dropped as well. A save outside the folder changes nothing here.
    EXPECT_EQ(current(), "Backup");

    // Cancelled: nothing written, but the bar refreshes anyway.
    const auto before = bar().getRefreshCount();
    // An empty File is what a cancelled chooser gives.
    bar().handleSaveAsResult(juce::File());
    EXPECT_EQ(bar().getRefreshCount(), before + 1);
    // The earlier saves had already refreshed the bar beyond the first baseline.
    EXPECT_GT(before, refreshes);
}

TEST_F(PresetMenu, SetAsDefaultWritesTheDefaultPresetAndKeepsTheCurrentName)
{
    addPresets({"Warm.vqp"});
    choose("Warm.vqp");
    bar().handlePresetMenuResult(MainMenuBar::setAsDefaultId);
    EXPECT_TRUE(root.getChildFile("Default Setting.vqp").existsAsFile());
    EXPECT_EQ(current(), "Warm");
    // "Default Setting" sorts before "Warm", so it takes id 1 as soon as it is written.
    EXPECT_EQ(idOf("Default Setting.vqp"), 1) << "listed at once";
}

TEST_F(PresetMenu, RestoreFactoryPresetsCopiesThemIntoTheFolder)
{
    const auto factory = home.path().getChildFile("Factory");
    ASSERT_TRUE(factory.getChildFile("Mastering").createDirectory());
    ASSERT_TRUE(model.copyFileTo(factory.getChildFile("Mastering/Gentle.vqp")));
    processor.setFactoryPresetFolder(factory);
    bar().handlePresetMenuResult(MainMenuBar::restoreFactoryPresetsId);
    // The factory tree is copied with its sub-folders intact.
    EXPECT_TRUE(root.getChildFile("Mastering/Gentle.vqp").existsAsFile());
    EXPECT_EQ(idOf("Mastering/Gentle.vqp"), 1);
}

TEST_F(PresetMenu, TheFolderChooserRefusesTheRootTheHomeFolderAndFoldersItCannotWrite)
{
    const auto homeFolder = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // The scoped home replaces the user's home folder, so the home refusal can be tested safely
    // inside it.
    ASSERT_EQ(homeFolder, home.path());
    const auto linkToHome = home.path().getSiblingFile("link to home");
    ASSERT_TRUE(homeFolder.createSymbolicLink(linkToHome, true));
    const auto aFile = home.path().getChildFile("file.txt");
    aFile.replaceWithText("x");
    const auto readOnly = home.path().getChildFile("read-only");
    readOnly.createDirectory();
    // A read-only folder is the case that tests the write-access refusal.
    readOnly.setReadOnly(true);

    struct Case
    {
        const char* what;
        juce::File folder;
        bool accepted;
    };
    const Case cases[] = {
        {"cancelled", juce::File(), false},
        {"the root of the file system", juce::File("/"), false},
        {"the home folder", homeFolder, false},
        {"a link to the home folder", linkToHome, false},
        {"a file", aFile, false},
        {"a folder that does not exist", home.path().getChildFile("missing"), false},
        {"a folder without write access", readOnly, false},
        {"a writable folder in the home folder", home.path().getChildFile("Mine"), true},
        // Linux file names keep their case: this is another folder than the home folder.
        {"a folder named like home in other letters",
         home.path().getSiblingFile(home.path().getFileName().toUpperCase()), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.accepted)
            c.folder.createDirectory();
        // When running as root, the read-only flag does not stop writing, so that case is skipped
        // rather than failed.
        if (c.folder == readOnly && readOnly.hasWriteAccess())
        {
            std::cout << "(running as root: every folder is writable, the write-access case is not observable)\n";
            continue;
        }
        // The preset folder is reset before each case, so a folder accepted earlier cannot make a
        // later refusal look like success.
        processor.setPresetFolder(root.getFullPathName());
        bar().handlePresetFolderResult(c.folder);
        EXPECT_EQ(processor.getPresetFolder(), c.accepted ? c.folder.getFullPathName() : root.getFullPathName());
    }
    // The link and the upper-case folder were created beside the home folder, not inside it, so
    // they are removed here by hand.
    readOnly.setReadOnly(false);
    linkToHome.deleteFile();
    home.path().getSiblingFile(home.path().getFileName().toUpperCase()).deleteRecursively();
}

TEST_F(PresetMenu, AnEmptyOrMissingFolderGivesOnlyTheCommandsAndIsCreated)
{
    // The rebuild creates the missing folder. With no factory folder set, the menu then holds only
    // the commands.
    root.deleteRecursively();
    bar().rebuildPresetMenu();
    EXPECT_TRUE(root.isDirectory()) << "a missing preset folder is created";
    EXPECT_EQ(vq::test::menuText(bar().getPresetMenu()), "Save as... #1000000\n---\n> Options\n"
                                                         "  Set preset folder #1000001\n"
                                                         "  Set as default #1000002\n"
                                                         "  Restore factory presets #1000003\n");
}

TEST_F(PresetMenu, StateChangesNeverReadTheFolderTheMenuAndTheArrowsDo)
{
    addPresets({"One.vqp"});
    ASSERT_EQ(bar().getPresetFiles().size(), 1) << "the bar scans the folder when it is made";
    addPresets({"Two.vqp"});

    // A parameter change refreshes the bar, from the list of the last scan.
    const auto refreshes = bar().getRefreshCount();
    processor.getParameters()[0]->setValueNotifyingHost(0.3f);
    // A parameter change refreshes the bar from its stored list without rescanning. The test waits
    // for the refresh and then sees the old count of one.
    ASSERT_TRUE(vq::test::pumpUntil([&] { return bar().getRefreshCount() > refreshes; }));
    EXPECT_EQ(bar().getPresetFiles().size(), 1);

    // The menu opening reads the folder again.
    bar().rebuildPresetMenu();
    EXPECT_EQ(bar().getPresetFiles().size(), 2);

    // So does an arrow: it steps to a file added since.
    choose("One.vqp");
    // "Oneandahalf" sorts between "One" and "Two". The arrow rescans the folder, so stepping
    // forward from One reaches the new file.
    addPresets({"Oneandahalf.vqp"});
    dynamic_cast<juce::Button*>(vq::test::findChildNamed(bar(), "button preset next"))->onClick();
    EXPECT_EQ(current(), "Oneandahalf");
}

TEST_F(PresetMenu, AScanCutShortEndsTheListWithANote)
{
    juce::String nested;
    // This makes maxDepth + 3 nested "d" folders, so the deep preset lies beyond the scan's depth
    // limit.
    for (int level = 0; level <= vq::jp::PresetFolderScan::maxDepth + 2; ++level)
        nested << "d/";
    addPresets({"Top.vqp", (nested + "Deep.vqp").toRawUTF8()});
    bar().rebuildPresetMenu();
    const auto text = vq::test::menuText(bar().getPresetMenu());
    EXPECT_TRUE(text.contains(MainMenuBar::presetsNotAllListedText)) << text;
    // Files come after folders and the deep file is not listed, so Top is the last id, equal to
    // the list size.
    EXPECT_EQ(idOf("Top.vqp"), bar().getPresetFiles().size()) << "what the scan saw is listed";

    root.getChildFile("d").deleteRecursively();
    bar().rebuildPresetMenu();
    // Once the deep tree is gone, the scan finishes in full and the note disappears.
    EXPECT_FALSE(vq::test::menuText(bar().getPresetMenu()).contains(MainMenuBar::presetsNotAllListedText));
}

TEST_F(PresetMenu, AMissingFolderIsMadeWithTheFactoryPresetsAndAnExistingOneIsLeftAlone)
{
    const auto factory = home.path().getChildFile("Factory");
    ASSERT_TRUE(factory.getChildFile("Mastering").createDirectory());
    ASSERT_TRUE(model.copyFileTo(factory.getChildFile("Mastering/Gentle.vqp")));
    processor.setFactoryPresetFolder(factory);

    ASSERT_TRUE(root.deleteRecursively());
    // A missing preset folder is created and filled from the factory folder, so the copied preset
    // appears at once as id 1.
    bar().rebuildPresetMenu();
    EXPECT_TRUE(root.getChildFile("Mastering/Gentle.vqp").existsAsFile());
    EXPECT_EQ(idOf("Mastering/Gentle.vqp"), 1);

    ASSERT_TRUE(root.deleteRecursively());
    ASSERT_TRUE(root.createDirectory());
    // A folder that exists but is empty is not filled from the factory folder.
    bar().rebuildPresetMenu();
    EXPECT_TRUE(bar().getPresetFiles().isEmpty()) << "an empty folder stays empty";
}
