/*
 * Builds, edits and checks the per-block Dynamic record. apply_assignment splits a --set
 * FIELD=VALUE on its first '=' and parses VALUE by the field's conversion (level, flag or plain
 * number). It then tries in turn the record-level fields of the parameter table, bypass, bands.B.F
 * for members every band has, and bands.B.SET.F for channel-set members and silenced.
 * setting_range_problem compares each parameter-fed float with its row's record range, using a
 * byte-offset list built once from the table. dynamic_record_problem repeats the engine's own
 * checks on the bands and groups the Static record uses.
 */
#include "render/DynamicFields.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "render/Numbers.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/parameter/Table.h"

namespace orvane3::render {

using vq::orvane::v3::BandLayout;
using vq::orvane::v3::ChannelGroups;
using vq::orvane::v3::parameter::Conversion;
using vq::orvane::v3::parameter::Dynamic;
using vq::orvane::v3::parameter::RowDefinition;
using vq::orvane::v3::parameter::Static;
using vq::orvane::v3::parameter::Table;

namespace {

/** The band or channel-group indices a name selects ("*" selects all); empty when unknown. */
std::vector<std::size_t> select(const std::string& name, const char* const* names, std::size_t count)
{
    // Every name is compared, so "*" yields all indices in order; an unknown name yields none,
    // which the caller reports as an unknown field.
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < count; ++i)
        if (name == "*" || name == names[i])
            indices.push_back(i);
    return indices;
}

std::vector<std::string> split_path(const std::string& field)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;)
    {
        const auto dot = field.find('.', start);
        // When no dot is left, dot is npos and dot - start runs past the end, so substr takes the
        // rest: "bands.LF.lr.ratio" gives bands, LF, lr, ratio; "a..b" gives an empty middle part.
        parts.push_back(field.substr(start, dot - start));
        if (dot == std::string::npos)
            return parts;
        start = dot + 1;
    }
}

enum class Kind
{
    level,  // dB that may be negative infinity
    number, // any finite number
    flag,   // 0 or non-zero
};

Kind kind_of(const RowDefinition& definition)
{
    // Percent rows are read as plain numbers, so they take the record's 0 to 1 fraction, not a
    // percentage.
    switch (definition.conversion)
    {
    case Conversion::level:
        return Kind::level;
    case Conversion::toggle:
        return Kind::flag;
    case Conversion::plain:
    case Conversion::percent:
        break;
    }
    return Kind::number;
}

bool convert(const std::string& text, Kind kind, double& value)
{
    // Only levels accept "-inf"; NaN and positive infinity are refused for every kind.
    return parse_number(text, value, kind == Kind::level);
}

/** The record-level definitions of the parameter table: gain rows, then global rows. */
std::vector<const RowDefinition*> record_level_definitions()
{
    // The first definition whose name matches wins, so a gain row comes before a global row of the
    // same name.
    std::vector<const RowDefinition*> definitions;
    for (const auto& definition : Table::gainRows)
        definitions.push_back(&definition);
    for (const auto& definition : Table::globalRows)
        definitions.push_back(&definition);
    return definitions;
}

} // namespace

Dynamic neutral_dynamic_record()
{
    // Starts from all zeros, so fields no row writes (bypass, silenced) stay off; each row then
    // writes its neutral value through record_value.
    Dynamic record{};
    for (const auto& row : Table::rows())
        row.write(record, row.record_value(row.neutralValue));
    return record;
}

bool apply_assignment(Dynamic& record, const std::string& assignment, std::string& error)
{
    // Only the first '=' splits, so an empty FIELD fails below as an unknown field and an empty
    // VALUE as not a number.
    const auto equals = assignment.find('=');
    if (equals == std::string::npos)
    {
        error = "--set takes FIELD=VALUE, not '" + assignment + "'";
        return false;
    }
    const std::string field = assignment.substr(0, equals);
    const std::string text = assignment.substr(equals + 1);
    double value = 0.0;
    const auto read = [&](Kind kind) {
        if (!convert(text, kind, value))
        {
            error = "value of " + field + " is not " + (kind == Kind::level ? "a number or -inf" : "a finite number") +
                    ": '" + text + "'";
            return false;
        }
        // strtod makes "1.0" equal to 1, so it passes; "2" or "0.5" is refused.
        if (kind == Kind::flag && value != 0.0 && value != 1.0)
        {
            error = "value of " + field + " must be 0 or 1, not '" + text + "'";
            return false;
        }
        return true;
    };
    const auto asFlag = [&]() { return static_cast<std::uint8_t>(value != 0.0 ? 1 : 0); };

    // Fields of the record itself: the parameter table's, and the engine's bypass, which no parameter feeds.
    for (const auto* definition : record_level_definitions())
    {
        const auto& target = definition->field;
        // Definitions with neither member are skipped, so their name alone is not a field here; a
        // per-band member is reached only as bands.B.NAME below.
        if (field != target.name || (target.number == nullptr && target.flag == nullptr))
            continue;
        if (!read(kind_of(*definition)))
            return false;
        if (target.number != nullptr)
            record.*target.number = static_cast<float>(value);
        else
            record.*target.flag = asFlag();
        return true;
    }
    if (field == "bypass")
    {
        if (!read(Kind::flag))
            return false;
        record.bypass = asFlag();
        return true;
    }

    const auto parts = split_path(field);
    // A path is a band path only when it has at least three parts, starts with bands and names a
    // known band or "*"; anything else falls through to the unknown-field error.
    const auto bands = parts.size() >= 3 && parts[0] == "bands" ? select(parts[1], BandLayout::names, BandLayout::count)
                                                                : std::vector<std::size_t>{};
    if (!bands.empty() && parts.size() == 3)
        for (const auto* definition : record_level_definitions())
        {
            const auto member = definition->field.everyBand;
            if (member == nullptr || parts[2] != definition->field.name)
                continue;
            if (!read(kind_of(*definition)))
                return false;
            // bands.*.trimDb=0 writes 0 to that member in every band.
            for (auto b : bands)
                record.bands[b].*member = static_cast<float>(value);
            return true;
        }
    const auto sets = !bands.empty() && parts.size() == 4
                          ? select(parts[2], ChannelGroups::fieldNames, ChannelGroups::count)
                          : std::vector<std::size_t>{};
    if (!sets.empty())
    {
        // The band rows of the parameter table, and the solo state's silencing, which no parameter feeds.
        for (const auto& definition : Table::bandRows)
        {
            // Names are matched against the last part only; the value goes to every selected band
            // and group, so bands.*.*.ratio=2 sets the ratio of every channel set of every band.
            if (parts[3] != definition.field.name)
                continue;
            if (!read(kind_of(definition)))
                return false;
            for (auto b : bands)
                for (auto s : sets)
                    record.bands[b].channelSet(s).*definition.field.channelSet = static_cast<float>(value);
            return true;
        }
        if (parts[3] == "silenced")
        {
            if (!read(Kind::flag))
                return false;
            for (auto b : bands)
                for (auto s : sets)
                    record.bands[b].channelSet(s).silenced = asFlag();
            return true;
        }
    }
    // Reached for paths of two parts or of five or more, an unknown band or group, and an unknown
    // member.
    error = "unknown field " + field;
    return false;
}

