// libFuzzer's entry points for the state readers: every input goes through fuzz/StateFuzzInput (SafeTreeReader,
// a host restore, a preset load, then the soundness checks); a problem aborts, so libFuzzer keeps the input.
// Built only with -DORVANE3_FUZZ=ON under Clang; scripts/fuzz builds and runs it.
#include "fuzz/StateFuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string home;
// JUCE stays up until the process ends: shutting it down from an exit handler would run after the destructors of
// JUCE's own static objects. Held here, it is no leak.
juce::ScopedJuceInitialiser_GUI* juceRunning = nullptr;

void removeHome()
{
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Settings and preset files of the fuzzed instance live in a home folder of its own.
    home = (std::filesystem::temp_directory_path() / "orvane3-state-fuzz-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr || setenv("HOME", home.c_str(), 1) != 0)
        std::abort();
    std::atexit(removeHome);
    juceRunning = new juce::ScopedJuceInitialiser_GUI;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Never destroyed, like JUCE above.
    static auto* input = new vq::test::StateFuzzInput;
    const auto problem = input->run(data, size);
    if (!problem.empty())
    {
        std::fprintf(stderr, "state fuzz: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
