// The process of every libFuzzer target: a HOME of its own for the settings, preset and error-log files of the
// fuzzed instance, removed at the end, and JUCE up for the whole run. Built only with -DORVANE3_FUZZ=ON under
// Clang; scripts/fuzz builds and runs the targets.
#include <juce_events/juce_events.h>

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
    home = (std::filesystem::temp_directory_path() / "orvane3-fuzz-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr || setenv("HOME", home.c_str(), 1) != 0)
        std::abort();
    std::atexit(removeHome);
    juceRunning = new juce::ScopedJuceInitialiser_GUI;
    return 0;
}
