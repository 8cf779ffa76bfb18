#pragma once

#include "jp/readers/ReadResult.h"
#include "jp/readers/SafeXmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace vq::jp {

/**
 * The settings file of JUCE's Standalone holder (on Linux ~/.config/<program>.settings, a JUCE PropertiesFile in
 * XML): the plug-in's state as "filterState" (JUCE's base64 form), the audio device set-up as "audioSetup" (a
 * DEVICESETUP element), the window position and the input muting. JUCE reads it with its unbounded XML and
 * base64 readers at every start, so one damaged file stopped the program at every start, and a FIFO in its place
 * froze it. The patched Standalone checks the file before JUCE opens it, and its holder reads the two values
 * through the checked readers here.
 *
 * A sound file is a regular file of at most maxFileBytes, XML that JUCE's own parser survives (juceLimits,
 * SafeXmlReader::problemForJuce) within xmlLimits (SafeXmlReader), with no element holding both text and
 * elements, in JUCE's PropertiesFile form (SettingsXml::valuesOf), in which each value JUCE's holder reads is
 * sound: "filterState" empty or checked base64 (JuceBase64) of at most maxStateBytes, "audioSetup" empty or a
 * sound device set-up (audioSetup()). Every file the holder writes is sound (StandaloneSettingsFile checks it
 * before it stores it). A sound file may still hold a state the plug-in refuses: the holder finds that as it
 * installs the state (installFilterState) and sets the file aside then.
 *
 * Threads: the message thread (the Standalone's start, its holder).
 */
class StandaloneSettings
{
public:
    /** A plug-in state of up to maxStateBytes in base64, with room for the rest. */
    static constexpr std::size_t maxStateBytes = 2u << 20;
    static constexpr std::size_t maxFileBytes = 4u << 20;
    /**
     * The file holds a handful of values, the device set-up one element per enabled MIDI input and about ten
     * attributes; references stand for the odd quote or ampersand in a device name or a path.
     */
    static constexpr SafeXmlReader::Limits xmlLimits{maxFileBytes, 8, 1024, 64, 2048};
    static constexpr SafeXmlReader::JuceLimits juceLimits{1024, 256};

    /** The keys and values of a sound file's bytes, or what makes them unusable. */
    static ReadResult<juce::StringPairArray> read(const void* data, std::size_t size);

    /** What makes the file unusable, or no problem for a sound file or no file. */
    static ReadProblem problemWith(const juce::File& file);

    /**
     * The text of a file holding these values in the form JUCE's PropertiesFile writes: a value in the single-line
     * XML form JUCE's holder stores an element in (the device set-up) as that element, the others as attributes.
     * It need not be sound (read says): a writer checks it before storing it.
     */
    static juce::String write(const juce::StringPairArray& values);

    /**
     * Before JUCE opens the file: a damaged file is set aside (setAsideDamagedSettingsFile), so that JUCE starts
     * from its defaults. True when JUCE may open the file (sound, or none now), false when a damaged file could
     * not be moved: then the program must run without it.
     */
    static bool prepare(const juce::File& file);

    /** The holder's saved plug-in state, decoded, or why there is none (no text, or damaged). */
    static ReadResult<juce::MemoryBlock> filterState(const juce::PropertySet& settings);

    /**
     * The holder's start: installs its saved plug-in state (filterState) in the plug-in. A state a plug-in of this
     * framework refuses (IPlugin::installStateBlob) leaves it at its defaults, which the holder's next save would
     * write over the saved state: the settings file is set aside instead (setAsideDamagedSettingsFile, "the saved
     * plug-in state is refused") and the state leaves the settings, so that the next save makes a new file. True
     * when the holder may go on writing its settings, false when the file could not be moved: then it must not.
     */
    static bool installFilterState(juce::PropertySet& settings, juce::AudioProcessor& processor);

    /**
     * The holder's saved device set-up, or null when there is none or it is damaged. A sound one is a DEVICESETUP
     * element (with MIDIINPUT children at most) whose buffer size, if given, is a whole number of 1 to 65536
     * samples, whose rate, if given, lies above 0 and at most 1 MHz, and whose channel sets, if given, are
     * strings of at most 1024 binary digits: the attributes JUCE's device manager sizes an audio device by.
     */
    static std::unique_ptr<juce::XmlElement> audioSetup(const juce::PropertySet& settings);
};

} // namespace vq::jp
