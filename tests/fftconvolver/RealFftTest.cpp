/*
 * Checks the in-house real FFT against FFTW and against closed-form results. Each test calls init
 * with an order first, because init sizes the buffer, the scratch tables and the scales that every
 * transform then reads. The forward and inverse helpers run real_dft in place on the object's own
 * buffer and tables. pack turns FFTW's half spectrum into the packed layout that real_dft
 * produces. Further tests compare bit reversal and the twiddle tables with their definitions, the
 * fused entry points bit for bit with the separate steps, and small sizes and pure tones with
 * hand-worked spectra.
 */
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fftw3.h>
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/KernelForms.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/fftconvolver/RealFft.h"
#include "vq/simd/Dispatch.h"

namespace {

using vq::fftconvolver::RealFft;
using vq::test::allNear;
using vq::test::isNear;

// Reference angles are computed in long double and only then rounded to double, so that the
// reference itself adds almost no error to the comparison.
constexpr long double pi = 3.141592653589793238462643383279502884L;

// Returns the smallest order with 2^order ≥ n. For example, n = 2048 gives 11, n = 1 gives 0, and
// a size that is not a power of two rounds up (100 gives 7).
std::int32_t orderOf(std::size_t n)
{
    std::int32_t order = 0;
    while ((std::size_t{1} << order) < n)
        ++order;
    return order;
}

template <typename T>
void forward(RealFft<T>& fft)
{
    // Runs in place on fft.buffer, so init must already have been called with the order that
    // matches the data's length. Otherwise the buffer and the tables disagree in size.
    vq::fftconvolver::real_dft(fft.size, +1, fft.buffer.data(), fft.workTable.data(), fft.trigTable.data());
}

template <typename T>
void inverse(RealFft<T>& fft)
{
    // The same call with sign −1 gives the inverse, which returns (n/2)·x, not x.
    vq::fftconvolver::real_dft(fft.size, -1, fft.buffer.data(), fft.workTable.data(), fft.trigTable.data());
}

// The packed layout of a spectrum X of n real samples: X[0], X[n/2], then
// (Re X[k], −Im X[k]) for 1 ≤ k < n/2.
std::vector<double> pack(const std::vector<std::complex<double>>& spectrum, std::size_t n)
{
    // A real signal has purely real X[0] and X[n/2], so their imaginary parts are dropped and the
    // two share the first pair. For n = 4 the result is [X0, X2, Re X1, −Im X1]. The spectrum must
    // hold n/2 + 1 entries.
    std::vector<double> packed;
    packed.reserve(n);
    packed.push_back(spectrum[0].real());
    packed.push_back(spectrum[n / 2].real());
    for (std::size_t k = 1; k < n / 2; ++k)
    {
        packed.push_back(spectrum[k].real());
        packed.push_back(-spectrum[k].imag());
    }
    return packed;
}

// ---------------------------------------------------------------------------
// Agreement with FFTW over every size the transform supports in practice.

// Every value must lie within 1e-13 of the rms level of the expected values
// (plus 1e-13 relative). The largest error measured over these sizes is
// 1.4e-15 of that level (n = 16384); a wrong twiddle, sign or permutation is
// off by the order of the level itself.
constexpr double relativeTolerance = 1e-13;

::testing::AssertionResult closeToFftw(const std::vector<double>& actual, const std::vector<double>& expected)
{
    double energy = 0.0;
    for (const double x : expected)
        energy += x * x;
    // The bound scales with the rms of the expected values, because transform outputs grow with n.
    // A fixed absolute bound would be too loose for small sizes and too tight for large ones.
    const double level = std::sqrt(energy / static_cast<double>(expected.size()));
    return allNear(actual, expected, relativeTolerance * level, relativeTolerance);
}

class RealFftAgainstFftw : public ::testing::TestWithParam<std::size_t>
{};

TEST_P(RealFftAgainstFftw, ForwardMatchesR2cThroughThePacking)
{
    const std::size_t n = GetParam();
    // The seed depends on n, so each size is tested on different noise.
    const auto signal = vq::test::whiteNoise<double>(n, 1234u + static_cast<std::uint32_t>(n));

    std::vector<double> in(signal);
    std::vector<std::complex<double>> out(n / 2 + 1);
    // FFTW_ESTIMATE plans without trial runs. FFTW_MEASURE would overwrite the input array, which
    // already holds the signal, while planning.
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in.data(), reinterpret_cast<fftw_complex*>(out.data()),
                                          FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);

