// Preset files: save and load across instances, the names they give, the modified mark over saves, changes and
// undo, the default preset at construction, the factory restore, the preset folder setting, and files and paths
// that must be refused. HOME is a fresh folder for every test.
#include "support/plugin/FolderContents.h"
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"
#include "support/plugin/StateBytes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using vq::jp::orvane3::DataProperties;
using vq::jp::orvane3::OrvaneAudioProcessor;
using namespace vq::test;

namespace {

/** Every parameter and every "Data" property but the editor-only ones are equal. */
void expectSameSettings(OrvaneAudioProcessor& actual, OrvaneAudioProcessor& expected)
{
    // Parameters are matched by index, so both instances must list them in the same order;
    // normalised values must be exactly equal after a round trip.
    for (int i = 0; i < expected.getParameters().size(); ++i)
        EXPECT_EQ(actual.getParameters()[i]->getValue(), expected.getParameters()[i]->getValue())
            << expected.getParameters()[i]->getName(100);
    for (int i = 0; i < expected.dataTree.getNumProperties(); ++i)
    {
        const auto name = expected.dataTree.getPropertyName(i);
        // Editor-only properties are skipped because a load keeps the running instance's own
        // values for them.
        if (!DataProperties::guiOnlyPropertyIds().contains(name))
        {
            EXPECT_EQ(actual.dataTree[name].toString(), expected.dataTree[name].toString()) << name.toString();
        }
    }
}

// Members are built in declaration order: home comes first so the processor is constructed under
// the fresh HOME, and folder comes last because it reads the processor's preset folder.
class PresetFileTest : public ::testing::Test
{
protected:
    // A fresh instance usually makes the folder itself; createDirectory still succeeds when the
    // directory is already there.
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }

    // These helpers turn a relative path into an absolute one, below the preset folder or the home
    // respectively.
    juce::String inFolder(const char* relative) const { return folder.getChildFile(relative).getFullPathName(); }
    juce::String inHome(const char* relative) const { return home.path().getChildFile(relative).getFullPathName(); }

    ScopedHome home;
    OrvaneAudioProcessor processor;
    juce::File folder{processor.getPresetFolder()};
};

} // namespace

TEST_F(PresetFileTest, DefaultFoldersLieInHomeAndBesideTheProgram)
{
    // The stored folder keeps "~" unexpanded, while the fixture's folder resolves it below the
    // fresh home.
    EXPECT_EQ(processor.getPresetFolder(), "~/.local/share/Vorquell Audio/Orvane3");
    EXPECT_EQ(folder, home.path().getChildFile(".local/share/Vorquell Audio/Orvane3"));
    // Running as a program (this test), the factory presets are looked for in share/ beside its bin/ folder.
    const auto program = juce::File("/proc/self/exe").getLinkedTarget();
    // The folder is derived from the executable: for /x/bin/prog, the parent /x/bin gives the
    // sibling /x/share/Vorquell/Factory Presets/Orvane3.
    EXPECT_EQ(processor.getFactoryPresetFolder(),
              program.getParentDirectory().getSiblingFile("share/Vorquell/Factory Presets/Orvane3"));
}

TEST_F(PresetFileTest, SaveThenLoadInANewInstanceGivesTheSameState)
{
    // A fixed seed makes failures reproducible, and the four rounds each save a different random
    // state.
    juce::Random random(1613);
    for (int round = 0; round < 4; ++round)
    {
        randomise(processor, random);
        const auto path = inFolder("Round.vqp");
        ASSERT_TRUE(processor.savePresetFile(path, true));

        OrvaneAudioProcessor other;
        // The receiving instance gets the opposite layout flag and soft bypass, so the checks
        // below can tell whether the load overwrote them.
        const bool stretched = !processor.dataProperties.controlsStretched.get();
        other.dataProperties.controlsStretched.set(stretched);
        other.softBypass = !processor.softBypass.get();
        ASSERT_TRUE(other.loadPresetFile(path));

        expectSameSettings(other, processor);
        // The running instance keeps its editor layout and its soft bypass.
        EXPECT_EQ(other.dataProperties.controlsStretched.get(), stretched);
        EXPECT_NE(other.softBypass.get(), processor.softBypass.get());
        EXPECT_EQ(other.presetCurrent.get(), "Round");
        EXPECT_FALSE(other.modified);
    }
}

