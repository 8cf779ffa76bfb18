#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq::test {

/**
 * What is wrong with how the update manifest's reader (jp/readers/SafeJsonReader) takes one input, or an empty
 * text. A refused input gives a reason. An accepted one stays within the reader's limits (depth, members); what
 * JUCE writes of its value reads back to the same value; and it is the value JUCE's own parser makes of the same
 * text, compared as structure (kinds, member names and their order, strings, numbers to a relative 1e-12: the two
 * round decimal fractions apart), where JUCE's parser reads it as JSON says (an object or an array at the top,
 * the only values it takes there; no escaped surrogate, which it writes half by half; no integer beyond 64 bits,
 * which it wraps).
 *
 * Threads: any but the audio thread.
 */
std::string manifestProblem(const std::uint8_t* data, std::size_t size);

} // namespace vq::test