namespace {

/** Empty when `value` lies in [low, high] (or is negative infinity where `level` allows it), else the message. */
std::string out_of_range(const std::string& field, float value, float low, float high, bool level = false)
{
    // Any comparison with NaN is false, so NaN is always reported; +inf never passes, and -inf
    // passes only for levels.
    if ((value >= low && value <= high) || (level && std::isinf(value) && value < 0))
        return {};
    return field + " is " + shown(value) + ", outside the plug-in's range " + shown(low) + " to " + shown(high) +
           (level ? " dB or -inf" : "");
}

/** A number of the record that a parameter feeds: where it lies, its field as --set names it, and its row. */
struct CheckedField
{
    // Byte offset of the float from the start of a Dynamic.
    std::size_t offset;
    std::string name;
    const vq::orvane::v3::parameter::Row* row;
};

/**
 * Every number of the record that a parameter feeds, in the order the record holds them (the switches are
 * checked when they are read).
 */
const std::vector<CheckedField>& checked_fields()
{
    static const std::vector<CheckedField> fields = [] {
        const Dynamic record{};
        // Offsets are byte distances inside this default record; members sit at the same offsets
        // in every Dynamic, so they apply to any record.
        const auto offset = [&record](const float& place) {
            return static_cast<std::size_t>(reinterpret_cast<const char*>(&place) -
                                            reinterpret_cast<const char*>(&record));
        };
        std::vector<CheckedField> list;
        for (const auto& row : Table::rows())
        {
            const auto& target = row.field;
            if (target.number != nullptr)
                list.push_back({offset(record.*target.number), target.name, &row});
            // A member every band has contributes one entry per band, named bands.B.NAME.
            for (std::size_t b = 0; b < BandLayout::count && target.everyBand != nullptr; ++b)
                list.push_back({offset(record.bands[b].*target.everyBand),
                                std::string("bands.") + BandLayout::names[b] + "." + target.name, &row});
            // A channel-set row feeds one band and group only, given by row.band and row.group.
            if (target.channelSet != nullptr)
                list.push_back({offset(record.bands[row.band].channelSet(row.group).*target.channelSet),
                                std::string("bands.") + BandLayout::names[row.band] + "." +
                                    ChannelGroups::fieldNames[row.group] + "." + target.name,
                                &row});
        }
        // Sorting by offset makes setting_range_problem report the first failing field in record
        // order rather than table order.
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
        return list;
    }();
    return fields;
}

} // namespace

std::string setting_range_problem(const Dynamic& record)
{
    for (const auto& field : checked_fields())
    {
        float value = 0.0f;
        // memcpy reads the float at the stored offset without naming the member.
        std::memcpy(&value, reinterpret_cast<const char*>(&record) + field.offset, sizeof value);
        const auto& row = *field.row;
        auto problem =
            out_of_range(field.name, value, row.record_low(), row.record_high(), row.conversion == Conversion::level);
        if (!problem.empty())
            return problem;
    }
    return {};
}

std::string dynamic_record_problem(const Dynamic& record, const Static& engine)
{
    // Written negated so that NaN fails as well.
    if (!(record.detection >= 0.0f && record.detection <= 1.0f))
        return "detection must lie between 0 and 1";
    for (std::size_t b = 0; b < BandLayout::count; ++b)
    {
        if (!engine.bandEnabled[b])
            continue;
        // The engine checks its internal channels in order: side left and right, then centre.
        const std::vector<std::size_t> usedSets =
            engine.topology == 1 ? std::vector<std::size_t>{ChannelGroups::side, ChannelGroups::centre}
                                 : std::vector<std::size_t>{ChannelGroups::lr};
        for (auto set : usedSets)
        {
            const auto& s = record.bands[b].channelSet(set);
            const std::string name =
                std::string("bands.") + BandLayout::names[b] + "." + ChannelGroups::fieldNames[set];
            // The negated tests reject 0, negative values and NaN alike.
            if (!(s.ratio > 0.0f))
                return name + ".ratio must be greater than 0";
            if (!(s.thresholdDb > -144.0f))
                return name + ".thresholdDb must be above -144 dB";
        }
    }
    return {};
}

} // namespace orvane3::render
