#pragma once

#include <juce_core/juce_core.h>

namespace vq::test {

/**
 * Writes an LV2 bundle (a folder named *.lv2) that holds one preset of the plug-in, as a user's preset
 * folder does: hosts list it by its label and restore the state string (JUCE's base64 of the state blob).
 */
bool writePresetBundle(const juce::File& bundle, const juce::String& presetUri, const juce::String& label,
                       const juce::String& stateString);

/** Writes a state folder as `jalv -l FOLDER` loads it (state.ttl and its manifest). */
bool writeStateFolder(const juce::File& folder, const juce::String& stateString);

/** A temporary folder of the test's own, deleted with the object. */
class WorkFolder
{
public:
    explicit WorkFolder(const juce::String& name)
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile(name, "", false))
    {
        folder.createDirectory();
    }
    ~WorkFolder() { folder.deleteRecursively(); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    juce::File operator/(const juce::String& child) const { return folder.getChildFile(child); }
    const juce::File& path() const { return folder; }

private:
    juce::File folder;
};

} // namespace vq::test
