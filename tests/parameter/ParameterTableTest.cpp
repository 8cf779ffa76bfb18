// The parameter table below the plug-in: every number of the per-block record is fed by exactly one row,
// the rows of each band are placed and named in host order, and each row's text and record conversions
// follow the rules the plug-in has always had (the published texts and units).
#include "vq/orvane/v3/parameter/Table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using vq::orvane::v3::BandLayout;
using vq::orvane::v3::ChannelGroups;
using vq::orvane::v3::parameter::Conversion;
using vq::orvane::v3::parameter::Dynamic;
using vq::orvane::v3::parameter::Row;
using vq::orvane::v3::parameter::Table;

// The record value expected wherever a gain or volume row's text reads "-Inf dB" in the cases
// below.
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

// Resolves a band row through Table::band_row_index, so each placement check goes through the same
// index arithmetic as the table itself.
const Row& bandRow(std::size_t group, std::size_t band, Table::BandRow row)
{
    return Table::rows()[Table::band_row_index(group, band, row)];
}

} // namespace

TEST(ParameterTable, EveryFieldOfTheRecordIsFedByExactlyOneRow)
{
    // Each row writes a value of its own into a record of markers; counted byte by byte, every number and
    // the switches parallel and autoGain must be written by exactly one row, and nothing else by any: bypass
    // and silenced belong to no parameter.
    std::vector<int> writers(sizeof(Dynamic), 0);
    for (std::size_t i = 0; i < Table::rows().size(); ++i)
    {
        Dynamic before;
        // Every byte, padding included, starts as 0xa5, so any byte a row writes shows up as a
        // difference unless it happens to write 0xa5.
        std::memset(&before, 0xa5, sizeof before);
        Dynamic after = before;
        // Each row gets its own value, so a row that writes into a neighbour's bytes is counted
        // there as a second writer.
        Table::rows()[i].write(after, 1000.0f + static_cast<float>(i));
        const auto* a = reinterpret_cast<const unsigned char*>(&before);
        const auto* b = reinterpret_cast<const unsigned char*>(&after);
        // A byte written by two rows counts 2 and one written by none counts 0, and both fail
        // against the expectation built next.
        for (std::size_t byte = 0; byte < sizeof(Dynamic); ++byte)
            writers[byte] += a[byte] != b[byte] ? 1 : 0;
    }
    // The values 1000 + i differ from the markers in every byte but the parallel and autoGain flags' (1).
    const Dynamic record{};
    std::vector<int> expected(sizeof(Dynamic), 0);
    // Marks a field's bytes by its offset from the start of record, so the expectation follows the
    // struct's real layout and leaves padding at 0.
    const auto fed = [&record, &expected](const void* place, std::size_t size) {
        const auto offset =
            static_cast<std::size_t>(static_cast<const char*>(place) - reinterpret_cast<const char*>(&record));
        for (std::size_t byte = offset; byte < offset + size; ++byte)
            expected[byte] = 1;
    };
    fed(&record.inputGainDb, 4);
    fed(&record.outputGainDb, 4);
    for (const auto& band : record.bands)
    {
        for (const auto* set : {&band.lr, &band.centre, &band.side})
            for (const float* field : {&set->volumeDb, &set->attackMinMs, &set->attackMaxMs, &set->releaseMinMs,
                                       &set->releaseMaxMs, &set->ratio, &set->thresholdDb})
                fed(field, 4);
        fed(&band.trimDb, 4);
    }
    fed(&record.detection, 4);
    fed(&record.channelLink, 4);
    fed(&record.weighting, 4);
    fed(&record.parallel, 1);
    fed(&record.autoGain, 1);
    for (std::size_t byte = 0; byte < sizeof(Dynamic); ++byte)
        EXPECT_EQ(writers[byte], expected[byte]) << "byte " << byte;
}

