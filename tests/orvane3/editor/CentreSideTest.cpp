// The centre/side item of the menu bar (the letters that choose the band set the columns show, and the link
// between the two sets), its state listener base, and the image, link and "CONTROLS" toggles.
#include "support/gui/ControlFixture.h"
#include "support/gui/GestureRecorder.h"
#include "support/gui/Pixels.h"
#include "jp/gui/look/Palette.h"
#include "orvane3/editor/CSMenuBarItem.h"
#include "orvane3/editor/widgets/toggles/ControlsToggle.h"
#include "orvane3/editor/widgets/toggles/ImageToggleButton.h"
#include "orvane3/editor/widgets/toggles/LinkToggle.h"
#include "orvane3/state/ScopedValueTreeReferenceListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

using vq::jp::orvane3::ControlsToggle;
using vq::jp::orvane3::CSMenuBarItem;
using vq::jp::orvane3::ImageToggleButton;
using vq::jp::orvane3::LinkToggle;
using vq::jp::orvane3::ScopedValueTreeReferenceListener;
using vq::test::GestureRecorder;
using vq::test::OnScreen;

namespace {

class CentreSide : public vq::test::ControlFixture
{
protected:
    CentreSide()
    {
        processor.dataProperties.topology.set(true);
        processor.undoManager.clearUndoHistory();
        item.margins[1] = 10.0f;
        item.setSize(60, 16);
    }

    /** Which letters are lit, "C", "S" or both/none, and the link. */
    juce::String shown() const
    {
        return juce::String(item.centreButton.getToggleState() ? "C" : "") +
               (item.sideButton.getToggleState() ? "S" : "") + (item.linkToggle.getToggleState() ? "+link" : "");
    }

    CSMenuBarItem item{processor, processor};
};

/** Counts the property changes it hears of, through the base's reference to the tree. */
struct CountingListener : ScopedValueTreeReferenceListener
{
    using ScopedValueTreeReferenceListener::ScopedValueTreeReferenceListener;
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    int changes = 0;
};

} // namespace

TEST_F(CentreSide, EitherLetterFlipsTheShownSetAndUndoRelightsThePreviousLetter)
{
    OnScreen screen(item);
    // Every parameter, to see that the item writes none of them.
    std::vector<std::unique_ptr<GestureRecorder>> recorders;
    for (auto* p : processor.getParameters())
        recorders.push_back(std::make_unique<GestureRecorder>(*p));

    EXPECT_EQ(shown(), "C+link");
    EXPECT_EQ(processor.getChannelMode(), 1);

    const struct
    {
        juce::Component* clicked;
        bool side;
        const char* lit;
    } rows[] = {{&item.centreButton, true, "S+link"}, // the lit letter: to the other set
                {&item.sideButton, false, "C+link"},  // the lit letter again
                {&item.sideButton, true, "S+link"},   // the unlit one: selects it
                {&item.centreButton, false, "C+link"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.lit);
        processor.undoManager.beginNewTransaction();
        screen.mouse->click(row.clicked->getBounds().getCentre().toFloat());
        EXPECT_EQ(processor.dataProperties.centerSide.get(), row.side);
        EXPECT_EQ(shown(), row.lit);
        EXPECT_EQ(processor.getChannelMode(), row.side ? 2 : 1) << "the band columns follow";

        // One undo step takes it back, and the letters follow the property.
        processor.undoManager.undo();
        EXPECT_EQ(processor.dataProperties.centerSide.get(), !row.side);
        EXPECT_EQ(shown(), row.side ? "C+link" : "S+link");
        processor.undoManager.redo();
        EXPECT_EQ(shown(), row.lit);
    }

    // The link between the sets: one click, one undo step.
    processor.undoManager.beginNewTransaction();
    screen.mouse->click(item.linkToggle.getBounds().getCentre().toFloat());
    EXPECT_FALSE(processor.dataProperties.centerSideLink.get());
    EXPECT_EQ(shown(), "C");
    processor.undoManager.undo();
    EXPECT_TRUE(processor.dataProperties.centerSideLink.get());
    EXPECT_EQ(shown(), "C+link");

    // A changed property from elsewhere (a preset, A/B, the host) shows at once; other properties change nothing.
    processor.dataProperties.centerSide.set(true);
    processor.dataProperties.centerSideLink.set(false);
    processor.dataProperties.lufsType.set(2);
    EXPECT_EQ(shown(), "S");

    for (const auto& recorder : recorders)
        EXPECT_EQ(recorder->events, "") << "no parameter is touched";
}

