// The Standalone holder's settings saved whole or not at all: the text is the one JUCE's PropertiesFile writes for
// the same values, and reads back through the start's check and JUCE's reader; with the disk full at every offset
// of the new file the old one stays byte for byte, the values stay unsaved and one line in the error log says why;
// a value that is not valid UTF-8 is left out (and said), the others saved; saves come after a change and at the
// end, as JUCE's did.
#include "jp/wrappers/StandaloneSettingsFile.h"
#include "jp/wrappers/StandaloneSettings.h"
#include "support/IoFaults.h"
#include "support/plugin/FolderContents.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

using vq::file::Result;
using vq::jp::StandaloneSettings;
using vq::jp::StandaloneSettingsFile;
using namespace vq::test;

namespace {

juce::PropertiesFile::Options holderOptions(const juce::File& home, int millisecondsBeforeSaving = -1)
{
    // As JUCE's Standalone application sets them on Linux, with the folder below the test's own HOME.
    juce::PropertiesFile::Options options;
    options.applicationName = "Orvane3";
    options.filenameSuffix = ".settings";
    options.folderName = home.getChildFile(".config").getFullPathName();
    options.millisecondsBeforeSaving = millisecondsBeforeSaving;
    return options;
}

/** What the holder stores: its plug-in's state, the device set-up as JUCE's device manager writes it, and more. */
void setHolderValues(juce::PropertySet& settings, int variant)
{
    juce::MemoryBlock state(600);
    juce::Random random(variant);
    random.fillBitsRandomly(state.getData(), state.getSize());
    settings.setValue("filterState", state.toBase64Encoding());
    juce::XmlElement setup("DEVICESETUP");
    setup.setAttribute("deviceType", "ALSA");
    setup.setAttribute("audioOutputDeviceName", "Card \"" + juce::String(variant) + "\" & <more>");
    setup.setAttribute("audioDeviceRate", 48000.0);
    setup.setAttribute("audioDeviceBufferSize", 256);
    setup.createNewChildElement("MIDIINPUT")->setAttribute("identifier", "midi-" + juce::String(variant));
    settings.setValue("audioSetup", &setup);
    settings.setValue("shouldMuteInput", variant % 2 == 0);
    settings.setValue("lastStateFile", "/home/u/Sessions/" + juce::String(variant) + " <loud>.state");
    settings.setValue("windowX", 100 + variant);
}

juce::StringPairArray juceRead(const juce::PropertiesFile::Options& options)
{
    auto reading = options;
    reading.doNotSave = true;
    juce::PropertiesFile settings(reading);
    return settings.getAllProperties();
}

} // namespace

TEST(StandaloneSettingsFile, WritesWhatJuceWritesAndItReadsBack)
{
    const ScopedHome home;
    const auto options = holderOptions(home.path());
    const auto ours = options.getDefaultFile();
    auto juceOptions = options;
    juceOptions.applicationName = "JuceWrote";
    {
        StandaloneSettingsFile settings(options);
        juce::PropertiesFile juceSettings(juceOptions);
        setHolderValues(settings, 1);
        setHolderValues(juceSettings, 1);
        const auto saved = settings.saveChanges();
        ASSERT_TRUE(saved) << saved.message();
        EXPECT_FALSE(settings.needsToBeSaved());
        ASSERT_TRUE(juceSettings.save());
    }
    EXPECT_EQ(ours.loadFileAsString(), juceOptions.getDefaultFile().loadFileAsString());
    EXPECT_TRUE(ours.loadFileAsString().contains("<DEVICESETUP")) << "the set-up as an element, as JUCE writes it";
    EXPECT_EQ(StandaloneSettings::problemWith(ours).describe(), "");
    juce::PropertySet expected;
    setHolderValues(expected, 1);
    EXPECT_EQ(juceRead(options), expected.getAllProperties());
}

