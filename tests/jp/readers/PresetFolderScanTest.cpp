// One bounded look at a preset folder tree, whatever the disk holds: no link back up the tree followed, each real
// folder listed a few times at most however many links lead to it (links fanning out to the same folders level
// after level), at most PresetFolderScan::maxDepth levels and maxEntries entries, only regular files (and links
// to them) as presets; a scan cut short says so.
#include "jp/readers/PresetFolderScan.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

using vq::jp::PresetFolderScan;

namespace {

class PresetFolderScanTest : public ::testing::Test
{
protected:
    void addPreset(const juce::File& folder, const juce::String& name)
    {
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(folder.getChildFile(name).replaceWithText("p"));
    }

    static void link(const juce::File& target, const juce::File& at)
    {
        ASSERT_TRUE(target.createSymbolicLink(at, true));
    }

    static PresetFolderScan scan(const juce::File& folder) { return PresetFolderScan(folder, ".vqp"); }

    vq::test::ScopedHome home;
    juce::File root{home.path().getChildFile("Presets")};
};

} // namespace

TEST_F(PresetFolderScanTest, SubFoldersFirstThenFilesSortedIgnoringCaseOnlyRegularPresetFiles)
{
    addPreset(root.getChildFile("b"), "b1.vqp");
    addPreset(root.getChildFile("A"), "a2.vqp");
    addPreset(root.getChildFile("A"), "a1.VQP");
    addPreset(root, "z.vqp");
    addPreset(root, "Y.vqp");
    addPreset(root, "notes.txt");
    ASSERT_EQ(::mkfifo(root.getChildFile("fifo.vqp").getFullPathName().toRawUTF8(), 0644), 0);
    link(root.getChildFile("gone.vqp"), root.getChildFile("dangling.vqp"));
    link(root.getChildFile("z.vqp"), root.getChildFile("linked.vqp"));

    const auto result = scan(root);
    EXPECT_TRUE(result.isComplete());
    juce::StringArray listed;
    for (const auto& file : result.presetsInMenuOrder())
        listed.add(file.getRelativePathFrom(root));
    EXPECT_EQ(listed.joinIntoString(" "), "A/a1.VQP A/a2.vqp b/b1.vqp linked.vqp Y.vqp z.vqp");
}

TEST_F(PresetFolderScanTest, LinksNeverLoopAndLinksFanningOutListEachFolderAFewTimesAtMost)
{
    // A link back to the root is left out; a second link to a folder lists it once more.
    addPreset(root.getChildFile("Bass"), "Deep.vqp");
    link(root, root.getChildFile("Bass/up"));
    link(root.getChildFile("Bass"), root.getChildFile("Second link to bass"));
    const auto looped = scan(root);
    EXPECT_TRUE(looped.isComplete());
    juce::StringArray listed;
    for (const auto& file : looped.presetsInMenuOrder())
        listed.add(file.getRelativePathFrom(root));
    EXPECT_EQ(listed.joinIntoString(" "), "Bass/Deep.vqp Second link to bass/Deep.vqp");

    // Level after level, two links to the next level: 2^k paths to level k, which is listed at most
    // maxListingsPerFolder times.
    const auto fan = home.path().getChildFile("Fan");
    constexpr int levels = 16;
    for (int level = 0; level < levels; ++level)
        addPreset(fan.getChildFile("level" + juce::String(level)), "p.vqp");
    for (int level = 0; level + 1 < levels; ++level)
    {
        const auto here = fan.getChildFile("level" + juce::String(level));
        const auto next = fan.getChildFile("level" + juce::String(level + 1));
        link(next, here.getChildFile("left"));
        link(next, here.getChildFile("right"));
    }
    int expected = 0;
    for (int level = 0; level < levels; ++level)
        expected += std::min(1 << level, PresetFolderScan::maxListingsPerFolder);
    const auto fanned = scan(fan.getChildFile("level0"));
    EXPECT_FALSE(fanned.isComplete());
    EXPECT_EQ(fanned.presetsInMenuOrder().size(), expected);
}

TEST_F(PresetFolderScanTest, DepthAndEntriesAreBoundedAndACutShortScanSaysSo)
{
    // Folders nested deeper than the limit, a preset in each: the levels within it are listed.
    auto folder = root;
    for (int level = 0; level <= PresetFolderScan::maxDepth + 20; ++level)
    {
        addPreset(folder, "level.vqp");
        folder = folder.getChildFile("sub");
    }
    const auto deep = scan(root);
    EXPECT_FALSE(deep.isComplete());
    EXPECT_EQ(deep.presetsInMenuOrder().size(), PresetFolderScan::maxDepth + 1);

    // Exactly as many entries as the limit, then one more.
    const auto wide = home.path().getChildFile("Wide");
    ASSERT_TRUE(wide.createDirectory());
    for (int i = 0; i < PresetFolderScan::maxEntries; ++i)
        ASSERT_TRUE(wide.getChildFile("p" + juce::String(i) + ".vqp").create().wasOk());
    const auto full = scan(wide);
    EXPECT_TRUE(full.isComplete());
    EXPECT_EQ(full.presetsInMenuOrder().size(), PresetFolderScan::maxEntries);
    ASSERT_TRUE(wide.getChildFile("one more.vqp").create().wasOk());
    const auto beyond = scan(wide);
    EXPECT_FALSE(beyond.isComplete());
    EXPECT_EQ(beyond.presetsInMenuOrder().size(), PresetFolderScan::maxEntries);
}

TEST_F(PresetFolderScanTest, OnceTheEntriesAreUsedUpNoFolderIsListedEmpty)
{
    // A folder of presets beside enough files to use up the entries, exactly or with one to spare: listed, it
    // would be an empty sub-menu for a folder that holds presets. It is left out, and the scan says so.
    for (const int files : {PresetFolderScan::maxEntries - 1, PresetFolderScan::maxEntries})
    {
        SCOPED_TRACE(files);
        const auto folder = home.path().getChildFile("Full" + juce::String(files));
        addPreset(folder.getChildFile("Folder"), "inside.vqp");
        for (int i = 0; i < files; ++i)
            ASSERT_TRUE(folder.getChildFile("p" + juce::String(i) + ".vqp").create().wasOk());
        const auto result = scan(folder);
        EXPECT_FALSE(result.isComplete());
        for (const auto& sub : result.getRoot().subFolders)
            EXPECT_FALSE(sub.presets.isEmpty()) << sub.path.getFullPathName();
    }
}

TEST_F(PresetFolderScanTest, NoFolderGivesAnEmptyCompleteScan)
{
    addPreset(home.path(), "file.vqp");
    for (const auto& path : {root, home.path().getChildFile("file.vqp")})
    {
        const auto result = scan(path);
        EXPECT_TRUE(result.isComplete());
        EXPECT_TRUE(result.presetsInMenuOrder().isEmpty());
        EXPECT_TRUE(result.getRoot().subFolders.empty());
    }
}
