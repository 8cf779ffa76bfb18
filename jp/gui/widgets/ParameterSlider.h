#pragma once

#include "jp/gui/look/ValueBoxSource.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vq::jp {

/**
 * A slider bound to one host parameter through JUCE's slider attachment, or,
 * after setMinMaxMode, a two-thumb slider bound to a minimum and a maximum
 * parameter that can also be dragged as a pair. The component name is the
 * parameter's name (at most 20 characters; "none" without a parameter).
 *
 * Dragging is JUCE's slider's, with its modes as they are: a slider that snaps
 * to the mouse (JUCE's default) jumps to the pressed point; with Ctrl, Alt or
 * the command key held (command is Ctrl on Linux) a drag runs in JUCE's
 * velocity mode, which moves the value from where it was, by the pointer's
 * speed; an Alt-click returns to the default (the attachment's). The distance
 * for a full-range drag, set at every press and drag, is the slider's extent
 * (its width, or its height less the thumb for tall sliders), and ten times
 * that with the command key held, when the cursor also hides until the
 * release. That distance governs the drags of a slider that does not snap
 * (VUParamSlider) outside velocity mode. The command key always selects
 * velocity mode, which does not use the distance, so the tenfold distance
 * governs no drag. The command key makes the wheel five times finer and hides
 * the cursor.
 *
 * Two-thumb mode: a press between the thumbs, more than 7 pixels (as a share
 * of the width) inside each, drags the pair: for a pointer d pixels to the
 * right of the press (negative: to the left) on a slider w pixels wide, both
 * start values get the value the range has at proportion |d| / w added (for
 * d <= 0 subtracted). The value moving away from its partner is set first,
 * and JUCE keeps the minimum at or below the maximum and both in the range.
 * Any other press is JUCE's thumb drag. Every press begins one
 * change gesture on each of the two parameters and the release ends both. The
 * parameters are written during the press only, in an order the processor's
 * min/max limiter accepts (the one moving away from its partner first); values
 * arriving from the parameters are shown, never written back.
 *
 * Every user change lies inside one change gesture: drags, wheel turns, typed
 * values and Alt-clicks through the attachment, pair drags here.
 *
 * Threads: message thread only. Parameter changes from the host or the audio
 * thread reach the slider through the attachments on the message thread.
 */
class ParameterSlider : public juce::Slider, public ValueBoxSource
{
public:
    /** A null parameter gives an unbound slider. The parameter must outlive the slider. */
    explicit ParameterSlider(juce::AudioParameterFloat* parameter);
    ~ParameterSlider() override;

    /**
     * Makes this a two-thumb slider over the pair, which shares the range of
     * the slider's own parameter. One way: the single binding is dropped. Both
     * parameters must be given and outlive the slider.
     */
    void setMinMaxMode(juce::AudioParameterFloat* minParameter, juce::AudioParameterFloat* maxParameter);

    /** The parameter given at construction (null for an unbound slider), also after setMinMaxMode. */
    juce::AudioParameterFloat* getParameter() const noexcept { return parameter; }

    /**
     * Called at once, on the thread that set the value, whenever the value
     * changes with a notification, asynchronous ones included (JUCE's
     * listeners and onValueChange hear of those only on a later turn of the
     * message loop); for a view that shows the value. Not called for a value
     * set without notification.
     */
    std::function<void()> onValueSet;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;
    /** A vertical slider is laid out again: its floating value box follows the thumb; then onValueSet. */
    void valueChanged() override;
    /** A level reads "-Inf dB" at -100 dB or below, unit included; any other value JUCE's text and the suffix. */
    juce::String getTextFromValue(double value) override;
    /** A ValueBoxLabel bound to this slider's parameter. */
    std::unique_ptr<juce::Label> createValueBox() override;

private:
    /** Full-range drag distance for the current size and keys: the extent, or ten times it with command. */
    void updateDragSensitivity(const juce::MouseEvent& e);
    void dragPair(const juce::MouseEvent& e);
    /** Writes the slider's minimum and maximum to the pair, the one moving away from its partner first. */
    void pushPairToParameters();
    void endPairGestures();

    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    juce::AudioParameterFloat* const parameter;
    juce::AudioParameterFloat* minParameter = nullptr;
    juce::AudioParameterFloat* maxParameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> minAttachment;
    std::unique_ptr<juce::ParameterAttachment> maxAttachment;
    /** The current press, between the two thumbs, moves both values. */
    bool draggingBoth = false;
    /** The minimum and maximum values when that press began. */
    double dragStartMin = 0.0;
    double dragStartMax = 0.0;
    bool pairGesturesOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterSlider)
};

} // namespace vq::jp
