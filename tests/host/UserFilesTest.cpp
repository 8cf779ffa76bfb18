// The user's own files as the built VST3 and LV2 meet them in a host: on first use a missing preset folder is
// made holding the presets the bundle ships (an existing one, even empty, is left alone), and damaged settings
// files (nested too deep for JUCE's reader, a FIFO that would block whoever opens it) neither crash nor block a new
// instance: they are kept aside under a new name.
#include "LoadedPlugin.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using vq::test::Format;

namespace {

/** The files below a folder, relative to it, sorted. */
juce::StringArray filesIn(const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, true, "*"))
        paths.add(file.getRelativePathFrom(folder));
    paths.sort(false);
    return paths;
}

/** The factory presets a format's bundle carries. */
juce::File shippedPresets(Format format)
{
    return format == Format::vst3 ? juce::File(ORVANE3_VST3_BUNDLE).getChildFile("Contents/Resources/Factory Presets")
                                  : juce::File(ORVANE3_LV2_FOLDER).getChildFile("Orvane3.lv2/Factory Presets");
}

juce::File presetFolderIn(const juce::File& home)
{
    return home.getChildFile(".local/share/Vorquell Audio/Orvane3");
}

bool sameBytes(const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    return a.loadFileAsData(x) && b.loadFileAsData(y) && x == y;
}

} // namespace

TEST(UserFiles, FirstUseFillsAMissingPresetFolderWithTheShippedPresetsAndLeavesAnExistingOneAlone)
{
    for (const auto format : {Format::lv2, Format::vst3})
    {
        SCOPED_TRACE(vq::test::toString(format));
        const auto shipped = shippedPresets(format);
        ASSERT_GT(filesIn(shipped).size(), 4);
        {
            const vq::test::ScopedHome home;
            ASSERT_NE(vq::test::loadPlugin(format), nullptr);
            const auto folder = presetFolderIn(home.path());
            EXPECT_EQ(filesIn(folder), filesIn(shipped));
            for (const auto& path : filesIn(shipped))
                EXPECT_TRUE(sameBytes(folder.getChildFile(path), shipped.getChildFile(path))) << path;
            // Nothing else is left beside it (the hidden folder it was filled in went with the rename).
            EXPECT_EQ(folder.getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false, "*"),
                      juce::Array<juce::File>{folder});
        }
        {
            const vq::test::ScopedHome home;
            const auto folder = presetFolderIn(home.path());
            ASSERT_TRUE(folder.createDirectory());
            ASSERT_NE(vq::test::loadPlugin(format), nullptr);
            EXPECT_TRUE(filesIn(folder).isEmpty()) << "an existing folder is never touched";
        }
    }
}

TEST(UserFiles, DamagedSettingsFilesNeitherCrashNorBlockANewInstance)
{
    for (const auto format : {Format::vst3, Format::lv2})
    {
        SCOPED_TRACE(vq::test::toString(format));
        const vq::test::ScopedHome home;
        const auto folder = home.path().getChildFile(".config/Vorquell");
        ASSERT_TRUE(folder.getChildFile("common").createDirectory());
        const auto allUsers = folder.getChildFile("common/orvane3plugin.settings");
        const auto perUser = folder.getChildFile("orvane3plugin.settings");
        const auto nested = "<PROPERTIES><VALUE name=\"UIWidth\">" + juce::String::repeatedString("<a>", 200000) +
                            "</VALUE></PROPERTIES>";
        ASSERT_TRUE(allUsers.replaceWithText(nested));
        ASSERT_EQ(::mkfifo(perUser.getFullPathName().toRawUTF8(), 0644), 0);

        const auto instance = vq::test::loadPlugin(format);
        ASSERT_NE(instance, nullptr);
        vq::test::runOneBlock(*instance);
        EXPECT_EQ(juce::File(allUsers.getFullPathName() + ".damaged-1").loadFileAsString(), nested);
        struct stat info
        {};
        ASSERT_EQ(::lstat((perUser.getFullPathName() + ".damaged-1").toRawUTF8(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
}
