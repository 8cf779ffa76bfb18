// The editor's footer on the virtual display, clicked through a real window: where its four switches sit,
// what each click writes to the processor's state (band linking with its Alt-click, the quality stepping
// round, processing mode), how the switches follow undo, the buses and the solo flags, how they are greyed
// when they cannot apply, what the host hears of a click, and that a click on the quality or processing
// switch brings a new engine with its latency to the host.
#include "orvane3/editor/FooterBox.h"
#include "support/gui/ControlFixture.h"
#include "support/gui/GestureRecorder.h"
#include "support/gui/Pixels.h"
#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/look/Palette.h"
#include "support/plugin/RecordingEngine.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using vq::jp::LookAndFeel_Global;
using vq::jp::orvane3::BandFlags;
using vq::jp::orvane3::FooterBox;
using vq::test::GestureRecorder;
using vq::test::OnScreen;
using vq::test::pumpPending;
using vq::test::pumpUntil;

namespace Palette = vq::jp::Palette;

namespace {

/** The accent colour the product's editor sets on its look and feel. */
const juce::Colour productAccent{0xff1ec200};

/** Every property written to a tree, as "name=value", in order. */
struct WriteLog : private juce::ValueTree::Listener
{
    explicit WriteLog(juce::ValueTree& observed) : tree(observed) { tree.addListener(this); }
    ~WriteLog() override { tree.removeListener(this); }

    void valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& property) override
    {
        writes.add(property.toString() + "=" + changed.getProperty(property).toString());
    }

    juce::ValueTree& tree;
    juce::StringArray writes;
};

class Footer : public vq::test::ControlFixture
{
protected:
    Footer() { lookAndFeel.setColour(LookAndFeel_Global::accentColourId, productAccent); }

    /** The footer at the editor's base width, in a window of its own; its start-up messages delivered. */
    void show(int width = 800, int height = 21)
    {
        footer = std::make_unique<FooterBox>(processor, processor, processor, *processor.linkWatcher);
        footer->setSize(width, height);
        screen = std::make_unique<OnScreen>(*footer);
        pumpPending();
    }

    void click(juce::Component& target, juce::ModifierKeys keys = {})
    {
        screen->mouse->click(target.getBounds().getCentre().toFloat(), keys);
        pumpPending();
    }

    /** The colour of the most opaque pixel of a switch drawn on its own (its background is transparent). */
    static juce::Colour ink(juce::Component& target)
    {
        const auto image = target.createComponentSnapshot(target.getLocalBounds());
        juce::Colour found;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() > found.getAlpha())
                    found = image.getPixelAt(x, y);
        return found;
    }

    /**
     * Drawn in the grey of disabled controls. A disabled button also fades its image (JUCE draws it at
     * 40 % opacity), so the colour is compared without its alpha.
     */
    static bool isGreyedOut(juce::Component& target)
    {
        const auto colour = ink(target);
        return colour.getAlpha() < 0xff && vq::test::closeColours(colour.withAlpha(1.0f), Palette::labelGrey, 2);
    }

    vq::jp::orvane3::DataProperties& data() { return processor.dataProperties; }

    static juce::String flagsText(const BandFlags& flags)
    {
        juce::String text;
        for (auto flag : flags)
            text << (flag ? "1" : "0");
        return text;
    }

    static BandFlags flagsFrom(const char* text)
    {
        BandFlags flags{};
        for (size_t b = 0; b < flags.size(); ++b)
            flags[b] = text[b] == '1';
        return flags;
    }

    std::unique_ptr<FooterBox> footer;
    std::unique_ptr<OnScreen> screen;
};

} // namespace

