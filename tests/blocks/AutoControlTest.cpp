/*
 * Exercises AutoControl<T> for float and double: the rate-derived settings, the smoother
 * coefficients, and the per-block control generation. The static settings() turns a host and
 * processing rate into decimation, analysis rate, upsample ratio and window length. makeControl
 * feeds those into setup(), after which process() turns n host samples into n·factor attack and
 * release control samples. The tests compare those controls with expected steady values, with a
 * one-call run, with channels smoothed together through analyse() and smooth(), with a direct
 * double-precision rendering, and with a freshly set-up control. They also check refused arguments
 * and that nothing allocates. The global AVX kernel switch is flipped in one test and turned back
 * on at its end.
 */
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/orvane/AutoControl.h"
#include "vq/simd/Dispatch.h"

namespace {

using vq::orvane::AutoControl;
using vq::test::allNear;

// Empty typed fixture, so every test below runs once with float and once with double samples.
template <typename T>
class AutoControlTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AutoControlTest, SampleTypes);

// The processing rate is host·factor, so each host sample yields factor control samples.
struct Rates
{
    std::uint32_t host;
    std::uint32_t factor;
};

// In every row analysisRate = host/decimation, upsampleRatio = processing/analysisRate and
// windowLength = analysisRate/5. For example, 88200 Hz at 176400 Hz gives decimation 2, analysis
// 44100 Hz, ratio 4 and window 8820.
TYPED_TEST(AutoControlTest, SettingsFollowTheRates)
{
    using T = TypeParam;
    struct Case
    {
        std::uint32_t host;
        std::uint32_t processing;
        std::uint64_t decimation, analysisRate, upsampleRatio, windowLength;
    };
    const Case cases[] = {
        {44100, 44100, 1, 44100, 1, 8820},     {44100, 176400, 1, 44100, 4, 8820},
        {48000, 96000, 1, 48000, 2, 9600},     {88200, 176400, 2, 44100, 4, 8820},
        {96000, 96000, 2, 48000, 2, 9600},     {176400, 176400, 4, 44100, 4, 8820},
        {192000, 192000, 4, 48000, 4, 9600},   {352800, 352800, 1, 352800, 1, 70560},
        {384000, 384000, 1, 384000, 1, 76800},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << test.host << " Hz at " << test.processing << " Hz");
        const auto settings = AutoControl<T>::settings(test.host, test.processing);
        // ASSERT leaves the test on an empty optional, so the dereferences below never see one.
        ASSERT_TRUE(settings.has_value());
        EXPECT_EQ(settings->decimation, test.decimation);
        EXPECT_EQ(settings->analysisRate, test.analysisRate);
        EXPECT_EQ(settings->upsampleRatio, test.upsampleRatio);
        EXPECT_EQ(settings->windowLength, test.windowLength);
    }
    // No rate, a processing rate that is no multiple of the analysis rate or
    // below it, and an analysis rate too low for a window.
    for (const auto& [host, processing] :
         {std::pair{0u, 0u}, std::pair{44100u, 66150u}, std::pair{96000u, 24000u}, std::pair{4u, 8u}})
        EXPECT_FALSE(AutoControl<T>::settings(host, processing).has_value()) << host << " Hz at " << processing;
}

// The smoother is a second-order Butterworth low-pass: unity at DC and
// −3.01 dB at 3 Hz, whatever the rate. Evaluating the response loses about
// ε/(2π·3/rate)² of relative accuracy to cancellation (2e-8 at 384 kHz).
TYPED_TEST(AutoControlTest, SmootherIsA3HzButterworth)
{
    using T = TypeParam;
    for (const double rate : {44100.0, 96000.0, 384000.0})
    {
        const auto c = AutoControl<T>::lowPass(rate);
        const auto gain = [&](double frequency) {
            // z here is e^{−jω}, the unit delay, so the ratio below is the biquad's transfer
            // function with b0..b2 over 1, a1, a2.
            const std::complex<double> z = std::polar(1.0, -2.0 * 3.141592653589793 * frequency / rate);
            return std::abs((c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z));
        };
        // At DC z = 1, so this reads (b0+b1+b2)/(1+a1+a2).
        EXPECT_TRUE(vq::test::isNear(gain(0.0), 1.0, 1e-7, 0.0)) << rate;
        // sqrt(0.5) ≈ 0.7071 is the −3.01 dB point.
        EXPECT_TRUE(vq::test::isNear(gain(3.0), std::sqrt(0.5), 1e-7, 0.0)) << rate;
        // Two poles give roughly (3/30)² = 0.01 at ten times the corner.
        EXPECT_LT(gain(30.0), 0.011) << rate; // −40 dB a decade above
    }
}

