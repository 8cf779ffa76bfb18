// The filter-bank convolver (shared input transforms, partitions planned for the call length)
// against the single-filter uniformly partitioned FFTConvolver run once per filter, and against a
// direct convolution in long double.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/Convolution.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/fftconvolver/FFTConvolver.h"
#include "vq/fftconvolver/FilterBankConvolver.h"
#include "vq/fftconvolver/FilterBankSpectra.h"
#include "vq/fftconvolver/PartitionPlan.h"

namespace {

using vq::fftconvolver::FilterBankConvolver;
using vq::fftconvolver::FilterBankSpectra;
using vq::fftconvolver::PartitionPlan;
using vq::test::allNear;

/** A bank of filters of random taps, and its spectra for a plan. */
template <typename T>
struct Bank
{
    Bank(std::size_t filterCount, std::size_t length, std::uint32_t seed, const PartitionPlan& plan)
    {
        for (std::size_t f = 0; f < filterCount; ++f)
            taps.push_back(vq::test::whiteNoise<T>(length, seed + static_cast<std::uint32_t>(f)));
        std::vector<const T*> pointers;
        for (const auto& filter : taps)
            pointers.push_back(filter.data());
        spectra = std::make_shared<FilterBankSpectra<T>>();
        spectra->initialize(pointers.data(), filterCount, length, plan);
    }

    std::unique_ptr<FilterBankConvolver<T>> convolver() const
    {
        auto made = std::make_unique<FilterBankConvolver<T>>();
        made->initialize(spectra);
        return made;
    }

