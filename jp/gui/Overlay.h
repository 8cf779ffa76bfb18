#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp {

/**
 * A plain cover in one colour. Being an ordinary component it also takes the
 * mouse clicks over the area it covers: the soft-bypass cover lies over the
 * whole editor content while bypass is on, so no control below it reacts.
 *
 * Threads: message thread.
 */
class Overlay : public juce::Component
{
public:
    explicit Overlay(juce::Colour colour);
    ~Overlay() override;

    void paint(juce::Graphics& g) override;

private:
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Overlay)
};

} // namespace vq::jp
