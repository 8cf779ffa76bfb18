#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
 * Drawable shapes of the framework that carry nothing but their type: the menu
 * bar gives each its path and stroke and shows it on a button.
 *
 * Threads: message thread, like every drawable.
 */
namespace vq::jp::Shapes {

/** The "previous" chevron of the preset browser. */
class LeftArrow : public juce::DrawablePath
{
public:
    LeftArrow() = default;
    ~LeftArrow() override;
};

/** The "next" chevron of the preset browser. */
class RightArrow : public juce::DrawablePath
{
public:
    RightArrow() = default;
    ~RightArrow() override;
};

} // namespace vq::jp::Shapes
