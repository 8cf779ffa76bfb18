// The set-up glide: with a glide length, every per-block control moves to a new value along a
// straight line over that many host samples, whatever the lengths of the engine blocks, and then
// holds it exactly; without one (the default) it glides over the block that brings it, as always.
// Checked against the analytic line: the glide on its own (Glide), and on the engine's output for
// a step of each kind of control (input and output gain, band volume, trim, threshold, bypass).
#include "vq/orvane/Glide.h"
#include "EngineHarness.h"
#include "support/Tolerance.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using vq::orvane::Glide;
using vq::orvane::SampleRamp;
using vq::test::Dynamic;

template <typename T>
class GlideTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GlideTest, SampleTypes);

/** The values a glide gives position after position over blocks of `block` host samples. */
template <typename T>
std::vector<T> positions(Glide<T>& glide, T goal, std::uint64_t length, std::size_t block, std::uint32_t factor,
                         std::size_t total)
{
    std::vector<T> values;
    while (values.size() < total)
    {
        const SampleRamp<T> ramp = glide.next_block(goal, length, block, factor);
        for (std::size_t p = 0; p < block * factor; ++p)
            values.push_back(ramp.at(T(p)));
    }
    return values;
}

// From a value at rest to a new one: the straight line over length × factor positions, then the
// new value exactly; monotonic; whatever the blocks. A value that changes by a few units in the
// last place keeps it monotonic too.
TYPED_TEST(GlideTest, FollowsTheLineAndEndsExactlyAtTheTarget)
{
    using T = TypeParam;
    struct Case
    {
        T from;
        T to;
        std::uint64_t length;
        std::uint32_t factor;
    };
    const T eps = std::numeric_limits<T>::epsilon();
    // `x` moved by `ulps` units in the last place, up (ulps > 0) or down.
    const auto moved = [](T x, int ulps) {
        for (int k = 0; k < std::abs(ulps); ++k)
            x = std::nextafter(x, ulps > 0 ? std::numeric_limits<T>::infinity() : T(0));
        return x;
    };
    // Changes of some hundred units in the last place, where the rounding of a line carried from
    // block to block would pass the target or turn back without the glide's care.
    const T first = T(0x1.590717db0319fp+1), second = T(0x1.935f608882a6fp+1), third = T(0x1.1ced1580ab0f8p+0);
    const Case cases[] = {{T(1), T(0.5), 480, 1},
                          {T(0.25), T(2), 480, 4},
                          {T(0), T(1), 1, 1},
                          {T(1), T(0), 7, 2},
                          {T(0.7), T(0.7) * (1 + 3 * eps), 480, 1},
                          {T(-3), T(5), 441, 4},
                          {T(2), T(2) - 2 * eps, 100, 2},
                          {first, moved(first, -16), 1082, 1},
                          {second, moved(second, 355), 661, 4},
                          {third, moved(third, -125), 4419, 2}};
    for (const Case& c : cases)
        for (const std::size_t block : {std::size_t{1}, std::size_t{32}, std::size_t{512}})
        {
            SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << " over " << c.length << " × " << c.factor
                                              << ", blocks of " << block);
            Glide<T> glide;
            glide.settle(c.from);
            const std::size_t end = c.length * c.factor;
            const std::vector<T> values = positions(glide, c.to, c.length, block, c.factor, end + 3 * block + 5);
            const double span = double(c.to) - double(c.from);
            for (std::size_t p = 0; p < values.size(); ++p)
            {
                // Never turning back, never past the target.
                if (p > 0)
                {
                    ASSERT_TRUE(span > 0 ? values[p] >= values[p - 1] : values[p] <= values[p - 1]) << "position " << p;
                }
                ASSERT_TRUE(span > 0 ? values[p] <= c.to : values[p] >= c.to) << "position " << p;
                if (p >= end)
                {
                    ASSERT_EQ(values[p], c.to) << "position " << p;
                    continue;
                }
                // The line, to the rounding of a value carried from block to block.
                const double line = double(c.from) + span * double(p) / double(end);
                const double scale = std::max(std::fabs(double(c.from)), std::fabs(double(c.to)));
                const double blocks = double(p / (block * c.factor));
                ASSERT_TRUE(vq::test::isNear(double(values[p]), line, (8 + 2 * blocks) * eps * scale, 0.0))
                    << "position " << p;
            }
            // Not there before its time (a change of a few units in the last place may round onto it).
            if (end > 1 && std::fabs(double(c.to) - double(c.from)) > 1e3 * eps * std::fabs(double(c.to)))
            {
                EXPECT_NE(values[end - 1], c.to);
            }
        }
}

