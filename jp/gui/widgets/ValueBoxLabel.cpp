#include "jp/gui/widgets/ValueBoxLabel.h"

#include "jp/gui/widgets/ValueTextEditor.h"

namespace vq::jp {

ValueBoxLabel::ValueBoxLabel(juce::Slider& s, juce::AudioParameterFloat* p) : slider(s), parameter(p)
{
    if (!slider.isTwoValue() && slider.getValue() == 0.0)
        slider.setNumDecimalPlacesToDisplay(1);
}

ValueBoxLabel::~ValueBoxLabel() = default;

void ValueBoxLabel::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) {}

void ValueBoxLabel::paint(juce::Graphics& g)
{
    // A level parameter writes "-Inf dB" at the bottom of its range, to which the slider appends its own suffix.
    static const juce::String minusInfinity("-Inf dB");
    if (slider.getTextValueSuffix().contains("dB") && slider.getValue() <= -100.0 && getText() != minusInfinity)
        setText(minusInfinity, juce::dontSendNotification);
    juce::Label::paint(g);
}

juce::TextEditor* ValueBoxLabel::createEditorComponent()
{
    return ValueTextEditor::createFor(*this, slider, parameter);
}

void ValueBoxLabel::editorAboutToBeHidden(juce::TextEditor*) {}

} // namespace vq::jp
