// The readers in front of JUCE's wrappers (the VST3 trailer, the LV2 state string, the Standalone's settings file
// and the plug-in state saved in it) under the same checks as their libFuzzer targets (tests/fuzz): every kept
// seed, which each reader must accept, and every input that once crashed or froze a wrapper, then a bounded
// number of seeded mutations of the seeds. scripts/fuzz runs the same checks for longer.
#include "support/plugin/ScopedHome.h"
#include "fuzz/Lv2StateStringFuzzInput.h"
#include "fuzz/SeedMutator.h"
#include "fuzz/StandaloneSettingsFuzzInput.h"
#include "fuzz/Vst3TrailerFuzzInput.h"
#include "jp/readers/JuceBase64.h"
#include "jp/wrappers/StandaloneSettings.h"
#include "jp/wrappers/Vst3StateTrailer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#ifndef ORVANE3_FUZZ_DIR
#error "ORVANE3_FUZZ_DIR names the folder of the seeds and the regression inputs"
#endif

namespace {

using vq::test::fuzzInputsIn;
using Run = std::function<std::string(const std::uint8_t*, std::size_t)>;

std::vector<vq::test::FuzzInputFile> kept(const char* folder)
{
    return fuzzInputsIn(juce::File(ORVANE3_FUZZ_DIR).getChildFile(folder));
}

/** Runs every input; the first problem, named after its input, or an empty text. */
std::string runAll(const std::vector<vq::test::FuzzInputFile>& inputs, const Run& run)
{
    for (const auto& input : inputs)
        if (auto problem = run(static_cast<const std::uint8_t*>(input.bytes.getData()), input.bytes.getSize());
            !problem.empty())
            return input.name.toStdString() + ": " + problem;
    return {};
}

/** Runs seeded mutations of the seeds; the first problem, with the input in base64, or an empty text. */
std::string runMutations(const std::vector<vq::test::FuzzInputFile>& seeds, int seed, const Run& run)
{
    // The sanitizer builds, five to fifteen times slower, run a fifth.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int cases = 60;
#else
    constexpr int cases = 300;
#endif
    vq::test::SeedMutator mutator(seeds, seed);
    for (int i = 0; i < cases; ++i)
    {
        const auto bytes = mutator.next();
        if (auto problem = run(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize()); !problem.empty())
            return "case " + std::to_string(i) + " (" + bytes.toBase64Encoding().toStdString() + "): " + problem;
    }
    return {};
}

class WrapperReadersFuzz : public ::testing::Test
{
protected:
    vq::test::ScopedHome home;
};

} // namespace

TEST_F(WrapperReadersFuzz, Vst3Trailer)
{
    vq::test::Vst3TrailerFuzzInput input;
    const auto run = [&input](const std::uint8_t* data, std::size_t size) { return input.run(data, size); };
    const auto seeds = kept("vst3-trailer/corpus");
    ASSERT_GE(seeds.size(), 4u);
    for (const auto& seed : seeds)
    {
        const auto parts = vq::jp::Vst3StateTrailer::read(seed.bytes.getData(), seed.bytes.getSize());
        EXPECT_TRUE(parts.privateData.isValid() || parts.pluginStateSize < seed.bytes.getSize() ||
                    seed.name.contains("without-trailer"))
            << seed.name;
    }
    EXPECT_EQ(runAll(seeds, run), "");
    EXPECT_EQ(runAll(kept("vst3-trailer/regressions"), run), "");
    EXPECT_EQ(runMutations(seeds, 361, run), "");
}

TEST_F(WrapperReadersFuzz, Lv2StateString)
{
    vq::test::Lv2StateStringFuzzInput input;
    const auto run = [&input](const std::uint8_t* data, std::size_t size) { return input.run(data, size); };
    const auto seeds = kept("lv2-state-string/corpus");
    ASSERT_GE(seeds.size(), 2u);
    for (const auto& seed : seeds)
        EXPECT_TRUE(vq::jp::JuceBase64::decode(static_cast<const char*>(seed.bytes.getData()), seed.bytes.getSize(),
                                               std::numeric_limits<int>::max())
                        .has_value())
            << seed.name;
    EXPECT_EQ(runAll(seeds, run), "");
    EXPECT_EQ(runAll(kept("lv2-state-string/regressions"), run), "");
    EXPECT_EQ(runMutations(seeds, 362, run), "");
}

TEST_F(WrapperReadersFuzz, StandaloneSettings)
{
    vq::test::StandaloneSettingsFuzzInput input;
    const auto run = [&input](const std::uint8_t* data, std::size_t size) { return input.run(data, size); };
    const auto seeds = kept("standalone-settings/corpus");
    ASSERT_GE(seeds.size(), 2u);
    for (const auto& seed : seeds)
    {
        const auto file = home.path().getChildFile(seed.name);
        ASSERT_TRUE(file.replaceWithData(seed.bytes.getData(), seed.bytes.getSize()));
        EXPECT_EQ(vq::jp::StandaloneSettings::problemWith(file), "") << seed.name;
    }
    EXPECT_EQ(runAll(seeds, run), "");
    EXPECT_EQ(runAll(kept("standalone-settings/regressions"), run), "");
    EXPECT_EQ(runMutations(seeds, 363, run), "");
}

TEST_F(WrapperReadersFuzz, StandaloneFilterState)
{
    vq::test::StandaloneSettingsFuzzInput input;
    const auto run = [&input](const std::uint8_t* data, std::size_t size) { return input.runFilterState(data, size); };
    const auto seeds = kept("corpus");
    EXPECT_EQ(runAll(seeds, run), "");
    EXPECT_EQ(runAll(kept("regressions"), run), "");
    EXPECT_EQ(runMutations(seeds, 364, run), "");
}
