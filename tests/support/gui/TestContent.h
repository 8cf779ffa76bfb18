#pragma once

#include "jp/gui/IMainComponent.h"
#include "support/gui/ComponentSearch.h"

namespace vq::test {

/**
 * An editor content for the tests: the framework's content base at the
 * product's base size and menu-bar width, with a button and a slider below
 * the menu row. The slider writes its value into the live state through the
 * undo manager, as a control bound to the state does; the button counts its
 * clicks; every timer tick is counted.
 */
class TestContent : public jp::IMainComponent
{
public:
    explicit TestContent(jp::IPlugin& owner, int width = 800, int height = 442) : IMainComponent(owner)
    {
        menuBarWidth = 480;
        probeButton.onClick = [this] { ++probeClicks; };
        addAndMakeVisible(probeButton);
        slider.setRange(0.0, 100.0, 1.0);
        slider.onValueChange = [this] {
            plugin.getLiveState().setProperty("test_value", slider.getValue(), &plugin.undoManager);
        };
        addAndMakeVisible(slider);
        setSize(width, height);
    }

    ~TestContent() override = default;

    void resized() override
    {
        IMainComponent::resized();
        probeButton.setBounds(100, 200, 80, 30);
        slider.setBounds(300, 200, 208, 30);
    }

    int getControlParameterIndex(juce::Component&) override { return parameterIndexAnswer; }
    void timerUpdate() override { ++ticks; }

    int parameterIndexAnswer = -1;
    int ticks = 0;
    int probeClicks = 0;
    juce::TextButton probeButton{"probe"};
    juce::Slider slider{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
};

} // namespace vq::test
