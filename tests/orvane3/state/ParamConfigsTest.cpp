// The parameter table as hosts see it: the processor's parameters in host order, their ranges and texts,
// checked against the published numbers and independent range formulas.
#include "orvane3/OrvaneAudioProcessor.h"
#include "orvane3/state/ParamConfigs.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <cmath>

using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::jp::orvane3::ParamConfigs;

namespace {

class ParamConfigsTest : public ::testing::Test
{
protected:
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;

    // The index must be within 0 to 112, because getUnchecked does no bounds check, and the
    // parameter must be a RangedAudioParameter for the cast.
    juce::RangedAudioParameter& parameter(int index)
    {
        return *static_cast<juce::RangedAudioParameter*>(processor.getParameters().getUnchecked(index));
    }
    // The value is given in the control's units and turned into a normalised position first; the
    // default maxLength of 64 leaves every text whole.
    juce::String textOf(int index, float value, int maxLength = 64)
    {
        auto& p = parameter(index);
        return p.getText(p.convertTo0to1(value), maxLength);
    }
    // This is the inverse route: text to normalised value to control units. The range then applies
    // its clamping and snapping.
    float valueOfText(int index, const juce::String& text)
    {
        auto& p = parameter(index);
        return p.convertFrom0to1(p.getValueForText(text));
    }
};

// These are host-order indices. Band rows start at 2, seven per band, so LF Attack Min is 2 + 3 =
// 5, its Max is 6 and Release Min is 7.
constexpr int inputGain = 0;
constexpr int lrLfVolume = 2;
constexpr int lrLfThreshold = 3;
constexpr int lrLfRatio = 4;
constexpr int lrLfAttackMin = 5;
constexpr int lrLfReleaseMin = 7;
constexpr int weighting = 109;
constexpr int bandTrim = 110;
constexpr int parallelMode = 111;

} // namespace

TEST_F(ParamConfigsTest, HostOrderIdentifiersAndNames)
{
    const auto& parameters = processor.getParameters();
    // 113 parameters = 2 gains + 3 sets × 5 bands × 7 rows (105) + 6 global rows at 107 to 112.
    ASSERT_EQ(parameters.size(), 113);

    struct Row
    {
        int index;
        const char* id;
        const char* name;
    };
    const Row rows[] = {{0, "InputGain", "In Gain"},
                        {1, "OutputGain", "Out Gain"},
                        {2, "LR LF Volume", "LR LF Volume"},
                        {36, "LR HF Release Max", "LR HF Release Max"},
                        {37, "C LF Volume", "C LF Volume"},
                        {71, "C HF Release Max", "C HF Release Max"},
                        {106, "S HF Release Max", "S HF Release Max"},
                        {107, "Detection", "Detection"},
                        {108, "Channel Link", "Channel Link"},
                        {109, "Weighting", "Weighting"},
                        {110, "Global Band Trim", "Global Band Trim"},
                        {111, "Parallel Mode", "Parallel Mode"},
                        {112, "Auto Gain", "Auto Gain"}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(parameter(row.index).paramID, row.id) << row.index;
        EXPECT_EQ(parameter(row.index).getName(100), row.name) << row.index;
    }

    // Every band row: set prefix, band word and suffix, in that nesting; each Min row followed by its Max.
    const char* suffixes[] = {" Volume",     " Threshold",  " Ratio",      " Attack Min",
                              " Attack Max", " Release Min", " Release Max"};
    for (int set = 0; set < 3; ++set)
        for (int band = 0; band < 5; ++band)
            for (int row = 0; row < 7; ++row)
            {
                // For example, set 1, band 0, row 0 gives 37 ("C LF Volume"), and set 2, band 4,
                // row 6 gives 2 + 70 + 28 + 6 = 106, the last band row.
                const int index = 2 + 35 * set + 7 * band + row;
                const auto expected =
                    juce::String(ParamConfigs::setPrefixes[set]) + ParamConfigs::bandWords[band] + suffixes[row];
                EXPECT_EQ(parameter(index).paramID, expected);
                EXPECT_EQ(parameter(index).getName(100), expected);
            }
}

