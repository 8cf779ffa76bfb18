// The menu bar's row layout and the update panel, as the content base holds them: items packed against the
// bar's right edge at their own sizes (hidden ones keep their place, inserted ones take theirs among the bar's
// own), and the panel's rows and Hide button.
#include "support/gui/Pixels.h"
#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/MainMenuBar.h"
#include "jp/gui/UpdateOverlay.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>

using vq::jp::orvane3::OrvaneAudioProcessor;

namespace {

/** The bar's children from left to right, as laid out at a width where all of them fit. */
juce::Array<juce::Component*> itemsLeftToRight(vq::jp::MainMenuBar& bar)
{
    bar.setBounds(0, 0, 480, 36);
    juce::Array<juce::Component*> children;
    for (auto* child : bar.getChildren())
        children.add(child);
    std::sort(children.begin(), children.end(), [](auto* a, auto* b) { return a->getX() < b->getX(); });
    return children;
}

} // namespace

TEST(MainMenuBar, ItemsArePackedAgainstTheRightEdgeInTheirOrder)
{
    OrvaneAudioProcessor processor;
    vq::jp::MainMenuBar bar(processor, nullptr);
    EXPECT_EQ(bar.getBounds(), juce::Rectangle<int>(0, 0, 128, 32));
    const auto ownItems = itemsLeftToRight(bar);
    ASSERT_EQ(ownItems.size(), 9);

    juce::Component first, second, hidden, leftmost;
    first.setSize(16, 16);
    second.setSize(40, 20);
    hidden.setSize(20, 16);
    leftmost.setSize(30, 16);
    bar.insertItem(0, &first, true, false);
    bar.insertItem(99, &second, true, false); // beyond the end: appended
    bar.insertItem(2, &hidden, false, false);
    bar.setBounds(0, 0, 480, 36);
    bar.insertItem(0, &leftmost, true, true);

    // From the right: 4 inset, then each item with a margin of 4 on both sides, centred in the 36 high row,
    // hidden ones included.
    juce::Array<juce::Component*> expected{&leftmost, &first, ownItems[0], &hidden};
    for (int i = 1; i < ownItems.size(); ++i)
        expected.add(ownItems[i]);
    expected.add(&second);
    EXPECT_EQ(second.getRight(), 480 - 4 - 4);
    for (int i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i]->getParentComponent(), &bar);
        EXPECT_EQ(expected[i]->getY(), (36 - expected[i]->getHeight()) / 2);
        if (i > 0)
        {
            EXPECT_EQ(expected[i]->getX(), expected[i - 1]->getRight() + 8);
        }
    }
    EXPECT_FALSE(hidden.isVisible());
    EXPECT_EQ(hidden.getWidth(), 20);
    EXPECT_EQ(leftmost.getBounds().getWidth(), 30);
}

TEST(MainMenuBar, DrawsATranslucentBandWithOnlyItsLeftCornersRounded)
{
    OrvaneAudioProcessor processor;
    vq::jp::MainMenuBar bar(processor, nullptr);
    bar.setSize(100, 36);
    // The band alone, without the buttons on it.
    juce::Image image(juce::Image::ARGB, 100, 36, true);
    {
        juce::Graphics g(image);
        bar.paint(g);
    }
    EXPECT_EQ(image.getPixelAt(50, 18).getAlpha(), 0x4c);
    EXPECT_EQ(image.getPixelAt(50, 18).withAlpha(1.0f), juce::Colour(juce::Colours::black));
    EXPECT_NEAR(image.getPixelAt(99, 0).getAlpha(), 0x4c, 2) << "square on the right";
    EXPECT_LT(image.getPixelAt(0, 0).getAlpha(), 0x4c) << "rounded on the left";
}

TEST(UpdateOverlay, RowsOfTheVersionSentenceNotesAndButtonsAndHideHidesIt)
{
    vq::jp::LookAndFeel_Global lookAndFeel;
    juce::Component parent;
    parent.setLookAndFeel(&lookAndFeel);
    vq::jp::UpdateOverlay overlay;
    parent.addAndMakeVisible(overlay);
    overlay.setBounds(0, 56, 800, 386);

    EXPECT_EQ(overlay.getName(), "UpdateOverlay");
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

    overlay.websiteButton.triggerClick();
    overlay.hideButton.triggerClick();
    EXPECT_TRUE(vq::test::pumpUntil([&] { return !overlay.isVisible(); })) << "Hide hides the panel";
    parent.setLookAndFeel(nullptr);
}
