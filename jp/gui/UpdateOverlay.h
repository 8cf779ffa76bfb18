#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp {

/**
 * The panel that tells of an available update: a sentence with the installed
 * and the latest version, the release notes (read-only, word-wrapped), a
 * button that opens the maker's account page in the browser and a "Hide"
 * button. The editor content owns one, hidden, below the menu-bar row; the
 * update check fills its texts and shows it.
 *
 * Threads: message thread.
 */
class UpdateOverlay : public juce::Component, public juce::Button::Listener
{
public:
    UpdateOverlay();
    ~UpdateOverlay() override;

    /** The notes take the default typeface at 16.25; both buttons get a white outline. */
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    /** Where updates are downloaded; empty when the build names no address (the button then does nothing). */
    juce::URL accountPageUrl;
    juce::String currentVersion;
    juce::String latestVersion;
    juce::String releaseNotes;
    juce::Label introductoryLabel{"IntroductoryLabel"};
    juce::TextEditor notesEditor;
    juce::TextButton websiteButton{"Update from the website"};
    juce::TextButton hideButton{"Hide"};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpdateOverlay)
};

} // namespace vq::jp
