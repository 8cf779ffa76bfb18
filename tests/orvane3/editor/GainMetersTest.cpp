// The band gain-reduction meters and the peak/loudness read-outs under the level faders: the bar drawn from
// the 0 dB line for gain increase and reduction, the values and texts the read-outs take from the meter block
// (a stand-in engine gives exact values), their clicks (meter reset, difference mode), the real engine
// running on an audio thread while the read-outs follow it, and the editor's meter ticks, which repaint only
// the meters whose drawing moves.
#include "support/gui/EngineControlFixture.h"
#include "support/gui/Pixels.h"
#include "support/gui/RepaintRecorder.h"
#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/look/Palette.h"
#include "orvane3/editor/GainLabel.h"
#include "orvane3/editor/widgets/GainReduxMeter.h"
#include "orvane3/editor/OrvaneEditor.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"
#include "vq/ScopedNoDenormals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using vq::jp::LookAndFeel_Global;
using vq::jp::orvane3::GainLabel;
using vq::jp::orvane3::GainReduxMeter;
using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::jp::orvane3::OrvaneEditor;
using vq::test::OnScreen;

namespace {

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
const juce::Colour accent(0xff1ec200);

/** The rows of column x whose pixel is not the meter's background: the bar's first and last row. */
juce::Range<int> barRows(const juce::Image& image, int x)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (!vq::test::closeColours(image.getPixelAt(x, y), vq::jp::Palette::background, 2))
        {
            first = first < 0 ? y : first;
            last = y;
        }
    return first < 0 ? juce::Range<int>() : juce::Range<int>(first, last + 1);
}

class GainMeters : public vq::test::EngineControlFixture
{
};

} // namespace

TEST_F(GainMeters, TheBarRunsFromTheZeroDecibelLineAndShortBarsAreNotDrawn)
{
    const auto& volumeRange = parameter(2).getNormalisableRange();
    GainReduxMeter meter;
    meter.setSize(5, 225);
    meter.setColour(LookAndFeel_Global::accentColourId, accent);
    EXPECT_EQ(meter.value, 0.75f);

    // Gain factors as the band record gives them; the bar ends where the parameter puts their dB value.
    const struct
    {
        float smallest, largest;
        double dB;
    } rows[] = {{1.0f, 1.5f, 20.0 * std::log10(1.5)}, {0.5f, 1.0f, 20.0 * std::log10(0.5)}, {0.25f, 2.0f, -12.0412}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.dB);
        vq::orvane::v3::Meters::Band band{-20.0f, -20.0f, row.largest, row.smallest};
        meter.value = GainReduxMeter::positionFor(band, volumeRange);
        const auto expectedY = (1.0 - parameter(2).convertTo0to1(static_cast<float>(row.dB))) * 225.0;
        EXPECT_NEAR(meter.value, 1.0 - expectedY / 225.0, 1e-3) << "the parameter rounds to its step";

        const auto drawn = barRows(meter.createComponentSnapshot(meter.getLocalBounds()), 2);
        const auto top = juce::jmin(expectedY, 57.0), bottom = juce::jmax(expectedY, 57.0);
        EXPECT_NEAR(drawn.getStart(), top, 1.0) << (row.dB > 0 ? "above the line" : "below the line");
        EXPECT_NEAR(drawn.getEnd(), bottom, 1.0);
        EXPECT_EQ(row.dB > 0, drawn.getEnd() <= 58) << "increase upwards, reduction downwards";
    }

    // Bars of 1.4 pixels are left out, 1.6 drawn; both sides of the line.
    for (const auto length : {1.4f, -1.4f, 1.6f, -1.6f})
    {
        SCOPED_TRACE(length);
        meter.value = 1.0f - (57.0f + length) / 225.0f;
        const auto drawn = barRows(meter.createComponentSnapshot(meter.getLocalBounds()), 2);
        EXPECT_EQ(drawn.isEmpty(), std::abs(length) < 1.5f);
    }

    // Brighter as the value grows, from 0.4 at the bottom; the hue stays near the accent colour.
    for (const auto value : {0.1f, 0.5f, 0.9f})
    {
        meter.value = value;
        const auto image = meter.createComponentSnapshot(meter.getLocalBounds());
        const auto drawn = barRows(image, 2);
        ASSERT_FALSE(drawn.isEmpty());
        const auto colour = image.getPixelAt(2, drawn.getStart() + drawn.getLength() / 2);
        EXPECT_NEAR(colour.getBrightness(), 0.4f + 0.6f * value, 0.02f);
        EXPECT_NEAR(colour.getHue(), accent.getHue() + 0.02f * value, 0.02f);
    }

    // The at-rest record (no gain change) and silent records sit at 0 dB or at the bottom of the range.
    EXPECT_NEAR(GainReduxMeter::positionFor({minusInfinity, minusInfinity, 1.0f, 1.0f}, volumeRange),
                parameter(2).convertTo0to1(0.0f), 1e-6);
    EXPECT_EQ(GainReduxMeter::positionFor({0.0f, 0.0f, 0.0f, 0.0f}, volumeRange), 0.0f);
}

