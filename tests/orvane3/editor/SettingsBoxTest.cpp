// The settings panel on the virtual display: its layout collapsed and expanded and its glide into place, the
// storage every row reads and writes, the lock of the offline-render row under master quality, the rows that
// a mono bus or a soloed band disables, the engine rebuilt at once for a new quality or channel mode, and
// opening the panel leaving the state, the undo history and the engine alone.
#include "orvane3/editor/SettingsBox.h"
#include "support/gui/EngineControlFixture.h"
#include "support/gui/Pixels.h"
#include "jp/gui/look/Palette.h"
#include "support/plugin/RecordingEngine.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using vq::jp::LookAndFeel_Global;
using vq::jp::orvane3::NToggle;
using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::jp::orvane3::SettingsBox;
using vq::jp::orvane3::StretchableBox;
using vq::test::OnScreen;
using vq::test::pumpPending;
using vq::test::pumpUntil;
namespace Palette = vq::jp::Palette;

namespace juce {
/** Rectangles in failure messages as "x y w h". */
inline void PrintTo(const Rectangle<int>& area, std::ostream* os)
{
    *os << area.toString();
}
} // namespace juce

namespace {

/** The panel expanded at the editor's width, in a window of its own. */
struct Panel
{
    explicit Panel(OrvaneAudioProcessor& processor)
        : box(processor, processor, processor, processor, processor.getSavedOfflineRenderChoice())
    {
        box.headerButton.setToggleState(true, juce::dontSendNotification);
        box.setSize(800, 185);
        screen = std::make_unique<OnScreen>(box);
    }

    /** A click on option `option` of the row, through the window. */
    void click(NToggle& row, int option)
    {
        auto& button = *row.buttons[static_cast<size_t>(option)];
        screen->mouse->click(box.getLocalPoint(&button, button.getLocalBounds().getCentre()).toFloat());
    }

    SettingsBox box;
    std::unique_ptr<OnScreen> screen;
};

/** The row's buttons that are on, as a text of 0 and 1. */
juce::String lit(const NToggle& row)
{
    juce::String flags;
    for (const auto& button : row.buttons)
        flags << (button->getToggleState() ? "1" : "0");
    return flags;
}

/** The text of `count` flags with only `index` set. */
juce::String only(int index, int count)
{
    juce::String flags;
    for (int i = 0; i < count; ++i)
        flags << (i == index ? "1" : "0");
    return flags;
}

/** Whether the row is disabled and drawn so: everything grey and ignoring the mouse, else white and accent. */
::testing::AssertionResult showsDisabled(const NToggle& row, bool disabled, juce::Colour accent)
{
    if (row.headLabel.isEnabled() == disabled)
        return ::testing::AssertionFailure() << "heading enabled " << row.headLabel.isEnabled();
    const auto head = disabled ? Palette::labelGrey : juce::Colours::white;
    if (row.headLabel.findColour(juce::Label::textColourId) != head)
        return ::testing::AssertionFailure()
               << "heading colour " << row.headLabel.findColour(juce::Label::textColourId).toString();
    for (const auto& button : row.buttons)
    {
        if (button->isEnabled() == disabled)
            return ::testing::AssertionFailure() << "button enabled " << button->isEnabled();
        if (button->offText->getColour() != Palette::labelGrey)
            return ::testing::AssertionFailure() << "off text " << button->offText->getColour().toString();
        if (button->onText->getColour() != (disabled ? Palette::labelGrey : accent))
            return ::testing::AssertionFailure() << "on text " << button->onText->getColour().toString();
    }
    return ::testing::AssertionSuccess();
}

/** A box with nothing of its own, to see what the base draws. */
class PlainBox : public StretchableBox
{
public:
    PlainBox() : StretchableBox("TITLE") {}
    int getCollapsedHeight() override { return 25; }
    int getExpandedHeight() override { return 100; }
};

/** Counts the property changes anywhere in a tree. */
struct ChangeCounter : juce::ValueTree::Listener
{
    explicit ChangeCounter(juce::ValueTree watched) : tree(std::move(watched)) { tree.addListener(this); }
    ~ChangeCounter() override { tree.removeListener(this); }
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property) override
    {
        names << property.toString() << " ";
    }
    juce::ValueTree tree;
    juce::String names;
};