/** Sets up a control for the given rates with the engine's values. */
template <typename T>
AutoControl<T> makeControl(const Rates& rates, std::size_t maxBlock)
{
    const auto settings = AutoControl<T>::settings(rates.host, rates.host * rates.factor);
    AutoControl<T> control;
    // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions returning
    // void.
    EXPECT_TRUE(settings.has_value());
    // The argument order is rate, window length, decimation, upsample ratio and the largest block.
    EXPECT_TRUE(control.setup(double(rates.host) * rates.factor, settings->windowLength, settings->decimation,
                              settings->upsampleRatio, maxBlock));
    return control;
}

// 1.5 s of each signal; after the window has filled and the smoother
// settled, silence, a constant and a sine leave both controls at 0 (longest
// times) and an impulse train drives both to 1 (shortest times).
TYPED_TEST(AutoControlTest, ControlsForTypicalSignals)
{
    using T = TypeParam;
    enum class Kind
    {
        silence,
        constant,
        sine,
        impulseTrain
    };
    struct Signal
    {
        const char* name;
        Kind kind;
        double expected;
    };
    const Signal signals[] = {{"silence", Kind::silence, 0.0},
                              {"constant", Kind::constant, 0.0},
                              {"sine", Kind::sine, 0.0},
                              {"impulse train", Kind::impulseTrain, 1.0}};
    for (const Rates rates : {Rates{48000, 2}, Rates{96000, 2}, Rates{192000, 1}})
    {
        // At 48 kHz this is 72000 samples.
        const std::size_t n = rates.host * 3 / 2;
        for (const Signal& signal : signals)
        {
            std::vector<T> x(n, T(0));
            if (signal.kind == Kind::constant)
                std::fill(x.begin(), x.end(), T(0.5));
            else if (signal.kind == Kind::sine)
                x = vq::test::sine<T>(n, 997.0, rates.host, 0.7);
            else if (signal.kind == Kind::impulseTrain)
                for (std::size_t k = 0; k < n; k += rates.host / 100) // every 10 ms
                    x[k] = T(1);
            for (const double detection : {0.0, 0.5, 1.0})
            {
                SCOPED_TRACE(::testing::Message() << signal.name << " at " << rates.host << " Hz, m = " << rates.factor
                                                  << ", detection " << detection);
                AutoControl<T> control = makeControl<T>(rates, 4096);
                // The outputs run at the processing rate, so each holds factor times the input
                // length.
                std::vector<T> attack(n * rates.factor), release(n * rates.factor);
                ASSERT_TRUE(control.process(x.data(), n, attack.data(), release.data(), attack.size(), T(detection)));
                // The last third of a second.
                const std::size_t from = attack.size() - attack.size() / 3;
                const std::vector<T> attackTail(attack.begin() + from, attack.end());
                const std::vector<T> releaseTail(release.begin() + from, release.end());
                const std::vector<double> expected(attackTail.size(), signal.expected);
                EXPECT_TRUE(allNear(attackTail, expected, 1e-3, 0.0)) << "attack";
                EXPECT_TRUE(allNear(releaseTail, expected, 1e-3, 0.0)) << "release";
                // Silence must give exact zeros from the very first sample, not only after the
                // window fills and the smoother settles.
                if (signal.kind == Kind::silence)
                {
                    EXPECT_TRUE(allNear(attack, std::vector<T>(attack.size(), T(0)), 0, 0));
                    EXPECT_TRUE(allNear(release, std::vector<T>(release.size(), T(0)), 0, 0));
                }
            }
        }
    }
}

