// The number texts of the parameter table: reading stops where the text ends, and values are written
// as printf writes them in the C locale, whatever the process's locale.
#include "vq/text/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <string>
#include <string_view>

namespace {

using vq::text::format_number;
using vq::text::read_number;

/** A locale whose decimal point is a comma, as a host may set for the whole process. */
struct CommaPoint : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};

/** printf's fixed form with `decimals` decimals, or its %g form for 0: the independent reference. */
std::string printed(double value, int decimals)
{
    char text[64];
    if (decimals > 0)
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    else
        std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

TEST(NumberText, ReadingStopsAtTheEndOfTheView)
{
    const std::string text = "12345e2";
    struct Case
    {
        std::size_t length;
        double value;
    };
    // The view ends inside the digits, before the exponent, and inside "inf".
    const Case cases[] = {{0, 0.0}, {2, 12.0}, {5, 12345.0}, {6, 12345.0}, {7, 1234500.0}};
    for (const auto& c : cases)
        EXPECT_EQ(read_number(std::string_view(text).substr(0, c.length)), c.value) << c.length;
    EXPECT_EQ(read_number(std::string_view("inf", 2)), 0.0);
    EXPECT_EQ(read_number(std::string_view("-inf", 4)), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(read_number(std::string_view("1.5", 2)), 1.0);
}

TEST(NumberText, InfinityIsSpelledInAsciiLetters)
{
    EXPECT_EQ(read_number("InF"), std::numeric_limits<double>::infinity());
    // A capital I with a dot above lower-cases to 'i' in some locales; the rule stays with ASCII.
    EXPECT_EQ(read_number("\xc4\xb0nf"), 0.0);
    EXPECT_EQ(read_number("\xc2\xa0"
                          "5"),
              0.0)
        << "white space is ASCII white space";
}

TEST(NumberText, ValuesAreWrittenAsPrintfWritesThem)
{
    const double values[] = {0.0,    -0.0,   -40.0,  3.0,    300.0,     0.5,   -0.04,    -99.95,
                             12.0,   6.5,    1.0e-7, 19.999, 1234567.0, 0.8f,  5.6f,     297.20001f,
                             441.7f, -1.0e9, 1.0e21, -100.0, 0.05,      2.675, 1.0 / 3.0};
    for (int decimals : {0, 1, 2, 3})
        for (double value : values)
            EXPECT_EQ(format_number(value, decimals), printed(value, decimals)) << value << " with " << decimals;
    // The texts a host sees at the parameters' defaults.
    EXPECT_EQ(format_number(-40.0, 1), "-40.0");
    EXPECT_EQ(format_number(3.0, 2), "3.00");
    EXPECT_EQ(format_number(300.0, 0), "300");
    EXPECT_EQ(format_number(1234567.0, 0), "1.23457e+06");
}

TEST(NumberText, TheProcessLocaleNeverChangesTheDecimalPoint)
{
    const auto previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const auto fixed = format_number(2.5, 1);
    const auto shortest = format_number(0.25, 0);
    const auto read = read_number("2.5");
    std::locale::global(previous);
    EXPECT_EQ(fixed, "2.5");
    EXPECT_EQ(shortest, "0.25");
    EXPECT_EQ(read, 2.5);
}
