#include "orvane3/editor/widgets/CrossOverLabel.h"

#include "jp/plugin/TextNumbers.h"

namespace vq::jp::orvane3 {
namespace {

constexpr int pendingPeriodMs = 10;

} // namespace

CrossOverLabel::CrossOverLabel() : ParameterLabel(nullptr)
{
    // The pop-up's slider lives in the editor content, not in the label: its release is heard through its
    // drag-end callback.
    popup.slider.onDragEnd = [this] {
        if (onTextChange)
            onTextChange();
    };
}

CrossOverLabel::~CrossOverLabel()
{
    stopTimer();
}

bool CrossOverLabel::isPopupShown() const
{
    return popup.getParentComponent() != nullptr && popup.isShowing();
}

bool CrossOverLabel::isPopupUnderMouseOrDragged() const
{
    return popup.isMouseOverOrDragging(true);
}

void CrossOverLabel::mouseUp(const juce::MouseEvent& e)
{
    ParameterLabel::mouseUp(e);
    // The drag showed every value it passed; the one it ends on is the user's.
    if (isEnabled() && e.eventComponent == this && e.mouseWasDraggedSinceMouseDown() && onTextChange)
        onTextChange();
}

void CrossOverLabel::textWasChanged()
{
    // Typed text is the user's (the editor is still open while the label takes it over); text the program sets
    // while the user works with the pop-up's slider is left to the slider, and text showing the slider's own
    // value (the label following a drag) says nothing new.
    const bool typed = isBeingEdited();
    if (!typed &&
        (isPopupUnderMouseOrDragged() || getText() == getValueText(static_cast<float>(popup.slider.getValue()))))
        return;

    if (!typed || !isPopupUnderMouseOrDragged())
        if (auto* parent = popup.getParentComponent())
            parent->removeChildComponent(&popup);

    // Set quietly: the label shows the clamped value itself once a typed text's editor is closed.
    auto& slider = popup.slider;
    slider.setValue(readNumber(getText().replaceCharacter(',', '.')), juce::dontSendNotification);
    // Showing the formatted value would open a fresh editor on it while this one is still up: close it first
    // (its owner's editor-hidden callback then sees the new value).
    if (typed)
        hideEditor(true);
    setValueText(static_cast<float>(slider.getValue()));
    if (onTextChange)
        onTextChange();
}

void CrossOverLabel::valueChanged(juce::Value&)
{
    if (!isPopupShown())
        return;
    pending = true;
    startTimer(pendingPeriodMs);
}

void CrossOverLabel::timerCallback()
{
    if (!pending)
    {
        stopTimer();
        return;
    }
    if (!isPopupShown())
    {
        pending = false;
        stopTimer();
        if (onTextChange)
            onTextChange();
    }
}

} // namespace vq::jp::orvane3
