#include "jp/JuceBase64.h"

#include <cstdint>
#include <cstring>

namespace vq::jp {
namespace {

constexpr std::size_t maxCountDigits = 10;

bool isAlphabetCharacter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+';
}

} // namespace

std::optional<juce::MemoryBlock> JuceBase64::decode(const char* text, std::size_t length, std::size_t maxBytes)
{
    if (text == nullptr)
        return std::nullopt;
    if (const auto* nul = static_cast<const char*>(std::memchr(text, 0, length)))
        length = static_cast<std::size_t>(nul - text);

    std::size_t digits = 0;
    std::uint64_t count = 0;
    while (digits < length && text[digits] >= '0' && text[digits] <= '9')
    {
        if (++digits > maxCountDigits)
            return std::nullopt;
        count = count * 10 + static_cast<std::uint64_t>(text[digits - 1] - '0');
    }
    // JUCE writes the count without leading zeros.
    if (digits == 0 || (digits > 1 && text[0] == '0') || digits == length || text[digits] != '.' || count > maxBytes)
        return std::nullopt;

    // JUCE's encoder writes ceil(8 * count / 6) characters.
    const char* characters = text + digits + 1;
    const auto numCharacters = length - digits - 1;
    if (numCharacters != (count * 8 + 5) / 6)
        return std::nullopt;
    for (std::size_t i = 0; i < numCharacters; ++i)
        if (!isAlphabetCharacter(characters[i]))
            return std::nullopt;

    // Every character is ASCII now, and the count fits the characters: JUCE's decoder reads it as it wrote it.
    juce::MemoryBlock bytes;
    if (!bytes.fromBase64Encoding(juce::String(text, length)) || bytes.getSize() != count)
        return std::nullopt;
    return bytes;
}

std::optional<juce::MemoryBlock> JuceBase64::decode(const juce::String& text, std::size_t maxBytes)
{
    return decode(text.toRawUTF8(), text.getNumBytesAsUTF8(), maxBytes);
}

} // namespace vq::jp
