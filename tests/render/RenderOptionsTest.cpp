/*
 * Tests the renderer's command-line parser on its own, without any engine. The first tests check
 * the defaults filled in for a bare INPUT OUTPUT pair, then every option in both its spaced and
 * its `--name=value` spelling, then the error text left for each refused argument list. The last
 * test reads `usage()` against the band layout, the channel-group field names and the parameter
 * table, so the help text has to follow those tables rather than a fixed copy of them.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/RenderOptions.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/parameter/Table.h"

namespace {

using orvane3::render::parse_render_options;
using orvane3::render::RenderOptions;

TEST(RenderOptions, DefaultsAndEveryOption)
{
    RenderOptions options;
    std::string error;
    // With only the two paths, every option keeps its default: quality 1, slope and topology 0,
    // fixed host blocks of 512 frames, no random blocks and no glide.
    ASSERT_TRUE(parse_render_options({"in.wav", "out.wav"}, options, error)) << error;
    EXPECT_EQ(options.quality, 1);
    EXPECT_EQ(options.slope, 0);
    EXPECT_EQ(options.topology, 0);
    EXPECT_EQ(options.blocks.length, 512u);
    EXPECT_FALSE(options.blocks.random);
    EXPECT_EQ(options.glideMs, 0.0f);
    // Only the first and last of the four default crossovers are checked here.
    EXPECT_EQ(options.crossovers[0], 160.0f);
    EXPECT_EQ(options.crossovers[3], 11000.0f);

    RenderOptions all;
    // Options and the two paths may be mixed. `in.flac`, the first bare word, becomes INPUT and
    // the last one becomes OUTPUT. `--slope=1` and `--set=x=1` use the attached spelling, where
    // only the first `=` separates the name from its value, so the assignment keeps `x=1`.
    ASSERT_TRUE(parse_render_options({"--quality",      "2",
                                      "--slope=1",      "in.flac",
                                      "--topology",     "1",
                                      "--bands",        "10110",
                                      "--crossovers",   "100,1000,5000,10000",
                                      "--set",          "ratio=4",
                                      "--set=x=1",      "--block",
                                      "random:7",       "--compensate",
                                      "--band-outputs", "bands/b",
                                      "--meters",       "m.csv",
                                      "--glide-ms",     "12.5",
                                      "--bench",        "out.wav"},
                                     all, error))
        << error;
    EXPECT_EQ(all.input, "in.flac");
    EXPECT_EQ(all.output, "out.wav");
    EXPECT_EQ(all.quality, 2);
    EXPECT_EQ(all.slope, 1);
    EXPECT_EQ(all.topology, 1);
    // `--bands 10110` is read one character per band, with the first character going to the first
    // band.
    const std::uint8_t expectedBands[5] = {1, 0, 1, 1, 0};
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(all.bandEnabled[b], expectedBands[b]);
    EXPECT_EQ(all.crossovers[1], 1000.0f);
    // Each `--set` is kept verbatim and in order; the field names are not checked while parsing,
    // which is why `x=1` passes.
    EXPECT_EQ(all.assignments, (std::vector<std::string>{"ratio=4", "x=1"}));
    EXPECT_TRUE(all.blocks.random);
    // `random:7` turns on random block lengths and takes 7 as their seed.
    EXPECT_EQ(all.blocks.seed, 7u);
    EXPECT_TRUE(all.compensate);
    EXPECT_TRUE(all.bench);
    EXPECT_EQ(all.bandOutputPrefix, "bands/b");
    EXPECT_EQ(all.metersCsv, "m.csv");
    EXPECT_EQ(all.glideMs, 12.5f);
}

TEST(RenderOptions, RefusesWhatItDoesNotUnderstand)
{
    // Each case pairs an argument list with a piece of the error text. Only that piece must
    // appear, so the wording around it may change. The `4294967295` case must get the same range
    // message as `1048577` rather than being accepted.
    const struct
    {
        std::vector<std::string> arguments;
        const char* messagePart;
    } cases[] = {
        {{"in.wav"}, "INPUT and OUTPUT"},
        {{"a", "b", "c"}, "unexpected argument c"},
        {{"--quality", "3", "a", "b"}, "--quality"},
        {{"--quality", "-1", "a", "b"}, "--quality"},
        {{"--slope", "x", "a", "b"}, "--slope"},
        {{"--topology", "2", "a", "b"}, "--topology"},
        {{"--bands", "1111", "a", "b"}, "--bands"},
        {{"--bands", "11121", "a", "b"}, "--bands"},
        {{"--bands", "00000", "a", "b"}, "at least one band"},
        {{"--crossovers", "1,2,3", "a", "b"}, "--crossovers"},
        {{"--crossovers", "1,2,3,4,5", "a", "b"}, "--crossovers"},
        {{"--crossovers", "1,2,nan,4", "a", "b"}, "--crossovers"},
        {{"--block", "0", "a", "b"}, "--block"},
        {{"--block", "1048577", "a", "b"}, "from 1 to 1048576"},
        {{"--block", "4294967295", "a", "b"}, "from 1 to 1048576"},
        {{"--block", "random:", "a", "b"}, "--block"},
        {{"--glide-ms", "-1", "a", "b"}, "--glide-ms takes milliseconds from 0 to 1000"},
        {{"--glide-ms", "1000.5", "a", "b"}, "--glide-ms"},
        {{"--glide-ms", "nan", "a", "b"}, "--glide-ms"},
        {{"--glide-ms", "5ms", "a", "b"}, "--glide-ms"},
        {{"a", "b", "--glide-ms"}, "needs a value"},
        {{"--frobnicate", "a", "b"}, "unknown option --frobnicate"},
        {{"a", "b", "--quality"}, "needs a value"},
        {{"--bench=1", "a", "b"}, "takes no value"},
    };
    // Each case gets a fresh RenderOptions, so a refused case cannot leave fields set for the next
    // one.
    for (const auto& c : cases)
    {
        RenderOptions options;
        std::string error;
        EXPECT_FALSE(parse_render_options(c.arguments, options, error)) << c.messagePart;
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
}

TEST(RenderOptions, LongestBlockIsAccepted)
{
    RenderOptions options;
    std::string error;
    // 1048576 is the upper end of the range quoted in the refusal above, and it must still be
    // accepted.
    ASSERT_TRUE(parse_render_options({"--block", "1048576", "a", "b"}, options, error)) << error;
    EXPECT_EQ(options.blocks.length, 1048576u);
}

// The help describes the fields, bands and ranges the tables give, so a band or a parameter field added
// there shows up in it.
TEST(RenderOptions, TheHelpNamesEveryBandFieldAndRangeOfTheTables)
{
    using vq::orvane::v3::BandLayout;
    using vq::orvane::v3::ChannelGroups;
    using vq::orvane::v3::parameter::Table;
    const std::string help = orvane3::render::usage();
    const auto mentions = [&help](const std::string& text) { return help.find(text) != std::string::npos; };

    // The band names joined by single spaces and the default crossovers joined by commas must each
    // appear as one unbroken run in the help.
    std::string bands, crossovers;
    for (std::size_t b = 0; b < BandLayout::count; ++b)
        bands += (b > 0 ? " " : "") + std::string(BandLayout::names[b]);
    for (std::size_t k = 0; k < BandLayout::crossoverCount; ++k)
        crossovers += (k > 0 ? "," : "") + std::to_string(BandLayout::crossovers[k].defaultHz);
    EXPECT_TRUE(mentions(bands)) << bands;
    // The `--bands` default is one '1' per band, so the help has to show a string as long as the
    // layout.
    EXPECT_TRUE(mentions("(default " + std::string(BandLayout::count, '1') + ")"));
    EXPECT_TRUE(mentions("(default " + crossovers + ")")) << crossovers;
    // The naming of band outputs is checked through the file name of the last band.
    EXPECT_TRUE(mentions(std::string("PREFIX-") + BandLayout::names[BandLayout::count - 1] + ".wav"));
    // A leading space makes each channel-group name match as a separate word rather than inside a
    // longer one.
    for (const char* group : ChannelGroups::fieldNames)
        EXPECT_TRUE(mentions(std::string(" ") + group)) << group;

    for (const auto& row : Table::rows())
    {
        EXPECT_TRUE(mentions(std::string(" ") + row.field.name)) << row.field.name;
        // `%g` writes the range compactly, so a row whose record runs from 1 to 20 must appear in
        // the help as "1 to 20".
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", static_cast<double>(row.record_low()),
                      static_cast<double>(row.record_high()));
        // Toggle rows have no range to quote; their field name is still required by the check
        // above.
        if (row.conversion != vq::orvane::v3::parameter::Conversion::toggle)
        {
            EXPECT_TRUE(mentions(range)) << row.id << ": " << range;
        }
    }
}

} // namespace
