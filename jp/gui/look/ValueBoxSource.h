#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vq::jp {

/**
 * A slider that makes its own value box: LookAndFeel_Global asks it for the
 * label when JUCE builds the slider's text box, and styles what it gets.
 *
 * Threads: message thread only.
 */
class ValueBoxSource
{
public:
    virtual ~ValueBoxSource() = default;

    /** A new value box for this slider; the slider owns it once built. */
    virtual std::unique_ptr<juce::Label> createValueBox() = 0;
};

} // namespace vq::jp