class SettingsPanel : public vq::test::EngineControlFixture
{
protected:
    juce::Colour accent() { return lookAndFeel.findColour(LookAndFeel_Global::accentColourId); }

};

} // namespace

TEST_F(SettingsPanel, TheRowsFillThreeColumnsWhenExpandedAndNothingWhenCollapsed)
{
    SettingsBox box(processor, processor, processor, processor, processor.getSavedOfflineRenderChoice());
    EXPECT_EQ(box.getCollapsedHeight(), 25);
    EXPECT_EQ(box.getExpandedHeight(), 175);
    EXPECT_FALSE(box.headerButton.getToggleState()) << "built collapsed";
    EXPECT_EQ(box.headerButton.getButtonText(), "SETTINGS");

    // Expanded at 800: the rows fill (120, 25, 620, 150); columns 232.5, 193.75 and 193.75 wide, rows 37.5 high,
    // each edge truncated to whole pixels.
    box.headerButton.setToggleState(true, juce::dontSendNotification);
    box.setSize(800, 185);
    const struct
    {
        juce::Component& row;
        juce::Rectangle<int> bounds;
    } expanded[] = {
        {box.headerButton, {340, 5, 120, 20}},
        {box.detectionRow, {120, 25, 232, 37}},
        {box.channelLinkRow, {120, 62, 232, 38}},
        {box.weightingRow, {120, 100, 232, 37}},
        {box.globalBandTrimRow, {120, 137, 232, 38}},
        {box.parallelModeToggle, {352, 25, 194, 37}},
        {box.crossoverFiltersToggle, {352, 62, 194, 38}},
        {box.offlineRenderToggle, {352, 100, 194, 37}},
        {box.bandCompensationToggle, {352, 137, 194, 38}},
        {box.filterSlopeToggle, {546, 25, 194, 37}},
        {box.channelModeToggle, {546, 62, 194, 38}},
        {box.lufsToggle, {546, 100, 194, 37}},
    };
    for (const auto& row : expanded)
        EXPECT_EQ(row.row.getBounds(), row.bounds) << row.row.getName();

    // Inside a numeric row (232 × 37): the value label 50 wide and centred, heading and sub-title sharing the
    // middle 70 % (25 pixels: 12 and 13), both right of the value.
    EXPECT_EQ(box.detectionRow.valueLabel.getBounds(), juce::Rectangle<int>(0, 8, 50, 20));
    EXPECT_EQ(box.detectionRow.headLabel.getBounds(), juce::Rectangle<int>(50, 6, 182, 12));
    EXPECT_EQ(box.detectionRow.subLabel.getBounds(), juce::Rectangle<int>(50, 18, 182, 13));
    EXPECT_EQ(box.channelLinkRow.headLabel.getBounds(), juce::Rectangle<int>(50, 6, 182, 13)) << "38 high: 26";
    // Inside an option row (194 × 38): the heading over the top half of the middle 70 %, the options in a line
    // below it from the left edge, each its text's width plus 10.
    const auto& quality = box.crossoverFiltersToggle;
    EXPECT_EQ(quality.headLabel.getBounds(), juce::Rectangle<int>(0, 6, 194, 13));
    int x = 0;
    for (const auto& button : quality.buttons)
    {
        const auto* text = button->offText;
        const auto width = static_cast<int>(std::ceil(text->getFont().getStringWidthFloat(text->getText()))) + 10;
        EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(x, 19, width, 13)) << text->getText();
        x += width;
    }

    // Collapsed: the title button alone; every row gets no height.
    box.headerButton.setToggleState(false, juce::dontSendNotification);
    box.setSize(800, 25);
    EXPECT_EQ(box.headerButton.getBounds(), juce::Rectangle<int>(340, 5, 120, 20));
    for (const auto& row : expanded)
        if (&row.row != &box.headerButton)
        {
            EXPECT_EQ(row.row.getHeight(), 0) << row.row.getName();
        }

    // Narrower than the margins: the rows get no width.
    box.headerButton.setToggleState(true, juce::dontSendNotification);
    box.setSize(100, 185);
    EXPECT_EQ(box.detectionRow.getWidth(), 0);
    EXPECT_EQ(box.headerButton.getBounds(), juce::Rectangle<int>(-10, 5, 120, 20));
}