    std::vector<std::vector<T>> taps;
    std::shared_ptr<FilterBankSpectra<T>> spectra;
};

/** Feeds input in calls of the given lengths (one call when empty); one output per filter. */
template <typename T>
std::vector<std::vector<T>> run(FilterBankConvolver<T>& convolver, const std::vector<T>& input,
                                const std::vector<std::size_t>& calls = {})
{
    std::vector<std::vector<T>> outputs(convolver.filter_count(), std::vector<T>(input.size(), T(-99)));
    const std::vector<std::size_t> pieces = calls.empty() ? std::vector<std::size_t>{input.size()} : calls;
    std::size_t done = 0;
    std::vector<T*> targets(outputs.size());
    for (const std::size_t count : pieces)
    {
        for (std::size_t f = 0; f < outputs.size(); ++f)
            targets[f] = outputs[f].data() + done;
        EXPECT_TRUE(convolver.process(input.data() + done, targets.data(), count));
        done += count;
    }
    EXPECT_EQ(done, input.size());
    return outputs;
}

/** The old path: one uniformly partitioned FFTConvolver per filter, in calls of the given lengths. */
template <typename T>
std::vector<T> singleFilter(const std::vector<T>& taps, const std::vector<T>& input,
                            const std::vector<std::size_t>& calls)
{
    vq::fftconvolver::FFTConvolver<T> convolver;
    convolver.initialize(taps.data(), taps.size());
    std::vector<T> output(input.size());
    std::size_t done = 0;
    for (const std::size_t count : calls)
    {
        EXPECT_TRUE(convolver.process(input.data() + done, output.data() + done, count));
        done += count;
    }
    return output;
}

template <typename T>
class FilterBankConvolverTest : public ::testing::Test
{
protected:
    // |error| bound as a multiple of eps(T)·‖h‖₂·max|x| (inputs stay within ±1), as for the
    // FFTConvolver; between the two paths the rounding of both counts. A misplaced or lost
    // partition errs by the order of ‖h‖₂.
    static vq::test::Tolerance tolerance(const std::vector<T>& taps)
    {
        return vq::test::convolutionTolerance(taps, 40.0, 32.0);
    }
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FilterBankConvolverTest, SampleTypes);

// Every plan the engine can get (filter lengths of its banks, calls from one sample to past the
// longest partition), with five filters and with one, over random splits around the planned
// call length: each output equals the FFTConvolver's for its filter to rounding.
TYPED_TEST(FilterBankConvolverTest, EqualsOneFFTConvolverPerFilterOnRandomSplits)
{
    using T = TypeParam;
    struct Case
    {
        std::size_t length;
        std::size_t callLength;
        std::size_t filters;
    };
    const Case cases[] = {{4096, 64, 5},    {4096, 512, 5},   {8192, 128, 5},  {8192, 1024, 5}, {16384, 256, 5},
                          {16384, 2048, 5}, {16384, 8192, 4}, {8192, 4096, 3}, {4096, 1, 2},    {5000, 32, 5},
                          {1025, 100, 1},   {1, 64, 2},       {100, 512, 3},   {32768, 256, 2}};
    for (const Case& test : cases)
    {
        const PartitionPlan plan =
            vq::fftconvolver::plan_partitions(test.length, test.callLength, test.filters, sizeof(T) == 8);
        std::string layout;
        for (const auto& stage : plan.stages)
            layout += " " + std::to_string(stage.count) + "×" + std::to_string(stage.size);
        SCOPED_TRACE("taps " + std::to_string(test.length) + ", calls " + std::to_string(test.callLength) + ", plan" +
                     layout);
        const Bank<T> bank(test.filters, test.length, 100 + static_cast<std::uint32_t>(test.length), plan);
        auto input = vq::test::whiteNoise<T>(test.length + 3 * plan.largest() + 3000, 7);
        input.resize(input.size() + test.length + 500, T(0)); // the responses die out too

        // Calls around the planned length: some longer, some much shorter, each crossing partitions.
        const auto calls = vq::test::randomSplits(input.size(), 8, 1, 2 * test.callLength);
        const auto outputs = run(*bank.convolver(), input, calls);
        for (std::size_t f = 0; f < test.filters; ++f)
            EXPECT_TRUE(allNear(outputs[f], singleFilter(bank.taps[f], input, calls), this->tolerance(bank.taps[f])))
                << "filter " << f;
    }
}

// Independent of both convolvers: a direct convolution in long double.
TYPED_TEST(FilterBankConvolverTest, MatchesDirectConvolution)
{
    using T = TypeParam;
    for (const std::size_t callLength : {std::size_t{64}, std::size_t{1000}})
    {
        SCOPED_TRACE("calls " + std::to_string(callLength));
        const std::size_t length = 3000;
        const PartitionPlan plan = vq::fftconvolver::plan_partitions(length, callLength, 3, sizeof(T) == 8);
        const Bank<T> bank(3, length, 40, plan);
        const auto input = vq::test::whiteNoise<T>(9000, 41);
        const auto outputs = run(*bank.convolver(), input, vq::test::randomSplits(input.size(), 42, 1, 2 * callLength));
        for (std::size_t f = 0; f < 3; ++f)
            EXPECT_TRUE(allNear(outputs[f], vq::test::directConvolution(bank.taps[f], input),
                                this->tolerance(bank.taps[f]).scaled(0.5)))
                << "filter " << f;
    }
}

TYPED_TEST(FilterBankConvolverTest, OutputDoesNotDependOnHowTheInputIsCut)
{
    using T = TypeParam;
    const std::size_t length = 8192;
    const PartitionPlan plan = vq::fftconvolver::plan_partitions(length, 128, 5, sizeof(T) == 8);
    ASSERT_GT(plan.stages.size(), 1u);
    const Bank<T> bank(5, length, 11, plan);
    const auto input = vq::test::whiteNoise<T>(20000, 12);
    const auto whole = run(*bank.convolver(), input);

    const std::vector<std::vector<std::size_t>> cuts = {
        {1, 7, 1024, 1000, 2968, 15000},
        vq::test::randomSplits(input.size(), 13u, 1, 16),
        vq::test::randomSplits(input.size(), 14u, 1, 3000),
    };
    for (std::size_t c = 0; c < cuts.size(); ++c)
    {
        SCOPED_TRACE("cut " + std::to_string(c));
        const auto pieces = run(*bank.convolver(), input, cuts[c]);
        for (std::size_t f = 0; f < 5; ++f)
            EXPECT_TRUE(allNear(pieces[f], whole[f], this->tolerance(bank.taps[f]))) << "filter " << f;
    }
}

TYPED_TEST(FilterBankConvolverTest, WorksInPlaceOnOneOutput)
{
    using T = TypeParam;
    const PartitionPlan plan = vq::fftconvolver::plan_partitions(3000, 64, 2, sizeof(T) == 8);
    const Bank<T> bank(2, 3000, 21, plan);
    const auto input = vq::test::whiteNoise<T>(7000, 22);
    const auto calls = vq::test::randomSplits(input.size(), 23u, 1, 150);
    const auto separate = run(*bank.convolver(), input, calls);

    auto convolver = bank.convolver();
    auto buffer = input;
    std::vector<T> second(input.size());
    std::size_t done = 0;
    for (const std::size_t count : calls)
    {
        T* targets[2] = {buffer.data() + done, second.data() + done};
        ASSERT_TRUE(convolver->process(buffer.data() + done, targets, count));
        done += count;
    }
    EXPECT_TRUE(allNear(buffer, separate[0], 0.0, 0.0)); // bit-identical
    EXPECT_TRUE(allNear(second, separate[1], 0.0, 0.0));
}

TYPED_TEST(FilterBankConvolverTest, InitializeStartsFromAnEmptyHistoryAndClearWritesNothing)
{
    using T = TypeParam;
    const PartitionPlan plan = vq::fftconvolver::plan_partitions(2500, 64, 2, sizeof(T) == 8);
    ASSERT_GT(plan.stages.size(), 1u);
    const Bank<T> first(2, 2500, 51, plan);
    const Bank<T> second(2, 2500, 52, plan);
    const auto input = vq::test::whiteNoise<T>(6000, 53);

    auto reused = first.convolver();
    // Past spectra, pending stage output and a partly collected partition.
    run(*reused, std::vector<T>(input.begin(), input.begin() + 2748));
    reused->initialize(second.spectra);
    const auto again = run(*reused, input);
    const auto fresh = run(*second.convolver(), input);
    for (std::size_t f = 0; f < 2; ++f)
        EXPECT_TRUE(allNear(again[f], fresh[f], 0.0, 0.0)); // bit-identical

    reused->clear();
    EXPECT_EQ(reused->filter_count(), 0u);
    EXPECT_TRUE(reused->process(input.data(), nullptr, input.size()));
    FilterBankConvolver<T> empty;
    empty.initialize(nullptr);
    EXPECT_EQ(empty.filter_count(), 0u);
}

// reset empties the history without allocating: after part of a stream (past spectra, pending
// stage output, a partly collected head partition, and the rings turned some way), the next stream
// comes out with the bits of a fresh convolver's, with kept head products and without them.
TYPED_TEST(FilterBankConvolverTest, ResetGivesTheBitsOfAFreshConvolver)
{
    using T = TypeParam;
    const PartitionPlan plan = vq::fftconvolver::plan_partitions(2500, 64, 2, sizeof(T) == 8);
    ASSERT_GT(plan.stages.size(), 1u);
    const Bank<T> bank(2, 2500, 54, plan);
    const auto input = vq::test::whiteNoise<T>(94 * 64, 55);
    const std::vector<std::size_t> calls(input.size() / 64, 64);
    for (const std::size_t callLength : {std::size_t(0), std::size_t(64)})
    {
        SCOPED_TRACE(callLength == 0 ? "kept head products" : "head products formed in each call");
        FilterBankConvolver<T> reused, fresh;
        reused.initialize(bank.spectra, 1, 1, callLength);
        fresh.initialize(bank.spectra, 1, 1, callLength);
        run(reused, std::vector<T>(input.begin(), input.begin() + 2748 / 64 * 64 + (callLength == 0 ? 20 : 0)));
        {
            const vq::test::AllocationCounter counter;
            reused.reset();
            EXPECT_EQ(counter.allocations(), 0u);
        }
        const auto again = run(reused, input, calls);
        const auto expected = run(fresh, input, calls);
        for (std::size_t f = 0; f < 2; ++f)
            EXPECT_TRUE(allNear(again[f], expected[f], 0.0, 0.0)); // bit-identical
    }
}

// Several channels share one pass over the bank's spectra; each channel's outputs have the same
// bits as from a convolver of its own, for plans with one stage and with several, over random
// splits (also in place on one output per channel), and without allocating.
TYPED_TEST(FilterBankConvolverTest, ChannelsEqualOneConvolverEachBitForBit)
{
    using T = TypeParam;
    struct Case
    {
        std::size_t length;
        std::size_t callLength;
        std::size_t filters;
        std::size_t channels;
    };
    const Case cases[] = {
        {16384, 2048, 5, 2}, {16384, 256, 5, 3}, {8192, 128, 4, 2}, {5000, 32, 5, 3}, {100, 512, 2, 2}};
    for (const Case& test : cases)
    {
        const PartitionPlan plan =
            vq::fftconvolver::plan_partitions(test.length, test.callLength, test.filters, sizeof(T) == 8);
        SCOPED_TRACE("taps " + std::to_string(test.length) + ", calls " + std::to_string(test.callLength) +
                     ", stages " + std::to_string(plan.stages.size()) + ", channels " + std::to_string(test.channels));
        const Bank<T> bank(test.filters, test.length, 300 + static_cast<std::uint32_t>(test.length), plan);
        const std::size_t length = test.length + 2 * plan.largest() + 1000;
        std::vector<std::vector<T>> inputs, expected;
        for (std::size_t c = 0; c < test.channels; ++c)
            inputs.push_back(vq::test::whiteNoise<T>(length, 40 + static_cast<std::uint32_t>(c)));
        const auto calls = vq::test::randomSplits(length, 9, 1, 2 * test.callLength);
        for (std::size_t c = 0; c < test.channels; ++c)
            for (auto& output : run(*bank.convolver(), inputs[c], calls))
                expected.push_back(std::move(output));

        FilterBankConvolver<T> joint;
        joint.initialize(bank.spectra, test.channels);
        ASSERT_EQ(joint.channel_count(), test.channels);
        // Output 0 of every channel is written over that channel's input.
        std::vector<std::vector<T>> outputs(test.channels * test.filters, std::vector<T>(length, T(-99)));
        for (std::size_t c = 0; c < test.channels; ++c)
            outputs[c * test.filters] = inputs[c];
        std::vector<const T*> sources(test.channels);
        std::vector<T*> targets(outputs.size());
        const vq::test::AllocationCounter counter;
        std::size_t done = 0;
        for (const std::size_t count : calls)
        {
            for (std::size_t c = 0; c < test.channels; ++c)
                sources[c] = outputs[c * test.filters].data() + done;
            for (std::size_t j = 0; j < outputs.size(); ++j)
                targets[j] = outputs[j].data() + done;
            ASSERT_TRUE(joint.process(sources.data(), targets.data(), count));
            done += count;
        }
        EXPECT_EQ(counter.allocations(), 0u);
        for (std::size_t j = 0; j < outputs.size(); ++j)
            EXPECT_TRUE(allNear(outputs[j], expected[j], 0, 0))
                << "channel " << j / test.filters << ", filter " << j % test.filters;
    }
}

// A convolver promised calls of whole head partitions keeps no product sums between calls and forms
// them in every call instead: its outputs are those of a convolver without the promise bit for bit,
// in the promised calls and in calls of any other length (which it still takes), with several
// channels, zero-stuffed input, one stage and several, and it allocates nothing.
TYPED_TEST(FilterBankConvolverTest, CallsOfWholeHeadPartitionsGiveTheSameBitsWithoutKeptProducts)
{
    using T = TypeParam;
    struct Case
    {
        std::size_t length;
        std::size_t callLength;
        std::size_t channels;
        std::size_t stuffing;
    };
    const Case cases[] = {{16384, 4096, 3, 4}, {16384, 8192, 2, 4}, {4096, 1024, 3, 1}, {8192, 256, 2, 2}};
    constexpr std::size_t filters = 5;
    for (const Case& test : cases)
    {
        const PartitionPlan plan =
            vq::fftconvolver::plan_partitions(test.length, test.callLength, filters, sizeof(T) == 8);
        ASSERT_EQ(test.callLength % plan.stages.front().size, 0u);
        const Bank<T> bank(filters, test.length, 700 + static_cast<std::uint32_t>(test.length), plan);
        const std::size_t frames = (test.length + 3 * test.callLength) / test.stuffing;
        const std::size_t length = frames * test.stuffing;
        std::vector<std::vector<T>> inputs(test.channels, std::vector<T>(length, T(0)));
        for (std::size_t c = 0; c < test.channels; ++c)
        {
            const auto samples = vq::test::whiteNoise<T>(frames, 80 + static_cast<std::uint32_t>(c));
            for (std::size_t k = 0; k < frames; ++k)
                inputs[c][k * test.stuffing] = samples[k];
        }
        std::vector<std::size_t> randomCalls =
            vq::test::randomSplits(frames, 81, 1, 2 * test.callLength / test.stuffing);
        for (std::size_t& count : randomCalls)
            count *= test.stuffing;
        const std::vector<std::size_t> promisedCalls(length / test.callLength, test.callLength);
        const std::vector<double> direct =
            test.length <= 8192 ? vq::test::directConvolution(bank.taps[0], inputs[0]) : std::vector<double>{};
        const std::vector<const std::vector<std::size_t>*> schemes{&promisedCalls, &randomCalls};
        for (const std::vector<std::size_t>* calls : schemes)
        {
            SCOPED_TRACE("taps " + std::to_string(test.length) + ", promised calls " + std::to_string(test.callLength) +
                         ", stages " + std::to_string(plan.stages.size()) +
                         (calls == &promisedCalls ? ", promised calls" : ", random calls"));
            FilterBankConvolver<T> kept, formed;
            kept.initialize(bank.spectra, test.channels, test.stuffing);
            formed.initialize(bank.spectra, test.channels, test.stuffing, test.callLength);
            std::vector<std::vector<T>> keptOut(test.channels * filters, std::vector<T>(length, T(-99)));
            std::vector<std::vector<T>> formedOut = keptOut;
            std::vector<const T*> sources(test.channels);
            std::vector<T*> keptTargets(keptOut.size()), formedTargets(formedOut.size());
            const vq::test::AllocationCounter counter;
            std::size_t done = 0;
            for (const std::size_t count : *calls)
            {
                for (std::size_t c = 0; c < test.channels; ++c)
                    sources[c] = inputs[c].data() + done;
                for (std::size_t j = 0; j < keptOut.size(); ++j)
                {
                    keptTargets[j] = keptOut[j].data() + done;
                    formedTargets[j] = formedOut[j].data() + done;
                }
                ASSERT_TRUE(kept.process(sources.data(), keptTargets.data(), count));
                ASSERT_TRUE(formed.process(sources.data(), formedTargets.data(), count));
                done += count;
            }
            EXPECT_EQ(counter.allocations(), 0u);
            for (std::size_t j = 0; j < keptOut.size(); ++j)
                EXPECT_TRUE(allNear(formedOut[j], keptOut[j], 0, 0))
                    << "channel " << j / filters << ", filter " << j % filters;
            // And the filtering itself, against a direct convolution of channel 0 (the shorter banks).
            if (!direct.empty())
            {
                EXPECT_TRUE(allNear(formedOut[0], direct, this->tolerance(bank.taps[0]).scaled(0.5)));
            }
        }
    }
}

// A zero-stuffed input (nonzero only at multiples of the stuffing factor, as an oversampler hands
// it over) lets the convolver form its input spectra from the nonzero samples alone, by shorter
// transforms: the outputs stay those of a direct convolution, and of the plain convolver, within
// rounding, for one stage and several, down to the shortest transforms, over random calls of
// whole stuffed samples.
TYPED_TEST(FilterBankConvolverTest, ZeroStuffedInputMatchesDirectConvolution)
{
    using T = TypeParam;
    struct Case
    {
        std::size_t length;
        std::size_t callLength;
        std::size_t stuffing;
    };
    const Case cases[] = {{16384, 2048, 4}, {16384, 256, 4}, {8192, 1024, 2}, {8192, 128, 2},
                          {4096, 64, 8},    {3000, 32, 4},   {2000, 32, 8},   {700, 64, 16}};
    for (const Case& test : cases)
    {
        const PartitionPlan plan = vq::fftconvolver::plan_partitions(test.length, test.callLength, 3, sizeof(T) == 8);
        SCOPED_TRACE("taps " + std::to_string(test.length) + ", calls " + std::to_string(test.callLength) +
                     ", stages " + std::to_string(plan.stages.size()) + ", stuffing " + std::to_string(test.stuffing));
        const Bank<T> bank(3, test.length, 500 + static_cast<std::uint32_t>(test.length), plan);
        const std::size_t frames = (test.length + 2 * plan.largest() + 1000) / test.stuffing;
        const auto samples = vq::test::whiteNoise<T>(frames, 77);
        std::vector<T> input(frames * test.stuffing, T(0));
        for (std::size_t k = 0; k < frames; ++k)
            input[k * test.stuffing] = samples[k];
        std::vector<std::size_t> calls = vq::test::randomSplits(frames, 78, 1, 2 * test.callLength / test.stuffing);
        for (std::size_t& count : calls)
            count *= test.stuffing;

        FilterBankConvolver<T> stuffed;
        stuffed.initialize(bank.spectra, 1, test.stuffing);
        const auto outputs = run(stuffed, input, calls);
        const auto plain = run(*bank.convolver(), input, calls);
        for (std::size_t f = 0; f < 3; ++f)
        {
            EXPECT_TRUE(allNear(outputs[f], vq::test::directConvolution(bank.taps[f], input),
                                this->tolerance(bank.taps[f]).scaled(0.5)))
                << "filter " << f;
            EXPECT_TRUE(allNear(outputs[f], plain[f], this->tolerance(bank.taps[f]))) << "filter " << f;
        }
    }
}

/** A plan of the given stages (size, partitions), each starting where the one before ends. */
PartitionPlan stagesOf(std::initializer_list<std::pair<std::size_t, std::size_t>> stages)
{
    PartitionPlan plan;
    std::size_t offset = 0;
    for (const auto& [size, count] : stages)
    {
        plan.stages.push_back({size, offset, count});
        offset += size * count;
    }
    return plan;
}

// The later stages' work for each partition runs in steps over the calls that follow it: whatever
// the calls (random lengths from one sample to several of the longest partitions), with several
// channels, zero-stuffed input, stages starting just two partitions in and further, every output
// equals the direct convolution of its channel with its filter.
TYPED_TEST(FilterBankConvolverTest, LaterStagesSpreadOverTheCallsMatchDirectConvolution)
{
    using T = TypeParam;
    struct Case
    {
        PartitionPlan plan;
        std::size_t length;
        std::size_t stuffing;
        std::uint32_t seed;
    };
    const Case cases[] = {
        {stagesOf({{16, 8}, {64, 6}, {256, 4}}), 1500, 1, 1},
        {stagesOf({{32, 16}, {256, 6}}), 2000, 1, 2},
        {stagesOf({{16, 4}, {32, 6}, {128, 6}}), 1000, 2, 3},
        {stagesOf({{64, 8}, {256, 6}, {1024, 2}}), 3500, 4, 4},
        {vq::fftconvolver::plan_partitions(4096, 32, 3, sizeof(T) == 8), 4096, 1, 5},
    };
    for (const Case& test : cases)
    {
        std::string layout;
        for (const auto& stage : test.plan.stages)
            layout += " " + std::to_string(stage.count) + "×" + std::to_string(stage.size) + "@" +
                      std::to_string(stage.offset);
        SCOPED_TRACE("plan" + layout + ", stuffing " + std::to_string(test.stuffing));
        ASSERT_GE(test.plan.covered(), test.length);
        const std::size_t channels = 2;
        const Bank<T> bank(3, test.length, 800 + test.seed, test.plan);
        const std::size_t frames = (test.length + 4 * test.plan.largest() + 700) / test.stuffing;
        std::vector<std::vector<T>> inputs(channels, std::vector<T>(frames * test.stuffing, T(0)));
        for (std::size_t c = 0; c < channels; ++c)
        {
            const auto samples = vq::test::whiteNoise<T>(frames, 900 + test.seed + std::uint32_t(c));
            for (std::size_t k = 0; k < frames; ++k)
                inputs[c][k * test.stuffing] = samples[k];
        }
        std::vector<std::size_t> calls =
            vq::test::randomSplits(frames, 950 + test.seed, 1, 3 * test.plan.largest() / test.stuffing);
        for (std::size_t& count : calls)
            count *= test.stuffing;

        FilterBankConvolver<T> convolver;
        convolver.initialize(bank.spectra, channels, test.stuffing);
        std::vector<std::vector<T>> outputs(channels * 3, std::vector<T>(frames * test.stuffing));
        std::size_t done = 0;
        for (const std::size_t count : calls)
        {
            const T* sources[channels] = {inputs[0].data() + done, inputs[1].data() + done};
            T* targets[channels * 3];
            for (std::size_t j = 0; j < outputs.size(); ++j)
                targets[j] = outputs[j].data() + done;
            ASSERT_TRUE(convolver.process(sources, targets, count));
            done += count;
        }
        EXPECT_GT(convolver.stage_work_done(), 0.0);
        for (std::size_t c = 0; c < channels; ++c)
            for (std::size_t f = 0; f < 3; ++f)
                EXPECT_TRUE(allNear(outputs[c * 3 + f], vq::test::directConvolution(bank.taps[f], inputs[c]),
                                    this->tolerance(bank.taps[f]).scaled(0.5)))
                    << "channel " << c << ", filter " << f;
    }
}

// Over a steady stream of calls of the planned length, the later stages' work is spread: no call
// does more than twice the mean work per call (over whole partitions of the longest stage), for the
// engine's plans of short calls (five filters, two or three channels, zero-stuffed as the engine's).
TYPED_TEST(FilterBankConvolverTest, LaterStagesDoEvenWorkInEveryCall)
{
    using T = TypeParam;
    struct Case
    {
        std::size_t length;
        std::size_t call;
        std::size_t channels;
        std::size_t stuffing;
    };
    const Case cases[] = {{4096, 32, 2, 1}, {4096, 16, 3, 1},   {8192, 64, 2, 2},
                          {8192, 32, 2, 2}, {16384, 128, 2, 4}, {16384, 64, 3, 4}};
    for (const Case& test : cases)
    {
        const PartitionPlan plan = vq::fftconvolver::plan_partitions(test.length, test.call, 5, sizeof(T) == 8);
        SCOPED_TRACE("taps " + std::to_string(test.length) + ", calls " + std::to_string(test.call) + ", stages " +
                     std::to_string(plan.stages.size()));
        ASSERT_GT(plan.stages.size(), 1u);
        const Bank<T> bank(5, test.length, 70, plan);
        FilterBankConvolver<T> convolver;
        convolver.initialize(bank.spectra, test.channels, test.stuffing, test.call);
        const std::vector<T> silence(test.call, T(0));
        std::vector<std::vector<T>> outputs(test.channels * 5, std::vector<T>(test.call));
        std::vector<const T*> sources(test.channels, silence.data());
        std::vector<T*> targets;
        for (auto& output : outputs)
            targets.push_back(output.data());
        // Past the start, then whole partitions of the longest stage.
        const std::size_t warmUp = 4 * plan.largest() / test.call;
        const std::size_t measured = 8 * plan.largest() / test.call;
        double largest = 0.0, before = 0.0, first = 0.0;
        for (std::size_t k = 0; k < warmUp + measured; ++k)
        {
            if (k == warmUp)
                first = convolver.stage_work_done();
            before = convolver.stage_work_done();
            ASSERT_TRUE(convolver.process(sources.data(), targets.data(), test.call));
            if (k >= warmUp)
                largest = std::max(largest, convolver.stage_work_done() - before);
        }
        const double mean = (convolver.stage_work_done() - first) / double(measured);
        ASSERT_GT(mean, 0.0);
        EXPECT_LE(largest, 2.0 * mean);
    }
}

TYPED_TEST(FilterBankConvolverTest, ProcessDoesNotAllocate)
{
    using T = TypeParam;
    const PartitionPlan plan = vq::fftconvolver::plan_partitions(5000, 64, 5, sizeof(T) == 8);
    const Bank<T> bank(5, 5000, 61, plan);
    auto convolver = bank.convolver();
    const auto input = vq::test::whiteNoise<T>(9000, 62);
    std::vector<std::vector<T>> outputs(5, std::vector<T>(input.size()));

    const vq::test::AllocationCounter counter;
    std::size_t done = 0;
    for (const std::size_t count : {1u, 64u, 959u, 1024u, 2048u, 4904u})
    {
        T* targets[5];
        for (std::size_t f = 0; f < 5; ++f)
            targets[f] = outputs[f].data() + done;
        convolver->process(input.data() + done, targets, count);
        done += count;
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
