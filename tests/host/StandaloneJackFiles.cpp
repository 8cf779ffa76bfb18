/*
 * Prepares and checks a JACK run of the standalone build. writeStandaloneJackSettings loads the
 * LV2 plug-in at standaloneJackRate and standaloneJackPeriod, sets it to the renderer's neutral
 * settings, and saves its LV2 state string beside a JACK device set-up in an XML properties file.
 * checkStandaloneJackRecording reads a four-channel recording and splits it into the played input
 * pair and the output pair. It renders the input through the reference renderer and compares the
 * output with it, requiring sound after the renderer's latency and a difference within tolerance.
 */
#include "StandaloneJackFiles.h"

#include "LoadedPlugin.h"
#include "PluginState.h"
#include "RendererReference.h"
#include "TestAudio.h"

#include <juce_data_structures/juce_data_structures.h>

#include <iostream>

namespace vq::test {
namespace {

/** Below this the plug-in's output differs from the renderer's only by the rounding of its arithmetic. */
constexpr float tolerance = 1e-6f;

/** The first frame at which any of the first two channels is not zero; -1 when they are silent. */
int firstSoundingFrame(const juce::AudioBuffer<float>& audio)
{
    // Channels 0 and 1 are read unguarded, so the buffer needs at least two; channelPair always
    // supplies exactly two.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (audio.getSample(0, i) != 0.0f || audio.getSample(1, i) != 0.0f)
            return i;
    return -1;
}

// Copies channels `first` and `first + 1` into a new stereo buffer of the same length, so `first +
// 1` must exist; with `first` 2 on a four-channel recording it takes channels 2 and 3.
juce::AudioBuffer<float> channelPair(const juce::AudioBuffer<float>& audio, int first)
{
    juce::AudioBuffer<float> pair(2, audio.getNumSamples());
    for (int c = 0; c < 2; ++c)
        pair.copyFrom(c, 0, audio, first + c, 0, audio.getNumSamples());
    return pair;
}

} // namespace

bool writeStandaloneJackSettings(const juce::File& settingsFile)
{
    // The instance runs at the JACK rate and period, so the saved state comes from the set-up the
    // standalone will run with.
    auto instance = loadPlugin(Format::lv2, standaloneJackRate, standaloneJackPeriod);
    if (instance == nullptr || !editPluginState(*instance, Format::lv2, makeRendererNeutral))
        return false;
    // An empty state string counts as a failure, as does a settings folder that cannot be made.
    const auto filterState = lv2StateString(*instance);
    if (filterState.isEmpty() || !settingsFile.getParentDirectory().createDirectory())
        return false;

    // What JUCE's AudioDeviceManager saves for a JACK device: the server's own ports, both channels of each.
    juce::XmlElement audioSetup("DEVICESETUP");
    audioSetup.setAttribute("deviceType", "JACK");
    audioSetup.setAttribute("audioOutputDeviceName", "system");
    audioSetup.setAttribute("audioInputDeviceName", "system");
    audioSetup.setAttribute("audioDeviceRate", standaloneJackRate);
    audioSetup.setAttribute("audioDeviceBufferSize", standaloneJackPeriod);
    audioSetup.setAttribute("audioDeviceInChans", "11");
    audioSetup.setAttribute("audioDeviceOutChans", "11");

    // storeAsXML makes the file XML; the device set-up goes in as an XML element under
    // "audioSetup".
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings(settingsFile, options);
    settings.setValue("audioSetup", &audioSetup);
    settings.setValue("shouldMuteInput", false);
    settings.setValue("filterState", filterState);
    return settings.save();
}

bool checkStandaloneJackRecording(const juce::File& recording, const juce::File& work)
{
    const auto recorded = readWav(recording);
    // Anything but exactly four channels is rejected before channelPair reads channels 0 to 3.
    if (recorded.getNumChannels() != 4)
    {
        std::cerr << "the recording has " << recorded.getNumChannels() << " channels, not 4\n";
        return false;
    }
    const auto input = channelPair(recorded, 0);
    const auto output = channelPair(recorded, 2);
    const int start = firstSoundingFrame(input);
    // Frames from the first sounding input frame to the end; silent input gives 0. For example,
    // 96000 frames sounding from 40000 give 56000, which passes the one-second minimum of 48000.
    const int played = start < 0 ? 0 : input.getNumSamples() - start;
    if (played < static_cast<int>(standaloneJackRate))
    {
        std::cerr << "only " << played << " frames of the recording were played into the Standalone\n";
        return false;
    }

    int latency = 0;
    // renderReference fills `latency` through the pointer, so it stays 0 unless the renderer sets
    // it.
    if (!writeWav(work.getChildFile("input.wav"), input, standaloneJackRate))
        return false;
    const auto reference =
        renderReference(work.getChildFile("input.wav"), 1, work.getChildFile("reference.wav"), &latency);
    // A reference of another length means the renderer did not cover the recorded input.
    if (reference.getNumSamples() != input.getNumSamples())
    {
        std::cerr << "the renderer did not render the recorded input\n";
        return false;
    }
    // `start` is not negative here because silent input already failed the played check. With
    // start 1000 and latency 256, the peak is taken from frame 1256 on.
    const int heard = start + latency;
    const auto peak = output.getMagnitude(heard, output.getNumSamples() - heard);
    const auto difference = largestDifference(output, reference);
    std::cout << "played from frame " << start << " of " << input.getNumSamples() << ", latency " << latency
              << ", output peak " << peak << ", largest difference from the renderer " << difference.largest
              << " (channel " << difference.channel << ", frame " << difference.sample << ")\n";
    // A silent output fails even when it matches a silent render within tolerance.
    if (peak < 0.01f)
    {
        std::cerr << "the Standalone's output is silent after the latency\n";
        return false;
    }
    return difference.largest <= tolerance;
}

} // namespace vq::test
