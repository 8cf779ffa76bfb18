// The editor content base: the menu-bar row and the soft-bypass button beside it, the bypass cover that
// takes every click but the button's, the modifier rule of the button, one undo step per mouse gesture, timer
// ticks that repaint nothing while nothing changes, and a timer that sleeps while nothing can change.
// The content sits in a window on the virtual display and gets its mouse events through that window.
#include "jp/gui/IMainComponent.h"
#include "support/gui/Pixels.h"
#include "support/gui/RepaintRecorder.h"
#include "support/gui/TestContent.h"
#include "support/gui/WindowMouse.h"
#include "jp/gui/MainMenuBar.h"
#include "jp/gui/Overlay.h"
#include "jp/gui/UpdateOverlay.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/ScopedHome.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::pumpUntil;
using vq::test::TestContent;
using vq::test::WindowMouse;

namespace {

/** A test content in its own window, with the mouse of that window. */
struct ContentOnScreen
{
    explicit ContentOnScreen(OrvaneAudioProcessor& processor) : content(processor)
    {
        content.addToDesktop(0);
        content.setVisible(true);
        mouse = std::make_unique<WindowMouse>(content);
    }

    ~ContentOnScreen() { content.removeFromDesktop(); }

    /** Lets the content's timer tick n more times. */
    void waitTicks(int n)
    {
        const auto target = content.ticks + n;
        ASSERT_TRUE(pumpUntil([&] { return content.ticks >= target; })) << "the content's timer stopped";
    }

    /** Delivers what is pending (a wake may be on its way), then lets the timer run until it has stopped. */
    void waitUntilAsleep()
    {
        vq::test::pumpPending();
        ASSERT_TRUE(pumpUntil([&] { return !content.isTimerRunning(); })) << "the content's timer never stopped";
    }

    juce::Component& bypassButton() { return *vq::test::findChildNamed(content, "button soft bypass"); }
    vq::jp::Overlay& cover() { return *vq::test::findChildOfType<vq::jp::Overlay>(content); }
    juce::Point<float> bypassCentre() { return bypassButton().getBounds().getCentre().toFloat(); }
    juce::Point<float> probeCentre() { return content.probeButton.getBounds().getCentre().toFloat(); }

    /** A point on the slider's track for a value from 0 to 100. */
    juce::Point<float> sliderPoint(double value)
    {
        auto& slider = content.slider;
        return {static_cast<float>(slider.getX()) + slider.getPositionOfValue(value),
                static_cast<float>(slider.getBounds().getCentreY())};
    }

    TestContent content;
    std::unique_ptr<WindowMouse> mouse;
};

int countUndoSteps(juce::UndoManager& undoManager)
{
    int steps = 0;
    while (undoManager.canUndo() && steps < 1000)
    {
        undoManager.undo();
        ++steps;
    }
    return steps;
}

} // namespace

TEST(IMainComponent, MenuBarRowAndBypassButtonAtTheTopRight)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    TestContent content(processor);

    auto* menuBar = vq::test::findChildOfType<vq::jp::MainMenuBar>(content);
    ASSERT_NE(menuBar, nullptr);
    EXPECT_EQ(menuBar->getBounds(), juce::Rectangle<int>(320, 16, 480, 36));

    auto* bypass = dynamic_cast<juce::DrawableButton*>(vq::test::findChildNamed(content, "button soft bypass"));
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->getBounds(), juce::Rectangle<int>(290, 23, 22, 22));
    EXPECT_FALSE(bypass->getWantsKeyboardFocus());
    EXPECT_TRUE(bypass->getClickingTogglesState());

    auto* cover = vq::test::findChildOfType<vq::jp::Overlay>(content);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->getBounds(), content.getLocalBounds());
    EXPECT_FALSE(cover->isVisible());

    auto* update = vq::test::findChildNamed(content, "UpdateOverlay");
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->getBounds(), juce::Rectangle<int>(0, 56, 800, 386));
    EXPECT_FALSE(update->isVisible());

    // With the product's default menu-bar width of 420 and another content width.
    TestContent narrow(processor, 600, 300);
    narrow.menuBarWidth = 420;
    narrow.resized();
    EXPECT_EQ(vq::test::findChildOfType<vq::jp::MainMenuBar>(narrow)->getBounds(),
              juce::Rectangle<int>(180, 16, 420, 36));
    EXPECT_EQ(vq::test::findChildNamed(narrow, "button soft bypass")->getBounds(),
              juce::Rectangle<int>(150, 23, 22, 22));
    EXPECT_EQ(vq::test::findChildNamed(narrow, "UpdateOverlay")->getBounds(), juce::Rectangle<int>(0, 56, 600, 244));
    EXPECT_EQ(content.getControlParameterIndex(*bypass), -1);
}

