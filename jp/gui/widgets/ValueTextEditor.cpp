#include "jp/gui/widgets/ValueTextEditor.h"

namespace vq::jp {

ValueTextEditor::ValueTextEditor(const juce::String& name, juce::Slider* s, juce::AudioParameterFloat* p)
    : juce::TextEditor(name), slider(s), parameter(p)
{}

ValueTextEditor::~ValueTextEditor() = default;

ValueTextEditor* ValueTextEditor::createFor(juce::Label& label, juce::Slider& slider,
                                            juce::AudioParameterFloat* parameter)
{
    auto* editor = new ValueTextEditor(label.getName(), &slider, parameter);
    label.copyAllExplicitColoursTo(*editor);
    label.setName(slider.getName());
    editor->setName(slider.getName());
    editor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor->setJustification(label.getJustificationType());
    editor->setBorder({0, 0, 0, 0});
    editor->setIndents(0, 0);
    return editor;
}

bool ValueTextEditor::keyPressed(const juce::KeyPress& key)
{
    const bool up = key == juce::KeyPress::upKey;
    if (!up && key != juce::KeyPress::downKey)
        return juce::TextEditor::keyPressed(key);

    // A new value changes the label's text, and a label deletes its open editor (this object) whenever its
    // text is set, at once: so nothing of this object, its members included, is used once the value changes.
    const juce::Component::SafePointer<juce::Label> label(dynamic_cast<juce::Label*>(getParentComponent()));
    const juce::Component::SafePointer<ValueTextEditor> self(this);
    auto* target = slider;
    auto* bound = parameter;

    if (bound != nullptr)
    {
        const auto& range = bound->getNormalisableRange();
        const auto value = bound->get() + (up ? range.interval : -range.interval);
        bound->beginChangeGesture();
        bound->setValueNotifyingHost(range.convertTo0to1(range.snapToLegalValue(value)));
        bound->endChangeGesture();
    }
    else
        target->setValue(target->getValue() + (up ? 1.0 : -1.0), juce::sendNotificationAsync);

    if (label != nullptr)
        label->showEditor();
    else if (self != nullptr)
        setText(target->getTextFromValue(target->getValue()), false);
    // Used: a second step through the slider's own key handling would move the value twice.
    return true;
}

} // namespace vq::jp
