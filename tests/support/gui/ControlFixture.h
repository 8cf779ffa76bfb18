#pragma once

#include "support/gui/WindowMouse.h"
#include "jp/gui/look/LookAndFeel_Global.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "orvane3/state/ParamConfigs.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace vq::test {

/**
 * The setting of the editor's controls: a product processor with its real
 * parameters (attached to the processor, so JUCE checks their gestures in a
 * debug build) and the framework's look and feel as the default.
 */
class ControlFixture : public ::testing::Test
{
protected:
    using ParamConfigs = jp::orvane3::ParamConfigs;

    ControlFixture() { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel); }
    ~ControlFixture() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    juce::AudioParameterFloat& parameter(int index)
    {
        return *dynamic_cast<juce::AudioParameterFloat*>(processor.getParameters()[index]);
    }

    /** The "LR " set's parameter of band 0 (LF) in a band row (ParamConfigs::BandRow). */
    juce::AudioParameterFloat& lowBand(int row) { return parameter(ParamConfigs::bandRowIndex(0, 0, row)); }

    /** Sets a parameter in its own units, as the host would (the message thread here). */
    static void setFromHost(juce::AudioParameterFloat& target, float value)
    {
        target.setValueNotifyingHost(target.convertTo0to1(value));
    }

    ScopedHome home;
    jp::LookAndFeel_Global lookAndFeel;
    jp::orvane3::OrvaneAudioProcessor processor;
};

/** A component in a window of its own on the virtual display, with that window's mouse. */
class OnScreen
{
public:
    explicit OnScreen(juce::Component& shown) : component(shown)
    {
        component.addToDesktop(0);
        component.setVisible(true);
        mouse = std::make_unique<WindowMouse>(component);
    }

    ~OnScreen() { component.removeFromDesktop(); }

    OnScreen(const OnScreen&) = delete;
    OnScreen& operator=(const OnScreen&) = delete;

    juce::Component& component;
    std::unique_ptr<WindowMouse> mouse;
};

/** The keys for a press with the command key (Ctrl on Linux) held. */
inline juce::ModifierKeys commandKey()
{
    return juce::ModifierKeys(juce::ModifierKeys::commandModifier);
}

} // namespace vq::test
