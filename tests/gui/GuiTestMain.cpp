// Entry point of the editor's tests: JUCE's GUI initialiser (message manager, desktop, fonts), flush-to-zero
// and denormals-are-zero as hosts run plug-ins, and HOME in a fresh temporary folder so settings files,
// presets and the error log never touch the user's. The main thread is JUCE's message thread. No test may reach
// for the network (NetworkGuard).
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/NetworkGuard.h"
#include "vq/ScopedNoDenormals.h"

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "orvane3-gui-tests-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr || setenv("HOME", home.c_str(), 1) != 0)
        return 2;

    const vq::ScopedNoDenormals noDenormals;
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest(&argc, argv);
        vq::test::NetworkGuard::install({"NetworkGuard.CountsInternetSocketsAndLookups"});
        result = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all(home);
    return result;
}
