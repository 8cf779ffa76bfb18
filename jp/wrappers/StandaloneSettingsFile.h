#pragma once

#include "vq/file/Result.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>

namespace vq::jp {

/**
 * The settings file of JUCE's Standalone holder, saved so that it lands whole or not at all. JUCE's PropertiesFile
 * keeps the values and reads the file as before (after StandaloneSettings::prepare has checked it), but its own
 * save wrote through a file stream that ignores a short write: at quit on a nearly full disk the file was cut
 * short, and the next start set it aside, losing the plug-in's state and the audio set-up. This writes the same
 * form (StandaloneSettings::write), checks that it reads back as these values (StandaloneSettings::read) and
 * replaces the file through vq::file::replace_file: a full disk, a failing drive or a crash leaves the old file
 * byte for byte, and a link stays a link.
 *
 * A value the file cannot hold as it is (a key or value that is not valid UTF-8, such as the path of a state
 * file named in another encoding) is left out of the file and the error log says so; the others are written. A
 * save that fails writes one line to the error log (once until a save succeeds, unless the reason changes) and
 * leaves the values marked unsaved, for the next try.
 *
 * Saves come as with JUCE's PropertiesFile: options.millisecondsBeforeSaving after a change (at once for 0,
 * never for a negative value), at saveChanges(), and at destruction. JUCE's own save() writes nothing here.
 *
 * Threads: the message thread (the holder's, the Standalone's start and quit).
 */
class StandaloneSettingsFile : public juce::PropertiesFile
{
public:
    explicit StandaloneSettingsFile(const juce::PropertiesFile::Options& options);
    /** Saves unsaved changes. */
    ~StandaloneSettingsFile() override;

    /** Saves the values when they changed since the last save; the reason when that fails. */
    vq::file::Result saveChanges();

protected:
    void propertyChanged() override;

private:
    class SaveTimer : public juce::Timer
    {
    public:
        explicit SaveTimer(StandaloneSettingsFile& owner) : settings(owner) {}
        void timerCallback() override { settings.saveChanges(); }

    private:
        StandaloneSettingsFile& settings;
    };

    vq::file::Result failed(const vq::file::Result& result);

    const int millisecondsBeforeSaving;
    SaveTimer timer{*this};
    /** The last failure reported (its step and reason) and the keys left out, so that nothing fills the log. */
    std::string lastReported;
    juce::StringArray keysLeftOut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandaloneSettingsFile)
};

} // namespace vq::jp
