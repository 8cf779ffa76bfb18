#include "jp/ParameterSlider.h"

#include "jp/SliderThumb.h"

#include <algorithm>
#include <cmath>

namespace vq::jp {
namespace {

/** Controls bound to a parameter carry its name, cut to this length, as their component name. */
constexpr int nameLength = 20;
/** A press closer than this to a thumb (in pixels) drags that thumb, not the pair. */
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
    setVelocityModeParameters(1.0, 1, 0.0, false);
    setNumDecimalPlacesToDisplay(1);
    setSize(100, 20);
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

void ParameterSlider::updateDragSensitivity(bool fine)
{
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
    fineDrag = e.mods.isCommandDown();
    pairDrag = PairDrag::none;
    updateDragSensitivity(fineDrag);

    if (getSliderStyle() == TwoValueHorizontal && minParameter != nullptr)
    {
        if (isEnabled())
        {
            if (!pairGesturesOpen)
            {
                minParameter->beginChangeGesture();
                maxParameter->beginChangeGesture();
                pairGesturesOpen = true;
            }

            const auto x = e.position.x;
            const auto minX = getPositionOfValue(getMinValue());
            const auto maxX = getPositionOfValue(getMaxValue());
            const auto toMin = std::abs(x - minX);
            const auto toMax = std::abs(x - maxX);
            if (minX + thumbGrip < x && x < maxX - thumbGrip)
                pairDrag = PairDrag::both;
            else if (fineDrag)
                pairDrag = toMax < toMin || (toMax == toMin && x > maxX) ? PairDrag::maxThumb : PairDrag::minThumb;
        }
        if (pairDrag != PairDrag::none)
        {
            dragStartMin = valueToProportionOfLength(getMinValue());
            dragStartMax = valueToProportionOfLength(getMaxValue());
            return;
        }
    }
    else if (fineDrag && getSliderSnapsToMousePosition())
    {
        // A fine drag starts from the value, wherever the press is.
        setSliderSnapsToMousePosition(false);
        snapsAfterFineDrag = true;
    }
    juce::Slider::mouseDown(e);
}

void ParameterSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (pairDrag != PairDrag::none)
        dragPair(e);
    else
    {
        juce::Slider::mouseDrag(e);
        if (pairGesturesOpen)
            pushPairToParameters();
    }
}

void ParameterSlider::dragPair(const juce::MouseEvent& e)
{
    const auto d = static_cast<double>(e.getDistanceFromDragStartX()) / getMouseDragSensitivity();
    if (pairDrag == PairDrag::both)
    {
        // The pair moves as a block and stops at either end of the range, keeping its spread.
        const auto shift = juce::jlimit(-dragStartMin, 1.0 - dragStartMax, d);
        const auto newMin = proportionOfLengthToValue(dragStartMin + shift);
        const auto newMax = proportionOfLengthToValue(dragStartMax + shift);
        if (shift > 0.0)
        {
            setMaxValue(newMax, juce::sendNotificationAsync, false);
            setMinValue(newMin, juce::sendNotificationAsync, false);
        }
        else
        {
            setMinValue(newMin, juce::sendNotificationAsync, false);
            setMaxValue(newMax, juce::sendNotificationAsync, false);
        }
    }
    else if (pairDrag == PairDrag::minThumb)
        setMinValue(proportionOfLengthToValue(juce::jlimit(0.0, 1.0, dragStartMin + d)), juce::sendNotificationAsync,
                    true);
    else
        setMaxValue(proportionOfLengthToValue(juce::jlimit(0.0, 1.0, dragStartMax + d)), juce::sendNotificationAsync,
                    true);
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
    pairDrag = PairDrag::none;
    if (snapsAfterFineDrag)
    {
        setSliderSnapsToMousePosition(true);
        snapsAfterFineDrag = false;
    }
    if (fineDrag)
        setMouseCursor(juce::MouseCursor::NormalCursor);
    fineDrag = false;
    juce::Slider::mouseUp(e);
}

void ParameterSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto turn = wheel;
    if (e.mods.isCommandDown())
        turn.deltaY /= 5.0f;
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
}

} // namespace vq::jp
