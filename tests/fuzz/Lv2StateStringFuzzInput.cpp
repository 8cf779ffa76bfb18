/*
 * Checks the LV2 state-string reader on one fuzz input. An input that jp::JuceBase64 refuses is no
 * problem. An accepted input is encoded again with JUCE's writer, and the result must match the
 * input text byte for byte up to its first NUL. Its decoded bytes are then restored into the
 * processor, and stateProblem must find nothing wrong.
 */
#include "fuzz/Lv2StateStringFuzzInput.h"

#include "fuzz/StateFuzzInput.h"
#include "jp/readers/JuceBase64.h"

#include <cstring>
#include <limits>

namespace vq::test {

std::string Lv2StateStringFuzzInput::run(const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    const auto block = jp::JuceBase64::decode(text, size, static_cast<std::size_t>(std::numeric_limits<int>::max()));
    if (!block.has_value())
        return {};
    const auto* nul = static_cast<const char*>(std::memchr(text, 0, size));
    // Only the bytes before the first NUL count as the string, so "QQ==\0junk" is compared as its
    // four characters.
    const auto length = nul != nullptr ? static_cast<std::size_t>(nul - text) : size;
    const auto written = block->toBase64Encoding();
    if (static_cast<std::size_t>(written.getNumBytesAsUTF8()) != length ||
        std::memcmp(written.toRawUTF8(), text, length) != 0)
        return "an accepted string is not what JUCE writes for its bytes";

    processor.setStateInformation(block->getData(), static_cast<int>(block->getSize()));
    if (auto problem = stateProblem(processor); !problem.empty())
        return "after a restore: " + problem;
    return {};
}

} // namespace vq::test
