// The Standalone holder's settings file against JUCE's own writer and readers: every file JUCE's PropertiesFile
// writes for the holder is sound and reads back as JUCE reads it; each kind of damage that stopped the Standalone
// at its start (a filter state with a negative size, deep nesting, a damaged device set-up, a FIFO) is found
// before JUCE opens the file, and the file is then set aside; so is a sound file whose plug-in state the plug-in
// refuses, before the holder's next save could write the defaults over it.
#include "jp/wrappers/StandaloneSettings.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/IoFaults.h"
#include "support/plugin/ScopedHome.h"
#include "support/plugin/StateBytes.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

using vq::jp::StandaloneSettings;
using vq::jp::orvane3::OrvaneAudioProcessor;
using Check = vq::jp::ReadProblem::Check;

namespace {

juce::PropertiesFile::Options holderOptions(const juce::File& home)
{
    // As JUCE's Standalone application sets them on Linux, with the folder below the test's own HOME.
    juce::PropertiesFile::Options options;
    options.applicationName = "Orvane3";
    options.filenameSuffix = ".settings";
    options.folderName = home.getChildFile(".config").getFullPathName();
    return options;
}

/** A device set-up as JUCE's device manager writes it. */
std::unique_ptr<juce::XmlElement> deviceSetup()
{
    auto setup = std::make_unique<juce::XmlElement>("DEVICESETUP");
    setup->setAttribute("deviceType", "ALSA");
    setup->setAttribute("audioOutputDeviceName", "Built-in Audio Analog Stereo");
    setup->setAttribute("audioInputDeviceName", "Built-in Audio Analog Stereo");
    setup->setAttribute("audioDeviceRate", 48000.0);
    setup->setAttribute("audioDeviceBufferSize", 256);
    setup->setAttribute("audioDeviceInChans", "11");
    setup->setAttribute("audioDeviceOutChans", "1111");
    auto* midi = setup->createNewChildElement("MIDIINPUT");
    midi->setAttribute("name", "Keyboard <1> & \"2\"");
    midi->setAttribute("identifier", "hw:1,0,0");
    return setup;
}

juce::MemoryBlock someState()
{
    juce::MemoryBlock state(3000);
    juce::Random(361).fillBitsRandomly(state.getData(), state.getSize());
    return state;
}

/** A settings file as the holder writes it, in XML text, with one value's text replaced by `replacement`. */
juce::String holderFileWith(const juce::String& key, const juce::String& replacement)
{
    juce::XmlElement root("PROPERTIES");
    for (const auto* name : {"audioSetup", "filterState", "shouldMuteInput"})
    {
        auto* value = root.createNewChildElement("VALUE");
        value->setAttribute("name", name);
        if (key == name)
            value->setAttribute("val", replacement);
        else if (juce::String(name) == "audioSetup")
            value->addChildElement(deviceSetup().release());
        else
            value->setAttribute("val", juce::String(name) == "filterState" ? someState().toBase64Encoding() : "1");
    }
    return root.toString();
}

juce::String nestedElements(int depth)
{
    return juce::String::repeatedString("<a>", depth) + juce::String::repeatedString("</a>", depth);
}

juce::String deviceSetupWith(const juce::String& attribute, const juce::String& value)
{
    auto setup = deviceSetup();
    setup->setAttribute(attribute, value);
    return setup->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

} // namespace

TEST(StandaloneSettings, WhatTheHolderWritesIsSoundAndReadsBackAsJuceReadsIt)
{
    const vq::test::ScopedHome home;
    const auto options = holderOptions(home.path());
    const auto state = someState();
    {
        juce::PropertiesFile settings(options);
        settings.setValue("filterState", state.toBase64Encoding());
        settings.setValue("audioSetup", deviceSetup().get());
        settings.setValue("shouldMuteInput", true);
        settings.setValue("windowX", 100);
        ASSERT_TRUE(settings.save());
    }
    const auto file = options.getDefaultFile();
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(StandaloneSettings::problemWith(file).describe(), "");

    const juce::PropertiesFile settings(options);
    EXPECT_EQ(StandaloneSettings::filterState(settings).valueOr({}), state);
    const auto setup = StandaloneSettings::audioSetup(settings);
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->isEquivalentTo(settings.getXmlValue("audioSetup").get(), false));
    EXPECT_TRUE(setup->isEquivalentTo(deviceSetup().get(), false));