    RealFft<double> fft;
    fft.init(orderOf(n));
    // Assigning the whole signal only fits because n is a power of two, so init(orderOf(n)) makes
    // the buffer exactly n long.
    fft.buffer = signal;
    forward(fft);

    EXPECT_TRUE(closeToFftw(fft.buffer, pack(out, n)));
}

TEST_P(RealFftAgainstFftw, InverseMatchesC2rThroughThePacking)
{
    const std::size_t n = GetParam();
    // A random packed spectrum; the inverse returns (n/2)·x where FFTW's c2r
    // of the same Hermitian spectrum returns n·x.
    const auto packed = vq::test::whiteNoise<double>(n, 4321u + static_cast<std::uint32_t>(n));
    std::vector<std::complex<double>> in(n / 2 + 1);
    // X[0] and X[n/2] go back in as purely real values, taken from the first packed pair.
    in[0] = packed[0];
    in[n / 2] = packed[1];
    for (std::size_t k = 1; k < n / 2; ++k)
        in[k] = {packed[2 * k], -packed[2 * k + 1]};
    std::vector<double> out(n);
    fftw_plan plan = fftw_plan_dft_c2r_1d(static_cast<int>(n), reinterpret_cast<fftw_complex*>(in.data()), out.data(),
                                          FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    for (auto& x : out)
        x *= 0.5;

    RealFft<double> fft;
    fft.init(orderOf(n));
    fft.buffer = packed;
    inverse(fft);

    EXPECT_TRUE(closeToFftw(fft.buffer, out));
}

// The complex passes alone, from two pairs up.
class ComplexDftAgainstFftw : public ::testing::TestWithParam<std::size_t>
{};

TEST_P(ComplexDftAgainstFftw, TransformOfBitReversedDataMatchesBackwardDft)
{
    const std::size_t n = GetParam();
    // complex_dft treats the n doubles as n/2 interleaved complex pairs.
    const std::size_t pairs = n / 2;
    const auto data = vq::test::whiteNoise<double>(n, 99u + static_cast<std::uint32_t>(n));

    std::vector<std::complex<double>> in(pairs);
    for (std::size_t j = 0; j < pairs; ++j)
        in[j] = {data[2 * j], data[2 * j + 1]};
    std::vector<std::complex<double>> out(pairs);
    // The backward (positive-exponent) FFTW transform is the reference here, so the complex passes
    // are expected to use the positive sign.
    fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(pairs), reinterpret_cast<fftw_complex*>(in.data()),
                                      reinterpret_cast<fftw_complex*>(out.data()), FFTW_BACKWARD, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> expected(n);
    for (std::size_t k = 0; k < pairs; ++k)
    {
        expected[2 * k] = out[k].real();
        expected[2 * k + 1] = out[k].imag();
    }

    RealFft<double> fft;
    fft.init(orderOf(n));
    fft.buffer = data;
    // complex_dft expects its input already in bit-reversed order, so bit reversal runs first. The
    // scratch starts at workTable + 2, past the two leading entries that the table test finds
    // equal to n/4.
    vq::fftconvolver::bit_reverse(n, fft.workTable.data() + 2, fft.buffer.data());
    vq::fftconvolver::complex_dft(n, fft.buffer.data(), fft.trigTable.data());

    EXPECT_TRUE(closeToFftw(fft.buffer, expected));
}

std::string sizeName(const ::testing::TestParamInfo<std::size_t>& size)
{
    // Gives test names such as "n2048".
    return "n" + std::to_string(size.param);
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RealFftAgainstFftw,
                         ::testing::Values(2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384),
                         sizeName);
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, ComplexDftAgainstFftw,
                         ::testing::Values(4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384), sizeName);