TEST_F(GainMeters, ReadOutsShowPeakAndTheChosenLoudnessOrTheOutputMinusTheInput)
{
    GainLabel input(processor, processor.dataProperties), output(processor, processor.dataProperties);
    output.isOutput = true;

    // Before any engine: nothing read, "-INF" everywhere.
    input.readMeters();
    EXPECT_EQ(input.peakLevels[0], minusInfinity);
    EXPECT_EQ(input.loudnessLevels[1], minusInfinity);

    prepare();
    auto& meters = engines.latest()->meterBlock;
    meters.loudness[0] = {-1.5f, -20.25f, -18.5f, -16.75f};
    meters.loudness[1] = {-2.5f, -21.0f, -19.0f, -17.0f};
    meters.loudness[2] = {-0.5f, -10.0f, -11.0f, -12.0f};
    meters.loudness[3] = {-0.75f, -10.5f, -11.5f, -12.5f};
    processOneBlock();

    const struct
    {
        int lufsType;
        bool difference;
        std::array<float, 2> inPeak, inLoudness, outPeak, outLoudness;
    } rows[] = {
        {0, false, {-1.5f, -2.5f}, {-20.25f, -21.0f}, {-0.5f, -0.75f}, {-10.0f, -10.5f}},
        {1, false, {-1.5f, -2.5f}, {-18.5f, -19.0f}, {-0.5f, -0.75f}, {-11.0f, -11.5f}},
        {2, false, {-1.5f, -2.5f}, {-16.75f, -17.0f}, {-0.5f, -0.75f}, {-12.0f, -12.5f}},
        {3, false, {-1.5f, -2.5f}, {-16.75f, -17.0f}, {-0.5f, -0.75f}, {-12.0f, -12.5f}}, // unknown type: kept
        {2, true, {-1.5f, -2.5f}, {-16.75f, -17.0f}, {1.0f, 1.75f}, {4.75f, 4.5f}},
        {0, true, {-1.5f, -2.5f}, {-20.25f, -21.0f}, {1.0f, 1.75f}, {10.25f, 10.5f}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.lufsType) + (row.difference ? " difference" : ""));
        processor.dataProperties.lufsType.set(row.lufsType);
        processor.dataProperties.outputMeterLabelsDiffMode.set(row.difference);
        input.readMeters();
        output.readMeters();
        EXPECT_EQ(input.peakLevels, row.inPeak) << "the input read-out never shows a difference";
        EXPECT_EQ(input.loudnessLevels, row.inLoudness);
        EXPECT_EQ(output.peakLevels, row.outPeak);
        EXPECT_EQ(output.loudnessLevels, row.outLoudness);
    }

    // Two silent channels: their difference is not a number and reads "-INF", like -100 dB and below.
    processor.dataProperties.outputMeterLabelsDiffMode.set(true);
    meters.loudness[0].peak = minusInfinity;
    meters.loudness[2].peak = minusInfinity;
    processOneBlock();
    output.readMeters();
    EXPECT_TRUE(std::isnan(output.peakLevels[0]));
    const struct
    {
        float value;
        const char* text;
    } texts[] = {{std::nanf(""), "-INF"}, {minusInfinity, "-INF"}, {-100.0f, "-INF"}, {-250.0f, "-INF"},
                 {-99.9f, "-99.9"},       {-12.34f, "-12.3"},      {0.0f, "0.0"},     {3.16f, "3.2"}};
    for (const auto& row : texts)
        EXPECT_EQ(GainLabel::valueText(row.value), row.text) << row.value;
}