TEST(ParameterTable, BandRowsArePlacedByGroupBandAndRow)
{
    // Stops when the two sizes disagree, before any index built from the table's constants is
    // applied to rows().
    ASSERT_EQ(Table::rows().size(), Table::rowCount);
    // Pairs each band row kind with the ChannelSet member it must fill, so one write of 7 traces
    // to a single field.
    const std::pair<Table::BandRow, float Dynamic::ChannelSet::*> fields[] = {
        {Table::volumeRow, &Dynamic::ChannelSet::volumeDb},
        {Table::thresholdRow, &Dynamic::ChannelSet::thresholdDb},
        {Table::ratioRow, &Dynamic::ChannelSet::ratio},
        {Table::attackMinRow, &Dynamic::ChannelSet::attackMinMs},
        {Table::attackMaxRow, &Dynamic::ChannelSet::attackMaxMs},
        {Table::releaseMinRow, &Dynamic::ChannelSet::releaseMinMs},
        {Table::releaseMaxRow, &Dynamic::ChannelSet::releaseMaxMs}};
    for (std::size_t group = 0; group < ChannelGroups::count; ++group)
        for (std::size_t band = 0; band < BandLayout::count; ++band)
            for (const auto& [kind, member] : fields)
            {
                const auto& row = bandRow(group, band, kind);
                const auto stem = std::string(ChannelGroups::prefixes[group]) + BandLayout::names[band] + " ";
                // rfind from position 0 can only match at the start, so this is a prefix test, and
                // the name must equal the id for every band row.
                EXPECT_EQ(row.id.rfind(stem, 0), 0u) << row.id;
                EXPECT_EQ(row.name, row.id);
                Dynamic record{};
                row.write(record, 7.0f);
                // The 7 must land unchanged in this band's set for this group, which fails if the
                // row writes another band, group or field.
                EXPECT_EQ(record.bands[band].channelSet(group).*member, 7.0f) << row.id;
            }
}

TEST(ParameterTable, EachMinRowIsFollowedByItsMaxRowAndTheRowsNameThePairs)
{
    const auto& rows = Table::rows();
    const auto endsWith = [](const std::string& id, const char* suffix) {
        const auto length = std::strlen(suffix);
        return id.size() >= length && id.compare(id.size() - length, length, suffix) == 0;
    };
    int pairs = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const auto& id = rows[i].id;
        // The pairs the rows declare are the "Min" and "Max" rows of the published names, and no others.
        const auto expected = endsWith(id, " Min")   ? vq::orvane::v3::parameter::RangeEnd::minimum
                              : endsWith(id, " Max") ? vq::orvane::v3::parameter::RangeEnd::maximum
                                                     : vq::orvane::v3::parameter::RangeEnd::none;
        EXPECT_EQ(rows[i].rangeEnd, expected) << id;
        if (expected == vq::orvane::v3::parameter::RangeEnd::none)
            continue;
        const auto partner = rows[i].partner;
        // Partners must point at each other and differ only in the last word: "LR LF Attack Min"
        // pairs with "LR LF Attack Max", and the substr drops the four characters of " Min".
        ASSERT_LT(partner, rows.size()) << id;
        EXPECT_EQ(rows[partner].partner, i) << id;
        EXPECT_EQ(rows[partner].id, id.substr(0, id.size() - 4) +
                                        (expected == vq::orvane::v3::parameter::RangeEnd::minimum ? " Max" : " Min"));
        // The remaining checks run once per pair, from its Min row: the Max comes right after it
        // and shares start, end and skew.
        if (expected != vq::orvane::v3::parameter::RangeEnd::minimum)
            continue;
        EXPECT_EQ(partner, i + 1) << id;
        EXPECT_EQ(rows[partner].range.start, rows[i].range.start) << id;
        EXPECT_EQ(rows[partner].range.end, rows[i].range.end) << id;
        EXPECT_EQ(rows[partner].range.skew, rows[i].range.skew) << id;
        ++pairs;
    }
    // There are two Min rows per group and band, one for attack and one for release, and any other
    // Min row would raise the count.
    EXPECT_EQ(pairs, static_cast<int>(2 * ChannelGroups::count * BandLayout::count));

    // Band rows know their place in the band block; the other rows have none.
    for (std::size_t group = 0; group < ChannelGroups::count; ++group)
        for (std::size_t band = 0; band < BandLayout::count; ++band)
            for (std::size_t row = 0; row < Table::bandRowCount; ++row)
                EXPECT_EQ(rows[Table::band_row_index(group, band, row)].bandRow, row);
    // Input gain is indexed directly and detection through global_row_index, and neither carries a
    // band-row position.
    EXPECT_FALSE(rows[Table::inputGainRow].bandRow.has_value());
    EXPECT_FALSE(rows[Table::global_row_index(Table::detectionRow)].bandRow.has_value());
}

