// The menu bar's row layout and the update panel, as the content base holds them: items packed against the
// bar's right edge at their own sizes (hidden ones keep their place), and the panel's rows and Hide button.
#include "support/MessageLoop.h"
#include "Pixels.h"
#include "jp/LookAndFeel_Global.h"
#include "jp/MainMenuBar.h"
#include "jp/UpdateOverlay.h"

#include <gtest/gtest.h>

// The fourth argument of insertItem stays false except for leftmost. The resulting order is
// leftmost, first, second, hidden.
TEST(MainMenuBar, ItemsArePackedAgainstTheRightEdgeInTheirOrder)
{
    vq::jp::MainMenuBar bar;
    // Before any setBounds, the bar has its own default size.
    EXPECT_EQ(bar.getBounds(), juce::Rectangle<int>(0, 0, 128, 32));

    juce::Component first, second, hidden, leftmost;
    first.setSize(16, 16);
    second.setSize(40, 20);
    hidden.setSize(20, 16);
    leftmost.setSize(30, 16);
    bar.insertItem(0, &first, true, false);
    bar.insertItem(7, &second, true, false); // beyond the end: appended
    bar.insertItem(2, &hidden, false, false);
    // Resized before the last insert, so the final insert must lay out the row again at the new
    // width.
    bar.setBounds(0, 0, 480, 36);
    bar.insertItem(0, &leftmost, true, true);

    // From the right: 4 inset, then each item with a margin of 4 on both sides, centred in the 36 high row.
    EXPECT_EQ(hidden.getBounds(), juce::Rectangle<int>(480 - 4 - 4 - 20, 10, 20, 16));
    // The hidden item keeps its slot at the right end and pushes the others left. Its x is 480 − 8
    // − 20 = 452, and its y is (36 − 16) / 2 = 10.
    EXPECT_FALSE(hidden.isVisible());
    // Its y is (36 − 20) / 2 = 8, and its x is 452 − 8 − 40 = 404.
    EXPECT_EQ(second.getBounds(), juce::Rectangle<int>(hidden.getX() - 4 - 4 - 40, 8, 40, 20));
    EXPECT_EQ(first.getBounds(), juce::Rectangle<int>(second.getX() - 4 - 4 - 16, 10, 16, 16));
    EXPECT_EQ(leftmost.getBounds(), juce::Rectangle<int>(first.getX() - 4 - 4 - 30, 10, 30, 16));
    // insertItem makes the bar the item's parent.
    EXPECT_EQ(leftmost.getParentComponent(), &bar);
}

TEST(MainMenuBar, DrawsATranslucentBandWithOnlyItsLeftCornersRounded)
{
    vq::jp::MainMenuBar bar;
    bar.setSize(100, 36);
    const auto image = bar.createComponentSnapshot(bar.getLocalBounds());
    // 0x4c is 76 of 255, about 30 % opacity.
    EXPECT_EQ(image.getPixelAt(50, 18).getAlpha(), 0x4c);
    EXPECT_EQ(image.getPixelAt(50, 18).withAlpha(1.0f), juce::Colour(juce::Colours::black));
    // A tolerance of 2 allows for the corner pixel's rendering.
    EXPECT_NEAR(image.getPixelAt(99, 0).getAlpha(), 0x4c, 2) << "square on the right";
    // Rounding leaves the corner pixel partly uncovered, so its alpha falls below the band's.
    EXPECT_LT(image.getPixelAt(0, 0).getAlpha(), 0x4c) << "rounded on the left";
}

TEST(UpdateOverlay, RowsOfTheVersionSentenceNotesAndButtonsAndHideHidesIt)
{
    vq::jp::LookAndFeel_Global lookAndFeel;
    juce::Component parent;
    // Set on the parent only; the overlay finds the look and feel and its colours through the
    // parent.
    parent.setLookAndFeel(&lookAndFeel);
    vq::jp::UpdateOverlay overlay;
    parent.addAndMakeVisible(overlay);
    overlay.setBounds(0, 56, 800, 386);

    EXPECT_EQ(overlay.getName(), "UpdateOverlay");
    // Each row spans 800 − 2 × 25 = 750 wide, with 10 between rows: 30–50, 60–260, 270–294 and
    // 304–328.
    EXPECT_EQ(overlay.introductoryLabel.getBounds(), juce::Rectangle<int>(25, 30, 750, 20));
    EXPECT_EQ(overlay.notesEditor.getBounds(), juce::Rectangle<int>(25, 60, 750, 200));
    EXPECT_EQ(overlay.websiteButton.getBounds(), juce::Rectangle<int>(25, 270, 750, 24));
    EXPECT_EQ(overlay.hideButton.getBounds(), juce::Rectangle<int>(25, 304, 750, 24));
    EXPECT_TRUE(overlay.notesEditor.isReadOnly());
    EXPECT_TRUE(overlay.notesEditor.isMultiLine());
    EXPECT_EQ(overlay.websiteButton.getButtonText(), "Update from the website");
    EXPECT_EQ(overlay.hideButton.getButtonText(), "Hide");
    for (auto* button : {&overlay.websiteButton, &overlay.hideButton})
    {
        EXPECT_EQ(button->findColour(juce::TextButton::buttonColourId), juce::Colour(0xff1e2f3b));
        EXPECT_EQ(button->findColour(vq::jp::LookAndFeel_Global::buttonOutlineColourId),
                  juce::Colour(juce::Colours::white));
    }

    const auto image = overlay.createComponentSnapshot(overlay.getLocalBounds());
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colour(0xff02243b)) << "the look and feel's overlay background";

    // JUCE's triggerClick posts its click as a message, so the panel hides only once the message
    // loop runs, which is why the test pumps it.
    overlay.websiteButton.triggerClick();
    overlay.hideButton.triggerClick();
    EXPECT_TRUE(vq::test::pumpUntil([&] { return !overlay.isVisible(); })) << "Hide hides the panel";
    parent.setLookAndFeel(nullptr);
}