TEST_F(PresetFileTest, ASaveTakesValuesTheParameterTimerHasNotWrittenYet)
{
    setValueOf(processor, "LR MF Threshold", -12.5f); // no flush: the tree still holds -40
    ASSERT_TRUE(processor.savePresetFile(inFolder("Fresh.vqp"), true));
    // After the flush the tree catches up to -12.5; the mark stays clear only if the save already
    // recorded that pending value.
    flushParameters(processor);
    EXPECT_FALSE(processor.modified) << "the saved state is the state the timer writes later";

    OrvaneAudioProcessor other;
    ASSERT_TRUE(other.loadPresetFile(inFolder("Fresh.vqp")));
    EXPECT_FLOAT_EQ(valueOf(other, "LR MF Threshold"), -12.5f);
}

TEST_F(PresetFileTest, NamesFollowTheFileAndThePresetFolder)
{
    ASSERT_TRUE(folder.getChildFile("Sub/Deeper").createDirectory());
    ASSERT_TRUE(folder.getChildFile("Bass Presets").createDirectory());
    ASSERT_TRUE(home.path().getChildFile("Elsewhere").createDirectory());

    // Each step gives an action, a path, and the name and modified mark expected right after it.
    struct Step
    {
        enum
        {
            save,
            saveNotCurrent,
            load
        } action;
        juce::String path;
        const char* name;
        bool modified;
    };
    // The preset folder lies four levels below the home (.local, share, Vorquell Audio, Orvane3),
    // which is why the name of this file starts with four "../".
    const auto outside = inHome("Outside.vqp");
    const Step steps[] = {
        {Step::save, inFolder("Bright.vqp"), "Bright", false},
        // Another folder without makeCurrent: neither the name nor the mark change.
        {Step::saveNotCurrent, inHome("Elsewhere/Bright.vqp"), "Bright", false},
        // Saving and loading name a file in a sub-folder by its path below the preset folder.
        {Step::save, inFolder("Sub/Deep.vqp"), "Sub/Deep", false},
        {Step::save, inFolder("Sub/Deeper/Deepest.vqp"), "Sub/Deeper/Deepest", false},
        {Step::load, inFolder("Sub/Deep.vqp"), "Sub/Deep", false},
        {Step::saveNotCurrent, inFolder("Bass Presets/Bass.vqp"), "Sub/Deep", false},
        {Step::load, inFolder("Bass Presets/Bass.vqp"), "Bass Presets/Bass", false},
        // The extension is dropped on saving whatever its case, on loading only as ".vqp".
        {Step::save, inFolder("Loud.VQP"), "Loud", false},
        {Step::load, inFolder("Loud.VQP"), "Loud.VQP", false},
        // A file outside the folder is named by the way there.
        {Step::saveNotCurrent, outside, "Loud.VQP", false},
        {Step::load, outside, "../../../../Outside", false},
    };
    // Both the member and the live state's "preset_current" property are checked, so the two must
    // stay in step.
    for (const auto& step : steps)
    {
        if (step.action == Step::load)
            ASSERT_TRUE(processor.loadPresetFile(step.path)) << step.path;
        else
            ASSERT_TRUE(processor.savePresetFile(step.path, step.action == Step::save)) << step.path;
        EXPECT_EQ(processor.presetCurrent.get(), step.name) << step.path;
        EXPECT_EQ(processor.getLiveState()["preset_current"].toString(), step.name) << step.path;
        EXPECT_EQ(processor.modified, step.modified) << step.path;
    }

    // Saving without makeCurrent leaves a set modified mark set.
    processor.dataProperties.lufsType.set(2);
    // Changing lufsType from its default sets the mark before the non-current save.
    ASSERT_TRUE(processor.modified);
    ASSERT_TRUE(processor.savePresetFile(inHome("Elsewhere/Other.vqp"), false));
    EXPECT_TRUE(processor.modified);
    // The non-current save also leaves the name of the last load.
    EXPECT_EQ(processor.presetCurrent.get(), "../../../../Outside");
}