TEST_F(SettingsPanel, ItGlidesIntoPlaceAboveTheFooterAndItsTitleButtonToggles)
{
    // The editor's numbers: 800 × 667, the footer from y = 646, the menu row and gap above y = 66.
    juce::Component editor;
    editor.setSize(800, 667);
    SettingsBox box(processor, processor, processor, processor, processor.getSavedOfflineRenderChoice());
    editor.addAndMakeVisible(box);
    auto& animator = juce::Desktop::getInstance().getAnimator();

    const struct
    {
        bool expanded;
        int maxHeight;
        juce::Rectangle<int> bounds;
    } places[] = {
        {false, 580, {0, 621, 800, 25}},
        {true, 580, {0, 461, 800, 185}},
        {true, 100, {0, 546, 800, 100}},
        {false, 580, {0, 621, 800, 25}},
    };
    for (const auto& place : places)
    {
        box.headerButton.setToggleState(place.expanded, juce::dontSendNotification);
        EXPECT_EQ(box.getPlacedHeight(), place.expanded ? 185 : 25);
        const auto before = box.getBounds();
        const auto start = juce::Time::getMillisecondCounter();
        box.glideAbove(646, 800, place.maxHeight);
        EXPECT_EQ(box.getBounds(), before) << "it glides, it does not jump";
        ASSERT_TRUE(pumpUntil([&] { return !animator.isAnimating(&box); }));
        // 200 ms, less at most one 20 ms tick of the animator that was running before the glide began.
        EXPECT_GE(juce::Time::getMillisecondCounter() - start, 180u) << "over 200 ms";
        EXPECT_EQ(box.getBounds(), place.bounds);
        EXPECT_EQ(box.getAlpha(), 1.0f);
    }

    // Finishing a glide puts the panel at its target at once.
    box.headerButton.setToggleState(true, juce::dontSendNotification);
    box.glideAbove(646, 800, 580);
    box.finishGlide();
    EXPECT_FALSE(animator.isAnimating(&box));
    EXPECT_EQ(box.getBounds(), juce::Rectangle<int>(0, 461, 800, 185));

    // A click on the title flips its state first, then tells the owner.
    OnScreen screen(editor);
    std::vector<bool> told;
    box.onHeaderClicked = [&] { told.push_back(box.headerButton.getToggleState()); };
    const auto title = editor.getLocalPoint(&box.headerButton, box.headerButton.getLocalBounds().getCentre());
    screen.mouse->click(title.toFloat());
    screen.mouse->click(title.toFloat());
    EXPECT_EQ(told, (std::vector<bool>{false, true}));

    // Drawing: the panel's dark background under a grey line along its top; the title's chevron points down,
    // left of the text, the pair centred; the base box alone is green.
    const auto image = box.createComponentSnapshot(box.getLocalBounds());
    EXPECT_EQ(image.getPixelAt(60, 1), Palette::labelGrey);
    EXPECT_EQ(image.getPixelAt(60, 2), Palette::boxBackground);
    EXPECT_EQ(image.getPixelAt(60, 100), Palette::boxBackground);

    const auto header = box.headerButton.createComponentSnapshot(box.headerButton.getLocalBounds());
    auto inkAt = [&](int column) {
        int sum = 0, count = 0;
        for (int y = 0; y < header.getHeight(); ++y)
            if (header.getPixelAt(column, y).getBrightness() > 0.5f)
            {
                sum += y;
                ++count;
            }
        return count > 0 ? static_cast<float>(sum) / static_cast<float>(count) : -1.0f;
    };
    int left = -1, right = -1;
    for (int column = 0; column < header.getWidth(); ++column)
        if (inkAt(column) >= 0.0f)
        {
            left = left < 0 ? column : left;
            right = column;
        }
    ASSERT_GE(left, 0) << "something drawn";
    EXPECT_NEAR(left, header.getWidth() - 1 - right, 3) << "chevron and text centred together";
    // The chevron's middle lies below its ends.
    float lowest = inkAt(left);
    for (int column = left; column < left + 12; ++column)
        lowest = std::max(lowest, inkAt(column));
    EXPECT_GT(lowest, inkAt(left) + 1.5f);

    PlainBox plain;
    plain.setSize(200, 25);
    EXPECT_EQ(plain.createComponentSnapshot(plain.getLocalBounds()).getPixelAt(5, 12), juce::Colours::green);
}

