#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp {

/**
 * The editor in which a slider's value is typed, opened by a ValueBoxLabel or
 * a ParameterLabel in place of its text. The up and down arrow keys step the
 * value by one interval of the parameter's range (one change gesture per key;
 * by 1 on a slider without a parameter) and the label opens a fresh editor
 * that shows the new value. Every other key edits the text.
 *
 * Threads: message thread only.
 */
class ValueTextEditor : public juce::TextEditor
{
public:
    /**
     * `slider` is the slider whose value is typed and `parameter` the one it is bound to (null for an unbound
     * slider, whose value the arrow keys then step by 1); both outlive the editor.
     */
    ValueTextEditor(const juce::String& name, juce::Slider* slider, juce::AudioParameterFloat* parameter);
    ~ValueTextEditor() override;

    /**
     * The editor a label opens for `slider`: named after the label, with the
     * label's own colours and justification, no focus outline, no border and no
     * indents. The label and the editor both take the slider's component name.
     */
    static ValueTextEditor* createFor(juce::Label& label, juce::Slider& slider, juce::AudioParameterFloat* parameter);

    /** Up and down step the value and report the key as used; every other key goes to the text editor. */
    bool keyPressed(const juce::KeyPress& key) override;

private:
    juce::Slider* slider;
    juce::AudioParameterFloat* parameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ValueTextEditor)
};

} // namespace vq::jp
