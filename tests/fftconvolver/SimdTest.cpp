/*
 * Checks that each SIMD kernel form the processor supports gives the same bits as the baseline
 * form. It covers the real and complex transforms, the streaming convolver, the filter-bank
 * convolver and the complex multiply-accumulate. Each test builds its inputs once from seeded
 * white noise. It then hands a closure to expectEveryFormAgrees, which runs the closure under the
 * baseline form and once more under each other form. A KernelFormScope selects the form for as
 * long as it lives.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/KernelForms.h"
#include "support/Signals.h"
#include "support/Tolerance.h"
#include "vq/fftconvolver/FFTConvolver.h"
#include "vq/fftconvolver/FilterBankConvolver.h"
#include "vq/fftconvolver/FilterBankSpectra.h"
#include "vq/fftconvolver/PartitionPlan.h"
#include "vq/fftconvolver/RealFft.h"
#include "vq/fftconvolver/complex_multiply_accumulate.h"
#include "vq/simd/Dispatch.h"

namespace {

// Runs `compute` in every kernel form the machine supports and expects the
// baseline form's bits from each. The other tests check the default form
// against FFTW and direct convolution; this one carries that over to the forms
// they do not run. Where the processor has no AVX there is only one form, and
// the tests that call this skip.
template <typename Compute>
void expectEveryFormAgrees(Compute compute)
{
    const auto forms = vq::test::supported_kernel_forms();
    // The lambda is called at once, so the baseline form's scope ends before the loop switches to
    // other forms.
    const auto baseline = [&] {
        const vq::test::KernelFormScope inForm(vq::simd::Form::baseline);
        return compute();
    }();
    for (const vq::simd::Form form : forms)
    {
        // The baseline's result is the reference, so running it again would only compare it with
        // itself.
        if (form == vq::simd::Form::baseline)
            continue;
        SCOPED_TRACE(vq::test::form_name(form));
        const vq::test::KernelFormScope inForm(form);
        EXPECT_TRUE(vq::test::allNear(compute(), baseline, 0.0, 0.0)); // exactly equal, first difference reported
    }
}

TEST(KernelForms, RealAndComplexTransformsAgreeBitForBit)
{
    if (!vq::simd::avx_supported())
        GTEST_SKIP() << "no AVX here: the kernels have only their baseline form";
    // Orders 1 to 14 give lengths 2 to 16384, and each order seeds its own noise.
    for (std::int32_t order = 1; order <= 14; ++order)
    {
        SCOPED_TRACE("order " + std::to_string(order));
        const std::size_t n = std::size_t{1} << order;
        const auto input = vq::test::whiteNoise<double>(n, static_cast<std::uint32_t>(order));
        // The closure joins up to three results that each start from the same input: the real
        // transform with sign +1, the real transform with sign -1, and the complex transform. One
        // comparison then covers them all.
        expectEveryFormAgrees([&] {
            vq::fftconvolver::RealFft<double> fft;
            fft.init(order);
            fft.buffer = input;
            // The sign passed to real_dft picks the direction, and buffer is reloaded from input
            // before each call so no result feeds the next.
            vq::fftconvolver::real_dft(n, +1, fft.buffer.data(), fft.workTable.data(), fft.trigTable.data());
            std::vector<double> results = fft.buffer;
            fft.buffer = input;
            vq::fftconvolver::real_dft(n, -1, fft.buffer.data(), fft.workTable.data(), fft.trigTable.data());
            results.insert(results.end(), fft.buffer.begin(), fft.buffer.end());
            // The complex transform runs only from n = 4, so at order 1 the result holds just the
            // two real transforms.
            if (n >= 4)
            {
                fft.buffer = input;
                vq::fftconvolver::complex_dft(n, fft.buffer.data(), fft.trigTable.data());
                results.insert(results.end(), fft.buffer.begin(), fft.buffer.end());
            }
            return results;
        });
    }
}

template <typename T>
class KernelFormsTyped : public ::testing::Test
{};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(KernelFormsTyped, SampleTypes);

TYPED_TEST(KernelFormsTyped, ConvolverAndMultiplyAccumulateAgreeBitForBit)
{
    if (!vq::simd::avx_supported())
        GTEST_SKIP() << "no AVX here: the kernels have only their baseline form";
    const auto taps = vq::test::whiteNoise<TypeParam>(3500, 1);
    const auto input = vq::test::whiteNoise<TypeParam>(6000, 2);
    // The input is fed in the block sizes randomSplits returns, and done advances by each one, so
    // the process calls cover the input in order across varied boundaries.
    const auto calls = vq::test::randomSplits(input.size(), 3u, 1, 1500);
    expectEveryFormAgrees([&] {
        vq::fftconvolver::FFTConvolver<TypeParam> convolver;
        convolver.initialize(taps.data(), taps.size());
        std::vector<TypeParam> output(input.size());
        std::size_t done = 0;
        for (const std::size_t count : calls)
        {
            convolver.process(input.data() + done, output.data() + done, count);
            done += count;
        }
        return output;
    });

    // The plan and the bank's spectra are built once, outside the closures, so every form
    // convolves with the same precomputed spectra.
    const auto plan = vq::fftconvolver::plan_partitions(taps.size(), 64, 2, sizeof(TypeParam) == 8);
    auto bank = std::make_shared<vq::fftconvolver::FilterBankSpectra<TypeParam>>();
    // The second filter is the input noise, used as a second distinct set of taps; initialize is
    // given taps.size(), 3500, as the length of each filter.
    const TypeParam* filters[2] = {taps.data(), input.data()};
    bank->initialize(filters, 2, taps.size(), plan);
    expectEveryFormAgrees([&] {
        vq::fftconvolver::FilterBankConvolver<TypeParam> convolver;
        convolver.initialize(bank);
        std::vector<TypeParam> outputs(2 * input.size());
        std::size_t done = 0;
        for (const std::size_t count : calls)
        {
            // Both outputs share one vector: filter 0's output fills the first half and filter 1's
            // the second, each at offset done.
            TypeParam* targets[2] = {outputs.data() + done, outputs.data() + input.size() + done};
            convolver.process(input.data() + done, targets, count);
            done += count;
        }
        return outputs;
    });

    const std::size_t n = 1025;
    // Each array holds n real parts followed by n imaginary parts, which is why the call passes
    // the pointers at +n as the imaginary halves.
    const auto a = vq::test::whiteNoise<TypeParam>(2 * n, 4);
    const auto b = vq::test::whiteNoise<TypeParam>(2 * n, 5);
    expectEveryFormAgrees([&] {
        // y is regenerated with the same seed on each call, so every form accumulates into the
        // same starting values.
        auto y = vq::test::whiteNoise<TypeParam>(2 * n, 6);
        vq::fftconvolver::complex_multiply_accumulate(n, y.data(), y.data() + n, a.data(), a.data() + n, b.data(),
                                                      b.data() + n);
        return y;
    });
}

} // namespace