TEST_F(Footer, FourSwitchesInQuartersOverTheBoxColourShowingTheStoredState)
{
    data().filterType.set(2);
    data().topology.set(true);
    show();

    EXPECT_EQ(footer->bandsLinkToggle.getBounds(), juce::Rectangle<int>(10, 0, 187, 21));
    EXPECT_EQ(footer->parallelToggle.getBounds(), juce::Rectangle<int>(187, 0, 177, 21));
    EXPECT_EQ(footer->topologyToggle.getBounds(), juce::Rectangle<int>(425, 0, 177, 21));
    EXPECT_EQ(footer->filterTypeToggle.getBounds(), juce::Rectangle<int>(602, 0, 187, 21));
    EXPECT_TRUE(footer->isOpaque());
    const auto image = footer->createComponentSnapshot(footer->getLocalBounds());
    EXPECT_EQ(image.getPixelAt(795, 10), Palette::boxBackground) << "right of the last switch";
    EXPECT_EQ(image.getPixelAt(3, 2), Palette::boxBackground) << "left of the first switch";

    // Twice the size: q = (1600 - 50) / 4 = 387.5, truncated after the arithmetic.
    footer->setSize(1600, 42);
    EXPECT_EQ(footer->bandsLinkToggle.getBounds(), juce::Rectangle<int>(10, 0, 387, 42));
    EXPECT_EQ(footer->parallelToggle.getBounds(), juce::Rectangle<int>(387, 0, 377, 42));
    EXPECT_EQ(footer->topologyToggle.getBounds(), juce::Rectangle<int>(825, 0, 377, 42));
    EXPECT_EQ(footer->filterTypeToggle.getBounds(), juce::Rectangle<int>(1202, 0, 387, 42));

    // The fresh state: all bands linked, parallel on; and what was stored before the footer came.
    EXPECT_TRUE(footer->bandsLinkToggle.getToggleState());
    EXPECT_TRUE(footer->parallelToggle.getToggleState());
    EXPECT_TRUE(footer->topologyToggle.getToggleState());
    EXPECT_EQ(footer->filterTypeToggle.getText(), "Master Quality Filters");
    EXPECT_EQ(data().filterType.get(), 2) << "the start-up notification writes the stored quality back";

    // The texts sit where their justification puts them: the link text at the left of its switch, the
    // quality text at the right edge of its own.
    const auto linkInk =
        vq::test::inkBounds(footer->bandsLinkToggle.createComponentSnapshot(footer->bandsLinkToggle.getLocalBounds()),
                            footer->bandsLinkToggle.getLocalBounds());
    EXPECT_LE(linkInk.getX(), 2);
    const auto qualityInk =
        vq::test::inkBounds(footer->filterTypeToggle.createComponentSnapshot(footer->filterTypeToggle.getLocalBounds()),
                            footer->filterTypeToggle.getLocalBounds());
    EXPECT_GE(qualityInk.getRight(), footer->filterTypeToggle.getWidth() - 3);
}

TEST_F(Footer, TheQualityStepsRoundOnEveryClickAndFollowsTheState)
{
    data().filterType.set(2);
    show();
    WriteLog log(processor.dataTree);

    const struct
    {
        int written;
        const char* shown;
    } steps[] = {{0, "Low Latency Filters"},
                 {1, "Ultra Quality Filters"},
                 {2, "Master Quality Filters"},
                 {0, "Low Latency Filters"}};
    for (const auto& step : steps)
    {
        click(footer->filterTypeToggle);
        EXPECT_EQ(data().filterType.get(), step.written);
        EXPECT_EQ(footer->filterTypeToggle.getText(), step.shown);
    }
    EXPECT_EQ(log.writes.joinIntoString(" "), "filter_type=0 filter_type=1 filter_type=2 filter_type=0");

    // Written elsewhere (the settings panel, undo): shown without writing; out of range: nothing shown.
    log.writes.clear();
    data().filterType.set(1);
    pumpPending();
    EXPECT_EQ(footer->filterTypeToggle.getText(), "Ultra Quality Filters");
    data().filterType.set(7);
    pumpPending();
    EXPECT_EQ(footer->filterTypeToggle.getSelectedId(), 0);
    EXPECT_EQ(log.writes.joinIntoString(" "), "filter_type=1 filter_type=7");
}

