#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vq::jp {

/**
 * A slider bound to one host parameter through JUCE's slider attachment, or,
 * after setMinMaxMode, a two-thumb slider bound to a minimum and a maximum
 * parameter that can also be dragged as a pair. The component name is the
 * parameter's name (at most 20 characters; "none" without a parameter).
 *
 * Dragging: a full-range drag takes the slider's extent (its width, or its
 * height less the thumb for tall sliders) in pixels; with the command key
 * (Ctrl on Linux) held at the press the drag is ten times finer and moves the
 * value from where it was, also on a slider that otherwise jumps to the
 * pressed point, and the cursor hides until the release. JUCE's own switch to
 * its velocity mode on Ctrl, Alt or command is turned off: those keys belong
 * to the fine drag and to the attachment's Alt-click (back to the default).
 * The command key also makes the wheel five times finer.
 *
 * Two-thumb mode: a press more than 7 pixels inside both thumbs drags the pair
 * (both thumbs move by the same distance and stop together at the ends of the
 * range); a press elsewhere drags the nearer thumb as JUCE's slider does, or,
 * with the command key, ten times finer from where the thumb was. Every press
 * begins one change gesture on each of the two parameters and the release ends
 * both. The parameters are written during the press only, in an order the
 * processor's min/max limiter accepts (the one moving away from its partner
 * first); values arriving from the parameters are shown, never written back.
 *
 * Every user change lies inside one change gesture: drags, wheel turns, typed
 * values and Alt-clicks through the attachment, pair drags here.
 *
 * Threads: message thread only. Parameter changes from the host or the audio
 * thread reach the slider through the attachments on the message thread.
 */
class ParameterSlider : public juce::Slider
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

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;
    /** A vertical slider is laid out again: its floating value box follows the thumb. */
    void valueChanged() override;

private:
    /** What a press in two-thumb mode drags when JUCE's slider does not handle it. */
    enum class PairDrag
    {
        none,
        both,
        minThumb,
        maxThumb
    };

    /** Full-range drag distance for the current size: the extent, or ten times it for a fine drag. */
    void updateDragSensitivity(bool fine);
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
    PairDrag pairDrag = PairDrag::none;
    /** Proportions along the slider of the minimum and the maximum when the press began. */
    double dragStartMin = 0.0;
    double dragStartMax = 0.0;
    bool pairGesturesOpen = false;
    /** The current press holds the command key: a fine drag. */
    bool fineDrag = false;
    /** A fine drag switched snapping to the pressed point off until the release. */
    bool snapsAfterFineDrag = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterSlider)
};

} // namespace vq::jp