/** Noise in bursts with quiet gaps and a few clicks: controls that move. */
template <typename T>
std::vector<T> burstyNoise(std::size_t length, std::uint32_t seed)
{
    // The base noise has seed-determined values scaled by 0.5, before the envelope and clicks are
    // applied.
    std::vector<T> x = vq::test::whiteNoise<T>(length, seed, 0.5);
    for (std::size_t k = 0; k < length; ++k)
    {
        // A raised sine with a period of 7919 samples; cubing it below deepens the quiet gaps
        // between bursts.
        const double envelope = 0.5 + 0.5 * std::sin(2.0 * 3.141592653589793 * double(k) / 7919.0);
        x[k] = static_cast<T>(x[k] * envelope * envelope * envelope);
        // Positions hit by either modulus are overwritten with a 0.95 click.
        if (k % 3001 == 17 || k % 4999 == 2)
            x[k] = T(0.95);
    }
    return x;
}

// Blocks of any length, also lengths that are not multiples of the analysis
// decimation, give exactly the controls of one long call: the same arithmetic
// runs in the same order.
TYPED_TEST(AutoControlTest, AnyBlockSplitGivesTheControlsOfOneCall)
{
    using T = TypeParam;
    // 48000 with factor 4 and 88200 (decimation 2 per the settings table) add ratios and
    // decimations the other tests do not use.
    for (const Rates rates : {Rates{96000, 2}, Rates{192000, 1}, Rates{48000, 4}, Rates{88200, 1}})
    {
        SCOPED_TRACE(::testing::Message() << rates.host << " Hz, m = " << rates.factor);
        const std::size_t n = 60000;
        const std::vector<T> x = burstyNoise<T>(n, 41);
        const T detection = T(0.3);

        AutoControl<T> whole = makeControl<T>(rates, 1024);
        std::vector<T> attack(n * rates.factor), release(n * rates.factor);
        ASSERT_TRUE(whole.process(x.data(), n, attack.data(), release.data(), attack.size(), detection));
        // Guards against a trivial pass: all-zero controls would match under any split.
        ASSERT_GT(*std::max_element(attack.begin(), attack.end()), T(0.1));
        ASSERT_GT(*std::max_element(release.begin(), release.end()), T(0.1));

        AutoControl<T> pieces = makeControl<T>(rates, 1024);
        std::vector<T> attackPieces(attack.size()), releasePieces(release.size());
        std::size_t start = 0;
        // Block lengths range from 0 to 2500; each block writes length·factor outputs starting at
        // start·factor.
        for (const std::size_t length : vq::test::randomSplits(n, 42, 0, 2500))
        {
            const std::size_t at = start * rates.factor;
            ASSERT_TRUE(pieces.process(x.data() + start, length, attackPieces.data() + at, releasePieces.data() + at,
                                       length * rates.factor, detection));
            start += length;
        }
        // Zero tolerances demand bitwise equality.
        EXPECT_TRUE(allNear(attackPieces, attack, 0, 0));
        EXPECT_TRUE(allNear(releasePieces, release, 0, 0));
    }
}

// Channels analysed one by one and smoothed together (the smoothers side by side, several passes
// for many channels) give the bits of each channel processed alone, over blocks that continue one
// another, in both instruction-set forms, allocating nothing.
TYPED_TEST(AutoControlTest, ChannelsSmoothedTogetherMatchEachChannelAlone)
{
    using T = TypeParam;
    const Rates rates{48000, 2};
    // The blocks total 2058 samples, within the 3000 of each input, and include a one-sample
    // block.
    const std::size_t blocks[] = {700, 1, 333, 1024};
    for (const bool avx : {true, false})
        for (const std::size_t channels : {1, 2, 3, 5})
        {
            SCOPED_TRACE(::testing::Message() << channels << " channels" << (avx ? "" : ", baseline kernels"));
            // A global switch that affects every control; it is restored after the loops.
            vq::simd::enable_avx_kernels(avx);
            // together goes through analyse then the shared smooth, while alone goes through
            // process; both start from identical setups.
            std::vector<AutoControl<T>> together, alone;
            std::vector<std::vector<T>> inputs;
            for (std::size_t c = 0; c < channels; ++c)
            {
                together.push_back(makeControl<T>(rates, 1024));
                alone.push_back(makeControl<T>(rates, 1024));
                inputs.push_back(burstyNoise<T>(3000, static_cast<std::uint32_t>(50 + c)));
            }
            std::size_t start = 0;
            for (const std::size_t n : blocks)
            {
                const std::size_t length = n * rates.factor;
                // Planar layout, with channel c's outputs starting at c·length.
                std::vector<T> attack(channels * length), release(channels * length);
                std::vector<T> attackAlone(attack.size()), releaseAlone(release.size());
                // Counted from here, so only analyse and smooth are checked for allocation, not
                // the buffers above.
                const vq::test::AllocationCounter counter;
                for (std::size_t c = 0; c < channels; ++c)
                    ASSERT_TRUE(together[c].analyse(inputs[c].data() + start, n, attack.data() + c * length,
                                                    release.data() + c * length, length, T(0.4)));
                // One call smooths every channel's unsmoothed analysis in place in both buffers.
                AutoControl<T>::smooth(together.data(), channels, attack.data(), release.data(), length);
                EXPECT_EQ(counter.allocations(), 0u);
                for (std::size_t c = 0; c < channels; ++c)
                    ASSERT_TRUE(alone[c].process(inputs[c].data() + start, n, attackAlone.data() + c * length,
                                                 releaseAlone.data() + c * length, length, T(0.4)));
                ASSERT_EQ(attack, attackAlone) << "block at " << start;
                ASSERT_EQ(release, releaseAlone) << "block at " << start;
                start += n;
            }
        }
    // Leaves AVX kernels on for the tests that follow.
    vq::simd::enable_avx_kernels(true);
}