TEST_F(ParamConfigsTest, DefaultsLabelsAndDefaultTexts)
{
    for (int set = 0; set < 3; ++set)
        for (int band = 0; band < 5; ++band)
        {
            const int base = ParamConfigs::bandRowIndex(set, band, 0);
            // The defaults follow the suffix order: Volume, Threshold, Ratio, Attack Min, Attack
            // Max, Release Min, Release Max.
            const float defaults[] = {0.0f, -40.0f, 3.0f, 300.0f, 400.0f, 300.0f, 400.0f};
            for (int row = 0; row < 7; ++row)
                EXPECT_NEAR(parameter(base + row).convertFrom0to1(parameter(base + row).getDefaultValue()),
                            defaults[row], 1e-4)
                    << parameter(base + row).paramID;
        }

    struct Text
    {
        int index;
        float value;
        const char* text;
    };
    // The volume's bottom of -100 reads "-Inf dB", while one 0.1 dB step above it is still a
    // number. Ratio shows two decimals and the times none.
    const Text texts[] = {{lrLfVolume, 0.0f, "0.0"},        {lrLfVolume, -100.0f, "-Inf dB"},
                          {lrLfVolume, -99.9f, "-99.9"},    {lrLfVolume, 6.5f, "6.5"},
                          {lrLfThreshold, -40.0f, "-40.0"}, {lrLfRatio, 3.0f, "3.00"},
                          {lrLfAttackMin, 300.0f, "300"},   {lrLfAttackMin + 1, 400.0f, "400"},
                          {bandTrim, 0.0f, "0.0"},          {weighting, 50.0f, "50"},
                          {parallelMode, 1.0f, "1"}};
    for (const auto& t : texts)
        EXPECT_EQ(textOf(t.index, t.value), t.text) << parameter(t.index).paramID << " at " << t.value;

    EXPECT_EQ(parameter(lrLfRatio).getLabel(), ":1");
    EXPECT_EQ(parameter(lrLfAttackMin).getLabel(), " ms");
    EXPECT_EQ(parameter(weighting).getLabel(), " %");
    EXPECT_EQ(parameter(bandTrim).getLabel(), " dB");
    EXPECT_EQ(parameter(lrLfVolume).getLabel(), "");

    // A host asking for at most n characters gets the first n; 0 or less means the whole text.
    EXPECT_EQ(textOf(inputGain, -12.5f, 4), "-12.");
    EXPECT_EQ(textOf(inputGain, -12.5f, 0), "-12.5");
    EXPECT_EQ(textOf(inputGain, -12.5f, -1), "-12.5");

    // Both toggles start switched on.
    EXPECT_EQ(parameter(parallelMode).getDefaultValue(), 1.0f);
    // Index 112 is Auto Gain, the last row in host order.
    EXPECT_EQ(parameter(112).getDefaultValue(), 1.0f);
}

TEST_F(ParamConfigsTest, TypedTextsFollowTheNumberRule)
{
    struct Typed
    {
        int index;
        const char* text;
        float value;
    };
    // Values outside the range are clamped: "20" and "inf" give the gain's top of 12. A text that
    // is "nan" or has no number reads as 0 before clamping, so the gain gets 0 but the ratio gets
    // its start of 0.8.
    const Typed typed[] = {{inputGain, "-Inf dB", -100.0f}, {inputGain, "no number", 0.0f},
                           {inputGain, "20", 12.0f},        {inputGain, "-7", -7.0f},
                           {inputGain, "nan", 0.0f},        {inputGain, "inf", 12.0f},
                           {lrLfRatio, "4.5:1", 4.5f},      {lrLfRatio, "nan", 0.8f},
                           {lrLfThreshold, "-1e1", -10.0f}, {lrLfAttackMin, "  12 ms", 12.0f}};
    for (const auto& t : typed)
    {
        const auto value = valueOfText(t.index, t.text);
        // The NaN check comes first, so a NaN result reports the offending text plainly.
        EXPECT_FALSE(std::isnan(value)) << t.text;
        EXPECT_NEAR(value, t.value, 1e-4) << parameter(t.index).paramID << " typed '" << t.text << "'";
    }
}

