#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/KernelForms.h"
#include "support/Signals.h"
#include "vq/fftconvolver/complex_multiply_accumulate.h"
#include "vq/fftconvolver/complex_sum_of_products.h"

namespace {

template <typename T>
class ComplexSumOfProductsTest : public ::testing::Test
{};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ComplexSumOfProductsTest, SampleTypes);

// The sum with its partial sums in registers equals `count` calls of complex_multiply_accumulate
// (checked against long double in its own test) on a copy of the start value, bit for bit, in
// every kernel form; bin counts around the vector steps, with and without a start value, the
// result written over the start value.
TYPED_TEST(ComplexSumOfProductsTest, EqualsSuccessiveMultiplyAccumulates)
{
    using T = TypeParam;
    for (const vq::simd::Form form : vq::test::supported_kernel_forms())
        for (const std::size_t n : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 31u, 32u, 33u, 1025u})
            for (const std::size_t count : {0u, 1u, 2u, 7u})
                for (const bool withStart : {false, true})
                {
                    SCOPED_TRACE("n " + std::to_string(n) + ", terms " + std::to_string(count) +
                                 (withStart ? ", start value" : "") + ", " + vq::test::form_name(form));
                    const vq::test::KernelFormScope inForm(form);
                    const auto seed = static_cast<std::uint32_t>(100 * n + 10 * count + withStart);
                    std::vector<std::vector<T>> a, b;
                    std::vector<const T*> aRe, aIm, bRe, bIm;
                    for (std::size_t i = 0; i < count; ++i)
                    {
                        a.push_back(vq::test::whiteNoise<T>(2 * n + 1, seed + 2 * std::uint32_t(i)));
                        b.push_back(vq::test::whiteNoise<T>(2 * n + 1, seed + 2 * std::uint32_t(i) + 1));
                    }
                    for (std::size_t i = 0; i < count; ++i)
                    {
                        aRe.push_back(a[i].data());
                        aIm.push_back(a[i].data() + n);
                        bRe.push_back(b[i].data());
                        bIm.push_back(b[i].data() + n);
                    }
                    const auto start = vq::test::whiteNoise<T>(2 * n + 1, seed + 99);
                    std::vector<T> expected = withStart ? start : std::vector<T>(2 * n + 1, T(0));
                    for (std::size_t i = 0; i < count; ++i)
                        vq::fftconvolver::complex_multiply_accumulate(n, expected.data(), expected.data() + n, aRe[i],
                                                                      aIm[i], bRe[i], bIm[i]);

                    std::vector<T> y = withStart ? start : std::vector<T>(2 * n + 1, T(7));
                    const T* startRe = withStart ? y.data() : nullptr;
                    const T* startIm = withStart ? y.data() + n : nullptr;
                    vq::fftconvolver::complex_sum_of_products(n, count, aRe.data(), aIm.data(), bRe.data(), bIm.data(),
                                                              startRe, startIm, y.data(), y.data() + n);
                    y.back() = expected.back(); // a guard value the sum must not have touched
                    EXPECT_EQ(y, expected);
                }
}

} // namespace
