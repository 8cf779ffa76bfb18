// Setting a damaged settings file aside: it keeps its bytes under "<name>.damaged-<n>", n after the highest in use,
// never replacing a file kept before nor one another instance puts there at the last moment, the names never run
// out, and the error log (and the standard error stream) say where it went, or why it stayed. Each case runs in a
// child process with a HOME of its own, since the error log is opened once per process.
#include "jp/settings/DamagedSettingsFile.h"
#include "support/IoFaults.h"
#include "support/plugin/NameRival.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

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

TEST(DamagedSettingsFile, AFileThatCannotBeMovedStaysAndTheLogSaysWhy)
{
    // The rename refused (a folder the user may not change; root, which runs these tests, cannot be refused).
    const vq::test::ScopedHome home;
    const auto file = home.path().getChildFile("Program.settings");
    ASSERT_TRUE(file.replaceWithText("<damaged"));
    const auto folder = home.path().getFullPathName().toStdString();
    EXPECT_EXIT(
        {
            const vq::test::ScopedIoFault fault({vq::test::IoCall::renameNoReplace, EACCES, 0, folder});
            std::exit(setAsideDamagedSettingsFile(file, "a reason") == juce::File() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "Program\\.settings could not be read \\(a reason\\) nor renamed \\(could not rename a file to "
        ".*Program\\.settings\\.damaged-1: Permission denied\\): it is left as it is; the defaults are used\\.");
    EXPECT_EQ(file.loadFileAsString(), "<damaged");
    EXPECT_EQ(home.path().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "Program*"), 1);
}

TEST(DamagedSettingsFile, TheNamesNeverRunOut)
{
    // A thousand copies kept before: the new one goes after the highest, and the oldest makes room for it.
    const vq::test::ScopedHome home;
    const auto file = home.path().getChildFile("Program.settings");
    ASSERT_TRUE(file.replaceWithText("<damaged"));
    for (int n = 1; n <= 1000; ++n)
        ASSERT_TRUE(file.getSiblingFile("Program.settings.damaged-" + juce::String(n)).create());
    EXPECT_EXIT(
        std::exit(setAsideDamagedSettingsFile(file, "a reason") == file.getSiblingFile("Program.settings.damaged-1001")
                      ? 0
                      : 1),
        ::testing::ExitedWithCode(0), "kept as .*Program\\.settings\\.damaged-1001; the defaults are used");
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(file.getSiblingFile("Program.settings.damaged-1001").loadFileAsString(), "<damaged");
    EXPECT_FALSE(file.getSiblingFile("Program.settings.damaged-1").exists());
    EXPECT_EQ(home.path().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "Program.settings.damaged-*"),
              1000);
}

// Another instance takes the chosen name between the look at the folder and the rename: its copy stays, and this
// one goes to the next name. A rename that replaced would lose the other copy.
TEST(DamagedSettingsFile, ANameTakenAtTheLastMomentIsNeverReplaced)
{
    for (const bool withoutNoReplaceFlag : {false, true})
    {
        SCOPED_TRACE(withoutNoReplaceFlag ? "a file system without RENAME_NOREPLACE" : "with RENAME_NOREPLACE");
        const vq::test::ScopedHome home;
        const auto file = home.path().getChildFile("Program.settings");
        ASSERT_TRUE(file.replaceWithText("<damaged"));
        const auto taken = file.getSiblingFile("Program.settings.damaged-1");
        const auto folder = home.path().getFullPathName().toStdString();
        EXPECT_EXIT(
            {
                const vq::test::ScopedNameRival rival(taken.getFullPathName().toStdString(),
                                                      vq::test::RivalEntry::file);
                std::unique_ptr<vq::test::ScopedIoFault> noFlag;
                if (withoutNoReplaceFlag)
                    noFlag = std::make_unique<vq::test::ScopedIoFault>(
                        vq::test::IoFault{vq::test::IoCall::renameNoReplace, EINVAL, 0, folder});
                const auto kept = setAsideDamagedSettingsFile(file, "a reason");
                std::exit(vq::test::nameRivalStruck() && kept == file.getSiblingFile("Program.settings.damaged-2") ? 0
                                                                                                                   : 1);
            },
            ::testing::ExitedWithCode(0), "kept as .*Program\\.settings\\.damaged-2;");
        EXPECT_EQ(taken.loadFileAsString(), vq::test::rivalFileText);
        EXPECT_EQ(file.getSiblingFile("Program.settings.damaged-2").loadFileAsString(), "<damaged");
        EXPECT_FALSE(file.exists());
    }
}