// ---------------------------------------------------------------------------
// Bit reversal and tables against their definitions.

TEST(BitReverse, MovesEveryPairToItsBitReversedIndex)
{
    for (std::size_t n = 2; n <= 16384; n *= 2)
    {
        const std::size_t pairs = n / 2;
        const std::int32_t bits = orderOf(pairs);
        std::vector<double> data(n);
        for (std::size_t j = 0; j < pairs; ++j)
        {
            // Pair j holds (j, −j), so after the permutation each value shows where it came from,
            // and a mismatched sign would show that a pair was split.
            data[2 * j] = static_cast<double>(j);
            data[2 * j + 1] = -static_cast<double>(j);
        }
        // The scratch is floor(sqrt(n)) ints, the same space that init leaves after the two
        // leading workTable entries.
        std::vector<std::int32_t> scratch(static_cast<std::size_t>(std::sqrt(static_cast<double>(n))));
        vq::fftconvolver::bit_reverse(n, scratch.data(), data.data());

        for (std::size_t j = 0; j < pairs; ++j)
        {
            std::size_t reversed = 0;
            for (std::int32_t b = 0; b < bits; ++b)
                reversed |= ((j >> b) & 1u) << (bits - 1 - b);
            ASSERT_EQ(data[2 * reversed], static_cast<double>(j)) << "n = " << n << ", index " << j;
            ASSERT_EQ(data[2 * reversed + 1], -static_cast<double>(j)) << "n = " << n << ", index " << j;
        }
    }
}

TEST(RealFftTables, HoldBitReversedTwiddlesAndHalfCosines)
{
    for (std::size_t n : {16u, 32u, 64u, 2048u, 4096u})
    {
        SCOPED_TRACE("n = " + std::to_string(n));
        RealFft<double> fft;
        fft.init(orderOf(n));
        ASSERT_EQ(fft.size, n);
        // The workTable holds floor(sqrt(n)) + 2 entries. For n = 2048, sqrt(n) ≈ 45.25, which
        // gives 47, as the typed test also expects.
        ASSERT_EQ(fft.workTable.size(), static_cast<std::size_t>(std::sqrt(static_cast<double>(n))) + 2);
        ASSERT_EQ(fft.trigTable.size(), n / 2);
        ASSERT_EQ(fft.buffer.size(), n);
        EXPECT_EQ(fft.workTable[0], static_cast<std::int32_t>(n / 4));
        EXPECT_EQ(fft.workTable[1], static_cast<std::int32_t>(n / 4));

        const std::size_t twiddles = n / 8;
        const std::int32_t bits = orderOf(twiddles);
        // The first quarter of trigTable holds n/8 (cos, sin) pairs at angle 4πp/n, each stored at
        // the bit-reversed slot of p. For n = 16 there are 2 twiddles and 1 bit, so p = 1 lands in
        // slot 1 at angle π/4.
        for (std::size_t p = 0; p < twiddles; ++p)
        {
            std::size_t slot = 0;
            for (std::int32_t b = 0; b < bits; ++b)
                slot |= ((p >> b) & 1u) << (bits - 1 - b);
            const long double angle = 4 * pi * static_cast<long double>(p) / static_cast<long double>(n);
            EXPECT_TRUE(isNear(fft.trigTable[2 * slot], static_cast<double>(std::cos(angle)), 1e-16, 1e-15));
            EXPECT_TRUE(isNear(fft.trigTable[2 * slot + 1], static_cast<double>(std::sin(angle)), 1e-16, 1e-15));
        }
        // The second quarter holds 0.5·cos(2πk/n). Only k from 1 up is checked.
        const double* halfCosines = fft.trigTable.data() + n / 4;
        for (std::size_t k = 1; k < n / 4; ++k)
        {
            const long double angle = 2 * pi * static_cast<long double>(k) / static_cast<long double>(n);
            EXPECT_TRUE(isNear(halfCosines[k], static_cast<double>(0.5L * std::cos(angle)), 1e-16, 1e-15))
                << "k = " << k;
        }
    }
}

