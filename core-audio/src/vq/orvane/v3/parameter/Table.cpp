/*
 * Builds the host-ordered row list once from the table's definitions: gain rows, then band rows
 * per group and band, then global rows. Band rows get full identifiers, their band and group, and
 * their min/max partner.
 */
#include "vq/orvane/v3/parameter/Table.h"

#include <cmath>
#include <string>

namespace vq::orvane::v3::parameter {
namespace {

/** As many decimals as the interval has: none for a whole one, up to seven, seven for no interval. */
int decimals_of(float interval)
{
    // An interval of 0 means any value is legal, so the full seven decimals are kept.
    int decimals = 7;
    if (interval == 0.0f)
        return decimals;
    // Whole intervals such as 1 need no decimals.
    if (interval == std::floor(interval))
        return 0;
    // The interval is scaled by 10^7 and trailing zeros are stripped. For 0.1f, lround gives
    // 1000000; six zeros are stripped, leaving 1 decimal. For 0.01f it gives 100000, which leaves
    // 2.
    auto digits = std::abs(std::lround(static_cast<double>(interval) * std::pow(10.0, decimals)));
    while (digits % 10 == 0 && decimals > 0)
    {
        --decimals;
        digits /= 10;
    }
    return decimals;
}

Row place(const RowDefinition& definition, const std::string& id, std::size_t band, std::size_t group)
{
    // The display name falls back to the identifier. Level rows always show one decimal. The
    // band-row and pair fields stay empty here; placeBandRow fills them in.
    return Row{id,
               definition.name != nullptr ? definition.name : id,
               definition.label,
               definition.range,
               definition.defaultValue,
               definition.neutralValue,
               definition.text,
               definition.text == TextStyle::level ? 1 : decimals_of(definition.range.interval),
               definition.conversion,
               definition.field,
               band,
               group,
               std::nullopt,
               RangeEnd::none,
               0};
}

/** A band row, placed: it knows its place in the band block and the other end of its pair, if any. */
Row placeBandRow(std::size_t group, std::size_t band, std::size_t bandRow)
{
    const auto& definition = Table::bandRows[bandRow];
    auto row = place(definition, std::string(ChannelGroups::prefixes[group]) + BandLayout::names[band] + definition.id,
                     band, group);
    row.bandRow = bandRow;
    // Because of the pair check in the header, at most one pair matches a row. The partner is the
    // other end's host index in the same group and band.
    for (const auto& pair : Table::minMaxPairs)
        if (bandRow == pair.minimum || bandRow == pair.maximum)
        {
            const bool isMinimum = bandRow == pair.minimum;
            row.rangeEnd = isMinimum ? RangeEnd::minimum : RangeEnd::maximum;
            row.partner = Table::band_row_index(group, band, isMinimum ? pair.maximum : pair.minimum);
        }
    return row;
}

std::vector<Row> build()
{
    std::vector<Row> rows;
    // The push order must match band_row_index and global_row_index exactly: gains first, then
    // group, band and row nested in that order, then globals.
    rows.reserve(Table::rowCount);
    for (const auto& definition : Table::gainRows)
        rows.push_back(place(definition, definition.id, 0, 0));
    for (std::size_t group = 0; group < ChannelGroups::count; ++group)
        for (std::size_t band = 0; band < BandLayout::count; ++band)
            for (std::size_t bandRow = 0; bandRow < Table::bandRowCount; ++bandRow)
                rows.push_back(placeBandRow(group, band, bandRow));
    for (const auto& definition : Table::globalRows)
        rows.push_back(place(definition, definition.id, 0, 0));
    return rows;
}

} // namespace

const std::vector<Row>& Table::rows()
{
    // The function-local static is built once, on first call. C++ makes that initialisation
    // thread-safe, and every later call returns the same vector.
    static const std::vector<Row> table = build();
    return table;
}

} // namespace vq::orvane::v3::parameter
