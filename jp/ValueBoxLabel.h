#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp {

/**
 * The value box of a slider: the label LookAndFeel_Global::createSliderTextBox
 * makes for every slider with a text box. It shows the slider's value text,
 * reads "-Inf dB" for a dB slider at -100 dB or below, opens a ValueTextEditor
 * for typing (whose arrow keys step the value), and ignores the mouse wheel, so
 * a wheel turn over the box neither changes the value nor reaches the slider.
 *
 * A slider whose value is exactly 0 when its box is made (and that is not a
 * two-value slider) shows one decimal place from then on.
 *
 * Threads: message thread only.
 */
class ValueBoxLabel : public juce::Label
{
public:
    /** The slider must outlive the label (it owns it). */
    explicit ValueBoxLabel(juce::Slider& slider);
    ~ValueBoxLabel() override;

    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;

protected:
    juce::TextEditor* createEditorComponent() override;
    /** The slider takes the typed text itself; nothing is announced here. */
    void editorAboutToBeHidden(juce::TextEditor* editor) override;

private:
    juce::Slider& slider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ValueBoxLabel)
};

} // namespace vq::jp
