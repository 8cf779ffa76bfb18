#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vq::test {

/**
 * Records every repaint that a component or any of its descendants asks for,
 * in the component's coordinates. Installed as the component's cached image,
 * it hears each request on its way up towards the window, so no window or
 * message loop is needed and nothing is counted twice; painting goes on as
 * without it. The component must be visible (a hidden component asks for no
 * painting). The component owns the recorder once it is installed.
 */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    /** Installs a recorder on the component and returns it, with nothing recorded yet. */
    static RepaintRecorder& installOn(juce::Component& component)
    {
        auto* recorder = new RepaintRecorder(component);
        component.setCachedComponentImage(recorder); // which asks for a repaint of its own
        recorder->areas.clear();
        return *recorder;
    }

    /** Whether any recorded request touches the area. */
    bool touches(juce::Rectangle<int> area) const
    {
        for (const auto& recorded : areas)
            if (recorded.intersects(area))
                return true;
        return false;
    }

    /** The recorded areas, for a failure message. */
    juce::String describe() const
    {
        juce::StringArray texts;
        for (const auto& area : areas)
            texts.add(area.toString());
        return texts.joinIntoString("; ");
    }

    void paint(juce::Graphics& g) override { component.paintEntireComponent(g, false); }
    bool invalidateAll() override
    {
        areas.push_back(component.getLocalBounds());
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return true;
    }
    void releaseResources() override {}

    /** Every request since the last clear, in order. */
    std::vector<juce::Rectangle<int>> areas;

private:
    explicit RepaintRecorder(juce::Component& recorded) : component(recorded) {}

    juce::Component& component;
};

} // namespace vq::test