// A new value during a glide starts a new line from where the glide has got to, over the whole length.
TYPED_TEST(GlideTest, ANewValueMidwayStartsFromWhereTheGlideStands)
{
    using T = TypeParam;
    Glide<T> glide;
    glide.settle(T(0));
    const std::vector<T> first = positions(glide, T(1), 100, 30, 1, 60); // 60 of 100 samples towards 1
    const T reached = glide.value;
    EXPECT_TRUE(vq::test::isNear(double(reached), 0.6, 1e-6, 0.0));
    const std::vector<T> second = positions(glide, T(-1), 100, 30, 1, 120);
    EXPECT_EQ(second[0], reached);
    for (std::size_t p = 0; p < 100; ++p)
        EXPECT_TRUE(vq::test::isNear(double(second[p]), double(reached) + (-1.0 - double(reached)) * double(p) / 100.0,
                                     1e-6, 0.0))
            << p;
    EXPECT_EQ(second[100], T(-1));
}

/** Where a control acts: on the input (before the band split), in the band stages, or on the output. */
enum class Acts
{
    onInput,
    inBands,
    onOutput
};

/** What a step of one control does to the engine's gain for a steady input: from g0 to g1. */
struct Step
{
    const char* name;
    Acts acts;
    /** Settings before the step; the step's settings. */
    std::function<void(Dynamic&)> before;
    std::function<void(Dynamic&)> after;
};

/**
 * Output samples from the block that brings a step to the first output sample it changes: the
 * engine's latency for a control on its input, the oversampling low-pass's delay for one in the
 * band stages (which run before it), none for one on its output.
 */
template <typename T>
std::size_t onset(const vq::orvane::v3::Processor<T>& engine, Acts acts)
{
    switch (acts)
    {
    case Acts::onInput:
        return std::size_t(engine.latency());
    case Acts::inBands:
        return engine.parameters().oversamplingFilter.delay / engine.oversampling();
    case Acts::onOutput:
        break;
    }
    return 0;
}

double linear(double db)
{
    return std::pow(10.0, db / 20.0);
}

template <typename T>
class EngineGlideTest : public ::testing::Test
{
protected:
    /**
     * Quality 0 runs in float, quality 2 in double; at 192 kHz, where quality 2 does not oversample,
     * so that no anti-alias filter smooths the corners of a band stage's line.
     */
    static constexpr std::int32_t quality = std::is_same_v<T, float> ? 0 : 2;
    static constexpr std::int32_t rate = std::is_same_v<T, float> ? 48000 : 192000;
    /** 10 ms in samples. */
    static constexpr std::size_t glideSamples = std::size_t(rate) / 100;
};
TYPED_TEST_SUITE(EngineGlideTest, SampleTypes);

constexpr float glideMs = 10.0f;
constexpr float level = 0.25f; // a steady input of about −12 dBFS

/**
 * Runs a steady input through an engine set up for blocks of `block` (and a glide of glideMs when
 * `glide`), settles it at `before`, then applies `after` from the block at `stepAt` on. Returns the
 * gain of every output sample (output / input) from `stepAt` samples before that block on, and
 * the engine.
 */
