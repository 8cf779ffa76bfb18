/*
 * Exercises the analysis half (StftFrame) and the synthesis half (OverlapAdd) of a short-time
 * transform for float and double, with a hop of 64 and a sine window of 2·hop samples.
 * StftFrame::process turns each block of hop samples into a frame of the previous and the new
 * block, both windowed. OverlapAdd::process windows a frame and adds its first half to the tail
 * kept from the frame before. Both must be set up with a window of exactly 2·hop samples before
 * processing. A call with the wrong lengths returns false, writes nothing and keeps the state, and
 * reset clears the history and the tail.
 */
#include <cmath>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/orvane/OverlapAdd.h"
#include "vq/orvane/StftFrame.h"

namespace {

// Sample hop + i of this window equals cos(π(i + 0.5)/(2·hop)), so window[i]² + window[hop + i]² =
// 1 for every i. That is why windowing in both analysis and synthesis and then adding the
// overlapping halves gives back the input.
template <typename T>
std::shared_ptr<const std::vector<T>> sineWindow(std::size_t hop)
{
    auto window = std::make_shared<std::vector<T>>(2 * hop);
    for (std::size_t i = 0; i < 2 * hop; ++i)
        (*window)[i] = static_cast<T>(
            std::sin(3.14159265358979323846 * (static_cast<double>(i) + 0.5) / (2.0 * static_cast<double>(hop))));
    return window;
}

constexpr std::size_t hop = 64;

// Looser for float because the window and the products are rounded to single precision.
template <typename T>
constexpr double tolerance = std::is_same_v<T, float> ? 1e-6 : 1e-14;

template <typename T>
class StftTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StftTest, SampleTypes);

// Only a window of exactly 2·hop samples is accepted. One sample short, one sample long, hop
// samples and an empty window are all refused.
TYPED_TEST(StftTest, SetupRefusesAWindowOfTheWrongLength)
{
    using T = TypeParam;
    struct Case
    {
        std::size_t windowLength;
        bool accepted;
    };
    for (const Case c :
         {Case{2 * hop, true}, Case{2 * hop - 1, false}, Case{2 * hop + 1, false}, Case{hop, false}, Case{0, false}})
    {
        SCOPED_TRACE(c.windowLength);
        auto window = std::make_shared<const std::vector<T>>(c.windowLength, T(1));
        vq::orvane::StftFrame<T> analysis;
        vq::orvane::OverlapAdd<T> synthesis;
        EXPECT_EQ(analysis.setup(hop, window), c.accepted);
        EXPECT_EQ(synthesis.setup(hop, window), c.accepted);
        // A refused setup leaves hop() at 0, so the object reads as not set up.
        EXPECT_EQ(analysis.hop(), c.accepted ? hop : 0u);
        EXPECT_EQ(synthesis.hop(), c.accepted ? hop : 0u);
    }
    vq::orvane::StftFrame<T> analysis;
    EXPECT_FALSE(analysis.setup(hop, nullptr));
}

TYPED_TEST(StftTest, FramesAreThePreviousAndTheNewBlockWindowed)
{
    using T = TypeParam;
    const auto window = sineWindow<T>(hop);
    vq::orvane::StftFrame<T> analysis;
    ASSERT_TRUE(analysis.setup(hop, window));

    const auto signal = vq::test::whiteNoise<T>(4 * hop, 11);
    std::vector<T> frame(2 * hop);
    for (std::size_t block = 0; block < 4; ++block)
    {
        ASSERT_TRUE(analysis.process(frame.data(), frame.size(), signal.data() + block * hop, hop));
        std::vector<double> expected(2 * hop);
        for (std::size_t i = 0; i < 2 * hop; ++i)
        {
            // Sample i of the frame is signal sample (block − 1)·hop + i; before the first block, zero.
            const std::ptrdiff_t index =
                static_cast<std::ptrdiff_t>((block + 1) * hop + i) - static_cast<std::ptrdiff_t>(2 * hop);
            const double x = index < 0 ? 0.0 : static_cast<double>(signal[static_cast<std::size_t>(index)]);
            expected[i] = x * static_cast<double>((*window)[i]);
        }
        EXPECT_TRUE(vq::test::allNear(frame, expected, 0.0, tolerance<T>)) << "block " << block;
    }
}

// Analysis windows each frame and synthesis windows it again. Because the squared window halves
// sum to one, the overlap-add returns each sample exactly one hop after it went in.
TYPED_TEST(StftTest, UnchangedFramesComeBackAsTheInputOneHopLate)
{
    using T = TypeParam;
    const auto window = sineWindow<T>(hop);
    vq::orvane::StftFrame<T> analysis;
    vq::orvane::OverlapAdd<T> synthesis;
    ASSERT_TRUE(analysis.setup(hop, window));
    ASSERT_TRUE(synthesis.setup(hop, window));

    const std::size_t blocks = 6;
    const auto signal = vq::test::whiteNoise<T>(blocks * hop, 12);
    std::vector<T> frame(2 * hop), output(blocks * hop);
    for (std::size_t block = 0; block < blocks; ++block)
    {
        ASSERT_TRUE(analysis.process(frame.data(), frame.size(), signal.data() + block * hop, hop));
        ASSERT_TRUE(synthesis.process(output.data() + block * hop, hop, frame.data(), frame.size()));
    }
    std::vector<double> expected(blocks * hop, 0.0);
    // The first hop of output stays zero, because the tail is empty before the first frame.
    for (std::size_t i = hop; i < blocks * hop; ++i)
        expected[i] = static_cast<double>(signal[i - hop]);
    EXPECT_TRUE(vq::test::allNear(output, expected, tolerance<T>, tolerance<T>));
}

