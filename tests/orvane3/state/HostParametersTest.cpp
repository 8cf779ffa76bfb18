// The host parameters as a host sees them: identifiers, names, labels, ranges, defaults and every
// value-to-text-to-value conversion, against the record kept from the plug-in before its parameter table
// moved below JUCE (data/host-parameters.txt); and the texts of the rows without a level rule against
// JUCE's own default rule for a parameter of that range.
#include "support/plugin/ScopedHome.h"
#include "orvane3/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using vq::jp::orvane3::OrvaneAudioProcessor;

std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

/** Texts typed by a user or sent by a host, read back as values. */
const char* const typedTexts[] = {"-Inf dB", "nan", "no number", "1e3", "  12 ms", "-7",   "inf",
                                  "0.05",    "+3",  "4.5:1",     "1,5", "-0",      "1e-3", "\t250"};

/**
 * One line per parameter: index, identifier, name, label, range start, end and interval, the default, the
 * number of steps; then at 21 evenly spaced positions the text and the value it reads back as; the text cut
 * to three characters; and the values of the typed texts.
 */
std::string describe(OrvaneAudioProcessor& processor)
{
    std::ostringstream out;
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& p = *dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        const auto& range = p.getNormalisableRange();
        out << i << '\t' << p.paramID << '\t' << p.getName(100) << '\t' << p.getLabel() << '\t' << number(range.start)
            << '\t' << number(range.end) << '\t' << number(range.interval) << '\t'
            << number(p.convertFrom0to1(p.getDefaultValue())) << '\t' << p.getNumSteps();
        for (int k = 0; k <= 20; ++k)
        {
            const auto text = p.getText(static_cast<float>(k) / 20.0f, 0);
            out << '\t' << text << '>' << number(p.convertFrom0to1(p.getValueForText(text)));
        }
        out << '\t' << p.getText(0.3f, 3);
        for (const char* typed : typedTexts)
            out << '\t' << number(p.convertFrom0to1(p.getValueForText(typed)));
        out << '\n';
    }
    return out.str();
}

} // namespace

TEST(HostParameters, AsThePluginHadThemBefore)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    std::ifstream file(ORVANE3_HOST_PARAMETERS_FILE);
    ASSERT_TRUE(file.good()) << ORVANE3_HOST_PARAMETERS_FILE;
    std::stringstream expected;
    expected << file.rdbuf();

    std::istringstream expectedLines(expected.str());
    std::istringstream actualLines(describe(processor));
    std::string want, got;
    int lines = 0;
    while (std::getline(expectedLines, want))
    {
        ASSERT_TRUE(std::getline(actualLines, got)) << "missing parameter line " << lines;
        EXPECT_EQ(got, want);
        ++lines;
    }
    EXPECT_FALSE(std::getline(actualLines, got)) << "extra parameter: " << got;
    EXPECT_EQ(lines, 113);
}

TEST(HostParameters, NumberTextsFollowJucesDefaultRule)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    const juce::SharedResourcePointer<vq::jp::orvane3::ParamConfigs> shared;
    const auto& table = *shared;
    int compared = 0;
    for (size_t i = 0; i < table.params.size(); ++i)
    {
        if (table.tableRows[i].text != vq::orvane::v3::parameter::TextStyle::number)
            continue;
        const auto& row = *table.params[i];
        // A parameter of the same range without text functions of its own: JUCE's rule, decimals from the interval.
        juce::AudioParameterFloat juceDefault(juce::ParameterID(row.id, 1), row.name, row.range, row.defaultValue);
        const juce::AudioProcessorParameter& reference = juceDefault;
        auto& ours = *processor.getParameters()[static_cast<int>(i)];
        for (int k = 0; k <= 200; ++k)
        {
            const auto position = static_cast<float>(k) / 200.0f;
            EXPECT_EQ(ours.getText(position, 0), reference.getText(position, 0)) << row.id << " at " << position;
            EXPECT_EQ(ours.getText(position, 2), reference.getText(position, 2)) << row.id << " at " << position;
        }
        ++compared;
    }
    using vq::jp::orvane3::ParamConfigs;
    EXPECT_EQ(compared, ParamConfigs::numParams - 2 - ParamConfigs::numSets * ParamConfigs::numBands)
        << "every row but the gains and the band volumes";
}