TEST_F(GainMeters, AClickAsksTheAudioThreadForAMeterResetAndAModifiedClickOnTheOutputFlipsDifferenceMode)
{
    prepare();
    const auto& engine = *engines.latest();
    processOneBlock();
    processor.undoManager.clearUndoHistory();

    juce::Component window;
    window.setSize(240, 40);
    GainLabel input(processor, processor.dataProperties), output(processor, processor.dataProperties);
    output.isOutput = true;
    input.setBounds(4, 2, 108, 35);
    output.setBounds(124, 2, 108, 35);
    window.addAndMakeVisible(input);
    window.addAndMakeVisible(output);
    OnScreen screen(window);

    const auto shift = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    const auto alt = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    const struct
    {
        GainLabel* label;
        juce::ModifierKeys keys;
        bool resets;
    } rows[] = {{&input, {}, true},   {&input, vq::test::commandKey(), true},   {&input, shift, true},
                {&output, {}, true},  {&output, vq::test::commandKey(), false}, {&output, shift, false},
                {&output, alt, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.label == &output ? "output " : "input ") + juce::String(row.keys.getRawFlags()));
        const auto resetsBefore = engine.meterResets;
        const auto differenceBefore = processor.dataProperties.outputMeterLabelsDiffMode.get();
        screen.mouse->click(row.label->getBounds().getCentre().toFloat(), row.keys);
        EXPECT_EQ(processor.audioThreadData->resetMeters.load(), row.resets);
        EXPECT_EQ(processor.dataProperties.outputMeterLabelsDiffMode.get(), differenceBefore != !row.resets);

        // The audio thread answers the request before its next block, once.
        processOneBlock();
        processOneBlock();
        EXPECT_EQ(engine.meterResets, resetsBefore + (row.resets ? 1 : 0));
        EXPECT_FALSE(processor.audioThreadData->resetMeters.load());
    }
    EXPECT_FALSE(processor.undoManager.canUndo()) << "difference mode is no undo step";
}

TEST_F(GainMeters, TheOutputReadOutMarksDifferenceModeOnBothUnits)
{
    GainLabel output(processor, processor.dataProperties);
    output.isOutput = true;
    output.setSize(108, 35);
    output.peakLevels = {-3.0f, -4.0f};
    output.loudnessLevels = {-14.0f, minusInfinity};

    // The units are centred in the right 40 %: " D" widens their ink on both rows.
    const juce::Rectangle<int> peakUnit(64, 0, 43, 17), loudnessUnit(64, 17, 43, 17);
    auto inkWidths = [&] {
        const auto image = output.createComponentSnapshot(output.getLocalBounds());
        return std::make_pair(vq::test::inkBounds(image, peakUnit, 64).getWidth(),
                              vq::test::inkBounds(image, loudnessUnit, 64).getWidth());
    };
    const auto plain = inkWidths();
    processor.dataProperties.outputMeterLabelsDiffMode.set(true);
    const auto difference = inkWidths();
    EXPECT_GT(difference.first, plain.first + 5);
    EXPECT_GT(difference.second, plain.second + 5);

    // Values in the two value columns, the separators between them, in the accent blue.
    const auto image = output.createComponentSnapshot(output.getLocalBounds());
    for (const auto& area :
         {juce::Rectangle<int>(0, 0, 27, 17), juce::Rectangle<int>(37, 0, 27, 17), juce::Rectangle<int>(0, 17, 27, 17),
          juce::Rectangle<int>(37, 17, 27, 17), juce::Rectangle<int>(27, 0, 10, 17)})
        EXPECT_GT(vq::test::maxAlpha(image, area), 128) << area.toString();
    EXPECT_EQ(vq::test::maxAlpha(image, {0, 0, 108, 35}), 255);
}

