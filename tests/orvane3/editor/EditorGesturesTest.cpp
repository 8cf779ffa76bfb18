// Every control of the product's editor that a user operates with the mouse reaches the host as exactly one
// automation gesture on each parameter it changes, and touches no other parameter. The controls are found in the
// editor's component tree, not listed here, so a control added later is driven too: every parameter slider and
// parameter label on show is dragged, shift-dragged (sliders) and turned with the wheel, and every switch on show
// (a button, or a combo box drawn as a toggle) is clicked and clicked back. Each channel set is shown in turn, and
// every one of the processor's parameters must have been written by some control. The settings panel, expanded,
// lies over the band labels: each set is driven with it collapsed and expanded.
#include "support/gui/ControlFixture.h"
#include "support/gui/HostGestureRecorder.h"
#include "jp/gui/Overlay.h"
#include "jp/gui/widgets/ParameterLabel.h"
#include "jp/gui/widgets/ParameterSlider.h"
#include "orvane3/editor/OrvaneEditor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using vq::jp::ParameterLabel;
using vq::jp::ParameterSlider;
using vq::jp::orvane3::OrvaneEditor;
using vq::test::HostGestureRecorder;
using vq::test::OnScreen;
using vq::test::WindowMouse;

namespace {

using Parameters = std::set<juce::AudioProcessorParameter*>;

/** What the test does to one control, and the parameters it must change (empty: any one parameter, or none). */
struct Operation
{
    const char* name;
    /** The parameters this operation must change on the control; nullopt when it does not apply to the control. */
    std::function<std::optional<Parameters>(OrvaneEditor&, juce::Component&)> expected;
    std::function<void(WindowMouse&, juce::Point<float> centre, float upOrDown)> act;
};

juce::ModifierKeys shiftKey()
{
    return juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
}

/** A 20-pixel vertical drag from the control's centre, in five steps (up for upOrDown = 1, down for -1). */
void dragFrom(WindowMouse& mouse, juce::Point<float> centre, float upOrDown, juce::ModifierKeys keys)
{
    // The message loop runs between the events, as it does between a user's.
    mouse.move(centre, keys);
    mouse.press(centre, keys);
    vq::test::pumpPending();
    auto at = centre;
    for (int step = 0; step < 5; ++step)
    {
        mouse.drag(at += {0.0f, -4.0f * upOrDown}, keys);
        vq::test::pumpPending();
    }
    mouse.release(at, keys);
}

/** One notch; then the mouse moves on to the editor's corner (a label's wheel gesture lasts until it leaves). */
void turnWheel(WindowMouse& mouse, juce::Point<float> centre, float upOrDown)
{
    mouse.move(centre);
    mouse.wheel(centre, upOrDown * 50.0f / 256.0f);
    mouse.move({1.0f, 1.0f});
}

/** A single-value parameter slider (two-thumb sliders live in pop-ups, not in the tree). */
ParameterSlider* singleSlider(juce::Component& control)
{
    auto* slider = dynamic_cast<ParameterSlider*>(&control);
    return slider != nullptr && slider->getParameter() != nullptr && !slider->isTwoValue() ? slider : nullptr;
}

juce::AudioProcessorParameter* labelParameter(juce::Component& control)
{
    auto* label = dynamic_cast<ParameterLabel*>(&control);
    return label != nullptr ? label->getParameter() : nullptr;
}

bool isSwitch(juce::Component& control)
{
    return dynamic_cast<juce::Button*>(&control) != nullptr || dynamic_cast<juce::ComboBox*>(&control) != nullptr;
}

/** The level faders move oppositely while shift is held: a shift-drag on either changes both. */
Parameters shiftDragged(OrvaneEditor& editor, ParameterSlider& slider)
{
    if (&slider == &editor.inputLevelSlider || &slider == &editor.outputLevelSlider)
        return {editor.inputLevelSlider.getParameter(), editor.outputLevelSlider.getParameter()};
    return {slider.getParameter()};
}

/** What a plain drag and the wheel change: a lone slider's parameter, or a parameter label's. */
std::optional<Parameters> sliderOrLabel(OrvaneEditor&, juce::Component& c)
{
    if (auto* slider = singleSlider(c))
        return Parameters{slider->getParameter()};
    if (auto* parameter = labelParameter(c))
        return Parameters{parameter};
    return std::nullopt;
}

const Operation operations[] = {
    {"drag",
     sliderOrLabel,
     [](WindowMouse& mouse, juce::Point<float> centre, float upOrDown) { dragFrom(mouse, centre, upOrDown, {}); }},
    {"shift-drag",
     [](OrvaneEditor& editor, juce::Component& c) -> std::optional<Parameters> {
         if (auto* slider = singleSlider(c))
             return shiftDragged(editor, *slider);
         return std::nullopt;
     },
     [](WindowMouse& mouse, juce::Point<float> centre, float upOrDown) {
         dragFrom(mouse, centre, upOrDown, shiftKey());
     }},
    {"wheel",
     sliderOrLabel,
     turnWheel},
};

class EditorGesturesTest : public vq::test::ControlFixture
{
protected:
    EditorGesturesTest()
    {
        auto& data = processor.dataProperties;
        // Linked bands follow the dragged one in gestures of their own: here every control stands alone.
        data.bandsLinkedOnOff.set(false);
        data.centerSideLink.set(false);
        data.controlsStretched.set(true);
    }