// Against a direct rendering of the definition on the whole stream: the
// difference (x[k] − x[k − 2])/2, every d-th stream sample, the crest factor
// over the last L analysed samples summed afresh, the mapping onto the
// limits, zero-stuffing by r, the smoother in double and the clamp.
TYPED_TEST(AutoControlTest, MatchesDirectRenderingOfTheStream)
{
    using T = TypeParam;
    constexpr std::uint64_t window = 480, decimation = 2, upsampleRatio = 4;
    constexpr double processingRate = 96000.0;
    constexpr std::size_t n = 9000;
    const double detection = 0.25;
    const std::vector<T> x = burstyNoise<T>(n, 43);

    AutoControl<T> control;
    // Blocks from randomSplits reach 777 samples, above the 256 given here, and process must still
    // accept them.
    ASSERT_TRUE(control.setup(processingRate, window, decimation, upsampleRatio, 256));
    // Two outputs per input sample: 4/2.
    const std::size_t spacing = upsampleRatio / decimation;
    std::vector<T> attack(n * spacing), release(n * spacing);
    std::size_t start = 0;
    for (const std::size_t length : vq::test::randomSplits(n, 44, 1, 777))
    {
        ASSERT_TRUE(control.process(x.data() + start, length, attack.data() + start * spacing,
                                    release.data() + start * spacing, length * spacing, T(detection)));
        start += length;
    }

    const auto render = [&](const std::vector<double>& signal, double low, double high) {
        const auto c = AutoControl<T>::lowPass(processingRate);
        std::vector<double> analysed;
        for (std::size_t i = 0; i < signal.size(); i += decimation)
            analysed.push_back(signal[i]);
        std::vector<double> out(signal.size() * spacing, 0.0);
        for (std::size_t j = 0; j < analysed.size(); ++j)
        {
            double peak = 0, sum = 0;
            // Indices before the stream start are skipped, which acts as zeros there; the mean
            // below still divides by the full window.
            for (std::size_t i = j + 1 > window ? j + 1 - window : 0; i <= j; ++i)
            {
                peak = std::max(peak, std::fabs(analysed[i]));
                sum += analysed[i] * analysed[i];
            }
            const double crest = peak / std::max(std::sqrt(sum / window), 1e-30);
            // Maps crest low..high onto 0..r; the factor r offsets the zero-stuffing's loss of
            // mean. With d = 0.25 the attack limits are 4.5 and 12, so a crest of 8.25 gives
            // 3.75·4/7.5 = 2.
            out[j * upsampleRatio] = (std::clamp(crest, low, high) - low) * upsampleRatio / (high - low);
        }
        // Transposed direct form II, with its state kept in double.
        double z1 = 0, z2 = 0;
        for (double& v : out)
        {
            const double y = c.b0 * v + z1;
            z1 = z2 + c.b1 * v - c.a1 * y;
            z2 = c.b2 * v - c.a2 * y;
            v = std::clamp(y, 0.0, 1.0);
        }
        return out;
    };
    std::vector<double> input(x.begin(), x.end()), difference(n);
    for (std::size_t k = 0; k < n; ++k)
        difference[k] = (input[k] - (k >= 2 ? input[k - 2] : 0.0)) * 0.5;
    const double tolerance = std::is_same_v<T, float> ? 5e-6 : 1e-11;
    // Attack reads the difference signal and release the raw input, each with its own
    // detection-dependent limits.
    EXPECT_TRUE(allNear(attack, render(difference, 5 - 2 * detection, 13 - 4 * detection), tolerance, 0.0));
    EXPECT_TRUE(allNear(release, render(input, 4.5 - 2 * detection, 10 - 4 * detection), tolerance, 0.0));
}

