// The shared settings files at their Linux paths, read back as JUCE's XML properties format.
#include "jp/settings/SettingsClient.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

using vq::jp::SettingsClient;

namespace {

juce::String storedValue(const juce::File& file, const juce::String& key)
{
    const auto xml = juce::parseXML(file);
    if (xml == nullptr || !xml->hasTagName("PROPERTIES"))
        return "<no file>";
    for (auto* value : xml->getChildWithTagNameIterator("VALUE"))
        if (value->getStringAttribute("name") == key)
            return value->getStringAttribute("val");
    return "<no key>";
}

} // namespace

TEST(SettingsClient, FilesAtTheLinuxPathsInJucesXmlFormat)
{
    vq::test::ScopedHome home;
    SettingsClient settings("Vorquell", "orvane", 3);
    EXPECT_EQ(settings.getApplicationName(), "orvane3plugin");

    settings.setValue("preset_folder", "/some/folder", "settings", true);
    settings.setValue("UIWidth", 1200, "settings", false);
    settings.setValue("controls_stretched", true, "settings", false);

    const auto perUser = home.path().getChildFile(".config/Vorquell/orvane3plugin.settings");
    const auto allUsers = home.path().getChildFile(".config/Vorquell/common/orvane3plugin.settings");
    EXPECT_EQ(storedValue(perUser, "preset_folder"), "/some/folder");
    EXPECT_EQ(storedValue(perUser, "UIWidth"), "<no key>");
    EXPECT_EQ(storedValue(allUsers, "UIWidth"), "1200");
    EXPECT_EQ(storedValue(allUsers, "controls_stretched"), "1");

    // containsKey looks only in the all-users file, and keys are case-sensitive.
    EXPECT_TRUE(settings.containsKey("UIWidth", "settings"));
    EXPECT_FALSE(settings.containsKey("uiwidth", "settings"));
    EXPECT_FALSE(settings.containsKey("preset_folder", "settings"));
    settings.setValue("uiwidth", 5, "settings", false);
    EXPECT_EQ(storedValue(allUsers, "UIWidth"), "1200");
    EXPECT_EQ(storedValue(allUsers, "uiwidth"), "5");

    // An empty key is ignored.
    settings.setValue("", 1, "settings", false);
    EXPECT_EQ(juce::parseXML(allUsers)->getNumChildElements(), 3);

    // Another store over the same files reads what was written.
    SettingsClient other("Vorquell", "orvane", 3);
    EXPECT_EQ(other.getPropertiesFile("settings", false).getIntValue("UIWidth"), 1200);
}

TEST(SettingsClient, AnUnchangedValueIsNotWrittenAgain)
{
    vq::test::ScopedHome home;
    SettingsClient settings("Vorquell", "orvane", 3);
    const auto allUsers = home.path().getChildFile(".config/Vorquell/common/orvane3plugin.settings");

    settings.setValue("lastversion", "3.10.3", "settings", false);
    ASSERT_TRUE(allUsers.existsAsFile());
    ASSERT_TRUE(allUsers.deleteFile());

    settings.setValue("lastversion", "3.10.3", "settings", false);
    EXPECT_FALSE(allUsers.existsAsFile()) << "the same text was written again";

    settings.setValue("lastversion", "3.10.4", "settings", false);
    EXPECT_EQ(storedValue(allUsers, "lastversion"), "3.10.4");
}

TEST(SettingsClient, AnInstanceThatChangesNoSettingRewritesNoFile)
{
    // Both files as a user's machine holds them, in a layout of their own that JUCE reads but would never write
    // (a comment, other indentation): a rewrite of either, whatever the values, changes its bytes.
    vq::test::ScopedHome home;
    const auto presetFolder = home.path().getChildFile("presets");
    ASSERT_TRUE(presetFolder.createDirectory());
    const auto perUser = home.path().getChildFile(".config/Vorquell/orvane3plugin.settings");
    const auto allUsers = home.path().getChildFile(".config/Vorquell/common/orvane3plugin.settings");
    const juce::String perUserText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept as written -->\n"
                                     "<PROPERTIES>\n <VALUE name=\"preset_folder\" val=\"" +
                                     presetFolder.getFullPathName() + "\"/>\n</PROPERTIES>\n";
    const juce::String allUsersText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept as written -->\n"
                                      "<PROPERTIES>\n <VALUE name=\"UIWidth\" val=\"1000\"/>\n"
                                      " <VALUE name=\"controls_stretched\" val=\"1\"/>\n"
                                      " <VALUE name=\"lastversion\" val=\"3.10.3\"/>\n</PROPERTIES>\n";
    ASSERT_TRUE(perUser.getParentDirectory().getChildFile("common").createDirectory());
    ASSERT_TRUE(perUser.replaceWithText(perUserText, false, false, "\n"));
    ASSERT_TRUE(allUsers.replaceWithText(allUsersText, false, false, "\n"));

    juce::MemoryBlock state;
    {
        // An instance opens with the stored settings and everything writes back what it read.
        vq::jp::orvane3::OrvaneAudioProcessor processor;
        ASSERT_EQ(processor.getPresetFolder(), presetFolder.getFullPathName());
        ASSERT_TRUE(processor.dataProperties.controlsStretched.get());
        processor.setPresetFolder(presetFolder.getFullPathName());
        processor.dataProperties.controlsStretched.set(true);
        processor.setValue("UIWidth", 1000, "settings", false); // an editor closing at the stored width
        processor.setValue("lastversion", "3.10.3", "settings", false);
        processor.getStateInformation(state);
    }
    {
        // A second instance restores that state (band controls expanded, as stored), then both go.
        vq::jp::orvane3::OrvaneAudioProcessor processor;
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        ASSERT_TRUE(processor.dataProperties.controlsStretched.get());
    }
    EXPECT_EQ(perUser.loadFileAsString(), perUserText) << "the per-user file was rewritten";
    EXPECT_EQ(allUsers.loadFileAsString(), allUsersText) << "the all-users file was rewritten";
}

TEST(SettingsClient, DefaultsWithoutFiles)
{
    vq::test::ScopedHome home;
    vq::jp::orvane3::OrvaneAudioProcessor processor;
    EXPECT_EQ(processor.getPresetFolder(), "~/.local/share/Vorquell Audio/Orvane3");
    EXPECT_EQ(juce::File(processor.getPresetFolder()).getFullPathName(),
              home.path().getFullPathName() + "/.local/share/Vorquell Audio/Orvane3");
    EXPECT_EQ(processor.getPropertiesFile("settings", false).getValue("lastupdatecheck", "2000-01-01 00:00:00"),
              "2000-01-01 00:00:00");
    // A fresh instance writes no settings file.
    EXPECT_FALSE(home.path().getChildFile(".config").exists());
}
