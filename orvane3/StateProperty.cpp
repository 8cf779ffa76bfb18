/*
 * Converts band flags and crossover lists to and from one ";"-joined string, so each fits in a
 * single tree property.
 */
#include "orvane3/StateProperty.h"

#include "jp/TextNumbers.h"

namespace vq::jp::orvane3 {
namespace {

juce::StringArray fields(const juce::var& value)
{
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
    // Reads at most one field per band, so extra fields are dropped. A field such as "2" leaves
    // the flag false.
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
    // Fields beyond the list's length are ignored; absent ones keep the zero from
    // value-initialisation.
    for (int i = 0; i < static_cast<int>(crossovers.size()) && i < parts.size(); ++i)
        crossovers[static_cast<size_t>(i)] = readInteger(parts[i]);
    return crossovers;
}

} // namespace vq::jp::orvane3
