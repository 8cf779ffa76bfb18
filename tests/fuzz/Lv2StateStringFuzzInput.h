#pragma once

#include "orvane3/OrvaneAudioProcessor.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq::test {

/**
 * One input to the LV2 client's reader of its state string, as the bytes of the atom a host restores (up to
 * the first NUL): the string is checked and decoded (jp/readers/JuceBase64) and, when accepted, installed. Checks: an
 * accepted string is exactly what JUCE's encoder writes for the decoded bytes; the plug-in is left in a sound
 * state (stateProblem).
 *
 * Threads: the message thread; HOME must name a folder of the caller's own.
 */
class Lv2StateStringFuzzInput
{
public:
    /** The first problem the input causes, or an empty text. */
    std::string run(const std::uint8_t* data, std::size_t size);

private:
    jp::orvane3::OrvaneAudioProcessor processor;
};

} // namespace vq::test
