// Band outputs nobody asks for (null band-output pointers) are not computed: the main output does
// not change, and a band output asked for later continues as if it had been computed all along.
#include "EngineHarness.h"
#include "support/Signals.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using vq::test::buildTyped;
using vq::test::Dynamic;
using vq::test::EngineRun;

template <typename T>
class BandOutputRequestTest : public ::testing::Test
{};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BandOutputRequestTest, SampleTypes);

constexpr float untouched = 99.0f;

/** Whether the host hands over band pair `pair`'s pointers in host block `block`. */
using Asking = bool (*)(int pair, std::size_t block);

/** Like runEngine, but band pointers only where `asking` says; the rest of each band buffer keeps `untouched`. */
EngineRun runAsking(vq::orvane::v3::Interface& engine, const std::vector<std::vector<float>>& input,
                    const std::vector<std::size_t>& blocks, const Dynamic& settings, Asking asking)
{
    const std::size_t total = input[0].size();
    EngineRun run{input, std::vector<std::vector<float>>(vq::test::bandChannels, std::vector<float>(total, untouched))};
    std::size_t offset = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        float* io[2] = {run.main[0].data() + offset, run.main[1].data() + offset};
        float* bandOutputs[vq::test::bandChannels] = {};
        for (int pair = 0; pair < 5; ++pair)
            for (int c = 0; c < 2; ++c)
                if (asking(pair, b) && !(pair == 3 && c == 1)) // pair 3: the left pointer only
                    bandOutputs[2 * pair + c] = run.bands[2 * pair + c].data() + offset;
        engine.set_dynamic(settings);
        EXPECT_TRUE(engine.process(io, bandOutputs, static_cast<std::uint32_t>(blocks[b])));
        offset += blocks[b];
    }
    return run;
}

bool always(int, std::size_t)
{
    return true;
}

/** LF never, MF and HMF from block 7 on, LMF from block 3 on, HF in blocks 0–3 and from 9 on. */
bool sometimes(int pair, std::size_t block)
{
    switch (pair)
    {
    case 0:
        return false;
    case 1:
        return block >= 3;
    case 4:
        return block < 4 || block >= 9;
    default:
        return block >= 7;
    }
}

TYPED_TEST(BandOutputRequestTest, BandOutputsAskedForLateContinueTheStream)
{
    struct Case
    {
        std::int32_t rate;
        std::int32_t quality;
        std::int32_t topology;
    };
    // Oversampled (the band outputs run a decimating low-pass) and not, left/right and centre/side.
    for (const Case test : {Case{48000, 1, 0}, Case{44100, 2, 0}, Case{48000, 0, 0}, Case{48000, 1, 1}})
    {
        SCOPED_TRACE("rate " + std::to_string(test.rate) + ", quality " + std::to_string(test.quality) + ", topology " +
                     std::to_string(test.topology));
        Dynamic settings = vq::test::neutralSettings();
        vq::test::setAllBands(settings, 4.0f, -24.0f);
        settings.channelLink = 0.5f;
        settings.weighting = 0.5f;
        vq::test::Static record = vq::test::engineRecord(test.rate, test.quality);
        record.topology = test.topology;
        const std::size_t total = 12000;
        const std::vector<std::vector<float>> input = {vq::test::whiteNoise<float>(total, 81),
                                                       vq::test::whiteNoise<float>(total, 82, 0.5)};
        const std::vector<std::size_t> blocks = vq::test::randomSplits(total, 83, 1, 1000);
        auto full = buildTyped<TypeParam>(record);
        auto partial = buildTyped<TypeParam>(record);
        ASSERT_NE(full, nullptr);
        ASSERT_NE(partial, nullptr);
        vq::test::prime(*full, settings);
        vq::test::prime(*partial, settings);
        const EngineRun a = runAsking(*full, input, blocks, settings, always);
        const EngineRun b = runAsking(*partial, input, blocks, settings, sometimes);

        EXPECT_EQ(b.main, a.main);
        std::vector<std::size_t> blockOf(total);
        for (std::size_t k = 0, i = 0, end = blocks[0]; k < total; ++k)
        {
            if (k == end)
                end += blocks[++i];
            blockOf[k] = i;
        }
        // In centre mode band outputs leave the regrouping one block of W samples late: block j of
        // W samples plays out from (j + 1)·W on and was computed in the host block holding its last
        // input sample, (j + 1)·W − 1. Computed while nobody asked, it plays out as silence.
        const std::size_t lag = test.topology == 1 ? vq::test::centreBlock(test.rate) : 0;
        for (int pair = 0; pair < 5; ++pair)
            for (int c = 0; c < 2; ++c)
            {
                SCOPED_TRACE("pair " + std::to_string(pair) + ", channel " + std::to_string(c));
                const std::vector<float>& got = b.bands[2 * pair + c];
                for (std::size_t k = 0; k < total; ++k)
                {
                    float expected = a.bands[2 * pair + c][k];
                    if (!sometimes(pair, blockOf[k]) || (pair == 3 && c == 1))
                        expected = untouched;
                    else if (lag != 0 && k >= lag && !sometimes(pair, blockOf[k / lag * lag - 1]))
                        expected = 0.0f;
                    ASSERT_EQ(got[k], expected) << "sample " << k << ", host block " << blockOf[k];
                }
            }
    }
}

} // namespace