TEST(ParameterTable, TextsAndRecordUnits)
{
    // One conversion check: a parameter value, the text shown for it and the number the record
    // receives.
    struct Case
    {
        const Row& row;
        float value;
        const char* text;
        float recordValue;
    };
    const auto& global = [](Table::GlobalRow row) -> const Row& { return Table::rows()[Table::global_row_index(row)]; };
    // At -100, gain and volume read "-Inf dB" and record minus infinity, while -99.9 stays finite;
    // detection and weighting record fractions (35 to 0.35), and autoGain records 1 from 0.5 up
    // and 0 below.
    const Case cases[] = {
        {Table::rows()[Table::inputGainRow], -100.0f, "-Inf dB", minusInfinity},
        {Table::rows()[Table::inputGainRow], -99.9f, "-99.9", -99.9f},
        {Table::rows()[Table::outputGainRow], 6.5f, "6.5", 6.5f},
        {bandRow(ChannelGroups::centre, 3, Table::volumeRow), -100.0f, "-Inf dB", minusInfinity},
        {bandRow(ChannelGroups::lr, 0, Table::thresholdRow), -40.0f, "-40.0", -40.0f},
        {bandRow(ChannelGroups::lr, 0, Table::ratioRow), 3.0f, "3.00", 3.0f},
        {bandRow(ChannelGroups::side, 4, Table::attackMinRow), 300.0f, "300", 300.0f},
        {bandRow(ChannelGroups::side, 4, Table::releaseMaxRow), 400.0f, "400", 400.0f},
        {global(Table::detectionRow), 35.0f, "35", 0.35f},
        {global(Table::weightingRow), 50.0f, "50", 0.5f},
        {global(Table::globalBandTrimRow), -0.5f, "-0.5", -0.5f},
        {global(Table::parallelModeRow), 1.0f, "1", 1.0f},
        {global(Table::autoGainRow), 0.49f, "0.49", 0.0f},
        {global(Table::autoGainRow), 0.5f, "0.5", 1.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.row.text_of(c.value), c.text) << c.row.id << " at " << c.value;
        // EXPECT_FLOAT_EQ allows four ulps of difference and treats two infinities of the same
        // sign as equal, which the "-Inf dB" cases need.
        EXPECT_FLOAT_EQ(c.row.record_value(c.value), c.recordValue) << c.row.id << " at " << c.value;
    }
    // record_high and record_low give a range end in record units: the detection row's top records
    // as 1, just as 35 records as 0.35.
    EXPECT_EQ(global(Table::detectionRow).record_high(), 1.0f);
    EXPECT_EQ(bandRow(ChannelGroups::lr, 0, Table::ratioRow).record_low(), 0.8f);
    // value_of reads texts back: it skips a leading space, turns "-Inf dB" into minus infinity and
    // accepts a ":1" suffix on ratios.
    EXPECT_EQ(Table::rows()[Table::inputGainRow].value_of(" -Inf dB"), minusInfinity);
    EXPECT_EQ(bandRow(ChannelGroups::lr, 0, Table::ratioRow).value_of("4.5:1"), 4.5f);
}
