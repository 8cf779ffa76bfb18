// Steps of the per-block controls and of the host's bypass through the processor, with real engines in the
// plug-in's engine blocks (32 frames at 48 kHz) and a host calling in random lengths: each glides from the old
// gain to the new one over 10 ms (480 samples), never over the 0.7 ms of one engine block. The reference is the
// analytic line (for a threshold, the gain computer's curve along the threshold's line), starting where the
// engine block that holds the step's frame comes out (one engine block later, plus the engine's latency for a
// control on its input); the meters follow.
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/HostPlayback.h"
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"
#include "support/plugin/ScopedWrapperType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::jp::orvane3::ParamConfigs;

namespace {

constexpr double rate = 48000.0;
constexpr int engineBlock = 32;
/** 10 ms at 48 kHz. */
constexpr int glideLength = 480;
constexpr float level = 0.25f;
/** Inside an engine block, two seconds in: the compressed band's envelope has settled on the steady input. */
constexpr int stepAt = 96001;
constexpr int length = stepAt + 4000;
constexpr double tolerance = 1e-5;

using Change = std::function<void(OrvaneAudioProcessor&)>;

/** Every band of every set at `ratio` from `threshold`, at unity volume; gains, trim and the global rows at rest. */
void flat(OrvaneAudioProcessor& processor, float ratio = 1.0f, float threshold = 0.0f)
{
    const juce::SharedResourcePointer<ParamConfigs> configs;
    for (auto& set : configs->bands)
        for (auto& band : set)
        {
            vq::test::setValueOf(processor, band.volume.id, 0.0f);
            vq::test::setValueOf(processor, band.ratio.id, ratio);
            vq::test::setValueOf(processor, band.threshold.id, threshold);
        }
    for (const int index :
         {ParamConfigs::inputGainIndex, ParamConfigs::outputGainIndex, ParamConfigs::globalBandTrimIndex,
          ParamConfigs::detectionIndex, ParamConfigs::channelLinkIndex, ParamConfigs::weightingIndex,
          ParamConfigs::parallelModeIndex, ParamConfigs::autoGainIndex})
        vq::test::setValueOf(processor, configs->params[static_cast<size_t>(index)]->id, 0.0f);
}

Change global(int index, float value)
{
    return [=](OrvaneAudioProcessor& processor) {
        const juce::SharedResourcePointer<ParamConfigs> configs;
        vq::test::setValueOf(processor, configs->params[static_cast<size_t>(index)]->id, value);
    };
}

Change everyBand(ParamConfigs::BandRow row, float value)
{
    return [=](OrvaneAudioProcessor& processor) {
        const juce::SharedResourcePointer<ParamConfigs> configs;
        for (auto& set : configs->bands)
            for (auto& band : set)
                vq::test::setValueOf(processor, band.rows[row].id, value);
    };
}

/** Where the step acts: on the engine's input (heard after its latency), in its band stages, or on its output. */
enum class Acts
{
    onInput,
    inBands,
    onOutput
};

struct Step
{
    const char* name;
    Acts acts;
    Change before;
    /** Run at stepAt; none for the bypass, which the host switches from stepAt on. */
    Change step;
    bool bypass = false;
    /**
     * How far the gain has gone from the old value to the new one when the control has gone `progress` of the
     * way along its line: the control itself, unless the gain follows a curve of it.
     */
    std::function<double(double)> shape = [](double progress) { return progress; };
};

double linear(double db)
{
    return std::pow(10.0, db / 20.0);
}

/**
 * A threshold's glide heard on a steady input compressed all through at a ratio of 2: the compressed band's gain
 * is (envelope / θ)^(1/2 − 1), affine in √θ (the band's share and envelope cancel out), along θ's line from
 * `from` to `to` dB.
 */
std::function<double(double)> thresholdCurve(double from, double to)
{
    const double theta0 = linear(from), theta1 = linear(to);
    return [=](double progress) {
        const double theta = theta0 + (theta1 - theta0) * progress;
        return (std::sqrt(theta) - std::sqrt(theta0)) / (std::sqrt(theta1) - std::sqrt(theta0));
    };
}

} // namespace