// ---------------------------------------------------------------------------
// Analytic spectra, the smallest sizes and the scale factors, for both
// sample types (T decides only the type of the scales).

template <typename T>
class RealFftTyped : public ::testing::Test
{};
using SampleTypes = ::testing::Types<float, double>;
// The transform always works in double, so the type parameter only changes the type of the scale
// fields.
TYPED_TEST_SUITE(RealFftTyped, SampleTypes);

TYPED_TEST(RealFftTyped, InitSetsSizeAndScales)
{
    RealFft<TypeParam> fft;
    fft.init(11);
    EXPECT_EQ(fft.order, 11);
    EXPECT_EQ(fft.size, 2048u);
    EXPECT_EQ(fft.workTable.size(), 47u);
    EXPECT_EQ(fft.forwardScale, TypeParam(1));
    // 2/n undoes the (n/2)·x that the inverse returns.
    EXPECT_EQ(fft.inverseScale, TypeParam(2) / TypeParam(2048));

    // At order 0 the size is 1, n/2 rounds down to an empty trigTable, the workTable is floor(sqrt
    // 1) + 2 = 3 entries, and inverseScale is 2/1.
    fft.init(0);
    EXPECT_EQ(fft.size, 1u);
    EXPECT_EQ(fft.workTable.size(), 3u);
    EXPECT_TRUE(fft.trigTable.empty());
    EXPECT_EQ(fft.buffer.size(), 1u);
    EXPECT_EQ(fft.forwardScale, TypeParam(1));
    EXPECT_EQ(fft.inverseScale, TypeParam(2));
}

