// Tooltips as a user meets them: the plug-in's editor in a window on the (virtual) display, the X pointer moved
// over the A/B copy button with xdotool as a mouse would move it, and, after the tooltip delay, a tooltip window
// inside the editor that paints the button's tooltip, read back from the display.
#include "support/gui/ScreenReadback.h"
#include "support/gui/TestContent.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/ScopedHome.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::test::findDescendantNamed;
using vq::test::pumpUntil;
using vq::test::runProgram;
using vq::test::screenArea;

namespace {

/** How many pixels of the central part (a margin clear of rounded corners) differ by more than `tolerance`. */
int differingPixels(const juce::Image& a, const juce::Image& b, int margin, int tolerance)
{
    int differing = 0;
    for (int y = margin; y < a.getHeight() - margin; ++y)
        for (int x = margin; x < a.getWidth() - margin; ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            if (std::abs(p.getRed() - q.getRed()) > tolerance || std::abs(p.getGreen() - q.getGreen()) > tolerance ||
                std::abs(p.getBlue() - q.getBlue()) > tolerance)
                ++differing;
        }
    return differing;
}

/** The tooltip `text` as the look and feel draws it in a tooltip window of that size. */
juce::Image drawnTooltip(juce::LookAndFeel& lookAndFeel, const juce::String& text, juce::Rectangle<int> size)
{
    juce::Image image(juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    juce::Graphics g(image);
    lookAndFeel.drawTooltip(g, text, size.getWidth(), size.getHeight());
    return image;
}

} // namespace

TEST(Tooltips, HoveringTheCopyButtonShowsItsTooltipInTheEditor)
{
    vq::test::ScopedHome home;
    OrvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->setTopLeftPosition(40, 40);
    editor->addToDesktop(0);
    editor->setVisible(true);
    // Without a window manager nothing hands the window the input focus: the editor takes it, as a window the user
    // clicked would get it (JUCE shows tooltips only while its application is the active one).
    ASSERT_TRUE(pumpUntil([&] {
        editor->getPeer()->grabFocus();
        return juce::Process::isForegroundProcess();
    }));

    auto* copy = findDescendantNamed(*editor, "button a b copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(dynamic_cast<juce::SettableTooltipClient&>(*copy).getTooltip(), "COPY");
    const auto target = copy->getScreenBounds().getCentre();
    ASSERT_TRUE(runProgram({"xdotool", "mousemove", juce::String(target.x), juce::String(target.y)}));

    juce::Component* tip = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            tip = findDescendantNamed(*editor, "tooltip");
            return tip != nullptr && tip->isShowing();
        },
        10000))
        << "no tooltip window appeared over the button";
    EXPECT_EQ(tip->getParentComponent(), editor.get()) << "inside the editor, not a window of its own";
    EXPECT_TRUE(editor->getLocalBounds().contains(tip->getBounds()));
    vq::test::pumpMessages(200);

    // It paints "COPY" as the look and feel draws it, and the display shows that.
    auto& lookAndFeel = tip->getLookAndFeel();
    const auto expected = drawnTooltip(lookAndFeel, "COPY", tip->getLocalBounds());
    EXPECT_EQ(tip->getBounds().getWidth(), lookAndFeel.getTooltipBounds("COPY", {}, {0, 0, 4000, 4000}).getWidth());
    const auto painted = tip->createComponentSnapshot(tip->getLocalBounds());
    EXPECT_EQ(differingPixels(painted, expected, 3, 0), 0);
    ASSERT_GT(differingPixels(expected, drawnTooltip(lookAndFeel, "COPX", tip->getLocalBounds()), 3, 40), 10)
        << "another text draws differently";
    const auto shown = screenArea(tip->getScreenBounds());
    ASSERT_TRUE(shown.isValid());
    EXPECT_LE(differingPixels(shown, expected, 3, 40), 2) << "the display shows the tooltip";

    editor->removeFromDesktop();
}
