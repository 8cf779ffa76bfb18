#include "jp/plugin/TextNumbers.h"

#include "vq/text/NumberText.h"

#include <limits>

namespace vq::jp {
namespace {

bool isDigit(juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

} // namespace

double readNumber(juce::StringRef text) noexcept
{
    // White space as JUCE classifies it; the rest of the rule is the signal-processing library's.
    return vq::text::read_number(text.text.findEndOfWhitespace().getAddress());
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
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace vq::jp
