// The settings files as users' machines hold them: what JUCE's PropertiesFile wrote reads the same here, and
// what is written here reads the same in JUCE (JUCE's own reader and writer are the reference); a file that
// cannot be read within the limits, or is no regular file, is refused whole, kept aside under a new name and
// never written over, while the instance starts with the defaults and the error log says where the file went.
#include "jp/settings/SettingsFile.h"
#include "jp/readers/RegularFile.h"
#include "jp/settings/SettingsClient.h"
#include "jp/settings/SettingsXml.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/IoFaults.h"
#include "support/plugin/JuceSettingsRead.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

using vq::jp::SettingsClient;
using vq::test::juceRead;
using vq::jp::SettingsFile;
using vq::jp::SettingsXml;

namespace {

/** The text through JUCE's PropertiesFile, by way of a file. */
juce::StringPairArray juceRead(const juce::String& text, const juce::File& scratch)
{
    scratch.replaceWithText(text, false, false, nullptr);
    return vq::test::juceRead(scratch);
}

/** What JUCE's PropertiesFile writes for the values. */
juce::MemoryBlock juceWrite(const juce::StringPairArray& values, const juce::File& file)
{
    file.deleteFile();
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.ignoreCaseOfKeyNames = false;
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile properties(file, options);
        for (int i = 0; i < values.size(); ++i)
            properties.setValue(values.getAllKeys()[i], values.getAllValues()[i]);
        EXPECT_TRUE(properties.save());
    }
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

/** What the reader makes of the bytes: why it refused them, or their values. */
struct Read
{
    juce::String problem;
    juce::StringPairArray values{false};
};

Read readBytes(const void* data, std::size_t size)
{
    const auto result = SettingsXml::read(data, size);
    return {result.problem().describe(), result.valueOr(juce::StringPairArray(false))};
}

Read readText(const juce::String& text)
{
    return readBytes(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String describe(const juce::StringPairArray& values)
{
    juce::String text;
    for (int i = 0; i < values.size(); ++i)
        text << "[" << values.getAllKeys()[i] << "]=[" << values.getAllValues()[i] << "] ";
    return text;
}

/** A text of random characters: markup and escapes, white space of every kind, letters from every plane. */
juce::String randomText(juce::Random& random, int maxLength)
{
    static const juce::juce_wchar special[] = {'<', '>', '&', '"',  '\'',   '\n',    '\r', '\t',   ' ',
                                               ';', '=', '/', 0xe9, 0x4e2d, 0x1f600, 0xa0, 0x2028, 0xfeff};
    juce::String text;
    for (int i = random.nextInt(maxLength + 1); --i >= 0;)
    {
        switch (random.nextInt(4))
        {
        case 0:
            text += special[random.nextInt(static_cast<int>(std::size(special)))];
            break;
        case 1:
            text += static_cast<juce::juce_wchar>(0x20 + random.nextInt(0x5f));
            break;
        default:
            text += static_cast<juce::juce_wchar>('a' + random.nextInt(26));
            break;
        }
    }
    return text;
}

juce::StringPairArray randomValues(juce::Random& random)
{
    static const char* const xmlLooking[] = {"<a/>", "<a b=\"1\">text</a>", "<x><y z='q'/>tail</x>", "<n>&amp;</n>"};
    juce::StringPairArray values(false);
    for (int k = random.nextInt(12); --k >= 0;)
    {
        auto key = randomText(random, 12).trim();
        if (key.isEmpty())
            key = "k";
        const auto value =
            random.nextInt(6) == 0 ? juce::String(xmlLooking[random.nextInt(4)]) : randomText(random, 40);
        values.set(key, value);
    }
    return values;
}

class SettingsFileTest : public ::testing::Test
{
protected:
    juce::File perUser() const { return home.path().getChildFile(".config/Vorquell/orvane3plugin.settings"); }
    juce::File allUsers() const { return home.path().getChildFile(".config/Vorquell/common/orvane3plugin.settings"); }

    vq::test::ScopedHome home;
    juce::File scratch{home.path().getChildFile("scratch.settings")};
};

/** Nested elements `levels` deep inside one VALUE, with the root and the VALUE counted. */
juce::String nestedValue(int levels)
{
    return "<PROPERTIES><VALUE name=\"deep\">" + juce::String::repeatedString("<a>", levels - 2) +
           juce::String::repeatedString("</a>", levels - 2) + "</VALUE></PROPERTIES>";
}

juce::String keys(int count)
{
    juce::MemoryOutputStream text;
    text << "<PROPERTIES>";
    for (int i = 0; i < count; ++i)
        text << "<VALUE name=\"key" << i << "\" val=\"" << i << "\"/>";
    text << "</PROPERTIES>";
    return text.toString();
}

/** A file of exactly `bytes` bytes: one key, then a comment filling the rest. */
juce::String ofSize(std::size_t bytes)
{
    const juce::String head = "<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES><!--";
    return head + juce::String::repeatedString("x", static_cast<int>(bytes) - head.length() - 3) + "-->";
}

} // namespace

TEST_F(SettingsFileTest, JucesFilesReadTheSameAndOursReadTheSameInJuce)
{
    juce::Random random(36);
    for (int round = 0; round < 120; ++round)
    {
        SCOPED_TRACE(round);
        const auto values = randomValues(random);
        const auto written = juceWrite(values, scratch);
        const auto ours = readBytes(written.getData(), written.getSize());
        ASSERT_EQ(ours.problem, "");
        const auto theirs = juceRead(scratch);
        ASSERT_EQ(ours.values, theirs) << describe(ours.values) << "\n" << describe(theirs);
        ASSERT_EQ(ours.values.getAllKeys(), theirs.getAllKeys()) << "in the same order";

        // Written here, read by JUCE and by this reader: the same values.
        const auto text = SettingsXml::write(ours.values);
        EXPECT_EQ(juceRead(text, scratch), ours.values);
        EXPECT_EQ(readText(text).values, ours.values);
    }
}

TEST_F(SettingsFileTest, WhatIsWrittenIsJucesTextByteForByte)
{
    // Values JUCE writes as attributes (none of them parses as XML): the same bytes.
    juce::Random random(3636);
    for (int round = 0; round < 40; ++round)
    {
        juce::StringPairArray values(false);
        for (int k = random.nextInt(8); --k >= 0;)
            values.set("key " + randomText(random, 30), randomText(random, 80).replace("<", "(").trim() + "x");
        values.set("UIWidth", "1000");
        values.set("releasenotes", juce::Base64::toBase64("notes\nline two"));
        const auto text = SettingsXml::write(values);
        const auto juces = juceWrite(values, scratch);
        EXPECT_EQ(juce::String::fromUTF8(static_cast<const char*>(juces.getData()), int(juces.getSize())), text)
            << round;
    }
}

TEST_F(SettingsFileTest, HandWrittenFormsReadAsJuceReadsThem)
{
    const char* const texts[] = {
        // The declaration, a comment, Windows line ends, the keys over several lines.
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- mine -->\r\n<PROPERTIES>\r\n"
        "  <VALUE name=\"UIWidth\"\r\n         val=\"1000\"/>\r\n</PROPERTIES>\r\n",
        // Single quotes, no space between attributes, a comment after the root.
        "<PROPERTIES><VALUE name='a' val='it \"is\"'/><VALUE name=\"b\"val=\"2\"/></PROPERTIES><!-- end -->",
        // A byte-order mark; every entity in any case; character references.
        "\xef\xbb\xbf<PROPERTIES><VALUE name=\"e\" val=\"&amp;&AMP;&lt;&gt;&quot;&apos;&#233;&#xE9;&#x1F600;&#10;\"/>"
        "</PROPERTIES>",
        // Values as JUCE writes text that parses as XML: the first child element, nested, with text.
        "<PROPERTIES><VALUE name=\"x\"><a b=\"1\"><c>t &amp; u</c>tail</a></VALUE></PROPERTIES>",
        // A value as text, as CDATA, as text around a comment; white space alone is no value.
        "<PROPERTIES><VALUE name=\"t\">  some text\r\n </VALUE><VALUE name=\"c\"><![CDATA[<raw> & ]]></VALUE>"
        "<VALUE name=\"m\">a<!-- c -->b</VALUE><VALUE name=\"w\" val=\"kept\">  \n </VALUE></PROPERTIES>",
        // Keys JUCE skips: no name, an empty name, other elements; a key twice takes the later value.
        "<PROPERTIES><VALUE val=\"1\"/><VALUE name=\"\" val=\"2\"/><OTHER name=\"o\" val=\"3\"/>"
        "<VALUE name=\"k\" val=\"first\" extra=\"ignored\"/><VALUE name=\"k\" val=\"second\"/>text</PROPERTIES>",
        // Tags in other letter cases (JUCE compares them ignoring case).
        "<properties><value name=\"lower\" val=\"1\"/></properties>",
        // Non-ASCII text as it is, and a key with no value.
        "<PROPERTIES><VALUE name=\"größe\" val=\"中文 \xf0\x9f\x98\x80\"/><VALUE name=\"empty\"/></PROPERTIES>",
    };
    for (const auto* raw : texts)
    {
        const auto text = juce::String::fromUTF8(raw);
        SCOPED_TRACE(text.toStdString());
        const auto ours = readBytes(raw, std::strlen(raw));
        ASSERT_EQ(ours.problem, "");
        const auto theirs = juceRead(text, scratch);
        EXPECT_EQ(ours.values, theirs) << describe(ours.values) << "\n" << describe(theirs);
        EXPECT_GT(ours.values.size(), 0);
    }
}

TEST_F(SettingsFileTest, AValueThatCrashesJucesOwnReaderReadsOnOneLine)
{
    // JUCE's PropertiesFile takes a value held as a child through its single-line writer, which follows the null
    // pointer it holds for line ends when an element after text holds another element.
    const char* const text = "<PROPERTIES><VALUE name=\"a\"><r x=\"1&#10;\">t&amp;\n<e><f/></e>u</r></VALUE>"
                             "<VALUE name=\"b\"><g>t<h y=\"2\"/></g></VALUE></PROPERTIES>";
    const auto result = readBytes(text, std::strlen(text));
    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.values["a"], "<r x=\"1&#10;\">t&amp;\n<e><f/></e>u</r>");
    // The shapes JUCE's writer gets through give what JUCE gives.
    EXPECT_EQ(result.values["b"], juceRead(juce::String("<PROPERTIES><VALUE name=\"b\"><g>t<h y=\"2\"/></g></VALUE>"
                                                        "</PROPERTIES>"),
                                           scratch)["b"]);
}

TEST_F(SettingsFileTest, TextsBeyondTheLimitsOrTheFormAreRefusedWhole)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool accepted;
    };
    const auto bytesOf = [](const juce::String& text) {
        return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
    };
    const auto raw = [](std::initializer_list<int> values) {
        juce::MemoryBlock block;
        for (auto v : values)
            block.append(&v, 1);
        return block;
    };
    const juce::String prefix = "<PROPERTIES><VALUE name=\"a\" val=\"";
    const juce::String suffix = "\"/></PROPERTIES>";
    const auto withValue = [&](const juce::MemoryBlock& inside) {
        juce::MemoryBlock block(prefix.toRawUTF8(), prefix.getNumBytesAsUTF8());
        block.append(inside.getData(), inside.getSize());
        block.append(suffix.toRawUTF8(), suffix.getNumBytesAsUTF8());
        return block;
    };
    const auto elements = [](int total) {
        return "<PROPERTIES>" + juce::String::repeatedString("<X/>", total - 1) + "</PROPERTIES>";
    };
    const Case cases[] = {
        // Each limit, exactly at it and one beyond.
        {"elements nested as deep as the limit", bytesOf(nestedValue(SettingsXml::maxDepth)), true},
        {"one level deeper", bytesOf(nestedValue(SettingsXml::maxDepth + 1)), false},
        {"a hundred thousand levels", bytesOf(nestedValue(100000)), false},
        {"as many keys as the limit", bytesOf(keys(SettingsXml::maxKeys)), true},
        {"one key more", bytesOf(keys(SettingsXml::maxKeys + 1)), false},
        {"as many elements as the limit", bytesOf(elements(SettingsXml::maxElements)), true},
        {"one element more", bytesOf(elements(SettingsXml::maxElements + 1)), false},
        {"as many bytes as the limit", bytesOf(ofSize(SettingsXml::maxBytes)), true},
        {"one byte more", bytesOf(ofSize(SettingsXml::maxBytes + 1)), false},
        // Not the form.
        {"empty", {}, false},
        {"white space only", bytesOf("  \n"), false},
        {"another root", bytesOf("<SETTINGS><VALUE name=\"a\" val=\"1\"/></SETTINGS>"), false},
        {"text after the root", bytesOf("<PROPERTIES/>x"), false},
        {"a second root", bytesOf("<PROPERTIES/><PROPERTIES/>"), false},
        {"unclosed", bytesOf("<PROPERTIES><VALUE name=\"a\" val=\"1\"/>"), false},
        {"an unclosed element inside", bytesOf("<PROPERTIES><VALUE name=\"a\"></PROPERTIES>"), false},
        {"a mismatched closing tag", bytesOf("<PROPERTIES><VALUE name=\"a\"><b></c></VALUE></PROPERTIES>"), false},
        {"an attribute twice", bytesOf("<PROPERTIES><VALUE name=\"a\" name=\"b\"/></PROPERTIES>"), false},
        {"an attribute without quotes", bytesOf("<PROPERTIES><VALUE name=a/></PROPERTIES>"), false},
        {"a '<' in an attribute", withValue(bytesOf("<b/>")), false},
        {"an unclosed comment", bytesOf("<PROPERTIES/><!--"), false},
        {"a processing instruction inside", bytesOf("<PROPERTIES>x<?p?>y</PROPERTIES>"), false},
        {"an entity of a document type",
         bytesOf("<!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                 "<PROPERTIES><VALUE name=\"a\" val=\"&b;\"/></PROPERTIES>"),
         false},
        {"an unknown entity", withValue(bytesOf("&nbsp;")), false},
        {"an entity without its semicolon", withValue(bytesOf("&amp")), false},
        {"a reference to NUL", withValue(bytesOf("&#0;")), false},
        {"a reference to a surrogate", withValue(bytesOf("&#xD800;")), false},
        {"a reference beyond Unicode", withValue(bytesOf("&#x110000;")), false},
        {"an empty reference", withValue(bytesOf("&#;")), false},
        {"a reference of too many digits", withValue(bytesOf("&#000000065;")), false},
        // Not UTF-8, or not text.
        {"a stray continuation byte", withValue(raw({0x80})), false},
        {"an overlong encoding", withValue(raw({0xc0, 0xaf})), false},
        {"an encoded surrogate", withValue(raw({0xed, 0xa0, 0x80})), false},
        {"a truncated sequence", withValue(raw({0xe4, 0xb8})), false},
        {"a NUL byte", withValue(raw({0})), false},
        {"a name JUCE refuses", bytesOf("<PROPERTIES><VALUE name=\"a\"><1a/></VALUE></PROPERTIES>"), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto result = readBytes(c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ(result.problem.isEmpty(), c.accepted) << result.problem;
        if (!c.accepted)
        {
            EXPECT_EQ(result.values.size(), 0);
        }
    }

    // The hostile file in full: 200,000 keys in 6 MB, refused (by its size) without reading it.
    const auto many = keys(200000);
    ASSERT_GT(many.getNumBytesAsUTF8(), 6000000u);
    EXPECT_NE(readText(many).problem, "");
}

TEST_F(SettingsFileTest, ADamagedFileIsKeptAsideAndTheDefaultsAreUsed)
{
    const auto writeText = [](const juce::String& text) {
        return [text](const juce::File& file) { return file.replaceWithText(text, false, false, nullptr); };
    };
    struct Case
    {
        const char* what;
        std::function<bool(const juce::File&)> make;
        bool keepsBytes;
    };
    const Case cases[] = {
        {"nested a hundred thousand levels", writeText(nestedValue(100000)), true},
        {"200,000 keys", writeText(keys(200000)), true},
        {"a file JUCE cannot parse", writeText("<PROPERTIES><VALUE name=\"preset_folder\" val=\"/x\">"), true},
        {"text that is not UTF-8",
         [](const juce::File& f) {
             const char bytes[] = "<PROPERTIES><VALUE name=\"preset_folder\" val=\"\xe9\"/></PROPERTIES>";
             return f.replaceWithData(bytes, sizeof bytes - 1);
         },
         true},
        {"a FIFO", [](const juce::File& f) { return ::mkfifo(f.getFullPathName().toRawUTF8(), 0644) == 0; }, false},
        {"a folder", [](const juce::File& f) { return f.createDirectory().wasOk(); }, false},
        {"a link to a device", [](const juce::File& f) { return juce::File("/dev/zero").createSymbolicLink(f, true); },
         false},
        {"a loop of links",
         [](const juce::File& f) {
             return ::symlink(f.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()) == 0;
         },
         false},
        {"a dangling link", [](const juce::File& f) { return f.getSiblingFile("gone").createSymbolicLink(f, true); },
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const vq::test::ScopedHome caseHome;
        const auto file = caseHome.path().getChildFile(".config/Vorquell/orvane3plugin.settings");
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(c.make(file));
        juce::MemoryBlock before;
        if (c.keepsBytes)
            file.loadFileAsData(before);
        struct stat original
        {};
        ASSERT_EQ(::lstat(file.getFullPathName().toRawUTF8(), &original), 0);

        {
            SettingsClient settings("Vorquell", "orvane", 3);
            EXPECT_EQ(settings.getPropertiesFile("settings", true).getValue("preset_folder", "<default>"), "<default>");
            // The damaged entry was renamed, untouched: the same inode, the same bytes.
            const juce::File aside(file.getFullPathName() + ".damaged-1");
            struct stat moved
            {};
            ASSERT_EQ(::lstat(aside.getFullPathName().toRawUTF8(), &moved), 0);
            EXPECT_EQ(moved.st_ino, original.st_ino);
            EXPECT_EQ(moved.st_mode, original.st_mode);
            if (c.keepsBytes)
            {
                juce::MemoryBlock after;
                aside.loadFileAsData(after);
                EXPECT_TRUE(after == before);
            }
            EXPECT_FALSE(vq::jp::RegularFile::exists(file)) << "nothing is left at the path";

            // The next change writes a new file, which reads back.
            settings.setValue("preset_folder", "/new", "settings", true);
            EXPECT_EQ(juceRead(file)["preset_folder"], "/new");
        }
        // A file damaged again goes beside the first.
        ASSERT_TRUE(file.replaceWithText("<PROPERTIES>"));
        SettingsClient again("Vorquell", "orvane", 3);
        EXPECT_EQ(again.getPropertiesFile("settings", true).getValue("preset_folder", "<default>"), "<default>");
        EXPECT_TRUE(juce::File(file.getFullPathName() + ".damaged-2").existsAsFile());
        EXPECT_EQ(::lstat(juce::File(file.getFullPathName() + ".damaged-1").getFullPathName().toRawUTF8(), &original),
                  0);
    }
}

TEST_F(SettingsFileTest, ALinkStaysALinkAndTheFileItLeadsToIsWritten)
{
    // A dotfiles manager's link, through a relative link and an absolute one.
    const auto target = home.path().getChildFile("dotfiles/orvane3plugin.settings");
    ASSERT_TRUE(target.getParentDirectory().createDirectory());
    ASSERT_TRUE(target.replaceWithText("<PROPERTIES><VALUE name=\"preset_folder\" val=\"/mine\"/></PROPERTIES>"));
    ASSERT_TRUE(perUser().getParentDirectory().createDirectory());
    const auto middle = perUser().getSiblingFile("middle.settings");
    ASSERT_TRUE(target.createSymbolicLink(middle, true));
    ASSERT_EQ(::symlink("middle.settings", perUser().getFullPathName().toRawUTF8()), 0);

    SettingsClient settings("Vorquell", "orvane", 3);
    EXPECT_EQ(settings.getPropertiesFile("settings", true).getValue("preset_folder"), "/mine");
    settings.setValue("preset_folder", "/other", "settings", true);
    EXPECT_EQ(juceRead(target)["preset_folder"], "/other");
    EXPECT_TRUE(perUser().isSymbolicLink());
    EXPECT_EQ(perUser().getLinkedTarget(), middle);
    EXPECT_TRUE(middle.isSymbolicLink());
    // Nothing but the links is left in the folder, nothing but the file beside it (no temporary file).
    EXPECT_EQ(perUser().getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 2);
    EXPECT_EQ(target.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);

    // A fresh store over the link reads the new value.
    SettingsClient again("Vorquell", "orvane", 3);
    EXPECT_EQ(again.getPropertiesFile("settings", true).getValue("preset_folder"), "/other");
}

TEST_F(SettingsFileTest, AFileThatCannotBeMovedAsideIsNeverWritten)
{
    // The rename that would set it aside fails (a folder the user may not change, as root cannot be made to see).
    const auto file = perUser();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    const juce::String damaged = "<PROPERTIES><VALUE name=\"preset_folder\"";
    ASSERT_TRUE(file.replaceWithText(damaged));
    const auto folder = file.getParentDirectory().getFullPathName().toStdString();
    {
        std::unique_ptr<SettingsClient> settings;
        {
            const vq::test::ScopedIoFault fault({vq::test::IoCall::renameNoReplace, EACCES, 0, folder});
            settings = std::make_unique<SettingsClient>("Vorquell", "orvane", 3);
            EXPECT_EQ(settings->getPropertiesFile("settings", true).getValue("preset_folder", "<default>"),
                      "<default>");
        }
        settings->setValue("preset_folder", "/new", "settings", true);
        EXPECT_EQ(settings->getPropertiesFile("settings", true).getValue("preset_folder"), "/new") << "in memory";
        EXPECT_FALSE(settings->getPropertiesFile("settings", true).save());
    }
    EXPECT_EQ(file.loadFileAsString(), damaged);
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F(SettingsFileTest, TheNamesForDamagedFilesNeverRunOut)
{
    // A thousand copies kept already: the next goes beside them, and the oldest makes room.
    const auto file = perUser();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    for (int n = 1; n <= 1000; ++n)
        ASSERT_TRUE(juce::File(file.getFullPathName() + ".damaged-" + juce::String(n)).create().wasOk());
    ASSERT_TRUE(file.replaceWithText("<PROPERTIES>"));
    {
        SettingsClient settings("Vorquell", "orvane", 3);
        EXPECT_EQ(settings.getPropertiesFile("settings", true).getValue("preset_folder", "<default>"), "<default>");
        settings.setValue("preset_folder", "/new", "settings", true);
    }
    EXPECT_EQ(juce::File(file.getFullPathName() + ".damaged-1001").loadFileAsString(), "<PROPERTIES>");
    EXPECT_FALSE(juce::File(file.getFullPathName() + ".damaged-1").exists());
    EXPECT_TRUE(juce::File(file.getFullPathName() + ".damaged-2").exists());
    EXPECT_EQ(juceRead(file)["preset_folder"], "/new");
}

TEST_F(SettingsFileTest, AnInstanceStartsOverDamagedFilesWithTheDefaults)
{
    // The product's constructor reads both files (the all-users one twice) and writes one back.
    ASSERT_TRUE(allUsers().getParentDirectory().createDirectory());
    ASSERT_TRUE(allUsers().replaceWithText(nestedValue(100000)));
    ASSERT_EQ(::mkfifo(perUser().getFullPathName().toRawUTF8(), 0644), 0);

    vq::jp::orvane3::OrvaneAudioProcessor processor;
    EXPECT_EQ(processor.getPresetFolder(), "~/.local/share/Vorquell Audio/Orvane3");
    EXPECT_FALSE(processor.dataProperties.controlsStretched.get());
    EXPECT_TRUE(juce::File(allUsers().getFullPathName() + ".damaged-1").existsAsFile());
    EXPECT_TRUE(vq::jp::RegularFile::exists(juce::File(perUser().getFullPathName() + ".damaged-1")));
}

// The report goes to the error log of a process started for it (the log opens once per process, in the HOME of
// its first report), and to standard error, which the parent reads.
TEST_F(SettingsFileTest, TheErrorLogSaysWhichFileWasKeptWhere)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const vq::test::ScopedHome childHome;
            const auto file = childHome.path().getChildFile(".config/Vorquell/common/orvane3plugin.settings");
            file.getParentDirectory().createDirectory();
            file.replaceWithText(nestedValue(1000));
            SettingsClient settings("Vorquell", "orvane", 3);
            settings.getPropertiesFile("settings", false);
            std::ifstream log(childHome.path().getChildFile("vorquell.error.log").getFullPathName().toStdString());
            std::stringstream text;
            text << log.rdbuf();
            // The root, the VALUE and 30 elements "<a>" come before the one too deep.
            const auto expected = "Settings file " + file.getFullPathName().toStdString() +
                                  " could not be read (elements nested too deeply at byte " +
                                  std::to_string(12 + 19 + 30 * 3) + "): kept as " +
                                  file.getFullPathName().toStdString() + ".damaged-1; the defaults are used.\n";
            const bool logged = text.str() == expected;
            // This process's own home (its main made it) goes with it.
            std::error_code ignored;
            std::filesystem::remove_all(
                childHome.path().getParentDirectory().getParentDirectory().getFullPathName().toStdString(), ignored);
            std::exit(logged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "Settings file .*/common/orvane3plugin\\.settings could not be read \\(elements nested too deeply at byte "
        "[0-9]+\\): kept as .*/common/orvane3plugin\\.settings\\.damaged-1; the defaults are used\\.");
}
