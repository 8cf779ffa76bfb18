#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp {

/**
 * The row of small controls at the top right of every editor content. The
 * content gives it its bounds; the bar lays out the components put into it
 * (insertItem) from left to right, packed against its right edge, each with a
 * margin of 4 and at its own size, over a translucent black band whose left
 * corners are rounded. The bar does not own the components put into it.
 *
 * Threads: message thread.
 */
class MainMenuBar : public juce::Component
{
public:
    MainMenuBar();
    ~MainMenuBar() override;

    /**
     * Puts a component into the row at index (appended when the index is at or
     * beyond the end), adds it as a child with the given visibility and, with
     * relayout, lays the row out again. A hidden item keeps its place and width.
     */
    void insertItem(int index, juce::Component* item, bool visible, bool relayout);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Array<juce::Component*> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainMenuBar)
};

} // namespace vq::jp
