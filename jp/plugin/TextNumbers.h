#pragma once

#include <juce_core/juce_core.h>

namespace vq::jp {

/**
 * The number rule for every text a user types or a state stores
 * (vq::text::read_number): an optional sign, then "inf" in any case or digits
 * with an optional decimal point and exponent; reading stops at the first
 * character that does not fit, and a text that does not start a number reads
 * 0. Leading white space is skipped as JUCE classifies it. The decimal point
 * is always '.', whatever the locale, and the result is never NaN (JUCE's own
 * parser reads "nan"). Any thread but the audio thread.
 */
double readNumber(juce::StringRef text) noexcept;

/**
 * Leading white space, an optional sign and decimal digits; no digits read 0.
 * Values beyond the int range saturate. Any thread; allocates nothing.
 */
int readInteger(juce::StringRef text) noexcept;

} // namespace vq::jp
