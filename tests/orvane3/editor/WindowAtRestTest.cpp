// A window of the plug-in's (JUCE's Linux windowing as the build patches it) lets its repaint timer sleep once
// it has nothing to paint and has given back its back-buffer, 3 s after its last paint; a repaint wakes it. What
// the display shows is read back: a window at rest still shows its next repaint.
#include "support/gui/ScreenReadback.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace {

/** A window filled with one colour. */
struct Fill : juce::Component
{
    juce::Colour colour;
    void paint(juce::Graphics& g) override { g.fillAll(colour); }
};

/** Whether the display shows `colour` at the window's centre. */
bool displayShows(const Fill& window, juce::Colour colour)
{
    const auto shown = vq::test::screenArea(window.getScreenBounds());
    return shown.isValid() && shown.getPixelAt(shown.getWidth() / 2, shown.getHeight() / 2) == colour;
}

} // namespace

TEST(WindowAtRest, ItsNextRepaintReachesTheDisplay)
{
    Fill window;
    window.colour = juce::Colours::red;
    window.setBounds(60, 60, 120, 80);
    window.setOpaque(true);
    window.addToDesktop(0);
    window.setVisible(true);
    ASSERT_TRUE(vq::test::pumpUntil([&] { return displayShows(window, juce::Colours::red); }))
        << "the window was never shown";

    // At rest for longer than the peer keeps its back-buffer: from then on it has nothing to do.
    vq::test::pumpMessages(3500);
    window.colour = juce::Colours::blue;
    window.repaint();
    EXPECT_TRUE(vq::test::pumpUntil([&] { return displayShows(window, juce::Colours::blue); }, 10000))
        << "the repaint of a window at rest never reached the display";
    window.removeFromDesktop();
}
