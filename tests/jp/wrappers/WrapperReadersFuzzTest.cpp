// The readers in front of JUCE's wrappers (the VST3 trailer, the LV2 state string, the Standalone's settings file
// and the plug-in state saved in it) under the same checks as their libFuzzer targets (tests/fuzz): every kept
// seed, which each reader must accept, and every input that once crashed or froze a wrapper, then a bounded
// number of seeded mutations of the seeds. scripts/fuzz runs the same checks for longer.
#include "fuzz/KeptFuzzInputs.h"
#include "fuzz/Lv2StateStringFuzzInput.h"
#include "fuzz/SeedMutator.h"
#include "fuzz/StandaloneSettingsFuzzInput.h"
#include "fuzz/Vst3TrailerFuzzInput.h"
#include "jp/readers/JuceBase64.h"
#include "jp/wrappers/StandaloneSettings.h"
#include "jp/wrappers/Vst3StateTrailer.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

namespace {

using vq::test::FuzzInputFile;
using Run = std::function<std::string(const std::uint8_t*, std::size_t)>;

/** Runs every input; the first problem, named after its input, or an empty text. */
std::string runAll(const std::vector<FuzzInputFile>& inputs, const Run& run)
{
    for (const auto& input : inputs)
        if (auto problem = run(static_cast<const std::uint8_t*>(input.bytes.getData()), input.bytes.getSize());
            !problem.empty())
            return input.name.toStdString() + ": " + problem;
    return {};
}

/** Runs seeded mutations of the seeds; the first problem, with the input in base64, or an empty text. */
std::string runMutations(const std::vector<FuzzInputFile>& seeds, int seed, const Run& run)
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

/**
 * One reader in front of a wrapper: its kept inputs, its fuzz checks, and what it says of a seed (empty when it
 * accepts it). Each runs in a HOME of its own, where the Standalone's settings file goes.
 */
struct WrapperReader
{
    const char* name;
    /** The folder of its kept inputs in tests/fuzz ("" for the state readers'). */
    const char* folder;
    int mutationSeed;
    std::function<Run()> makeRun;
    std::function<std::string(const FuzzInputFile& seed, const juce::File& home)> seedProblem;
};

void PrintTo(const WrapperReader& reader, std::ostream* out)
{
    *out << reader.name;
}

std::string vst3SeedProblem(const FuzzInputFile& seed, const juce::File&)
{
    const auto parts = vq::jp::Vst3StateTrailer::read(seed.bytes.getData(), seed.bytes.getSize());
    const bool found = parts.privateData.isValid() || parts.pluginStateSize < seed.bytes.getSize();
    if (!found && !seed.name.contains("without-trailer"))
        return "no trailer found (" + parts.trailerProblem.describe().toStdString() + ")";
    return {};
}

std::string lv2SeedProblem(const FuzzInputFile& seed, const juce::File&)
{
    return vq::jp::JuceBase64::decode(static_cast<const char*>(seed.bytes.getData()), seed.bytes.getSize(),
                                      std::numeric_limits<int>::max())
        .problem()
        .describe()
        .toStdString();
}

std::string standaloneSeedProblem(const FuzzInputFile& seed, const juce::File& home)
{
    const auto file = home.getChildFile(seed.name);
    if (!file.replaceWithData(seed.bytes.getData(), seed.bytes.getSize()))
        return "cannot write it";
    return vq::jp::StandaloneSettings::problemWith(file).describe().toStdString();
}

/** The state seeds are states, not settings files: what the holder makes of them is what runFilterState checks. */
std::string noSeedCheck(const FuzzInputFile&, const juce::File&)
{
    return {};
}

template <typename Input, std::string (Input::*run)(const std::uint8_t*, std::size_t) = &Input::run>
std::function<Run()> runOf()
{
    return [] {
        auto input = std::make_shared<Input>();
        return Run([input](const std::uint8_t* data, std::size_t size) { return ((*input).*run)(data, size); });
    };
}

const WrapperReader readers[] = {
    {"Vst3Trailer", "vst3-trailer", 361, runOf<vq::test::Vst3TrailerFuzzInput>(), vst3SeedProblem},
    {"Lv2StateString", "lv2-state-string", 362, runOf<vq::test::Lv2StateStringFuzzInput>(), lv2SeedProblem},
    {"StandaloneSettings", "standalone-settings", 363, runOf<vq::test::StandaloneSettingsFuzzInput>(),
     standaloneSeedProblem},
    {"StandaloneFilterState", "", 364,
     runOf<vq::test::StandaloneSettingsFuzzInput, &vq::test::StandaloneSettingsFuzzInput::runFilterState>(),
     noSeedCheck},
};

class WrapperReadersFuzz : public ::testing::TestWithParam<WrapperReader>
{
protected:
    vq::test::ScopedHome home;
};

} // namespace

TEST_P(WrapperReadersFuzz, SeedsAreAcceptedAndNoKeptOrMutatedInputBreaksACheck)
{
    const auto& reader = GetParam();
    const auto kept = vq::test::keptFuzzInputs(reader.folder);
    ASSERT_GE(kept.seeds.size(), 2u);
    for (const auto& seed : kept.seeds)
        EXPECT_EQ(reader.seedProblem(seed, home.path()), "") << seed.name;
    const auto run = reader.makeRun();
    EXPECT_EQ(runAll(kept.all(), run), "");
    EXPECT_EQ(runMutations(kept.seeds, reader.mutationSeed, run), "");
}

INSTANTIATE_TEST_SUITE_P(Readers, WrapperReadersFuzz, ::testing::ValuesIn(readers),
                         [](const ::testing::TestParamInfo<WrapperReader>& reader) { return reader.param.name; });
