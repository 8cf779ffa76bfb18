#pragma once

#include <juce_core/juce_core.h>

namespace vq::test {

constexpr const char* writeStandaloneJackSettingsArgument = "--write-standalone-jack-settings";
constexpr const char* checkStandaloneJackRecordingArgument = "--check-standalone-jack-recording";

/** The JACK set-up standalone-jack.sh runs its server with: the Standalone's host block and rate. */
constexpr double standaloneJackRate = 48000.0;
constexpr int standaloneJackPeriod = 256;

/**
 * Writes the Standalone's settings file (~/.config/Orvane3.settings under a HOME) as the Standalone itself
 * saves it: JACK as its audio device (the server's "system" ports, 48 kHz, 256 frames), its input unmuted and
 * the plug-in at the renderer's neutral settings (makeRendererNeutral), so that what it plays can be held
 * against the renderer.
 */
bool writeStandaloneJackSettings(const juce::File& settingsFile);

/**
 * Checks a recording of four channels taken through JACK in the same cycles: 1 and 2 what was played into the
 * Standalone's inputs, 3 and 4 what came out of its outputs. At least a second of the recording must be played
 * audio, and the outputs must be the renderer's render of channels 1 and 2 at the neutral settings (in the
 * plug-in's engine blocks, whatever the server's period). Prints what it compared and returns whether it held; the renderer's
 * files go into `work`.
 */
bool checkStandaloneJackRecording(const juce::File& recording, const juce::File& work);

} // namespace vq::test
