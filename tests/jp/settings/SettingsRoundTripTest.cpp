// What the settings writer stores reads back: every key the plug-in uses, given hostile values (lone surrogates,
// code points beyond U+10FFFF, control characters, bytes of a file name in another encoding, a value too long), is
// either stored so that a fresh store on the same file (and JUCE's own reader) gives it back byte for byte, or
// refused as it is set, the previous value kept and the file left readable. The same through the plug-in's own
// writers: an update reply's version and a preset folder whose name is not UTF-8.
#include "jp/readers/RegularFile.h"
#include "jp/settings/SettingsClient.h"
#include "jp/settings/SettingsFile.h"
#include "jp/settings/SettingsXml.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/JuceSettingsRead.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

using vq::jp::SettingsClient;
using vq::test::juceRead;
using vq::jp::SettingsFile;
using vq::jp::SettingsXml;

namespace {

/**
 * A juce::String holding exactly these bytes, as JUCE makes one of a file name or a reply it did not check. Only
 * for bytes JUCE decodes into characters that take as many bytes again: JUCE sizes the copy by the characters.
 */
juce::String rawText(const std::string& bytes)
{
    return juce::String(juce::CharPointer_UTF8(bytes.c_str()));
}

std::string bytesOf(const juce::String& text)
{
    return std::string(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String withCharacter(juce::juce_wchar c)
{
    return "a" + juce::String::charToString(c) + "b";
}

/** Every file in the folder whose name holds ".damaged-". */
int damagedCopies(const juce::File& folder)
{
    return folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*.damaged-*");
}

struct Value
{
    const char* what;
    juce::String text;
    bool stored;
};

std::vector<Value> hostileValues()
{
    std::vector<Value> values = {
        {"a lone high surrogate", withCharacter(0xd800), false},
        {"a lone low surrogate", withCharacter(0xdfff), false},
        {"the code point after U+10FFFF", withCharacter(0x110000), false},
        {"a Latin-1 byte (a file name in another encoding)", rawText("Pr\xe9sets"), false},
        {"four bytes beyond U+10FFFF", rawText("a\xf4\x90\x80\x80z"), false},
        {"a value longer than a file holds", juce::String::repeatedString("x", SettingsFile::maxValueBytes), false},
        {"the last code point", withCharacter(0x10ffff), true},
        {"the last code point before the surrogates", withCharacter(0xd7ff), true},
        {"the first after them", withCharacter(0xe000), true},
        {"non-characters", withCharacter(0xfffe) + withCharacter(0xffff), true},
        {"a byte-order mark", withCharacter(0xfeff), true},
        {"line ends of every kind", "a\nb\rc\r\nd" + withCharacter(0x2028) + withCharacter(0x85), true},
        {"markup", "<VALUE name=\"x\" val='&amp;'/>]]>&#0;&#xD800;", true},
        {"white space at both ends", " \t value \t ", true},
        {"an emoji and CJK", withCharacter(0x1f600) + withCharacter(0x4e2d), true},
        {"the empty text", "", true},
        {"a long value", juce::String::repeatedString("y", 4000), true},
    };
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        values.push_back({"a control character", withCharacter(c), true});
    values.push_back({"DEL", withCharacter(0x7f), true});
    return values;
}

const char* const keysInUse[] = {"preset_folder",   "UIWidth",     "controls_stretched",
                                 "lastupdatecheck", "lastversion", "releasenotes"};

} // namespace

TEST(SettingsRoundTrip, EveryKeyTakesBackWhatWasStoredOrKeepsItsPreviousValue)
{
    const vq::test::ScopedHome home;
    const auto values = hostileValues();
    for (const bool perUser : {true, false})
        for (const auto* key : keysInUse)
            for (const auto& value : values)
            {
                SCOPED_TRACE(testing::Message() << key << (perUser ? " per user, " : " all users, ") << value.what);
                juce::File file;
                {
                    SettingsClient settings("Vorquell", "orvane", 3);
                    file = settings.getPropertiesFile("settings", perUser).getFile();
                    settings.setValue(key, "previous", "settings", perUser);
                    settings.setValue(key, value.text, "settings", perUser);
                    const auto inMemory = settings.getPropertiesFile("settings", perUser).getValue(key);
                    EXPECT_EQ(bytesOf(inMemory), bytesOf(value.stored ? value.text : juce::String("previous")));
                }
                SettingsFile fresh(file);
                EXPECT_EQ(bytesOf(fresh.getValue(key)), bytesOf(value.stored ? value.text : juce::String("previous")));
                EXPECT_EQ(bytesOf(juceRead(file)[key]), bytesOf(fresh.getValue(key))) << "JUCE reads the same";
                EXPECT_EQ(damagedCopies(file.getParentDirectory()), 0);
            }
}

TEST(SettingsRoundTrip, HostileKeysAreRefusedAndGoodOnesStored)
{
    const vq::test::ScopedHome home;
    const Value keys[] = {
        {"a lone surrogate", withCharacter(0xdc00), false},
        {"beyond U+10FFFF", withCharacter(0x10ffff + 1), false},
        {"a Latin-1 byte", rawText("cl\xe9"), false},
        {"a control character", withCharacter(0x1), true},
        {"markup", "<a b=\"&\">", true},
        {"spaces", "  ", true},
    };
    for (const auto& key : keys)
    {
        SCOPED_TRACE(key.what);
        juce::File file;
        {
            SettingsClient settings("Vorquell", "orvane", 3);
            file = settings.getPropertiesFile("settings", false).getFile();
            settings.setValue("UIWidth", 900, "settings", false);
            settings.setValue(key.text, "value", "settings", false);
        }
        SettingsFile fresh(file);
        EXPECT_EQ(fresh.getAllProperties().getAllKeys().contains(key.text), key.stored);
        EXPECT_EQ(fresh.getValue("UIWidth"), "900");
        EXPECT_EQ(damagedCopies(file.getParentDirectory()), 0);
        ASSERT_TRUE(file.deleteFile());
    }
}

// The reply's reader refuses text that is not valid Unicode, so such a reply names no version ("" is stored); the
// writer would refuse the version if it came through. Either way what the running instance holds is what the next
// one reads, and no cycle sets the file aside.
TEST(SettingsRoundTrip, AnUpdateReplyNamingAVersionTheFileCannotHoldStoresNoneOfIt)
{
    const vq::test::ScopedHome home;
    vq::jp::orvane3::OrvaneAudioProcessor processor;
    const auto reply = [&](const juce::String& version) {
        processor.applyAnswer({true, 200, "{\"orvane3plugin\": {\"linux\": \"" + version + "\"}}"});
    };
    const auto file = processor.getPropertiesFile("settings", false).getFile();
    // A JSON escape of a lone surrogate, and raw bytes beyond U+10FFFF (JUCE's JSON parser keeps both).
    for (const auto& version : {juce::String("3.\\ud800"), rawText("3.\xf4\x90\x80\x80")})
        for (int cycle = 0; cycle < 3; ++cycle)
        {
            reply("3.11.0");
            reply(version);
            const auto live = processor.getPropertiesFile("settings", false).getValue("lastversion");
            EXPECT_TRUE(live == "" || live == "3.11.0") << bytesOf(live);
            SettingsFile fresh(file);
            EXPECT_EQ(bytesOf(fresh.getValue("lastversion")), bytesOf(live));
            EXPECT_NE(fresh.getValue("lastupdatecheck"), "") << "the rest of the answer is stored";
            EXPECT_EQ(damagedCopies(file.getParentDirectory()), 0) << "cycle " << cycle;
        }
}

TEST(SettingsRoundTrip, APresetFolderWhoseNameIsNotUtf8IsRefusedAndNoOtherFolderIsMade)
{
    const vq::test::ScopedHome home;
    const auto raw = home.path().getFullPathName().toStdString() + "/Pr\xe9sets";
    ASSERT_EQ(::mkdir(raw.c_str(), 0755), 0);
    const auto path = rawText(raw);
    ASSERT_TRUE(juce::File(path).isDirectory()) << "JUCE names the folder by its bytes";
    const auto good = home.path().getChildFile("Good");
    ASSERT_TRUE(good.createDirectory());
    {
        vq::jp::orvane3::OrvaneAudioProcessor processor;
        processor.setPresetFolder(good.getFullPathName());
        processor.setPresetFolder(path);
        EXPECT_EQ(processor.getPresetFolder(), good.getFullPathName());
    }
    vq::jp::orvane3::OrvaneAudioProcessor next;
    EXPECT_EQ(next.getPresetFolder(), good.getFullPathName());
    next.createPresetFolderIfMissing();
    // No folder named with the TAB JUCE's XML writer makes of the Latin-1 byte, and no settings file set aside.
    for (const auto& entry : home.path().findChildFiles(juce::File::findFilesAndDirectories, true))
        EXPECT_EQ(std::string(entry.getFullPathName().toRawUTF8()).find('\t'), std::string::npos);
    EXPECT_EQ(damagedCopies(home.path().getChildFile(".config/Vorquell")), 0);
}