TYPED_TEST(RealFftTyped, InitWithTheSameOrderLeavesTheTablesUntouched)
{
    RealFft<TypeParam> fft;
    fft.init(11);
    const auto workTable = fft.workTable;
    const auto trigTable = fft.trigTable;
    const double* trigStorage = fft.trigTable.data();
    // This value is a marker: if a repeated init rebuilt the tables, it would be overwritten.
    fft.trigTable[7] = 42.0; // a rebuild would overwrite it
    fft.forwardScale = TypeParam(3);
    fft.inverseScale = TypeParam(3);

    {
        // The counter watches only this scope, so a count of zero shows that re-init at the same
        // order reallocates nothing.
        const vq::test::AllocationCounter counter;
        fft.init(11);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_EQ(fft.trigTable.data(), trigStorage);
    EXPECT_EQ(fft.trigTable[7], 42.0);
    // The scales are reset even though the tables are kept.
    EXPECT_EQ(fft.forwardScale, TypeParam(1));
    EXPECT_EQ(fft.inverseScale, TypeParam(2) / TypeParam(2048));

    // Another size and back rebuilds the same tables.
    fft.init(8);
    // Going to another size and back reallocates and regenerates the tables. Equality with the
    // first build shows that table generation is deterministic.
    fft.init(11);
    EXPECT_EQ(fft.trigTable, trigTable);
    EXPECT_EQ(fft.workTable[0], workTable[0]);
    EXPECT_EQ(fft.workTable[1], workTable[1]);
}

// The fused entry points against the separate steps they stand for: the load of samples in T
// (times a scale that rounds in float) then real_dft, and the packing of a split spectrum then
// real_dft. Bit for bit, in every kernel form, for every size from 8 up and input lengths that
// fill the transform, half of it, an odd part of it, or nothing.
TYPED_TEST(RealFftTyped, FusedLoadAndPackingGiveTheBitsOfTheSeparateSteps)
{
    using T = TypeParam;
    for (const vq::simd::Form form : vq::test::supported_kernel_forms())
    {
        // Each supported kernel form is selected for the duration of this scope, so the fused
        // paths run under every form.
        const vq::test::KernelFormScope inForm(form);
        for (std::int32_t order = 3; order <= 14; ++order)
        {
            const std::size_t n = std::size_t{1} << order;
            SCOPED_TRACE("n " + std::to_string(n) + ", " + vq::test::form_name(form));
            RealFft<T> fft;
            fft.init(order);
            const T scale = T(0.3);
            const auto samples = vq::test::whiteNoise<T>(n, static_cast<std::uint32_t>(order));
            // Counts of n, n/2, n/2 + 1, n/4 − 1 and 0. The reference zero-pads everything past
            // count, so the fused load must zero the tail itself.
            for (const std::size_t count : {n, n / 2, n / 2 + 1, n / 4 - 1, std::size_t{0}})
            {
                SCOPED_TRACE("count " + std::to_string(count));
                std::fill(fft.buffer.begin(), fft.buffer.end(), 0.0);
                for (std::size_t j = 0; j < count; ++j)
                    fft.buffer[j] = static_cast<double>(samples[j] * scale);
                forward(fft);
                const std::vector<double> separate = fft.buffer;
                // The output is prefilled with −1, so any slot that forward_real_dft fails to
                // write breaks the bit-exact match.
                std::vector<double> fused(n, -1.0);
                // The fused forward reads the samples directly and uses fft.reversal, not the
                // workTable scratch.
                vq::fftconvolver::forward_real_dft(n, samples.data(), count, scale, fused.data(), fft.reversal.data(),
                                                   fft.trigTable.data());
                // Zero absolute and zero relative tolerance demand identical bits.
                EXPECT_TRUE(allNear(fused, separate, 0.0, 0.0));
            }

            const auto re = vq::test::whiteNoise<T>(n / 2 + 1, 100u + static_cast<std::uint32_t>(order));
            const auto im = vq::test::whiteNoise<T>(n / 2 + 1, 200u + static_cast<std::uint32_t>(order));
            for (std::size_t k = 0; k < n / 2; ++k)
            {
                // Pair k gets (re[k], −im[k]), following the packed layout.
                fft.buffer[2 * k] = static_cast<double>(re[k]);
                fft.buffer[2 * k + 1] = -static_cast<double>(im[k]);
            }
            // Slot 1 is overwritten with re[n/2], since the first pair carries X[0] and X[n/2].
            // This means im[0] and im[n/2] never reach the result.
            fft.buffer[1] = static_cast<double>(re[n / 2]);
            inverse(fft);
            std::vector<double> fused(n, -1.0);
            vq::fftconvolver::inverse_real_dft(n, re.data(), im.data(), fused.data(), fft.reversal.data(),
                                               fft.trigTable.data());
            EXPECT_TRUE(allNear(fused, fft.buffer, 0.0, 0.0));
        }
    }
}

struct ToneCase
{
    std::size_t n;
    std::size_t bin;
};

TYPED_TEST(RealFftTyped, ImpulseAndConstantGiveFlatAndSingleBinSpectra)
{
    for (std::size_t n : {4u, 8u, 16u, 2048u})
    {
        SCOPED_TRACE("n = " + std::to_string(n));
        RealFft<TypeParam> fft;
        fft.init(orderOf(n));

        std::fill(fft.buffer.begin(), fft.buffer.end(), 0.0);
        // An impulse at sample 0 has every bin equal to 1, including the real X[n/2] stored in
        // slot 1.
        fft.buffer[0] = 1.0;
        forward(fft);
        std::vector<double> flat(n, 0.0);
        for (std::size_t k = 0; k < n / 2; ++k)
            flat[2 * k] = 1.0; // a[0] = X[0], and a[1] = X[n/2] = 1 too
        flat[1] = 1.0;
        EXPECT_TRUE(allNear(fft.buffer, flat, 1e-15, 1e-15));

        // A constant of ones puts all its energy in X[0] = n, and every other slot is 0.
        std::fill(fft.buffer.begin(), fft.buffer.end(), 1.0);
        forward(fft);
        std::vector<double> dc(n, 0.0);
        dc[0] = static_cast<double>(n);
        EXPECT_TRUE(allNear(fft.buffer, dc, 1e-15 * static_cast<double>(n), 1e-15));
    }
}

TYPED_TEST(RealFftTyped, CosineAndSineOfABinLandInThatBinAndInvertBack)
{
    const ToneCase cases[] = {{8, 1}, {16, 3}, {2048, 1}, {2048, 5}, {2048, 512}, {2048, 1023}, {4096, 777}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("n = " + std::to_string(c.n) + ", bin " + std::to_string(c.bin));
        RealFft<TypeParam> fft;
        fft.init(orderOf(c.n));
        // For 0 < bin < n/2, a cosine gives X[bin] = n/2 and a sine gives X[bin] = −i·n/2.
        const double half = static_cast<double>(c.n) / 2;
        const double bound = 1e-14 * half;

        for (const bool sine : {false, true})
        {
            std::vector<double> tone(c.n);
            for (std::size_t j = 0; j < c.n; ++j)
            {
                // Reducing j·bin modulo n keeps each angle within one period, so its long double
                // value stays accurate. For n = 4096 and bin 777, j = 10 uses 7770 % 4096 = 3674.
                const long double angle = 2 * pi * static_cast<long double>(j * c.bin % c.n) / c.n;
                tone[j] = static_cast<double>(sine ? std::sin(angle) : std::cos(angle));
            }
            fft.buffer = tone;
            forward(fft);
            std::vector<double> expected(c.n, 0.0);
            expected[2 * c.bin + (sine ? 1 : 0)] = half; // the packing stores −Im X = +n/2 for a sine
            EXPECT_TRUE(allNear(fft.buffer, expected, bound, 1e-14)) << (sine ? "sine" : "cosine");

            inverse(fft);
            std::vector<double> restored(c.n);
            for (std::size_t j = 0; j < c.n; ++j)
                restored[j] = fft.buffer[j] * static_cast<double>(fft.inverseScale);
            EXPECT_TRUE(allNear(restored, tone, 1e-14, 1e-14)) << (sine ? "sine" : "cosine");
        }
    }
}

TYPED_TEST(RealFftTyped, TwoAndFourPointsTakeTheirOwnPaths)
{
    RealFft<TypeParam> fft;
    fft.init(1);
    fft.buffer = {3.0, -5.0};
    forward(fft);
    // For n = 2, X0 = 3 + (−5) = −2 and X1 = 3 − (−5) = 8. Both are real and fill the single pair.
    EXPECT_EQ(fft.buffer, (std::vector<double>{-2.0, 8.0}));
    inverse(fft); // returns (n/2)·x = x
    EXPECT_EQ(fft.buffer, (std::vector<double>{3.0, -5.0}));

    fft.init(2);
    const std::vector<double> x = {1.0, 2.0, -4.0, 0.5};
    fft.buffer = x;
    forward(fft);
    // X0 = −0.5, X2 = 1 − 2 − 4 − 0.5 = −5.5, X1 = (1 + 4) + i(−2 + 0.5): packed (5, 1.5).
    EXPECT_EQ(fft.buffer, (std::vector<double>{-0.5, -5.5, 5.0, 1.5}));
    inverse(fft);
    for (auto& v : fft.buffer)
        v *= static_cast<double>(fft.inverseScale);
    EXPECT_EQ(fft.buffer, x);
}

} // namespace