TEST_F(PresetFileTest, APresetSavedIntoASubFolderKeepsItsNameOverASessionReload)
{
    // createDirectory also makes the missing parent "Mastering".
    ASSERT_TRUE(folder.getChildFile("Mastering/Loud").createDirectory());
    const char* const paths[] = {"Top.vqp", "Mastering/Gentle.vqp", "Mastering/Loud/Louder.vqp"};
    for (const auto* path : paths)
    {
        SCOPED_TRACE(path);
        // Each round resets the ratio to 2.5 before saving, because the previous round left it at
        // 3.0.
        setValueOf(processor, "LR LF Ratio", 2.5f);
        ASSERT_TRUE(processor.savePresetFile(inFolder(path), true));
        // Dropping four characters removes ".vqp", so "Mastering/Gentle.vqp" gives the name
        // "Mastering/Gentle".
        const auto name = juce::String(path).dropLastCharacters(4);
        ASSERT_EQ(processor.presetCurrent.get(), name);
        // This blob is the session state a host would keep; restoring it into new instances shows
        // what survives a reopen.
        const auto saved = blobOf(processor);

        // The project reopened: the name still leads to the file, and the state is the file's.
        OrvaneAudioProcessor reopened;
        restore(reopened, saved);
        EXPECT_EQ(reopened.presetCurrent.get(), name);
        EXPECT_FALSE(reopened.modified);

        // Saved with one value changed since: the same name, marked as changed.
        setValueOf(processor, "LR LF Ratio", 3.0f);
        OrvaneAudioProcessor changed;
        restore(changed, blobOf(processor));
        EXPECT_EQ(changed.presetCurrent.get(), name);
        // The ratio now differs from the saved file, so the same name comes back marked as
        // changed.
        EXPECT_TRUE(changed.modified);
    }
}

TEST_F(PresetFileTest, ALoadKeepsTheRunningInstancesSoftBypassAndNeverTakesTheStoredName)
{
    // With makeCurrent false the live name stays "Stored Name" during the save, so a load that
    // took a stored name would give that instead of "Bypassed".
    processor.softBypass = true;
    processor.presetCurrent = "Stored Name";
    ASSERT_TRUE(processor.savePresetFile(inFolder("Bypassed.vqp"), false));

    OrvaneAudioProcessor other;
    ASSERT_TRUE(other.loadPresetFile(inFolder("Bypassed.vqp")));
    // The new instance starts without soft bypass and keeps that state, although the file was
    // saved while bypassed.
    EXPECT_FALSE(other.softBypass.get());
    EXPECT_FALSE(other.isSoftBypassed());
    EXPECT_EQ(other.presetCurrent.get(), "Bypassed");
}

