// Each settings file is written whole or not at all: with the disk full at every offset of the new file, or the
// new file failing to be created, flushed, closed or renamed, the file that was there stays byte for byte, nothing
// is left beside it, the change stays in memory and is saved once the disk allows; a save that fails writes one
// line to the error log (once while the same failure repeats).
#include "jp/settings/SettingsClient.h"
#include "jp/settings/SettingsFile.h"
#include "jp/settings/SettingsXml.h"
#include "support/IoFaults.h"
#include "support/plugin/FolderContents.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

using vq::file::Result;
using vq::jp::SettingsClient;
using vq::jp::SettingsFile;
using vq::jp::SettingsXml;
using namespace vq::test;

namespace {

/** A store with the keys the plug-in keeps in each file, as a user's machine holds them. */
void fillAsInUse(SettingsClient& settings)
{
    settings.setValue("preset_folder", "/home/someone/Presets/Orvane3", "settings", true);
    settings.setValue("UIWidth", 1000, "settings", false);
    settings.setValue("controls_stretched", true, "settings", false);
    settings.setValue("lastupdatecheck", "2024-05-01 12:00:00", "settings", false);
    settings.setValue("lastversion", "3.10.3", "settings", false);
    settings.setValue("releasenotes", juce::Base64::toBase64("Fixes.<br>More fixes."), "settings", false);
}

} // namespace

TEST(SettingsWriteFaults, AFullDiskAtEveryOffsetLeavesEachFileAsItWas)
{
    for (const bool perUser : {true, false})
    {
        SCOPED_TRACE(perUser ? "the per-user file" : "the all-users file");
        const ScopedHome home;
        SettingsClient settings("Vorquell", "orvane", 3);
        fillAsInUse(settings);
        auto& file = settings.getPropertiesFile("settings", perUser);
        const auto target = file.getFile();
        const auto before = contentOf(target);
        const auto under = realPathOf(target.getParentDirectory());
        const auto key = perUser ? "preset_folder" : "lastversion";

        auto expected = file.getAllProperties();
        expected.set(key, "changed");
        const auto next = SettingsXml::write(expected);
        {
            const ScopedIoFault fault({IoCall::write, ENOSPC, 0, under});
            settings.setValue(key, "changed", "settings", perUser);
        }
        int wrong = 0;
        for (std::size_t offset = 0; offset < next.getNumBytesAsUTF8() && wrong == 0; ++offset)
        {
            Result result;
            {
                const ScopedIoFault fault({IoCall::write, ENOSPC, offset, under});
                result = file.save();
            }
            if (result || result.step() != Result::Step::write || result.error() != ENOSPC ||
                contentOf(target) != before ||
                target.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles) != 1 ||
                file.getValue(key) != "changed")
            {
                ++wrong;
                ADD_FAILURE() << "the disk full after " << offset << " bytes: " << result.message();
            }
        }
        ASSERT_TRUE(file.save());
        EXPECT_EQ(contentOf(target).toString(), next);
        EXPECT_EQ(SettingsFile(target).getValue(key), "changed");
    }
}

TEST(SettingsWriteFaults, AFailureAtAnyOtherStepLeavesTheFileAndSaysWhich)
{
    const ScopedHome home;
    auto settings = std::make_unique<SettingsClient>("Vorquell", "orvane", 3);
    fillAsInUse(*settings);
    auto& file = settings->getPropertiesFile("settings", false);
    const auto before = contentOf(file.getFile());
    const auto under = realPathOf(file.getFile().getParentDirectory());
    using Step = Result::Step;
    struct Case
    {
        const char* what;
        IoFault fault;
        Step step;
        int error;
    };
    const Case cases[] = {
        {"no room for a new file", {IoCall::createFile, ENOSPC, 0, under}, Step::createTemporary, ENOSPC},
        {"a folder the user may not write", {IoCall::createFile, EACCES, 0, under}, Step::createTemporary, EACCES},
        {"a drive that fails the flush", {IoCall::fsync, EIO, 0, under}, Step::syncFile, EIO},
        {"a network file system that fails the close", {IoCall::close, EIO, 0, under}, Step::close, EIO},
        {"a rename that fails", {IoCall::rename, EIO, 0, under}, Step::rename, EIO},
    };
    int width = 1001;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Result result;
        {
            const ScopedIoFault fault(c.fault);
            settings->setValue("UIWidth", ++width, "settings", false);
            result = file.save();
        }
        EXPECT_FALSE(result);
        EXPECT_EQ(result.step(), c.step) << result.message();
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(contentOf(file.getFile()), before);
        EXPECT_EQ(file.getFile().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);
        EXPECT_EQ(file.getIntValue("UIWidth"), width);
    }
    // The instance's last change is saved when it closes.
    const auto path = file.getFile();
    settings.reset();
    EXPECT_EQ(SettingsFile(path).getIntValue("UIWidth"), width);
}

// The error log opens once per process, in the HOME of its first report: the case runs in a child of its own.
TEST(SettingsWriteFaults, AFailedSaveWritesOneLineToTheErrorLog)
{
    EXPECT_EXIT(
        {
            const ScopedHome home;
            SettingsClient settings("Vorquell", "orvane", 3);
            settings.setValue("UIWidth", 900, "settings", false);
            auto& file = settings.getPropertiesFile("settings", false);
            const auto under = realPathOf(file.getFile().getParentDirectory());
            {
                const ScopedIoFault fault({IoCall::write, ENOSPC, 0, under});
                settings.setValue("UIWidth", 1000, "settings", false);
                settings.setValue("UIWidth", 1100, "settings", false);
                file.save();
            }
            const bool savedLater = file.save().ok();
            {
                const ScopedIoFault fault({IoCall::write, ENOSPC, 0, under});
                settings.setValue("UIWidth", 1200, "settings", false);
            }
            std::ifstream log(home.path().getChildFile("vorquell.error.log").getFullPathName().toStdString());
            std::stringstream text;
            text << log.rdbuf();
            // The same failure repeated is one line; after a save that worked, a new failure is another.
            const std::regex line("Settings file " + file.getFile().getFullPathName().toStdString() +
                                  " not saved: could not write " + under +
                                  "/\\.vq-[0-9a-f]{16}\\.tmp: No space left on device\\.\n");
            const auto lines = text.str();
            const bool logged = std::regex_match(lines.substr(0, lines.size() / 2), line) &&
                                std::regex_match(lines.substr(lines.size() / 2), line);
            std::exit(savedLater && logged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "not saved: could not write .*: No space left on device\\.");
}
