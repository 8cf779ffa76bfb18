#include "jp/readers/JuceBase64.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vq::jp {
namespace {

constexpr std::size_t maxCountDigits = 10;

/** A character's six bits in JUCE's alphabet, or -1 for a character outside it. */
int sixBitsOf(char c) noexcept
{
    if (c == '.')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return 1 + (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 27 + (c - 'a');
    if (c >= '0' && c <= '9')
        return 53 + (c - '0');
    return c == '+' ? 63 : -1;
}

} // namespace

ReadResult<juce::MemoryBlock> JuceBase64::decode(const char* text, std::size_t length, std::size_t maxBytes)
{
    using Check = ReadProblem::Check;
    if (text == nullptr)
        return ReadProblem(Check::size, "no text");
    if (const auto* nul = static_cast<const char*>(std::memchr(text, 0, length)))
        length = static_cast<std::size_t>(nul - text);
    // JUCE's decoder reads the count into an int.
    const auto limit = std::min<std::uint64_t>(maxBytes, std::numeric_limits<int>::max());

    std::size_t digits = 0;
    std::uint64_t count = 0;
    while (digits < length && text[digits] >= '0' && text[digits] <= '9')
    {
        if (++digits > maxCountDigits)
            return ReadProblem(Check::form, "a byte count of more than 10 digits", 0);
        count = count * 10 + static_cast<std::uint64_t>(text[digits - 1] - '0');
    }
    // JUCE writes the count without leading zeros.
    if (digits == 0)
        return ReadProblem(Check::form, "no byte count", 0);
    if (digits > 1 && text[0] == '0')
        return ReadProblem(Check::form, "a byte count with a leading zero", 0);
    if (digits == length || text[digits] != '.')
        return ReadProblem(Check::form, "no '.' after the byte count", static_cast<juce::int64>(digits));
    if (count > limit)
        return ReadProblem(Check::size, "a byte count above " + juce::String(static_cast<juce::uint64>(limit)), 0);

    // JUCE's encoder writes ceil(8 * count / 6) characters.
    const char* characters = text + digits + 1;
    const auto numCharacters = length - digits - 1;
    if (numCharacters != (count * 8 + 5) / 6)
        return ReadProblem(Check::form, "a byte count that does not match the characters", 0);
    for (std::size_t i = 0; i < numCharacters; ++i)
        if (sixBitsOf(characters[i]) < 0)
            return ReadProblem(Check::encoding, "a character outside JUCE's base64 alphabet",
                               static_cast<juce::int64>(digits + 1 + i));
    // The last character's bits beyond the count are zero as JUCE writes them.
    if (const auto bitsInLast = (count * 8) % 6;
        bitsInLast != 0 && (sixBitsOf(characters[numCharacters - 1]) >> bitsInLast) != 0)
        return ReadProblem(Check::form, "bits set beyond the byte count", static_cast<juce::int64>(length - 1));

    // Every character is ASCII now, and the count fits the characters and an int: JUCE's decoder reads it as it
    // wrote it.
    juce::MemoryBlock bytes;
    if (!bytes.fromBase64Encoding(juce::String(text, length)) || bytes.getSize() != count)
        return ReadProblem(Check::form, "not JUCE's base64");
    return bytes;
}

ReadResult<juce::MemoryBlock> JuceBase64::decode(const juce::String& text, std::size_t maxBytes)
{
    return decode(text.toRawUTF8(), text.getNumBytesAsUTF8(), maxBytes);
}

} // namespace vq::jp
