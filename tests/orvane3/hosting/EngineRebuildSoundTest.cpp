// What a rebuild sounds like, through the processor with real engines: every band compresses steady
// stereo noise, one static setting changes mid-stream, and from the change on every 50 ms window of the
// output must hold the level of an instance that had the new setting from the start (no dip while the new
// engine's filters fill, no burst from dynamics that start at rest). Where the latency changes (low-latency
// quality, channel mode) the host must have been told the new one; the old and new outputs are misaligned
// during the fade, which therefore runs at equal power, and as for every kind the 50 ms levels are compared.
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/Signals.h"
#include "support/plugin/HostPlayback.h"
#include "support/plugin/ParameterAccess.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using vq::jp::orvane3::OrvaneAudioProcessor;
using vq::jp::orvane3::ParamConfigs;

namespace {

constexpr double sampleRate = 48000.0;
constexpr int blockLength = 256;
/** The change comes after about 0.5 s, when the compressors hold their level; 0.8 s follow it (whole blocks). */
constexpr int changeAt = 94 * blockLength;
constexpr int totalLength = changeAt + 150 * blockLength;
/** 50 ms. */
constexpr int windowLength = 2400;
constexpr double toleranceDb = 1.0;

using Settings = std::function<void(OrvaneAudioProcessor&)>;

/** One kind of rebuild: the settings before and after the change (applied as the editor applies them). */
struct RebuildKind
{
    const char* name;
    Settings before;
    Settings after;
};

/**
 * Every band of every set compresses the test noise (the LF band of white noise lies near the default
 * threshold) at 10:1 with slow times: dynamics that started at rest would take seconds to catch up.
 */
void compressEveryBand(OrvaneAudioProcessor& processor)
{
    for (const auto* set : ParamConfigs::setPrefixes)
        for (const auto* band : ParamConfigs::bandWords)
        {
            const auto name = juce::String(set) + band;
            vq::test::setValueOf(processor, name + " Threshold", -55.0f);
            vq::test::setValueOf(processor, name + " Ratio", 10.0f);
            vq::test::setValueOf(processor, name + " Attack Max", 800.0f);
            vq::test::setValueOf(processor, name + " Attack Min", 800.0f);
            vq::test::setValueOf(processor, name + " Release Max", 2000.0f);
            vq::test::setValueOf(processor, name + " Release Min", 2000.0f);
        }
}

Settings bands(vq::jp::orvane3::BandFlags enabled)
{
    return [enabled](OrvaneAudioProcessor& p) { p.dataProperties.bandsEnabled.set(enabled); };
}

Settings crossovers(vq::jp::orvane3::CrossoverList list)
{
    return [list](OrvaneAudioProcessor& p) { p.dataProperties.crossovers.set(list); };
}

Settings slope(bool gentle)
{
    return [gentle](OrvaneAudioProcessor& p) { p.dataProperties.slopeType.set(gentle); };
}

Settings quality(int filterType)
{
    return [filterType](OrvaneAudioProcessor& p) { p.dataProperties.filterType.set(filterType); };
}

Settings centreSide(bool on)
{
    return [on](OrvaneAudioProcessor& p) { p.dataProperties.topology.set(on); };
}

const std::vector<RebuildKind>& rebuildKinds()
{
    static const std::vector<RebuildKind> kinds{
        {"band off", bands({true, true, true, true, true}), bands({true, true, true, false, true})},
        {"band on", bands({true, false, true, true, true}), bands({true, true, true, true, true})},
        {"crossover", crossovers({160, 800, 4000, 11000}), crossovers({160, 1300, 4000, 11000})},
        {"slope", slope(false), slope(true)},
        {"quality ultra to master", quality(1), quality(2)},
        {"quality ultra to low latency", quality(1), quality(0)},
        {"left/right to centre/side", centreSide(false), centreSide(true)},
        {"centre/side to left/right", centreSide(true), centreSide(false)},
    };
    return kinds;
}

/** Stereo white noise, about −17 dBFS RMS per channel, the channels independent. */
juce::AudioBuffer<float> testNoise()
{
    juce::AudioBuffer<float> noise(2, totalLength);
    for (int c = 0; c < 2; ++c)
    {
        const auto samples = vq::test::whiteNoise<float>(totalLength, 2601u + static_cast<std::uint32_t>(c), 0.25);
        std::copy(samples.begin(), samples.end(), noise.getWritePointer(c));
    }
    return noise;
}

std::unique_ptr<OrvaneAudioProcessor> makeInstance(const Settings& settings)
{
    auto processor = std::make_unique<OrvaneAudioProcessor>();
    compressEveryBand(*processor);
    settings(*processor);
    processor->setRateAndBufferSizeDetails(sampleRate, blockLength);
    processor->prepareToPlay(sampleRate, blockLength);
    return processor;
}

/** Runs `input` through `processor` in host blocks; `change` (if any) runs on this, the message thread, at `changeAt`.
 */
juce::AudioBuffer<float> render(OrvaneAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                const Settings& change = {})
{
    vq::test::HostScript<OrvaneAudioProcessor> script;
    if (change)
        script.events = {{changeAt, [&change](OrvaneAudioProcessor& p) {
                              change(p);
                              p.rebuildEngineIfChanged();
                          }}};
    return vq::test::playThrough(processor, input, {"fixed", blockLength}, script);
}

/** RMS level in dB of both channels over each 50 ms window from `from` on. */
std::vector<double> windowLevels(const juce::AudioBuffer<float>& signal, int from)
{
    std::vector<double> levels;
    for (int start = from; start + windowLength <= signal.getNumSamples(); start += windowLength)
    {
        double sum = 0.0;
        for (int c = 0; c < signal.getNumChannels(); ++c)
            for (int i = start; i < start + windowLength; ++i)
                sum += double(signal.getSample(c, i)) * signal.getSample(c, i);
        levels.push_back(10.0 * std::log10(sum / (2.0 * windowLength) + 1e-30));
    }
    return levels;
}

} // namespace

TEST(EngineRebuildSound, EveryWindowAfterTheChangeHoldsTheLevelOfAnInstanceBuiltWithTheNewSettings)
{
    vq::test::ScopedHome home;
    const auto noise = testNoise();
    for (const auto& kind : rebuildKinds())
    {
        SCOPED_TRACE(kind.name);
        auto changed = makeInstance(kind.before);
        const auto heard = render(*changed, noise, kind.after);
        EXPECT_EQ(changed->processorInfo->staticParameters, changed->gatherStaticParameters());
        auto reference = makeInstance(kind.after);
        const auto expected = render(*reference, noise);
        EXPECT_EQ(changed->getLatencySamples(), reference->getLatencySamples()) << "the host is told the new latency";

        const auto heardLevels = windowLevels(heard, changeAt);
        const auto expectedLevels = windowLevels(expected, changeAt);
        double largest = 0.0;
        std::string deviations;
        for (size_t w = 0; w < heardLevels.size(); ++w)
        {
            const double deviation = heardLevels[w] - expectedLevels[w];
            largest = std::max(largest, std::abs(deviation));
            deviations += juce::String(deviation, 2).toStdString() + " ";
        }
        std::printf("[ rebuild  ] %-30s largest deviation %5.2f dB (windows: %s)\n", kind.name, largest,
                    deviations.c_str());
        EXPECT_LE(largest, toleranceDb) << "50 ms windows after the change, dB from the new settings' level: "
                                        << deviations;
    }
}
