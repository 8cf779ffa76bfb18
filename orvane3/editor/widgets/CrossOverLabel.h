#pragma once

#include "jp/gui/widgets/ParameterLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp::orvane3 {

/**
 * One crossover frequency between two band columns: a ParameterLabel without
 * a parameter, whose value lives in its pop-up's slider (the owner sets the
 * slider's range, the suffix " Hz" and 0 decimals). The user drags it, types
 * into it or moves the pop-up's slider; every such change ends in the label's
 * onTextChange callback, which the editor binds to writing the crossover into
 * the state. Text the program sets while the user is elsewhere writes nothing.
 *
 * - A drag of the label or of the pop-up's slider shows the value on every
 *   move (the label follows its slider) and calls onTextChange once, on the
 *   release.
 * - Text set on the label is read as its leading number (none reads 0),
 *   clamped by the slider's range and shown formatted; the pop-up goes away
 *   and onTextChange runs. Text set by the program while the pop-up or one of
 *   its children is under the mouse or being dragged is left alone (the user
 *   is working with the slider), and so is text that only shows the slider's
 *   value: it has nothing to read. Typed text is always read; the pop-up then
 *   stays while the mouse is over it.
 * - While the pop-up is shown, a value arriving for the label is remembered
 *   (`pending`) and delivered through onTextChange once the pop-up has gone,
 *   looked at every 10 ms while a value waits (the label has no timer
 *   running otherwise).
 *
 * Threads: message thread, or a thread holding the message-manager lock (the
 * editor showing a host's restore).
 */
class CrossOverLabel : public ParameterLabel, private juce::Timer
{
public:
    CrossOverLabel();
    ~CrossOverLabel() override;

    /** Ends a drag as ParameterLabel does; the release of a drag of the label itself then calls onTextChange. */
    void mouseUp(const juce::MouseEvent& e) override;
    void textWasChanged() override;
    /** A value for the label: remembered while the pop-up is shown (see the class description). */
    void valueChanged(juce::Value& value) override;

    /** Whether the pop-up is shown in the editor content. */
    bool isPopupShown() const;

    /** A value arrived while the pop-up was shown and is not delivered yet. */
    bool pending = false;
    /** Whether a waiting value is being looked for (the label's only timer). */
    using juce::Timer::isTimerRunning;

private:
    void timerCallback() override;
    bool isPopupUnderMouseOrDragged() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CrossOverLabel)
};

} // namespace vq::jp::orvane3