TEST(ControlGlide, EveryKindOfStepAndTheBypassGlideOverTenMillisecondsAtEngineBlocksOf32)
{
    vq::test::ScopedHome home;
    const std::vector<Step> steps = {
        {"input gain", Acts::onInput, [](auto& p) { flat(p); }, global(ParamConfigs::inputGainIndex, -6.0f)},
        {"output gain", Acts::onOutput, [](auto& p) { flat(p); }, global(ParamConfigs::outputGainIndex, 4.0f)},
        {"band volume", Acts::inBands, [](auto& p) { flat(p); }, everyBand(ParamConfigs::volumeRow, -9.0f)},
        {"band trim", Acts::inBands, [](auto& p) { flat(p); }, global(ParamConfigs::globalBandTrimIndex, 3.0f)},
        {"threshold", Acts::inBands, [](auto& p) { flat(p, 2.0f, -20.0f); },
         everyBand(ParamConfigs::thresholdRow, -30.0f), false, thresholdCurve(-20.0, -30.0)},
        {"bypass",
         Acts::onOutput,
         [](auto& p) {
             flat(p);
             global(ParamConfigs::outputGainIndex, -6.0f)(p);
         },
         {},
         true},
    };
    juce::AudioBuffer<float> input(2, length);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(input.getWritePointer(c), level, length);

    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        const vq::test::ScopedWrapperType wrapper(juce::AudioProcessor::wrapperType_LV2);
        OrvaneAudioProcessor processor;
        processor.dataProperties.filterType.set(0);
        step.before(processor);
        processor.setRateAndBufferSizeDetails(rate, 512);
        processor.prepareToPlay(rate, 512);
        const int engineLatency = processor.getLatencySamples() - engineBlock;

        vq::test::HostScript<OrvaneAudioProcessor> script;
        if (step.bypass)
            script.bypassFrom = stepAt;
        else
            script.events = {{stepAt, step.step}};
        const auto output = vq::test::playThrough(processor, input, {"random", 0, 77, 512}, script);
        std::vector<double> gain(static_cast<size_t>(length));
        for (int t = 0; t < length; ++t)
            gain[static_cast<size_t>(t)] = static_cast<double>(output.getSample(0, t)) / level;

        // The engine block that holds the step comes out one engine block later; a control on the input is
        // heard after the engine's latency, one in the band stages after the band filters' share of it.
        const int blockOut = stepAt / engineBlock * engineBlock + engineBlock;
        const double g0 = gain[static_cast<size_t>(blockOut - 1)];
        const double g1 = gain.back();
        ASSERT_GT(std::abs(g1 - g0), 0.1) << "the step is not heard";
        // The first sample the step moves is 1/480 of the way along the control's line.
        int first = blockOut;
        while (first < length && std::abs(gain[static_cast<size_t>(first)] - g0) <= tolerance)
            ++first;
        switch (step.acts)
        {
        case Acts::onInput:
            EXPECT_EQ(first, blockOut + engineLatency + 1);
            break;
        case Acts::onOutput:
            EXPECT_EQ(first, blockOut + 1);
            break;
        case Acts::inBands:
            // A threshold's line runs one sample ahead of the other controls'.
            EXPECT_GE(first, blockOut);
            EXPECT_LE(first, blockOut + engineLatency + 1);
            break;
        }
        ASSERT_LT(first + glideLength, length);
        for (int t = stepAt - 4000; t < first; ++t)
            ASSERT_NEAR(gain[static_cast<size_t>(t)], g0, tolerance) << "moves early, at sample " << t;

        for (int t = first; t < length; ++t)
        {
            const double progress = std::min(1.0, static_cast<double>(t - first + 1) / glideLength);
            const double value = gain[static_cast<size_t>(t)];
            ASSERT_NEAR(value, g0 + (g1 - g0) * step.shape(progress), tolerance) << "sample " << t;
            ASSERT_GE((value - gain[static_cast<size_t>(t - 1)]) * (g1 > g0 ? 1.0 : -1.0), -tolerance)
                << "turns back at sample " << t;
        }
        // Not there before the glide's end, and there from then on: the fade lasts the glide's length.
        EXPECT_GT(std::abs(gain[static_cast<size_t>(first + glideLength - 3)] - g1), tolerance);
        EXPECT_NEAR(gain[static_cast<size_t>(first + glideLength - 1)], g1, tolerance);

        // The meters follow the engine blocks: the output's held peak at the new level, at rest while bypassed.
        vq::orvane::v3::Meters meters{};
        ASSERT_TRUE(OrvaneAudioProcessor::readMeters(processor.processorInfo, meters));
        if (step.bypass)
        {
            EXPECT_EQ(meters.loudness[2].peak, -std::numeric_limits<float>::infinity());
        }
        else if (step.acts == Acts::onOutput)
        {
            EXPECT_NEAR(meters.loudness[2].peak, 20.0 * std::log10(level * g1), 0.01) << "the output's peak";
        }
    }
}