TEST_F(PresetFileTest, TheModifiedMarkOverSavesChangesAndUndo)
{
    auto& um = processor.undoManager;
    // Other.vqp is written for the later load steps; a non-current save changes neither the name
    // nor the mark.
    ASSERT_TRUE(processor.savePresetFile(inFolder("Other.vqp"), false));

    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool modified;
    };
    // After a load under a new name, reverting a change keeps the mark, just as after an undo;
    // after a save or a load under the same name, reverting clears it.
    const Step steps[] = {
        {"save under a new name", [&] { ASSERT_TRUE(processor.savePresetFile(inFolder("Bright.vqp"), true)); }, false},
        {"change a Data property", [&] { processor.dataProperties.lufsType.set(2); }, true},
        // The reference was taken before the name changed, so reverting the change is not enough.
        {"undo", [&] { um.undo(); }, true},
        {"save again under the same name", [&] { ASSERT_TRUE(processor.savePresetFile(inFolder("Bright.vqp"), true)); },
         false},
        {"change a parameter",
         [&] {
             // The flush writes the parameter into the state at once instead of on the timer, so
             // the mark is checked after the change has landed.
             setValueOf(processor, "LR LF Threshold", -20.0f);
             flushParameters(processor);
         },
         true},
        {"undo", [&] { um.undo(); }, false},
        {"redo", [&] { um.redo(); }, true},
        {"undo", [&] { um.undo(); }, false},
        {"change a Data property", [&] { processor.dataProperties.topology.set(true); }, true},
        {"change it back", [&] { processor.dataProperties.topology.set(false); }, false},
        {"load a preset under a new name", [&] { ASSERT_TRUE(processor.loadPresetFile(inFolder("Other.vqp"))); },
         false},
        {"change a Data property", [&] { processor.dataProperties.lufsType.set(1); }, true},
        {"change it back", [&] { processor.dataProperties.lufsType.set(0); }, true},
        {"load it again under the same name", [&] { ASSERT_TRUE(processor.loadPresetFile(inFolder("Other.vqp"))); },
         false},
        {"change a Data property", [&] { processor.dataProperties.lufsType.set(1); }, true},
        {"change it back", [&] { processor.dataProperties.lufsType.set(0); }, false},
    };
    for (const auto& step : steps)
    {
        // A new transaction before each step makes every undo or redo revert exactly one step.
        um.beginNewTransaction();
        step.act();
        // The step's index, found by pointer difference, is added to the message to locate the
        // failing row.
        EXPECT_EQ(processor.modified, step.modified) << step.what << " (step " << (&step - steps) << ")";
    }
}

TEST_F(PresetFileTest, LoadsAndSavesAreNeverUndoSteps)
{
    auto& um = processor.undoManager;
    um.beginNewTransaction();
    // This one undoable change sits in its own transaction.
    processor.dataProperties.lufsType.set(2);
    ASSERT_TRUE(um.canUndo());

    ASSERT_TRUE(processor.savePresetFile(inFolder("Bright.vqp"), true));
    // The undo reverts the lufsType change and not the save; because nothing is left to undo
    // afterwards, the save added no step.
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(processor.dataProperties.lufsType.get(), 0);
    EXPECT_FALSE(um.canUndo()) << "the save added a step";
    EXPECT_EQ(processor.presetCurrent.get(), "Bright") << "the name is never undone";

    um.beginNewTransaction();
    processor.dataProperties.lufsType.set(1);
    // The load clears both undo and redo history and brings back lufsType 2, the value it had when
    // Bright.vqp was saved.
    ASSERT_TRUE(processor.loadPresetFile(inFolder("Bright.vqp")));
    EXPECT_FALSE(um.canUndo());
    EXPECT_FALSE(um.canRedo());
    EXPECT_EQ(processor.dataProperties.lufsType.get(), 2);
}

TEST_F(PresetFileTest, TheDefaultSettingIsLoadedAtConstruction)
{
    juce::Random random(2718);
    // The random state is set together with the editor-only settingsStretched flag, so the test
    // can show that a default preset never carries that flag.
    randomise(processor, random);
    processor.dataProperties.settingsStretched.set(true);
    // What "Set as default" does.
    ASSERT_TRUE(processor.savePresetFile(processor.getPresetFolder() + "/Default Setting.vqp", false));
    // A new instance already carries the name "Default Setting", so this holds although
    // makeCurrent is false.
    EXPECT_EQ(processor.presetCurrent.get(), "Default Setting");

    // Constructing under the same HOME loads Default Setting.vqp from the preset folder.
    OrvaneAudioProcessor fresh;
    expectSameSettings(fresh, processor);
    EXPECT_EQ(fresh.presetCurrent.get(), "Default Setting");
    EXPECT_FALSE(fresh.modified);
    EXPECT_FALSE(fresh.undoManager.canUndo());
    EXPECT_FALSE(fresh.dataProperties.settingsStretched.get()) << "editor-only properties never come from a preset";
    EXPECT_FALSE(fresh.isSoftBypassed());

    // A default preset that is no state leaves the defaults.
    ASSERT_TRUE(folder.getChildFile("Default Setting.vqp").replaceWithText("not a state"));
    // Construction with an unreadable default file must not fail, and every parameter keeps its
    // default value.
    OrvaneAudioProcessor unharmed;
    for (auto* parameter : unharmed.getParameters())
        EXPECT_EQ(parameter->getValue(), parameter->getDefaultValue()) << parameter->getName(100);
}