TYPED_TEST(AutoControlTest, ResetReturnsToTheStateAfterSetup)
{
    using T = TypeParam;
    const Rates rates{96000, 2};
    const std::vector<T> first = burstyNoise<T>(20000, 51);
    // An odd length, one sample longer than first, so the shared output buffers fit both runs.
    const std::vector<T> second = burstyNoise<T>(20001, 52);
    AutoControl<T> used = makeControl<T>(rates, 2048), fresh = makeControl<T>(rates, 2048);
    std::vector<T> attack(2 * 20001), release(2 * 20001);
    ASSERT_TRUE(used.process(first.data(), first.size(), attack.data(), release.data(), 2 * first.size(), T(0.5)));
    // After reset, used must match a control that only ever saw setup.
    used.reset();
    std::vector<T> attackFresh(attack.size()), releaseFresh(release.size());
    ASSERT_TRUE(used.process(second.data(), second.size(), attack.data(), release.data(), attack.size(), T(0.5)));
    ASSERT_TRUE(fresh.process(second.data(), second.size(), attackFresh.data(), releaseFresh.data(), attackFresh.size(),
                              T(0.5)));
    EXPECT_TRUE(allNear(attack, attackFresh, 0, 0));
    EXPECT_TRUE(allNear(release, releaseFresh, 0, 0));
}

TYPED_TEST(AutoControlTest, RefusesWrongOutputLengthsAndMissingSetup)
{
    using T = TypeParam;
    // Outputs are prefilled with −1 to show that refused calls write nothing.
    std::vector<T> x(100, T(0.5)), attack(201, T(-1)), release(201, T(-1));
    AutoControl<T> unset;
    // Without setup, process refuses even a length-matched call.
    EXPECT_FALSE(unset.process(x.data(), 100, attack.data(), release.data(), 100, T(0)));
    AutoControl<T> control = makeControl<T>(Rates{96000, 2}, 64);
    // 100 inputs at factor 2 need exactly 200 outputs; 201 and 199 are both refused.
    EXPECT_FALSE(control.process(x.data(), 100, attack.data(), release.data(), 201, T(0)));
    EXPECT_FALSE(control.process(x.data(), 100, attack.data(), release.data(), 199, T(0)));
    EXPECT_TRUE(allNear(attack, std::vector<T>(201, T(-1)), 0, 0));
    EXPECT_TRUE(allNear(release, std::vector<T>(201, T(-1)), 0, 0));
    // The refused setups are a window of 0, a ratio of 3 that decimation 2 does not divide, a
    // decimation of 0, and a largest block of 0.
    EXPECT_FALSE(AutoControl<T>().setup(96000.0, 0, 2, 4, 64));
    EXPECT_FALSE(AutoControl<T>().setup(96000.0, 100, 2, 3, 64));
    EXPECT_FALSE(AutoControl<T>().setup(96000.0, 100, 0, 4, 64));
    EXPECT_FALSE(AutoControl<T>().setup(96000.0, 100, 2, 4, 0));
}

TYPED_TEST(AutoControlTest, ProcessingDoesNotAllocate)
{
    using T = TypeParam;
    // Factor 1, so each call's output length equals its input length.
    AutoControl<T> control = makeControl<T>(Rates{192000, 1}, 1024);
    const std::vector<T> x = burstyNoise<T>(5000, 61);
    std::vector<T> attack(x.size()), release(x.size());
    const vq::test::AllocationCounter counter;
    // 5000 exceeds the 1024 largest block, 3 is tiny, and 0 is an empty block; all must succeed.
    for (const std::size_t n : {std::size_t{5000}, std::size_t{3}, std::size_t{0}})
        EXPECT_TRUE(control.process(x.data(), n, attack.data(), release.data(), n, T(1)));
    // reset is inside the counted span too.
    control.reset();
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
