#pragma once

#include "orvane3/OrvaneAudioProcessor.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq::test {

/**
 * One input to the VST3 wrapper's reader of its trailer, as a component state a host hands the wrapper: the
 * reader takes it apart (jp/wrappers/Vst3StateTrailer), and the plug-in then gets what the wrapper gives it. Checks, with
 * the format written out independently: the plug-in's part never reaches past the input; a part shorter than the
 * input ends exactly where a well-formed trailer begins (zero, a tree of the stored size that reads, size, marker), and
 * only then is there a tree, of type "JUCEPrivateData", which the wrapper's writer writes back around the same part to
 * the same parts; the plug-in is left in a sound state (stateProblem).
 *
 * Threads: the message thread; HOME must name a folder of the caller's own.
 */
class Vst3TrailerFuzzInput
{
public:
    /** The first problem the input causes, or an empty text. */
    std::string run(const std::uint8_t* data, std::size_t size);

private:
    jp::orvane3::OrvaneAudioProcessor processor;
};

} // namespace vq::test