    /** The settings panel expanded (over the band labels) or collapsed, at once. */
    void expandSettings(OrvaneEditor& editor, bool expanded)
    {
        processor.dataProperties.settingsStretched.set(expanded);
        juce::Desktop::getInstance().getAnimator().cancelAnimation(&editor.settingsBox, true);
    }

    /** Shows channel set 0 ("LR "), 1 ("C ") or 2 ("S "). */
    void showSet(int set)
    {
        processor.dataProperties.topology.set(set != 0);
        processor.dataProperties.centerSide.set(set == 2);
        ASSERT_EQ(processor.getChannelMode(), set);
    }

    void clearRecords() { host.clear(); }

    /** The parameters whose listeners heard anything since clearRecords. */
    Parameters touched() const
    {
        Parameters result;
        for (size_t i = 0; i < host.events.size(); ++i)
            if (!host.events[i].empty())
                result.insert(processor.getParameters()[static_cast<int>(i)]);
        return result;
    }

    std::string eventsOf(juce::AudioProcessorParameter* parameter) const
    {
        return host.events[static_cast<size_t>(parameter->getParameterIndex())];
    }

    /** Each parameter in `changed` saw one gesture holding its changes; `what` names the control for failures. */
    void expectOneGestureEach(const Parameters& changed, const std::string& what)
    {
        for (auto* parameter : changed)
        {
            EXPECT_TRUE(host.isOneGestureWithChanges(parameter->getParameterIndex()))
                << what << " -> " << parameter->getName(40) << ": \"" << eventsOf(parameter) << "\"";
            written.insert(parameter);
        }
    }

    /** What the host hears, in the order it hears it. */
    HostGestureRecorder host{processor};
    /** Every parameter some control wrote in one gesture. */
    Parameters written;
};

/** The controls a user can reach with the mouse: showing, enabled, and the component under their own centre. */
std::vector<juce::Component*> reachableControls(OrvaneEditor& editor)
{
    std::vector<juce::Component*> found;
    std::function<void(juce::Component&)> visit = [&](juce::Component& parent) {
        for (auto* child : parent.getChildren())
        {
            // The menu bar's items open menus and browsers (their own tests); the two panel switches only lay the
            // editor out and would hide the controls under test.
            if (child == &editor.menuBar || child == &editor.controlsToggle ||
                child == &editor.settingsBox.headerButton)
                continue;
            if (!child->isShowing() || !child->isEnabled())
                continue;
            const auto centre = editor.getLocalPoint(child, child->getLocalBounds().getCentre());
            auto* hit = editor.getComponentAt(centre);
            const bool reachable = hit == child || child->isParentOf(hit);
            if (reachable && (singleSlider(*child) != nullptr || labelParameter(*child) != nullptr || isSwitch(*child)))
                found.push_back(child);
            else
                visit(*child);
        }
    };
    visit(editor);
    return found;
}

/**
 * A switch's state, to click it back: its own toggle state and its siblings', or a combo box's selection. The
 * siblings are named once, in the order they had then: the content's tick lifts its soft-bypass cover above the
 * other children, and the first tick may come between two clicks, whenever the timer thread gets to run.
 */
class SwitchState
{
public:
    explicit SwitchState(juce::Component& switchControl) : control(switchControl)
    {
        for (auto* sibling : control.getParentComponent()->getChildren())
            siblings.emplace_back(sibling);
    }