// The first call's output is overwritten by the second call. The second call's output must be the
// tail of the first frame, windowed by the window's second half, plus the head of the second
// frame, windowed by its first half.
TYPED_TEST(StftTest, OverlapAddAddsTheWindowedHalvesOfSuccessiveFrames)
{
    using T = TypeParam;
    const auto window = sineWindow<T>(hop);
    vq::orvane::OverlapAdd<T> synthesis;
    ASSERT_TRUE(synthesis.setup(hop, window));

    const auto first = vq::test::whiteNoise<T>(2 * hop, 13);
    const auto second = vq::test::whiteNoise<T>(2 * hop, 14);
    std::vector<T> output(hop);
    ASSERT_TRUE(synthesis.process(output.data(), hop, first.data(), first.size()));
    ASSERT_TRUE(synthesis.process(output.data(), hop, second.data(), second.size()));
    std::vector<double> expected(hop);
    for (std::size_t i = 0; i < hop; ++i)
        expected[i] = static_cast<double>(first[hop + i]) * static_cast<double>((*window)[hop + i]) +
                      static_cast<double>(second[i]) * static_cast<double>((*window)[i]);
    EXPECT_TRUE(vq::test::allNear(output, expected, tolerance<T>, tolerance<T>));
}

TYPED_TEST(StftTest, WrongLengthsWriteNothingAndKeepTheState)
{
    using T = TypeParam;
    const auto window = sineWindow<T>(hop);
    vq::orvane::StftFrame<T> analysis;
    vq::orvane::OverlapAdd<T> synthesis;
    ASSERT_TRUE(analysis.setup(hop, window));
    ASSERT_TRUE(synthesis.setup(hop, window));
    // The buffers are one element longer than any length tried below, so the hop + 1 and 2·hop + 1
    // cases stay inside memory. The sevens show whether anything was written.
    const std::vector<T> input(hop + 1, T(1));
    std::vector<T> frame(2 * hop + 1, T(7)), output(hop + 1, T(7));
    // This leaves ones as the analysis history. It also leaves a synthesis tail of window[hop +
    // i]², because the frame's second half is 1·window[hop + i] and synthesis windows it once
    // more.
    ASSERT_TRUE(analysis.process(frame.data(), 2 * hop, input.data(), hop));
    ASSERT_TRUE(synthesis.process(output.data(), hop, frame.data(), 2 * hop));

    struct Lengths
    {
        std::size_t frame;
        std::size_t block;
    };
    for (const Lengths bad :
         {Lengths{2 * hop, hop - 1}, Lengths{2 * hop, hop + 1}, Lengths{2 * hop - 1, hop}, Lengths{2 * hop + 1, hop}})
    {
        // A fresh buffer for each case, so a write made by one refused call cannot hide behind
        // another.
        std::vector<T> untouched(2 * hop + 1, T(7));
        EXPECT_FALSE(analysis.process(untouched.data(), bad.frame, input.data(), bad.block));
        EXPECT_FALSE(synthesis.process(untouched.data(), bad.block, frame.data(), bad.frame));
        EXPECT_TRUE(vq::test::allNear(untouched, std::vector<T>(2 * hop + 1, T(7)), 0.0, 0.0));
    }

    // The refused calls changed nothing: the next frame still starts with the block of ones.
    const std::vector<T> zeros(hop, T(0));
    ASSERT_TRUE(analysis.process(frame.data(), 2 * hop, zeros.data(), hop));
    for (std::size_t i = 0; i < hop; ++i)
        EXPECT_EQ(frame[i], (*window)[i]) << i;
    // And the pending tail is still the second half of the first frame.
    ASSERT_TRUE(synthesis.process(output.data(), hop, std::vector<T>(2 * hop, T(0)).data(), 2 * hop));
    // The zero frame adds nothing, so the output is exactly the stored tail of window[hop + i]².
    for (std::size_t i = 0; i < hop; ++i)
        EXPECT_EQ(output[i], (*window)[hop + i] * (*window)[hop + i]) << i;
}

// After reset, a block of zeros must give an all-zero frame and an all-zero output. Any sample of
// the earlier noise left in the history or in the tail would show up here.
TYPED_TEST(StftTest, ResetForgetsHistoryAndPendingTail)
{
    using T = TypeParam;
    const auto window = sineWindow<T>(hop);
    vq::orvane::StftFrame<T> analysis;
    vq::orvane::OverlapAdd<T> synthesis;
    ASSERT_TRUE(analysis.setup(hop, window));
    ASSERT_TRUE(synthesis.setup(hop, window));
    const auto signal = vq::test::whiteNoise<T>(hop, 15);
    std::vector<T> frame(2 * hop), output(hop);
    ASSERT_TRUE(analysis.process(frame.data(), frame.size(), signal.data(), hop));
    ASSERT_TRUE(synthesis.process(output.data(), hop, frame.data(), frame.size()));

    analysis.reset();
    synthesis.reset();
    const std::vector<T> zeros(hop, T(0));
    ASSERT_TRUE(analysis.process(frame.data(), frame.size(), zeros.data(), hop));
    ASSERT_TRUE(synthesis.process(output.data(), hop, frame.data(), frame.size()));
    EXPECT_TRUE(vq::test::allNear(frame, std::vector<T>(2 * hop, T(0)), 0.0, 0.0));
    EXPECT_TRUE(vq::test::allNear(output, zeros, 0.0, 0.0));
}

} // namespace