TEST(IMainComponent, ABypassClickTogglesSoftBypassAndAClickWithAModifierDoesNot)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    ContentOnScreen screen(processor);
    auto& bypass = dynamic_cast<juce::Button&>(screen.bypassButton());

    screen.mouse->click(screen.bypassCentre());
    EXPECT_TRUE(processor.softBypass.get());
    EXPECT_TRUE(processor.isSoftBypassed());
    EXPECT_FALSE(processor.undoManager.canUndo()) << "soft bypass is not an undoable change";
    screen.mouse->click(screen.bypassCentre());
    EXPECT_FALSE(processor.softBypass.get());

    const struct
    {
        const char* name;
        int flags;
    } modifiers[] = {{"shift", juce::ModifierKeys::shiftModifier},
                     {"ctrl", juce::ModifierKeys::ctrlModifier},
                     {"alt", juce::ModifierKeys::altModifier},
                     {"command", juce::ModifierKeys::commandModifier}};
    for (const auto& modifier : modifiers)
    {
        SCOPED_TRACE(modifier.name);
        screen.mouse->click(screen.bypassCentre(), juce::ModifierKeys(modifier.flags));
        EXPECT_FALSE(processor.softBypass.get());
        screen.waitTicks(1);
        EXPECT_FALSE(bypass.getToggleState()) << "the button shows the stored state again";
    }

    // The same with bypass on: a modified click leaves it on.
    processor.softBypass = true;
    screen.waitTicks(1);
    screen.mouse->click(screen.bypassCentre(), juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE(processor.softBypass.get());
    screen.waitTicks(1);
    EXPECT_TRUE(bypass.getToggleState());
}

TEST(IMainComponent, WhileBypassedTheCoverTakesEveryClickButTheBypassButtons)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    ContentOnScreen screen(processor);
    auto& content = screen.content;

    screen.mouse->click(screen.probeCentre());
    ASSERT_EQ(content.probeClicks, 1);

    // Soft bypass set from outside (as by a host restoring a state) shows the cover within a tick.
    processor.softBypass = true;
    screen.waitTicks(1);
    ASSERT_TRUE(screen.cover().isVisible());
    EXPECT_TRUE(dynamic_cast<juce::Button&>(screen.bypassButton()).getToggleState());
    // The cover: backgroundDark (ff021929) at alpha 0xb2 over the background (ff02243b).
    const auto covered = juce::Colour(0xff02243b).overlaidWith(juce::Colour(0xb2021929));
    const auto snapshot = content.createComponentSnapshot(content.getLocalBounds());
    EXPECT_TRUE(vq::test::closeColours(snapshot.getPixelAt(400, 300), covered, 2))
        << snapshot.getPixelAt(400, 300).toString() << " " << covered.toString();

    for (const auto point : {screen.probeCentre(), screen.sliderPoint(50.0), juce::Point<float>(5.0f, 5.0f),
                             juce::Point<float>(700.0f, 30.0f)})
        EXPECT_EQ(content.getComponentAt(point.toInt()), &screen.cover()) << point.toString();
    screen.mouse->click(screen.probeCentre());
    screen.mouse->click(screen.sliderPoint(50.0));
    EXPECT_EQ(content.probeClicks, 1);
    EXPECT_FALSE(processor.getLiveState().hasProperty("test_value"));

    // The bypass button stays above the cover and turns bypass off.
    EXPECT_EQ(content.getComponentAt(screen.bypassCentre().toInt()), &screen.bypassButton());
    screen.mouse->click(screen.bypassCentre());
    EXPECT_FALSE(processor.softBypass.get());
    screen.waitTicks(1);
    EXPECT_FALSE(screen.cover().isVisible());
    screen.mouse->click(screen.probeCentre());
    EXPECT_EQ(content.probeClicks, 2);
}

TEST(IMainComponent, OneHeldMouseGestureIsOneUndoStepAndTwoClicksAreTwo)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    ContentOnScreen screen(processor);
    auto& slider = screen.content.slider;
    ASSERT_FALSE(processor.undoManager.canUndo());

    // A press, four drags and a release, with timer ticks in between while the button is held.
    screen.mouse->press(screen.sliderPoint(10.0));
    screen.waitTicks(3);
    for (const auto value : {20.0, 30.0, 40.0, 50.0})
    {
        screen.mouse->drag(screen.sliderPoint(value));
        screen.waitTicks(3);
    }
    screen.mouse->release(screen.sliderPoint(50.0));
    screen.waitUntilAsleep();
    ASSERT_DOUBLE_EQ(slider.getValue(), 50.0);
    EXPECT_EQ(countUndoSteps(processor.undoManager), 1);
    EXPECT_FALSE(processor.getLiveState().hasProperty("test_value")) << "the one step undid the whole drag";

    // Two clicks, with ticks between them, are two steps.
    processor.undoManager.clearUndoHistory();
    screen.mouse->click(screen.sliderPoint(70.0));
    screen.waitUntilAsleep();
    screen.mouse->click(screen.sliderPoint(30.0));
    screen.waitUntilAsleep();
    EXPECT_EQ(countUndoSteps(processor.undoManager), 2);
}