    // A file without the two values, and no file at all.
    {
        juce::PropertiesFile bare(options);
        bare.removeValue("filterState");
        bare.removeValue("audioSetup");
        ASSERT_TRUE(bare.save());
    }
    EXPECT_EQ(StandaloneSettings::problemWith(file).describe(), "");
    ASSERT_TRUE(file.deleteFile());
    EXPECT_EQ(StandaloneSettings::problemWith(file).describe(), "");
}

TEST(StandaloneSettings, EveryKindOfDamageIsFoundBeforeJuceOpensTheFile)
{
    const vq::test::ScopedHome home;
    const auto file = holderOptions(home.path()).getDefaultFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    const juce::String badState = "the saved plug-in state is damaged";
    const juce::String badSetup = "the saved audio device set-up is damaged";
    const auto characters = someState().toBase64Encoding().fromFirstOccurrenceOf(".", false, false);
    struct Case
    {
        const char* what;
        juce::String text;
        Check check;
        juce::String problem; // the words; empty for a sound file
    };
    const Case cases[] = {
        {"a filter state with a negative size", holderFileWith("filterState", "-1." + characters), Check::content,
         badState},
        {"a filter state claiming 2 GB", holderFileWith("filterState", "2000000000." + characters), Check::content,
         badState},
        {"a filter state with a character of standard base64", holderFileWith("filterState", "3.AA/A"), Check::content,
         badState},
        {"100000 nested elements", nestedElements(100000), Check::count, "too many elements"},
        {"nested elements inside a value",
         holderFileWith("shouldMuteInput", "1")
             .replace("<VALUE name=\"shouldMuteInput\" val=\"1\"/>",
                      "<VALUE name=\"x\">" + nestedElements(10) + "</VALUE>"),
         Check::depth, "elements nested too deeply"},
        {"a device set-up of nested text", holderFileWith("audioSetup", nestedElements(60)), Check::content, badSetup},
        {"a device set-up of text with many references", holderFileWith("audioSetup", nestedElements(2000)),
         Check::count, "too many references"},
        {"a device set-up that is no XML", holderFileWith("audioSetup", "DEVICESETUP"), Check::content, badSetup},
        {"another element as device set-up", holderFileWith("audioSetup", "<OTHER/>"), Check::content, badSetup},
        {"a negative buffer size", holderFileWith("audioSetup", deviceSetupWith("audioDeviceBufferSize", "-1")),
         Check::content, badSetup},
        {"a buffer size of 0", holderFileWith("audioSetup", deviceSetupWith("audioDeviceBufferSize", "0")),
         Check::content, badSetup},
        {"a buffer size of 65536",
         holderFileWith("audioSetup", deviceSetupWith("audioDeviceBufferSize", "65536")),
         Check::none,
         {}},
        {"a buffer size of 65537", holderFileWith("audioSetup", deviceSetupWith("audioDeviceBufferSize", "65537")),
         Check::content, badSetup},
        {"a buffer size of 2^31", holderFileWith("audioSetup", deviceSetupWith("audioDeviceBufferSize", "2147483648")),
         Check::content, badSetup},
        {"a rate that is no number", holderFileWith("audioSetup", deviceSetupWith("audioDeviceRate", "nan")),
         Check::content, badSetup},
        {"a negative rate", holderFileWith("audioSetup", deviceSetupWith("audioDeviceRate", "-44100")), Check::content,
         badSetup},
        {"a rate of 0", holderFileWith("audioSetup", deviceSetupWith("audioDeviceRate", "0")), Check::content,
         badSetup},
        {"a rate of 1 Hz", holderFileWith("audioSetup", deviceSetupWith("audioDeviceRate", "1")), Check::none, {}},
        {"a rate of 1 MHz",
         holderFileWith("audioSetup", deviceSetupWith("audioDeviceRate", "1000000")),
         Check::none,
         {}},
        {"a rate of 1 GHz", holderFileWith("audioSetup", deviceSetupWith("audioDeviceRate", "1e9")), Check::content,
         badSetup},
        {"channels that are no binary digits",
         holderFileWith("audioSetup", deviceSetupWith("audioDeviceInChans", "12")), Check::content, badSetup},
        {"2000 channels",
         holderFileWith("audioSetup", deviceSetupWith("audioDeviceOutChans", juce::String::repeatedString("1", 2000))),
         Check::content, badSetup},
        {"a nested MIDI input",
         holderFileWith("audioSetup", "<DEVICESETUP><MIDIINPUT><MIDIINPUT/></MIDIINPUT></DEVICESETUP>"), Check::content,
         badSetup},
        {"another document element", "<OTHER/>", Check::content, "a root element other than PROPERTIES"},
        {"an empty file", "", Check::size, "empty"},
        {"a DOCTYPE", "<!DOCTYPE PROPERTIES [<!ENTITY e \"x\">]><PROPERTIES/>", Check::form,
         "a declaration (DOCTYPE or ENTITY)"},
        {"a cut file", holderFileWith({}, {}).dropLastCharacters(20), Check::form, "an unclosed attribute value"},
        {"an element of 65 attributes",
         "<PROPERTIES><VALUE name=\"a\"" +
             [] {
                 juce::String attributes;
                 for (int i = 0; i < 64; ++i)
                     attributes << " a" << i << "=\"\"";
                 return attributes;
             }() +
             "/></PROPERTIES>",
         Check::count, "more than 64 attributes in one element"},
        {"text beside elements, which JUCE's writer cannot copy",
         "<PROPERTIES><VALUE name=\"x\"><v>text<b><c/></b></v></VALUE></PROPERTIES>", Check::content,
         "text beside elements"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(file.replaceWithText(c.text, false, false, nullptr)) << c.what;
        const auto problem = StandaloneSettings::problemWith(file);
        EXPECT_EQ(problem.check(), c.check) << c.what << ": " << problem.describe();
        EXPECT_EQ(problem.words(), c.problem) << c.what;
    }
    const char noUtf8[] = "<PROPERTIES>\xff</PROPERTIES>";
    ASSERT_TRUE(file.replaceWithData(noUtf8, sizeof(noUtf8) - 1));
    EXPECT_EQ(StandaloneSettings::problemWith(file).describe(), "not UTF-8 text");

    // JUCE's binary forms, which the holder never writes.
    for (const auto format : {juce::PropertiesFile::storeAsBinary, juce::PropertiesFile::storeAsCompressedBinary})
    {
        ASSERT_TRUE(file.deleteFile());
        auto options = holderOptions(home.path());
        options.storageFormat = format;
        juce::PropertiesFile binary(options);
        binary.setValue("filterState", someState().toBase64Encoding());
        ASSERT_TRUE(binary.save());
        EXPECT_EQ(StandaloneSettings::problemWith(file).describe(), "not UTF-8 text") << format;
    }

    // What is no regular file, or too large to be one.
    ASSERT_TRUE(file.deleteFile());
    ASSERT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(StandaloneSettings::problemWith(file).describe(), "not a regular file");
    ASSERT_TRUE(file.deleteFile());
    ASSERT_TRUE(file.createDirectory());
    EXPECT_EQ(StandaloneSettings::problemWith(file).describe(), "not a regular file");
    ASSERT_TRUE(file.deleteRecursively());
    juce::MemoryBlock large(StandaloneSettings::maxFileBytes + 1, true);
    ASSERT_TRUE(file.replaceWithData(large.getData(), large.getSize()));
    EXPECT_EQ(StandaloneSettings::problemWith(file).describe(), "larger than 4194304 bytes");
}

TEST(StandaloneSettings, ADamagedFileIsSetAsideBeforeTheStartASoundOneStays)
{
    const vq::test::ScopedHome home;
    const auto file = holderOptions(home.path()).getDefaultFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    const auto sound = holderFileWith({}, {});
    const auto damaged = holderFileWith("filterState", "-1.AAAA");
    ASSERT_TRUE(file.replaceWithText(sound));
    // In a child: the error log is opened once per process.
    EXPECT_EXIT(std::exit(StandaloneSettings::prepare(file) ? 0 : 1), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(file.loadFileAsString(), sound);
    EXPECT_FALSE(home.path().getChildFile("vorquell.error.log").exists());

    ASSERT_TRUE(file.replaceWithText(damaged));
    EXPECT_EXIT(std::exit(StandaloneSettings::prepare(file) ? 0 : 1), ::testing::ExitedWithCode(0),
                "Orvane3\\.settings could not be read \\(the saved plug-in state is damaged\\): kept as "
                ".*Orvane3\\.settings\\.damaged-1");
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(file.getSiblingFile("Orvane3.settings.damaged-1").loadFileAsString(), damaged);
    EXPECT_TRUE(home.path()
                    .getChildFile("vorquell.error.log")
                    .loadFileAsString()
                    .contains("damaged-1; the defaults are used."));
}

// A damaged file that cannot be moved aside (a folder the user may not change; root, which runs these tests, is
// refused the rename through the fault shim) must not be opened: JUCE's own reader would meet what the check
// refused. The start goes on without settings, and the file stays as it was.
TEST(StandaloneSettings, ADamagedFileThatCannotBeSetAsideIsNotOpened)
{
    const vq::test::ScopedHome home;
    const auto file = holderOptions(home.path()).getDefaultFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    const auto damaged = nestedElements(100000);
    ASSERT_TRUE(file.replaceWithText(damaged));
    const auto folder = file.getParentDirectory().getFullPathName().toStdString();
    EXPECT_EXIT(
        {
            const vq::test::ScopedIoFault fault({vq::test::IoCall::renameNoReplace, EACCES, 0, folder});
            std::exit(StandaloneSettings::prepare(file) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "Orvane3\\.settings could not be read \\(too many elements\\) nor renamed");
    EXPECT_EQ(file.loadFileAsString(), damaged);
}

namespace {

constexpr float savedInputGain = -7.5f;

/**
 * The holder's start over a sound settings file holding `state`, as the patched Standalone runs it: the file is
 * checked, JUCE's PropertiesFile loads it, the holder installs the state in the plug-in, and the settings save
 * themselves as they close. In a process started for it (the error log opens once per process, in the HOME of its
 * first report), which returns 0 when everything went as `refused` says, else the number of the first check that
 * failed.
 */
int holderStartWith(const juce::MemoryBlock& state, bool refused)
{
    const auto processHome = juce::File(juce::SystemStats::getEnvironmentVariable("HOME", {}));
    int failed = 0;
    const auto check = [&failed](int number, bool holds) {
        if (failed == 0 && !holds)
            failed = number;
    };
    {
        const vq::test::ScopedHome home;
        const auto options = holderOptions(home.path());
        const auto file = options.getDefaultFile();
        const auto text = holderFileWith("filterState", state.toBase64Encoding());
        file.getParentDirectory().createDirectory();
        check(1, file.replaceWithText(text));
        {
            OrvaneAudioProcessor processor;
            // What the plug-in saves of its defaults once it has installed a state (installing adds properties).
            vq::test::restore(processor, vq::test::blobOf(processor));
            const auto defaults = vq::test::blobOf(processor);
            check(2, StandaloneSettings::prepare(file));
            juce::PropertiesFile settings(options);
            check(3, StandaloneSettings::installFilterState(settings, processor));
            auto* gain = processor.parameterState.getParameter("InputGain");
            if (refused)
            {
                check(4, vq::test::blobOf(processor) == defaults);
                check(5, !settings.containsKey("filterState"));
            }
            else
            {
                check(6, gain->convertFrom0to1(gain->getValue()) == savedInputGain);
                check(7, settings.getValue("filterState") == state.toBase64Encoding());
            }
        }
        const auto kept = file.getSiblingFile("Orvane3.settings.damaged-1");
        const auto log = home.path().getChildFile("vorquell.error.log");
        if (refused)
        {
            // Kept byte for byte; the settings saved anew beside it, without the refused state.
            check(8, kept.loadFileAsString() == text);
            // The plug-in's line with its reader's reason, then the holder's.
            juce::StringArray lines;
            lines.addLines(log.loadFileAsString().trimEnd());
            check(9, lines.size() == 2 && lines[0].startsWith("Orvane3: a saved state of ") &&
                         lines[0].contains(" bytes is refused (") &&
                         lines[1] == "Settings file " + file.getFullPathName() +
                                         " could not be read (the saved plug-in state is refused): kept as " +
                                         kept.getFullPathName() + "; the defaults are used.");
            check(10, !StandaloneSettings::problemWith(file).isProblem());
            check(11, !file.loadFileAsString().contains("filterState"));
            check(12, file.loadFileAsString().contains("DEVICESETUP"));
        }
        else
        {
            check(13, !kept.exists() && !log.exists());
            check(14, file.loadFileAsString() == text);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(processHome.getFullPathName().toStdString(), ignored);
    return failed;
}

juce::MemoryBlock stateWithInputGain(float gain)
{
    OrvaneAudioProcessor processor;
    auto* parameter = processor.parameterState.getParameter("InputGain");
    parameter->setValueNotifyingHost(parameter->convertTo0to1(gain));
    return vq::test::blobOf(processor);
}

} // namespace

// Sound base64 in a sound file, of bytes the plug-in's reader may still refuse. A refused state once left the
// plug-in at its defaults, which the holder then wrote over it as it quit.
TEST(StandaloneSettings, AStateThePluginRefusesSetsTheFileAsideOneItTakesIsInstalled)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    juce::ValueTree other("OTHER");
    other.setProperty("InputGain", savedInputGain, nullptr);
    juce::MemoryOutputStream legacy;
    legacy.writeInt(0x21324356); // "VC2!": the old XML form, which this plug-in declines
    const juce::String xml("<Orvane3 soft_bypass=\"1\"/>");
    legacy.writeInt(static_cast<int>(xml.getNumBytesAsUTF8()));
    legacy << xml;
    auto crowded = OrvaneAudioProcessor().getLiveState().createCopy();
    for (int i = 0; i < 300; ++i)
        crowded.setProperty("extra" + juce::String(i), i, nullptr);
    struct Case
    {
        const char* what;
        juce::MemoryBlock state;
        bool refused;
    };
    const Case cases[] = {
        {"a state of the plug-in's", stateWithInputGain(savedInputGain), false},
        {"random bytes", someState(), true},
        {"a tree of another type", vq::test::bytesOf(other), true},
        {"the old XML form", legacy.getMemoryBlock(), true},
        {"a tree of the plug-in's with more properties than its reader takes", vq::test::bytesOf(crowded), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(std::exit(holderStartWith(c.state, c.refused)), ::testing::ExitedWithCode(0),
                    c.refused ? "Orvane3\\.settings could not be read \\(the saved plug-in state is refused\\): "
                                "kept as .*Orvane3\\.settings\\.damaged-1; the defaults are used\\."
                              : "");
    }
    GTEST_FLAG_SET(death_test_style, style);
}
