#include "jp/gui/widgets/ParameterLabel.h"

#include "jp/gui/widgets/IPopupParent.h"
#include "jp/gui/widgets/ValueTextEditor.h"
#include "jp/plugin/TextNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vq::jp {
namespace {

/** Controls bound to a parameter carry its name, cut to this length, as their component name. */
constexpr int nameLength = 20;
constexpr int popupWidth = 300;
constexpr int popupHeight = 25;
/** Keeps the pop-up this far inside the editor content's edges. */
constexpr int popupMargin = 2;

/** The value with `decimals` decimals, rounded half away from zero; with 0 decimals the whole part. */
juce::String formatValue(float value, int decimals)
{
    if (decimals <= 0)
        return juce::String(static_cast<long long>(std::trunc(value)));
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const auto scaled = std::llround(static_cast<double>(value) * static_cast<double>(scale));
    const auto magnitude = std::llabs(scaled);
    return (scaled < 0 ? "-" : "") + juce::String(magnitude / scale) + "." +
           juce::String(magnitude % scale).paddedLeft('0', decimals);
}

/** Whether the mouse (any mouse source) is over the component or one of its children. */
bool isUnderMouse(const juce::Component& component)
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (auto* under = source.getComponentUnderMouse(); under == &component || component.isParentOf(under))
            return true;
    return false;
}

} // namespace

ParameterLabel::ParameterLabel(juce::AudioParameterFloat* p) : juce::Label("none", {}), popup(p), parameter(p)
{
    if (parameter != nullptr)
    {
        setName(parameter->getName(nameLength));
        setText(parameter->getName(nameLength), juce::dontSendNotification);
    }
    setEditable(true, false, false);
    setJustificationType(juce::Justification::centred);
    onEditorShow = [this] { showPopup(); };
    onEditorHide = [this] { hidePopup(); };
    if (parameter == nullptr)
        popup.slider.onValueSet = [this] {
            showValueText(static_cast<float>(popup.slider.getValue()), juce::dontSendNotification);
        };
    else
    {
        attachment = std::make_unique<juce::ParameterAttachment>(
            *parameter,
            [this](float value) {
                if (value != lastShownValue)
                {
                    lastShownValue = value;
                    setValueText(value);
                }
            },
            nullptr);
        attachment->sendInitialUpdate();
    }
    setSize(100, 20);
}

ParameterLabel::~ParameterLabel()
{
    if (auto* parent = popup.getParentComponent())
        parent->removeChildComponent(&popup);
    attachment.reset();
    endGesture();
}

void ParameterLabel::setValueText(float value)
{
    showValueText(value, juce::sendNotificationAsync);
}

juce::String ParameterLabel::getValueText(float value) const
{
    return formatValue(value, decimals) + suffix;
}

void ParameterLabel::showValueText(float value, juce::NotificationType notification)
{
    const auto text = getValueText(value);
    if (text == getText())
        return;
    // Setting the text closes an open editor; a fresh one then shows the new text.
    const bool editing = isBeingEdited();
    setText(text, notification);
    if (editing)
        showEditor();
}

float ParameterLabel::getDragSensitivity(juce::ModifierKeys modifiers)
{
    if (modifiers.isCommandDown())
    {
        setMouseCursor(juce::MouseCursor::NoCursor);
        return 2500.0f;
    }
    setMouseCursor(juce::MouseCursor::NormalCursor);
    return 250.0f;
}

void ParameterLabel::setValueFromProportion(float proportion)
{
    if (parameter == nullptr)
    {
        auto& slider = popup.slider;
        slider.setValue(slider.proportionOfLengthToValue(proportion), juce::sendNotificationAsync);
        return;
    }
    if (!gestureOpen)
    {
        gestureOpen = true;
        parameter->beginChangeGesture();
    }
    const auto& range = parameter->getNormalisableRange();
    const auto value =
        range.snapToLegalValue(range.start + proportion * (std::max(range.end, range.start) - range.start));
    const auto normalised = juce::jlimit(0.0f, 1.0f, range.convertTo0to1(value));
    if (normalised != parameter->convertTo0to1(parameter->get()))
        parameter->setValueNotifyingHost(normalised);
}