TEST_F(GainMeters, WithTheEngineRunningTheReadOutsFollowTheSignalAndReadingNeverHoldsUpTheAudioThread)
{
    // The real engine, in its low-latency quality, on a thread of its own like a host's audio thread. The test
    // tells it how many blocks to have run, so the meters see known lengths of signal whatever the machine's speed.
    processor.dataProperties.filterType.set(0);
    processor.dataProperties.lufsType.set(2);
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    ASSERT_NE(processor.processorInfo, nullptr);
    constexpr int oneSecond = 48000 / 256;

    std::atomic<float> amplitude{0.5f};
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, target{0};
    std::atomic<std::size_t> allocations{0}, releases{0};
    std::thread audio([&] {
        const vq::ScopedNoDenormals noDenormals;
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        std::unique_ptr<vq::test::AllocationCounter> counter;
        double phase = 0.0;
        const double step = 2.0 * juce::MathConstants<double>::pi * 997.0 / 48000.0;
        while (!stop)
        {
            if (blocks.load() >= target.load())
            {
                std::this_thread::yield();
                continue;
            }
            const auto a = amplitude.load();
            for (int i = 0; i < 256; ++i, phase += step)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample(c, i, a * static_cast<float>(std::sin(phase)));
            processor.processBlock(buffer, midi);
            // Past its first blocks the audio thread may neither allocate nor free; the counter is set up outside.
            if (blocks.load() == 8)
                counter = std::make_unique<vq::test::AllocationCounter>();
            if (counter != nullptr)
            {
                allocations = counter->allocations();
                releases = counter->deallocations();
            }
            ++blocks;
        }
        counter.reset();
    });

    // The read-outs in an editor, whose ticks feed them while the audio runs.
    OrvaneEditor editor(processor);
    auto& input = editor.inputGainLabel;
    auto& output = editor.outputGainLabel;
    // While the audio thread runs, the message thread reads the meter block as fast as it can, besides the
    // editor's ticks; then it waits until the read-outs show the expected peak and integrated loudness.
    int reads = 0;
    auto runAndRead = [&](int seconds, float peak, float loudness) {
        target += seconds * oneSecond;
        return vq::test::pumpUntil(
            [&] {
                vq::orvane::v3::Meters meters{};
                for (int i = 0; i < 100; ++i, ++reads)
                    OrvaneAudioProcessor::readMeters(processor.processorInfo, meters);
                return blocks.load() == target.load() && std::abs(input.peakLevels[0] - peak) < 0.1f &&
                       std::abs(input.peakLevels[1] - peak) < 0.1f &&
                       std::abs(input.loudnessLevels[0] - loudness) < 0.3f &&
                       std::abs(input.loudnessLevels[1] - loudness) < 0.3f && std::isfinite(output.peakLevels[0]);
            },
            30000);
    };
    // A 997 Hz sine of amplitude a: mean square a²/2 per channel; K-weighting adds about +0.69 dB there, which
    // the -0.691 of the loudness definition cancels. Peak 20·log10(a), held for 4 s.
    const auto dB = [](double power) { return static_cast<float>(10.0 * std::log10(power)); };
    const double loud = 0.5 * 0.5 / 2.0, quiet = 0.125 * 0.125 / 2.0;

    EXPECT_TRUE(runAndRead(1, dB(0.25), dB(loud))) << input.peakLevels[0] << " " << input.loudnessLevels[0];
    amplitude = 0.125f;
    EXPECT_TRUE(runAndRead(1, dB(0.25), dB((loud + quiet) / 2.0)))
        << "the held peak stays, the integrated loudness takes in both seconds: " << input.peakLevels[0] << " "
        << input.loudnessLevels[0];

    // A meter reset, as a click on a read-out asks for it: the audio thread carries it out before its next
    // block, and the read-outs start again from the quiet signal alone.
    processor.audioThreadData->resetMeters = true;
    EXPECT_TRUE(runAndRead(1, dB(0.125 * 0.125), dB(quiet))) << input.peakLevels[0] << " " << input.loudnessLevels[0];
    EXPECT_FALSE(processor.audioThreadData->resetMeters.load());

    stop = true;
    audio.join();
    EXPECT_GE(reads, 100);
    EXPECT_EQ(allocations.load(), 0u);
    EXPECT_EQ(releases.load(), 0u);
}

