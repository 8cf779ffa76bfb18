// Entry point of the artefact tests: JUCE's GUI initialiser, flush-to-zero and denormals-are-zero as hosts run
// plug-ins, and HOME in a fresh temporary folder, so neither the tests nor the programs they start touch the
// user's settings and presets. No test may reach for the network (NetworkGuard).
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/NetworkGuard.h"
#include "vq/ScopedNoDenormals.h"

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "orvane3-artefact-tests-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr || setenv("HOME", home.c_str(), 1) != 0)
        return 2;

    const vq::ScopedNoDenormals noDenormals;
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest(&argc, argv);
        vq::test::NetworkGuard::install({});
        result = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all(home);
    return result;
}
