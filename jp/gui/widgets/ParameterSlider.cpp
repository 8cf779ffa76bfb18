#include "jp/gui/widgets/ParameterSlider.h"

#include "jp/gui/look/SliderThumb.h"
#include "jp/gui/widgets/ValueBoxLabel.h"

#include <algorithm>
#include <cmath>

namespace vq::jp {
namespace {

/** Controls bound to a parameter carry its name, cut to this length, as their component name. */
constexpr int nameLength = 20;
/** A press closer than this to a thumb (in pixels, as a share of the width) is JUCE's thumb drag, not a pair drag. */
constexpr float thumbGrip = 7.0f;

} // namespace

ParameterSlider::ParameterSlider(juce::AudioParameterFloat* p) : juce::Slider("none"), parameter(p)
{
    if (parameter != nullptr)
    {
        setName(parameter->getName(nameLength));
        // The attachment gives the slider the parameter's range, conversions and texts, its default for a
        // double-click or an Alt-click, and its value.
        attachment = std::make_unique<juce::SliderParameterAttachment>(*parameter, *this, nullptr);
        // Typed values read "," as the decimal point, as the parameter labels do.
        valueFromTextFunction = [bound = parameter](const juce::String& text) {
            const juce::AudioProcessorParameter& base = *bound;
            return static_cast<double>(bound->convertFrom0to1(base.getValueForText(text.replaceCharacter(',', '.'))));
        };
    }
    setNumDecimalPlacesToDisplay(1);
    setSize(100, 20);
    // The base class built its text box before this object was whole: build this slider's own box now.
    lookAndFeelChanged();
}

std::unique_ptr<juce::Label> ParameterSlider::createValueBox()
{
    return std::make_unique<ValueBoxLabel>(*this, parameter);
}

ParameterSlider::~ParameterSlider()
{
    // Destroyed during a press: end what the press began, since the release will not come.
    if (pairGesturesOpen)
        endPairGestures();
    if (attachment != nullptr && getThumbBeingDragged() >= 0)
        parameter->endChangeGesture();
}

void ParameterSlider::setMinMaxMode(juce::AudioParameterFloat* minimum, juce::AudioParameterFloat* maximum)
{
    jassert(minimum != nullptr && maximum != nullptr);
    attachment.reset();
    setSliderStyle(TwoValueHorizontal);
    minParameter = minimum;
    maxParameter = maximum;
    // Either change shows both values. Shown one at a time, a value arriving beyond the other one's old value (a
    // host setting the pair one value at a time) would be clamped against it, and a later drag would write the
    // clamped value.
    auto showPair = [this](float) {
        setMinAndMaxValues(minParameter->get(), maxParameter->get(), juce::sendNotificationAsync);
    };
    minAttachment = std::make_unique<juce::ParameterAttachment>(*minParameter, showPair, nullptr);
    maxAttachment = std::make_unique<juce::ParameterAttachment>(*maxParameter, showPair, nullptr);
    minAttachment->sendInitialUpdate();
}

void ParameterSlider::updateDragSensitivity(const juce::MouseEvent& e)
{
    const auto fine = e.mods.isCommandDown();
    const auto scale = std::min(1.0f, static_cast<float>(getHeight() / 2) / 24.0f);
    const auto thumb = std::max(6.0f, scale * SliderThumb::radiusFactor());
    const auto extent = std::max({1, getWidth(), getHeight() - static_cast<int>(thumb)});
    setMouseDragSensitivity(fine ? 10 * extent : extent);
    setMouseCursor(fine ? juce::MouseCursor::NoCursor : juce::MouseCursor::NormalCursor);
}

void ParameterSlider::mouseEnter(const juce::MouseEvent& e)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
    juce::Slider::mouseEnter(e);
}

void ParameterSlider::mouseDown(const juce::MouseEvent& e)
{
    draggingBoth = false;
    if (getSliderStyle() == TwoValueHorizontal && minParameter != nullptr && isEnabled())
    {
        if (!pairGesturesOpen)
        {
            minParameter->beginChangeGesture();
            maxParameter->beginChangeGesture();
            pairGesturesOpen = true;
        }
        // Positions as shares of the width, the thumbs' by their values' proportions of the range.
        const auto width = static_cast<double>(std::max(1, getWidth()));
        const auto x = static_cast<double>(e.position.x) / width;
        const auto margin = static_cast<double>(thumbGrip) / width;
        if (valueToProportionOfLength(getMinValue()) + margin < x &&
            x < valueToProportionOfLength(getMaxValue()) - margin)
        {
            draggingBoth = true;
            dragStartMin = getMinValue();
            dragStartMax = getMaxValue();
            return;
        }
    }
    updateDragSensitivity(e);
    juce::Slider::mouseDown(e);
}

