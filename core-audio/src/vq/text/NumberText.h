#pragma once

#include <string>
#include <string_view>

namespace vq::text {

/**
 * The number rule for every text a user types or a state stores: leading
 * ASCII white space is skipped, an optional sign follows, then either "inf" in
 * any mix of ASCII case (infinity with that sign) or digits with an optional
 * decimal point and an optional exponent. Reading stops at the first character
 * that does not fit; a text that does not start a number reads 0. The decimal
 * point is always '.', whatever the locale, and the result is never NaN.
 *
 * Threads: any; allocates nothing.
 */
double read_number(std::string_view text) noexcept;

/**
 * A value as a parameter shows it: with `decimals` above 0, fixed notation with
 * that many decimals ("-40.0", "3.00"); with 0, the shortest form of up to six
 * significant digits ("300", "0.5", "1.23457e+06"), as the plug-in framework's
 * own number texts have it. The decimal point is always '.'.
 *
 * Threads: any but the audio thread (allocates).
 */
std::string format_number(double value, int decimals);

} // namespace vq::text
