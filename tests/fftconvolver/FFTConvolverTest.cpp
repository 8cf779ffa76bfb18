/*
 * Checks FFTConvolver against two references: a direct convolution for filters up to 4096 taps,
 * and one large zero-padded FFTW transform pair in double for 16384 and 32768 taps. The run helper
 * feeds the input through process in calls of given lengths. Error bounds scale with the filter's
 * norm. Further tests check that the output does not depend on how the input is cut, that
 * processing in place gives identical bits, the single-tap and tapless cases, that initialize
 * discards all history, and that process does not allocate.
 */
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fftw3.h>
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/Convolution.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/fftconvolver/FFTConvolver.h"

namespace {

using vq::fftconvolver::FFTConvolver;
using vq::test::allNear;

// Noise, then silence long enough for the whole filter response to leave.
template <typename T>
std::vector<T> testInput(std::size_t tapCount, std::uint32_t seed)
{
    // Noise fills taps + 3000 samples and zeros follow up to 2·taps + 3500, which leaves a silent
    // tail of taps + 500 samples; for 1024 taps that is 4024 noise samples in 5572 in all.
    auto input = vq::test::whiteNoise<T>(tapCount + 3000, seed);
    input.resize(2 * tapCount + 3500, T(0));
    return input;
}

// The same through one large zero-padded FFTW transform pair, in double.
template <typename T>
std::vector<double> fftwConvolution(const std::vector<T>& taps, const std::vector<T>& input)
{
    // The smallest power of two not below taps + input, so the circular convolution never wraps;
    // for 16384 taps the input is 36268 samples, the sum is 52652, and size becomes 65536.
    std::size_t size = 1;
    while (size < taps.size() + input.size())
        size *= 2;
    // A real-to-complex transform of size points gives size/2 + 1 bins.
    const std::size_t bins = size / 2 + 1;
    std::vector<double> h(size, 0.0), x(size, 0.0), y(size);
    std::copy(taps.begin(), taps.end(), h.begin());
    std::copy(input.begin(), input.end(), x.begin());
    std::vector<std::complex<double>> hSpectrum(bins), xSpectrum(bins);
    const int n = static_cast<int>(size);
    fftw_plan forward =
        fftw_plan_dft_r2c_1d(n, h.data(), reinterpret_cast<fftw_complex*>(hSpectrum.data()), FFTW_ESTIMATE);
    fftw_execute(forward);
    // The same plan transforms x through FFTW's new-array execute, so both spectra come from one
    // plan.
    fftw_execute_dft_r2c(forward, x.data(), reinterpret_cast<fftw_complex*>(xSpectrum.data()));
    fftw_destroy_plan(forward);
    for (std::size_t k = 0; k < bins; ++k)
        xSpectrum[k] *= hSpectrum[k] / static_cast<double>(size);
    fftw_plan backward =
        fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex*>(xSpectrum.data()), y.data(), FFTW_ESTIMATE);
    fftw_execute(backward);
    fftw_destroy_plan(backward);
    // Only the first input.size() samples are kept, which matches the convolver's output length.
    y.resize(input.size());
    return y;
}

// Feeds input through the convolver in calls of the given lengths (one call when empty).
template <typename T>
std::vector<T> run(FFTConvolver<T>& convolver, const std::vector<T>& input, const std::vector<std::size_t>& calls = {})
{
    // Prefilled with −99, so any sample that process fails to write stands out in the comparison.
    std::vector<T> output(input.size(), T(-99));
    if (calls.empty())
    {
        EXPECT_TRUE(convolver.process(input.data(), output.data(), input.size()));
        return output;
    }
    std::size_t done = 0;
    for (const std::size_t count : calls)
    {
        EXPECT_TRUE(convolver.process(input.data() + done, output.data() + done, count));
        done += count;
    }
    // The call lengths must add up to exactly the input length.
    EXPECT_EQ(done, input.size());
    return output;
}

template <typename T>
std::unique_ptr<FFTConvolver<T>> makeConvolver(const std::vector<T>& taps)
{
    auto convolver = std::make_unique<FFTConvolver<T>>();
    convolver->initialize(taps.data(), taps.size());
    return convolver;
}

