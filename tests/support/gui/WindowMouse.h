#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::test {

/**
 * A mouse that acts on a component's window: the events enter through the
 * window's peer, as the platform layer hands them over (it first records the
 * keys and buttons in ModifierKeys::currentModifiers), so JUCE's mouse source
 * records the pressed buttons and modifiers (ModifierKeys::currentModifiers,
 * Desktop::getNumDraggingMouseSources) and routes each event to the component
 * under the pointer. Positions are in the window component's coordinates.
 * The component must be on the desktop (a virtual display in the tests).
 */
class WindowMouse
{
public:
    explicit WindowMouse(juce::Component& window) : peer(*window.getPeer()) {}

    void move(juce::Point<float> position, juce::ModifierKeys keys = {}) { send(position, keys); }

    void press(juce::Point<float> position, juce::ModifierKeys keys = {})
    {
        send(position, keys);
        send(position, keys.withFlags(juce::ModifierKeys::leftButtonModifier));
    }

    /** A drag event `milliseconds` after the last event (a quick one: a click's jitter). */
    void drag(juce::Point<float> position, juce::ModifierKeys keys = {}, int milliseconds = 1000)
    {
        send(position, keys.withFlags(juce::ModifierKeys::leftButtonModifier), milliseconds);
    }

    void release(juce::Point<float> position, juce::ModifierKeys keys = {}) { send(position, keys, 1); }

    void click(juce::Point<float> position, juce::ModifierKeys keys = {})
    {
        press(position, keys);
        release(position, keys);
    }

    /** One wheel event; a positive deltaY turns the wheel up (X11 gives 50 / 256 per notch). */
    void wheel(juce::Point<float> position, float deltaY, juce::ModifierKeys keys = {})
    {
        juce::ModifierKeys::currentModifiers = keys;
        time += 1000;
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        peer.handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, position, time, details);
    }

private:
    void send(juce::Point<float> position, juce::ModifierKeys keys, int milliseconds = 1000)
    {
        // The platform layer records the keys and buttons before it hands an event to the peer.
        juce::ModifierKeys::currentModifiers = keys;
        time += milliseconds;
        peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, keys,
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              time);
    }

    juce::ComponentPeer& peer;
    juce::int64 time = juce::Time::currentTimeMillis();
};

} // namespace vq::test
