#pragma once

#include "jp/gui/widgets/ParameterLabelPopup.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vq::jp {

/**
 * A parameter's value as text ("3.00:1", "299 ms"): `decimals` decimals
 * (rounded half away from zero, trailing zeros kept; 0 shows the whole part)
 * followed by `suffix`. The user changes it
 * - by dragging up or down: 250 pixels cover the whole range, 2500 with the
 *   command key (Ctrl on Linux) held at the press, linear in the parameter's
 *   units whatever the range's skew; one change gesture from the first
 *   movement to the release;
 * - with the wheel: each wheel event moves the value twice by its vertical
 *   delta / (0.002 · s) of the range, s being the drag distance above (250
 *   pixels, 2500 with the command key); a turn up (positive delta) lowers the
 *   value, so one notch (a delta of 50 / 256 on X11) moves it by 0.39 of the
 *   range, twice. The change gesture opens with the first turn and ends when
 *   the mouse leaves the label;
 * - by typing: a click opens a text editor in place, whose arrow keys step the
 *   value by one interval, and, in the editor content (IPopupParent), a
 *   pop-up with a slider over the whole range, below the label or above it
 *   near the bottom edge. The typed text is read when the editor closes: ","
 *   counts as the decimal point, the leading number is taken (none reads 0),
 *   and a positive number typed for a range at or below 0 is negated; the
 *   value is set in one change gesture.
 * A change of the parameter from anywhere shows at once, also in an open text
 * editor, which is opened again on the new text.
 *
 * Without a parameter (crossover labels) the value lives in the pop-up's
 * slider, whose range the owner sets; dragging moves that slider. The label
 * shows the slider's value the moment it changes with a notification (a drag
 * of the label or of the slider, the arrow keys, the owner setting it), and
 * repaints: nothing waits for a paint or a timer. Text shown that way sends
 * no change notification (the label's listeners and onTextChange hear only of
 * text set through setText or setValueText, and of typed text).
 *
 * Threads: message thread, or a thread holding the message-manager lock (an
 * owner showing a host's restore). Parameter changes from other threads reach
 * the label through its attachment on the message thread.
 */
class ParameterLabel : public juce::Label
{
public:
    using Popup = ParameterLabelPopup;

    /** A null parameter gives a label whose value lives in its pop-up's slider. The parameter must outlive it. */
    explicit ParameterLabel(juce::AudioParameterFloat* parameter);
    ~ParameterLabel() override;

    /** Formats and shows the value; an open text editor is opened again on the new text. */
    void setValueText(float value);
    /** The text setValueText shows for a value. */
    juce::String getValueText(float value) const;
    /** Pixels for a full-range drag: 2500 with the command key (the cursor hides), else 250. */
    float getDragSensitivity(juce::ModifierKeys modifiers);
    /**
     * Sets the value to position `proportion` (0..1) of the range, linear in
     * the parameter's units, opening this label's change gesture if none is.
     */
    void setValueFromProportion(float proportion);
    /** The bound parameter, or null. */
    juce::AudioParameterFloat* getParameter() const noexcept { return parameter; }

    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** Appended to the value text (for example " %"); call setValueText after changing it. */
    juce::String suffix;
    /** Decimals of the value text; 0 shows the whole part. Call setValueText after changing it. */
    int decimals = 2;
    /** Owners set its slider's suffix, range and value, or make it a two-thumb slider. */
    Popup popup;

protected:
    /** A ValueTextEditor on the pop-up's slider. */
    juce::TextEditor* createEditorComponent() override;
    /** Reads the typed text into the parameter (see the class description). */
    void textWasEdited() override;

private:
    /** (value - start) / (end - start) of the current value, or the pop-up slider's proportion. */
    float linearPosition();
    /** Shows the formatted value with the given change notification, opening an open text editor again. */
    void showValueText(float value, juce::NotificationType notification);
    void endGesture();
    void showPopup();
    void hidePopup();

    juce::AudioParameterFloat* const parameter;
    /** Linear position of the value at the press. */
    float dragStartProportion = -11111111.0f;
    /** The parameter's value last shown. */
    float lastShownValue = -11111111.0f;
    bool gestureOpen = false;
    /** Keys held at the press; they choose the drag's sensitivity until the release. */
    juce::ModifierKeys pressModifiers;
    /** Delivers the parameter's value to the text; made last, when everything it uses exists. */
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterLabel)
};

} // namespace vq::jp
