// A session state or a preset file the plug-in refuses leaves one line in the error log, naming the reader's reason
// (the host keeps the refused state, so the log is where the user learns why it was not taken); a missing default
// preset, and everything the plug-in takes, leave none. Each case runs in a child process with a HOME of its own,
// since the error log is opened once per process.
#include "jp/readers/SafeTreeReader.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/ScopedHome.h"
#include "support/plugin/StateBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>

using vq::jp::SafeTreeReader;
using vq::jp::orvane3::OrvaneAudioProcessor;
using namespace vq::test;

namespace {

juce::StringArray logLines(const ScopedHome& home)
{
    juce::StringArray lines;
    lines.addLines(home.path().getChildFile("vorquell.error.log").loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

/** Bytes the tree reader refuses, and the reason it gives. */
struct Refused
{
    const char* what;
    juce::MemoryBlock bytes;
    const char* reason;
};

std::vector<Refused> refusedStates(OrvaneAudioProcessor& processor)
{
    const auto good = blobOf(processor);
    juce::ValueTree otherRoot("Other");
    otherRoot.copyPropertiesAndChildrenFrom(processor.getLiveState(), nullptr);
    return {{"no bytes", {}, "no bytes"},
            {"half a state", juce::MemoryBlock(good.getData(), good.getSize() / 2), nullptr},
            {"another plug-in's root", bytesOf(otherRoot), nullptr}};
}

} // namespace

TEST(RefusalLog, ARefusedSessionStateWritesOneLineWithTheReason)
{
    const ScopedHome home;
    OrvaneAudioProcessor processor;
    const auto cases = refusedStates(processor);
    // What the plug-in saves once it has installed a state (installing adds properties); taking it writes nothing.
    restore(processor, blobOf(processor));
    const auto before = blobOf(processor);
    EXPECT_EXIT(
        {
            restore(processor, before);
            for (const auto& c : cases)
                restore(processor, c.bytes);
            std::exit(blobOf(processor) == before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "a saved state of 0 bytes is refused \\(no bytes\\)");
    const auto lines = logLines(home);
    ASSERT_EQ(lines.size(), static_cast<int>(cases.size())) << lines.joinIntoString("\n");
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const auto& c = cases[i];
        const auto reason = SafeTreeReader::parse(c.bytes.getData(), c.bytes.getSize(), processor.getLiveState().getType())
                                .problem()
                                .describe();
        ASSERT_TRUE(reason.isNotEmpty());
        if (c.reason != nullptr)
        {
            EXPECT_EQ(reason, c.reason);
        }
        EXPECT_EQ(lines[static_cast<int>(i)], processor.getName() + ": a saved state of " +
                                                  juce::String(c.bytes.getSize()) + " bytes is refused (" + reason +
                                                  "); the current settings are kept.");
    }
}

TEST(RefusalLog, ARefusedPresetWritesOneLineWithTheReasonAndAMissingDefaultNone)
{
    const ScopedHome home;
    const auto folder = home.path().getChildFile("Presets");
    ASSERT_TRUE(folder.createDirectory());
    const auto damaged = folder.getChildFile("Damaged.vqp");
    const auto aFolder = folder.getChildFile("A folder.vqp");
    ASSERT_TRUE(aFolder.createDirectory());
    // The default preset is missing at construction: no line.
    OrvaneAudioProcessor processor;
    const auto good = blobOf(processor);
    ASSERT_TRUE(damaged.replaceWithData(good.getData(), good.getSize() / 2));
    EXPECT_EXIT(
        {
            const bool refused = !processor.loadPresetFile(damaged.getFullPathName()) &&
                                 !processor.loadPresetFile(aFolder.getFullPathName()) &&
                                 !processor.loadPresetFile(folder.getChildFile("Missing.vqp").getFullPathName());
            std::exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Preset file .*Damaged\\.vqp is refused \\(");
    const auto lines = logLines(home);
    ASSERT_EQ(lines.size(), 2) << lines.joinIntoString("\n");
    const auto reason = SafeTreeReader::parseFile(damaged, processor.getLiveState().getType()).problem().describe();
    ASSERT_TRUE(reason.isNotEmpty());
    EXPECT_EQ(lines[0], "Preset file " + damaged.getFullPathName() + " is refused (" + reason +
                            "); the current settings are kept.");
    EXPECT_EQ(lines[1], "Preset file " + aFolder.getFullPathName() +
                            " is refused (not a regular file); the current settings are kept.");
}