TEST_F(SettingsPanel, EveryRowReadsAndWritesItsOwnStorage)
{
    Panel panel(processor);
    auto& box = panel.box;
    auto& data = processor.dataProperties;
    pumpPending();

    // The numeric rows: their parameters, texts and formats.
    const struct
    {
        vq::jp::orvane3::ParamLabelWithHeadAndSub& row;
        int parameterIndex;
        const char* head;
        const char* sub;
        float value;
        const char* text;
    } numeric[] = {
        {box.detectionRow, ParamConfigs::detectionIndex, "DETECTION", "RMS - PEAK", 50.0f, "50 %"},
        {box.channelLinkRow, ParamConfigs::channelLinkIndex, "CHANNEL LINK", "MULTI MONO - STEREO", 25.0f, "25 %"},
        {box.weightingRow, ParamConfigs::weightingIndex, "WEIGHTING", "SINGLE BAND - ALL BAND", 75.0f, "75 %"},
        {box.globalBandTrimRow, ParamConfigs::globalBandTrimIndex, "GLOBAL BAND TRIM", "", -3.0f, "-3 dB"},
    };
    for (const auto& row : numeric)
    {
        SCOPED_TRACE(row.head);
        EXPECT_EQ(row.row.valueLabel.getParameter(), &parameter(row.parameterIndex));
        EXPECT_EQ(row.row.headLabel.getText(), row.head);
        EXPECT_EQ(row.row.subLabel.getText(), row.sub);
        EXPECT_EQ(row.row.headLabel.findColour(juce::Label::textColourId), juce::Colours::white);
        EXPECT_EQ(row.row.subLabel.findColour(juce::Label::textColourId), Palette::labelGrey);
        EXPECT_EQ(row.row.valueLabel.findColour(juce::Label::textColourId), juce::Colours::lightgrey);
        setFromHost(parameter(row.parameterIndex), row.value);
        EXPECT_TRUE(pumpUntil([&] { return row.row.valueLabel.getText() == row.text; }))
            << row.row.valueLabel.getText();
    }

    // The option rows: headings, options, radio groups 1 to 7, and where each choice is kept.
    enum Storage
    {
        parallelParameter,
        autoGainParameter,
        filterType,
        offlineRender,
        slopeType,
        topology,
        lufsType
    };
    const struct
    {
        NToggle& row;
        const char* heading;
        juce::StringArray options;
        Storage storage;
    } rows[] = {
        {box.parallelModeToggle, "PARALLEL MODE", {"OFF", "ON"}, parallelParameter},
        {box.crossoverFiltersToggle, "CROSSOVER FILTERS", {"LOW L", "ULTRA Q", "MASTER Q"}, filterType},
        {box.offlineRenderToggle, "OFFLINE RENDER MASTER Q", {"OFF", "ON"}, offlineRender},
        {box.bandCompensationToggle, "BAND COMPENSATION GAIN", {"OFF", "ON"}, autoGainParameter},
        {box.filterSlopeToggle, "FILTER SLOPE", {"STEEP", "GENTLE"}, slopeType},
        {box.channelModeToggle, "CHANNEL MODE", {"L - R", "C - S"}, topology},
        {box.lufsToggle, "LUFS", {"M", "S", "I"}, lufsType},
    };
    auto stored = [&](Storage storage) -> int {
        switch (storage)
        {
        case parallelParameter:
            return static_cast<int>(processor.getParameterValue(ParamConfigs::parallelModeIndex));
        case autoGainParameter:
            return static_cast<int>(processor.getParameterValue(ParamConfigs::autoGainIndex));
        case filterType:
            return data.filterType.get();
        case offlineRender:
            return data.offlineRenderMasterQ.get() ? 1 : 0;
        case slopeType:
            return data.slopeType.get() ? 1 : 0;
        case topology:
            return data.topology.get() ? 1 : 0;
        case lufsType:
            return data.lufsType.get();
        }
        return -1;
    };
    auto store = [&](Storage storage, int index) {
        switch (storage)
        {
        case parallelParameter:
            setFromHost(parameter(ParamConfigs::parallelModeIndex), static_cast<float>(index));
            break;
        case autoGainParameter:
            setFromHost(parameter(ParamConfigs::autoGainIndex), static_cast<float>(index));
            break;
        case filterType:
            data.filterType.set(index);
            break;
        case offlineRender:
            data.offlineRenderMasterQ.set(index != 0);
            break;
        case slopeType:
            data.slopeType.set(index != 0);
            break;
        case topology:
            data.topology.set(index != 0);
            break;
        case lufsType:
            data.lufsType.set(index);
            break;
        }
    };

    int groupId = 1;
    for (auto& row : rows)
    {
        SCOPED_TRACE(row.heading);
        EXPECT_EQ(row.row.headLabel.getText(), row.heading);
        ASSERT_EQ(static_cast<int>(row.row.buttons.size()), row.options.size());
        const auto count = row.options.size();
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(row.row.buttons[static_cast<size_t>(i)]->offText->getText(), row.options[i]);
            EXPECT_EQ(row.row.buttons[static_cast<size_t>(i)]->getRadioGroupId(), groupId);
        }
        ++groupId;
        EXPECT_EQ(lit(row.row), only(stored(row.storage), count)) << "shows the stored value";

        // Clicks, each onto another option and round to the first: stored at once, one undo step each for the
        // state ("Data") rows.
        const auto first = stored(row.storage);
        for (int step = 1; step <= count; ++step)
        {
            const auto option = (first + step) % count;
            processor.undoManager.beginNewTransaction();
            processor.undoManager.clearUndoHistory();
            panel.click(row.row, option);
            EXPECT_EQ(stored(row.storage), option) << "clicked " << row.options[option];
            if (row.storage != parallelParameter && row.storage != autoGainParameter)
            {
                EXPECT_TRUE(processor.undoManager.canUndo());
            }
            pumpPending();
            EXPECT_EQ(lit(row.row), only(option, count));
        }

        // The other way: a value stored elsewhere (undo, a preset, the footer, the host) shows in the row.
        for (int step = 1; step <= count; ++step)
        {
            const auto option = (stored(row.storage) + 1) % count;
            store(row.storage, option);
            EXPECT_TRUE(pumpUntil([&] { return lit(row.row) == only(option, count); })) << row.options[option];
            EXPECT_EQ(stored(row.storage), option);
        }
    }

    // Undo of a click gives the previous choice back, in the state and in the row.
    data.lufsType.set(0);
    pumpPending();
    processor.undoManager.beginNewTransaction();
    panel.click(box.lufsToggle, 2);
    EXPECT_EQ(data.lufsType.get(), 2);
    processor.undoManager.beginNewTransaction();
    processor.undoManager.undo();
    EXPECT_EQ(data.lufsType.get(), 0);
    EXPECT_TRUE(pumpUntil([&] { return lit(box.lufsToggle) == "100"; }));
}