template <typename T>
class FFTConvolverTest : public ::testing::Test
{
protected:
    // |error| bound as a multiple of eps(T)·‖h‖₂·max|x| (inputs here stay
    // within ±1), the scale of the rounding in the spectra. Worst cases
    // measured over every length here: 2.3 (float) and 6.1 (double), both at
    // 32768 taps; misplaced or lost partitions err by the order of ‖h‖₂.
    static vq::test::Tolerance tolerance(const std::vector<T>& taps)
    {
        return vq::test::convolutionTolerance(taps, 20.0, 16.0);
    }
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FFTConvolverTest, SampleTypes);

TYPED_TEST(FFTConvolverTest, MatchesDirectConvolutionForFilterLengthsUpTo4096)
{
    // Lengths of 1 and 2 taps, 1023, 1024 and 1025 around a power of two, 2049 just above one, and
    // 4096.
    for (const std::size_t length : {1u, 2u, 1000u, 1023u, 1024u, 1025u, 2049u, 4096u})
    {
        SCOPED_TRACE("taps " + std::to_string(length));
        const auto taps = vq::test::whiteNoise<TypeParam>(length, 100u + static_cast<std::uint32_t>(length));
        const auto input = testInput<TypeParam>(length, 200u + static_cast<std::uint32_t>(length));
        const auto expected = vq::test::directConvolution(taps, input);

        auto convolver = makeConvolver(taps);
        // Calls of one partition and a little more, so that every call crosses a boundary somewhere.
        const auto output = run(*convolver, input, vq::test::randomSplits(input.size(), 7u, 1000, 1100));
        EXPECT_TRUE(allNear(output, expected, this->tolerance(taps)));
    }
}

TYPED_TEST(FFTConvolverTest, MatchesAnFftwReferenceForLongFilters)
{
    for (const std::size_t length : {16384u, 32768u})
    {
        SCOPED_TRACE("taps " + std::to_string(length));
        const auto taps = vq::test::whiteNoise<TypeParam>(length, 300u + static_cast<std::uint32_t>(length));
        const auto input = testInput<TypeParam>(length, 400u + static_cast<std::uint32_t>(length));
        const auto expected = fftwConvolution(taps, input);

        auto convolver = makeConvolver(taps);
        // Call lengths run at random from a single sample up to 4096.
        const auto output = run(*convolver, input, vq::test::randomSplits(input.size(), 8u, 1, 4096));
        EXPECT_TRUE(allNear(output, expected, this->tolerance(taps)));
    }
}

TYPED_TEST(FFTConvolverTest, OutputDoesNotDependOnHowTheInputIsCut)
{
    const auto taps = vq::test::whiteNoise<TypeParam>(4096, 11);
    const auto input = vq::test::whiteNoise<TypeParam>(5000, 12);
    // The reference comes from a single call over all 5000 samples; the cuts are a fixed uneven
    // list (1 + 7 + 1024 + 1000 + 2968 = 5000), single-sample calls, short random calls and long
    // random calls.
    const auto whole = run(*makeConvolver(taps), input);

    const std::vector<std::vector<std::size_t>> cuts = {
        {1, 7, 1024, 1000, 2968},
        std::vector<std::size_t>(5000, 1),
        vq::test::randomSplits(5000, 13u, 1, 16),
        vq::test::randomSplits(5000, 14u, 1, 3000),
    };
    for (std::size_t c = 0; c < cuts.size(); ++c)
    {
        SCOPED_TRACE("cut " + std::to_string(c));
        const auto pieces = run(*makeConvolver(taps), input, cuts[c]);
        EXPECT_TRUE(allNear(pieces, whole, this->tolerance(taps)));
    }
}