template <typename T>
std::vector<double> gains(std::int32_t rate, std::int32_t quality, std::size_t block, bool glide, const Dynamic& before,
                          const Dynamic& after, std::size_t stepAt, std::size_t total,
                          std::shared_ptr<vq::orvane::v3::Processor<T>>* kept = nullptr, std::size_t settling = 12000)
{
    auto engine = std::make_shared<vq::orvane::v3::Processor<T>>();
    EXPECT_TRUE(engine->initialize(vq::test::engineRecord(rate, quality), std::uint32_t(block), glide ? glideMs : 0));
    vq::test::prime(*engine, before);
    const std::size_t settle = (std::size_t(engine->fill_length()) + settling + block - 1) / block * block;
    total += std::size_t(engine->latency());
    std::vector<float> left(block), right(block);
    std::vector<double> result;
    for (std::size_t done = 0; done < settle + stepAt + total; done += block)
    {
        std::fill(left.begin(), left.end(), level);
        std::fill(right.begin(), right.end(), level);
        float* io[2] = {left.data(), right.data()};
        engine->set_dynamic(done >= settle + stepAt ? after : before);
        engine->process(io, nullptr, std::uint32_t(block));
        for (std::size_t k = 0; k < block; ++k)
            if (done + k >= settle)
                result.push_back(double(left[k]) / double(level));
    }
    result.resize(stepAt + total);
    if (kept != nullptr)
        *kept = engine;
    return result;
}

// A step of each kind, at blocks of 1, 32 and 512 samples with a glide of 10 ms: the output's gain
// follows the analytic line from the old gain to the new one over 10 ms from the block that
// brings the step, never turning back, and stays at the new gain; the engine's ramps stand exactly
// at their targets afterwards.
TYPED_TEST(EngineGlideTest, EveryKindOfStepGlidesOverTheSetTime)
{
    using T = TypeParam;
    const auto all = [](Dynamic& d, auto set) {
        for (auto& band : d.bands)
            for (auto* channels : {&band.lr, &band.centre, &band.side})
                set(*channels, band);
    };
    const std::vector<Step> steps = {
        {"input gain", Acts::onInput, [](Dynamic&) {}, [](Dynamic& d) { d.inputGainDb = -6.0f; }},
        {"output gain", Acts::onOutput, [](Dynamic&) {}, [](Dynamic& d) { d.outputGainDb = 4.0f; }},
        {"band volume", Acts::inBands, [](Dynamic&) {},
         [&](Dynamic& d) { all(d, [](Dynamic::ChannelSet& s, Dynamic::Band&) { s.volumeDb = -9.0f; }); }},
        {"band trim", Acts::inBands, [](Dynamic&) {},
         [&](Dynamic& d) { all(d, [](Dynamic::ChannelSet&, Dynamic::Band& b) { b.trimDb = 3.0f; }); }},
        {"bypass", Acts::onOutput, [](Dynamic& d) { d.outputGainDb = -6.0f; },
         [](Dynamic& d) {
             d.outputGainDb = -6.0f;
             d.bypass = 1;
         }},
    };
    const Dynamic neutral = vq::test::neutralSettings();
    const std::size_t total = 2000;
    // The output is in float, and the band split rounds in float or double.
    const double tolerance = 1e-5;
    for (const Step& step : steps)
        for (const std::size_t block : {std::size_t{1}, std::size_t{32}, std::size_t{512}})
        {
            SCOPED_TRACE(std::string(step.name) + ", blocks of " + std::to_string(block));
            Dynamic before = neutral, after = neutral;
            step.before(before);
            step.after(after);
            std::shared_ptr<vq::orvane::v3::Processor<T>> engine;
            const std::size_t stepAt = 3 * block;
            std::vector<double> g =
                gains<T>(TestFixture::rate, TestFixture::quality, block, true, before, after, stepAt, total, &engine);
            const std::size_t first = stepAt + onset(*engine, step.acts);
            const double g0 = g[first - 1];
            const double g1 = g.back();
            ASSERT_GT(std::fabs(g1 - g0), 0.1);
            for (std::size_t t = 0; t < g.size(); ++t)
            {
                const double progress =
                    t < first ? 0.0 : std::min(1.0, double(t - first) / double(TestFixture::glideSamples));
                ASSERT_TRUE(vq::test::isNear(g[t], g0 + (g1 - g0) * progress, tolerance, tolerance)) << "sample " << t;
                if (t > 0)
                {
                    ASSERT_GE((g[t] - g[t - 1]) * (g1 > g0 ? 1.0 : -1.0), -tolerance) << "sample " << t;
                }
            }
            // The ramps stand at their targets, exactly.
            const auto& controls = engine->controls();
            EXPECT_EQ(controls.inputGain.prev, controls.inputGain.cur);
            EXPECT_EQ(controls.outputGain.prev, controls.outputGain.cur);
            for (const auto& band : engine->band_states())
                for (const auto& volume : band.volume_ramps())
                    EXPECT_EQ(volume.prev, volume.cur);
        }
}

