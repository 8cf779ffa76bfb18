/*
 * Parses command-line numbers and formats values for messages.
 */
#include "render/Numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvane3::render {

bool parse_number(const std::string& text, double& value, bool allowNegativeInfinity)
{
    if (text.empty())
        return false;
    // Handled before strtod because strtod also reads inf and nan, which the isfinite test below
    // refuses.
    if (text == "-inf")
    {
        if (!allowNegativeInfinity)
            return false;
        value = -INFINITY;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    // The whole string must be consumed and in range: "12abc" stops early, and "1e999" sets
    // ERANGE.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

std::string shown(float value)
{
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

bool parse_unsigned(const std::string& text, std::uint32_t& value)
{
    // Digits only, so signs and spaces are refused; ten digits cannot overflow strtoull, and
    // "4294967296" is caught by the next test.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10)
        return false;
    const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
    if (parsed > 0xffffffffull)
        return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

} // namespace orvane3::render