TEST(StandaloneSettingsFile, AFullDiskAtEveryOffsetLeavesThePreviousFileAsItWas)
{
    const ScopedHome home;
    const auto options = holderOptions(home.path());
    const auto file = options.getDefaultFile();
    {
        StandaloneSettingsFile previous(options);
        setHolderValues(previous, 1);
    }
    const auto before = contentOf(file);
    ASSERT_GT(before.getSize(), 1000u);
    const auto folder = file.getParentDirectory();
    const auto entries = entriesUnder(folder);

    StandaloneSettingsFile settings(options);
    setHolderValues(settings, 2);
    const auto next = StandaloneSettings::write(settings.getAllProperties());
    const auto size = static_cast<std::size_t>(next.getNumBytesAsUTF8());
    int wrong = 0;
    for (std::size_t offset = 0; offset < size && wrong == 0; ++offset)
    {
        Result result;
        {
            const ScopedIoFault fault({IoCall::write, ENOSPC, offset, realPathOf(folder)});
            result = settings.saveChanges();
        }
        const bool right = !result && result.step() == Result::Step::write && result.error() == ENOSPC &&
                           contentOf(file) == before && entriesUnder(folder) == entries && settings.needsToBeSaved();
        if (!right)
        {
            ++wrong;
            ADD_FAILURE() << "the disk full after " << offset << " bytes: " << result.message();
        }
    }

    // With room for it the file is written whole and reads back.
    const auto saved = settings.saveChanges();
    ASSERT_TRUE(saved) << saved.message();
    EXPECT_EQ(file.loadFileAsString(), next);
    EXPECT_EQ(StandaloneSettings::problemWith(file).describe(), "");
    juce::PropertySet expected;
    setHolderValues(expected, 2);
    EXPECT_EQ(juceRead(options), expected.getAllProperties());
}

// A save that keeps failing writes one line until one succeeds; each step that fails says which.
TEST(StandaloneSettingsFile, AFailedSaveWritesOneLineToTheErrorLog)
{
    const ScopedHome home;
    const auto options = holderOptions(home.path());
    const auto file = options.getDefaultFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    const auto folder = realPathOf(file.getParentDirectory());
    EXPECT_EXIT(
        {
            StandaloneSettingsFile settings(options);
            bool right = true;
            for (int variant = 1; variant <= 3; ++variant)
            {
                setHolderValues(settings, variant);
                const ScopedIoFault fault({IoCall::write, ENOSPC, 100, folder});
                right = right && !settings.saveChanges();
            }
            {
                const ScopedIoFault fault({IoCall::rename, EIO, 0, folder});
                setHolderValues(settings, 4);
                right = right && !settings.saveChanges();
            }
            right = right && settings.saveChanges();
            std::exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Orvane3\\.settings not saved: could not write .*: No space left on device\\.");
    juce::StringArray lines;
    lines.addLines(home.path().getChildFile("vorquell.error.log").loadFileAsString().trimEnd());
    ASSERT_EQ(lines.size(), 2) << lines.joinIntoString("\n");
    EXPECT_TRUE(
        lines[0].startsWith("Standalone settings file " + file.getFullPathName() + " not saved: could not write"));
    EXPECT_TRUE(lines[0].endsWith(": No space left on device.")) << lines[0];
    EXPECT_TRUE(lines[1].endsWith(": Input/output error.")) << lines[1];
    EXPECT_EQ(StandaloneSettings::problemWith(file).describe(), "");
}

// A state file chosen in a folder named in another encoding: its path cannot be stored as it is, so it is left out
// (the log says so once) and everything else is saved.
TEST(StandaloneSettingsFile, AValueThatIsNotUtf8IsLeftOutAndTheRestSaved)
{
    const ScopedHome home;
    const auto options = holderOptions(home.path());
    const auto latin1 = juce::String(juce::CharPointer_UTF8("/home/u/Pr\xe9sets/a.state"));
    EXPECT_EXIT(
        {
            StandaloneSettingsFile settings(options);
            setHolderValues(settings, 1);
            settings.setValue("lastStateFile", latin1);
            const bool right = settings.saveChanges() && (settings.setValue("windowY", 5), settings.saveChanges());
            std::exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "the value for \"lastStateFile\" is not valid Unicode text and is not saved\\.");
    const auto values = juceRead(options);
    EXPECT_FALSE(values.containsKey("lastStateFile"));
    EXPECT_EQ(values["windowY"], "5");
    EXPECT_EQ(values["windowX"], "101");
    juce::StringArray lines;
    lines.addLines(home.path().getChildFile("vorquell.error.log").loadFileAsString().trimEnd());
    EXPECT_EQ(lines.size(), 1) << lines.joinIntoString("\n");
    EXPECT_EQ(StandaloneSettings::problemWith(options.getDefaultFile()).describe(), "");
}

// As JUCE's PropertiesFile: at once after a change for a delay of 0, and what is unsaved when the file closes.
TEST(StandaloneSettingsFile, SavesAfterAChangeAndAtTheEnd)
{
    const ScopedHome home;
    {
        const auto options = holderOptions(home.path(), 0);
        StandaloneSettingsFile settings(options);
        settings.setValue("windowX", 7);
        EXPECT_EQ(juceRead(options)["windowX"], "7");
    }
    const auto options = holderOptions(home.path(), -1);
    {
        StandaloneSettingsFile settings(options);
        settings.setValue("windowX", 8);
        EXPECT_EQ(juceRead(options)["windowX"], "7");
    }
    EXPECT_EQ(juceRead(options)["windowX"], "8");
}
