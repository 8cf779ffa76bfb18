// The renderer driving the real engine end to end: command line in, files out.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioFiles.h"
#include "render/RenderOptions.h"
#include "render/Renderer.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/Constructor.h"

namespace {

using namespace orvane3::render;
using vq::test::AudioData;
using vq::test::read_audio;
using vq::test::write_audio;

class RenderEngineTest : public ::testing::Test
{
protected:
    int run(const std::vector<std::string>& arguments)
    {
        const int status = attempt(arguments);
        EXPECT_EQ(status, success) << log.str();
        return status;
    }

    /** Runs the renderer; its messages are left in `log`. */
    int attempt(const std::vector<std::string>& arguments)
    {
        RenderOptions options;
        std::string error;
        EXPECT_TRUE(parse_render_options(arguments, options, error)) << error;
        std::ostringstream out;
        log.str({});
        return render(options, vq::orvane::v3::Constructor{}, out, log);
    }

    std::ostringstream log;

    vq::test::ScratchFolder scratch{"render-engine"};
};

// One band at quality 0 is a unit-impulse filter without latency; a steady (DC)
// level settles at level × (level/threshold)^(1/ratio − 1) above the threshold
// and passes unchanged below it. Ratios below 1 expand.
TEST_F(RenderEngineTest, SteadyLevelsFollowTheStaticCurve)
{
    // The middle band of the layout alone.
    std::string oneBand(vq::orvane::v3::BandLayout::count, '0');
    oneBand[oneBand.size() / 2] = '1';
    const double thresholdDb = -20.0;
    const double threshold = std::pow(10.0, thresholdDb / 20.0);
    for (double level : {0.03, 0.2, 0.5})
    {
        AudioData input{48000, 1, std::vector<float>(24000, static_cast<float>(level))};
        write_audio(scratch.path("steady.wav"), input);
        for (const char* ratio : {"0.8", "1", "2", "4", "20"})
        {
            SCOPED_TRACE(std::string("ratio ") + ratio + ", level " + std::to_string(level));
            ASSERT_EQ(run({"--quality", "0", "--bands", oneBand, "--set", std::string("bands.*.*.ratio=") + ratio,
                           "--set", "bands.*.*.thresholdDb=-20", "--set", "bands.*.*.attackMinMs=1", "--set",
                           "bands.*.*.attackMaxMs=1", "--set", "bands.*.*.releaseMinMs=20", "--set",
                           "bands.*.*.releaseMaxMs=20", scratch.path("steady.wav"), scratch.path("out.wav")}),
                      success);
            const AudioData output = read_audio(scratch.path("out.wav"));
            ASSERT_EQ(output.interleaved.size(), input.interleaved.size());
            const double x = static_cast<float>(level);
            const double gain = x > threshold ? std::pow(x / threshold, 1.0 / std::stod(ratio) - 1.0) : 1.0;
            EXPECT_TRUE(vq::test::isNear(output.interleaved.back(), x * gain, 1e-7, 2e-5));
        }
    }
}

// Compressing stereo material at 44.1 and 48 kHz: host blocks of 512 and random
// lengths from 1 to 4096 give the same output to float rounding. (Band weighting
// is left at 0: a new engine ramps it in over its first block, whose length
// differs between the two runs.)
TEST_F(RenderEngineTest, OutputDoesNotDependOnHostBlockSizes)
{
    for (int rate : {44100, 48000})
    {
        SCOPED_TRACE(rate);
        AudioData input{rate, 2, vq::test::whiteNoise<float>(2 * 30000, 21, 0.7)};
        write_audio(scratch.path("noise.wav"), input);
        const std::vector<std::string> settings = {"--set", "bands.*.*.ratio=4", "--set", "bands.*.*.thresholdDb=-30",
                                                   "--set", "channelLink=0.5",   "--set", "detection=0.5",
                                                   "--set", "autoGain=1"};
        for (const char* quality : {"0", "1", "2"})
        {
            SCOPED_TRACE(std::string("quality ") + quality);
            std::vector<std::string> fixed = {"--quality", quality, "--block", "512"};
            fixed.insert(fixed.end(), settings.begin(), settings.end());
            std::vector<std::string> random = {"--quality", quality, "--block", "random:5"};
            random.insert(random.end(), settings.begin(), settings.end());
            fixed.insert(fixed.end(), {scratch.path("noise.wav"), scratch.path("fixed.wav")});
            random.insert(random.end(), {scratch.path("noise.wav"), scratch.path("random.wav")});
            run(fixed);
            run(random);
            // The float engines' transforms round differently for other piece lengths: measured
            // at most 4.5e-6 on this material (−104 dB); the double engine agrees exactly after
            // the conversion to float.
            EXPECT_TRUE(vq::test::allNear(read_audio(scratch.path("random.wav")).interleaved,
                                          read_audio(scratch.path("fixed.wav")).interleaved, 1e-5, 0.0));
        }
    }
}

// With neutral settings and --compensate the output is the input, as long as the
// input stays inside the band the anti-image filters pass (below 0.85 × Nyquist).
TEST_F(RenderEngineTest, CompensatedNeutralRenderReturnsTheInput)
{
    const int rate = 48000;
    std::vector<float> left = vq::test::sine<float>(20000, 97.0, rate, 0.3);
    const std::vector<float> upper = vq::test::sine<float>(20000, 15011.0, rate, 0.2, 0.4);
    const std::vector<float> right = vq::test::sine<float>(20000, 3001.0, rate, 0.5, 1.0);
    AudioData input{rate, 2, {}};
    for (std::size_t k = 0; k < left.size(); ++k)
    {
        input.interleaved.push_back(left[k] + upper[k]);
        input.interleaved.push_back(right[k]);
    }
    write_audio(scratch.path("tones.wav"), input);
    for (const char* quality : {"0", "1", "2"})
    {
        SCOPED_TRACE(std::string("quality ") + quality);
        run({"--quality", quality, "--compensate", scratch.path("tones.wav"), scratch.path("out.wav")});
        const AudioData output = read_audio(scratch.path("out.wav"));
        ASSERT_EQ(output.interleaved.size(), input.interleaved.size());
        // Skip the first and last 4096 frames, where the linear-phase filters see the tones start and stop.
        const std::vector<float> settledIn(input.interleaved.begin() + 8192, input.interleaved.end() - 8192);
        const std::vector<float> settledOut(output.interleaved.begin() + 8192, output.interleaved.end() - 8192);
        // Measured at most 9e-8 at quality 0 and 4.6e-6 with oversampling (the oversampling
        // low-pass may deviate from 1 by 1.3e-5 in the pass band).
        EXPECT_TRUE(vq::test::allNear(settledOut, settledIn, 1e-5, 0.0));
    }
}

// Hostile numbers never give NaN with exit 0: the largest finite samples render to a finite output
// at every quality, even with every setting at the end of its range that makes the signal grow;
// settings outside the plug-in's ranges are refused with exit 2 and no output.
TEST_F(RenderEngineTest, HugeSamplesRenderFiniteAndOutOfRangeSettingsAreRefused)
{
    const float largest = std::numeric_limits<float>::max();
    std::vector<float> samples = vq::test::whiteNoise<float>(2 * 12000, 31, 1.0);
    for (std::size_t i = 0; i < samples.size() / 2; ++i)
        samples[i] = samples[i] < 0.0f ? -largest : largest;
    write_audio(scratch.path("huge.wav"), AudioData{48000, 2, samples});
    const std::vector<std::string> loudest = {
        "--set", "inputGainDb=12",    "--set", "outputGainDb=12",     "--set", "bands.*.*.volumeDb=12",
        "--set", "bands.*.trimDb=50", "--set", "bands.*.*.ratio=0.8", "--set", "bands.*.*.thresholdDb=-60",
        "--set", "channelLink=1",     "--set", "weighting=1",         "--set", "parallel=1"};
    for (const char* quality : {"0", "1", "2"})
        for (const bool extreme : {false, true})
        {
            SCOPED_TRACE(std::string("quality ") + quality + (extreme ? ", loudest settings" : ", neutral"));
            std::vector<std::string> arguments = {"--quality", quality};
            if (extreme)
                arguments.insert(arguments.end(), loudest.begin(), loudest.end());
            arguments.insert(arguments.end(), {scratch.path("huge.wav"), scratch.path("out.wav")});
            ASSERT_EQ(run(arguments), success);
            const AudioData output = read_audio(scratch.path("out.wav"));
            ASSERT_EQ(output.interleaved.size(), samples.size());
            EXPECT_TRUE(std::all_of(output.interleaved.begin(), output.interleaved.end(),
                                    [](float x) { return std::isfinite(x); }));
        }

    std::filesystem::remove(scratch.path("out.wav"));
    for (const char* setting : {"inputGainDb=1000", "outputGainDb=13", "bands.*.*.ratio=0.01", "bands.LF.lr.ratio=25",
                                "bands.*.*.thresholdDb=-61", "bands.HF.side.attackMaxMs=801",
                                "bands.MF.lr.releaseMinMs=4", "bands.*.trimDb=-51", "weighting=1.5"})
    {
        SCOPED_TRACE(setting);
        EXPECT_EQ(attempt({"--set", setting, scratch.path("huge.wav"), scratch.path("out.wav")}), badInput);
        EXPECT_NE(log.str().find("outside the plug-in's range"), std::string::npos) << log.str();
        EXPECT_FALSE(std::filesystem::exists(scratch.path("out.wav")));
    }
}

} // namespace
