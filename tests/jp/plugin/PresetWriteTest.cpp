// Preset files land whole or not at all, and a save that cannot be done says why: "Save as..." over an existing
// preset and "Set as default" with the disk full at every offset of the new preset, or failing to create, flush,
// close or rename the new file, leave the file that was there byte for byte and no stray file beside it; names up
// to the file system's limit save; the factory restore replaces a user's same-named file whole or not at all; and
// the first use's preset folder never replaces what another instance put at its path meanwhile.
#include "support/IoFaults.h"
#include "support/plugin/FolderContents.h"
#include "support/plugin/NameRival.h"
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

using vq::file::Result;
using vq::jp::orvane3::OrvaneAudioProcessor;
using namespace vq::test;

namespace {

class PresetWriteTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }

    /** A preset of another state than the live one, written by another instance. */
    void writeOtherPreset(const juce::File& file)
    {
        OrvaneAudioProcessor other;
        setValueOf(other, "LR LF Ratio", 7.0f);
        ASSERT_TRUE(other.savePresetFile(file.getFullPathName(), false));
    }

    ScopedHome home;
    OrvaneAudioProcessor processor;
    juce::File folder{processor.getPresetFolder()};
};

} // namespace

TEST_F(PresetWriteTest, AFullDiskAtEveryOffsetLeavesThePreviousPresetAsItWas)
{
    setValueOf(processor, "LR MF Threshold", -21.0f);
    processor.dataProperties.lufsType.set(2);
    const auto scratch = home.path().getChildFile("scratch.vqp");

    struct Case
    {
        const char* what;
        const char* name;
        bool makeCurrent;
    };
    const Case cases[] = {{"Save as... over a preset", "Warm.vqp", true},
                          {"Set as default over the default preset", "Default Setting.vqp", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The bytes the save writes (the state, the current preset's name in it).
        ASSERT_TRUE(processor.savePresetFile(scratch.getFullPathName(), false));
        const auto next = contentOf(scratch);
        ASSERT_GT(next.getSize(), 1000u);
        const auto target = folder.getChildFile(c.name);
        writeOtherPreset(target);
        const auto before = contentOf(target);
        ASSERT_NE(before, next);
        const auto entries = entriesUnder(folder);
        const auto name = processor.presetCurrent.get();
        const bool modified = processor.modified;

        int wrong = 0;
        for (std::size_t offset = 0; offset < next.getSize() && wrong == 0; ++offset)
        {
            Result result;
            {
                const ScopedIoFault fault({IoCall::write, ENOSPC, offset, realPathOf(folder)});
                result = processor.savePresetFile(target.getFullPathName(), c.makeCurrent);
            }
            const bool right = !result && result.step() == Result::Step::write && result.error() == ENOSPC &&
                               contentOf(target) == before && entriesUnder(folder) == entries &&
                               processor.presetCurrent.get() == name && processor.modified == modified;
            if (!right)
            {
                ++wrong;
                ADD_FAILURE() << "the disk full after " << offset << " bytes: " << result.message();
            }
        }

        // With room for it the preset is written whole and loads in a new instance.
        const auto saved = processor.savePresetFile(target.getFullPathName(), c.makeCurrent);
        ASSERT_TRUE(saved) << saved.message();
        EXPECT_EQ(contentOf(target), next);
        OrvaneAudioProcessor fresh;
        ASSERT_TRUE(fresh.loadPresetFile(target.getFullPathName()));
        EXPECT_FLOAT_EQ(valueOf(fresh, "LR MF Threshold"), -21.0f);
        EXPECT_EQ(fresh.dataProperties.lufsType.get(), 2);
    }
}

TEST_F(PresetWriteTest, AFailureAtAnyOtherStepLeavesThePreviousPresetAndSaysWhich)
{
    using Step = Result::Step;
    struct Case
    {
        const char* what;
        IoFault fault;
        Step step;
        int error;
    };
    const auto under = realPathOf(folder);
    const Case cases[] = {
        {"no room for a new file", {IoCall::createFile, ENOSPC, 0, under}, Step::createTemporary, ENOSPC},
        {"a folder the user may not write", {IoCall::createFile, EACCES, 0, under}, Step::createTemporary, EACCES},
        {"a read-only file system", {IoCall::createFile, EROFS, 0, under}, Step::createTemporary, EROFS},
        {"a drive that fails the flush", {IoCall::fsync, EIO, 0, under}, Step::syncFile, EIO},
        {"a network file system that fails the close", {IoCall::close, EIO, 0, under}, Step::close, EIO},
        {"a rename that fails", {IoCall::rename, EIO, 0, under}, Step::rename, EIO},
    };
    const auto target = folder.getChildFile("Warm.vqp");
    writeOtherPreset(target);
    const auto before = contentOf(target);
    processor.dataProperties.lufsType.set(1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Result result;
        {
            const ScopedIoFault fault(c.fault);
            result = processor.savePresetFile(target.getFullPathName(), true);
        }
        EXPECT_FALSE(result);
        EXPECT_EQ(result.step(), c.step) << result.message();
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(contentOf(target), before);
        EXPECT_EQ(entriesUnder(folder), std::set<std::string>{"Warm.vqp"});
        EXPECT_EQ(processor.presetCurrent.get(), "Default Setting");
        EXPECT_TRUE(processor.modified);
    }

    // Writes cut short (a pipe, a network file system) go on until every byte is written.
    {
        const ScopedIoFault fault({IoCall::write, 0, 0, under, 7});
        ASSERT_TRUE(processor.savePresetFile(target.getFullPathName(), true));
        EXPECT_GT(ioFaultHits(), 100u);
    }
    OrvaneAudioProcessor fresh;
    ASSERT_TRUE(fresh.loadPresetFile(target.getFullPathName()));
    EXPECT_EQ(fresh.dataProperties.lufsType.get(), 1);
}

TEST_F(PresetWriteTest, EveryNameTheFileSystemTakesSaves)
{
    // File names of 235 to 255 bytes with the extension, in ASCII and in two-byte characters; one byte more is
    // refused by the file system, and said so.
    for (int bytes = 235; bytes <= 256; ++bytes)
        for (const bool twoByteCharacters : {false, true})
        {
            SCOPED_TRACE(testing::Message()
                         << bytes << " bytes" << (twoByteCharacters ? " of two-byte characters" : ""));
            juce::String name;
            const int stem = bytes - 4;
            if (twoByteCharacters)
                name = juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), stem / 2) +
                       juce::String::repeatedString("n", stem % 2);
            else
                name = juce::String::repeatedString("n", stem);
            const auto file = folder.getChildFile(name + ".vqp");
            ASSERT_EQ(file.getFileName().getNumBytesAsUTF8(), static_cast<std::size_t>(bytes));

            for (int round = 0; round < 2; ++round)
            {
                setValueOf(processor, "LR LF Ratio", 2.0f + static_cast<float>(round));
                const auto result = processor.savePresetFile(file.getFullPathName(), true);
                if (bytes > 255)
                {
                    EXPECT_FALSE(result);
                    EXPECT_EQ(result.error(), ENAMETOOLONG) << result.message();
                    continue;
                }
                ASSERT_TRUE(result) << result.message();
                EXPECT_EQ(processor.presetCurrent.get(), name);
                OrvaneAudioProcessor fresh;
                ASSERT_TRUE(fresh.loadPresetFile(file.getFullPathName()));
                EXPECT_FLOAT_EQ(valueOf(fresh, "LR LF Ratio"), 2.0f + static_cast<float>(round));
                EXPECT_EQ(fresh.presetCurrent.get(), name);
            }
            file.deleteFile();
            EXPECT_TRUE(entriesUnder(folder).empty());
        }
}

