#pragma once

#include "orvane3/OrvaneAudioProcessor.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq::test {

/**
 * One input to the Standalone's settings readers, as the patched Standalone starts: the file is checked
 * (jp/wrappers/StandaloneSettings); a sound one is loaded by JUCE's PropertiesFile, as the application then does,
 * and the holder reads its plug-in state and device set-up through the checked readers, the state going to the
 * plug-in. Checks: a file the check refuses comes with a reason; what the file check passed, the holder's readers
 * accept from JUCE's loaded values (the two read the file alike); the plug-in is left in a sound state
 * (stateProblem).
 *
 * Threads: the message thread; HOME must name a folder of the caller's own.
 */
class StandaloneSettingsFuzzInput
{
public:
    StandaloneSettingsFuzzInput();

    /** The input as the settings file. The first problem it causes, or an empty text. */
    std::string run(const std::uint8_t* data, std::size_t size);

    /** The input as the plug-in state the holder saved, in a settings file as the holder writes it. */
    std::string runFilterState(const std::uint8_t* data, std::size_t size);

private:
    jp::orvane3::OrvaneAudioProcessor processor;
    juce::File file;
};

} // namespace vq::test