TEST_F(CentreSide, TheItemLaysOutItsThreeButtonsColoursItsLettersAndShowsOnlyForCentreSideOnStereo)
{
    // "C", link, "S" in equal thirds of the 50 pixels left of the right margin, full height.
    const juce::Component* order[] = {&item.centreButton, &item.linkToggle, &item.sideButton};
    for (int i = 0; i < 3; ++i)
    {
        const auto bounds = order[i]->getBoundsInParent();
        EXPECT_NEAR(bounds.getX(), 50.0 * i / 3.0, 1.0) << i;
        EXPECT_NEAR(bounds.getRight(), 50.0 * (i + 1) / 3.0, 1.0) << i;
        EXPECT_EQ(bounds.getHeight(), 16);
    }
    EXPECT_EQ(item.centreButton.offText->getColour(), vq::jp::Palette::labelGrey);
    EXPECT_EQ(item.sideButton.onText->getColour(), juce::Colours::white);

    using Set = juce::AudioChannelSet;
    const struct
    {
        bool topology;
        Set in, out;
        bool visible;
    } rows[] = {{true, Set::stereo(), Set::stereo(), true},
                {false, Set::stereo(), Set::stereo(), false},
                {true, Set::mono(), Set::mono(), false},
                {true, Set::stereo(), Set::stereo(), true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.in.size()) + (row.topology ? " centre/side" : " left/right"));
        processor.dataProperties.topology.set(row.topology);
        auto layout = processor.getBusesLayout();
        layout.getChannelSet(true, 0) = row.in;
        layout.getChannelSet(false, 0) = row.out;
        ASSERT_TRUE(processor.setBusesLayout(layout));
        item.setVisible(!row.visible);
        item.updateVisibility();
        EXPECT_EQ(item.isVisible(), row.visible);
    }
}

TEST_F(CentreSide, TheListenerBaseFollowsTheOwnersTreeToANewStateAndLeavesWithItsEnd)
{
    auto listener = std::make_unique<CountingListener>(processor.dataTree);
    processor.dataProperties.lufsType.set(1);
    EXPECT_EQ(listener->changes, 1);

    // A whole new state: the owner's tree now names another "Data" child, and the listener hears that one.
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    const auto afterLoad = listener->changes;
    EXPECT_GE(afterLoad, 15) << "the installed state announces its properties";
    processor.dataProperties.lufsType.set(2);
    EXPECT_EQ(listener->changes, afterLoad + 1);

    auto kept = processor.dataTree;
    listener.reset();
    kept.setProperty("lufs_type", 0, nullptr); // no listener left to call
    SUCCEED();
}