TEST_F(PresetWriteTest, TheFactoryRestoreReplacesAUsersSameNamedFileWholeOrNotAtAll)
{
    const auto factory = home.path().getChildFile("factory");
    ASSERT_TRUE(factory.getChildFile("Sub").createDirectory());
    writeOtherPreset(factory.getChildFile("Glue.vqp"));
    writeOtherPreset(factory.getChildFile("Sub/Deep.vqp"));
    ASSERT_TRUE(folder.getChildFile("Sub").createDirectory());
    ASSERT_TRUE(folder.getChildFile("Glue.vqp").replaceWithText("the user's own"));
    ASSERT_TRUE(folder.getChildFile("Sub/Deep.vqp").replaceWithText("the user's own too"));
    ASSERT_TRUE(folder.getChildFile("Mine.vqp").replaceWithText("mine"));
    processor.setFactoryPresetFolder(factory);
    const auto total = factory.getChildFile("Glue.vqp").getSize() + factory.getChildFile("Sub/Deep.vqp").getSize();
    const auto entries = entriesUnder(folder);

    const auto wholeOrOld = [](const juce::File& file, const juce::File& source, const char* old) {
        const auto content = contentOf(file);
        return content == contentOf(source) || content.toString() == old;
    };
    // Each offset past the first file's end flushes that file to the disk first: every offset in the first
    // bytes, around each file's end, and a spread of the others.
    const auto firstSize = factory.getChildFile("Glue.vqp").getSize();
    std::set<juce::int64> offsets;
    for (juce::int64 offset = 0; offset < total; offset += offset < 64 ? 1 : 61)
        offsets.insert(offset);
    for (const auto end : {firstSize, total})
        for (juce::int64 offset = end - 3; offset < end; ++offset)
            offsets.insert(offset);
    offsets.insert(firstSize);
    int wrong = 0;
    for (const auto offset : offsets)
    {
        if (wrong > 0)
            break;
        Result result;
        {
            const ScopedIoFault fault({IoCall::write, ENOSPC, static_cast<std::uint64_t>(offset), realPathOf(folder)});
            result = processor.restoreFactoryPresets();
        }
        const bool right =
            !result && result.error() == ENOSPC &&
            wholeOrOld(folder.getChildFile("Glue.vqp"), factory.getChildFile("Glue.vqp"), "the user's own") &&
            wholeOrOld(folder.getChildFile("Sub/Deep.vqp"), factory.getChildFile("Sub/Deep.vqp"),
                       "the user's own too") &&
            folder.getChildFile("Mine.vqp").loadFileAsString() == "mine" && entriesUnder(folder) == entries;
        if (!right)
        {
            ++wrong;
            ADD_FAILURE() << "the disk full after " << offset << " bytes: " << result.message();
        }
    }
    ASSERT_TRUE(processor.restoreFactoryPresets());
    EXPECT_EQ(contentOf(folder.getChildFile("Glue.vqp")), contentOf(factory.getChildFile("Glue.vqp")));
    EXPECT_EQ(contentOf(folder.getChildFile("Sub/Deep.vqp")), contentOf(factory.getChildFile("Sub/Deep.vqp")));
    EXPECT_EQ(folder.getChildFile("Mine.vqp").loadFileAsString(), "mine");

    // A factory file that is no regular file stops the copy and says so.
    ASSERT_EQ(::mkfifo(factory.getChildFile("A fifo.vqp").getFullPathName().toRawUTF8(), 0644), 0);
    const auto refused = processor.restoreFactoryPresets();
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.reason(), "not a regular file");
    EXPECT_FALSE(folder.getChildFile("A fifo.vqp").exists());
}

// Another instance makes the preset folder between this one's look and its rename: what it made stays.
TEST_F(PresetWriteTest, TheFirstUsesFolderNeverReplacesWhatAnotherInstancePutThere)
{
    const auto factory = home.path().getChildFile("factory");
    ASSERT_TRUE(factory.createDirectory());
    writeOtherPreset(factory.getChildFile("Glue.vqp"));
    processor.setFactoryPresetFolder(factory);
    ASSERT_TRUE(folder.deleteRecursively());

    {
        const ScopedNameRival rival(folder.getFullPathName().toStdString(), RivalEntry::folder);
        processor.createPresetFolderIfMissing();
        EXPECT_TRUE(nameRivalStruck());
    }
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_TRUE(entriesUnder(folder).empty()) << "the other instance's folder was replaced";
    EXPECT_EQ(entriesUnder(folder.getParentDirectory()), std::set<std::string>{folder.getFileName().toStdString()})
        << "the copy made beside it is gone";

    // Without a rival the folder arrives filled.
    ASSERT_TRUE(folder.deleteRecursively());
    processor.createPresetFolderIfMissing();
    EXPECT_EQ(contentOf(folder.getChildFile("Glue.vqp")), contentOf(factory.getChildFile("Glue.vqp")));
}