// A threshold step with the steady signal compressed all through: the gain follows the gain
// computer's curve, (envelope / θ)^(1/ratio − 1), along the threshold's line from the old threshold
// to the new one (a step ahead, as the threshold always runs), over 10 ms. The steady signal
// lies in the lowest band but for a small share in the next one (the low-latency bands are minimum
// phase), whose level stays below every threshold.
TYPED_TEST(EngineGlideTest, AThresholdStepGlidesAlongTheGainCurve)
{
    using T = TypeParam;
    Dynamic before = vq::test::neutralSettings();
    vq::test::setAllBands(before, 2.0f, -20.0f);
    Dynamic after = before;
    vq::test::setAllBands(after, 2.0f, -30.0f);
    const double theta0 = linear(-20.0), theta1 = linear(-30.0);
    // The output is in float, and the band split rounds in float or double.
    const double tolerance = 1e-5;
    for (const std::size_t block : {std::size_t{1}, std::size_t{32}, std::size_t{512}})
    {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        const std::size_t stepAt = 3 * block;
        std::shared_ptr<vq::orvane::v3::Processor<T>> engine;
        const std::vector<double> g = gains<T>(TestFixture::rate, TestFixture::quality, block, true, before, after,
                                               stepAt, 2000, &engine, 2 * std::size_t(TestFixture::rate));
        const std::size_t first = stepAt + onset(*engine, Acts::inBands);
        // The lowest band's envelope has settled at its share of the level, far above both thresholds.
        const double envelope = double(engine->band_states()[0].detector_channels()[0].envelope);
        const double share = envelope / double(level);
        ASSERT_GT(share, 0.95);
        ASSERT_GT(envelope, 2 * theta0);
        for (std::size_t t = first; t < g.size(); ++t)
        {
            const double progress = std::min(1.0, double(t - first + 1) / double(TestFixture::glideSamples));
            const double theta = theta0 + (theta1 - theta0) * progress;
            const double expected = share * std::pow(envelope / theta, 0.5 - 1.0) + (1.0 - share);
            ASSERT_TRUE(vq::test::isNear(g[t], expected, tolerance, tolerance)) << "sample " << t;
            ASSERT_LE(g[t], g[t - 1] + tolerance) << "sample " << t;
        }
        for (const auto& band : engine->band_states())
            for (const auto& detector : band.detector_channels())
                EXPECT_EQ(detector.thresholdPrev, detector.thresholdCur);
    }
}

// Without a glide length the engine is as it was: a step glides over the block that brings it, k/n
// of the way at its sample k, and no further.
TYPED_TEST(EngineGlideTest, WithoutAGlideAStepGlidesOverItsBlock)
{
    using T = TypeParam;
    const Dynamic before = vq::test::neutralSettings();
    Dynamic after = before;
    after.inputGainDb = -6.0f;
    // The output is in float, and the band split rounds in float or double.
    const double tolerance = 1e-5;
    for (const std::size_t block : {std::size_t{1}, std::size_t{32}, std::size_t{512}})
    {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        const std::size_t stepAt = 3 * block;
        std::shared_ptr<vq::orvane::v3::Processor<T>> engine;
        const std::vector<double> g =
            gains<T>(TestFixture::rate, TestFixture::quality, block, false, before, after, stepAt, 2000, &engine);
        const std::size_t first = stepAt + onset(*engine, Acts::onInput);
        const double g1 = linear(-6.0);
        for (std::size_t t = 0; t < g.size(); ++t)
        {
            const double progress = t < first ? 0.0 : std::min(1.0, double(t - first) / double(block));
            ASSERT_TRUE(vq::test::isNear(g[t], 1.0 + (g1 - 1.0) * progress, tolerance, 0.0)) << "sample " << t;
        }
    }
}

} // namespace