float ParameterLabel::linearPosition()
{
    if (parameter == nullptr)
        return static_cast<float>(popup.slider.valueToProportionOfLength(popup.slider.getValue()));
    const auto& range = parameter->getNormalisableRange();
    return (parameter->get() - range.start) / (std::max(range.end, range.start) - range.start);
}

void ParameterLabel::endGesture()
{
    if (!gestureOpen)
        return;
    gestureOpen = false;
    parameter->endChangeGesture();
}

void ParameterLabel::mouseExit(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
    // A wheel turn's gesture lasts until the mouse leaves; a drag's until its release.
    if (!isMouseButtonDown())
        endGesture();
}

void ParameterLabel::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    dragStartProportion = linearPosition();
    pressModifiers = e.mods;
}

void ParameterLabel::mouseDrag(const juce::MouseEvent& e)
{
    // A press counts as a drag once the pointer has moved a few pixels (or stayed down a while), as JUCE's
    // components judge it; until then it may still be a click.
    if (!isEnabled() || !e.mouseWasDraggedSinceMouseDown())
        return;
    const auto sensitivity = getDragSensitivity(pressModifiers);
    const auto dy = static_cast<float>(e.getDistanceFromDragStartY());
    setValueFromProportion(juce::jlimit(0.0f, 1.0f, dragStartProportion - dy / sensitivity));
}

void ParameterLabel::mouseUp(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    if (e.mouseWasDraggedSinceMouseDown())
    {
        endGesture();
        setMouseCursor(juce::MouseCursor::NormalCursor);
    }
    else
        showEditor();
}

void ParameterLabel::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (parameter == nullptr || !isEnabled())
        return;
    // A vertical delta of 1 moves the value 1 / (0.002 · s) of the range against its sign: a turn up lowers it.
    // The step applies twice per wheel event, once for each of the two deliveries the product's labels always took.
    const auto sensitivity = getDragSensitivity(e.mods);
    for (int delivery = 0; delivery < 2; ++delivery)
        setValueFromProportion(juce::jlimit(0.0f, 1.0f, linearPosition() - wheel.deltaY / (0.002f * sensitivity)));
}

juce::TextEditor* ParameterLabel::createEditorComponent()
{
    return ValueTextEditor::createFor(*this, popup.slider, popup.slider.getParameter());
}

void ParameterLabel::textWasEdited()
{
    if (parameter == nullptr)
        return;
    auto number = static_cast<float>(readNumber(getText().replaceCharacter(',', '.')));
    const auto& range = parameter->getNormalisableRange();
    if (number > 0.0f && std::max(range.start, range.end) <= 0.0f)
        number = -number;
    const auto normalised = juce::jlimit(0.0f, 1.0f, parameter->convertTo0to1(number));
    if (normalised != parameter->convertTo0to1(parameter->get()))
    {
        const bool ownGesture = !gestureOpen;
        if (ownGesture)
            parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(normalised);
        if (ownGesture)
            parameter->endChangeGesture();
    }
    setValueText(parameter->get());
}

void ParameterLabel::showPopup()
{
    popup.setVisible(true);
    auto* popupParent = findParentComponentOfClass<IPopupParent>();
    if (popupParent == nullptr)
        return;
    auto* content = &popupParent->getPopupParent();
    if (popup.getParentComponent() == nullptr)
        content->addChildComponent(popup);

    if (auto* editor = getCurrentTextEditor())
    {
        editor->setJustification(juce::Justification::centred);
        editor->setColour(juce::TextEditor::textColourId, juce::Colours::white);
        editor->applyColourToAllText(juce::Colours::white);
    }

    // Centred under the label and inside the content; above the label when there is no room below.
    const auto position = content->getLocalPoint(this, juce::Point<int>());
    auto x = std::max(popupMargin, position.x + getWidth() / 2 - popupWidth / 2);
    x = std::min(x, content->getWidth() - popupMargin - popupWidth);
    auto y = position.y + getHeight();
    if (y + popupHeight > content->getHeight() - popupMargin)
        y = position.y - popupHeight;
    popup.setBounds(x, y, popupWidth, popupHeight);
    popup.toFront(false);
    popup.setAlwaysOnTop(true);
}

void ParameterLabel::hidePopup()
{
    // The pop-up stays while the user works with its slider; it goes when the mouse leaves it.
    if (isUnderMouse(popup))
        return;
    if (auto* parent = popup.getParentComponent())
        parent->removeChildComponent(&popup);
}

} // namespace vq::jp
