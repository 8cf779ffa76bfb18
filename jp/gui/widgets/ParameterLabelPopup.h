#pragma once

#include "jp/gui/widgets/ParameterSlider.h"

namespace vq::jp {

/**
 * The pop-up of a ParameterLabel (ParameterLabel::Popup): a small panel with a
 * horizontal slider over the parameter's range (the inner slider), between
 * the range's two ends written as numbers. The label places it in the editor
 * content while its text editor is open; it takes itself away when the mouse
 * leaves its area with no button down.
 *
 * Threads: message thread only.
 */
class ParameterLabelPopup : public juce::Component
{
public:
    /** The inner slider binds to the parameter (may be null: the owner then sets the slider's range). */
    explicit ParameterLabelPopup(juce::AudioParameterFloat* parameter);
    ~ParameterLabelPopup() override;

    /** Also called for the inner slider's exits: leaving the slider for the panel's own area keeps it. */
    void mouseExit(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The inner slider, without a text box; a press jumps to the pressed point. */
    ParameterSlider slider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterLabelPopup)
};

} // namespace vq::jp