TEST_F(PresetFileTest, FactoryRestoreOverwritesSameNamedFilesAndKeepsOthers)
{
    const auto factory = home.path().getChildFile("factory");
    ASSERT_TRUE(factory.getChildFile("Sub").createDirectory());
    // The two factory presets differ in ratio (1.5 and 8.0), one at the top and one in a
    // sub-folder.
    setValueOf(processor, "LR LF Ratio", 1.5f);
    ASSERT_TRUE(processor.savePresetFile(factory.getChildFile("Glue.vqp").getFullPathName(), false));
    setValueOf(processor, "LR LF Ratio", 8.0f);
    ASSERT_TRUE(processor.savePresetFile(factory.getChildFile("Sub/Deep.vqp").getFullPathName(), false));

    ASSERT_TRUE(folder.getChildFile("Sub").createDirectory());
    // Glue.vqp collides with a factory file and must be replaced; Mine.vqp and Sub/Mine too.vqp
    // have no factory counterpart and must survive.
    ASSERT_TRUE(folder.getChildFile("Glue.vqp").replaceWithText("the user's own"));
    ASSERT_TRUE(folder.getChildFile("Mine.vqp").replaceWithText("mine"));
    ASSERT_TRUE(folder.getChildFile("Sub/Mine too.vqp").replaceWithText("mine too"));
    const auto liveBefore = blobOf(processor);

    processor.setFactoryPresetFolder(factory);
    processor.restoreFactoryPresets();
    EXPECT_EQ(contentOf(folder.getChildFile("Glue.vqp")), contentOf(factory.getChildFile("Glue.vqp")));
    EXPECT_EQ(contentOf(folder.getChildFile("Sub/Deep.vqp")), contentOf(factory.getChildFile("Sub/Deep.vqp")));
    EXPECT_EQ(folder.getChildFile("Mine.vqp").loadFileAsString(), "mine");
    EXPECT_EQ(folder.getChildFile("Sub/Mine too.vqp").loadFileAsString(), "mine too");
    EXPECT_EQ(blobOf(processor), liveBefore) << "a restore never changes the live state";

    ASSERT_TRUE(processor.loadPresetFile(inFolder("Glue.vqp")));
    // The live ratio is still 8.0, so reading 1.5 shows the restored file was loaded.
    EXPECT_FLOAT_EQ(valueOf(processor, "LR LF Ratio"), 1.5f);

    // A missing preset folder is made; a missing factory folder makes nothing.
    ASSERT_TRUE(folder.deleteRecursively());
    // With the folder deleted, the restore makes it again, sub-folders included.
    processor.restoreFactoryPresets();
    EXPECT_TRUE(folder.getChildFile("Sub/Deep.vqp").existsAsFile());
    ASSERT_TRUE(folder.deleteRecursively());
    processor.setFactoryPresetFolder(home.path().getChildFile("no factory"));
    // With no factory folder there is nothing to copy, and the preset folder is not made either.
    processor.restoreFactoryPresets();
    EXPECT_FALSE(folder.exists());
}