TEST(IMainComponent, TheTimerSleepsWhileNothingCanChangeAndEveryChangeWakesIt)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    ContentOnScreen screen(processor);
    auto& content = screen.content;
    auto& undo = processor.undoManager;
    // Asleep after its first ticks, with the bypass button above the other children.
    screen.waitUntilAsleep();
    ASSERT_EQ(content.getChildren().getLast(), &screen.bypassButton());

    // A change through the undo manager made with no button held, as a host's automation or typing makes it: the
    // timer wakes, cuts the step and sleeps again.
    processor.getLiveState().setProperty("test_value", 12, &undo);
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 1);
    screen.waitUntilAsleep();
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 0) << "the step was cut";
    ASSERT_GE(content.ticks, 2);

    // An undoable action outside the state (nothing but the undo manager tells of it): cut all the same.
    struct Count : juce::UndoableAction
    {
        explicit Count(int& target) : counter(target) {}
        bool perform() override { return ++counter > 0; }
        bool undo() override { return --counter >= 0; }
        int& counter;
    };
    int counted = 0;
    undo.perform(new Count(counted));
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 1);
    screen.waitUntilAsleep();
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 0) << "the undo manager's change did not wake the timer";

    // A change during a held button keeps it ticking, the step open, until the tick after the release.
    screen.mouse->press(screen.sliderPoint(40.0));
    ASSERT_GT(undo.getNumActionsInCurrentTransaction(), 0);
    screen.waitTicks(3);
    EXPECT_TRUE(content.isTimerRunning());
    EXPECT_GT(undo.getNumActionsInCurrentTransaction(), 0);
    screen.mouse->release(screen.sliderPoint(40.0));
    screen.waitUntilAsleep();
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 0);

    // Soft bypass set from outside, without the undo manager: the cover shows, and the timer sleeps again.
    processor.softBypass = true;
    ASSERT_TRUE(pumpUntil([&] { return screen.cover().isVisible(); })) << "the change did not wake the timer";
    screen.waitUntilAsleep();
    processor.softBypass = false;
    ASSERT_TRUE(pumpUntil([&] { return !screen.cover().isVisible(); }));
    screen.waitUntilAsleep();

    // A click with a modifier changes nothing stored, yet the button it flipped shows the stored state again.
    auto& bypass = dynamic_cast<juce::Button&>(screen.bypassButton());
    screen.mouse->click(screen.bypassCentre(), juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
    ASSERT_TRUE(pumpUntil([&] { return !bypass.getToggleState(); })) << "the click did not wake the timer";
    screen.waitUntilAsleep();

    // A child added above the bypass button: it is lifted above it again.
    juce::Component later;
    later.setBounds(100, 100, 10, 10);
    content.addAndMakeVisible(later);
    ASSERT_TRUE(pumpUntil([&] { return content.getChildren().getLast() == &screen.bypassButton(); }))
        << "the new child did not wake the timer";
    screen.waitUntilAsleep();
    content.removeChildComponent(&later);
}

TEST(IMainComponent, ATickRepaintsNothingWhileNothingChangesAndShowsAChangedBypassAtOnce)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    TestContent content(processor);
    content.stopTimer(); // the ticks are driven here
    content.setVisible(true);
    // A pop-up that stays above everything, as a parameter label's: the bypass button goes below it.
    juce::Component popup;
    popup.setBounds(200, 300, 100, 20);
    popup.setAlwaysOnTop(true);
    content.addAndMakeVisible(popup);
    auto& recorder = vq::test::RepaintRecorder::installOn(content);
    auto* cover = vq::test::findChildOfType<vq::jp::Overlay>(content);
    auto& button = *vq::test::findChildNamed(content, "button soft bypass");

    // The first tick puts the button and the cover above the other children, under the pop-up.
    content.timerCallback();
    const auto& children = content.getChildren();
    ASSERT_EQ(children.getLast(), &popup);
    EXPECT_EQ(children[children.size() - 2], &button);
    EXPECT_EQ(children[children.size() - 3], cover);

    // Then ticks at rest ask for no painting at all.
    recorder.areas.clear();
    for (int i = 0; i < 20; ++i)
        content.timerCallback();
    EXPECT_TRUE(recorder.areas.empty()) << recorder.describe();

    // A child added later lies above them: the next tick lifts them again, once.
    juce::Component later;
    later.setBounds(100, 100, 10, 10);
    content.addAndMakeVisible(later);
    recorder.areas.clear();
    content.timerCallback();
    EXPECT_EQ(children[children.size() - 2], &button);
    EXPECT_FALSE(recorder.areas.empty());
    recorder.areas.clear();
    content.timerCallback();
    EXPECT_TRUE(recorder.areas.empty()) << recorder.describe();

    // Soft bypass switched on from outside: the next tick shows the cover over the whole content.
    recorder.areas.clear();
    processor.softBypass = true;
    content.timerCallback();
    EXPECT_TRUE(cover->isVisible());
    EXPECT_TRUE(recorder.touches({400, 300, 1, 1})) << recorder.describe();
    recorder.areas.clear();
    content.timerCallback();
    EXPECT_TRUE(recorder.areas.empty()) << recorder.describe();
}