TEST_F(CentreSide, ImageLinkAndControlsTogglesFlipOnAClickAndDrawTheirState)
{
    juce::Component window;
    window.setSize(200, 40);
    ImageToggleButton image;
    LinkToggle link;
    ControlsToggle controls;
    image.setBounds(0, 0, 20, 20);
    link.setBounds(30, 0, 17, 17);
    controls.setBounds(60, 0, 80, 20);
    for (juce::Component* c : std::initializer_list<juce::Component*>{&image, &link, &controls})
        window.addAndMakeVisible(c);
    // The editor makes the "CONTROLS" toggle flip on click and writes its state to "controls_stretched".
    controls.setClickingTogglesState(true);
    controls.onClick = [&] { processor.dataProperties.controlsStretched.set(controls.getToggleState()); };
    OnScreen screen(window);

    EXPECT_EQ(image.getName(), "");
    EXPECT_EQ(controls.getName(), "Controls");
    EXPECT_TRUE(controls.getToggleState()) << "starts on";
    EXPECT_FALSE(image.getToggleState());
    EXPECT_FALSE(link.getToggleState());
    for (auto* button : {&image, static_cast<ImageToggleButton*>(&link)})
    {
        EXPECT_EQ(button->findColour(juce::DrawableButton::backgroundColourId), juce::Colours::transparentBlack);
        EXPECT_EQ(button->findColour(juce::DrawableButton::backgroundOnColourId), juce::Colours::transparentBlack);
    }

    const auto linkOff = link.createComponentSnapshot(link.getLocalBounds());
    for (juce::Button* button : std::initializer_list<juce::Button*>{&image, &link, &controls})
    {
        const auto before = button->getToggleState();
        screen.mouse->click(button->getBounds().getCentre().toFloat());
        EXPECT_NE(button->getToggleState(), before) << button->getName();
    }
    EXPECT_FALSE(processor.dataProperties.controlsStretched.get());
    EXPECT_FALSE(processor.undoManager.canUndo()) << "the editor's height is no undo step";

    // The link images: drawn in both states, and different.
    const auto linkOn = link.createComponentSnapshot(link.getLocalBounds());
    EXPECT_GT(vq::test::maxAlpha(linkOff, linkOff.getBounds()), 200);
    EXPECT_GT(vq::test::maxAlpha(linkOn, linkOn.getBounds()), 200);
    bool differ = false;
    for (int y = 0; y < linkOn.getHeight(); ++y)
        for (int x = 0; x < linkOn.getWidth(); ++x)
            differ = differ || linkOn.getPixelAt(x, y) != linkOff.getPixelAt(x, y);
    EXPECT_TRUE(differ);

    // "CONTROLS": text at the right edge, chevron at the left, no background, the same in both states.
    const auto off = controls.createComponentSnapshot(controls.getLocalBounds());
    controls.setToggleState(true, juce::dontSendNotification);
    const auto on = controls.createComponentSnapshot(controls.getLocalBounds());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(on.getPixelAt(x, y).getARGB(), off.getPixelAt(x, y).getARGB()) << x << ", " << y;
    EXPECT_EQ(vq::test::maxAlpha(on, {0, 0, 80, 1}), 0) << "no background";
    EXPECT_EQ(vq::test::maxAlpha(on, {0, 19, 80, 1}), 0);
    const auto text = vq::test::inkBounds(on, {14, 0, 66, 20}, 64);
    EXPECT_GE(text.getRight(), 77);
    const auto chevron = vq::test::inkBounds(on, {0, 0, 9, 20}, 64);
    EXPECT_LE(chevron.getX(), 1);
    EXPECT_NEAR(chevron.getCentreX(), 4.5, 1.5);
    EXPECT_NEAR(chevron.getY(), 7, 1.5);
    EXPECT_NEAR(chevron.getBottom(), 13, 1.5);
    juce::Colour ink;
    for (int y = 0; y < 20; ++y)
        for (int x = 40; x < 80; ++x)
            if (on.getPixelAt(x, y).getAlpha() > ink.getAlpha())
                ink = on.getPixelAt(x, y);
    EXPECT_TRUE(vq::test::closeColours(ink, vq::jp::Palette::controlsToggleText, 8)) << ink.toString();
}

TEST_F(CentreSide, TheControlsTextStaysClearOfTheChevronAtEveryScale)
{
    // At the editor's size (80 × 20) and at the window's scales, two thirds to twice the base width: the chevron
    // (its right arm ends at 2 · 20 / 4 = 10, plus half its 2-pixel stroke) and the text are apart, with at
    // least one column of no ink between them; the text still reaches the right edge and keeps most of its
    // width (squeezed a little at most, not cut short).
    ControlsToggle controls;
    controls.setSize(80, 20);
    for (const auto scale : {2.0f / 3.0f, 1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const auto image = controls.createComponentSnapshot(controls.getLocalBounds(), true, scale);
        const auto columnInk = [&image](int x) { return vq::test::maxAlpha(image, {x, 0, 1, image.getHeight()}); };
        const auto chevronEnd = static_cast<int>(std::ceil(11.0f * scale));

        int x = 0;
        while (x < image.getWidth() && columnInk(x) > 64)
            ++x;
        EXPECT_LE(x, chevronEnd) << "the chevron runs into the text";
        int gap = 0;
        while (x < image.getWidth() && columnInk(x) <= 64)
            ++x, ++gap;
        EXPECT_GE(gap, 1);

        const auto text = vq::test::inkBounds(image, {x, 0, image.getWidth() - x, image.getHeight()}, 64);
        EXPECT_GE(text.getRight(), image.getWidth() - static_cast<int>(std::ceil(3.0f * scale)));
        EXPECT_GE(text.getWidth(), static_cast<int>(60.0f * scale)) << "the text keeps its letters";
    }
}