TEST_F(ParamConfigsTest, LevelFaderBreakpointsAndSkewedRanges)
{
    auto& level = parameter(lrLfVolume);
    struct Position
    {
        float value;
        float position;
    };
    // The breakpoints sit at every eighth of travel, from -100 up to 12 dB. Between breakpoints
    // the mapping is linear: -9, halfway between -12 and -6, maps to 0.4375. -200 and 30 clamp to
    // the ends.
    const Position positions[] = {{-100.0f, 0.0f},   {-48.0f, 0.125f}, {-24.0f, 0.25f}, {-12.0f, 0.375f},
                                  {-6.0f, 0.5f},     {-3.0f, 0.625f},  {0.0f, 0.75f},   {6.0f, 0.875f},
                                  {12.0f, 1.0f},     {-9.0f, 0.4375f}, {-200.0f, 0.0f}, {30.0f, 1.0f}};
    for (const auto& p : positions)
    {
        EXPECT_FLOAT_EQ(level.convertTo0to1(p.value), p.position) << p.value;
        // Only values inside the range are converted back, since positions 0 and 1 return -100 and
        // 12, not -200 or 30.
        if (p.value >= -100.0f && p.value <= 12.0f)
        {
            EXPECT_NEAR(level.convertFrom0to1(p.position), p.value, 1e-5) << p.position;
        }
    }
    // Legal values lie on a 0.1 dB grid from -100 dB.
    EXPECT_NEAR(level.getNormalisableRange().snapToLegalValue(-6.04f), -6.0f, 1e-5);
    EXPECT_NEAR(level.getNormalisableRange().snapToLegalValue(-6.06f), -6.1f, 1e-5);

    // Other rows: start + (end - start)·p^(1/skew), here at mid travel before snapping.
    auto midTravel = [](float start, float end, float skew) {
        // For the ratio: 0.8 + 19.2 × 0.5^(1/0.5) = 0.8 + 19.2 × 0.25 = 5.6.
        return start + (end - start) * std::pow(0.5f, 1.0f / skew);
    };
    EXPECT_NEAR(parameter(lrLfRatio).getNormalisableRange().convertFrom0to1(0.5f), midTravel(0.8f, 20.0f, 0.5f), 1e-4);
    EXPECT_NEAR(midTravel(0.8f, 20.0f, 0.5f), 5.6f, 1e-4);
    EXPECT_NEAR(parameter(lrLfAttackMin).getNormalisableRange().convertFrom0to1(0.5f), 297.2f, 0.05f);
    EXPECT_NEAR(parameter(lrLfReleaseMin).getNormalisableRange().convertFrom0to1(0.5f), 441.7f, 0.05f);
}

TEST_F(ParamConfigsTest, OneTableServesEveryInstance)
{
    const juce::SharedResourcePointer<ParamConfigs> first;
    const auto holders = first.getReferenceCount();
    {
        OrvaneAudioProcessor another;
        const juce::SharedResourcePointer<ParamConfigs> second;
        EXPECT_EQ(&first.get(), &second.get());
        // The count rises by two: once for second, and once because constructing another takes a
        // hold of its own on the same table.
        EXPECT_EQ(second.getReferenceCount(), holders + 2);
    }
    EXPECT_EQ(first.getReferenceCount(), holders);
    EXPECT_EQ(first->params.size(), 113u);
    // The host-order params array points into the per-band structs, so index 2 is the first set's
    // first band volume and index 106 the third set's last band releaseMax.
    EXPECT_EQ(first->params[2], &first->bands[0][0].volume);
    EXPECT_EQ(first->params[106], &first->bands[2][4].releaseMax);
}
