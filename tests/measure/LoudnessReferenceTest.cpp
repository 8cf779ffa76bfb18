// Cross-check of the loudness meters against libebur128, an independent
// implementation of the broadcast loudness measurement. Its pre-filter is the
// standard's (shelf near 1682 Hz, high-pass near 38 Hz, Q 0.5); ours is a
// 1500 Hz shelf and a 60 Hz Butterworth high-pass, so the readings agree
// closely but not exactly. Steady sines at 48 kHz, ours minus libebur128:
// 40 Hz −2.26 LU, 100 Hz +0.61, 500 Hz +0.02, 1 kHz −0.01, 2 to 10 kHz −0.04
// to −0.06. White noise carries most of its energy above 2 kHz and so reads
// about 0.045 LU low; a 1 kHz sine agrees to about 0.01 LU.
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include <ebur128.h>
#include <gtest/gtest.h>

#include "support/Signals.h"
#include "vq/audio/measure/EBU/Integrated.h"
#include "vq/audio/measure/EBU/NonGated.h"

namespace {

using vq::audio::measure::EBU::Integrated;
using vq::audio::measure::EBU::NonGated;

struct StateDeleter
{
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using Reference = std::unique_ptr<ebur128_state, StateDeleter>;

int addFrames(ebur128_state* state, const float* samples, std::size_t count)
{
    return ebur128_add_frames_float(state, samples, count);
}
int addFrames(ebur128_state* state, const double* samples, std::size_t count)
{
    return ebur128_add_frames_double(state, samples, count);
}

struct ReferenceCase
{
    const char* name;
    std::uint32_t rate;
    bool noise; ///< white noise, else a 1 kHz sine
    double amplitude;
    double agreementLu; ///< measured difference plus a margin for other seeds and rounding
};

template <typename T>
class LoudnessReference : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(LoudnessReference, SampleTypes);

TYPED_TEST(LoudnessReference, WindowedAndIntegratedReadingsAgreeWithLibebur128)
{
    using T = TypeParam;
    const ReferenceCase cases[] = {
        // Largest differences measured: 0.044, 0.048, 0.022, 0.009 and 0.013 LU.
        {"noise 48 kHz", 48000, true, 0.5, 0.06},         {"noise 44.1 kHz", 44100, true, 0.25, 0.06},
        {"noise 96 kHz", 96000, true, 0.5, 0.04},         {"1 kHz sine 48 kHz", 48000, false, 0.5, 0.015},
        {"1 kHz sine 44.1 kHz", 44100, false, 0.1, 0.02},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        const std::size_t blockSize = testCase.rate / 10;
        const std::size_t length = 6 * testCase.rate;
        const auto signal = testCase.noise ? vq::test::whiteNoise<T>(length, 77, testCase.amplitude)
                                           : vq::test::sine<T>(length, 1000.0, testCase.rate, testCase.amplitude);

        Reference reference(ebur128_init(1, testCase.rate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I));
        ASSERT_NE(reference, nullptr);
        NonGated<T> momentary(T(0.1), 4);
        NonGated<T> shortTerm(T(0.1), 30);
        Integrated<T> integrated(T(0.1), T(-70));
        ASSERT_TRUE(momentary.prepare(testCase.rate, 1));
        ASSERT_TRUE(shortTerm.prepare(testCase.rate, 1));
        ASSERT_TRUE(integrated.prepare(testCase.rate, 1));

        double largestDifference = 0.0;
        for (std::size_t offset = 0; offset < length; offset += blockSize)
        {
            const T* block = signal.data() + offset;
            ASSERT_EQ(addFrames(reference.get(), block, blockSize), EBUR128_SUCCESS);
            const auto range = vq::make_range<const T>(block, 1, blockSize);
            ASSERT_TRUE(momentary.process(range));
            ASSERT_TRUE(shortTerm.process(range));
            ASSERT_TRUE(integrated.process(range));
            if (offset + blockSize < 3 * testCase.rate)
                continue; // the short-term window is not yet full

            double expectedMomentary = 0.0;
            double expectedShortTerm = 0.0;
            ASSERT_EQ(ebur128_loudness_momentary(reference.get(), &expectedMomentary), EBUR128_SUCCESS);
            ASSERT_EQ(ebur128_loudness_shortterm(reference.get(), &expectedShortTerm), EBUR128_SUCCESS);
            largestDifference = std::max({largestDifference, std::fabs(momentary.value() - expectedMomentary),
                                          std::fabs(shortTerm.value() - expectedShortTerm)});
        }
        // Steady signals: the reference's relative gate removes nothing.
        double expectedIntegrated = 0.0;
        ASSERT_EQ(ebur128_loudness_global(reference.get(), &expectedIntegrated), EBUR128_SUCCESS);
        largestDifference = std::max(largestDifference, std::fabs(integrated.value() - expectedIntegrated));

        ::testing::Test::RecordProperty(testCase.name, std::to_string(largestDifference));
        EXPECT_LE(largestDifference, testCase.agreementLu);
    }
}

} // namespace
