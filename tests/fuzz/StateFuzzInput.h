#pragma once

#include "orvane3/OrvaneAudioProcessor.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq::test {

/**
 * What is wrong with the processor's state as a host would find it, or an empty
 * text: every parameter is a finite number inside its range; the state it saves
 * reads back through SafeTreeReader with exactly one well-formed "PARAM" child
 * per parameter (a finite value inside the range) and no other child naming a
 * parameter; every "Data" property reads as its binding reads it.
 * Message thread.
 */
std::string stateProblem(jp::orvane3::OrvaneAudioProcessor& processor);

/**
 * One input to every reader of untrusted state, as the fuzz target and the
 * mutation test feed it: SafeTreeReader alone (a tree it reads must write back
 * as bytes that read back to the same bytes, an input it refuses must come
 * with a reason), a host restore
 * (setStateInformation, then a save and a restore of that save, which must
 * give the same bytes again) and a preset load of the same bytes from a file
 * in the preset folder, each followed by stateProblem.
 *
 * Threads: the message thread; HOME must name a folder of the caller's own.
 */
class StateFuzzInput
{
public:
    StateFuzzInput();

    /** The first problem the input causes, or an empty text. */
    std::string run(const std::uint8_t* data, std::size_t size);

private:
    jp::orvane3::OrvaneAudioProcessor processor;
    juce::File presetFile;
};

} // namespace vq::test
