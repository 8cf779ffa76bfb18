/*
 * Makes a slider's value box, a label that opens a ValueTextEditor tied to the slider and its
 * parameter, ignores wheel turns and leaves typed text to the slider.
 */
#include "jp/gui/widgets/ValueBoxLabel.h"

#include "jp/gui/widgets/ValueTextEditor.h"

namespace vq::jp {

ValueBoxLabel::ValueBoxLabel(juce::Slider& s, juce::AudioParameterFloat* p) : slider(s), parameter(p)
{
    // Checked only here, once, so a slider that reaches 0 later keeps its decimal places.
    if (!slider.isTwoValue() && slider.getValue() == 0.0)
        slider.setNumDecimalPlacesToDisplay(1);
}

ValueBoxLabel::~ValueBoxLabel() = default;

void ValueBoxLabel::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) {}

juce::TextEditor* ValueBoxLabel::createEditorComponent()
{
    return ValueTextEditor::createFor(*this, slider, parameter);
}

void ValueBoxLabel::editorAboutToBeHidden(juce::TextEditor*) {}

} // namespace vq::jp