TEST_F(SettingsPanel, TheOfflineRowLocksUnderMasterQualityAndGivesItsChoiceBack)
{
    auto& data = processor.dataProperties;
    data.filterType.set(1);
    data.offlineRenderMasterQ.set(true);
    {
        Panel panel(processor);
        auto& box = panel.box;
        pumpPending();
        ASSERT_EQ(lit(box.offlineRenderToggle), "01");

        enum Click
        {
            lowL,
            ultraQ,
            masterQ,
            offlineOff,
            offlineOn,
            logicHost
        };
        const struct
        {
            Click click;
            bool offline;
            bool locked;
            const char* why;
        } steps[] = {
            {masterQ, false, true, "master quality holds the row at OFF"},
            {offlineOn, false, true, "a locked row ignores clicks"},
            {ultraQ, true, false, "the end of the lock gives ON back"},
            {lowL, true, false, "a quality that follows no lock leaves the row"},
            {offlineOff, false, false, "the row takes clicks again"},
            {ultraQ, false, false, "no old choice comes back without a lock"},
            {masterQ, false, true, "locked with OFF chosen"},
            {lowL, false, false, "OFF given back"},
            {offlineOn, true, false, "ON chosen"},
            {ultraQ, true, false, "no lock, no change"},
            {logicHost, true, false, "in Logic"},
            {lowL, false, true, "low latency locks too"},
            {masterQ, false, true, "still locked"},
            {ultraQ, true, false, "the choice from before the first lock, not the forced OFF"},
        };
        for (const auto& step : steps)
        {
            SCOPED_TRACE(step.why);
            processor.undoManager.beginNewTransaction();
            switch (step.click)
            {
            case lowL:
            case ultraQ:
            case masterQ:
                panel.click(box.crossoverFiltersToggle, static_cast<int>(step.click));
                EXPECT_EQ(data.filterType.get(), static_cast<int>(step.click));
                break;
            case offlineOff:
            case offlineOn:
                panel.click(box.offlineRenderToggle, step.click == offlineOn ? 1 : 0);
                break;
            case logicHost:
                box.lowLatencyLocksOfflineRender = true;
                break;
            }
            EXPECT_EQ(data.offlineRenderMasterQ.get(), step.offline);
            EXPECT_TRUE(showsDisabled(box.offlineRenderToggle, step.locked, accent()));
            pumpPending();
            EXPECT_EQ(lit(box.offlineRenderToggle), only(step.offline ? 1 : 0, 2));
        }

        // Undo of the lock: the quality and the choice come back, and the row takes clicks again.
        box.lowLatencyLocksOfflineRender = false;
        processor.undoManager.beginNewTransaction();
        panel.click(box.crossoverFiltersToggle, 2);
        ASSERT_FALSE(data.offlineRenderMasterQ.get());
        processor.undoManager.beginNewTransaction();
        processor.undoManager.undo();
        EXPECT_EQ(data.filterType.get(), 1);
        EXPECT_TRUE(data.offlineRenderMasterQ.get());
        EXPECT_TRUE(pumpUntil(
            [&] { return lit(box.offlineRenderToggle) == "01" && lit(box.crossoverFiltersToggle) == "010"; }));
        EXPECT_TRUE(showsDisabled(box.offlineRenderToggle, false, accent()));

        // A quality chosen elsewhere (the footer) locks the row one turn of the message loop later.
        data.filterType.set(2);
        EXPECT_TRUE(
            pumpUntil([&] { return !data.offlineRenderMasterQ.get() && lit(box.crossoverFiltersToggle) == "001"; }));
        EXPECT_TRUE(showsDisabled(box.offlineRenderToggle, true, accent()));

        // The editor closes while the row is locked.
    }
    {
        // The next panel finds the row locked, and the processor still knows the choice from before the lock.
        Panel panel(processor);
        pumpPending();
        EXPECT_TRUE(showsDisabled(panel.box.offlineRenderToggle, true, accent()));
        panel.click(panel.box.crossoverFiltersToggle, 1);
        EXPECT_TRUE(data.offlineRenderMasterQ.get());
        EXPECT_TRUE(showsDisabled(panel.box.offlineRenderToggle, false, accent()));
    }
    {
        // Master quality stored without any lock (a preset loaded with no editor open): ending it leaves the
        // row as the state has it.
        OrvaneAudioProcessor other;
        other.dataProperties.filterType.set(2);
        other.dataProperties.offlineRenderMasterQ.set(false);
        Panel panel(other);
        pumpPending();
        EXPECT_TRUE(showsDisabled(panel.box.offlineRenderToggle, true, accent()));
        panel.click(panel.box.crossoverFiltersToggle, 0);
        EXPECT_FALSE(other.dataProperties.offlineRenderMasterQ.get());
        EXPECT_TRUE(showsDisabled(panel.box.offlineRenderToggle, false, accent()));
    }
}

