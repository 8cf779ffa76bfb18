// The state readers under a seeded mutation loop: a bounded number of damaged copies of the seed states (bit
// flips, bytes set to values the format gives meaning to, huge counts, insertions, cuts, repeated and spliced
// ranges) each go through SafeTreeReader, a host restore and a preset load, and every one must leave a sound
// state (fuzz/StateFuzzInput.h). The seeds and every input that ever crashed, hung or poisoned the plug-in are
// kept in tests/fuzz and run first. The libFuzzer target (scripts/fuzz) runs the same checks for longer.
#include "fuzz/KeptFuzzInputs.h"
#include "fuzz/SeedMutator.h"
#include "fuzz/StateFuzzInput.h"
#include "jp/readers/SafeTreeReader.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

class StateFuzzTest : public ::testing::Test
{
protected:
    vq::test::ScopedHome home;
    vq::test::StateFuzzInput input;
};

} // namespace

TEST_F(StateFuzzTest, EveryKeptInputLeavesASoundState)
{
    const auto kept = vq::test::keptFuzzInputs("");
    ASSERT_GE(kept.seeds.size(), 5u);
    ASSERT_GE(kept.regressions.size(), 7u);
    for (const auto& i : kept.all())
        EXPECT_EQ(input.run(static_cast<const std::uint8_t*>(i.bytes.getData()), i.bytes.getSize()), "") << i.name;
}

TEST_F(StateFuzzTest, MutatedSeedsLeaveASoundState)
{
    // 2000 inputs take about three seconds of processor time in a release build; the sanitizer builds, five to
    // fifteen times slower, run a fifth of them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int cases = 400;
#else
    constexpr int cases = 2000;
#endif
    vq::test::SeedMutator mutator(vq::test::keptFuzzInputs("").seeds, 20251213);
    const auto start = std::chrono::steady_clock::now();
    int refused = 0;
    for (int i = 0; i < cases; ++i)
    {
        const auto bytes = mutator.next();
        const auto* data = static_cast<const std::uint8_t*>(bytes.getData());
        refused += !vq::jp::SafeTreeReader::read(data, bytes.getSize(), "Orvane3").isValid();
        const auto problem = input.run(data, bytes.getSize());
        ASSERT_EQ(problem, "") << "case " << i << ", input (base64) " << bytes.toBase64Encoding();
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    // Both kinds must be well represented: inputs the reader refuses and inputs it installs.
    EXPECT_GT(refused, cases / 10);
    EXPECT_LT(refused, cases - cases / 20);
    RecordProperty("cases", cases);
    RecordProperty("refused", refused);
    RecordProperty("seconds", juce::String(seconds.count(), 2).toStdString());
}
