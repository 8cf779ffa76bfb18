#pragma once

#include "jp/readers/ReadResult.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vq::jp {

/**
 * JUCE's own base64 form of a block of bytes, as juce::MemoryBlock::toBase64Encoding writes it: the byte count
 * in decimal, '.', then one character of JUCE's alphabet
 * ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+" per six bits, as many as the count needs.
 * JUCE's wrappers keep a plug-in's state in this form (the LV2 state string, the Standalone's saved state), and
 * JUCE's decoder believes the count it reads (a negative one asks for 2^64 bytes and throws std::bad_alloc) and
 * skips characters it does not know. Wrappers decode text from a host or a file here instead.
 *
 * Threads: any but the audio thread (it allocates).
 */
class JuceBase64
{
public:
    /**
     * The bytes the text holds, decoded by JUCE's own decoder once the text passed every check, or the check it
     * failed: the count must be 1 to 10 decimal digits (no sign, no space, no leading zero) of at most maxBytes
     * and at most INT_MAX (JUCE's decoder reads it into an int), and it must be followed by '.' and exactly as
     * many characters as JUCE writes for it, all from the alphabet, the bits of the last one beyond the count
     * zero: the text is exactly what JUCE's encoder writes for some bytes. The text ends at `length` or at its
     * first NUL, whichever comes first.
     */
    static ReadResult<juce::MemoryBlock> decode(const char* text, std::size_t length, std::size_t maxBytes);

    /** The same for a JUCE string. */
    static ReadResult<juce::MemoryBlock> decode(const juce::String& text, std::size_t maxBytes);
};

} // namespace vq::jp