TEST_F(GainMeters, TheEditorsTicksRepaintNothingAtRestAndOnlyTheMetersThatMoveByAVisibleStep)
{
    prepare();
    auto& block = engines.latest()->meterBlock; // at rest: silence, no gain change
    OrvaneEditor editor(processor);
    editor.setVisible(true);
    // The ticks are driven by hand: one block, then the editor's tick, which also feeds the two read-outs.
    editor.stopTimer();
    auto tick = [&] {
        processOneBlock();
        editor.timerCallback();
    };
    auto& recorder = vq::test::RepaintRecorder::installOn(editor);
    tick(); // puts the bypass button above the editor's controls, once

    recorder.areas.clear();
    for (int i = 0; i < 50; ++i)
        tick();
    EXPECT_TRUE(recorder.areas.empty()) << "at rest: " << recorder.describe();

    // Each change of the readings against the components it must repaint and those it may repaint (a value whose
    // text changes moves its meter by less than a pixel, or not); nothing else is repainted, and the ticks
    // after it, with the readings unchanged, repaint nothing. The band faders are 260 high, about 2 pixels
    // per dB around -20 dB; the input fader 322 high, about 6 pixels per dB around -6 dB.
    auto& lowFader = *editor.bandVolumeSliders[0];
    auto& lowMeter = *editor.gainReduxMeters[0];
    auto& input = editor.inputLevelSlider;
    const std::vector<const juce::Component*> none;
    const struct
    {
        const char* what;
        std::function<void()> change;
        std::vector<const juce::Component*> must, may;
    } rows[] = {
        {"LF RMS from silence to -20 dB", [&] { block.bands[0].rms = -20.0f; }, {&lowFader}, none},
        {"LF RMS 0.01 dB up: less than a pixel", [&] { block.bands[0].rms = -19.99f; }, none, none},
        {"LF RMS 1 dB up", [&] { block.bands[0].rms = -18.99f; }, {&lowFader}, none},
        {"LF peak marker appears", [&] { block.bands[0].peak = -12.0f; }, {&lowFader}, none},
        {"LF gain reduction of 6 dB", [&] { block.bands[0].smallest_gain = 0.5f; }, {&lowMeter}, none},
        {"LF gain reduction 0.001 dB deeper", [&] { block.bands[0].smallest_gain = 0.49994f; }, none, none},
        {"input peak from silence to -6 dB",
         [&] { block.loudness[0].peak = -6.0f; },
         {&input, &editor.inputGainLabel},
         none},
        {"input peak -6.04 dB: the same text, a tenth of a pixel", [&] { block.loudness[0].peak = -6.04f; }, none,
         none},
        {"input peak -6.1 dB: one digit", [&] { block.loudness[0].peak = -6.1f; }, {&editor.inputGainLabel}, {&input}},
        {"output loudness appears",
         [&] { block.loudness[3].momentary = -14.0f; },
         {&editor.outputLevelSlider, &editor.outputGainLabel},
         none},
        {"the centre set's LF, not shown", [&] { block.bands[1].rms = -3.0f; }, none, none},
        {"back to silence",
         [&] { block = vq::orvane::v3::Meters::at_rest(); },
         {&lowFader, &lowMeter, &input, &editor.inputGainLabel, &editor.outputLevelSlider, &editor.outputGainLabel},
         none},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        recorder.areas.clear();
        row.change();
        tick();
        // A component's repaint reaches the editor as its bounds, cut to the editor's.
        const auto areaOf = [&editor](const juce::Component* c) {
            return c->getBounds().getIntersection(editor.getLocalBounds());
        };
        for (const auto* component : row.must)
            EXPECT_NE(std::find(recorder.areas.begin(), recorder.areas.end(), areaOf(component)), recorder.areas.end())
                << areaOf(component).toString() << " not repainted: " << recorder.describe();
        for (const auto& area : recorder.areas)
        {
            const auto expected = [&](const std::vector<const juce::Component*>& list) {
                return std::any_of(list.begin(), list.end(), [&](auto* c) { return areaOf(c) == area; });
            };
            EXPECT_TRUE(expected(row.must) || expected(row.may)) << "repainted: " << area.toString();
        }
        recorder.areas.clear();
        for (int i = 0; i < 5; ++i)
            tick();
        EXPECT_TRUE(recorder.areas.empty()) << "after the change: " << recorder.describe();
    }
}

