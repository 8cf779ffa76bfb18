/*
 * Reads and writes numbers with '.' as the decimal point whatever the locale: read_number scans
 * the text by hand to find where the number ends, dealing with white space, sign and "inf" itself,
 * and passes only that span to std::from_chars; format_number prints through a stream fixed to the
 * classic locale.
 */
#include "vq/text/NumberText.h"

#include <charconv>
#include <ios>
#include <limits>
#include <locale>
#include <sstream>

namespace vq::text {
namespace {

bool is_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool is_space(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

double read_number(std::string_view text) noexcept
{
    const char* p = text.data();
    const char* const end = p + text.size();
    // Past the end, at yields '\0', which no test below accepts, so every scan stops there.
    auto at = [end](const char* q) { return q < end ? *q : '\0'; };

    while (is_space(at(p)))
        ++p;
    bool negative = false;
    if (at(p) == '+' || at(p) == '-')
    {
        negative = at(p) == '-';
        ++p;
    }
    if (lower(at(p)) == 'i' && lower(at(p + 1)) == 'n' && lower(at(p + 2)) == 'f')
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    // The span that forms the number; anything after it is ignored.
    const char* const first = p;
    std::size_t digits = 0;
    for (; is_digit(at(p)); ++p)
        ++digits;
    // A point counts when a digit stands on either side of it: ".5" and "5." both read, and a lone
    // "." reads 0.
    if (at(p) == '.' && (is_digit(at(p + 1)) || digits > 0))
        for (++p; is_digit(at(p)); ++p)
            ++digits;
    if (digits == 0)
        return 0.0;

    bool exponentNegative = false;
    if (at(p) == 'e' || at(p) == 'E')
    {
        const char* q = p + 1;
        if (at(q) == '+' || at(q) == '-')
        {
            exponentNegative = at(q) == '-';
            ++q;
        }
        // An exponent marker without digits after it stays outside the span, so "2e" and "2e+"
        // both read 2.
        if (is_digit(at(q)))
        {
            p = q;
            while (is_digit(at(p)))
                ++p;
        }
    }

    double value = 0.0;
    const auto result = std::from_chars(first, p, value);
    // When from_chars reports out of range it leaves value at 0, so "1e-400" stays 0 and "1e400"
    // is set to infinity.
    if (result.ec == std::errc::result_out_of_range)
        value = exponentNegative ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -value : value;
}

std::string format_number(double value, int decimals)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (decimals > 0)
    {
        out.setf(std::ios_base::fixed);
        out.precision(decimals);
    }
    out << value;
    return out.str();
}

} // namespace vq::text
