#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Signals.h"
#include "vq/fftconvolver/complex_bank_sums_of_products.h"
#include "vq/fftconvolver/complex_sum_of_products.h"
#include "vq/simd/Dispatch.h"

namespace {

template <typename T>
class ComplexBankSumsOfProductsTest : public ::testing::Test
{};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ComplexBankSumsOfProductsTest, SampleTypes);

// The bank's sums equal one complex_sum_of_products per filter (checked against successive
// multiply-accumulates in its own test) bit for bit, in both kernel forms: bin counts around the
// vector steps and the tiles, one to five filters, with and without start values (written over).
TYPED_TEST(ComplexBankSumsOfProductsTest, EqualsOneSumPerFilter)
{
    using T = TypeParam;
    for (const bool avx : {false, true})
        for (const std::size_t n : {0u, 1u, 15u, 16u, 17u, 127u, 128u, 129u, 257u, 1025u})
            for (const std::size_t filters : {1u, 2u, 5u})
                for (const std::size_t count : {0u, 1u, 7u})
                    for (const bool withStart : {false, true})
                    {
                        SCOPED_TRACE("n " + std::to_string(n) + ", filters " + std::to_string(filters) + ", terms " +
                                     std::to_string(count) + (withStart ? ", start values" : "") +
                                     (avx ? ", AVX" : ", baseline"));
                        vq::simd::enable_avx_kernels(avx);
                        const auto seed = static_cast<std::uint32_t>(1000 * n + 100 * filters + 10 * count + withStart);
                        std::vector<std::vector<T>> a, b, start;
                        std::vector<const T*> aRe, aIm, bRe, bIm, startRe, startIm;
                        for (std::size_t i = 0; i < filters * count; ++i)
                            a.push_back(vq::test::whiteNoise<T>(2 * n, seed + 3 * std::uint32_t(i)));
                        for (std::size_t i = 0; i < count; ++i)
                            b.push_back(vq::test::whiteNoise<T>(2 * n, seed + 3 * std::uint32_t(i) + 1));
                        for (std::size_t f = 0; f < filters; ++f)
                            start.push_back(vq::test::whiteNoise<T>(2 * n, seed + 3 * std::uint32_t(f) + 2));
                        for (const auto& spectrum : a)
                        {
                            aRe.push_back(spectrum.data());
                            aIm.push_back(spectrum.data() + n);
                        }
                        for (const auto& spectrum : b)
                        {
                            bRe.push_back(spectrum.data());
                            bIm.push_back(spectrum.data() + n);
                        }

                        std::vector<std::vector<T>> expected(filters), y(filters);
                        std::vector<T*> yRe, yIm;
                        for (std::size_t f = 0; f < filters; ++f)
                        {
                            expected[f].assign(2 * n + 1, T(-3));
                            vq::fftconvolver::complex_sum_of_products(
                                n, count, aRe.data() + f * count, aIm.data() + f * count, bRe.data(), bIm.data(),
                                withStart ? start[f].data() : nullptr, withStart ? start[f].data() + n : nullptr,
                                expected[f].data(), expected[f].data() + n);
                            y[f] = withStart ? start[f] : std::vector<T>(2 * n, T(7));
                            y[f].push_back(T(-3)); // a guard value the sums must not touch
                            yRe.push_back(y[f].data());
                            yIm.push_back(y[f].data() + n);
                            startRe.push_back(y[f].data());
                            startIm.push_back(y[f].data() + n);
                        }
                        vq::fftconvolver::complex_bank_sums_of_products(
                            n, filters, count, aRe.data(), aIm.data(), bRe.data(), bIm.data(),
                            withStart ? startRe.data() : nullptr, withStart ? startIm.data() : nullptr, yRe.data(),
                            yIm.data());
                        for (std::size_t f = 0; f < filters; ++f)
                            EXPECT_EQ(y[f], expected[f]) << "filter " << f;
                    }
    vq::simd::enable_avx_kernels(true);
}

} // namespace