TEST_F(SettingsPanel, ChannelModeNeedsStereoBusesAndParallelModeNoSoloedBand)
{
    auto setMainBuses = [&](const juce::AudioChannelSet& set) {
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference(0) = set;
        layout.outputBuses.getReference(0) = set;
        ASSERT_TRUE(processor.setBusesLayout(layout));
    };
    setMainBuses(juce::AudioChannelSet::mono());
    Panel panel(processor);
    auto& box = panel.box;
    auto& data = processor.dataProperties;
    pumpPending();

    EXPECT_TRUE(showsDisabled(box.channelModeToggle, true, accent())) << "mono";
    panel.click(box.channelModeToggle, 1);
    EXPECT_FALSE(data.topology.get()) << "a disabled row ignores clicks";

    setMainBuses(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(pumpUntil([&] { return box.channelModeToggle.headLabel.isEnabled(); }));
    EXPECT_TRUE(showsDisabled(box.channelModeToggle, false, accent()));
    panel.click(box.channelModeToggle, 1);
    EXPECT_TRUE(data.topology.get());

    setMainBuses(juce::AudioChannelSet::mono());
    EXPECT_TRUE(pumpUntil([&] { return !box.channelModeToggle.headLabel.isEnabled(); }));
    EXPECT_TRUE(showsDisabled(box.channelModeToggle, true, accent()));

    // Any soloed band disables PARALLEL MODE; clearing every solo enables it again.
    EXPECT_TRUE(showsDisabled(box.parallelModeToggle, false, accent()));
    const struct
    {
        vq::jp::orvane3::BandFlags solo;
        bool disabled;
    } solos[] = {{{false, false, true, false, false}, true},
                 {{false, false, false, false, false}, false},
                 {{true, false, false, false, true}, true},
                 {{false, false, false, false, false}, false}};
    for (const auto& solo : solos)
    {
        data.bandsSoloActive.set(solo.solo);
        EXPECT_TRUE(showsDisabled(box.parallelModeToggle, solo.disabled, accent()));
        if (solo.disabled)
        {
            const auto before = processor.getParameterValue(ParamConfigs::parallelModeIndex);
            panel.click(box.parallelModeToggle, before >= 0.5f ? 0 : 1);
            EXPECT_EQ(processor.getParameterValue(ParamConfigs::parallelModeIndex), before)
                << "a disabled row ignores clicks";
        }
    }
}

TEST_F(SettingsPanel, ChoosingAQualityOrAChannelModeRebuildsTheEngineAtOnce)
{
    prepare(512);
    Panel panel(processor);
    auto& box = panel.box;
    pumpPending();
    // The host hears the engine's latency with the engine block of 32 frames (at 48 kHz) the processor gathers the
    // host's frames into.
    constexpr int gathered = 32;
    ASSERT_EQ(processor.getLatencySamples(), 200 + gathered) << "ultra quality, left/right";

    // Checked straight after the click, before the message loop turns: the rebuild timer has had no tick.
    const struct
    {
        NToggle& row;
        int option;
        int quality;
        int topology;
    } choices[] = {
        {box.crossoverFiltersToggle, 2, 2, 0}, {box.crossoverFiltersToggle, 0, 0, 0}, {box.channelModeToggle, 1, 0, 1},
        {box.crossoverFiltersToggle, 1, 1, 1}, {box.channelModeToggle, 0, 1, 0},
    };
    for (const auto& choice : choices)
    {
        panel.click(choice.row, choice.option);
        const auto engine = engines.latest();
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->staticRecord.quality, choice.quality);
        EXPECT_EQ(engine->staticRecord.topology, choice.topology);
        EXPECT_EQ(processor.getLatencySamples(), 100 * (choice.quality + 1) + choice.topology + gathered);
        pumpPending();
    }
}

