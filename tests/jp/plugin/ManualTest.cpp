// The user manual the info menu opens, as the build typeset it: a PDF of a few pages whose text names every
// control of the plug-in. Its text is read back from the PDF's compressed page streams (the strings the pages
// draw, joined and without blanks, since the typesetter splits words for kerning).
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

/** The strings drawn by every content stream of the PDF, in order, without blanks. */
std::string drawnText(const std::string& pdf)
{
    std::string text;
    for (auto at = pdf.find("/Length "); at != std::string::npos; at = pdf.find("/Length ", at + 1))
    {
        const auto length = std::strtol(pdf.c_str() + at + 8, nullptr, 10);
        const auto start = pdf.find("stream\n", at);
        if (length <= 0 || start == std::string::npos || start + 7 + static_cast<size_t>(length) > pdf.size())
            continue;
        juce::MemoryInputStream compressed(pdf.data() + start + 7, static_cast<size_t>(length), false);
        juce::GZIPDecompressorInputStream inflate(&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat);
        juce::MemoryBlock block;
        inflate.readIntoMemoryBlock(block);
        const std::string content(static_cast<const char*>(block.getData()), block.getSize());
        // Literal strings: "(" ... ")" with backslash escapes.
        for (size_t i = 0; i < content.size(); ++i)
        {
            if (content[i] != '(')
                continue;
            for (++i; i < content.size() && content[i] != ')'; ++i)
                text += content[i] == '\\' && i + 1 < content.size() ? content[++i] : content[i];
        }
    }
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

} // namespace

TEST(Manual, APdfOfAFewPagesThatNamesEveryControl)
{
    const juce::File manual(ORVANE3_MANUAL_BUILD_FILE);
    ASSERT_TRUE(manual.existsAsFile()) << manual.getFullPathName();
    juce::MemoryBlock data;
    ASSERT_TRUE(manual.loadFileAsData(data));
    const std::string pdf(static_cast<const char*>(data.getData()), data.getSize());
    EXPECT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
    EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos);
    int pages = 0;
    for (auto at = pdf.find("/Type /Page\n"); at != std::string::npos; at = pdf.find("/Type /Page\n", at + 1))
        ++pages;
    EXPECT_GE(pages, 2);
    EXPECT_LE(pages, 6) << "a short manual";

    const auto text = drawnText(pdf);
    // The menu bar, the level section, the band columns, the settings panel and the footer.
    const char* const names[] = {"Orvane3", "3.10.3", "Undo", "Redo", "A|B", "Copy", "Saveas...",
                                 "Setpresetfolder", "Setasdefault", "Restorefactorypresets", "CheckforUpdates",
                                 "Website", "Manual", "Softbypass", "IN,OUTfaders", "Read-outs", "Volumefader",
                                 "Gainbar", "Powerbutton", "Solo", "Link", "crossoverfrequencies", "CONTROLS",
                                 "THRESHOLD", "RATIO", "ATTACK,RELEASE", "CHANNELMODE", "SETTINGS", "DETECTION",
                                 "CHANNELLINK", "WEIGHTING", "GLOBALBANDTRIM", "PARALLELMODE", "CROSSOVERFILTERS",
                                 "OFFLINERENDERMASTERQ", "BANDCOMPENSATIONGAIN", "FILTERSLOPE", "LUFS",
                                 "BandsLinked", "ParallelMode", "Left-RightMode", "Filters"};
    for (const auto* name : names)
        EXPECT_NE(text.find(name), std::string::npos) << name;
}
