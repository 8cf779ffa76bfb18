#include "render/DynamicFields.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "render/Numbers.h"

namespace orvane3::render {

using vq::orvane::v3::parameter::Dynamic;
using vq::orvane::v3::parameter::Static;

namespace {

const char* const bandNames[5] = {"LF", "LMF", "MF", "HMF", "HF"};
const char* const setNames[3] = {"lr", "centre", "side"};

Dynamic::ChannelSet& channel_set(Dynamic::Band& band, int set)
{
    return set == 0 ? band.lr : set == 1 ? band.centre : band.side;
}

const Dynamic::ChannelSet& channel_set(const Dynamic::Band& band, int set)
{
    return set == 0 ? band.lr : set == 1 ? band.centre : band.side;
}

/** The band or set indices a name selects ("*" selects all); empty when unknown. */
std::vector<int> select(const std::string& name, const char* const* names, int count)
{
    std::vector<int> indices;
    for (int i = 0; i < count; ++i)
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

bool convert(const std::string& text, Kind kind, double& value)
{
    return parse_number(text, value, kind == Kind::level);
}

} // namespace

Dynamic neutral_dynamic_record()
{
    Dynamic record{};
    record.inputGainDb = 0.0f;
    record.outputGainDb = 0.0f;
    for (auto& band : record.bands)
    {
        for (int set = 0; set < 3; ++set)
        {
            auto& s = channel_set(band, set);
            s.volumeDb = 0.0f;
            s.attackMinMs = 300.0f;
            s.attackMaxMs = 400.0f;
            s.releaseMinMs = 300.0f;
            s.releaseMaxMs = 400.0f;
            s.ratio = 1.0f;
            s.thresholdDb = 0.0f;
            s.silenced = 0;
        }
        band.trimDb = 0.0f;
    }
    record.detection = 0.0f;
    record.channelLink = 0.0f;
    record.weighting = 0.0f;
    record.parallel = 0;
    record.autoGain = 0;
    record.bypass = 0;
    return record;
}

bool apply_assignment(Dynamic& record, const std::string& assignment, std::string& error)
{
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
        if (kind == Kind::flag && value != 0.0 && value != 1.0)
        {
            error = "value of " + field + " must be 0 or 1, not '" + text + "'";
            return false;
        }
        return true;
    };
    const auto asFlag = [&]() { return static_cast<std::uint8_t>(value != 0.0 ? 1 : 0); };

    struct Global
    {
        const char* name;
        Kind kind;
        float* number;
        std::uint8_t* flag;
    };
    const Global globals[] = {
        {"inputGainDb", Kind::level, &record.inputGainDb, nullptr},
        {"outputGainDb", Kind::level, &record.outputGainDb, nullptr},
        {"detection", Kind::number, &record.detection, nullptr},
        {"channelLink", Kind::number, &record.channelLink, nullptr},
        {"weighting", Kind::number, &record.weighting, nullptr},
        {"parallel", Kind::flag, nullptr, &record.parallel},
        {"autoGain", Kind::flag, nullptr, &record.autoGain},
        {"bypass", Kind::flag, nullptr, &record.bypass},
    };
    for (const auto& global : globals)
    {
        if (field != global.name)
            continue;
        if (!read(global.kind))
            return false;
        if (global.number)
            *global.number = static_cast<float>(value);
        else
            *global.flag = asFlag();
        return true;
    }

