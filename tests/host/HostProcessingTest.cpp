// The built plug-in processing audio in JUCE's VST3 and LV2 hosting: an impulse through neutral settings
// at every quality comes out at exactly the latency the plug-in reports, as an impulse.
#include "LoadedPlugin.h"
#include "PluginState.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

using vq::test::Format;

namespace {

class ImpulseResponse : public ::testing::TestWithParam<std::tuple<Format, double, int>>
{
};

/** Every band's ratio 1 and parallel mode off: the plug-in should only delay. */
void neutral(juce::ValueTree& tree, int quality)
{
    tree.getChildWithName("Data").setProperty("filter_type", quality, nullptr);
    for (auto child : tree)
        if (child.getProperty("id").toString().endsWith(" Ratio"))
            child.setProperty("value", 1.0f, nullptr);
    vq::test::setParameterInTree(tree, "Parallel Mode", 0.0f);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(FormatsRatesQualities, ImpulseResponse,
                         ::testing::Combine(::testing::Values(Format::vst3, Format::lv2),
                                            ::testing::Values(44100.0, 96000.0), ::testing::Values(0, 1, 2)),
                         [](const auto& test) {
                             return std::string(vq::test::toString(std::get<0>(test.param))) + "_" +
                                    std::to_string(static_cast<int>(std::get<1>(test.param))) + "_q" +
                                    std::to_string(std::get<2>(test.param));
                         });

TEST_P(ImpulseResponse, PeakAtTheReportedLatency)
{
    const auto [format, rate, quality] = GetParam();
    constexpr int block = 512;
    auto instance = vq::test::loadPlugin(format, rate, block);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(vq::test::editPluginState(*instance, format, [q = quality](auto& tree) { neutral(tree, q); }));

    instance->prepareToPlay(rate, block);
    vq::test::pumpMessages(50);

    const int length = 24 * block;
    std::vector<float> output[2];
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        buffer.clear();
        if (start == 0)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, 0, 1.0f);
        instance->processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            output[c].insert(output[c].end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + block);
    }
    vq::test::pumpMessages(50);
    const int latency = instance->getLatencySamples();
    ASSERT_GT(latency, 0);
    ASSERT_LT(latency, length - block);

    // Low latency is minimum phase at the host rate: an exact impulse. The oversampled qualities band-limit
    // the impulse near the host's Nyquist frequency (their low-pass is -2.2 dB there): measured peak 0.9966
    // to 0.9968 and at most 0.0034 anywhere else.
    const float tolerance = quality == 0 ? 1e-6f : 5e-3f;
    for (int c = 0; c < 2; ++c)
    {
        const auto& y = output[c];
        const auto peak = std::max_element(y.begin(), y.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
        EXPECT_EQ(peak - y.begin(), latency) << "channel " << c;
        EXPECT_NEAR(*peak, 1.0f, tolerance) << "channel " << c;
        float rest = 0.0f;
        for (int i = 0; i < length; ++i)
            if (i != latency)
                rest = std::max(rest, std::abs(y[static_cast<size_t>(i)]));
        EXPECT_LT(rest, tolerance) << "channel " << c << ": not an impulse";
    }
    instance->releaseResources();
}
