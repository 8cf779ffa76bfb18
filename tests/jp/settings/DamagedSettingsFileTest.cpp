// Setting a damaged settings file aside: it keeps its bytes under the first free "<name>.damaged-<n>", never
// replacing a file kept before, and the error log (and the standard error stream) say where it went. Each case
// runs in a child process with a HOME of its own, since the error log is opened once per process.
#include "jp/settings/DamagedSettingsFile.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using vq::jp::setAsideDamagedSettingsFile;

namespace {

juce::String logIn(const juce::File& home)
{
    return home.getChildFile("vorquell.error.log").loadFileAsString();
}

} // namespace

TEST(DamagedSettingsFile, IsKeptUnderTheFirstFreeNameAndTheLogSaysWhere)
{
    const vq::test::ScopedHome home;
    const auto file = home.path().getChildFile("Program.settings");
    ASSERT_TRUE(file.replaceWithText("<damaged"));
    // Copies kept at earlier starts stay as they are.
    for (const int n : {1, 2})
        ASSERT_TRUE(
            file.getSiblingFile("Program.settings.damaged-" + juce::String(n)).replaceWithText(juce::String(n)));
    const auto expected = file.getSiblingFile("Program.settings.damaged-3");
    const auto line = "Settings file " + file.getFullPathName() + " could not be read (a reason): kept as " +
                      expected.getFullPathName() + "; the defaults are used.";

    EXPECT_EXIT(
        {
            const auto kept = setAsideDamagedSettingsFile(file, "a reason");
            std::exit(kept == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        juce::String(line).replace(".", "\\.").replace("(", "\\(").replace(")", "\\)").toStdString());
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(expected.loadFileAsString(), "<damaged");
    EXPECT_EQ(file.getSiblingFile("Program.settings.damaged-1").loadFileAsString(), "1");
    EXPECT_EQ(file.getSiblingFile("Program.settings.damaged-2").loadFileAsString(), "2");
    EXPECT_EQ(logIn(home.path()), line + "\n");
}

TEST(DamagedSettingsFile, AFifoOrAFolderIsMovedAsItIs)
{
    const vq::test::ScopedHome home;
    const auto fifo = home.path().getChildFile("fifo.settings");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = home.path().getChildFile("folder.settings");
    ASSERT_TRUE(folder.getChildFile("inside").create());
    EXPECT_EXIT(
        {
            const bool moved = setAsideDamagedSettingsFile(fifo, "not a regular file").exists() &&
                               setAsideDamagedSettingsFile(folder, "not a regular file").exists();
            std::exit(moved ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    struct stat info
    {};
    EXPECT_EQ(::lstat(fifo.getSiblingFile("fifo.settings.damaged-1").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(folder.getSiblingFile("folder.settings.damaged-1").getChildFile("inside").existsAsFile());
    EXPECT_FALSE(fifo.exists() || folder.exists());
}

TEST(DamagedSettingsFile, AFileThatCannotBeMovedStaysAndTheLogSaysSo)
{
    // Every name taken by copies kept before.
    const vq::test::ScopedHome home;
    const auto file = home.path().getChildFile("Program.settings");
    ASSERT_TRUE(file.replaceWithText("<damaged"));
    for (int n = 1; n <= 1000; ++n)
        ASSERT_TRUE(file.getSiblingFile("Program.settings.damaged-" + juce::String(n)).create());
    EXPECT_EXIT(std::exit(setAsideDamagedSettingsFile(file, "a reason") == juce::File() ? 0 : 1),
                ::testing::ExitedWithCode(0),
                "Program\\.settings could not be read \\(a reason\\) nor renamed: it is left as it is; the "
                "defaults are used\\.");
    EXPECT_EQ(file.loadFileAsString(), "<damaged");
    EXPECT_EQ(file.getSiblingFile("Program.settings.damaged-1000").getSize(), 0);
}