TYPED_TEST(FFTConvolverTest, WorksInPlace)
{
    const auto taps = vq::test::whiteNoise<TypeParam>(3000, 21);
    const auto input = testInput<TypeParam>(taps.size(), 22);
    const auto calls = vq::test::randomSplits(input.size(), 23u, 1, 1500);
    const auto separate = run(*makeConvolver(taps), input, calls);

    auto convolver = makeConvolver(taps);
    auto buffer = input;
    std::size_t done = 0;
    for (const std::size_t count : calls)
    {
        // The same pointer is passed as input and output, so each call overwrites its own input.
        ASSERT_TRUE(convolver->process(buffer.data() + done, buffer.data() + done, count));
        done += count;
    }
    // Compared with separate buffers cut into the same calls, the bits must be identical.
    EXPECT_TRUE(allNear(buffer, separate, 0.0, 0.0)); // bit-identical
}

TYPED_TEST(FFTConvolverTest, SingleTapScalesTheInput)
{
    // With a single tap, the output is each input sample times −0.75.
    const std::vector<TypeParam> taps = {TypeParam(-0.75)};
    const auto input = vq::test::whiteNoise<TypeParam>(3000, 31);
    std::vector<TypeParam> expected(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        expected[i] = TypeParam(-0.75) * input[i];
    const auto output = run(*makeConvolver(taps), input, vq::test::randomSplits(input.size(), 32u, 1, 700));
    EXPECT_TRUE(allNear(output, expected, this->tolerance(taps)));
}

TYPED_TEST(FFTConvolverTest, WithoutTapsOutputsSilence)
{
    const auto input = vq::test::whiteNoise<TypeParam>(2500, 41);
    const std::vector<TypeParam> silence(input.size(), TypeParam(0));

    // Three convolvers with no taps must all give exact zeros: one never initialized, one
    // initialized with a null pointer and zero taps, and one cleared after it had processed a
    // signal.
    FFTConvolver<TypeParam> fresh;
    EXPECT_EQ(run(fresh, input), silence);

    FFTConvolver<TypeParam> empty;
    empty.initialize(nullptr, 0);
    // Calls of 1, 1499 and 1000 samples cover all 2500 samples.
    EXPECT_EQ(run(empty, input, {1, 1499, 1000}), silence);

    auto cleared = makeConvolver(vq::test::whiteNoise<TypeParam>(1500, 42));
    run(*cleared, input);
    cleared->clear();
    EXPECT_EQ(run(*cleared, input), silence);
}

TYPED_TEST(FFTConvolverTest, InitializeStartsFromAnEmptyHistory)
{
    const auto first = vq::test::whiteNoise<TypeParam>(2500, 51);
    const auto second = vq::test::whiteNoise<TypeParam>(1800, 52);
    const auto input = vq::test::whiteNoise<TypeParam>(3000, 53);

    auto reused = makeConvolver(first);
    // Two whole partitions and part of a third: past spectra, a tail and a partly collected block.
    std::vector<TypeParam> scratch(2748);
    ASSERT_TRUE(reused->process(input.data(), scratch.data(), scratch.size()));
    // The second filter is loaded while the first still holds history from the 2748 samples
    // already processed.
    reused->initialize(second.data(), second.size());

    // After initialize, the output must match a newly built convolver's bit for bit.
    EXPECT_TRUE(allNear(run(*reused, input), run(*makeConvolver(second), input), 0.0, 0.0)); // bit-identical
}

TYPED_TEST(FFTConvolverTest, ProcessDoesNotAllocate)
{
    const auto taps = vq::test::whiteNoise<TypeParam>(5000, 61);
    const auto input = vq::test::whiteNoise<TypeParam>(9000, 62);
    std::vector<TypeParam> output(input.size());
    auto convolver = makeConvolver(taps);
    // A convolver that was never initialized also processes every call, so its silent path is
    // counted too.
    FFTConvolver<TypeParam> clear;

    // The counter starts after both convolvers exist, so only allocations inside process count;
    // the call lengths add up to 9000, the whole input.
    const vq::test::AllocationCounter counter;
    std::size_t done = 0;
    for (const std::size_t count : {1u, 64u, 959u, 1024u, 2048u, 4904u})
    {
        convolver->process(input.data() + done, output.data() + done, count);
        clear.process(input.data() + done, output.data() + done, count);
        done += count;
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
