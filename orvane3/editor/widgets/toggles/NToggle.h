#pragma once

#include "orvane3/editor/widgets/toggles/RadioGroup.h"
#include "orvane3/editor/widgets/toggles/TextToggleButton.h"

#include <memory>
#include <vector>

namespace vq::jp::orvane3 {

/**
 * An option row of the settings panel (SettingsBox::NToggle): a heading above
 * a line of text radio buttons, one per option, left to right, each as wide as
 * its text plus 10 pixels. The radio group over the buttons is the row's
 * selection: option i is item i with id i + 1; nothing is selected when the
 * row is made. The owner sets the group's onChange or attaches it to a
 * parameter.
 *
 * Enabled, the heading is white and the selected option shows in the look
 * and feel's accent colour (colour 10000), the others in grey; disabled,
 * heading and options are grey (Palette::labelGrey) and ignore clicks.
 *
 * Threads: message thread only.
 */
class NToggle : public juce::Component
{
public:
    /** Construct it while LookAndFeel_Global (or one derived from it) is the default look and feel. */
    NToggle(const juce::String& heading, const juce::StringArray& options, int radioGroupId);
    ~NToggle() override;

    void resized() override;

    /** Disables or enables the heading and the buttons, and colours them to match. */
    void setDisabled(bool disabled);

    juce::Label headLabel;
    std::vector<std::unique_ptr<TextToggleButton>> buttons;
    std::unique_ptr<RadioGroup> radioGroup;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NToggle)
};

} // namespace vq::jp::orvane3
