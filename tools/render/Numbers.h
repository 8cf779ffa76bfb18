#pragma once

#include <cstdint>
#include <string>

namespace orvane3::render {

/**
 * Reads a whole string as a finite decimal number ("-inf" too when
 * `allowNegativeInfinity`). NaN, positive infinity, trailing characters and
 * empty strings are refused.
 */
bool parse_number(const std::string& text, double& value, bool allowNegativeInfinity = false);

/** A value as the messages show it: the shortest form ("%g"), -inf and inf for the infinities. */
std::string shown(float value);

/** Reads a whole string as a non-negative integer that fits in 32 bits. */
bool parse_unsigned(const std::string& text, std::uint32_t& value);

} // namespace orvane3::render
