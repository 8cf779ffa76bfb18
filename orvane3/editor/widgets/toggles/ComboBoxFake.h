#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp::orvane3 {

/**
 * A combo box that never opens its pop-up menu and ignores the mouse apart
 * from presses: an invisible selection model for the product's text toggles
 * and radio rows. Everything a combo box offers to code stays (items with
 * ids, the selected id, onChange, listeners, synchronous or asynchronous
 * notifications), so juce::ComboBoxParameterAttachment and the owners' change
 * callbacks work on it.
 *
 * Threads: message thread only.
 */
class ComboBoxFake : public juce::ComboBox
{
public:
    explicit ComboBoxFake(const juce::String& name = {});
    ~ComboBoxFake() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void showPopup() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComboBoxFake)
};

} // namespace vq::jp::orvane3
