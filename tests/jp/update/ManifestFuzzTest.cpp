// The update manifest's reader under the fuzz checks (fuzz/ManifestFuzzInput.h): the seeds and every input that
// took JUCE's parser down or held it up, kept in tests/fuzz/manifest, then seeded mutations of the seeds (bit
// flips, bytes of meaning, ranges repeated to nest deeper, splices). The libFuzzer target (scripts/fuzz, manifest)
// runs the same checks for longer.
#include "fuzz/KeptFuzzInputs.h"
#include "fuzz/ManifestFuzzInput.h"
#include "fuzz/SeedMutator.h"
#include "jp/readers/SafeJsonReader.h"

#include <gtest/gtest.h>

TEST(ManifestFuzz, SeedsReadAndNoKeptOrMutatedInputBreaksACheck)
{
    const auto kept = vq::test::keptFuzzInputs("manifest");
    ASSERT_GE(kept.seeds.size(), 2u);
    ASSERT_GE(kept.regressions.size(), 4u);
    for (const auto& seed : kept.seeds)
        EXPECT_TRUE(vq::jp::SafeJsonReader::parse(static_cast<const char*>(seed.bytes.getData()), seed.bytes.getSize())
                        .has_value())
            << seed.name;
    for (const auto& input : kept.all())
        EXPECT_EQ(
            vq::test::manifestProblem(static_cast<const std::uint8_t*>(input.bytes.getData()), input.bytes.getSize()),
            "")
            << input.name;

    vq::test::SeedMutator mutator(kept.seeds, 4107);
    int accepted = 0;
    constexpr int cases = 20000;
    for (int i = 0; i < cases; ++i)
    {
        const auto bytes = mutator.next();
        const auto* data = static_cast<const std::uint8_t*>(bytes.getData());
        ASSERT_EQ(vq::test::manifestProblem(data, bytes.getSize()), "")
            << "case " << i << ": " << bytes.toBase64Encoding();
        accepted +=
            vq::jp::SafeJsonReader::parse(static_cast<const char*>(bytes.getData()), bytes.getSize()).has_value();
    }
    // Both outcomes are exercised (most damage leaves no JSON).
    EXPECT_GT(accepted, cases / 50);
    EXPECT_LT(accepted, cases / 2);
}
