// The shared settings files at their Linux paths, read back as JUCE's XML properties format.
#include "jp/SettingsClient.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "ScopedHome.h"

#include <gtest/gtest.h>

using vq::jp::SettingsClient;

namespace {

// Reads one key straight from a settings file through JUCE's XML parser, without going through
// SettingsClient. It returns "<no file>" when the file is missing or not a PROPERTIES document,
// and "<no key>" when no VALUE element has that name, so each outcome stays distinct from any
// stored value.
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
    // The file name joins the product name, its version and "plugin": "orvane" and 3 give
    // "orvane3plugin".
    SettingsClient settings("Vorquell", "orvane", 3);
    EXPECT_EQ(settings.getApplicationName(), "orvane3plugin");

    // The last argument picks the file: true writes the per-user file and false the all-users one
    // under common, as the reads below show.
    settings.setValue("preset_folder", "/some/folder", "settings", true);
    settings.setValue("UIWidth", 1200, "settings", false);
    settings.setValue("controls_stretched", true, "settings", false);

    const auto perUser = home.path().getChildFile(".config/Vorquell/orvane3plugin.settings");
    const auto allUsers = home.path().getChildFile(".config/Vorquell/common/orvane3plugin.settings");
    EXPECT_EQ(storedValue(perUser, "preset_folder"), "/some/folder");
    EXPECT_EQ(storedValue(perUser, "UIWidth"), "<no key>");
    EXPECT_EQ(storedValue(allUsers, "UIWidth"), "1200");
    // A bool true is stored as the text "1".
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
    // Three children remain, UIWidth, controls_stretched and uiwidth, so the empty key added none.
    EXPECT_EQ(juce::parseXML(allUsers)->getNumChildElements(), 3);

    // Another store over the same files reads what was written.
    SettingsClient other("Vorquell", "orvane", 3);
    // A second client over the same home reads the all-users file written by the first.
    EXPECT_EQ(other.getPropertiesFile("settings", false).getIntValue("UIWidth"), 1200);
}

TEST(SettingsClient, AnUnchangedValueIsNotWrittenAgain)
{
    vq::test::ScopedHome home;
    SettingsClient settings("Vorquell", "orvane", 3);
    const auto allUsers = home.path().getChildFile(".config/Vorquell/common/orvane3plugin.settings");

    settings.setValue("lastversion", "3.10.3", "settings", false);
    ASSERT_TRUE(allUsers.existsAsFile());
    // Removing the file makes a repeated write visible, because writing the same text again would
    // bring the file back.
    ASSERT_TRUE(allUsers.deleteFile());

    settings.setValue("lastversion", "3.10.3", "settings", false);
    EXPECT_FALSE(allUsers.existsAsFile()) << "the same text was written again";

    settings.setValue("lastversion", "3.10.4", "settings", false);
    EXPECT_EQ(storedValue(allUsers, "lastversion"), "3.10.4");
}

TEST(SettingsClient, DefaultsWithoutFiles)
{
    vq::test::ScopedHome home;
    vq::jp::orvane3::OrvaneAudioProcessor processor;
    // The default folder keeps its "~" and expands against the scoped home only once it is turned
    // into a File.
    EXPECT_EQ(processor.getPresetFolder(), "~/.local/share/Vorquell Audio/Orvane3");
    EXPECT_EQ(juce::File(processor.getPresetFolder()).getFullPathName(),
              home.path().getFullPathName() + "/.local/share/Vorquell Audio/Orvane3");
    EXPECT_EQ(processor.getPropertiesFile("settings", false).getValue("lastupdatecheck", "2000-01-01 00:00:00"),
              "2000-01-01 00:00:00");
    // A fresh instance writes no settings file.
    EXPECT_FALSE(home.path().getChildFile(".config").exists());
}
