#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp {

/**
 * The value box of a ParameterSlider, which makes it when the look and feel
 * builds the slider's text box. It shows the slider's value text (the slider
 * sets it whenever its value changes: "-Inf dB" for a dB slider at -100 dB or
 * below), opens a ValueTextEditor for typing (whose arrow keys step the
 * value), and ignores the mouse wheel, so a wheel turn over the box neither
 * changes the value nor reaches the slider.
 *
 * A slider whose value is exactly 0 when its box is made (and that is not a
 * two-value slider) shows one decimal place from then on.
 *
 * Threads: message thread only.
 */
class ValueBoxLabel : public juce::Label
{
public:
    /** The slider must outlive the label (it owns it), as must `parameter`, the slider's (null when unbound). */
    ValueBoxLabel(juce::Slider& slider, juce::AudioParameterFloat* parameter);
    ~ValueBoxLabel() override;

    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

protected:
    juce::TextEditor* createEditorComponent() override;
    /** The slider takes the typed text itself; nothing is announced here. */
    void editorAboutToBeHidden(juce::TextEditor* editor) override;

private:
    juce::Slider& slider;
    juce::AudioParameterFloat* const parameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ValueBoxLabel)
};

} // namespace vq::jp
