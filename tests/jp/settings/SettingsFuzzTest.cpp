// The settings-file reader under the fuzz checks (fuzz/SettingsFuzzInput.h): every seed and every crafted or
// found input kept in tests/fuzz (settings/corpus, settings/regressions), hostile inputs too large to keep there
// (made here), then seeded mutations of the seeds. Each input also goes to disk as a settings file, where one the
// reader refuses must be kept aside whole and one it accepts must give its values. A hostile input the reader
// refuses must be refused early: the byte at which it is refused bounds the work it cost (the reader moves
// forward through the text, and what it builds up to there is bounded by its limits), so a shape that made the
// reader's work grow with the square of its size shows as one refused late or not at all. What reading the
// accepted ones costs is measured in bench/plugin/SettingsBench.cpp. The libFuzzer target (scripts/fuzz) runs the
// same checks for longer.
#include "fuzz/KeptFuzzInputs.h"
#include "fuzz/SettingsFuzzInput.h"
#include "jp/readers/RegularFile.h"
#include "jp/settings/SettingsFile.h"
#include "jp/settings/SettingsXml.h"
#include "support/plugin/ScopedHome.h"
#include "support/plugin/SettingsTextOfPieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using vq::jp::SettingsFile;
using vq::jp::SettingsXml;
using vq::test::FuzzInputFile;
using vq::test::settingsTextOfPieces;

namespace {

juce::MemoryBlock bytesOf(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

/** A hostile input too large to keep in the sources, and how far the reader may read it before refusing it. */
struct LargeInput
{
    const char* what;
    juce::MemoryBlock bytes;
    /**
     * -1: read whole (its cost is measured in the benchmark); else refused at a byte up to this one (a refusal for
     * the size, which has no byte, included).
     */
    juce::int64 refusedBefore;
};

std::vector<LargeInput> largeInputs()
{
    juce::MemoryOutputStream keys;
    keys << "<PROPERTIES>";
    for (int i = 0; i < 200000; ++i)
        keys << "<VALUE name=\"key" << i << "\" val=\"" << i << "\"/>";
    keys << "</PROPERTIES>";
    const auto attribute = [](int i) { return " a" + juce::String(i) + "=\"\""; };
    // Refused for its size before a byte of it is read.
    constexpr juce::int64 unread = 0;
    std::vector<LargeInput> inputs;
    inputs.push_back({"200,000 keys (6 MB)", keys.getMemoryBlock(), unread});
    inputs.push_back(
        {"a million levels (3 MB)",
         bytesOf("<PROPERTIES><VALUE name=\"a\">" + juce::String::repeatedString("<a>", 1000000) + "</VALUE>"),
         unread});
    inputs.push_back({"just over the byte limit", juce::MemoryBlock(SettingsXml::maxBytes + 1, true), unread});
    inputs.push_back(
        {"300,000 levels within the byte limit",
         bytesOf("<PROPERTIES><VALUE name=\"a\">" + juce::String::repeatedString("<a>", 300000) + "</VALUE>"), 200});
    // The shapes that made the reader's time grow with the square of their size: every attribute of an element,
    // text node and CDATA section was added after a walk along the others; and every distinct attribute name
    // joins JUCE's sorted pool of names.
    inputs.push_back({"80,000 attributes in one element (790 KB)", settingsTextOfPieces(attribute, true, 80000), 1000});
    inputs.push_back({"80,000 empty CDATA sections (940 KB)",
                      settingsTextOfPieces([](int) { return "<![CDATA[]]>"; }, false, 80000), 100000});
    inputs.push_back(
        {"1 MiB of text nodes between elements", settingsTextOfPieces([](int) { return "<b/>x"; }, false), 25000});
    inputs.push_back({"1 MiB of empty elements", settingsTextOfPieces([](int) { return "<b/>"; }, false), 40000});
    inputs.push_back({"1 MiB of elements of two attributes of their own names",
                      settingsTextOfPieces([](int i) { return "<b n" + juce::String(i) + "=\"\" m=\"\"/>"; }, false),
                      60000});
    // Shapes whose cost grows with their size alone: read whole.
    const auto references = juce::String::repeatedString("&amp;&#x1F600;", int(SettingsXml::maxBytes / 14) - 8);
    inputs.push_back({"1 MiB of references in a value",
                      bytesOf("<PROPERTIES><VALUE name=\"a\" val=\"" + references + "\"/></PROPERTIES>"), -1});
    inputs.push_back({"1 MiB of text and comments", settingsTextOfPieces([](int) { return "x<!---->"; }, false), -1});
    // Read whole, but written again as an escaped attribute its references would take more than the limit.
    inputs.push_back({"1 MiB of references in a text", settingsTextOfPieces([](int) { return "&amp;"; }, false), 0});
    return inputs;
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
        if (!expected.has_value())
        {
            juce::MemoryBlock kept;
            aside.loadFileAsData(kept);
            if (vq::jp::RegularFile::exists(file) || !(kept == bytes))
                problem = "a refused file was not kept aside whole";
            else if (settings.getAllProperties().size() != 0)
                problem = "a refused file gave values";
        }
        else if (!(settings.getAllProperties() == *expected) || vq::jp::RegularFile::exists(aside))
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
    Mutator(std::vector<FuzzInputFile> seedInputs, int seed) : seeds(std::move(seedInputs)), random(seed) {}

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

    std::vector<FuzzInputFile> seeds;
    juce::Random random;
};

} // namespace

TEST(SettingsFuzz, SeedsRegressionsAndLargeInputsReadSoundlyAndFilesKeepWhatTheyRefuse)
{
    vq::test::ScopedHome home;
    const auto kept = vq::test::keptFuzzInputs("settings");
    ASSERT_GE(kept.seeds.size(), 4u);
    for (const auto& input : kept.seeds)
        EXPECT_TRUE(SettingsXml::read(input.bytes.getData(), input.bytes.getSize()).has_value()) << input.name;
    ASSERT_GE(kept.regressions.size(), 20u);

    for (const auto& input : kept.all())
    {
        SCOPED_TRACE(input.name.toStdString());
        EXPECT_EQ(
            vq::test::settingsProblem(static_cast<const std::uint8_t*>(input.bytes.getData()), input.bytes.getSize()),
            "");
        EXPECT_EQ(fileProblem(input.bytes, home.path()), "");
    }
}

TEST(SettingsFuzz, LargeHostileInputsAreRefusedEarlyOrReadSoundly)
{
    vq::test::ScopedHome home;
    for (const auto& input : largeInputs())
    {
        SCOPED_TRACE(input.what);
        const auto result = SettingsXml::read(input.bytes.getData(), input.bytes.getSize());
        if (input.refusedBefore < 0)
            EXPECT_TRUE(result.has_value()) << result.problem().describe();
        else
        {
            EXPECT_FALSE(result.has_value());
            EXPECT_LE(result.problem().byte(), input.refusedBefore) << result.problem().describe();
        }
        EXPECT_EQ(
            vq::test::settingsProblem(static_cast<const std::uint8_t*>(input.bytes.getData()), input.bytes.getSize()),
            "");
        EXPECT_EQ(fileProblem(input.bytes, home.path()), "");
    }
}

TEST(SettingsFuzz, MutatedSeedsReadSoundly)
{
    vq::test::ScopedHome home;
    Mutator mutator(vq::test::keptFuzzInputs("settings").seeds, 3836);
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
        accepted += SettingsXml::read(bytes.getData(), bytes.getSize()).has_value() ? 1 : 0;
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