TEST_F(GainMeters, TheEditorTicksWhileTheAudioCanMoveTheMetersAndSleepsOnceItCannot)
{
    OrvaneEditor editor(processor);
    auto& fader = *editor.bandVolumeSliders[0];
    // No engine: nothing can move the meters, and the ticks stop.
    ASSERT_TRUE(vq::test::pumpUntil([&] { return !editor.isTimerRunning(); })) << "the ticks never stopped";

    // The host prepares the processor: the ticks start again and show each block the audio thread publishes. The
    // second time at a rate no engine is built for: the engine there is stays, and runs.
    prepare();
    auto& block = engines.latest()->meterBlock;
    for (const double rate : {48000.0, 22050.0})
    {
        SCOPED_TRACE(rate);
        for (const auto rms : {-30.0f, -20.0f, -10.0f})
        {
            block.bands[0].rms = rms;
            processOneBlock();
            ASSERT_TRUE(vq::test::pumpUntil([&] { return fader.levels[0] == rms; })) << rms << " never shown";
            EXPECT_TRUE(editor.isTimerRunning()) << "the ticks go on while the audio may run";
        }

        // Meters at rest (the same block, block after block): the ticks slow to a quarter of their pace, and the
        // first block that differs is shown and brings the full pace back; so does a change of the state.
        ASSERT_TRUE(vq::test::pumpUntil([&] {
            processOneBlock();
            return editor.getTimerInterval() == 200;
        })) << "the ticks never slowed";
        block.bands[0].rms = -15.0f;
        processOneBlock();
        ASSERT_TRUE(vq::test::pumpUntil([&] { return fader.levels[0] == -15.0f; })) << "-15 never shown";
        EXPECT_EQ(editor.getTimerInterval(), 50);
        ASSERT_TRUE(vq::test::pumpUntil([&] { return editor.getTimerInterval() == 200; }));
        processor.dataProperties.lufsType.set(processor.dataProperties.lufsType.get() == 0 ? 1 : 0);
        EXPECT_EQ(editor.getTimerInterval(), 50) << "a change of the state left the ticks slow";

        // The host releases the processor after a last block: the ticks show it and stop.
        block.bands[0].rms = -40.0f;
        processOneBlock();
        processor.releaseResources();
        ASSERT_TRUE(vq::test::pumpUntil([&] { return !editor.isTimerRunning(); })) << "the ticks never stopped";
        EXPECT_EQ(fader.levels[0], -40.0f) << "the last block was not shown";

        const auto engine = engines.latest();
        processor.setRateAndBufferSizeDetails(22050.0, 64);
        processor.prepareToPlay(22050.0, 64);
        ASSERT_EQ(engines.latest(), engine) << "an engine was built for 22050 Hz";
    }
}