    /**
     * One character per sibling, in the order named: "1" or "0" for a button, "-" for anything else, "x" for a
     * sibling deleted since.
     */
    juce::String read() const
    {
        if (auto* box = dynamic_cast<juce::ComboBox*>(&control))
            return juce::String(box->getSelectedId());
        juce::String state;
        for (const auto& sibling : siblings)
        {
            auto* button = dynamic_cast<juce::Button*>(sibling.getComponent());
            state << (sibling == nullptr ? "x" : button == nullptr ? "-" : button->getToggleState() ? "1" : "0");
        }
        return state;
    }

    juce::Component& control;
    /** The siblings, the control among them, as they were ordered when the state was first read. */
    std::vector<juce::Component::SafePointer<juce::Component>> siblings;
};

} // namespace

TEST_F(EditorGesturesTest, EveryControlWritesItsParametersInOneGestureEachAndNoOthers)
{
    OrvaneEditor editor(processor);
    OnScreen screen(editor);
    auto& mouse = *screen.mouse;

    for (const auto& [set, settingsExpanded] : {std::pair{0, false}, std::pair{0, true}, std::pair{1, false},
                                                std::pair{1, true}, std::pair{2, false}, std::pair{2, true}})
    {
        showSet(set);
        expandSettings(editor, settingsExpanded);
        // The soft bypass switch was clicked on and off: its cover over the editor leaves on the next timer tick.
        ASSERT_TRUE(vq::test::pumpUntil([&] {
            return dynamic_cast<vq::jp::Overlay*>(editor.getComponentAt(editor.getLocalBounds().getCentre())) ==
                   nullptr;
        }));
        const auto controls = reachableControls(editor);
        ASSERT_FALSE(controls.empty());
        int driven = 0;
        for (auto* control : controls)
        {
            const auto centre = editor.getLocalPoint(control, control->getLocalBounds().getCentre()).toFloat();
            const auto what = control->getName().toStdString() + " (set " + std::to_string(set) +
                              (settingsExpanded ? ", settings shown)" : ")");
            for (const auto& operation : operations)
            {
                const auto expected = operation.expected(editor, *control);
                if (!expected)
                    continue;
                // Away from the end of the range the value is nearer to.
                const auto* own = *expected->begin();
                const float upOrDown = own->getValue() > 0.5f ? -1.0f : 1.0f;
                clearRecords();
                operation.act(mouse, centre, upOrDown);
                vq::test::pumpPending();
                const auto changed = touched();
                EXPECT_EQ(changed, *expected) << what << ", " << operation.name;
                expectOneGestureEach(changed, what + ", " + operation.name);
                ++driven;
            }
            if (!isSwitch(*control))
                continue;
            // A switch: click it, then click until it shows its first state again (a radio row: the option that
            // was chosen). Each click writes at most one parameter.
            const SwitchState state(*control);
            const auto before = state.read();
            auto* target = control;
            for (int click = 0; click < 4 && (click == 0 || state.read() != before); ++click)
            {
                if (click > 0 && dynamic_cast<juce::Button*>(control) != nullptr)
                    for (size_t i = 0; i < state.siblings.size(); ++i)
                        if (auto* button = dynamic_cast<juce::Button*>(state.siblings[i].getComponent());
                            button != nullptr && button != control && !button->getToggleState() &&
                            before[static_cast<int>(i)] == '1')
                            target = button;
                clearRecords();
                const auto at = editor.getLocalPoint(target, target->getLocalBounds().getCentre()).toFloat();
                mouse.move(at);
                mouse.click(at);
                vq::test::pumpPending();
                const auto changed = touched();
                EXPECT_LE(changed.size(), 1u) << what << ", click " << click;
                expectOneGestureEach(changed, what + ", click " + std::to_string(click));
                ++driven;
            }
            EXPECT_EQ(state.read(), before) << what << ": not back after clicking";
        }
        EXPECT_GT(driven, 0);
    }

    // Every parameter has a control, and each control wrote it in one gesture.
    for (auto* parameter : processor.getParameters())
        EXPECT_EQ(written.count(parameter), 1u) << parameter->getName(40) << " was written by no control";
}