    const auto parts = split_path(field);
    const auto bands = parts.size() >= 3 && parts[0] == "bands" ? select(parts[1], bandNames, 5) : std::vector<int>{};
    if (!bands.empty() && parts.size() == 3 && parts[2] == "trimDb")
    {
        if (!read(Kind::number))
            return false;
        for (int b : bands)
            record.bands[b].trimDb = static_cast<float>(value);
        return true;
    }
    const auto sets = !bands.empty() && parts.size() == 4 ? select(parts[2], setNames, 3) : std::vector<int>{};
    if (!sets.empty())
    {
        struct SetField
        {
            const char* name;
            Kind kind;
            float Dynamic::ChannelSet::*number;
        };
        const SetField setFields[] = {
            {"volumeDb", Kind::level, &Dynamic::ChannelSet::volumeDb},
            {"attackMinMs", Kind::number, &Dynamic::ChannelSet::attackMinMs},
            {"attackMaxMs", Kind::number, &Dynamic::ChannelSet::attackMaxMs},
            {"releaseMinMs", Kind::number, &Dynamic::ChannelSet::releaseMinMs},
            {"releaseMaxMs", Kind::number, &Dynamic::ChannelSet::releaseMaxMs},
            {"ratio", Kind::number, &Dynamic::ChannelSet::ratio},
            {"thresholdDb", Kind::number, &Dynamic::ChannelSet::thresholdDb},
            {"silenced", Kind::flag, nullptr},
        };
        for (const auto& setField : setFields)
        {
            if (parts[3] != setField.name)
                continue;
            if (!read(setField.kind))
                return false;
            for (int b : bands)
                for (int s : sets)
                {
                    auto& target = channel_set(record.bands[b], s);
                    if (setField.number)
                        target.*setField.number = static_cast<float>(value);
                    else
                        target.silenced = asFlag();
                }
            return true;
        }
    }
    error = "unknown field " + field;
    return false;
}

namespace {

/** The value as the message shows it: shortest form, -inf for negative infinity. */
std::string shown(float value)
{
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

/** Empty when `value` lies in [low, high] (or is negative infinity where `level` allows it), else the message. */
std::string out_of_range(const std::string& field, float value, float low, float high, bool level = false)
{
    if ((value >= low && value <= high) || (level && std::isinf(value) && value < 0))
        return {};
    return field + " is " + shown(value) + ", outside the plug-in's range " + shown(low) + " to " + shown(high) +
           (level ? " dB or -inf" : "");
}

} // namespace

std::string setting_range_problem(const Dynamic& record)
{
    const float lowestLevel = -100.0f;
    const float highestLevel = 12.0f;
    std::string problem = out_of_range("inputGainDb", record.inputGainDb, lowestLevel, highestLevel, true);
    if (problem.empty())
        problem = out_of_range("outputGainDb", record.outputGainDb, lowestLevel, highestLevel, true);
    for (int b = 0; b < 5 && problem.empty(); ++b)
    {
        const std::string band = std::string("bands.") + bandNames[b] + ".";
        for (int set = 0; set < 3 && problem.empty(); ++set)
        {
            const auto& s = channel_set(record.bands[b], set);
            const std::string name = band + setNames[set] + ".";
            const std::string problems[] = {
                out_of_range(name + "volumeDb", s.volumeDb, lowestLevel, highestLevel, true),
                out_of_range(name + "attackMinMs", s.attackMinMs, 0.0f, 800.0f),
                out_of_range(name + "attackMaxMs", s.attackMaxMs, 0.0f, 800.0f),
                out_of_range(name + "releaseMinMs", s.releaseMinMs, 5.0f, 3000.0f),
                out_of_range(name + "releaseMaxMs", s.releaseMaxMs, 5.0f, 3000.0f),
                out_of_range(name + "ratio", s.ratio, 0.8f, 20.0f),
                out_of_range(name + "thresholdDb", s.thresholdDb, -60.0f, 0.0f),
            };
            for (const auto& found : problems)
                if (problem.empty())
                    problem = found;
        }
        if (problem.empty())
            problem = out_of_range(band + "trimDb", record.bands[b].trimDb, -50.0f, 50.0f);
    }
    if (problem.empty())
        problem = out_of_range("detection", record.detection, 0.0f, 1.0f);
    if (problem.empty())
        problem = out_of_range("channelLink", record.channelLink, 0.0f, 1.0f);
    if (problem.empty())
        problem = out_of_range("weighting", record.weighting, 0.0f, 1.0f);
    return problem;
}

std::string dynamic_record_problem(const Dynamic& record, const Static& engine)
{
    if (!(record.detection >= 0.0f && record.detection <= 1.0f))
        return "detection must lie between 0 and 1";
    for (int b = 0; b < 5; ++b)
    {
        if (!engine.bandEnabled[b])
            continue;
        // The engine checks its internal channels in order: side left and right, then centre.
        const std::vector<int> usedSets = engine.topology == 1 ? std::vector<int>{2, 1} : std::vector<int>{0};
        for (int set : usedSets)
        {
            const auto& s = channel_set(record.bands[b], set);
            const std::string name = std::string("bands.") + bandNames[b] + "." + setNames[set];
            if (!(s.ratio > 0.0f))
                return name + ".ratio must be greater than 0";
            if (!(s.thresholdDb > -144.0f))
                return name + ".thresholdDb must be above -144 dB";
        }
    }
    return {};
}

} // namespace orvane3::render
