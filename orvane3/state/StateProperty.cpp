/*
 * Converts stored tree properties to typed values and back. Band flags and crossover lists travel
 * as ";"-joined text. Each StateKind's fromVar gives empty for text over maxStoredTextBytes, for a
 * string that is not valid UTF-8, and for a number that does not fit an int, so StateProperty
 * falls back to its default.
 */
#include "orvane3/state/StateProperty.h"

#include "jp/plugin/TextNumbers.h"
#include "jp/readers/Utf8.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vq::jp::orvane3 {
namespace {

juce::StringArray fields(const juce::var& value)
{
    // No quote characters are given, so every ";" splits a field.
    return juce::StringArray::fromTokens(value.toString(), ";", "");
}

} // namespace

juce::var boolArrayToVar(const BandFlags& flags)
{
    juce::StringArray parts;
    for (auto flag : flags)
        parts.add(flag ? "1" : "0");
    return parts.joinIntoString(";");
}

BandFlags boolArrayFromVar(const juce::var& value)
{
    BandFlags flags{};
    const auto parts = fields(value);
    // The loop stops at the shorter of the two, so extra fields are ignored and missing flags stay
    // false. For "1;2", flag 0 is set and flag 1 is not, because 2 is not exactly 1.
    for (int i = 0; i < static_cast<int>(flags.size()) && i < parts.size(); ++i)
        flags[static_cast<size_t>(i)] = readInteger(parts[i]) == 1;
    return flags;
}

juce::var crossoversToVar(const CrossoverList& crossovers)
{
    juce::StringArray parts;
    for (auto frequency : crossovers)
        parts.add(juce::String(frequency));
    return parts.joinIntoString(";");
}

CrossoverList crossoversFromVar(const juce::var& value)
{
    CrossoverList crossovers{};
    const auto parts = fields(value);
    for (int i = 0; i < static_cast<int>(crossovers.size()) && i < parts.size(); ++i)
        crossovers[static_cast<size_t>(i)] = readInteger(parts[i]);
    return crossovers;
}

std::optional<juce::String> storedText(const juce::var& value)
{
    auto text = value.toString();
    const auto* raw = text.toRawUTF8();
    const auto length = std::strlen(raw);
    // Measures bytes up to the first zero. Only a stored string is checked for UTF-8; other types
    // yield JUCE's own text, so only their length is limited.
    if (length > maxStoredTextBytes || (value.isString() && !isValidUtf8(raw, length)))
        return std::nullopt;
    return text;
}

std::optional<bool> StateKind<bool>::fromVar(const juce::var& v)
{
    // Text must pass storedText first; a bool or number converts by var's own bool rule.
    if (v.isString() && !storedText(v))
        return std::nullopt;
    return static_cast<bool>(v);
}

std::optional<int> StateKind<int>::fromVar(const juce::var& v)
{
    if (v.isString())
    {
        const auto text = storedText(v);
        return text ? std::optional<int>(readInteger(*text)) : std::nullopt;
    }
    if (v.isDouble())
    {
        const auto number = static_cast<double>(v);
        // Out-of-range doubles are refused rather than cast; 3e9, for example, is above the int
        // maximum and reads as empty.
        if (!std::isfinite(number) || number < std::numeric_limits<int>::min() ||
            number > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return static_cast<int>(v);
}

std::optional<BandFlags> StateKind<BandFlags>::fromVar(const juce::var& v)
{
    const auto text = storedText(v);
    return text ? std::optional<BandFlags>(boolArrayFromVar(*text)) : std::nullopt;
}

std::optional<CrossoverList> StateKind<CrossoverList>::fromVar(const juce::var& v)
{
    const auto text = storedText(v);
    return text ? std::optional<CrossoverList>(crossoversFromVar(*text)) : std::nullopt;
}

} // namespace vq::jp::orvane3