void ParameterSlider::mouseDrag(const juce::MouseEvent& e)
{
    // JUCE's slider keeps the state of the last press it saw, so it does not see the drags of a pair press.
    if (draggingBoth)
    {
        dragPair(e);
        return;
    }
    updateDragSensitivity(e);
    if (!isEnabled())
        return;
    juce::Slider::mouseDrag(e);
    if (pairGesturesOpen)
        pushPairToParameters();
}

void ParameterSlider::dragPair(const juce::MouseEvent& e)
{
    const auto d =
        juce::jlimit(-1.0, 1.0, static_cast<double>(e.getDistanceFromDragStartX()) / std::max(1, getWidth()));
    // The value the range has at the dragged share of the width, added to (or taken from) both start values.
    const auto shift = proportionOfLengthToValue(std::abs(d));
    const auto newMin = d > 0.0 ? dragStartMin + shift : dragStartMin - shift;
    const auto newMax = d > 0.0 ? dragStartMax + shift : dragStartMax - shift;
    // JUCE holds each value at its partner's current one: the value moving away from its partner goes first, so
    // both land where the shift puts them as far as the range allows.
    if (d > 0.0)
    {
        setMaxValue(newMax, juce::sendNotificationAsync, false);
        setMinValue(newMin, juce::sendNotificationAsync, false);
    }
    else
    {
        setMinValue(newMin, juce::sendNotificationAsync, false);
        setMaxValue(newMax, juce::sendNotificationAsync, false);
    }
    pushPairToParameters();
}

void ParameterSlider::pushPairToParameters()
{
    // Each write comes straight back through the attachments and sets both thumbs from the parameters, so both
    // values are read first.
    const auto low = valueToProportionOfLength(getMinValue());
    const auto high = valueToProportionOfLength(getMaxValue());
    auto push = [](juce::AudioParameterFloat& target, double proportion) {
        const auto normalised = static_cast<float>(proportion);
        if (target.get() != target.convertFrom0to1(normalised))
            target.setValueNotifyingHost(normalised);
    };
    // The processor holds a minimum above its maximum (and a maximum below its minimum) back, so the value
    // moving away from its partner goes first.
    if (getMinValue() > maxParameter->get())
    {
        push(*maxParameter, high);
        push(*minParameter, low);
    }
    else
    {
        push(*minParameter, low);
        push(*maxParameter, high);
    }
}

void ParameterSlider::endPairGestures()
{
    pairGesturesOpen = false;
    minParameter->endChangeGesture();
    maxParameter->endChangeGesture();
}

void ParameterSlider::mouseUp(const juce::MouseEvent& e)
{
    if (pairGesturesOpen)
    {
        pushPairToParameters();
        endPairGestures();
    }
    draggingBoth = false;
    // The cursor hidden for a press with the command key comes back with the release.
    setMouseCursor(juce::MouseCursor::NormalCursor);
    juce::Slider::mouseUp(e);
}

void ParameterSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto turn = wheel;
    if (e.mods.isCommandDown())
    {
        turn.deltaY /= 5.0f;
        setMouseCursor(juce::MouseCursor::NoCursor);
    }
    else
        setMouseCursor(juce::MouseCursor::NormalCursor);
    juce::Slider::mouseWheelMove(e, turn);
}

void ParameterSlider::resized()
{
    const auto style = getSliderStyle();
    if (style == LinearHorizontal && getHeight() > getWidth())
        setSliderStyle(LinearVertical);
    else if (style == LinearVertical && getWidth() >= getHeight())
        setSliderStyle(LinearHorizontal);
    juce::Slider::resized();
}

void ParameterSlider::valueChanged()
{
    if (getSliderStyle() == LinearVertical)
        resized();
    if (onValueSet)
        onValueSet();
}

juce::String ParameterSlider::getTextFromValue(double value)
{
    // The parameter's own text for the bottom of a level's range already carries the unit the slider appends.
    static const juce::String minusInfinity("-Inf dB");
    if (getTextValueSuffix().contains("dB") && value <= -100.0)
        return minusInfinity;
    return juce::Slider::getTextFromValue(value);
}

} // namespace vq::jp