TEST_F(PresetFileTest, FirstUseMakesAMissingFolderWithTheFactoryPresetsAndLeavesAnythingAtThePathAlone)
{
    // A fresh instance made the folder it found missing (this test program ships no factory presets).
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);

    const auto factory = home.path().getChildFile("factory");
    ASSERT_TRUE(factory.getChildFile("Sub").createDirectory());
    // The default state is written twice to act as factory files, one of them in a sub-folder.
    ASSERT_TRUE(processor.savePresetFile(factory.getChildFile("Glue.vqp").getFullPathName(), false));
    ASSERT_TRUE(processor.savePresetFile(factory.getChildFile("Sub/Deep.vqp").getFullPathName(), false));
    processor.setFactoryPresetFolder(factory);

    // Missing, with its parents: made, holding the factory presets and nothing else beside it.
    ASSERT_TRUE(folder.getParentDirectory().deleteRecursively());
    // Because the whole parent chain was deleted, the call must make the folder and all of its
    // parents.
    processor.createPresetFolderIfMissing();
    EXPECT_EQ(contentOf(folder.getChildFile("Glue.vqp")), contentOf(factory.getChildFile("Glue.vqp")));
    EXPECT_EQ(contentOf(folder.getChildFile("Sub/Deep.vqp")), contentOf(factory.getChildFile("Sub/Deep.vqp")));
    // Only the preset folder itself sits in its parent, so nothing else was copied or made beside
    // it.
    EXPECT_EQ(folder.getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false, "*"),
              juce::Array<juce::File>{folder});

    struct Case
    {
        const char* what;
        std::function<bool()> make;
    };
    // Each case leaves something at the path that is not missing: an empty folder, a plain file,
    // or a link to the non-existent home/gone.
    const Case cases[] = {
        {"an empty folder", [&] { return folder.createDirectory().wasOk(); }},
        {"a file", [&] { return folder.replaceWithText("not a folder"); }},
        {"a dangling link", [&] { return home.path().getChildFile("gone").createSymbolicLink(folder, true); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(folder.deleteRecursively());
        ASSERT_TRUE(c.make());
        // lstat does not follow links, so the entry itself is recorded, including a dangling link.
        struct stat before
        {};
        ASSERT_EQ(::lstat(folder.getFullPathName().toRawUTF8(), &before), 0);
        processor.createPresetFolderIfMissing();
        struct stat after
        {};
        ASSERT_EQ(::lstat(folder.getFullPathName().toRawUTF8(), &after), 0);
        // The same inode and mode mean the entry was neither replaced nor turned into a folder.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // No factory preset is copied into an entry that was already there.
        EXPECT_FALSE(folder.getChildFile("Glue.vqp").exists());
    }
    ::unlink(folder.getFullPathName().toRawUTF8());
}

TEST_F(PresetFileTest, OnlyAnExistingFolderBecomesThePresetFolder)
{
    const auto chosen = home.path().getChildFile("My Presets");
    ASSERT_TRUE(chosen.createDirectory());
    ASSERT_TRUE(home.path().getChildFile("a file").replaceWithText("x"));

    // A path is refused when it is missing, names a plain file, is relative, or is empty.
    const juce::String refused[] = {inHome("missing"), inHome("a file"), "relative/folder", ""};
    for (const auto& path : refused)
    {
        processor.setPresetFolder(path);
        // After a refused path the setting keeps its unexpanded default.
        EXPECT_EQ(processor.getPresetFolder(), "~/.local/share/Vorquell Audio/Orvane3") << path;
    }

    processor.setPresetFolder(chosen.getFullPathName());
    EXPECT_EQ(processor.getPresetFolder(), chosen.getFullPathName());
    // Stored at once: a new instance reads it, and names presets relative to it.
    OrvaneAudioProcessor other;
    EXPECT_EQ(other.getPresetFolder(), chosen.getFullPathName());
    // The name is taken relative to the chosen folder, so the file directly inside it is named
    // "Here".
    ASSERT_TRUE(other.savePresetFile(chosen.getChildFile("Here.vqp").getFullPathName(), false));
    ASSERT_TRUE(other.loadPresetFile(chosen.getChildFile("Here.vqp").getFullPathName()));
    EXPECT_EQ(other.presetCurrent.get(), "Here");
}

TEST_F(PresetFileTest, RefusedFilesChangeNothing)
{
    juce::Random random(31);
    randomise(processor, random);
    // Valid.vqp becomes the current preset; its bytes are reused below for the truncated case.
    ASSERT_TRUE(processor.savePresetFile(inFolder("Valid.vqp"), true));
    processor.undoManager.beginNewTransaction();
    // Adding one modulo 3 always gives a different value in 0..2 (2 becomes 0), so the mark is set
    // and an undo step exists before any load.
    processor.dataProperties.lufsType.set((processor.dataProperties.lufsType.get() + 1) % 3);
    const auto valid = contentOf(folder.getChildFile("Valid.vqp"));

    struct Bad
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    auto otherRoot = processor.getLiveState().createCopy();
    juce::ValueTree renamed("Other");
    // The copy holds valid state under a different root type, "Other".
    renamed.copyPropertiesAndChildrenFrom(otherRoot, nullptr);
    juce::MemoryBlock noise(4096);
    random.fillBitsRandomly(noise.getData(), noise.getSize());
    const Bad bad[] = {{"Empty.vqp", {}},
                       {"Noise.vqp", noise},
                       {"Truncated.vqp", juce::MemoryBlock(valid.getData(), valid.getSize() / 2)},
                       {"Other root.vqp", bytesOf(renamed)}};
    for (const auto& b : bad)
        ASSERT_TRUE(folder.getChildFile(b.name).replaceWithData(b.bytes.getData(), b.bytes.getSize()));
    // This is a directory with a preset's name.
    ASSERT_TRUE(folder.getChildFile("A folder.vqp").createDirectory());

    const auto before = blobOf(processor);
    const auto name = processor.presetCurrent.get();
    const juce::String paths[] = {inFolder("Empty.vqp"),
                                  inFolder("Noise.vqp"),
                                  inFolder("Truncated.vqp"),
                                  inFolder("Other root.vqp"),
                                  inFolder("A folder.vqp"),
                                  inFolder("Missing.vqp"),
                                  "Valid.vqp"};
    for (const auto& path : paths)
    {
        EXPECT_FALSE(processor.loadPresetFile(path)) << path;
        // Every refused load leaves the state, the name, the mark and the undo history as they
        // were.
        EXPECT_EQ(blobOf(processor), before) << path;
        EXPECT_EQ(processor.presetCurrent.get(), name) << path;
        EXPECT_TRUE(processor.modified) << path;
        EXPECT_TRUE(processor.undoManager.canUndo()) << path;
    }
}

TEST_F(PresetFileTest, AFailedSaveSaysWhyAndChangesNothing)
{
    ASSERT_TRUE(home.path().getChildFile("plain file").replaceWithText("x"));
    // The mark is set first so the checks can show that a failed save never clears it.
    processor.dataProperties.lufsType.set(2);
    using Step = vq::file::Result::Step;
    struct Case
    {
        juce::String path;
        Step step;
        const char* reason;
    };
    // The first two cases are caught by the target check; the last two fail when the folder is
    // opened and report the system's error text.
    const Case cases[] = {
        {"Relative.vqp", Step::checkTarget, "is not an absolute path"},
        {folder.getFullPathName(), Step::checkTarget, "is a folder, not a regular file"},
        {inHome("plain file/Below.vqp"), Step::openFolder, "Not a directory"},
        {inHome("missing/Below.vqp"), Step::openFolder, "No such file or directory"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const auto result = processor.savePresetFile(c.path, true);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.step(), c.step);
        EXPECT_EQ(result.reason(), c.reason);
        // The name stays the one a new instance starts with.
        EXPECT_EQ(processor.presetCurrent.get(), "Default Setting");
        EXPECT_TRUE(processor.modified);
    }
    // No failed save wrote a file into the preset folder, and none made the missing folder in the
    // home.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE(home.path().getChildFile("missing").exists());
}