TEST_F(SettingsPanel, OpeningThePanelWritesNothingAddsNoUndoStepAndBuildsNoEngine)
{
    prepare(512);
    auto& data = processor.dataProperties;
    const struct
    {
        int filterType;
        bool offline;
        bool slope;
        bool topology;
        int lufs;
        bool solo;
    } states[] = {
        {1, true, true, false, 0, false},  {2, true, false, true, 2, true}, {2, false, true, false, 1, false},
        {0, true, false, false, 2, false}, {5, true, true, true, 7, false},
    };
    for (const auto& state : states)
    {
        SCOPED_TRACE(juce::String(state.filterType) + (state.offline ? " offline" : "") + " lufs " +
                     juce::String(state.lufs));
        data.filterType.set(state.filterType);
        data.offlineRenderMasterQ.set(state.offline);
        data.slopeType.set(state.slope);
        data.topology.set(state.topology);
        data.lufsType.set(state.lufs);
        data.bandsSoloActive.set({false, state.solo, false, false, false});
        // Whatever engine the state asks for is built before the panel opens.
        processor.rebuildEngineIfChanged();
        pumpPending();
        processor.undoManager.beginNewTransaction();
        processor.undoManager.clearUndoHistory();
        const auto before = processor.getLiveState().toXmlString();
        const auto builds = engines.requestsSoFar().size();
        ChangeCounter changes(processor.getLiveState());

        {
            Panel panel(processor);
            auto& box = panel.box;
            EXPECT_TRUE(pumpUntil([&] { return lit(box.lufsToggle) == only(state.lufs, 3); }));
            pumpPending();
            EXPECT_EQ(lit(box.crossoverFiltersToggle), only(state.filterType, 3));
            EXPECT_EQ(lit(box.offlineRenderToggle), only(state.offline ? 1 : 0, 2));
            EXPECT_EQ(lit(box.filterSlopeToggle), only(state.slope ? 1 : 0, 2));
            EXPECT_EQ(lit(box.channelModeToggle), only(state.topology ? 1 : 0, 2));
            EXPECT_TRUE(showsDisabled(box.offlineRenderToggle, state.filterType == 2, accent()));
            EXPECT_TRUE(showsDisabled(box.parallelModeToggle, state.solo, accent()));
        }
        pumpPending();

        EXPECT_EQ(changes.names, juce::String()) << "properties written";
        EXPECT_EQ(processor.getLiveState().toXmlString(), before);
        EXPECT_FALSE(processor.undoManager.canUndo());
        EXPECT_EQ(processor.undoManager.getNumActionsInCurrentTransaction(), 0);
        EXPECT_EQ(engines.requestsSoFar().size(), builds) << "engines built";
    }
}
