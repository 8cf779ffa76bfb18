/*
 * Reads the number at the start of a text as a double or as an int, skipping leading whitespace
 * and an optional sign and ignoring whatever follows the number. Text with no number reads as 0.
 * readNumber gathers the accepted characters into an ASCII string and hands it to std::from_chars,
 * while readInteger adds up the digits itself and clamps to the int range.
 */
#include "jp/TextNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vq::jp {
namespace {

bool isDigit(juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

// The word must be lowercase; a text that ends early fails at its terminating zero, and a matching
// prefix is enough, so "Infinity" reads as infinity.
bool matchesIgnoringCase(juce::String::CharPointerType p, const char* word) noexcept
{
    for (; *word != 0; ++word, ++p)
        if (juce::CharacterFunctions::toLowerCase(*p) != static_cast<juce::juce_wchar>(*word))
            return false;
    return true;
}

} // namespace

double readNumber(juce::StringRef text) noexcept
{
    auto p = text.text.findEndOfWhitespace();
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    if (matchesIgnoringCase(p, "inf"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    // Collect the ASCII span that forms the number; anything after it is ignored.
    std::string span;
    auto append = [&span](juce::juce_wchar c) { span.push_back(static_cast<char>(c)); };

    size_t digits = 0;
    for (; isDigit(*p); ++p, ++digits)
        append(*p);
    if (*p == '.')
    {
        auto afterPoint = p + 1;
        if (isDigit(*afterPoint) || digits > 0)
        {
            append('.');
            for (p = afterPoint; isDigit(*p); ++p, ++digits)
                append(*p);
        }
    }
    // No digit on either side of the point, as in "." or "-e5", gives 0.
    if (digits == 0)
        return 0.0;

    bool exponentNegative = false;
    if (*p == 'e' || *p == 'E')
    {
        auto q = p + 1;
        if (*q == '+' || *q == '-')
        {
            exponentNegative = *q == '-';
            ++q;
        }
        // An exponent without digits, as in "2e" or "2e+", is left out, so "2e" reads as 2.
        if (isDigit(*q))
        {
            append('e');
            if (exponentNegative)
                append('-');
            for (; isDigit(*q); ++q)
                append(*q);
        }
    }

    double value = 0.0;
    const auto result = std::from_chars(span.data(), span.data() + span.size(), value);
    // A magnitude too large, as in "1e999", becomes infinity; with a negative exponent it becomes
    // 0.
    if (result.ec == std::errc::result_out_of_range)
        value = exponentNegative ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -value : value;
}

int readInteger(juce::StringRef text) noexcept
{
    auto p = text.text.findEndOfWhitespace();
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    for (; isDigit(*p); ++p)
    {
        value = value * 10 + (*p - '0');
        // "-2147483648" overshoots to 2147483648 here and returns the int minimum, which is the
        // same value.
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace vq::jp
