#pragma once

#include "jp/readers/ReadResult.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vq::jp {

/**
 * The reader of untrusted JSON text, such as the update manifest a server sends. JUCE's JSON parser recurses once
 * per nested array or object without a limit (65,536 '[' in a 64 KiB answer overflow the stack of the thread that
 * parses it) and takes time growing with the square of the nesting. This one hands the text to nlohmann's JSON
 * parser (iterative, strict RFC 8259: UTF-8 checked, escapes and surrogate pairs checked, nothing after the
 * value) through its event interface and builds the value from the events, within limits far above any manifest:
 * - maxBytes of text;
 * - at most maxDepth arrays and objects nested in one another;
 * - at most maxMembers object members in all (JUCE's object keeps its members in a list it walks at every
 *   addition, and every distinct member name joins JUCE's process-wide pool of names, a sorted array);
 * so any text is read or refused in time linear in its length.
 *
 * The value is what juce::JSON::parse makes of the same text: an object is a juce::DynamicObject holding its
 * members in their order (a name given twice takes the later value, at the place of the first), an array a
 * juce::Array<juce::var>, an integer an int when its magnitude fits 31 bits and an int64 otherwise (a double
 * beyond the int64 range), any other number a double, a string a juce::String, true and false bools, and null a
 * void var. A string or a member name holding a NUL character (which JUCE's parser refuses too) and an empty
 * member name (which JUCE cannot name) refuse the text.
 *
 * Threads: any but the audio thread (it allocates).
 */
class SafeJsonReader
{
public:
    static constexpr std::size_t maxBytes = 1u << 20;
    static constexpr int maxDepth = 32;
    static constexpr int maxMembers = 1024;

    /** The value the text holds, or the first check it failed and the byte where it failed. */
    static ReadResult<juce::var> parse(const char* text, std::size_t length);
};

} // namespace vq::jp
