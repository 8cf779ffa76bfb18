// The settings-file reader under the fuzz checks (fuzz/SettingsFuzzInput.h): every seed and every crafted or
// found input kept in tests/fuzz (settings/corpus, settings/regressions), inputs too large to keep there (made
// here), then seeded mutations of the seeds. Each input also goes to disk as a settings file, where one the
// reader refuses must be kept aside whole and one it accepts must give its values. The libFuzzer target
// (scripts/fuzz) runs the same checks for longer.
#include "support/plugin/ScopedHome.h"
#include "fuzz/SettingsFuzzInput.h"
#include "jp/readers/RegularFile.h"
#include "jp/settings/SettingsFile.h"
#include "jp/settings/SettingsXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#ifndef ORVANE3_FUZZ_DIR
#error "ORVANE3_FUZZ_DIR names the folder of the seeds and the regression inputs"
#endif

using vq::jp::SettingsFile;
using vq::jp::SettingsXml;

namespace {

struct Input
{
    juce::String name;
    juce::MemoryBlock bytes;
};

std::vector<Input> inputsIn(const char* folder)
{
    std::vector<Input> inputs;
    auto files = juce::File(ORVANE3_FUZZ_DIR)
                     .getChildFile(folder)
                     .findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    files.sort();
    for (const auto& file : files)
    {
        Input input{file.getFileName(), {}};
        file.loadFileAsData(input.bytes);
        inputs.push_back(std::move(input));
    }
    return inputs;
}

juce::MemoryBlock bytesOf(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

/** The shapes of a hostile file too large to keep in the sources. */
std::vector<Input> largeInputs()
{
    juce::MemoryOutputStream keys;
    keys << "<PROPERTIES>";
    for (int i = 0; i < 200000; ++i)
        keys << "<VALUE name=\"key" << i << "\" val=\"" << i << "\"/>";
    keys << "</PROPERTIES>";
    return {
        {"200,000 keys (6 MB)", keys.getMemoryBlock()},
        {"a million levels (3 MB)",
         bytesOf("<PROPERTIES><VALUE name=\"a\">" + juce::String::repeatedString("<a>", 1000000) + "</VALUE>")},
        {"300,000 levels within the byte limit",
         bytesOf("<PROPERTIES><VALUE name=\"a\">" + juce::String::repeatedString("<a>", 300000) + "</VALUE>")},
        {"just over the byte limit", juce::MemoryBlock(SettingsXml::maxBytes + 1, true)},
    };
}

/** What a settings file holding the bytes comes to: a problem, or an empty text. */
std::string fileProblem(const juce::MemoryBlock& bytes, const juce::File& folder)
{
    const auto file = folder.getChildFile("fuzzed.settings");
    const juce::File aside(file.getFullPathName() + ".damaged-1");
    file.replaceWithData(bytes.getData(), bytes.getSize());
    const auto expected = SettingsXml::read(bytes.getData(), bytes.getSize());
    std::string problem;
    {
        SettingsFile settings(file);
        if (expected.problem.isNotEmpty())
        {
            juce::MemoryBlock kept;
            aside.loadFileAsData(kept);
            if (vq::jp::RegularFile::exists(file) || !(kept == bytes))
                problem = "a refused file was not kept aside whole";
            else if (settings.getAllProperties().size() != 0)
                problem = "a refused file gave values";
        }
        else if (!(settings.getAllProperties() == expected.values) || vq::jp::RegularFile::exists(aside))
            problem = "an accepted file did not give its values";
    }
    file.deleteFile();
    aside.deleteFile();
    return problem;
}

/**
 * Damages copies of the seeds the way storage does (flipped bits, cut files) and as an attacker would (markup
 * and references inserted, ranges repeated to nest or multiply elements), one to four changes per input.
 */
class Mutator
{
public:
    Mutator(std::vector<Input> seedInputs, int seed) : seeds(std::move(seedInputs)), random(seed) {}

    juce::MemoryBlock next()
    {
        auto bytes = seeds[static_cast<size_t>(random.nextInt(static_cast<int>(seeds.size())))].bytes;
        for (int changes = random.nextInt({1, 5}); --changes >= 0;)
            change(bytes);
        return bytes;
    }

private:
    size_t position(const juce::MemoryBlock& bytes)
    {
        return bytes.isEmpty() ? 0 : static_cast<size_t>(random.nextInt(static_cast<int>(bytes.getSize())));
    }

    void change(juce::MemoryBlock& bytes)
    {
        static const char* const fragments[] = {
            "<",         ">",    "/>",           "</a>",     "<a>",     "&",         "&amp;",
            "&#x1F600;", "&#0;", "&#xD800;",     "<!--",     "-->",     "<![CDATA[", "]]>",
            "<?",        "?>",   "<!DOCTYPE",    "\"",       "'",       "=",         "\xc3\xa9",
            "\xff",      "\r\n", "\xef\xbb\xbf", " name=\"", " val=\"", "<VALUE",    "<?xml version=\"1.0\"?>"};
        auto* data = static_cast<char*>(bytes.getData());
        switch (bytes.isEmpty() ? 2 : random.nextInt(5))
        {
        case 0:
            data[position(bytes)] ^= static_cast<char>(1 << random.nextInt(8));
            break;
        case 1:
            bytes.removeSection(position(bytes), static_cast<size_t>(random.nextInt({1, 33})));
            break;
        case 2:
        {
            const auto* fragment = fragments[random.nextInt(static_cast<int>(std::size(fragments)))];
            bytes.insert(fragment, std::strlen(fragment), position(bytes));
            break;
        }
        default:
        {
            // A range repeated many times over: deeper nesting, more elements, more keys.
            const auto from = position(bytes);
            const auto length = std::min<size_t>(bytes.getSize() - from, static_cast<size_t>(random.nextInt({1, 64})));
            const juce::MemoryBlock range(data + from, length);
            juce::MemoryBlock repeated;
            for (int i = random.nextInt({1, 200}); --i >= 0;)
                repeated.append(range.getData(), range.getSize());
            bytes.insert(repeated.getData(), repeated.getSize(), position(bytes));
            break;
        }
        }
    }

    std::vector<Input> seeds;
    juce::Random random;
};

} // namespace

TEST(SettingsFuzz, SeedsRegressionsAndLargeInputsReadSoundlyAndFilesKeepWhatTheyRefuse)
{
    vq::test::ScopedHome home;
    const auto seeds = inputsIn("settings/corpus");
    ASSERT_GE(seeds.size(), 4u);
    for (const auto& input : seeds)
        EXPECT_EQ(SettingsXml::read(input.bytes.getData(), input.bytes.getSize()).problem, "") << input.name;
    const auto regressions = inputsIn("settings/regressions");
    ASSERT_GE(regressions.size(), 20u);

    std::vector<Input> all(seeds);
    all.insert(all.end(), regressions.begin(), regressions.end());
    for (auto& input : largeInputs())
        all.push_back(std::move(input));
    for (const auto& input : all)
    {
        SCOPED_TRACE(input.name.toStdString());
        EXPECT_EQ(
            vq::test::settingsProblem(static_cast<const std::uint8_t*>(input.bytes.getData()), input.bytes.getSize()),
            "");
        EXPECT_EQ(fileProblem(input.bytes, home.path()), "");
    }
}

TEST(SettingsFuzz, MutatedSeedsReadSoundly)
{
    vq::test::ScopedHome home;
    Mutator mutator(inputsIn("settings/corpus"), 3836);
    int accepted = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const auto bytes = mutator.next();
        const auto problem =
            vq::test::settingsProblem(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize());
        ASSERT_EQ(problem, "") << "mutation " << i << ": "
                               << juce::String::fromUTF8(static_cast<const char*>(bytes.getData()),
                                                         static_cast<int>(bytes.getSize()))
                                      .substring(0, 400);
        accepted += SettingsXml::read(bytes.getData(), bytes.getSize()).problem.isEmpty() ? 1 : 0;
        // A few through the file as well.
        if (i % 100 == 0)
        {
            ASSERT_EQ(fileProblem(bytes, home.path()), "") << "mutation " << i;
        }
    }
    // Both outcomes are exercised.
    EXPECT_GT(accepted, 300);
    EXPECT_LT(accepted, 2700);
}