TEST_F(Footer, TheLinkSwitchShowsLinkingAndRelinksAllBandsWhenNothingWouldBeLinked)
{
    show();
    const auto alt = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    const struct
    {
        const char* name;
        bool onOff;
        const char* flags;
        juce::ModifierKeys keys;
        bool shownBefore, shownAfter, onOffAfter;
        const char* flagsAfter;
    } rows[] = {
        {"off, none linked: on and all linked", false, "00000", {}, false, true, true, "11111"},
        {"off, one linked: on with that one", false, "00100", {}, false, true, true, "00100"},
        {"on but none linked: shown off; a click links all", true, "00000", {}, false, true, true, "11111"},
        {"on, two linked: off, flags kept", true, "01010", {}, true, false, false, "01010"},
        {"Alt on an active switch: stays on, all linked", true, "01010", alt, true, true, true, "11111"},
        {"Alt on an inactive switch: nothing", false, "01010", alt, false, false, false, "01010"},
        {"Alt on a switch shown off for lack of flags: nothing", true, "00000", alt, false, false, true, "00000"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        data().bandsLinkedOnOff.set(row.onOff);
        data().bandsLinked.set(flagsFrom(row.flags));
        EXPECT_EQ(footer->bandsLinkToggle.getToggleState(), row.shownBefore);

        WriteLog log(processor.dataTree);
        click(footer->bandsLinkToggle, row.keys);
        EXPECT_EQ(footer->bandsLinkToggle.getToggleState(), row.shownAfter);
        EXPECT_EQ(data().bandsLinkedOnOff.get(), row.onOffAfter);
        EXPECT_EQ(flagsText(data().bandsLinked.get()), row.flagsAfter);
        if (row.keys.isAltDown())
        {
            EXPECT_FALSE(log.writes.joinIntoString(" ").contains("bands_linked_on_off"))
                << "an Alt-click never switches linking";
        }
    }
}

TEST_F(Footer, ProcessingFollowsClicksAndUndoWithoutWritingBack)
{
    show();
    processor.undoManager.beginNewTransaction();
    click(footer->topologyToggle);
    EXPECT_TRUE(data().topology.get());
    EXPECT_TRUE(footer->topologyToggle.getToggleState());

    processor.undoManager.beginNewTransaction();
    WriteLog log(processor.dataTree);
    ASSERT_TRUE(processor.undoManager.undo());
    pumpPending();
    EXPECT_FALSE(footer->topologyToggle.getToggleState()) << "the switch follows the undo";
    EXPECT_EQ(log.writes.joinIntoString(" "), "topology_=0") << "the undo's own change, nothing written back";
    EXPECT_TRUE(processor.undoManager.canRedo()) << "a write would have cleared the redo step";

    ASSERT_TRUE(processor.undoManager.redo());
    pumpPending();
    EXPECT_TRUE(footer->topologyToggle.getToggleState());
}

TEST_F(Footer, SwitchesThatCannotApplyAreGreyedAndDisabled)
{
    // Mono buses: the processing switch cannot apply.
    auto layout = processor.getBusesLayout();
    for (auto& bus : layout.inputBuses)
        bus = juce::AudioChannelSet::mono();
    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::mono();
    ASSERT_TRUE(processor.setBusesLayout(layout));
    show();

    EXPECT_FALSE(footer->topologyToggle.isEnabled());
    EXPECT_TRUE(isGreyedOut(footer->topologyToggle)) << ink(footer->topologyToggle).toString();
    click(footer->topologyToggle);
    EXPECT_FALSE(data().topology.get()) << "a disabled switch writes nothing";

    // The host goes stereo in and out: the switch comes back, off text in the accent blue.
    for (auto& bus : layout.inputBuses)
        bus = juce::AudioChannelSet::stereo();
    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::stereo();
    ASSERT_TRUE(processor.setBusesLayout(layout));
    ASSERT_TRUE(pumpUntil([this] { return footer->topologyToggle.isEnabled(); }));
    EXPECT_EQ(ink(footer->topologyToggle), Palette::accentBlue);
    click(footer->topologyToggle);
    EXPECT_TRUE(data().topology.get());
    EXPECT_EQ(ink(footer->topologyToggle), productAccent) << "on text in the accent colour";

    // Any soloed band: the parallel switch cannot apply; clearing the last solo restores it.
    auto& parallel = *processor.parameterState.getParameter("Parallel Mode");
    EXPECT_TRUE(footer->parallelToggle.isEnabled());
    EXPECT_EQ(ink(footer->parallelToggle), productAccent) << "on by default";
    for (const char* solo : {"00010", "10001"})
    {
        data().bandsSoloActive.set(flagsFrom(solo));
        EXPECT_FALSE(footer->parallelToggle.isEnabled()) << solo;
        EXPECT_TRUE(isGreyedOut(footer->parallelToggle)) << solo << ": " << ink(footer->parallelToggle).toString();
    }
    click(footer->parallelToggle);
    EXPECT_EQ(parallel.getValue(), 1.0f) << "a disabled switch does not reach the parameter";
    data().bandsSoloActive.set(flagsFrom("00000"));
    EXPECT_TRUE(footer->parallelToggle.isEnabled());
    EXPECT_EQ(ink(footer->parallelToggle), productAccent);

    // The quality texts blend from the toggle text colour to the accent colour.
    const struct
    {
        int quality;
        juce::Colour colour;
    } qualities[] = {
        {0, Palette::toggleText}, {1, Palette::toggleText.interpolatedWith(productAccent, 0.5f)}, {2, productAccent}};
    for (const auto& q : qualities)
    {
        data().filterType.set(q.quality);
        EXPECT_TRUE(vq::test::closeColours(ink(footer->filterTypeToggle), q.colour, 1))
            << q.quality << ": " << ink(footer->filterTypeToggle).toString() << " not " << q.colour.toString();
    }
    EXPECT_EQ(Palette::toggleText, juce::Colour(0xff5d798f));
}

TEST_F(Footer, OnlyTheParallelSwitchReachesTheHostAndEachClickIsOneGesture)
{
    show();
    auto& parallel = *processor.parameterState.getParameter("Parallel Mode");
    std::vector<std::unique_ptr<GestureRecorder>> recorders;
    for (auto* p : processor.getParameters())
        recorders.push_back(std::make_unique<GestureRecorder>(*p));
    const auto eventsOf = [&](juce::AudioProcessorParameter& p) -> std::string& {
        return recorders[static_cast<size_t>(p.getParameterIndex())]->events;
    };

    for (const float expected : {0.0f, 1.0f})
    {
        click(footer->parallelToggle);
        EXPECT_EQ(eventsOf(parallel), "BvE");
        EXPECT_EQ(parallel.getValue(), expected);
        EXPECT_EQ(footer->parallelToggle.getToggleState(), expected > 0.5f);
        eventsOf(parallel).clear();
    }

    // The host automates it: the switch follows.
    parallel.setValueNotifyingHost(0.0f);
    ASSERT_TRUE(pumpUntil([this] { return !footer->parallelToggle.getToggleState(); }));
    eventsOf(parallel).clear();

    // The other switches write the state, never a parameter.
    click(footer->bandsLinkToggle);
    click(footer->bandsLinkToggle, juce::ModifierKeys(juce::ModifierKeys::altModifier));
    click(footer->topologyToggle);
    click(footer->filterTypeToggle);
    for (auto& recorder : recorders)
        EXPECT_EQ(recorder->events, "");
}

TEST_F(Footer, QualityAndProcessingClicksBringANewEngineWhoseLatencyTheHostHears)
{
    vq::test::RecordingConstructor engines;
    processor.setEngineConstructor(engines.function());
    processor.setRateAndBufferSizeDetails(48000.0, 512);
    processor.prepareToPlay(48000.0, 512);
    // The recording engine's latency is 100 × (quality + 1) + topology; the host hears it with the engine block
    // of 32 frames (at 48 kHz) the processor gathers the host's frames into.
    constexpr int gathered = 32;
    ASSERT_EQ(processor.getLatencySamples(), 200 + gathered);
    show();

    click(footer->topologyToggle);
    EXPECT_EQ(processor.getLatencySamples(), 201 + gathered) << "processing changes rebuild at once";
    ASSERT_NE(engines.latest(), nullptr);
    EXPECT_EQ(engines.latest()->staticRecord.topology, 1);

    click(footer->filterTypeToggle);
    EXPECT_TRUE(pumpUntil([&] { return processor.getLatencySamples() == 301 + gathered; }))
        << "quality changes rebuild on the timer; latency " << processor.getLatencySamples();
    EXPECT_EQ(engines.latest()->staticRecord.quality, 2);

    click(footer->filterTypeToggle);
    EXPECT_TRUE(pumpUntil([&] { return processor.getLatencySamples() == 101 + gathered; }))
        << "latency " << processor.getLatencySamples();
    processor.releaseResources();
}
