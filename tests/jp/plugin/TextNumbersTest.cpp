// The number rule for typed and stored texts, against the values a reader of the text would expect.
#include "jp/plugin/RangedB.h"
#include "jp/plugin/TextNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TextNumbers, ReadNumber)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        double value;
    };
    // Per these cases, the reader skips leading whitespace and takes one sign, then digits with an
    // optional point and exponent, or "inf" in any case. It stops at the first character that does
    // not fit, so "2,5" gives 2 and "1e" keeps 1. Nothing readable, "nan" or hex gives 0, overflow
    // gives infinity with its sign, and underflow gives 0.
    const Case cases[] = {{"0", 0.0},          {"-12.5", -12.5},      {"  +3.25dB", 3.25},   {"-Inf dB", -inf},
                          {"INF", inf},        {"+iNf", inf},         {"in", 0.0},           {"nan", 0.0},
                          {"NaN", 0.0},        {"", 0.0},             {"abc", 0.0},          {"-", 0.0},
                          {".5", 0.5},         {"5.", 5.0},           {".", 0.0},            {"1e3", 1000.0},
                          {"1E-2x", 0.01},     {"1e", 1.0},           {"2e+", 2.0},          {"1e999", inf},
                          {"-1e999", -inf},    {"1e-999", 0.0},       {"2,5", 2.0},          {"\t\n 7", 7.0},
                          {"0x10", 0.0},       {"12abc34", 12.0},     {"--3", 0.0},          {"3.00:1", 3.0}};
    for (const auto& c : cases)
    {
        const auto value = vq::jp::readNumber(c.text);
        // A NaN would fail the next check too, but this line names it as NaN.
        EXPECT_FALSE(std::isnan(value)) << c.text;
        EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
    // The locale's decimal separator never matters.
    EXPECT_EQ(vq::jp::readNumber(juce::String::fromUTF8("1.5\xc2\xa0ms")), 1.5);
}

TEST(TextNumbers, ReadInteger)
{
    struct Case
    {
        const char* text;
        int value;
    };
    // Fractions are cut off, and values beyond int clamp to its ends. The lowest end is written as
    // -2147483647 - 1 because 2147483648 does not fit in an int before it is negated.
    const Case cases[] = {{"1", 1},   {"", 0},    {" 2", 2},   {"+1", 1},         {"-1", -1},
                          {"1x", 1},  {"x1", 0},  {"1.9", 1},  {"99999999999", 2147483647},
                          {"-99999999999", -2147483647 - 1}};
    for (const auto& c : cases)
        EXPECT_EQ(vq::jp::readInteger(c.text), c.value) << "'" << c.text << "'";
}

TEST(RangedB, SegmentsShareTheTravelEqually)
{
    // With three points, each of the two segments gets half the travel. For example, 50 is halfway
    // through 0..100, so its position is 0.5 + 0.25 = 0.75.
    const vq::jp::RangedB range({-10.0f, 0.0f, 100.0f});
    struct Case
    {
        float value;
        float position;
    };
    const Case cases[] = {{-10.0f, 0.0f}, {-5.0f, 0.25f}, {0.0f, 0.5f},  {50.0f, 0.75f},
                          {100.0f, 1.0f}, {-20.0f, 0.0f}, {200.0f, 1.0f}};
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(range.toNormalised(c.value), c.position) << c.value;
        // Values outside the range clamp to 0 or 1, so converting back cannot return them.
        if (c.value >= -10.0f && c.value <= 100.0f)
        {
            EXPECT_FLOAT_EQ(range.fromNormalised(c.position), c.value) << c.position;
        }
    }
    EXPECT_EQ(range.toNormalised(std::numeric_limits<float>::quiet_NaN()), 0.0f);

    // The JUCE range must map through the same segments, as the 50 → 0.75 and 0.25 → -5 checks
    // show.
    const auto juceRange = range.createNormalisableRange();
    EXPECT_EQ(juceRange.start, -10.0f);
    EXPECT_EQ(juceRange.end, 100.0f);
    EXPECT_FLOAT_EQ(juceRange.convertTo0to1(50.0f), 0.75f);
    EXPECT_FLOAT_EQ(juceRange.convertFrom0to1(0.25f), -5.0f);
}
